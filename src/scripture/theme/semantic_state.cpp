// The shared theme-matching state and its status events.
#include "scripture/theme/semantic_state.hpp"

#include <sys/stat.h>

#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "scripture/theme/theme_models.hpp"

namespace qv {

namespace fs = std::filesystem;

// The operations table is built on the first call and the same one is returned afterwards. A
// record read without "reranks" takes true; the other fields carry no default here.
json::TypeOps const& json_ops(json::Tag<SemanticStatus>) {
    static json::TypeOps const ops = json::record<SemanticStatus>(
        "SemanticStatus", {
                              json::field("state", &SemanticStatus::state),
                              json::field("message", &SemanticStatus::message),
                              json::field("indexed", &SemanticStatus::indexed),
                              json::field("total", &SemanticStatus::total),
                              json::field("model", &SemanticStatus::model),
                              json::field("diskBytes", &SemanticStatus::disk_bytes),
                              json::field("verified", &SemanticStatus::verified),
                              json::field("available", &SemanticStatus::available),
                              json::field("reranks", &SemanticStatus::reranks).or_default(true),
                          });
    return ops;
}

SemanticState::SemanticState(fs::path folder, ThemeBuild const& build)
    : m_folder(std::move(folder)),
      m_available(build.available),
      m_reranks(build.reranks),
      m_model_name(build.model_name) {}

std::shared_ptr<SemanticState> SemanticState::create(fs::path const& data_dir, ThemeBuild const& build) {
    // The constructor is private, so the object is built with new here and not through
    // make_shared.
    bool const available = build.available;
    std::shared_ptr<SemanticState> state(new SemanticState(data_dir / "ai" / "semantic", build));
    std::string message = "Set up on-device theme matching to suggest Scripture by theme.";
    // Only the message depends on what is found on disk. Even with a finished set-up the state
    // starts as notPrepared and unverified, because the model slots of a new process are empty
    // until a preparation fills them.
    if (!available) {
        message = "On-device theme matching is not available in this build.";
    } else if (is_semantic_prepared(state->m_folder, build.embedding_digest)) {
        message = "On-device theme matching is ready.";
    }
    state->m_status = {.state = std::string(semantic_states::NOT_PREPARED),
                       .message = std::move(message),
                       .indexed = 0,
                       .total = 0,
                       .model = state->m_model_name,
                       .disk_bytes = folder_size_bytes(state->m_folder),
                       .verified = false,
                       .available = available,
                       .reranks = build.reranks};
    return state;
}

void SemanticState::emit_status(std::string_view state, std::string message, std::uint64_t indexed,
                                std::uint64_t total) {
    // The size of the folder is measured while the record is built, before any lock is taken.
    // "verified" follows from the state alone: it is true for ready and false for the other three.
    emit_status({.state = std::string(state),
                 .message = std::move(message),
                 .indexed = indexed,
                 .total = total,
                 .model = m_model_name,
                 .disk_bytes = folder_size_bytes(m_folder),
                 .verified = state == semantic_states::READY,
                 .available = m_available,
                 .reranks = m_reranks});
}

void SemanticState::emit_status(SemanticStatus status) {
    {
        // The lock covers only the assignment and is released before the event goes out. The mutex
        // is not recursive, so a listener that asked for the status during a locked emit would
        // block.
        std::lock_guard lock(m_status_mutex);
        m_status = status;
    }
    emit_record(events::AI_SEMANTIC_STATUS, status);
}

SemanticStatus SemanticState::snapshot_status() const {
    SemanticStatus status;
    {
        std::lock_guard lock(m_status_mutex);
        status = m_status;
    }
    // Walking the folder can be slow, so it happens after the lock is released, on the local copy.
    // The stored status keeps the size measured when it was last built.
    status.disk_bytes = folder_size_bytes(m_folder);
    return status;
}

bool SemanticState::is_ready() const {
    std::lock_guard lock(m_status_mutex);
    return m_status.state == semantic_states::READY;
}

std::shared_ptr<SemanticState> semantic_state(fs::path const& data_dir, fs::path const& resource_dir) {
    // The mutex makes simultaneous first calls create one state between them. The static pointer
    // keeps a reference, so the state outlives every caller's copy.
    static std::mutex mutex;
    static std::shared_ptr<SemanticState> state;
    std::lock_guard lock(mutex);
    if (!state) state = SemanticState::create(data_dir, theme_build(resource_dir));
    return state;
}

std::uint64_t folder_size_bytes(fs::path const& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A folder that is missing or cannot be opened counts as 0, so the size can be asked for
    // before any set-up has created it.
    if (error) return 0;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        std::error_code entry_error;
        // symlink_status looks at the entry itself and does not follow links. A link to a folder
        // is therefore never descended into, and a link pointing back up the tree cannot cause
        // endless recursion.
        auto const status = it->symlink_status(entry_error);
        if (entry_error) continue;
        if (fs::is_directory(status)) {
            total += folder_size_bytes(it->path());
        } else if (fs::is_symlink(status)) {
            // A link counts its own size, never what it points at.
            struct stat info {};
            if (::lstat(it->path().c_str(), &info) == 0) total += static_cast<std::uint64_t>(info.st_size);
        } else {
            // A file that vanishes between the listing and this call adds nothing, and the walk
            // goes on with the next entry.
            auto const size = it->file_size(entry_error);
            if (!entry_error) total += size;
        }
    }
    return total;
}

}  // namespace qv
