/*
 * Starts the quotation index build as soon as the object exists, and the worker threads later,
 * when the window and the detection state are there to share. Build and lookup meet in the shared
 * slot, and the build watches the same stop token as the workers.
 */
#include "assistant/session/session_background.hpp"

#include "base/executors.hpp"

namespace qv::assistant {

SessionBackground::SessionBackground(Executors& executors, std::shared_ptr<BibleStore> store,
                                     std::string const& translation)
    : m_executors(executors), m_slot(std::make_shared<QuoteIndexSlot>()) {
    // Set before the post, because the build may begin on another thread at once.
    m_slot->store = std::move(store);
    // Captures the slot and the token but not this, so the build may outlast the object.
    m_executors.post_blocking([slot = m_slot, translation, stop = m_workers.token()] {
        build_session_quote_index(*slot, translation, stop);
    });
}

void SessionBackground::start_workers(Shared const& shared) {
    auto* executors = &m_executors;
    // Holds a bare pointer: the executors must outlive the workers.
    PostBlocking const post = [executors](std::function<void()> job) {
        executors->post_blocking(std::move(job));
    };
    QuoteLookupOptions quote{.jobs = shared.window.quote_jobs,
                             .slot = m_slot,
                             .memo = m_memo,
                             .listening = shared.listening,
                             .quote_generation = shared.window.quote_generation,
                             .state = shared.state,
                             .cooldown = shared.window.cooldown,
                             .keeping = shared.keeping,
                             .post_blocking = post};
    // The closure copies the options, since the local goes out of scope while the thread runs.
    m_workers.start("ai-quote-lookup", [quote](std::stop_token stop) { run_quote_lookup(quote, stop); });
    if (!shared.semantic) return;
    SemanticSequenceOptions theme{.jobs = shared.window.theme_jobs,
                                  .listening = shared.listening,
                                  .semantic_generation = shared.window.semantic_generation,
                                  .state = shared.state,
                                  .theme = theme_search_access(shared.semantic, shared.store),
                                  .cooldown = shared.window.cooldown,
                                  .keeping = shared.keeping,
                                  .post_blocking = post};
    m_workers.start("ai-theme-seq", [theme](std::stop_token stop) { run_semantic_sequence(theme, stop); });
}

}  // namespace qv::assistant
