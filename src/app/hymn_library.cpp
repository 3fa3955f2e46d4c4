// Reading the hymn file: each candidate in turn, logging why one was passed over.
#include "app/hymn_library.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "app/app_state.hpp"
#include "app/utility_errors.hpp"
#include "base/file_descriptor.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "events/app_log.hpp"
#include "model/song.hpp"

namespace qv {

namespace {

// The whole file, or the system's reason it cannot be read.
Result<std::string> read_whole_file(std::filesystem::path const& path) {
    auto const file = FileDescriptor::open(path, O_RDONLY);
    if (!file) return Error::io(utility_errors::errno_text(errno));
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t const count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return Error::io(utility_errors::errno_text(errno));
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// When and how large the file was at its last change; none when it cannot be read.
struct FileStamp {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    bool operator==(FileStamp const&) const = default;
};

std::optional<FileStamp> file_stamp(std::filesystem::path const& path) {
    std::error_code error;
    auto modified = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return FileStamp{modified, size};
}

using ParsedHymns = std::shared_ptr<Result<std::vector<Song>> const>;

// The hymn file is parsed once and kept until its time or size changes; an
// unreadable parse is kept too, so its log line is written once. The lock guards
// only the look-up and the replacement, never the read or the parse.
struct HymnCache {
    std::mutex mutex;
    std::map<std::filesystem::path, std::pair<FileStamp, ParsedHymns>> entries;
};

HymnCache& hymn_cache() {
    static HymnCache cache;
    return cache;
}

ParsedHymns cached_parse(std::filesystem::path const& path, std::optional<FileStamp> const& stamp) {
    if (!stamp) return nullptr;
    auto& cache = hymn_cache();
    std::lock_guard lock(cache.mutex);
    auto found = cache.entries.find(path);
    if (found == cache.entries.end() || found->second.first != *stamp) return nullptr;
    return found->second.second;
}

void keep_parse(std::filesystem::path const& path, FileStamp const& stamp, ParsedHymns parsed) {
    auto& cache = hymn_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries[path] = {stamp, std::move(parsed)};
}

void log_parsed(std::string const& shown, Result<std::vector<Song>> const& hymns) {
    if (!hymns) {
        append_app_log("Hymn library: unparseable at " + shown + " (" + hymns.error().message +
                       "), checking next source");
    } else if (hymns->empty()) {
        append_app_log("Hymn library: empty at " + shown + ", checking next source");
    } else {
        append_app_log("Hymn library: loaded " + std::to_string(hymns->size()) + " hymns from " + shown);
    }
}

}  // namespace

Result<std::vector<Song>> parse_hymn_songs(std::string_view text) {
    return json::from_text<std::vector<Song>>(text);
}

Result<HymnList> parse_hymn_list(std::string_view text) {
    // Answered as the song writer writes them, so the console sees one form.
    return json::to_value(TRY(parse_hymn_songs(text)));
}

namespace {

Result<std::shared_ptr<std::vector<Song> const>> load_shared(
    std::vector<std::filesystem::path> const& base_folders) {
    for (auto const& base : base_folders) {
        auto const candidate = base / "bible_data" / "hymns.json";
        std::string const shown = utf8::lossy(candidate.string());
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) continue;

        auto const stamp = file_stamp(candidate);
        auto parsed = cached_parse(candidate, stamp);
        if (!parsed) {
            auto text = read_whole_file(candidate);
            if (!text) return Error::io(utility_errors::hymns_unreadable(shown, text.error().message));
            parsed = std::make_shared<Result<std::vector<Song>> const>(parse_hymn_songs(*text));
            log_parsed(shown, *parsed);
            // A file whose time could not be read is parsed again next time.
            if (stamp) keep_parse(candidate, *stamp, parsed);
        }
        if (!*parsed || (*parsed)->empty()) continue;
        return std::shared_ptr<std::vector<Song> const>(parsed, &**parsed);
    }
    return std::make_shared<std::vector<Song> const>();
}

std::vector<std::filesystem::path> hymn_bases(AppState const& state) {
    std::vector<std::filesystem::path> bases;
    if (!state.resource_dir.empty()) bases.push_back(state.resource_dir);
    if (auto program = executable_path(); program && program->has_parent_path()) {
        bases.push_back(program->parent_path());
    }
    std::error_code error;
    if (auto working = std::filesystem::current_path(error); !error) bases.push_back(working);
    return bases;
}

}  // namespace

Result<std::vector<Song>> load_hymn_songs(std::vector<std::filesystem::path> const& base_folders) {
    return *TRY(load_shared(base_folders));
}

Result<HymnList> load_hymn_library(std::vector<std::filesystem::path> const& base_folders) {
    return json::to_value(TRY(load_hymn_songs(base_folders)));
}

Result<std::vector<Song>> load_hymn_songs(AppState const& state) {
    return load_hymn_songs(hymn_bases(state));
}

Result<std::shared_ptr<std::vector<Song> const>> load_shared_hymn_songs(AppState const& state) {
    return load_shared(hymn_bases(state));
}

Result<HymnList> load_hymn_library(AppState const& state) {
    return json::to_value(TRY(load_hymn_songs(state)));
}

}  // namespace qv
