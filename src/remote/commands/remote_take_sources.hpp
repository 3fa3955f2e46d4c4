// The take's outside world (output/take.hpp) read through the snapshot sources: the
// Bible store, the stored decks and lower-third templates, and the settings writer.
// The console's take and the phone's methods use the same one, so a take reads the same
// things whichever door it came through. Lives as long as the call that made it.
#pragma once

#include "output/take.hpp"
#include "remote/commands/remote_snapshot.hpp"

namespace qv {

class SnapshotTakeSources final : public TakeSources {
public:
    explicit SnapshotTakeSources(SnapshotSources& sources) : m_sources(sources) {}

    std::optional<Verse> verse_after(Verse const& verse) override;
    std::optional<Verse> verse_before(Verse const& verse) override;
    std::optional<Verse> whole_verse(Verse const& part) override;
    std::optional<CustomPresentation> deck(std::string const& presentation_id) override;
    Json lower_third_templates() override;
    Result<void> hide_background_logo(SourceDevice const& source) override;

private:
    std::string version_of(Verse const& verse);

    SnapshotSources& m_sources;
};

}  // namespace qv
