// The background of one listening session: the quotation slot and memo and the two
// workers (quotation lookup, theme sequence). The session's quotation index is built
// on the blocking pool beside the connect, so that "listening" never waits for it;
// a lookup that comes before it is built waits for the slot instead. Owned by the
// session task (its strand); stop() may come from any thread and returns at once,
// and the destructor joins the workers.
#pragma once

#include <memory>
#include <string>

#include "assistant/detection/quote_matching.hpp"
#include "assistant/session/quote_lookup.hpp"
#include "assistant/session/semantic_sequence.hpp"
#include "assistant/session/session_workers.hpp"
#include "assistant/session/transcript_handler.hpp"

namespace qv {
class BibleStore;
class Executors;
class SemanticState;
}  // namespace qv

namespace qv::assistant {

class SessionBackground {
public:
    // Starts the build of the translation's quotation index on the blocking pool.
    SessionBackground(Executors& executors, std::shared_ptr<BibleStore> store,
                      std::string const& translation);

    struct Shared {
        TranscriptWindow const& window;
        std::shared_ptr<TranscriptDetectionState> state;
        std::shared_ptr<std::atomic<bool>> listening;
        SessionKeeping keeping;
        std::shared_ptr<SemanticState> semantic;  // may be null: no theme suggestions
        std::shared_ptr<BibleStore> store;
    };
    // Starts both workers on the window's job channels.
    void start_workers(Shared const& shared);
    // Ends the workers' waits and the index build; returns at once.
    void stop() { m_workers.stop(); }

private:
    Executors& m_executors;
    std::shared_ptr<QuoteIndexSlot> m_slot;
    std::shared_ptr<quote::QuoteMatchMemo> m_memo = std::make_shared<quote::QuoteMatchMemo>();
    SessionWorkers m_workers;
};

}  // namespace qv::assistant
