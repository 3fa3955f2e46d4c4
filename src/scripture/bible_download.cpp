// The Bible data download task, the safe extraction and the location file.
#include "scripture/bible_download.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/ascii_text.hpp"
#include "base/executors.hpp"
#include "base/file_descriptor.hpp"
#include "base/http_client.hpp"
#include "base/time.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "model/download_progress.hpp"
#include "scripture/scripture_errors.hpp"
#include "scripture/unicode_text.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr char const* USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";
// One hour for the entire transfer, redirects included.
constexpr long REQUEST_TIMEOUT_SECONDS = 3600;
constexpr long MAX_REDIRECTS = 10;
// libcurl's own default; the whole request is bounded by the request timeout anyway.
constexpr std::chrono::seconds CONNECT_TIMEOUT{300};
// Also sets how often a local copy reports progress: at most once per chunk, so a 10 MiB file
// gives about ten events.
constexpr std::size_t LOCAL_CHUNK_BYTES = 1024 * 1024;
constexpr char const* LOCATION_FILE = "bible_archive_location.json";
// Folder names that an archive may wrap around its content. One of them at the front of an entry
// is dropped, so "models/a.db" is written as "a.db".
constexpr std::string_view WRAPPER_FOLDERS[] = {"models", "quorvane_bible", "bible_data"};

// The location file of the resource folder.
struct LocationFile {
    std::string url;
    // Takes precedence over sha256_file, which is looked at only when this one is absent.
    std::optional<std::string> sha256;
    std::optional<std::string> sha256_file;
};

json::TypeOps const& json_ops(json::Tag<LocationFile>) {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid; C++ makes this initialisation happen once even with several threads.
    static json::TypeOps const ops = json::record<LocationFile>(
        "BibleArchiveLocation",
        {
            json::field("url", &LocationFile::url),
            json::field("sha256", &LocationFile::sha256).none_by_default().omit_when_none(),
            json::field("sha256_file", &LocationFile::sha256_file).none_by_default().omit_when_none(),
        });
    return ops;
}

Result<std::string> read_small_file(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error::io(std::strerror(errno));
    std::string text;
    char buffer[4096];
    // The last block usually comes up short, which makes read fail although bytes arrived. A file
    // of 5000 bytes gives 4096, then 904 with a failed read, and then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // A location file is a few lines; anything large is not one.
        if (text.size() > 64 * 1024) return Error::io("the file is too large");
    }
    return text;
}

// A SHA-256 has 32 bytes and so 64 hex digits. Both letter cases pass, which is why the later
// comparison with the computed digest ignores case.
bool is_hex_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

void emit_progress(std::uint64_t received, std::uint64_t total, float percent, bool done) {
    emit_record(events::DOWNLOAD_PROGRESS,
                download_progress(std::string(BIBLE_DB_PROGRESS_ID), received, total, percent, done));
}

float percent_of(std::uint64_t received, std::uint64_t total) {
    // A total of 0 stands for an unknown size; the bar then stays at 0 instead of dividing by
    // zero. 3 of 12 MiB gives 25.
    if (total == 0) return 0.0f;
    return static_cast<float>(received) / static_cast<float>(total) * 100.0f;
}

// A failure of the task: the outermost message is what the user sees.
struct Failure {
    std::string message;
    std::string cause;
};

using Fetched = std::variant<std::string, Failure>;

// A local archive (file:// or a path), read in chunks so progress looks the same.
Fetched fetch_local(fs::path const& path, std::string const& shown) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failure{scripture::errors::get_failed(shown), std::strerror(errno)};
    std::error_code size_error;
    auto size = fs::file_size(path, size_error);
    // A size that cannot be read is no failure: the copy goes on with progress at 0 percent, and
    // the limit inside the loop still holds.
    std::uint64_t total = size_error ? 0 : size;
    // Refuses before the reserve below, which would otherwise ask for the full amount of memory.
    if (total > MAX_BIBLE_ARCHIVE_BYTES) {
        return Failure{scripture::errors::archive_too_large(MAX_BIBLE_ARCHIVE_BYTES), ""};
    }
    std::string buffer;
    buffer.reserve(total);
    std::vector<char> chunk(LOCAL_CHUNK_BYTES);
    while (true) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        auto got = in.gcount();
        // At the end of the file the last short chunk still has a count above 0 and is kept; only
        // the read after it gives 0.
        if (got <= 0) break;
        buffer.append(chunk.data(), static_cast<std::size_t>(got));
        // Checked again on the bytes really read, because the file may have grown or its size may
        // be unknown.
        if (buffer.size() > MAX_BIBLE_ARCHIVE_BYTES) {
            return Failure{scripture::errors::archive_too_large(MAX_BIBLE_ARCHIVE_BYTES), ""};
        }
        emit_progress(buffer.size(), total, percent_of(buffer.size(), total), false);
    }
    // Tests bad and not fail, since fail is also set by an ordinary end of file.
    if (in.bad()) return Failure{scripture::errors::stream_error(), std::strerror(errno)};
    return buffer;
}

// The two handlers gather the body in local variables, and the outcome's kind then decides between
// the archive and a failure. too_large is needed because the handlers stop for two different
// reasons that the outcome does not tell apart.
Fetched fetch_https(std::string const& url) {
    std::string buffer;
    std::uint64_t total = 0;
    bool too_large = false;
    HttpStreamOptions options{
        .connect_timeout = CONNECT_TIMEOUT,
        .read_timeout = std::nullopt,
        .total_timeout = std::chrono::seconds{REQUEST_TIMEOUT_SECONDS},
        .max_redirects = MAX_REDIRECTS,
        // Only HTTPS, for the first request and every redirect.
        .allow_loopback_http = false,
        .ca_file = std::nullopt,
        .user_agent = USER_AGENT,
        .block_bytes = std::nullopt,
    };
    // Lets the environment name another certificate authority file; a variable that is set but
    // empty is ignored.
    if (char const* ca_file = std::getenv(BIBLE_ARCHIVE_CA_ENV); ca_file && *ca_file)
        options.ca_file = ca_file;
    HttpStreamHandlers handlers{
        .on_head =
            [&](HttpHead const& head) {
                // Stops at the head, so the body of an error page is never collected as if it were
                // the archive.
                if (head.status < 200 || head.status > 299) return HttpFlow::Stop;
                // A server need not announce a length. The total is then 0 and the percentage
                // stays at 0 while the byte count still rises.
                total = head.content_length.value_or(0);
                if (total > MAX_BIBLE_ARCHIVE_BYTES) {
                    too_large = true;
                    return HttpFlow::Stop;
                }
                // Comes after the limit test, so the announced length cannot reserve more than the
                // largest archive allowed.
                buffer.reserve(total);
                return HttpFlow::Continue;
            },
        .on_body =
            [&](std::string_view block) {
                // The announced length may be missing or too small, so the real bytes are counted
                // as well, and before the append, which keeps the buffer within the limit.
                if (buffer.size() + block.size() > MAX_BIBLE_ARCHIVE_BYTES) {
                    too_large = true;
                    return HttpFlow::Stop;
                }
                buffer.append(block);
                emit_progress(buffer.size(), total, percent_of(buffer.size(), total), false);
                return HttpFlow::Continue;
            },
    };
    auto const outcome = http_stream_get(url, handlers, options);
    switch (outcome.kind) {
        case HttpStreamOutcome::Kind::Done:
            return buffer;
        case HttpStreamOutcome::Kind::Stopped:
            if (too_large) return Failure{scripture::errors::archive_too_large(MAX_BIBLE_ARCHIVE_BYTES), ""};
            // Without the flag the only other reason to stop was a status outside 200 to 299.
            return Failure{scripture::errors::http_status(outcome.head.status, url), ""};
        case HttpStreamOutcome::Kind::ClientFailed:
            return Failure{scripture::errors::http_client_failed(), outcome.message};
        case HttpStreamOutcome::Kind::NoResponse:
        case HttpStreamOutcome::Kind::BodyFailed:
            break;
    }
    // No response head yet: the request failed; after it: the body did.
    long const status = outcome.failed_status;
    // Status 0 means that no response head arrived. A bad status comes next, and what is left is a
    // good response whose body broke off.
    if (status == 0) return Failure{scripture::errors::get_failed(url), outcome.message};
    if (status < 200 || status > 299) return Failure{scripture::errors::http_status(status, url), ""};
    return Failure{scripture::errors::stream_error(), outcome.message};
}

Fetched fetch_archive(BibleArchiveLocation const& location, fs::path const& resource_dir) {
    std::string const& url = location.url;
    if (url.starts_with("https://")) return fetch_https(url);
    if (url.starts_with("file://")) return fetch_local(fs::path(url.substr(7)), url);
    if (url.find("://") != std::string::npos) {
        return Failure{scripture::errors::get_failed(url), "only https:// and file:// addresses are used"};
    }
    fs::path path(url);
    // A relative path starts at the bible_data folder of the resources, not at the working
    // directory: "pack.zip" becomes resource_dir/bible_data/pack.zip.
    if (path.is_relative()) path = resource_dir / "bible_data" / path;
    return fetch_local(path, url);
}

// --- extraction -----------------------------------------------------------------

struct PlanEntry {
    // The full final path, already checked to lie under the target; the temporary file's name is
    // derived from it later.
    fs::path output;
    zip_uint64_t index = 0;
    bool directory = false;
    // The unpacked size that the archive declares. write_entry treats it as the upper bound for
    // the data that really comes out.
    std::uint64_t size = 0;
};

std::vector<std::string> entry_components(std::string_view name) {
    std::vector<std::string> components;
    std::size_t start = 0;
    // Runs one step past the last character so that the final piece is stored too; the size test
    // stands first, so name[at] is not read there. Both slashes separate: "models\a//b.txt" gives
    // "models", "a" and "b.txt", and empty pieces vanish.
    for (std::size_t at = 0; at <= name.size(); ++at) {
        if (at == name.size() || name[at] == '/' || name[at] == '\\') {
            std::string_view piece = scripture::trim_white_space(name.substr(start, at - start));
            if (!piece.empty()) components.emplace_back(piece);
            start = at + 1;
        }
    }
    return components;
}

// A component such as "C:" or "C:x.db" names a drive on other systems; it is
// refused everywhere so an archive behaves the same on every platform.
bool has_drive_prefix(std::string const& component) {
    return component.size() >= 2 && component[1] == ':' &&
           ((component[0] >= 'a' && component[0] <= 'z') || (component[0] >= 'A' && component[0] <= 'Z'));
}

// Works on the path texts alone and does not resolve symbolic links. Elements are compared whole,
// so /d/bible2 does not count as inside /d/bible.
bool is_inside(fs::path const& folder, fs::path const& candidate) {
    auto base = folder.lexically_normal();
    auto path = candidate.lexically_normal();
    auto base_it = base.begin();
    auto path_it = path.begin();
    for (; base_it != base.end(); ++base_it, ++path_it) {
        // A folder written with a trailing separator ends in an empty element that the candidate
        // does not have at that place, so it must not be compared.
        if (base_it->empty() && std::next(base_it) == base.end()) break;  // trailing separator
        if (path_it == path.end() || *base_it != *path_it) return false;
    }
    return true;
}

// Owns the handle and closes it by discarding, as nothing is ever written back to the archive. Do
// not copy it, or the handle would be discarded twice.
struct ZipArchive {
    zip_t* archive = nullptr;
    ~ZipArchive() {
        if (archive) zip_discard(archive);
    }
};

// An entry's handle belongs to the open archive, so it must be closed before the archive is
// discarded; write_entry sees to this by keeping it local.
struct ZipFile {
    zip_file_t* file = nullptr;
    ~ZipFile() {
        if (file) zip_fclose(file);
    }
};

// Deletes the temporary files only and never touches a final path. A file that cannot be removed
// is passed over, because the caller already has a failure to report.
void remove_files(std::vector<PendingFile> const& files) {
    for (auto const& file : files) {
        std::error_code ignored;
        fs::remove(file.temporary, ignored);
    }
}

// Unpacks one entry into its temporary file and has it on disk before returning success. After a
// failure a partial file may remain, which the caller removes.
Result<void> write_entry(zip_t* archive, PlanEntry const& entry, fs::path const& temporary) {
    ZipFile source{zip_fopen_index(archive, entry.index, 0)};
    if (!source.file) return Error::io(scripture::errors::zip_entry_unreadable());
    // O_EXCL makes an existing file an error instead of overwriting it, and O_NOFOLLOW refuses a
    // symbolic link in its place.
    auto output = FileDescriptor::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (!output) return Error::io(scripture::errors::create_output_failed());
    std::vector<char> buffer(256 * 1024);
    std::uint64_t written_total = 0;
    while (true) {
        zip_int64_t got = zip_fread(source.file, buffer.data(), buffer.size());
        if (got < 0) return Error::io(scripture::errors::copy_failed());
        if (got == 0) break;
        written_total += static_cast<std::uint64_t>(got);
        // The size in the directory was checked; the data may still claim more.
        if (written_total > entry.size) {
            return Error::io(scripture::errors::copy_failed());
        }
        char const* data = buffer.data();
        std::size_t left = static_cast<std::size_t>(got);
        // write may take fewer bytes than offered, so the pointer and the remainder move on until
        // the block is out. An interrupted call is simply repeated with the same values.
        while (left > 0) {
            ssize_t done = ::write(output.get(), data, left);
            if (done < 0) {
                if (errno == EINTR) continue;
                return Error::io(scripture::errors::copy_failed());
            }
            data += done;
            left -= static_cast<std::size_t>(done);
        }
    }
    // The data has to reach the disk before the later rename; otherwise a power failure could
    // leave the final name on a file with missing content.
    if (::fsync(output.get()) != 0) return Error::io(scripture::errors::copy_failed());
    // A failed close can be a failed write that the system had buffered.
    if (output.close() != 0) return Error::io(scripture::errors::copy_failed());
    return {};
}

// A rename changes the folder and not the file, so the folder needs a sync of its own to make the
// new name last. Failure is ignored, since the file is already in place by then.
void sync_folder(fs::path const& folder) {
    auto directory = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY);
    if (directory) ::fsync(directory.get());
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned int index = 0; index < length; ++index) {
        // The high half of the byte comes first, then the low half: 0x0F gives "0f". The digits
        // are lowercase.
        out.push_back(HEX[digest[index] >> 4]);
        out.push_back(HEX[digest[index] & 0x0F]);
    }
    return out;
}

// The environment is asked first and, when it gives a URL, decides alone; the location file is not
// opened then. Either way success means a non-empty URL and a digest of 64 hex digits, so later
// steps need not test them again.
Result<BibleArchiveLocation> read_bible_archive_location(fs::path const& resource_dir) {
    char const* env_url = std::getenv(BIBLE_ARCHIVE_URL_ENV);
    if (env_url && *env_url) {
        char const* env_sha = std::getenv(BIBLE_ARCHIVE_SHA256_ENV);
        // A URL from the environment without a proper digest is an error. Falling back to the
        // location file would fetch something other than what was asked for.
        if (!env_sha || !is_hex_digest(env_sha))
            return Error::invalid(scripture::errors::download_not_configured());
        return BibleArchiveLocation{env_url, env_sha};
    }
    fs::path folder = resource_dir / "bible_data";
    fs::path file = folder / LOCATION_FILE;
    auto text = read_small_file(file);
    if (!text)
        return Error::io(
            scripture::errors::download_location_unreadable(file.string(), text.error().message));
    auto location = json::from_text<LocationFile>(*text);
    if (!location) {
        return Error::invalid(
            scripture::errors::download_location_unreadable(file.string(), location.error().message));
    }
    std::string digest;
    if (location->sha256) {
        digest = *location->sha256;
    } else if (location->sha256_file) {
        // Only a name inside bible_data: the digest file sits beside the archive.
        fs::path digest_path = folder / fs::path(*location->sha256_file).filename();
        auto digest_text = read_small_file(digest_path);
        if (!digest_text) return Error::invalid(scripture::errors::download_not_configured());
        // Digest files often hold the digest followed by a file name, so only the first 64
        // characters after trimming are used. A shorter text fails the test below.
        digest = std::string(scripture::trim_white_space(*digest_text)).substr(0, 64);
    }
    // When neither digest field was present, digest is still empty and is refused here, so no
    // archive is used without one.
    if (!is_hex_digest(digest) || location->url.empty()) {
        return Error::invalid(scripture::errors::download_not_configured());
    }
    return BibleArchiveLocation{location->url, digest};
}

// Works in two passes: the first checks each entry and builds a plan, the second writes. A bad
// entry at the end therefore stops the work before the first file exists. The results are
// temporary files beside their final places; finalize_extracted moves them. If writing fails the
// temporary files are removed, but folders already created stay.
Result<std::vector<PendingFile>> extract_archive_safely(std::string_view bytes, fs::path const& target,
                                                        ExtractionLimits const& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to take ownership of the buffer, so bytes must stay valid until the
    // archive is closed at the end of this function.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return Error::invalid(scripture::errors::zip_unreadable());
    }
    ZipArchive archive{zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error)};
    zip_error_fini(&error);
    if (!archive.archive) {
        // Opening takes over the source only when it succeeds; after a failure it still belongs to
        // this function.
        zip_source_free(source);
        return Error::invalid(scripture::errors::zip_unreadable());
    }

    std::string target_name;
    if (target.has_filename()) target_name = target.filename().string();

    zip_int64_t count = zip_get_num_entries(archive.archive, 0);
    if (count < 0) return Error::invalid(scripture::errors::zip_unreadable());
    if (static_cast<std::uint64_t>(count) > limits.entries) {
        return Error::invalid(scripture::errors::too_many_entries(limits.entries));
    }
    std::vector<PlanEntry> plan;
    std::uint64_t unpacked_total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            return Error::invalid(scripture::errors::zip_entry_unreadable());
        }
        std::string name = stat.name;
        // Encryption and unknown compression are found during planning, so such an entry is
        // refused before other files have been written.
        bool encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
        bool supported = !(stat.valid & ZIP_STAT_COMP_METHOD) ||
                         zip_compression_method_supported(static_cast<zip_int32_t>(stat.comp_method), 0);
        if (encrypted || !supported) return Error::invalid(scripture::errors::zip_entry_unreadable());

        // A trailing slash is how a ZIP marks a folder. It has to be read from the raw name,
        // because splitting into components loses it.
        bool directory = name.ends_with("/");
        auto components = entry_components(name);
        for (auto const& component : components) {
            // Tested on every component before the wrapper is removed, and after trimming, so "..
            // " with a trailing space is caught too.
            if (component == "." || component == "..") {
                return Error::invalid(scripture::errors::disallowed_component(name));
            }
            if (fs::path(component).is_absolute())
                return Error::invalid(scripture::errors::absolute_path(name));
        }
        if (!components.empty()) {
            auto const& first = components.front();
            bool wrapper = (!target_name.empty() && first == target_name) ||
                           std::find(std::begin(WRAPPER_FOLDERS), std::end(WRAPPER_FOLDERS), first) !=
                               std::end(WRAPPER_FOLDERS);
            // Removes one wrapper only: "models/models/a.db" becomes "models/a.db".
            if (wrapper) components.erase(components.begin());
        }
        // Nothing is left of the wrapper folder's own entry, such as "models/", and the target
        // itself already stands for it.
        if (components.empty()) continue;
        fs::path relative;
        for (auto const& component : components) {
            if (has_drive_prefix(component)) return Error::invalid(scripture::errors::escapes_target(name));
            relative /= component;
        }
        if (relative.is_absolute()) return Error::invalid(scripture::errors::resolves_to_absolute(name));
        fs::path output = target / relative;
        // Looks at the joined path as a whole, in addition to the tests on its single components.
        if (!is_inside(target, output)) return Error::invalid(scripture::errors::escapes_target(name));

        std::uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        if (!directory) {
            // A file without a declared size is refused, because write_entry could not bound its
            // data. Folders are left out of both size limits.
            if (!(stat.valid & ZIP_STAT_SIZE) || size > limits.entry_bytes) {
                return Error::invalid(scripture::errors::entry_too_large(name, limits.entry_bytes));
            }
            // The sum is tested after each entry, so many small files are stopped by the total
            // limit even when each one passes the limit for a single entry.
            unpacked_total += size;
            if (unpacked_total > limits.total_bytes) {
                return Error::invalid(scripture::errors::entry_too_large(name, limits.total_bytes));
            }
        }
        plan.push_back({output, index, directory, size});
    }

    // Unique per extraction and per entry: two entries of one folder that differ
    // only in their extension must not share a temporary file.
    std::string const suffix = "part-" + std::to_string(unix_now_millis()) + "-" + std::to_string(::getpid());
    std::vector<PendingFile> written;
    for (std::size_t position = 0; position < plan.size(); ++position) {
        auto const& entry = plan[position];
        std::error_code fs_error;
        if (entry.directory) {
            fs::create_directories(entry.output, fs_error);
            if (fs_error) {
                remove_files(written);
                return Error::io(scripture::errors::create_dir_failed());
            }
            continue;
        }
        // An archive need not list its folders, so the parent is created for each file; an
        // existing one is no error.
        fs::create_directories(entry.output.parent_path(), fs_error);
        if (fs_error) {
            remove_files(written);
            return Error::io(scripture::errors::create_parent_failed());
        }
        fs::path temporary = entry.output;
        // Replaces the extension and stays in the same folder, which lets the later rename work
        // within one file system. "a.db" and "a.txt" at positions 0 and 1 both begin "a.part-" but
        // end in "-0" and "-1".
        temporary.replace_extension(suffix + "-" + std::to_string(position));
        if (auto done = write_entry(archive.archive, entry, temporary); !done) {
            std::error_code ignored;
            // This file is not in written yet, so remove_files would miss it.
            fs::remove(temporary, ignored);
            remove_files(written);
            return done.error();
        }
        written.push_back({temporary, entry.output});
    }
    return written;
}

// Goes file by file, not all or nothing: if the third rename fails, the first two files stay in
// their final places, and the temporary files from the third on are removed.
Result<void> finalize_extracted(std::vector<PendingFile> const& files) {
    for (std::size_t position = 0; position < files.size(); ++position) {
        auto const& file = files[position];
        // A write-ahead log left by the replaced database would be replayed into
        // the new one; it goes before the new file arrives.
        for (char const* companion : {"-wal", "-shm", "-journal"}) {
            std::error_code ignored;
            fs::path stale = file.final_path;
            // Appends to the file name itself, so "a.db" becomes "a.db-wal"; the path operator
            // "/=" would look for a file in a folder instead. A missing companion is the usual
            // case and no error.
            stale += companion;
            fs::remove(stale, ignored);
        }
        std::error_code error;
        // On POSIX systems a rename replaces an existing file in one step, so a reader finds
        // either the old file or the new one.
        fs::rename(file.temporary, file.final_path, error);
        if (error) {
            std::vector<PendingFile> rest(files.begin() + static_cast<std::ptrdiff_t>(position), files.end());
            remove_files(rest);
            return Error::io(scripture::errors::finalize_failed());
        }
        sync_folder(file.final_path.parent_path());
    }
    return {};
}

namespace {

// Runs the whole job in order: folder, location, fetch, digest, extraction, database check, swap.
// Up to the swap only temporary files and folders are added, so a failure before it leaves the
// installed database as it was. An empty result means success.
std::optional<Failure> download_and_install(BibleDownloadRequest const& request, fs::path const& database) {
    fs::path const target = request.data_dir / "bible_data";
    std::error_code folder_error;
    fs::create_directories(target, folder_error);
    if (folder_error)
        return Failure{scripture::errors::cannot_create_dir(target.string()), folder_error.message()};

    auto location = read_bible_archive_location(request.resource_dir);
    if (!location) return Failure{location.error().message, ""};

    Fetched fetched = fetch_archive(*location, request.resource_dir);
    if (auto* failure = std::get_if<Failure>(&fetched)) return *failure;
    std::string archive = std::move(std::get<std::string>(fetched));
    // Taken now because the buffer is emptied further down, while the closing progress event still
    // needs the size.
    std::uint64_t const received = archive.size();

    std::string const actual = sha256_hex(archive);
    // The digest is compared before the ZIP is opened, so a damaged transfer ends here and is not
    // parsed. Case is ignored, as the configured digest may be in capitals.
    if (!ascii_iequal(actual, location->sha256)) {
        return Failure{scripture::errors::digest_mismatch(location->sha256, actual), ""};
    }
    auto pending = extract_archive_safely(archive, target);
    if (!pending) return Failure{scripture::errors::extraction_failed(), pending.error().message};
    // clear alone would keep the memory; the second call asks for its release, so a large archive
    // is not held while the database is checked. Nothing needs the bytes after extraction.
    archive.clear();
    archive.shrink_to_fit();

    // The new database is checked before it replaces anything: a damaged or
    // empty one must not take the place of a Bible that works.
    auto const candidate = std::find_if(pending->begin(), pending->end(), [&](PendingFile const& file) {
        // Both sides are normalised, so a difference such as "a/./b" against "a/b" does not hide
        // the match.
        return file.final_path.lexically_normal() == database.lexically_normal();
    });
    if (candidate == pending->end()) {
        // From here until the swap each failing exit has to remove the temporary files itself,
        // since PendingFile is handled as a plain pair of paths in this file.
        remove_files(*pending);
        return Failure{scripture::errors::downloaded_db_missing(), ""};
    }
    if (auto usable = BibleStore::check_database(candidate->temporary); !usable) {
        remove_files(*pending);
        return Failure{scripture::errors::downloaded_db_unusable(usable.error().message),
                       usable.error().message};
    }

    auto install = [&]() -> Result<void> { return finalize_extracted(*pending); };
    // With a store the renames are handed over as a callback, so that it can run them as part of
    // replacing its database; without one they run directly.
    Result<void> swapped = request.store ? request.store->replace_database(database, install) : install();
    if (!swapped) {
        // The finalising failure keeps the extraction's outermost sentence.
        bool extraction = swapped.error().message == scripture::errors::finalize_failed();
        return Failure{extraction ? scripture::errors::extraction_failed() : swapped.error().message,
                       swapped.error().message};
    }
    // The one event with done set. It is sent only after the swap, so a transfer that reached 100
    // percent but failed later does not look finished.
    emit_progress(received, received, 100.0f, true);
    return std::nullopt;
}

}  // namespace

// Turns the job's result into a log line and one closing event: ready with the database path, or
// an error with the message. The cause stays out of both.
void run_bible_download(BibleDownloadRequest const& request) {
    fs::path const database = request.data_dir / "bible_data" / "quorvane_bible.db";
    std::optional<Failure> failure;
    bool const finished =
        run_contained([&] { failure = download_and_install(request, database); }, "Bible data download");
    // The job did not run to its end, so failure may still be unset; without this line the run
    // would be announced as a success.
    if (!finished) failure = Failure{scripture::errors::stream_error(), "the download task failed"};
    // Cleared before the closing event, so that a listener which starts another download on
    // hearing it is not told that one is still running. The pointer may be null here.
    if (request.active) request.active->store(false);
    if (!failure) {
        append_app_log("Bible data ZIP downloaded and extracted successfully.");
        emit_record(events::BIBLE_DB_READY, database.string());
        return;
    }
    append_app_log("Bible data ZIP download failed: " + failure->message);
    emit_record(events::DOWNLOAD_ERROR, failure->message);
}

// Returns as soon as the job is queued, so success means only that it was accepted; the outcome
// arrives later as an event. The closure owns the request, which therefore outlives this call.
Result<void> start_bible_download(BibleDownloadRequest request, Executors& executors) {
    append_app_log("Command received: download_bible_db_cmd");
    // exchange sets the flag and returns its earlier value in one step, so of two simultaneous
    // calls just one sees false and goes on. active must not be null here. The flag is released at
    // the end of run_bible_download.
    if (request.active->exchange(true)) return Error::busy(scripture::errors::download_in_progress());
    // The transfer blocks its thread for as long as it runs: the blocking pool, so
    // that the async threads keep answering commands meanwhile.
    executors.post_blocking([request = std::move(request)] { run_bible_download(request); });
    return {};
}

}  // namespace qv
