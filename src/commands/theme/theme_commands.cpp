// Handlers of the theme-matching family: none takes arguments; each calls the
// preparation module and answers the status record.
#include "commands/theme/theme_commands.hpp"

#include "app/app_state.hpp"
#include "assistant/session/ai_session_registry.hpp"
#include "scripture/theme/semantic_preparation.hpp"
#include "scripture/theme/semantic_state.hpp"

namespace qv {

namespace {

// The state the program shares, or the one a test put into AppState.
std::shared_ptr<SemanticState> theme_state(AppState const& state) {
    // The state in AppState wins, so a test can run the handlers on its own state; otherwise the
    // directories select the shared one. The callers dereference the returned pointer at once, and
    // the temporary keeps the state alive until their full expression ends.
    return state.semantic ? state.semantic : semantic_state(state.data_dir, state.resource_dir);
}

Result<Reply> ai_cancel_semantic(AppState& state, CommandCall const&) {
    return Reply::of(cancel_semantic_preparation(*theme_state(state)));
}

Result<Reply> ai_prepare_semantic(AppState& state, CommandCall const&) {
    PreparationContext context{
        .state = theme_state(state), .store = state.bible, .resource_dir = state.resource_dir};
    // The context is moved in together with its shared state pointer. The executors are
    // dereferenced unchecked, so they must be set before this command can run.
    return Reply::of(start_theme_matching_preparation(std::move(context), *state.executors));
}

Result<Reply> ai_remove_semantic(AppState& state, CommandCall const&) {
    // The session check is passed on, not called here. Unlike the other three handlers, this one
    // can fail: TRY then returns the error in place of a status.
    return Reply::of(TRY(remove_semantic_files(*theme_state(state), assistant::ai_session_registered)));
}

Result<Reply> ai_semantic_status(AppState& state, CommandCall const&) {
    return Reply::of(theme_state(state)->snapshot_status());
}

constexpr CommandEntry THEME_COMMANDS[] = {
    {"ai_cancel_semantic", Mode::Async, ai_cancel_semantic, "Asks the theme-matching preparation to stop.",
     contract<NoArgs, SemanticStatus>()},
    {"ai_prepare_semantic", Mode::Async, ai_prepare_semantic, "Starts preparing on-device theme matching.",
     contract<NoArgs, SemanticStatus>()},
    {"ai_remove_semantic", Mode::Async, ai_remove_semantic,
     "Removes the theme-matching models and index files.", contract<NoArgs, SemanticStatus>()},
    {"ai_semantic_status", Mode::Async, ai_semantic_status, "Answers the theme-matching status.",
     contract<NoArgs, SemanticStatus>()},
};

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole program,
// and a new row needs no change here.
std::span<CommandEntry const> theme_commands() { return THEME_COMMANDS; }

}  // namespace qv
