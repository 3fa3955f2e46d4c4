// panic.log writer, std::terminate hook and fatal-signal handler. The signal path
// uses only async-signal-safe calls: the file name is kept pre-rendered and the
// backtrace goes out through backtrace_symbols_fd.
#include "base/panic_log.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/file_descriptor.hpp"
#include "base/time.hpp"

namespace qv {

namespace {

// Writes crash records to stderr and, when a log folder is set, to panic.log. Records come from
// direct calls to write_panic_log, from std::terminate and from fatal signals. The first two build
// strings and take the folder mutex; the signal handler can do neither, so it reads C strings that
// set_log_folder prepared and formats into a stack buffer. The two fatal routes share
// g_fatal_record_written, so a process that dies leaves one fatal record.
constexpr int MAX_BACKTRACE_FRAMES = 64;

// Guards g_folder and also orders the writers of the two atomic paths; the signal handler reads
// those without it.
std::mutex g_folder_mutex;
std::optional<std::filesystem::path> g_folder;
// The full path of panic.log for the signal handler. Replaced strings are never
// freed: a handler may be reading one at any moment, and there are only a few.
std::atomic<char const*> g_panic_path{nullptr};
// Kept beside the file path so that the handler can create the folder without working out a parent
// path.
std::atomic<char const*> g_panic_folder{nullptr};
// Whichever fatal route exchanges this first writes the record; the other, or a second crashing
// thread, skips it.
std::atomic<bool> g_fatal_record_written{false};

// Failures are dropped silently, as there is nowhere left to report them.
void append_to_file(std::filesystem::path const& file, std::string_view record) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    auto log = FileDescriptor::open(file, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!log) return;
    // One write, so records from two threads never interleave.
    [[maybe_unused]] auto written = ::write(log.get(), record.data(), record.size());
}

void write_record(std::string const& record) {
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, record.data(), record.size());
    // log_folder returns a copy, so the mutex is not held during file access.
    if (auto folder = log_folder()) append_to_file(*folder / "panic.log", record);
}

std::string demangle_frame(char const* symbol) {
    // glibc renders a frame as "binary(mangled+0x12) [0xaddr]".
    std::string text = symbol;
    auto open = text.find('(');
    // The search starts at the bracket so that a plus sign in the binary's own path is not taken
    // for the offset. "app(_ZN2qv3fooEv+0x12)" has open 3 and plus 16, and becomes
    // "app(qv::foo()+0x12)".
    auto plus = text.find('+', open == std::string::npos ? 0 : open);
    // A frame without a symbol, such as "app(+0x12)", has plus right after open and is returned as
    // it is.
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
    std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    // Plain C names such as "main" are not mangled and fail here, so the frame keeps its text.
    if (status != 0 || !demangled) return text;
    return text.substr(0, open + 1) + demangled.get() + text.substr(plus);
}

// Async-signal-safe decimal rendering.
char* render_unsigned(char* out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits. They are produced lowest first, 307 as 7, 0, 3, and
    // then copied out backwards; the do loop gives 0 its one digit.
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

// Cuts the text off at end and writes no terminator; the caller takes the length from the returned
// pointer.
char* append_text(char* out, char const* end, char const* text) {
    while (*text && out < end) *out++ = *text++;
    return out;
}

char const* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGSEGV:
            return "SIGSEGV (invalid memory access)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGFPE:
            return "SIGFPE (arithmetic fault)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGABRT:
            return "SIGABRT (aborted)";
        default:
            return "fatal signal";
    }
}

// Once the record is out, or skipped, the default action is restored and the signal raised again,
// so the process still ends with the original signal and its usual exit status.
void on_fatal_signal(int signal_number) {
    if (!g_fatal_record_written.exchange(true)) {
        char record[512];
        char* end = record + sizeof(record) - 1;
        char* out = append_text(record, end, "[");
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        out = render_unsigned(out, now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec));
        out = append_text(out, end, "] PANIC: received ");
        out = append_text(out, end, signal_name(signal_number));
        out = append_text(out, end, " (at unknown location)\n");
        void* frames[MAX_BACKTRACE_FRAMES];
        int frame_count = ::backtrace(frames, MAX_BACKTRACE_FRAMES);
        auto emit = [&](int fd) {
            [[maybe_unused]] auto written = ::write(fd, record, static_cast<std::size_t>(out - record));
            ::backtrace_symbols_fd(frames, frame_count, fd);
            [[maybe_unused]] auto newline = ::write(fd, "\n", 1);
        };
        emit(STDERR_FILENO);
        // Null means that no folder is set, and the record goes to stderr only.
        if (char const* path = g_panic_path.load()) {
            // mkdir is async-signal-safe; the data folder above it normally exists.
            if (char const* folder = g_panic_folder.load()) ::mkdir(folder, 0755);
            if (auto log = FileDescriptor::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644)) emit(log.get());
        }
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void on_terminate() {
    // current_exception_text rethrows, which without a current exception would call std::terminate
    // again, so this is checked first.
    std::string text = std::current_exception() ? current_exception_text() : "std::terminate called";
    if (!g_fatal_record_written.exchange(true)) {
        write_record(format_panic_record(unix_now_secs(), text, "unknown location", capture_backtrace()));
    }
    // Raises SIGABRT, which enters on_fatal_signal; the flag is already set, so it adds no record.
    std::abort();
}

}  // namespace

void set_log_folder(std::filesystem::path const& folder) {
    std::lock_guard lock(g_folder_mutex);
    g_folder = folder;
    // Kept reachable for the life of the process (see g_panic_path).
    static auto* const kept_paths = new std::vector<std::unique_ptr<char[]>>();
    // The returned pointer stays valid when the vector grows, because only the owning pointers
    // move, not the buffers. The extra byte is the terminator.
    auto keep = [](std::string const& text) {
        kept_paths->push_back(std::make_unique<char[]>(text.size() + 1));
        std::memcpy(kept_paths->back().get(), text.c_str(), text.size() + 1);
        return kept_paths->back().get();
    };
    // Stored before the file path, so a handler that sees the first path also finds its folder.
    g_panic_folder.store(keep(folder.string()));
    g_panic_path.store(keep((folder / "panic.log").string()));
}

// Only the pointers are cleared; the buffers stay allocated for a handler that has already loaded
// one.
void clear_log_folder() {
    std::lock_guard lock(g_folder_mutex);
    g_folder.reset();
    g_panic_folder.store(nullptr);
    g_panic_path.store(nullptr);
}

std::optional<std::filesystem::path> log_folder() {
    std::lock_guard lock(g_folder_mutex);
    return g_folder;
}

// Seconds 12, text "boom" and location "a.cpp:3:5" give "[12] PANIC: boom (at a.cpp:3:5)", then
// the backtrace and a line end. on_fatal_signal builds the same first line by hand, so the two
// layouts must change together.
std::string format_panic_record(std::uint64_t secs, std::string_view text, std::string_view location,
                                std::string_view backtrace) {
    std::string record = "[";
    record += std::to_string(secs);
    record += "] PANIC: ";
    record += text;
    record += " (at ";
    record += location;
    record += ")\n";
    record += backtrace;
    record += "\n";
    return record;
}

std::string capture_backtrace() {
    void* frames[MAX_BACKTRACE_FRAMES];
    int frame_count = ::backtrace(frames, MAX_BACKTRACE_FRAMES);
    // All the strings lie in one malloc block, so a single free releases them. If that allocation
    // fails, each frame is listed as "?".
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, frame_count),
                                                         &std::free);
    std::string text;
    for (int index = 0; index < frame_count; ++index) {
        if (index > 0) text += "\n";
        text += "  " + std::to_string(index) + ": ";
        text += symbols ? demangle_frame(symbols.get()[index]) : "?";
    }
    return text;
}

// Leaves g_fatal_record_written alone, so a later crash still gets its own record.
void write_panic_log(std::string_view text, SourceLocation where) {
    std::string location =
        std::string(where.file) + ":" + std::to_string(where.line) + ":" + std::to_string(where.column);
    write_record(format_panic_record(unix_now_secs(), text, location, capture_backtrace()));
}

// Call only while an exception is being handled: the bare throw raises it again so that the
// handlers can sort it by type.
std::string current_exception_text() {
    try {
        throw;
    } catch (std::exception const& error) {
        return error.what();
    } catch (std::string const& text) {
        return text;
    } catch (char const* text) {
        return text ? text : "unknown panic payload";
    } catch (...) {
        return "unknown panic payload";
    }
}

void install_panic_hooks(std::optional<std::filesystem::path> default_folder) {
    // A folder set earlier wins over the default.
    if (default_folder && !log_folder()) set_log_folder(*default_folder);
    // The first backtrace() loads libgcc; do it now, not inside a signal handler.
    void* frame[1];
    ::backtrace(frame, 1);

    std::set_terminate(on_terminate);

    // A stack overflow leaves no stack for the handler; give this thread another.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof(alternate_stack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    // SA_ONSTACK makes the handler use the stack above. SA_RESETHAND restores the default action
    // on entry, so the same fault inside the handler ends the process instead of re-entering it.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(signal_number, &action, nullptr);
}

}  // namespace qv
