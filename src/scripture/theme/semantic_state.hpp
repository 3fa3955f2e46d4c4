// The one shared record of theme matching: the semantic folder, the published
// status, the two model slots, the index cache and the running and cancel flags.
// Every member carries its own lock (the flags are atomic); no two locks are ever
// held together except the index cache with a model slot inside it (the search's
// order: embedding alone, then index cache, then reranker inside it). Any thread.
//
// Status states: notPrepared --start--> preparing --done--> ready
//                preparing --cancel--> notPrepared, preparing --failure--> error
//                any but preparing --remove--> notPrepared (or error)
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "scripture/theme/semantic_index.hpp"
#include "scripture/theme/text_models.hpp"
#include "scripture/theme/theme_models.hpp"

namespace qv {

// The payload of "ai-semantic-status" and the answer of the theme commands.
struct SemanticStatus {
    std::string state;  // "notPrepared", "preparing", "ready" or "error"
    std::string message;
    std::uint64_t indexed = 0;
    std::uint64_t total = 0;
    std::string model;
    std::uint64_t disk_bytes = 0;
    bool verified = false;
    // False in a build whose download list cannot verify the models: nothing can be set up.
    bool available = true;
    // False when the build names no reranker: the search ranks by the fused order alone.
    bool reranks = true;

    bool operator==(SemanticStatus const&) const = default;
};
json::TypeOps const& json_ops(json::Tag<SemanticStatus>);

namespace semantic_states {
inline constexpr std::string_view NOT_PREPARED = "notPrepared";
inline constexpr std::string_view PREPARING = "preparing";
inline constexpr std::string_view READY = "ready";
inline constexpr std::string_view ERROR = "error";
}  // namespace semantic_states

// A loaded index with the inverse length of each record's dequantised vector,
// computed once when it is loaded.
struct CachedIndex {
    std::string translation;
    SemanticIndex index;
    std::vector<float> inverse_lengths;  // 0 for an all-zero record
};

template <class T>
struct ModelSlot {
    std::mutex mutex;
    std::unique_ptr<T> model;  // guarded by mutex; empty until a preparation completes
};

// The embedding model with the conventions the search follows with it.
struct EmbeddingSlot : ModelSlot<TextEmbedder> {
    std::string query_prefix = std::string(QUERY_PREFIX);  // guarded by mutex
    bool reranks = true;  // guarded by mutex; false: the candidates keep their fused order
};

struct IndexCache {
    std::mutex mutex;
    std::deque<CachedIndex> entries;  // guarded by mutex; oldest first, at most 2
};

class SemanticState {
public:
    // <data>/ai/semantic; the folder is not created here. No event is emitted.
    // `build` says whether this build can set theme matching up and which embedding
    // files it pins (an earlier set-up counts only for those).
    static std::shared_ptr<SemanticState> create(std::filesystem::path const& data_dir,
                                                 ThemeBuild const& build = {});

    std::filesystem::path const& folder() const { return m_folder; }

    // Measures the folder, replaces the status and emits "ai-semantic-status".
    void emit_status(std::string_view state, std::string message, std::uint64_t indexed, std::uint64_t total);
    // Replaces the status with a record already built and emits it.
    void emit_status(SemanticStatus status);
    // A copy of the status with a fresh size of the folder.
    SemanticStatus snapshot_status() const;
    bool is_ready() const;
    bool available() const { return m_available; }

    EmbeddingSlot embedding;
    ModelSlot<PassageReranker> reranker;
    IndexCache index_cache;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};

private:
    SemanticState(std::filesystem::path folder, ThemeBuild const& build);

    std::filesystem::path m_folder;
    bool m_available = true;
    bool m_reranks = true;
    std::string m_model_name;
    mutable std::mutex m_status_mutex;
    SemanticStatus m_status;  // guarded by m_status_mutex
};

// The process-wide state, created on the first call; later calls ignore their folders.
// The resource folder's download list decides whether theme matching is available.
std::shared_ptr<SemanticState> semantic_state(std::filesystem::path const& data_dir,
                                              std::filesystem::path const& resource_dir);

// Bytes of every file under the folder; a linked folder counts its own size, what
// cannot be read counts nothing.
std::uint64_t folder_size_bytes(std::filesystem::path const& folder);

}  // namespace qv
