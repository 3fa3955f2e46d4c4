// The text-embedding layer of theme matching: ONNX Runtime, loaded once per process
// from a path, runs an embedding model (first-token or mean pooling, vectors returned
// unnormalised) and a cross-encoder reranker (one logit per query/document
// pair), each built from the bytes of its files. Any thread may call a model; calls
// on one model run one after another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace qv {

// Replaces the runtime library's path (tests, packagers).
inline constexpr char const* ONNX_RUNTIME_LIBRARY_ENV = "QUORVANE_ONNXRUNTIME_LIB";

// QUORVANE_ONNXRUNTIME_LIB when set, else the library the set-up fetched.
std::filesystem::path onnx_runtime_library_path();

// Fails with a sentence when the runtime library is not at the path.
Result<void> check_runtime_library(std::filesystem::path const& path);

// Loads the runtime once per process, its log routed to app.log; later calls
// answer the first call's outcome.
Result<void> ensure_onnx_runtime();

// The loaded runtime's version ("1.22.1 (ORT Build Info: ...)"), or "" before loading.
std::string onnx_runtime_version();

using TextVectors = std::vector<std::vector<float>>;

// What a long call reports between the model's runs: how many texts are done, and
// whether it should stop (it then fails with the cancellation sentence).
struct EmbedWatch {
    std::atomic<bool> const* cancel = nullptr;
    std::function<void(std::size_t texts_done)> on_progress;
};

class TextEmbedder {
public:
    virtual ~TextEmbedder() = default;
    // One vector per text, in order. The batch size must hold every text: a call is
    // never split. The watch, when given, hears of progress and may stop the call.
    virtual Result<TextVectors> embed(std::vector<std::string> const& texts, std::size_t batch_size,
                                      EmbedWatch const* watch = nullptr) = 0;
};

class PassageReranker {
public:
    virtual ~PassageReranker() = default;
    // One raw logit per document, in document order.
    virtual Result<std::vector<float>> rerank(std::string_view query,
                                              std::vector<std::string> const& documents) = 0;
};

// The files a model is built from, as bytes.
struct TextModelFiles {
    std::string model;             // the ONNX graph
    std::string tokenizer;         // tokenizer.json
    std::string config;            // config.json (pad_token_id)
    std::string tokenizer_config;  // tokenizer_config.json (model_max_length)
};

// How an embedding model turns its token rows into one vector per text: the first
// (classification) token's row, or the mean of the rows of the text's real tokens.
enum class TextPooling { FirstToken, Mean };

struct TextModelOptions {
    std::size_t max_tokens = 256;  // lowered to the tokenizer's own maximum
    std::uint32_t threads = 2;     // intra-operation threads
    // Texts of a call run through the model in runs, shortest first, so that little
    // padding is computed and progress and cancel are heard between runs: a run holds
    // at most run_rows texts and, beyond its first, at most run_tokens padded tokens.
    std::size_t run_rows = 8;
    std::size_t run_tokens = 384;
    // Pool threads wait for work by spinning instead of sleeping: faster single calls.
    bool spin = false;
    TextPooling pooling = TextPooling::FirstToken;  // embedding models only
};

// Errors are the layer's own messages; the callers wrap them in their sentences.
Result<std::unique_ptr<TextEmbedder>> load_text_embedder(TextModelFiles const& files,
                                                         TextModelOptions const& options);
Result<std::unique_ptr<PassageReranker>> load_passage_reranker(TextModelFiles const& files,
                                                               TextModelOptions const& options);

}  // namespace qv
