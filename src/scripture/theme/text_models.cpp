// The text-embedding layer over libqv_ml (ort and tokenizers behind a C ABI).
#include "scripture/theme/text_models.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <span>

#include "events/app_log.hpp"
#include "json/json.hpp"
#include "qv_ml.h"
#include "scripture/theme/theme_errors.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

// The small JSON files beside a model are read only up to this size.
constexpr std::size_t MAX_MODEL_JSON_BYTES = 4 * 1024 * 1024;

// Passed to the runtime as its log callback. The level is clamped before it indexes the table, so
// 7 is logged as "fatal" and -1 as "verbose"; a null message becomes an empty text.
void route_runtime_log(int level, char const* message) {
    static constexpr char const* LEVELS[] = {"verbose", "info", "warning", "error", "fatal"};
    char const* name = LEVELS[std::clamp(level, 0, 4)];
    append_app_log(std::string("onnxruntime ") + name + ": " + (message ? message : ""));
}

// Reads the library's most recent error, so callers use it directly after the call that failed. A
// null or empty text is replaced, so an Error built from it always has a message.
std::string layer_error() {
    char const* text = qv_last_error();
    return text && *text ? text : "unknown failure of the model runtime";
}

struct SessionFree {
    void operator()(qv_session* session) const { qv_session_free(session); }
};
struct TokenizerFree {
    void operator()(qv_tokenizer* tokenizer) const { qv_tokenizer_free(tokenizer); }
};
using SessionPtr = std::unique_ptr<qv_session, SessionFree>;
using TokenizerPtr = std::unique_ptr<qv_tokenizer, TokenizerFree>;

// Owns one tensor answered by the library.
struct Tensor {
    // Zero-initialised so that the destructor has a defined value to pass on even when a run fails
    // before filling it. Copying is deleted because two owners would free the same buffer twice.
    qv_tensor raw{};
    Tensor() = default;
    Tensor(Tensor const&) = delete;
    Tensor& operator=(Tensor const&) = delete;
    ~Tensor() { qv_tensor_free(&raw); }
};

// One tokenised text or pair. The three arrays have the same length, and pad_rows relies on this
// when it sizes a batch by ids alone.
struct Encoded {
    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> type_ids;
    std::vector<std::int64_t> mask;
};

// Rows padded to the longest one, row-major.
struct Batch {
    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> type_ids;
    std::vector<std::int64_t> mask;
    std::size_t rows = 0;
    std::size_t columns = 0;
};

// Everything one model needs to run. The two owning pointers make it move-only, so a loaded model
// passes from load_model into exactly one embedder or reranker.
struct LoadedModel {
    SessionPtr session;
    TokenizerPtr tokenizer;
    std::int64_t pad_id = 0;
    std::size_t run_rows = 8;
    std::size_t run_tokens = 384;
    TextPooling pooling = TextPooling::FirstToken;
};

// Reads the id used to fill short rows. Unparsable JSON, a missing key or a value that is not an
// integer gives 0 instead of an error, so a poor configuration does not stop the model from
// loading.
std::int64_t pad_token_id(std::string_view config) {
    auto parsed = json::parse(config, {.max_bytes = MAX_MODEL_JSON_BYTES});
    if (!parsed || !parsed->is_object()) return 0;
    auto it = parsed->find("pad_token_id");
    if (it == parsed->end() || !it->is_number_integer()) return 0;
    return it->get<std::int64_t>();
}

// The tokenizer's own maximum length, when its configuration names a usable one.
std::size_t tokenizer_max_length(std::string_view tokenizer_config, std::size_t limit) {
    auto parsed = json::parse(tokenizer_config, {.max_bytes = MAX_MODEL_JSON_BYTES});
    if (!parsed || !parsed->is_object()) return limit;
    auto it = parsed->find("model_max_length");
    if (it == parsed->end() || !it->is_number()) return limit;
    double const own = it->get<double>();
    // The negated comparison also rejects NaN. Configurations may hold an enormous number for "no
    // limit", which must not reach the cast below because it would not fit. With a limit of 256,
    // an own length of 128 gives 128, while 512, 3 and 1e30 all give 256.
    if (!(own >= 4.0) || own >= static_cast<double>(limit)) return limit;
    return static_cast<std::size_t>(own);
}

// Brings up the runtime first, since the session depends on it, then reads the lenient JSON
// settings, and last builds the tokenizer and the session. Only the runtime, the tokenizer and the
// session can make loading fail.
Result<LoadedModel> load_model(TextModelFiles const& files, TextModelOptions const& options) {
    TRY(ensure_onnx_runtime());
    LoadedModel loaded;
    loaded.pad_id = pad_token_id(files.config);
    // At least one row per run, whatever the options say. run_tokens needs no such floor because
    // the first row of a run is taken without checking it.
    loaded.run_rows = std::max<std::size_t>(options.run_rows, 1);
    loaded.run_tokens = options.run_tokens;
    loaded.pooling = options.pooling;
    std::size_t const max_tokens = tokenizer_max_length(files.tokenizer_config, options.max_tokens);
    qv_tokenizer* tokenizer = nullptr;
    if (qv_tokenizer_new(reinterpret_cast<std::uint8_t const*>(files.tokenizer.data()),
                         files.tokenizer.size(), max_tokens, &tokenizer) != 0) {
        return Error::invalid(layer_error());
    }
    // Ownership is taken at once, so that a failure to create the session below still frees the
    // tokenizer.
    loaded.tokenizer.reset(tokenizer);
    qv_session_options session_options{.intra_threads = std::max<std::uint32_t>(options.threads, 1),
                                       .inter_threads = 0,
                                       .allow_spinning = options.spin ? 1 : 0};
    qv_session* session = nullptr;
    if (qv_session_new(reinterpret_cast<std::uint8_t const*>(files.model.data()), files.model.size(),
                       &session_options, &session) != 0) {
        return Error::invalid(layer_error());
    }
    loaded.session.reset(session);
    return loaded;
}

// Tokenises one text, or a query with its document when `pair` is given. Absence is told by the
// pointer and not by the length, so an empty document is still encoded as a pair.
Result<Encoded> encode(qv_tokenizer const* tokenizer, std::string_view text, std::string_view const* pair) {
    qv_encoding encoding{};
    int const code = qv_tokenize(tokenizer, text.data(), text.size(), pair ? pair->data() : nullptr,
                                 pair ? pair->size() : 0, &encoding);
    if (code != 0) return Error::invalid(layer_error());
    Encoded encoded;
    // The values are copied out so that the library's buffers can be freed before returning. The
    // early return above happens before there is anything to free.
    encoded.ids.assign(encoding.ids, encoding.ids + encoding.len);
    encoded.type_ids.assign(encoding.type_ids, encoding.type_ids + encoding.len);
    encoded.mask.assign(encoding.mask, encoding.mask + encoding.len);
    qv_encoding_free(&encoding);
    return encoded;
}

// The rows named by `picked`, padded to the longest of them.
Batch pad_rows(std::vector<Encoded> const& rows, std::span<std::size_t const> picked, std::int64_t pad_id) {
    Batch batch;
    batch.rows = picked.size();
    for (std::size_t index : picked) batch.columns = std::max(batch.columns, rows[index].ids.size());
    // Keeps the batch at least one column wide when every picked row is empty; that column then
    // holds only padding with mask 0.
    batch.columns = std::max<std::size_t>(batch.columns, 1);
    std::size_t const cells = batch.rows * batch.columns;
    // The whole grid starts as padding and the real tokens are copied over it. Rows of 3 and 5
    // tokens make a 2 by 5 grid: the first fills cells 0 to 2 and leaves the pad id and mask 0 in
    // cells 3 and 4, the second starts at offset 5.
    batch.ids.assign(cells, pad_id);
    batch.type_ids.assign(cells, 0);
    batch.mask.assign(cells, 0);
    for (std::size_t row = 0; row < picked.size(); ++row) {
        Encoded const& source = rows[picked[row]];
        auto const offset = static_cast<std::ptrdiff_t>(row * batch.columns);
        std::copy(source.ids.begin(), source.ids.end(), batch.ids.begin() + offset);
        std::copy(source.type_ids.begin(), source.type_ids.end(), batch.type_ids.begin() + offset);
        std::copy(source.mask.begin(), source.mask.end(), batch.mask.begin() + offset);
    }
    return batch;
}

Result<void> run(qv_session* session, Batch const& batch, Tensor& out) {
    // The library takes ids, mask, then type ids, which is not the order of the fields in Batch.
    // All three have the same type, so the compiler would not notice a swap.
    if (qv_session_run(session, batch.ids.data(), batch.mask.data(), batch.type_ids.data(), batch.rows,
                       batch.columns, nullptr, &out.raw) != 0) {
        return Error::internal(layer_error());
    }
    return {};
}

// Runs the rows in runs of similar length, shortest first, within the row and token
// bounds of the options, and hands every run's output to `take` with its rows.
template <class Take>
Result<void> run_by_length(LoadedModel const& model, std::vector<Encoded> const& rows,
                           EmbedWatch const* watch, Take const& take) {
    // Only indices are sorted and the rows stay in place. Each index is also the position of the
    // caller's text, which lets `take` put every result back in the caller's order.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a].ids.size() < rows[b].ids.size(); });
    for (std::size_t first = 0, count = 0; first < order.size(); first += count) {
        // Sorted by length, the last row of a run is its longest.
        count = 1;
        // A run costs its longest row times its number of rows, since all are padded to that
        // length. With a bound of 384 and lengths 100, 120 and 130, two rows cost 240 and fit,
        // while three would cost 390, so the run stops at two. A single row of 500 still runs
        // alone, and a count of at least 1 keeps the outer loop moving.
        while (first + count < order.size() && count < model.run_rows &&
               rows[order[first + count]].ids.size() * (count + 1) <= model.run_tokens) {
            ++count;
        }
        // Checked before each run, so a run already under way finishes first. Cancelling fails the
        // whole call, and results of earlier runs are not handed out.
        if (watch && watch->cancel && watch->cancel->load())
            return Error::invalid(theme::errors::cancelled());
        std::span<std::size_t const> const picked(order.data() + first, count);
        Batch const batch = pad_rows(rows, picked, model.pad_id);
        // Declared inside the loop so that each output is freed before the next run. `take` must
        // copy what it needs and keep no pointer into it.
        Tensor out;
        TRY(run(model.session.get(), batch, out));
        TRY(take(picked, batch, out.raw));
        // Reports the total done so far, not the size of this run: a run of 3 starting at index 2
        // reports 5. The last report equals the number of rows.
        if (watch && watch->on_progress) watch->on_progress(first + picked.size());
    }
    return {};
}

// The mean of the rows of a text's real tokens (mask 1); padding never counts. The
// output may hold fewer token rows than the batch's columns: only those are read.
std::vector<float> mean_of_real_tokens(float const* rows, std::size_t tokens, std::size_t hidden,
                                       Batch const& batch, std::size_t row) {
    std::vector<float> sum(hidden, 0.0f);
    std::size_t counted = 0;
    // The second bound keeps the mask lookup inside this text's own row; going past it would read
    // the mask of the next text.
    for (std::size_t token = 0; token < tokens && token < batch.columns; ++token) {
        if (batch.mask[row * batch.columns + token] == 0) continue;
        float const* values = rows + token * hidden;
        for (std::size_t component = 0; component < hidden; ++component) sum[component] += values[component];
        ++counted;
    }
    // A text without any real token keeps its zero vector instead of dividing by zero. With two
    // real tokens (1, 2) and (3, 4) and one padding token, the sum (4, 6) is divided by 2 and
    // gives (2, 3).
    if (counted > 0) {
        for (float& component : sum) component /= static_cast<float>(counted);
    }
    return sum;
}

class OnnxEmbedder final : public TextEmbedder {
public:
    explicit OnnxEmbedder(LoadedModel model) : m_model(std::move(model)) {}

    // Tokenises every text first, so a text that cannot be encoded fails the call before the model
    // has run at all. The vectors come back as the model made them, without normalising.
    Result<TextVectors> embed(std::vector<std::string> const& texts, std::size_t batch_size,
                              EmbedWatch const* watch) override {
        if (texts.empty()) return TextVectors{};
        // batch_size is only a limit to check against: 10 texts with a batch size of 8 are
        // refused. How the texts are grouped for the model is decided by run_rows and run_tokens.
        if (batch_size < texts.size()) {
            return Error::invalid("a batch of " + std::to_string(texts.size()) +
                                  " texts does not fit the batch size " + std::to_string(batch_size));
        }
        std::vector<Encoded> rows;
        rows.reserve(texts.size());
        for (auto const& text : texts) rows.push_back(TRY(encode(m_model.tokenizer.get(), text, nullptr)));
        // Sized up front because the runs finish in order of length; each one writes to the
        // original positions through `picked`.
        TextVectors vectors(rows.size());
        TRY(run_by_length(
            m_model, rows, watch,
            [&](std::span<std::size_t const> picked, Batch const& batch,
                qv_tensor const& raw) -> Result<void> {
                // [batch, tokens, hidden]: the first token's row or the mean of the real
                // tokens' rows; [batch, hidden]: the row itself (the model pooled it).
                std::size_t hidden = 0;
                std::size_t row_stride = 0;
                // The number of dimensions decides how the output is read, and the first must
                // match the rows sent. An output of two dimensions is already one vector per text,
                // so the pooling option has no effect on it.
                if (raw.ndim == 3 && raw.shape[0] == static_cast<std::int64_t>(batch.rows) &&
                    raw.shape[2] > 0) {
                    hidden = static_cast<std::size_t>(raw.shape[2]);
                    auto const tokens = static_cast<std::size_t>(raw.shape[1]);
                    row_stride = tokens * hidden;
                    // The full size is required here because the mean may read any token row, not
                    // just the first one of each text.
                    if (raw.len < batch.rows * row_stride) {
                        return Error::internal("the embedding model answered a short output");
                    }
                    // Mean pooling finishes here. First-token pooling goes on to the copy below,
                    // which it shares with outputs that the model pooled itself.
                    if (m_model.pooling == TextPooling::Mean) {
                        for (std::size_t row = 0; row < batch.rows; ++row) {
                            vectors[picked[row]] =
                                mean_of_real_tokens(raw.data + row * row_stride, tokens, hidden, batch, row);
                        }
                        return {};
                    }
                } else if (raw.ndim == 2 && raw.shape[0] == static_cast<std::int64_t>(batch.rows) &&
                           raw.shape[1] > 0) {
                    hidden = static_cast<std::size_t>(raw.shape[1]);
                    row_stride = hidden;
                } else {
                    return Error::internal("the embedding model answered an output of unexpected shape");
                }
                // Checks up to the end of the last vector that will be read: 2 rows of 384 values
                // need 1 * 384 + 384 = 768. It also catches an output with zero tokens per text,
                // where the stride is 0 and the earlier length check passes on an empty buffer.
                if (raw.len < (batch.rows - 1) * row_stride + hidden) {
                    return Error::internal("the embedding model answered a short output");
                }
                for (std::size_t row = 0; row < batch.rows; ++row) {
                    // In a three-dimensional output the stride spans all tokens of a text, so this
                    // points at its first token's row. In a two-dimensional one it points at the
                    // pooled vector.
                    float const* first = raw.data + row * row_stride;
                    vectors[picked[row]].assign(first, first + hidden);
                }
                return {};
            }));
        return vectors;
    }

private:
    LoadedModel m_model;
};

class OnnxReranker final : public PassageReranker {
public:
    explicit OnnxReranker(LoadedModel model) : m_model(std::move(model)) {}

    // Encodes the query anew with each document and scores the pairs in runs by length. No watch
    // is passed, so a rerank reports no progress and cannot be cancelled midway.
    Result<std::vector<float>> rerank(std::string_view query,
                                      std::vector<std::string> const& documents) override {
        if (documents.empty()) return std::vector<float>{};
        std::vector<Encoded> rows;
        rows.reserve(documents.size());
        for (auto const& document : documents) {
            std::string_view const pair = document;
            rows.push_back(TRY(encode(m_model.tokenizer.get(), query, &pair)));
        }
        std::vector<float> logits(rows.size());
        TRY(run_by_length(m_model, rows, nullptr,
                          [&](std::span<std::size_t const> picked, Batch const& batch,
                              qv_tensor const& raw) -> Result<void> {
                              // Accepts any shape that divides evenly among the rows, such as
                              // [rows] or [rows, 1]. An empty output needs its own test because 0
                              // divides evenly too. The modulo is sound because a run has at least
                              // one row.
                              if (raw.ndim < 1 || raw.shape[0] != static_cast<std::int64_t>(batch.rows) ||
                                  raw.len % batch.rows != 0 || raw.len == 0) {
                                  return Error::internal(
                                      "the reranker answered an output of unexpected shape");
                              }
                              // The first value of each row is taken as the score. With 4 rows and
                              // 8 values the stride is 2, and the scores come from positions 0, 2,
                              // 4 and 6.
                              std::size_t const stride = raw.len / batch.rows;
                              for (std::size_t row = 0; row < batch.rows; ++row)
                                  logits[picked[row]] = raw.data[row * stride];
                              return {};
                          }));
        return logits;
    }

private:
    LoadedModel m_model;
};

}  // namespace

// A link to a regular file passes, while a folder does not. A path that cannot be examined is
// reported the same way as a missing one.
Result<void> check_runtime_library(fs::path const& path) {
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) return Error::io(theme::errors::runtime_missing(path.string()));
    return {};
}

Result<void> ensure_onnx_runtime() {
    static std::once_flag once;
    static Result<void> outcome;
    // The body runs once and its outcome is kept, failures included: a library put in place after
    // a failed attempt is not picked up until the program restarts. Threads arriving during the
    // first call wait for it, so they read a finished outcome.
    std::call_once(once, [] {
        fs::path const path = onnx_runtime_library_path();
        // Checked before the library is asked to load it, so that a missing file gives the
        // sentence naming the path and not the runtime's own message.
        if (auto present = check_runtime_library(path); !present) {
            outcome = std::move(present).error();
            return;
        }
        if (qv_ort_init(path.c_str(), route_runtime_log) != 0) {
            outcome = Error::internal(layer_error());
            return;
        }
        append_app_log("onnxruntime loaded: " + std::string(qv_ort_version()));
    });
    return outcome;
}

std::string onnx_runtime_version() { return qv_ort_version(); }

// A failed load returns load_model's error unchanged and no embedder is built; on success the
// caller owns the model through the pointer.
Result<std::unique_ptr<TextEmbedder>> load_text_embedder(TextModelFiles const& files,
                                                         TextModelOptions const& options) {
    return std::unique_ptr<TextEmbedder>(std::make_unique<OnnxEmbedder>(TRY(load_model(files, options))));
}

// Loads exactly as the embedder does and differs only in the class around the model. The pooling
// option is stored as well, but reranking does not read it.
Result<std::unique_ptr<PassageReranker>> load_passage_reranker(TextModelFiles const& files,
                                                               TextModelOptions const& options) {
    return std::unique_ptr<PassageReranker>(std::make_unique<OnnxReranker>(TRY(load_model(files, options))));
}

}  // namespace qv
