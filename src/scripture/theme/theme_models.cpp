// Fetching, verifying and loading the two models.
#include "scripture/theme/theme_models.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/executors.hpp"
#include "base/http_client.hpp"
#include "scripture/bible_download.hpp"
#include "scripture/theme/theme_errors.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Brings the model files into a local cache, checks each against the SHA-256 in the download list,
// and builds the embedder or the reranker from the bytes that passed. read_theme_sources supplies
// the list, and names_every_model_digest must accept it before fetch_verified_model_files fetches
// anything. Hashing and loading use the same bytes in memory, so a later change on disk cannot
// slip between them. Cached files stay for the next run but are verified again each time. A marker
// text built from the revisions and the embedding digest tells whether earlier preparation still
// applies.
constexpr std::size_t MAX_SOURCES_FILE_BYTES = 64 * 1024;

// Where one model comes from and which cache subfolder it uses. The members are views, so they may
// refer only to text that outlives the row, such as constants and literals.
struct ModelRow {
    std::string_view repository;
    std::string_view revision;
    std::string_view cache_folder;
};

// The two models share one list of file names, so each needs a cache folder of its own; in a
// common one they would overwrite each other.
ModelRow model_row(ModelRole role) {
    if (role == ModelRole::Embedding) return {EMBEDDING_REPOSITORY, EMBEDDING_REVISION, "model"};
    return {RERANKER_REPOSITORY, RERANKER_REVISION, "reranker"};
}

bool is_reranker(ModelRole role) { return role == ModelRole::Reranker; }

std::string step_message(std::uint64_t step, std::uint64_t steps) {
    return "Preparing theme-matching files… " + std::to_string(step) + "/" + std::to_string(steps) +
           " verified";
}

// The files of a digest map this build knows, in fetch order.
std::vector<std::string_view> listed_files(std::map<std::string, std::string> const& digests) {
    // Walks the fixed name list, not the map, which gives the fetch order and leaves unknown names
    // out. The views refer to that list, so they do not depend on the map's lifetime.
    std::vector<std::string_view> files;
    for (auto name : MODEL_FILE_NAMES) {
        if (digests.contains(std::string(name))) files.push_back(name);
    }
    return files;
}

// A fetch without a cancel flag cannot be cancelled.
bool cancelled(ModelFetch const& fetch) { return fetch.cancel && fetch.cancel->load(); }

// Reads a file of at most limit bytes; exactly limit is still accepted. The size is tested before
// the buffer is allocated, so an oversized file costs no memory.
Result<std::string> read_whole_file(fs::path const& path, std::uint64_t limit) {
    // Cleared so that a value left by an earlier call is not reported as the cause of a failure
    // here.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error::io(std::strerror(errno));
    std::error_code error;
    auto const size = fs::file_size(path, error);
    if (error) return Error::io(error.message());
    if (size > limit) return Error::io(theme::errors::file_larger_than(limit));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Fewer bytes than the size promised means a failed read or a file that shrank meanwhile. A
    // short read need not set errno, hence the fallback to EIO.
    if (static_cast<std::uint64_t>(in.gcount()) != size) return Error::io(std::strerror(errno ? errno : EIO));
    return bytes;
}

// Downloads one file into the cache under a temporary name and renames it into
// place only once the whole body arrived.
Result<void> download_to_cache(std::string const& url, fs::path const& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return Error::io(error.message());
    // The temporary file lies beside its target, so the rename stays within one folder.
    // fetch_verified_model_files takes a file's presence as a reason not to download, so a partial
    // body must not appear under the final name.
    fs::path const part = fs::path(target.string() + ".part");
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return Error::io(std::strerror(errno));
    std::uint64_t received = 0;
    std::string failure;
    // The handlers refer to the local variables by reference, so they may run only while this
    // function does. One that stops the transfer sets failure first, and that text becomes the
    // error below.
    HttpStreamHandlers handlers{
        .on_head =
            [&](HttpHead const& head) {
                // Anything but a 2xx status ends the transfer before its body can be written, so
                // an error page does not land in the cache.
                if (head.status < 200 || head.status > 299) {
                    failure = theme::errors::server_answered(http_status_text(head.status));
                    return HttpFlow::Stop;
                }
                // An announced length over the limit stops the transfer early. The header may be
                // absent, so on_body counts the bytes as well.
                if (head.content_length && *head.content_length > MAX_MODEL_FILE_BYTES) {
                    failure = theme::errors::file_larger_than(MAX_MODEL_FILE_BYTES);
                    return HttpFlow::Stop;
                }
                return HttpFlow::Continue;
            },
        .on_body =
            [&](std::string_view block) {
                // Counted before writing, so the temporary file does not grow past the limit.
                received += block.size();
                if (received > MAX_MODEL_FILE_BYTES) {
                    failure = theme::errors::file_larger_than(MAX_MODEL_FILE_BYTES);
                    return HttpFlow::Stop;
                }
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                if (!out) {
                    failure = std::strerror(errno);
                    return HttpFlow::Stop;
                }
                return HttpFlow::Continue;
            },
    };
    // HTTPS, or plain HTTP to a hub on 127.0.0.1 (the test hubs).
    auto const outcome = http_stream_get(url, handlers, {.allow_loopback_http = true});
    // Closing flushes what is still buffered, and that can fail too, for example on a full disk.
    // It therefore comes before the stream is tested.
    out.close();
    if (outcome.kind != HttpStreamOutcome::Kind::Done || !out) {
        fs::remove(part, error);
        if (outcome.kind == HttpStreamOutcome::Kind::Stopped) return Error::io(failure);
        return Error::io(outcome.message.empty() ? std::string("the file could not be saved")
                                                 : outcome.message);
    }
    fs::rename(part, target, error);
    if (error) return Error::io(error.message());
    return {};
}

// A file the program ships (a file:// address or a path): copied into the cache like
// a download, so that the verification, and the removal of a file that fails it,
// never touch the shipped copy.
Result<void> copy_to_cache(fs::path const& source, fs::path const& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return Error::io(error.message());
    // Tested before the copy, so that an oversized source takes no space in the cache folder.
    auto const size = fs::file_size(source, error);
    if (error) return Error::io(error.message());
    if (size > MAX_MODEL_FILE_BYTES) return Error::io(theme::errors::file_larger_than(MAX_MODEL_FILE_BYTES));
    fs::path const part = fs::path(target.string() + ".part");
    fs::copy_file(source, part, fs::copy_options::overwrite_existing, error);
    if (error) {
        fs::remove(part, error);
        return Error::io(error.message());
    }
    fs::rename(part, target, error);
    if (error) return Error::io(error.message());
    return {};
}

bool is_web_address(std::string_view address) {
    return address.starts_with("https://") || address.starts_with("http://");
}

Result<void> fetch_into_cache(std::string const& address, fs::path const& target) {
    if (is_web_address(address)) return download_to_cache(address, target);
    if (address.starts_with("file://")) return copy_to_cache(fs::path(address.substr(7)), target);
    return copy_to_cache(fs::path(address), target);
}
// Moves the bytes out of the map, so each file can be taken once and any digest of the map must be
// computed before. A file that is not there is replaced by an empty JSON object, which suits the
// optional configuration files.
std::string take_file(ModelFileBytes& bytes, std::string_view name) {
    auto const found = bytes.find(name);
    if (found == bytes.end()) return "{}";
    return std::move(found->second);
}

// The graph and the tokenizer are there once the fetch succeeded: the list names them.
Result<TextModelFiles> fetch_model(ModelRole role, ModelFetch const& fetch) {
    auto bytes = TRY(fetch_verified_model_files(role, fetch));
    return model_files_from(bytes);
}

// Accepts lower-case hex only, because the digest is later compared with sha256_hex as text.
bool is_digest(std::string const& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Every listed file has a digest, no unknown file is listed, and the graph and the
// tokenizer are among them.
bool names_every_digest(std::map<std::string, std::string> const& digests) {
    // listed_files skips unknown names, so a difference in size reveals one: five entries with one
    // unknown name list only four.
    if (listed_files(digests).size() != digests.size()) return false;
    if (!digests.contains(std::string(MODEL_FILE_NAMES[0])) ||
        !digests.contains(std::string(MODEL_FILE_NAMES[1])))
        return false;
    return std::all_of(digests.begin(), digests.end(),
                       [](auto const& entry) { return is_digest(entry.second); });
}

}  // namespace

json::TypeOps const& json_ops(json::Tag<EmbeddingModelDescription>) {
    // The defaults come from a default-built description, so they are written down once, in the
    // struct.
    static EmbeddingModelDescription const defaults;
    static json::TypeOps const ops = json::record<EmbeddingModelDescription>(
        "EmbeddingModelDescription",
        {
            json::field("name", &EmbeddingModelDescription::name).or_default(defaults.name),
            json::field("filesUrl", &EmbeddingModelDescription::files_url).or_default(std::string()),
            json::field("pooling", &EmbeddingModelDescription::pooling).or_default(defaults.pooling),
            json::field("queryPrefix", &EmbeddingModelDescription::query_prefix)
                .or_default(defaults.query_prefix),
            json::field("dimension", &EmbeddingModelDescription::dimension).or_default(0u),
        });
    return ops;
}

// hubUrl and embeddingSha256 are given no default here, unlike the other fields. A list without
// rerankerSha256 yields an empty map, which has_reranker reads as no reranker.
json::TypeOps const& json_ops(json::Tag<ThemeSources>) {
    static json::TypeOps const ops = json::record<ThemeSources>(
        "ThemeSources",
        {
            json::field("hubUrl", &ThemeSources::hub_url),
            json::field("bundleUrl", &ThemeSources::bundle_url).or_default(std::string()),
            json::field("bundleSha256", &ThemeSources::bundle_sha256).or_default(std::string()),
            json::field("embeddingSha256", &ThemeSources::embedding_sha256),
            json::field("rerankerSha256", &ThemeSources::reranker_sha256).or_default({}),
            json::field("embeddingModel", &ThemeSources::embedding_model)
                .or_default(EmbeddingModelDescription{}),
        });
    return ops;
}

Result<ThemeSources> read_theme_sources(fs::path const& resource_dir) {
    fs::path path = resource_dir / "theme" / "theme_sources.json";
    // A non-empty environment variable replaces the whole path, not just the folder; relative
    // model paths are then resolved beside that other list.
    if (char const* override_path = std::getenv(THEME_SOURCES_ENV); override_path && *override_path) {
        path = override_path;
    }
    auto text = read_whole_file(path, MAX_SOURCES_FILE_BYTES);
    if (!text) return Error::io(theme::errors::sources_unreadable(path.string(), text.error().message));
    auto sources = json::from_text<ThemeSources>(*text);
    if (!sources)
        return Error::invalid(theme::errors::sources_unreadable(path.string(), sources.error().message));
    // Model files shipped beside the list are named relative to it.
    auto& files_url = sources->embedding_model.files_url;
    // With the list in /opt/app/theme, the value ../models becomes /opt/app/models, whatever the
    // working directory is. Values with a scheme and absolute paths stay as they are.
    if (!files_url.empty() && files_url.find("://") == std::string::npos && fs::path(files_url).is_relative())
        files_url = (path.parent_path() / files_url).lexically_normal().string();
    return std::move(sources).value();
}

bool has_reranker(ThemeSources const& sources) { return !sources.reranker_sha256.empty(); }

// One step per listed file of both models, so progress runs over a single total although the
// models are fetched separately.
std::uint64_t model_step_count(ThemeSources const& sources) {
    return sources.embedding_sha256.size() + sources.reranker_sha256.size();
}

// The gate before any fetch. The reranker may be left out altogether, but once it lists a file,
// its list must be as complete as the embedding model's.
bool names_every_model_digest(ThemeSources const& sources) {
    auto const& pooling = sources.embedding_model.pooling;
    if (pooling != POOLING_FIRST_TOKEN && pooling != POOLING_MEAN) return false;
    return names_every_digest(sources.embedding_sha256) &&
           (!has_reranker(sources) || names_every_digest(sources.reranker_sha256));
}

// Everything but the mean value becomes first-token pooling; names_every_model_digest has refused
// unknown values before a model is prepared.
TextPooling pooling_of(EmbeddingModelDescription const& description) {
    return description.pooling == POOLING_MEAN ? TextPooling::Mean : TextPooling::FirstToken;
}

// Needs no model file: the digest is made from the listed hashes, and it equals model_files_digest
// of the verified bytes because both end in pinned_files_digest. A list that is unreadable or
// incomplete simply means not available.
ThemeBuild theme_build(fs::path const& resource_dir) {
    auto const sources = read_theme_sources(resource_dir);
    if (!sources || !names_every_model_digest(*sources)) return {.available = false, .embedding_digest = {}};
    // The listed files alone, as the verified fetch gives them.
    return {.available = true,
            .embedding_digest = pinned_files_digest(sources->embedding_sha256),
            .model_name = sources->embedding_model.name,
            .reranks = has_reranker(*sources)};
}

// Empties the entries it takes from bytes. The file at position 3 has no member here, though when
// listed it is still verified and counts in the digest.
TextModelFiles model_files_from(ModelFileBytes& bytes) {
    return {.model = take_file(bytes, MODEL_FILE_NAMES[0]),
            .tokenizer = take_file(bytes, MODEL_FILE_NAMES[1]),
            .config = take_file(bytes, MODEL_FILE_NAMES[2]),
            .tokenizer_config = take_file(bytes, MODEL_FILE_NAMES[4])};
}

fs::path model_cache_folder(fs::path const& semantic_folder, ModelRole role) {
    return semantic_folder / model_row(role).cache_folder;
}

// Returns the bytes of every listed file of one model, or the first error. Files verified before a
// failure or a cancel stay in the cache, so the next attempt need not download them again.
Result<ModelFileBytes> fetch_verified_model_files(ModelRole role, ModelFetch const& fetch) {
    bool const reranker = is_reranker(role);
    ModelRow const row = model_row(role);
    fs::path const cache = model_cache_folder(fetch.semantic_folder, role);
    std::error_code error;
    fs::create_directories(cache, error);
    if (error) return Error::io(theme::errors::downloader_failed(reranker, error.message()));
    if (!fetch.sources) return Error::invalid(theme::errors::downloader_failed(reranker, "no download list"));
    // Without a digest a download could not be verified: nothing is fetched.
    if (!names_every_model_digest(*fetch.sources)) return Error::invalid(theme::errors::not_in_this_build());
    auto const& digests = reranker ? fetch.sources->reranker_sha256 : fetch.sources->embedding_sha256;
    // The embedding files count first, the reranker's after them.
    std::uint64_t const offset = reranker ? fetch.sources->embedding_sha256.size() : 0;
    // With five files in each model, the reranker starts at offset 5, so its first file is
    // published as 5/10 and, once verified, as 6/10.
    std::uint64_t const steps = model_step_count(*fetch.sources);
    std::string const& own_folder = fetch.sources->embedding_model.files_url;
    // Only the embedding model can have a folder of its own. Otherwise the address includes the
    // fixed revision, so that a newer upload to the repository does not change what is fetched.
    std::string const folder_url = !reranker && !own_folder.empty()
                                       ? own_folder
                                       : fetch.sources->hub_url + "/" + std::string(row.repository) +
                                             "/resolve/" + std::string(row.revision);
    ModelFileBytes files;
    std::uint64_t verified = 0;
    for (auto name : listed_files(digests)) {
        // The flag is read before each file and again after its verification, so a cancel during a
        // transfer takes effect once that file is finished.
        if (cancelled(fetch)) return Error::invalid(theme::errors::cancelled());
        std::uint64_t const step = offset + verified;
        if (fetch.publish) fetch.publish(step_message(step, steps), step, steps);
        fs::path const cached = cache / std::string(name);
        // Presence saves the download but not the check below, so a damaged cached file is still
        // noticed.
        if (!fs::exists(cached, error)) {
            auto downloaded = fetch_into_cache(folder_url + "/" + std::string(name), cached);
            if (!downloaded)
                return Error::io(theme::errors::download_failed(name, downloaded.error().message));
        }
        auto bytes = read_whole_file(cached, MAX_MODEL_FILE_BYTES);
        if (!bytes) return Error::io(theme::errors::read_failed(name, bytes.error().message));
        auto const expected = digests.find(std::string(name));
        if (expected == digests.end() || sha256_hex(*bytes) != expected->second) {
            // Without the removal the next attempt would find the same bad file, skip the download
            // and fail again.
            fs::remove(cached, error);
            return Error::invalid(theme::errors::integrity_failed(reranker, name));
        }
        files.emplace(std::string(name), std::move(bytes).value());
        if (cancelled(fetch)) return Error::invalid(theme::errors::cancelled());
        ++verified;
        if (fetch.publish) fetch.publish(step_message(offset + verified, steps), offset + verified, steps);
    }
    return files;
}

// The map is sorted by name, so the digest does not depend on the order of insertion. The zero
// byte and the newline mark where a name and a digest end, so that different lists cannot run
// together into the same text.
std::string pinned_files_digest(std::map<std::string, std::string> const& sha256_by_name) {
    std::string listing;
    for (auto const& [name, digest] : sha256_by_name) {
        listing += name;
        listing.push_back('\0');
        listing += digest;
        listing.push_back('\n');
    }
    return sha256_hex(listing);
}

std::string model_files_digest(ModelFileBytes const& files) {
    std::map<std::string, std::string> digests;
    for (auto const& [name, bytes] : files) digests.emplace(name, sha256_hex(bytes));
    return pinned_files_digest(digests);
}

Result<PreparedEmbedding> prepare_embedding_model(ModelFetch const& fetch) {
    auto bytes = TRY(fetch_verified_model_files(ModelRole::Embedding, fetch));
    // Has to come before model_files_from, which moves the contents out; hashing afterwards would
    // give a digest of emptied strings.
    std::string digest = model_files_digest(bytes);
    auto model =
        load_text_embedder(model_files_from(bytes), {.max_tokens = MODEL_MAX_TOKENS,
                                                     .threads = onnx_thread_count(),
                                                     .spin = true,
                                                     .pooling = pooling_of(fetch.sources->embedding_model)});
    if (!model) return Error::internal(theme::errors::model_load_failed(false, model.error().message));
    return PreparedEmbedding{.model = std::move(model).value(), .files_digest = std::move(digest)};
}

// Unlike prepare_embedding_model it returns no digest, as the marker identifies the reranker by
// its revision alone.
Result<std::unique_ptr<PassageReranker>> prepare_reranker(ModelFetch const& fetch) {
    auto files = TRY(fetch_model(ModelRole::Reranker, fetch));
    auto model = load_passage_reranker(
        files, {.max_tokens = MODEL_MAX_TOKENS, .threads = onnx_thread_count(), .spin = true});
    if (!model) return Error::internal(theme::errors::model_load_failed(true, model.error().message));
    return std::move(model).value();
}

// Runs the reranker once on a tiny pair and drops the scores, so that the costs and failures of a
// first run show here and not in a user's search. The embedder is not run.
Result<void> warm_up_models(PassageReranker& reranker) {
    TRY(reranker.rerank("warmup", {"warmup passage"}));
    return {};
}

// An unknown processor count, reported as 0, gives 2 threads; otherwise the count is used up to 6,
// so 4 stays 4 and 16 becomes 6.
std::uint32_t onnx_thread_count_for(unsigned reported) {
    if (reported == 0) return 2;
    return std::min(reported, 6u);
}

std::uint32_t onnx_thread_count() { return onnx_thread_count_for(usable_processors()); }

// Two revisions and the embedding digest, one per line. A change to any of them makes an earlier
// marker differ, and is_semantic_prepared then answers false.
std::string prepared_marker_content(std::string_view embedding_digest) {
    return std::string(EMBEDDING_REVISION) + "\n" + std::string(RERANKER_REVISION) + "\n" +
           std::string(embedding_digest);
}

// A marker that is missing, unreadable or larger than 4096 bytes counts as not prepared. Blanks
// around the content are ignored, so a final newline does no harm, but inside it must match
// exactly. The model files themselves are not looked at.
bool is_semantic_prepared(fs::path const& semantic_folder, std::string_view embedding_digest) {
    auto text = read_whole_file(semantic_folder / std::string(PREPARED_MARKER), 4096);
    if (!text) return false;
    std::string_view content = *text;
    auto const is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!content.empty() && is_space(content.front())) content.remove_prefix(1);
    while (!content.empty() && is_space(content.back())) content.remove_suffix(1);
    return content == prepared_marker_content(embedding_digest);
}

}  // namespace qv
