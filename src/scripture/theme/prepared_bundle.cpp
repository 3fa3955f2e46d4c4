// Downloading and installing the prepared bundle.
#include "scripture/theme/prepared_bundle.hpp"

#include <openssl/evp.h>
#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "base/http_client.hpp"
#include "scripture/bible_download.hpp"
#include "scripture/theme/semantic_preparation.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "scripture/theme/theme_errors.hpp"
#include "scripture/theme/theme_models.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ENTRY_READ_BYTES = 8192;
constexpr double MEGABYTE = 1048576.0;

// The largest index file a translation of this many passages can have: the header
// and per record the longest name the reader accepts and one vector.
std::uint64_t largest_index_bytes(std::size_t passages, std::uint32_t dimension) {
    return 48 + static_cast<std::uint64_t>(passages) * (2 + MAX_INDEX_BOOK_NAME + 12 + dimension);
}

void remove_quietly(fs::path const& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

Result<std::string> file_sha256(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error::io(std::strerror(errno));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    std::vector<char> buffer(65536);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0) EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    bool const failed = in.bad();
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    if (failed) return Error::io(std::strerror(errno));
    static constexpr char HEX[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex.push_back(HEX[byte >> 4]);
        hex.push_back(HEX[byte & 0xf]);
    }
    return hex;
}

struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

Result<std::unique_ptr<zip_t, ZipClose>> load_prepared_bundle(fs::path const& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string const message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Error::invalid(theme::errors::bundle_unopenable(message));
    }
    return std::unique_ptr<zip_t, ZipClose>(archive);
}

// The whole entry, read in blocks and never past `limit` bytes; none when it is
// missing, encrypted, damaged (its CRC-32 is checked at the end) or too large.
std::optional<std::string> read_entry(zip_t* archive, std::string const& name, std::uint64_t limit) {
    zip_int64_t const index = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return std::nullopt;
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return std::nullopt;
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limit) return std::nullopt;
    std::unique_ptr<zip_file_t, ZipFileClose> file(
        zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[ENTRY_READ_BYTES];
    for (;;) {
        zip_int64_t const got = zip_fread(file.get(), buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        // The stored size may lie; the bound holds for what is really inflated.
        if (bytes.size() + static_cast<std::uint64_t>(got) > limit) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

struct Download {
    std::string failure;  // the sentence of a stop
    bool remove_part = false;
};

// Streams the bundle to the temporary file; the sentence on failure.
Result<void> download_bundle(SemanticState& state, ThemeSources const& sources, fs::path const& part,
                             BundleLimits const& limits) {
    std::ofstream out;
    std::uint64_t received = 0;
    Download download;
    HttpStreamHandlers handlers{
        .on_head =
            [&](HttpHead const& head) {
                if (head.status < 200 || head.status > 299) {
                    download.failure = theme::errors::bundle_http_status_text(http_status_text(head.status));
                    return HttpFlow::Stop;
                }
                if (head.content_length && *head.content_length > limits.max_bytes) {
                    download.failure = theme::errors::bundle_too_large();
                    return HttpFlow::Stop;
                }
                errno = 0;
                out.open(part, std::ios::binary | std::ios::trunc);
                if (!out) {
                    download.failure = std::strerror(errno);
                    return HttpFlow::Stop;
                }
                if (state.cancel.load()) {
                    download.failure = theme::errors::cancelled();
                    download.remove_part = true;
                    return HttpFlow::Stop;
                }
                return HttpFlow::Continue;
            },
        .on_body =
            [&](std::string_view block) {
                received += block.size();
                if (received > limits.max_bytes) {
                    download.failure = theme::errors::bundle_too_large();
                    download.remove_part = true;
                    return HttpFlow::Stop;
                }
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                if (!out) {
                    download.failure = theme::errors::bundle_save_failed(std::strerror(errno));
                    return HttpFlow::Stop;
                }
                state.emit_status(semantic_states::PREPARING, bundle_progress_message(received), 0, 0);
                if (state.cancel.load()) {
                    download.failure = theme::errors::cancelled();
                    download.remove_part = true;
                    return HttpFlow::Stop;
                }
                return HttpFlow::Continue;
            },
    };
    // HTTPS, or plain HTTP to a hub on 127.0.0.1 (the test hubs).
    auto const outcome = http_stream_get(sources.bundle_url, handlers, {.allow_loopback_http = true});
    if (out.is_open()) out.close();
    switch (outcome.kind) {
        case HttpStreamOutcome::Kind::Done:
            break;
        case HttpStreamOutcome::Kind::Stopped:
            if (download.remove_part) remove_quietly(part);
            return Error::io(download.failure);
        case HttpStreamOutcome::Kind::NoResponse:
        case HttpStreamOutcome::Kind::ClientFailed:
            return Error::io(outcome.message);
        case HttpStreamOutcome::Kind::BodyFailed:
            return Error::io(theme::errors::bundle_download_failed(outcome.message));
    }
    if (!out.is_open() && received == 0) {
        // An empty body: the file was never opened by a block.
        errno = 0;
        std::ofstream empty(part, std::ios::binary | std::ios::trunc);
        if (!empty) return Error::io(std::strerror(errno));
    }
    return {};
}

}  // namespace

std::string bundle_progress_message(std::uint64_t received) {
    auto const megabytes = static_cast<long long>(std::round(static_cast<double>(received) / MEGABYTE));
    return "Downloading theme-matching data… " + std::to_string(megabytes) + " MB";
}

bool needs_prepared_index(fs::path const& folder, PreparedVersion const& version, std::uint32_t dimension) {
    auto stored = read_semantic_index(semantic_index_path(folder, version.version));
    return !stored || !index_matches(*stored, version.fingerprint, dimension, version.passages.size());
}

Result<void> install_index_bytes(fs::path const& temporary, std::string_view bytes, fs::path const& target) {
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return Error::io(std::strerror(errno));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) return Error::io(std::strerror(errno));
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) return Error::io(error.message());
    return {};
}

Result<std::size_t> download_semantic_files(SemanticState& state, ThemeSources const& sources,
                                            std::vector<PreparedVersion> const& versions,
                                            std::uint32_t dimension, BundleLimits const& limits) {
    if (state.cancel.load()) return Error::invalid(theme::errors::cancelled());
    std::vector<PreparedVersion const*> needed;
    for (auto const& version : versions) {
        if (needs_prepared_index(state.folder(), version, dimension)) needed.push_back(&version);
    }
    if (needed.empty()) return std::size_t{0};
    state.emit_status(semantic_states::PREPARING, "Checking for prepared theme data…", 0, 0);
    // Downloaded data is used only when it is the bundle this program was built for.
    if (sources.bundle_url.empty() || sources.bundle_sha256.size() != 64) {
        return Error::invalid(theme::errors::bundle_not_configured());
    }
    fs::path const part = state.folder() / std::string(BUNDLE_PART_FILE);
    TRY(download_bundle(state, sources, part, limits));
    auto const digest = file_sha256(part);
    if (!digest) return Error::io(digest.error().message);
    if (*digest != sources.bundle_sha256) {
        remove_quietly(part);
        return Error::invalid(theme::errors::bundle_digest_mismatch());
    }
    auto archive = TRY(load_prepared_bundle(part));
    std::size_t installed = 0;
    for (auto const* version : needed) {
        fs::path const target = semantic_index_path(state.folder(), version->version);
        auto bytes = read_entry(archive.get(), target.filename().string(),
                                largest_index_bytes(version->passages.size(), dimension));
        if (!bytes) continue;
        auto index = load_semantic_index(*bytes);
        if (!index || !index_matches(*index, version->fingerprint, dimension, version->passages.size()))
            continue;
        if (install_index_bytes(semantic_index_part_path(target), *bytes, target)) ++installed;
    }
    archive.reset();
    remove_quietly(part);
    return installed;
}

}  // namespace qv
