/*
 * Checks panic records from their text format up to the death of the process. The writing tests
 * point the log folder at a temporary one, then read panic.log back. That folder is shared by the
 * whole process, so each of them sets its own before the first record. The fatal cases run in a
 * child process, and the parent reads the file it left behind.
 */
#include "base/panic_log.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

using testing::read_file;
using testing::TempFolder;

TEST(PanicLog, record_has_the_bracketed_time_text_location_and_backtrace) {
    EXPECT_EQ(format_panic_record(1700000000, "boom", "src/a.cpp:12:5", "  0: frame\n  1: frame"),
              "[1700000000] PANIC: boom (at src/a.cpp:12:5)\n  0: frame\n  1: frame\n");
}

TEST(PanicLog, write_appends_a_record_with_this_location_and_a_backtrace) {
    TempFolder folder;
    set_log_folder(folder / "logs");
    // The expected line number is taken from the statement right after this call, minus one, so
    // the two must stay on adjacent lines.
    write_panic_log("first");
    int const line = __LINE__ - 1;
    write_panic_log("second");
    auto text = read_file(folder / "logs" / "panic.log");
    std::regex first_record("^\\[\\d+\\] PANIC: first \\(at [^\\n]*panic_log_test\\.cpp:" +
                            std::to_string(line) + ":\\d+\\)\\n  0: ");
    EXPECT_TRUE(std::regex_search(text, first_record)) << text;
    EXPECT_NE(text.find("] PANIC: second (at "), std::string::npos);
}

TEST(PanicLog, exception_text_names_what_was_thrown) {
    struct Case {
        char const* name;
        std::function<void()> thrower;
        std::string text;
    };
    Case const cases[] = {
        {"std::exception", [] { throw std::runtime_error("bad thing"); }, "bad thing"},
        {"string", [] { throw std::string("owned text"); }, "owned text"},
        {"literal", [] { throw "static text"; }, "static text"},
        {"anything else", [] { throw 7; }, "unknown panic payload"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.thrower();
        } catch (...) {
            // Asked inside the handler, while the thrown object is still the current exception.
            EXPECT_EQ(current_exception_text(), c.text);
        }
    }
}

// An exception that leaves a thread's function calls std::terminate and never reaches the joining
// thread.
void terminate_with_exception() {
    install_panic_hooks();
    std::thread([] { throw std::runtime_error("escaped a thread"); }).join();
}

// Raising the signal runs the crash path without a real bad memory access.
void crash_with_signal() {
    install_panic_hooks();
    std::raise(SIGSEGV);
}

// The default "fast" style forks without exec, so the child writes into the folder made here.
TEST(PanicLogDeathTest, fatal_errors_leave_one_record_before_the_process_ends) {
    struct Case {
        char const* name;
        void (*fatal)();
        char const* text;
    };
    Case const cases[] = {
        {"uncaught exception", terminate_with_exception, "] PANIC: escaped a thread (at unknown location)\n"},
        {"crash signal", crash_with_signal,
         "] PANIC: received SIGSEGV (invalid memory access) (at unknown location)\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        set_log_folder(folder / "logs");
        // The pattern is matched against the child's stderr, so the record has to appear there as
        // well as in the file.
        EXPECT_DEATH(c.fatal(), "PANIC");
        auto text = read_file(folder / "logs" / "panic.log");
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // The second search starts one character past the first match, so it finds only another
        // record. std::terminate normally ends in abort, which raises a signal of its own, so one
        // fault could otherwise be logged twice.
        EXPECT_EQ(text.find("PANIC", text.find("PANIC") + 1), std::string::npos) << "one record only:\n"
                                                                                 << text;
    }
}

}  // namespace
}  // namespace qv
