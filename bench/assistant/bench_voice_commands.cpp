// Figures for voice commands over the real KJV, WEB and RV1909: detection on a
// 16-word segment (with and without a command), and detection with handling of a
// command that reads no verse ("switch to the KJV" while on the KJV) and of one that
// does ("next verse please" from John 3:16). Each case prints the median, the 95th
// percentile and the slowest run; nothing is asserted.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assistant/session/voice_commands.hpp"
#include "bench_figures.hpp"
#include "output/live_verse.hpp"
#include "real_bible.hpp"
#include "scripture/bible_store.hpp"

namespace {

namespace fs = std::filesystem;
using qv::bench::keep;
using qv::bench::measure;

}  // namespace

int main() {
    using namespace qv;
    using namespace qv::assistant;
    fs::path folder = fs::temp_directory_path() / ("qv-bench-voice-" + std::to_string(::getpid()));
    auto bible = qv::bench::open_real_bible(folder);
    auto books = bible->list_books("KJV");
    std::vector<std::string> const allowed = {"KJV", "WEB", "RV1909"};
    auto state = TranscriptDetectionState::create(
        {.allowed_translations = allowed,
         .catalog = collect_book_aliases(books ? *books : std::vector<std::string>{}),
         .translation = "KJV",
         .display = nullptr});
    TranscriptWindow window;
    auto john = bible->fetch_verse("John", 3, 16, "KJV");
    if (!john || !*john) return 1;

    std::string const plain = "and so my friends as we think about this today let us all turn our hearts";
    std::string const jump = "and so my friends let us turn now and go to verse twelve no fifteen";
    std::string const switch_kjv = "and so my friends as we read it together let us switch to the KJV";
    std::string const next = "and so my friends as we read it together let us see the next verse";

    measure("detect: 16 words, no command", 20000,
            [&] { keep(detect_voice_command(plain, false, allowed)); });
    measure("detect: 16 words, two verse jumps", 20000,
            [&] { keep(detect_voice_command(jump, false, allowed)); });
    measure("detect: 16 words, a translation named", 20000,
            [&] { keep(detect_voice_command(switch_kjv, false, allowed)); });

    TranscriptContext context{.store = *bible,
                              .state = *state,
                              .provider = TranscriptionProviderKind::Deepgram,
                              .window = window,
                              .keeping = {}};
    measure("detect + handle: translation already current (no read)", 5000, [&] {
        auto command = detect_voice_command(switch_kjv, false, allowed);
        keep(handle_voice_command(context, {.text = switch_kjv, .timestamp = 1, .has_references = false},
                                  command));
    });
    measure("detect + handle: next verse from John 3:16 (one read)", 2000, [&] {
        state->remember_reference(**john);
        auto command = detect_voice_command(next, false, allowed);
        keep(handle_voice_command(context, {.text = next, .timestamp = 1, .has_references = false}, command));
    });
    clear_live_verse();
    fs::remove_all(folder);
    return 0;
}
