// Reading the hymn file: each candidate in turn, logging why one was passed over.
#include "app/hymn_library.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

Result<std::vector<Song>> parse_hymn_songs(std::string_view text) {
    return json::from_text<std::vector<Song>>(text);
}

Result<HymnList> parse_hymn_list(std::string_view text) {
    // Answered as the song writer writes them, so the console sees one form.
    return json::to_value(TRY(parse_hymn_songs(text)));
}

Result<std::vector<Song>> load_hymn_songs(std::vector<std::filesystem::path> const& base_folders) {
    for (auto const& base : base_folders) {
        auto const candidate = base / "bible_data" / "hymns.json";
        std::string const shown = utf8::lossy(candidate.string());
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) continue;

        auto text = read_whole_file(candidate);
        if (!text) return Error::io(utility_errors::hymns_unreadable(shown, text.error().message));

        auto hymns = parse_hymn_songs(*text);
        if (!hymns) {
            append_app_log("Hymn library: unparseable at " + shown + " (" + hymns.error().message +
                           "), checking next source");
            continue;
        }
        if (hymns->empty()) {
            append_app_log("Hymn library: empty at " + shown + ", checking next source");
            continue;
        }
        append_app_log("Hymn library: loaded " + std::to_string(hymns->size()) + " hymns from " + shown);
        return std::move(hymns).value();
    }
    return std::vector<Song>{};
}

Result<HymnList> load_hymn_library(std::vector<std::filesystem::path> const& base_folders) {
    return json::to_value(TRY(load_hymn_songs(base_folders)));
}

Result<std::vector<Song>> load_hymn_songs(AppState const& state) {
    std::vector<std::filesystem::path> bases;
    if (!state.resource_dir.empty()) bases.push_back(state.resource_dir);
    if (auto program = executable_path(); program && program->has_parent_path()) {
        bases.push_back(program->parent_path());
    }
    std::error_code error;
    if (auto working = std::filesystem::current_path(error); !error) bases.push_back(working);
    return load_hymn_songs(bases);
}

Result<HymnList> load_hymn_library(AppState const& state) {
    return json::to_value(TRY(load_hymn_songs(state)));
}

}  // namespace qv
