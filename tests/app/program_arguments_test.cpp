/*
 * Feeds argument lists to the parser and checks the three things it gives back: the automation
 * switch, an optional text to print instead of starting, and the exit status that goes with that
 * text.
 */
#include "app/program_arguments.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ProgramArguments, answers_what_it_does_not_run_with) {
    struct Case {
        char const* name;
        std::vector<std::string_view> arguments;
        bool automation;
        std::string answer_start;  // empty: the program starts
        // Answering a request for version or help counts as success with 0; an unknown argument
        // gives 2.
        int exit_status;
    };
    Case const cases[] = {
        {"none", {}, false, "", 0},
        {"automation", {"--automation"}, true, "", 0},
        {"version", {"--version"}, false, "Quorvane 2.2.0\n", 0},
        {"help", {"--help"}, false, "Usage: quorvane [--automation]\n", 0},
        {"unknown", {"--verbose"}, false, "quorvane: unknown argument \"--verbose\".\nUsage: quorvane", 2},
        {"unknown after a known one",
         {"--automation", "extra.txt"},
         true,
         "quorvane: unknown argument \"extra.txt\".\n",
         2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_program_arguments(c.arguments);
        // The switch stays set even when a later argument is refused, as in the last case.
        EXPECT_EQ(read.automation, c.automation);
        if (c.answer_start.empty()) {
            // The message after << is evaluated only when the check fails, so the empty optional
            // is not opened on a pass.
            EXPECT_FALSE(read.answer.has_value()) << *read.answer;
        } else {
            ASSERT_TRUE(read.answer.has_value());
            EXPECT_TRUE(read.answer->starts_with(c.answer_start)) << *read.answer;
        }
        EXPECT_EQ(read.exit_status, c.exit_status);
    }
}

}  // namespace
}  // namespace qv
