// The two models of theme matching and how their files are fetched: the pinned
// repositories and revisions, the five files of each, their expected SHA-256
// digests (read from the download list in the resource folder), the verified
// fetch into the cache folders of the semantic folder, loading and warm-up, and
// the "prepared-v1" marker. Everything here runs on the preparation job's thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/record.hpp"
#include "scripture/theme/text_models.hpp"

namespace qv {

inline constexpr std::string_view EMBEDDING_REPOSITORY = "Xenova/bge-base-en-v1.5";
inline constexpr std::string_view EMBEDDING_REVISION = "4d6cd88e18e51a5e020c2c305726d76ada9c03cf";
inline constexpr std::string_view RERANKER_REPOSITORY = "Xenova/ms-marco-MiniLM-L-6-v2";
inline constexpr std::string_view RERANKER_REVISION = "a09144355adeed5f58c8ed011d209bf8ee5a1fec";
inline constexpr std::string_view SEMANTIC_MODEL_ID = "BAAI/bge-base-en-v1.5-quantized";
inline constexpr std::string_view QUERY_PREFIX = "Represent this sentence for searching relevant passages: ";
inline constexpr std::string_view POOLING_FIRST_TOKEN = "firstToken";
inline constexpr std::string_view POOLING_MEAN = "mean";
inline constexpr std::string_view PREPARED_MARKER = "prepared-v1";
inline constexpr std::size_t MODEL_MAX_TOKENS = 256;
inline constexpr std::uint64_t MODEL_STEPS = 10;
// No model file of this set comes near this size; a larger answer is refused.
inline constexpr std::uint64_t MAX_MODEL_FILE_BYTES = 1024ull * 1024 * 1024;

// The five files of a model, in fetch order.
inline constexpr std::array<std::string_view, 5> MODEL_FILE_NAMES = {
    "onnx/model_quantized.onnx", "tokenizer.json", "config.json", "special_tokens_map.json",
    "tokenizer_config.json"};

enum class ModelRole { Embedding, Reranker };

// Replaces the path of the download list (tests, packagers).
inline constexpr char const* THEME_SOURCES_ENV = "QUORVANE_THEME_SOURCES";

// How the embedding model of a download list is run and where its files are. The
// defaults are the conventions of the model the repository constants name; another
// model says its own here (the index fingerprint names its bytes either way).
struct EmbeddingModelDescription {
    std::string name = std::string(SEMANTIC_MODEL_ID);  // the status's model id
    // The folder holding the files: "" for <hub>/<repository>/resolve/<revision>;
    // else an https:// or file:// address, or a path relative to the list's folder.
    std::string files_url;
    std::string pooling = std::string(POOLING_FIRST_TOKEN);  // or POOLING_MEAN
    std::string query_prefix = std::string(QUERY_PREFIX);
    std::uint32_t dimension = 0;  // 0: whatever the model answers
};
json::TypeOps const& json_ops(json::Tag<EmbeddingModelDescription>);

// Where theme matching downloads from, and the digests it accepts. A model's files
// are the ones its digest map lists (the graph and tokenizer.json at least); an
// empty reranker map means the search has no reranking stage.
struct ThemeSources {
    std::string hub_url;     // model files: <hub>/<repository>/resolve/<revision>/<file>
    std::string bundle_url;  // the prepared bundle, one pinned release asset
    std::string bundle_sha256;
    std::map<std::string, std::string> embedding_sha256;  // file name -> 64 lower-case hex
    std::map<std::string, std::string> reranker_sha256;
    EmbeddingModelDescription embedding_model;
};
json::TypeOps const& json_ops(json::Tag<ThemeSources>);

// Whether the list names a reranker: without one the candidates keep their fused order.
bool has_reranker(ThemeSources const& sources);
// The files of both models a preparation verifies: its count of model steps.
std::uint64_t model_step_count(ThemeSources const& sources);

// QUORVANE_THEME_SOURCES when set, else theme/theme_sources.json of the resource folder.
Result<ThemeSources> read_theme_sources(std::filesystem::path const& resource_dir);

// Whether the list pins every file it names with a SHA-256 digest, names the graph
// and tokenizer of the embedding model (and of the reranker when it has one), and
// describes a pooling this build runs. A build without them (the digests are filled
// in when it is packaged) can verify nothing, so it never downloads a model.
bool names_every_model_digest(ThemeSources const& sources);

// What this build can set up: whether its download list can be read and names every
// digest, the digest its pinned embedding files give (see model_files_digest), the
// model's name and whether the search reranks.
struct ThemeBuild {
    bool available = true;
    std::string embedding_digest;
    std::string model_name = std::string(SEMANTIC_MODEL_ID);
    bool reranks = true;
};
ThemeBuild theme_build(std::filesystem::path const& resource_dir);

using StatusPublisher = std::function<void(std::string message, std::uint64_t indexed, std::uint64_t total)>;

// What a fetch needs from the job.
struct ModelFetch {
    std::filesystem::path semantic_folder;
    ThemeSources const* sources = nullptr;
    StatusPublisher publish;
    std::atomic<bool> const* cancel = nullptr;
};

using ModelFileBytes = std::map<std::string, std::string, std::less<>>;

// The cache folder of a role inside the semantic folder ("model" or "reranker").
std::filesystem::path model_cache_folder(std::filesystem::path const& semantic_folder, ModelRole role);

Result<ModelFileBytes> fetch_verified_model_files(ModelRole role, ModelFetch const& fetch);
// SHA-256 (64 lower-case hex) over the names and contents of a model's files:
// what an index built with the model records, so that another model with the
// same revision text never passes for it.
std::string model_files_digest(ModelFileBytes const& files);
// The same digest from the files' SHA-256 digests (file name -> 64 lower-case hex).
std::string pinned_files_digest(std::map<std::string, std::string> const& sha256_by_name);

struct PreparedEmbedding {
    std::unique_ptr<TextEmbedder> model;
    std::string files_digest;  // model_files_digest of the verified files it was loaded from
};
// Files a model may leave out stand as "{}": the pad id is then 0 and the token limit
// the layer's own.
TextModelFiles model_files_from(ModelFileBytes& bytes);
TextPooling pooling_of(EmbeddingModelDescription const& description);
Result<PreparedEmbedding> prepare_embedding_model(ModelFetch const& fetch);
Result<std::unique_ptr<PassageReranker>> prepare_reranker(ModelFetch const& fetch);
// One rerank of "warmup" against "warmup passage"; the scores are dropped.
Result<void> warm_up_models(PassageReranker& reranker);

// The logical processors, at most 6; 2 when none are reported.
std::uint32_t onnx_thread_count();
std::uint32_t onnx_thread_count_for(unsigned reported);

// The marker's content: the two revisions and the embedding files' digest on three
// lines, no final line feed. Another model under the same revisions is not prepared.
std::string prepared_marker_content(std::string_view embedding_digest);
bool is_semantic_prepared(std::filesystem::path const& semantic_folder, std::string_view embedding_digest);

}  // namespace qv
