// The conversion job of the .pptx import, step by step: private folder, converter
// (without a network where the system allows one, else on a copy without the deck's
// outside links; under a guard that ends all its processes with the program, within a
// memory limit), page size, pictures in two parallel page ranges, slide list.
#include "documents/pptx_import.hpp"

#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "base/ascii_text.hpp"
#include "base/child_process.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "documents/pptx_errors.hpp"
#include "documents/pptx_links.hpp"
#include "events/app_log.hpp"
#include "store/presentation_store.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr int SLIDE_WIDTH = 1920;
inline constexpr int SLIDE_HEIGHT = 1080;
inline constexpr std::string_view IMPORTED_NAME = "Imported PowerPoint";
inline constexpr std::string_view CONVERTER = "soffice";
inline constexpr std::string_view CONVERTER_PACKAGE = "libreoffice-impress-nogui";
inline constexpr std::string_view POPPLER_PACKAGE = "poppler-utils";
// The converter's start-up line on a system without Java; it says nothing about the deck.
inline constexpr std::string_view JAVA_WARNING_MARK = "javaldx";
// The most of a program's error output that a sentence carries: enough for any real
// message, and a sentence stays readable when a program writes without end.
inline constexpr std::size_t MAX_DETAIL_BYTES = 4096;
// The private folders in the temporary folder: this prefix, then mkdtemp's six characters.
inline constexpr std::string_view PRIVATE_FOLDER_PREFIX = "quorvane-pptx-";
// Held (flock) by the import that owns the private folder: a folder whose lock nobody
// holds belongs to an import that a kill cut short.
inline constexpr std::string_view PRIVATE_FOLDER_LOCK = ".lock";
// In a slide folder while its import runs: a folder that still holds it at start is litter.
inline constexpr std::string_view UNFINISHED_MARK = ".import-unfinished";
// Stems without a number, or with one beyond 32 bits, come after every numbered one.
inline constexpr std::uint32_t UNNUMBERED = 4294967295u;

// Outside text for a sentence: bounded, invalid UTF-8 replaced, white space trimmed.
std::string outside_detail(std::string_view text) {
    auto const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    auto const last = text.find_last_not_of(" \t\r\n");
    std::string const kept = utf8::lossy(text.substr(first, std::min(last - first + 1, MAX_DETAIL_BYTES)));
    return kept.substr(0, kept.find_last_not_of(" \t\r\n") + 1);
}

// The converter's error output without its Java start-up warning, trimmed.
std::string converter_detail(std::string_view error_output) {
    std::string kept;
    std::istringstream lines{std::string(error_output)};
    for (std::string line; std::getline(lines, line);) {
        if (line.find(JAVA_WARNING_MARK) != std::string::npos) continue;
        kept += line;
        kept += '\n';
    }
    return outside_detail(kept);
}

std::chrono::milliseconds remaining(Clock::time_point deadline) {
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(1));
}

// A folder only this import uses, removed with everything in it when the job ends.
class PrivateFolder {
public:
    static Result<PrivateFolder> make() {
        std::error_code failure;
        auto const base = fs::temp_directory_path(failure);
        if (failure) return Error::io(pptx_errors::could_not_prepare(failure.message()));
        std::string pattern = (base / (std::string(PRIVATE_FOLDER_PREFIX) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return Error::io(pptx_errors::could_not_prepare(std::strerror(errno)));
        PrivateFolder folder{fs::path(pattern)};
        folder.m_lock =
            FileDescriptor::open(folder.m_path / PRIVATE_FOLDER_LOCK, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (!folder.m_lock || ::flock(folder.m_lock.get(), LOCK_EX | LOCK_NB) != 0)
            return Error::io(pptx_errors::could_not_prepare(std::strerror(errno)));
        return folder;
    }
    PrivateFolder(PrivateFolder&& other) noexcept
        : m_path(std::exchange(other.m_path, {})), m_lock(std::move(other.m_lock)) {}
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    // Removed while still locked, so a sweep never sees it half gone and unlocked.
    ~PrivateFolder() {
        if (m_path.empty()) return;
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    fs::path const& path() const { return m_path; }

private:
    explicit PrivateFolder(fs::path path) : m_path(std::move(path)) {}
    fs::path m_path;
    FileDescriptor m_lock;
};

// Removes the slide folder when the job fails, so a failed import leaves nothing behind.
class SlideFolderGuard {
public:
    explicit SlideFolderGuard(fs::path path) : m_path(std::move(path)) {}
    SlideFolderGuard(SlideFolderGuard const&) = delete;
    SlideFolderGuard& operator=(SlideFolderGuard const&) = delete;
    ~SlideFolderGuard() {
        if (m_keep) return;
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    void keep() { m_keep = true; }

private:
    fs::path m_path;
    bool m_keep = false;
};

Result<fs::path> required_program(std::string_view program, std::string_view package) {
    auto found = find_program(std::string(program));
    if (!found)
        return Error::io(pptx_errors::could_not_start(pptx_errors::program_missing(program, package)));
    return std::move(*found);
}

// The command that runs the converter in a network namespace of its own, so that a
// deck's links to web pictures are never fetched; empty where the system refuses one.
std::vector<std::string> network_isolation(std::string& reason) {
    auto wrapper = find_program("unshare");
    if (!wrapper) {
        reason = wrapper.error().message;
        return {};
    }
    auto probe = ChildProcess::run(
        {.program = *wrapper, .arguments = {"-rn", "true"}, .timeout = std::chrono::seconds(10)});
    if (probe && probe->exit_code == 0) return {wrapper->string(), "-rn"};
    reason = probe ? outside_detail(probe->err) : probe.error().message;
    if (reason.empty()) reason = "exit code " + std::to_string(probe->exit_code);
    return {};
}

// Runs LibreOffice on `deck`, writing <private>/<deck stem>.pdf; answers the error output.
Result<std::string> convert_to_pdf(fs::path const& deck, fs::path const& private_folder,
                                   Clock::time_point deadline, std::chrono::milliseconds limit) {
    auto const converter = TRY(required_program(CONVERTER, CONVERTER_PACKAGE));
    std::string refused;
    std::vector<std::string> command = network_isolation(refused);
    if (command.empty()) {
        // Without a network of its own the converter would fetch what the deck links to.
        auto const removed = TRY(strip_external_relationships(deck));
        append_app_log(pptx_errors::no_network_namespace(refused, removed));
    }
    command.push_back(converter.string());
    for (std::string argument : {std::string("--headless"), std::string("--norestore"),
                                 "-env:UserInstallation=file://" + (private_folder / "profile").string(),
                                 std::string("--convert-to"), std::string("pdf"), std::string("--outdir"),
                                 private_folder.string(), deck.string()}) {
        command.push_back(std::move(argument));
    }
    ChildOptions options{.program = command.front(),
                         .arguments = std::vector<std::string>(command.begin() + 1, command.end()),
                         .timeout = remaining(deadline),
                         .working_dir = private_folder,
                         // Its launcher starts the converter proper, which the death signal
                         // alone would leave running (and growing) after a kill of the program.
                         .end_tree_with_program = true,
                         .memory_limit_bytes = PPTX_CONVERTER_MEMORY_LIMIT};
    auto run = ChildProcess::run(options);
    if (!run) {
        if (run.error().kind == ErrorKind::Busy) return Error::busy(pptx_errors::conversion_timed_out(limit));
        return Error::io(pptx_errors::could_not_start(run.error().message));
    }
    if (run->exit_code != 0) return Error::io(pptx_errors::could_not_convert(converter_detail(run->err)));
    return std::move(run->err);
}

struct PdfPages {
    int count = 0;
    double width = 0;  // points
    double height = 0;
};

// The page count and first page size from pdfinfo's report; none when it names no page.
std::optional<PdfPages> read_pdf_pages(std::string const& report) {
    PdfPages pages;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Pages:", 0) == 0) {
            pages.count = std::atoi(line.c_str() + 6);
        } else if (line.rfind("Page size:", 0) == 0) {
            std::istringstream size(line.substr(10));
            std::string by;
            size >> pages.width >> by >> pages.height;
        }
    }
    if (pages.count < 1 || !(pages.width > 0) || !(pages.height > 0)) return std::nullopt;
    return pages;
}

// The picture size that fits the page into 1920x1080 keeping its proportions.
std::pair<int, int> fitted_size(PdfPages const& pages) {
    if (pages.width * SLIDE_HEIGHT >= pages.height * SLIDE_WIDTH) {
        int const height = static_cast<int>(std::lround(SLIDE_WIDTH * pages.height / pages.width));
        return {SLIDE_WIDTH, std::max(height, 1)};
    }
    int const width = static_cast<int>(std::lround(SLIDE_HEIGHT * pages.width / pages.height));
    return {std::max(width, 1), SLIDE_HEIGHT};
}

// Draws pages first..last of the PDF as <slide folder>/slide-<n>.png.
Result<void> draw_pages(fs::path const& drawer, fs::path const& pdf, fs::path const& slide_folder,
                        std::pair<int, int> size, int first, int last, Clock::time_point deadline,
                        std::chrono::milliseconds limit) {
    auto run = ChildProcess::run(
        {.program = drawer,
         .arguments = {"-png", "-scale-to-x", std::to_string(size.first), "-scale-to-y",
                       std::to_string(size.second), "-f", std::to_string(first), "-l", std::to_string(last),
                       pdf.string(), (slide_folder / "slide").string()},
         .timeout = remaining(deadline),
         .memory_limit_bytes = PPTX_CONVERTER_MEMORY_LIMIT});
    if (!run) {
        if (run.error().kind == ErrorKind::Busy) return Error::busy(pptx_errors::conversion_timed_out(limit));
        return Error::io(pptx_errors::could_not_start(run.error().message));
    }
    if (run->exit_code != 0) return Error::io(pptx_errors::could_not_draw(outside_detail(run->err)));
    return {};
}

// Two page ranges at once: the drawing is processor-bound and one process uses one core.
Result<void> draw_slides(fs::path const& pdf, fs::path const& slide_folder,
                         std::string const& converter_errors, Clock::time_point deadline,
                         std::chrono::milliseconds limit) {
    // The converter answers 0 for a deck it could not read: only a PDF with a page is a success.
    std::error_code missing;
    if (!fs::is_regular_file(pdf, missing))
        return Error::io(pptx_errors::could_not_convert(converter_detail(converter_errors)));
    auto const reader = TRY(required_program("pdfinfo", POPPLER_PACKAGE));
    auto const drawer = TRY(required_program("pdftoppm", POPPLER_PACKAGE));
    auto info = ChildProcess::run({.program = reader,
                                   .arguments = {pdf.string()},
                                   .timeout = remaining(deadline),
                                   .memory_limit_bytes = PPTX_CONVERTER_MEMORY_LIMIT});
    if (!info && info.error().kind == ErrorKind::Busy)
        return Error::busy(pptx_errors::conversion_timed_out(limit));
    auto const pages = info && info->exit_code == 0 ? read_pdf_pages(info->out) : std::nullopt;
    if (!pages) return Error::io(pptx_errors::could_not_convert(converter_detail(converter_errors)));

    auto const size = fitted_size(*pages);
    int const first_half_end = (pages->count + 1) / 2;
    Result<void> second_half = {};
    std::thread second;
    if (first_half_end < pages->count) {
        second = std::thread([&] {
            second_half = draw_pages(drawer, pdf, slide_folder, size, first_half_end + 1, pages->count,
                                     deadline, limit);
        });
    }
    auto first_half = draw_pages(drawer, pdf, slide_folder, size, 1, first_half_end, deadline, limit);
    if (second.joinable()) second.join();
    TRY(first_half);
    TRY(second_half);
    return {};
}

std::pair<std::uint32_t, std::string_view> slide_number(std::string const& name) {
    std::string_view const stem = std::string_view(name).substr(0, name.rfind('.'));
    if (!utf8::is_valid(stem)) return {UNNUMBERED, name};
    std::size_t digits_start = stem.size();
    while (digits_start > 0 && stem[digits_start - 1] >= '0' && stem[digits_start - 1] <= '9') --digits_start;
    if (digits_start == stem.size()) return {UNNUMBERED, name};
    std::uint64_t value = 0;
    for (char digit : stem.substr(digits_start)) {
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
        if (value > UNNUMBERED) return {UNNUMBERED, name};
    }
    return {static_cast<std::uint32_t>(value), name};
}

Result<std::vector<std::string>> collect_slides(fs::path const& slide_folder, std::string const& id) {
    std::vector<std::string> names;
    std::error_code failure;
    fs::directory_iterator entries(slide_folder, failure);
    if (failure) return Error::io(pptx_errors::could_not_list(failure.message()));
    for (auto const& entry : entries) {
        auto const extension = entry.path().extension().string();
        if (utf8::is_valid(extension) && ascii_iequal(extension, ".png"))
            names.push_back(entry.path().filename());
    }
    if (names.empty()) return Error::io(std::string(pptx_errors::NO_SLIDES));
    std::vector<std::string> paths;
    for (auto const& name : order_slide_files(std::move(names)))
        paths.push_back("presentations/" + id + "/" + utf8::lossy(name));
    return paths;
}

}  // namespace

std::vector<std::string> order_slide_files(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), [](std::string const& a, std::string const& b) {
        return slide_number(a) < slide_number(b);
    });
    return names;
}

Result<PptxImport> render_pptx_import(PptxImportOptions const& options, std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return Error::invalid(std::string(pptx_errors::INVALID_PATH));
    fs::path const given{std::string(path)};
    std::error_code failure;
    if (!fs::is_regular_file(given, failure)) return Error::not_found(std::string(pptx_errors::NOT_A_FILE));
    auto const extension = given.extension().string();
    if (!utf8::is_valid(extension) || !ascii_iequal(extension, ".pptx"))
        return Error::invalid(std::string(pptx_errors::NOT_PPTX));
    auto const deck = fs::canonical(given, failure);
    if (failure) return Error::io(pptx_errors::could_not_open(failure.message()));

    auto const deadline = Clock::now() + options.time_limit;
    PptxImport answer;
    answer.id = TRY(try_new_uuid_v4());
    auto const stem = deck.stem().string();
    answer.name = utf8::is_valid(stem) ? stem : std::string(IMPORTED_NAME);

    auto const slide_folder = options.media_dir / "presentations" / answer.id;
    fs::create_directories(slide_folder, failure);
    if (failure) return Error::io(pptx_errors::could_not_create_folder(failure.message()));
    SlideFolderGuard guard(slide_folder);
    auto const unfinished = slide_folder / UNFINISHED_MARK;
    if (!FileDescriptor::open(unfinished, O_WRONLY | O_CREAT, 0600))
        return Error::io(pptx_errors::could_not_create_folder(std::strerror(errno)));

    auto const private_folder = TRY(PrivateFolder::make());
    // The converter reads a copy: the operator's file is never opened for writing, and
    // its lock file lands in the private folder, not beside the deck.
    auto const copy = private_folder.path() / "deck.pptx";
    fs::copy_file(deck, copy, failure);
    if (failure) return Error::io(pptx_errors::could_not_prepare(failure.message()));

    auto const converter_errors =
        TRY(convert_to_pdf(copy, private_folder.path(), deadline, options.time_limit));
    TRY(draw_slides(private_folder.path() / "deck.pdf", slide_folder, converter_errors, deadline,
                    options.time_limit));
    auto slides = collect_slides(slide_folder, answer.id);
    if (!slides && slides.error().message != pptx_errors::NO_SLIDES) guard.keep();
    answer.slide_paths = TRY(std::move(slides));
    // Only a finished folder loses the mark, so the next start never takes a deck's slides.
    fs::remove(unfinished, failure);
    if (failure) return Error::io(pptx_errors::could_not_prepare(failure.message()));
    guard.keep();
    return answer;
}

namespace {

// A private folder whose import ended without removing it: its lock is free (or it never
// got one and is older than any start-up could be).
bool is_abandoned_private_folder(fs::path const& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    auto lock = FileDescriptor::open(folder / PRIVATE_FOLDER_LOCK, O_RDWR | O_NOFOLLOW);
    if (!lock) return errno == ENOENT && ::time(nullptr) - status.st_mtime > 60;
    // Kept until the folder is gone: an import cannot take it meanwhile.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return true;
}

}  // namespace

std::size_t sweep_pptx_import_leftovers(std::filesystem::path const& media_dir) {
    std::size_t removed = 0;
    std::error_code failure;
    auto const temp = fs::temp_directory_path(failure);
    for (fs::directory_iterator entry(temp, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        if (!entry->path().filename().string().starts_with(PRIVATE_FOLDER_PREFIX)) continue;
        if (!is_abandoned_private_folder(entry->path())) continue;
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);  // one without a lock is removed here
        ++removed;
    }
    failure.clear();
    for (fs::directory_iterator entry(media_dir / "presentations", failure), end; !failure && entry != end;
         entry.increment(failure)) {
        std::error_code ignored;
        if (!is_uuid_text(entry->path().filename().string()) || entry->is_symlink(ignored) ||
            !entry->is_directory(ignored))
            continue;
        if (!fs::is_empty(entry->path(), ignored) &&
            !fs::exists(fs::symlink_status(entry->path() / UNFINISHED_MARK, ignored)))
            continue;
        fs::remove_all(entry->path(), ignored);
        if (!ignored) ++removed;
    }
    if (removed > 0) append_app_log(pptx_errors::leftovers_removed(removed));
    return removed;
}

Result<void> remove_pptx_import(std::filesystem::path const& media_dir, std::string_view id) {
    if (!is_uuid_text(id)) return Error::invalid(std::string(pptx_errors::INVALID_IMPORT_ID));
    auto const folder = media_dir / "presentations" / std::string(id);
    std::error_code failure;
    if (!fs::exists(fs::symlink_status(folder, failure))) return {};
    fs::remove_all(folder, failure);
    if (failure) return Error::io(pptx_errors::could_not_clean_up(failure.message()));
    return {};
}

}  // namespace qv
