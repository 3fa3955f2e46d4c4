/*
 * Keeps finished recordings as plain files in one folder: lists them, stores a file sent as
 * base64, deletes one, and turns the hidden files of cut-off recordings into visible ones. Names
 * from outside pass through recording_name() before save_recording() or delete_recording() joins
 * them to the folder. Hidden names, with a leading dot, mark unfinished work: the listing skips
 * them and recording_name() refuses them. A file gets its visible name by a rename, which replaces
 * an existing file in a save but never in move_to_free_name(). The functions share no state; the
 * file system holds it all.
 */
#include "engine_jobs/recordings_folder.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/file_descriptor.hpp"
#include "base/system_error_text.hpp"
#include "engine_jobs/recording_errors.hpp"

namespace qv {

namespace {

// Kept in lower case, because recording_name() compares them with a lower-cased copy of the name.
constexpr std::array<std::string_view, 8> MEDIA_EXTENSIONS = {".mp4", ".mov", ".mkv", ".webm",
                                                              ".m4a", ".mp3", ".wav", ".aac"};
// Base64 characters decoded per piece (a multiple of 4): 48 KiB of data at a time.
constexpr std::size_t BASE64_PIECE = 64 * 1024;
// Counts the plain name as the first attempt, so the last one tried ends in "-100".
constexpr int MAX_NAME_ATTEMPTS = 100;

// Whole milliseconds since 1970, the fraction cut off: 5 s and 1,999,999 ns give 5001.
std::uint64_t unix_ms(timespec const& time) {
    // A negative time cast to unsigned would become a huge number and sort as the newest file.
    if (time.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(time.tv_sec) * 1000 +
           static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000;
}

// The six-bit value of a base64 character, or -1. The padding sign also gives -1, so
// decode_base64() has to handle it before it asks here.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes whole quartets; padding only in the last one of the whole text.
Result<void> decode_base64(std::string_view text, bool last, std::string& out) {
    // The caller passes the same buffer for each piece, so the bytes of the previous piece must go
    // first.
    out.clear();
    // Reads four characters per round without a bounds check: the length must be a multiple of 4.
    // save_recording() refuses other lengths, and its piece size keeps every piece whole.
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t bits = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char const c = text[i + k];
            // Padding counts only as the third or fourth character of the final quartet; anywhere
            // else it falls through and is refused as an invalid character.
            if (c == '=' && last && i + 4 == text.size() && k >= 2) {
                ++padding;
                bits <<= 6;
                continue;
            }
            int const value = base64_value(c);
            // The padding test refuses a character that follows padding, as in "TQ=A".
            if (value < 0 || padding > 0) {
                return Error::invalid(
                    recording_errors::invalid_data("invalid character at offset " + std::to_string(i + k)));
            }
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
        }
        // Three bytes come out of 24 bits, less one for each padding sign. "TQ==" gives 19 and 16,
        // so bits is 0x4D0000 with padding 2, and only the byte 0x4D, "M", is written.
        out.push_back(static_cast<char>((bits >> 16) & 0xFF));
        if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
    }
    return {};
}

// One write may take only part of the bytes, so it repeats with the rest until nothing is left; a
// call interrupted by a signal is simply tried again.
Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t const n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Error::io(system_error_text(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// "recording-" and the local time of `when`, as a recording's own name has it.
std::string recording_stem_at(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    // The text takes 15 characters for a four-digit year, such as 20240131-235959, and its closing
    // zero.
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return std::string("recording-") + text;
}

// The saved name's stem that a leftover temporary file carries, when it carries a sound one.
std::optional<std::string> stem_of_temp_name(std::string_view name) {
    // The older fixed name is the suffix alone and carries no stem.
    if (name.size() <= RECORDING_TEMP_SUFFIX.size() || !name.starts_with('.') ||
        !name.ends_with(RECORDING_TEMP_SUFFIX))
        return std::nullopt;
    // Takes ".recording-20240131-235959.ab12.recording-tmp.mp4" apart: without the dot and the
    // suffix it is "recording-20240131-235959.ab12", and the part before the last dot is the stem.
    name.remove_prefix(1);
    name.remove_suffix(RECORDING_TEMP_SUFFIX.size());
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    auto const stem = name.substr(0, dot);
    // The stem becomes part of a new file name, so only letters, digits, "-" and "_" pass. A stem
    // with another dot in it fails here too, and the caller then names the file by its last write.
    bool const plain = !stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
    if (!plain || !stem.starts_with("recording-")) return std::nullopt;
    return std::string(stem);
}

}  // namespace

// The leading dot hides the file from list_recordings(), and the fixed suffix is what
// recover_unfinished_recordings() looks for. The token must hold no dot, or stem_of_temp_name()
// cannot read the stem back.
std::string recording_temp_name(std::string_view final_name, std::string_view token) {
    auto const stem = std::filesystem::path(std::string(final_name)).stem().string();
    return "." + stem + "." + std::string(token) + std::string(RECORDING_TEMP_SUFFIX);
}

std::string incomplete_recording_name(std::string_view final_name) {
    auto const path = std::filesystem::path(std::string(final_name));
    return path.stem().string() + "-incomplete" + path.extension().string();
}

// Both paths must lie on one file system, since a rename cannot cross to another. With "a.mp4" and
// "a-2.mp4" taken, the file becomes "a-3.mp4".
Result<std::string> move_to_free_name(std::filesystem::path const& folder, std::filesystem::path const& from,
                                      std::string const& name) {
    auto const stem = std::filesystem::path(name).stem().string();
    auto const ext = std::filesystem::path(name).extension().string();
    for (int attempt = 1; attempt <= MAX_NAME_ATTEMPTS; ++attempt) {
        std::string const candidate = attempt == 1 ? name : stem + "-" + std::to_string(attempt) + ext;
        auto const to = folder / candidate;
        // The kernel checks that the name is free and moves the file in one step. A separate look
        // beforehand would let a file created in between be overwritten.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        // Only a taken name is worth another attempt; any other failure would meet the next
        // candidate as well.
        if (errno != EEXIST) return Error::io(system_error_text(errno));
    }
    return Error::io(recording_errors::name_taken());
}

std::vector<std::string> recover_unfinished_recordings(std::filesystem::path const& folder) {
    std::vector<std::string> kept;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return kept;  // no folder yet: nothing was ever recorded
    // The names are collected before any file is renamed or removed, because changing a folder
    // while reading it leaves open which entries still turn up.
    std::vector<std::filesystem::path> leftovers;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        auto const name = it->path().filename().string();
        if (name.starts_with('.') && name.ends_with(RECORDING_TEMP_SUFFIX)) leftovers.push_back(it->path());
    }
    for (auto const& path : leftovers) {
        struct stat status {};
        // lstat looks at the entry itself, so a symbolic link with a matching name is left alone,
        // as is a folder.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (status.st_size == 0) {
            // The engine was killed before it wrote anything: nothing to keep.
            std::filesystem::remove(path, error);
            continue;
        }
        // A file of an older version has no saved name in it: its last write names it.
        auto const stem =
            stem_of_temp_name(path.filename().string()).value_or(recording_stem_at(status.st_mtim.tv_sec));
        // A file that cannot be moved keeps its hidden name and is left out of the answer; the
        // next run of this function finds it again.
        auto const moved = move_to_free_name(folder, path, incomplete_recording_name(stem + ".mp4"));
        if (moved) kept.push_back(*moved);
    }
    // The folder is read in no particular order; sorted, names that carry a date and time come out
    // oldest first.
    std::sort(kept.begin(), kept.end());
    return kept;
}

json::TypeOps const& json_ops(json::Tag<RecordingEntry>) {
    static json::TypeOps const ops =
        json::record<RecordingEntry>("RecordingEntry", {
                                                           json::field("name", &RecordingEntry::name),
                                                           json::field("size", &RecordingEntry::size),
                                                           json::field("modified", &RecordingEntry::modified),
                                                       });
    return ops;
}

Result<std::filesystem::path> recordings_folder(std::filesystem::path const& data_dir) {
    auto folder = data_dir / "recordings";
    std::error_code error;
    // A folder that already exists is no error, so this can be called before each use.
    std::filesystem::create_directories(folder, error);
    if (error) return Error::io(recording_errors::cannot_create_folder(error.message()));
    return folder;
}

Result<std::string> recording_name(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.empty()) return Error::invalid(recording_errors::name_empty());
    auto const slash = text.find_last_of('/');
    // "takes/one.mp4" becomes "one.mp4". Text that ends in "/" leaves an empty name, which is
    // refused below.
    std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    // The cast matters: bytes of UTF-8 letters are 0x80 and above, and as signed characters they
    // would be negative and count as control characters.
    bool const control = std::any_of(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Compared without regard to case, so "Take.MP4" passes; the name returned keeps its own
    // spelling.
    bool const media =
        std::any_of(MEDIA_EXTENSIONS.begin(), MEDIA_EXTENSIONS.end(),
                    [&](std::string_view ext) { return lower.size() > ext.size() && lower.ends_with(ext); });
    // Refusing a leading dot keeps running recordings and half-written saves out of reach of a
    // save or a delete.
    if (name.empty() || name.front() == '.' || control || !media) {
        return Error::invalid(recording_errors::bad_name(text));
    }
    return std::string(name);
}

Result<RecordingEntry> recording_entry(std::filesystem::path const& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return Error::io(system_error_text(errno));
    return RecordingEntry{.name = path.filename().string(),
                          .size = static_cast<std::uint64_t>(status.st_size),
                          .modified = unix_ms(status.st_mtim)};
}

Result<std::vector<RecordingEntry>> list_recordings(std::filesystem::path const& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return Error::io(error.message());
    std::vector<RecordingEntry> entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return Error::io(error.message());
        auto const name = it->path().filename().string();
        if (name.starts_with('.')) continue;  // the running recording and unfinished saves
        struct stat status {};
        // stat follows a symbolic link, so a link to a regular file is listed with the size and
        // time of its target, and a link to nothing is skipped as gone.
        if (::stat(it->path().c_str(), &status) != 0) {
            if (errno == ENOENT) continue;  // gone since the folder was read
            return Error::io(system_error_text(errno));
        }
        if (!S_ISREG(status.st_mode)) continue;
        entries.push_back({.name = name,
                           .size = static_cast<std::uint64_t>(status.st_size),
                           .modified = unix_ms(status.st_mtim)});
    }
    // A failed step sets the iterator to the end, which leaves the loop before the check inside it
    // can run; without this one a partly read folder would pass as complete.
    if (error) return Error::io(error.message());
    std::stable_sort(entries.begin(), entries.end(), [](RecordingEntry const& a, RecordingEntry const& b) {
        return a.modified > b.modified;
    });
    return entries;
}

Result<RecordingEntry> save_recording(std::filesystem::path const& folder, std::string_view file_name,
                                      std::string_view base64) {
    // Comes before any decoding, so an oversized text costs no work. The limit is 2 GiB in base64:
    // 715,827,883 quartets of 4 characters.
    if (base64.size() > MAX_RECORDING_BASE64) return Error::invalid(recording_errors::too_large());
    auto const name = TRY(recording_name(file_name));
    if (base64.size() % 4 != 0) {
        return Error::invalid(recording_errors::invalid_data("the length is not a multiple of 4"));
    }
    // Checked whole before anything is written, so that bad text leaves no file behind.
    std::string piece;
    for (std::size_t at = 0; at < base64.size(); at += BASE64_PIECE) {
        auto const part = base64.substr(at, BASE64_PIECE);
        // Padding is allowed only in the piece that reaches the end of the text: of 100,000
        // characters the first piece takes 65,536 and the second, with 34,464, is the last.
        TRY(decode_base64(part, at + part.size() == base64.size(), piece));
    }
    // The leading dot keeps the half-written file out of the listing, and opening it with O_TRUNC
    // clears what an earlier save of the same name left there.
    auto const part_path = folder / ("." + name + ".part");
    auto file = FileDescriptor::open(part_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!file) return Error::io(system_error_text(errno));
    for (std::size_t at = 0; at < base64.size(); at += BASE64_PIECE) {
        auto const part = base64.substr(at, BASE64_PIECE);
        TRY(decode_base64(part, at + part.size() == base64.size(), piece));
        TRY(write_all(file.get(), piece));
    }
    // The data must be on disk before the rename; otherwise a power loss could leave the final
    // name on a file with missing content.
    if (::fsync(file.get()) != 0) return Error::io(system_error_text(errno));
    file.reset();
    auto const target = folder / name;
    // Replaces a recording of the same name in one step, so a reader finds either the old file or
    // the whole new one.
    if (::rename(part_path.c_str(), target.c_str()) != 0) return Error::io(system_error_text(errno));
    return recording_entry(target);
}

Result<void> delete_recording(std::filesystem::path const& folder, std::string_view file_name) {
    auto const name = TRY(recording_name(file_name));
    auto const path = folder / name;
    struct stat status {};
    // The entry itself is examined, not what it links to: for a symbolic link the unlink below
    // removes the link and leaves its target.
    if (::lstat(path.c_str(), &status) != 0) return {};
    if (S_ISDIR(status.st_mode)) return Error::invalid(recording_errors::is_a_folder(name));
    if (::unlink(path.c_str()) != 0) return Error::io(system_error_text(errno));
    return {};
}

}  // namespace qv
