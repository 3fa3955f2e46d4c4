#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "../support/test_paths.hpp"
#include "commands/command_events.hpp"

namespace qv {
namespace {

TEST(CommandTable, is_sorted_by_name_without_duplicates) {
    auto table = command_table();
    for (std::size_t index = 1; index < table.size(); ++index) {
        EXPECT_LT(table[index - 1].name, table[index].name) << "at " << table[index].name;
    }
}

TEST(CommandTable, every_row_is_complete_and_snake_case) {
    for (auto const& entry : command_table()) {
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_TRUE(static_cast<bool>(entry.handler));
        EXPECT_FALSE(entry.summary.empty());
        // The front end's types are generated from the contract.
        EXPECT_NE(entry.contract.args, nullptr);
        EXPECT_EQ(entry.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
                  std::string_view::npos);
    }
}

TEST(CommandTable, finds_exact_names_only) {
    Body handler = [](AppState&, CommandCall const&) -> Result<Reply> { return Reply::null(); };
    CommandEntry const table[] = {
        {"get_settings", Mode::Async, handler, "s"},
        {"get_startup_status", Mode::Async, handler, "s"},
        {"split_verse", Mode::Inline, handler, "s"},
    };
    struct Case {
        char const* name;
        std::string command;
        bool found;
    };
    Case const cases[] = {
        {"exact", "get_settings", true},
        {"last row", "split_verse", true},
        {"letter case differs", "Get_Settings", false},
        {"trailing blank", "get_settings ", false},
        {"prefix", "get_", false},
        {"longer", "split_verses", false},
        {"empty", "", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const* entry = find_command(table, c.command);
        EXPECT_EQ(entry != nullptr, c.found);
        if (entry) {
            EXPECT_EQ(entry->name, c.command);
        }
    }
}

// A deck is saved whole: a long one with pasted pictures must fit in its call, while
// every other call keeps the small bound, and the refusal names the bound that applied.
TEST(CommandTable, documents_may_carry_more_than_other_calls) {
    struct Case {
        char const* command;
        std::size_t limit;
    };
    Case const cases[] = {
        {"save_studio_presentation", MAX_DOCUMENT_ARGUMENT_BYTES},
        {"save_slide_template", MAX_DOCUMENT_ARGUMENT_BYTES},
        {"write_text_file", MAX_DOCUMENT_ARGUMENT_BYTES},
        {"stage_item", MAX_ARGUMENT_BYTES},
        {"save_studio_presentation_x", MAX_ARGUMENT_BYTES},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(max_argument_bytes(c.command), c.limit);
        EXPECT_NE(command_errors::arguments_too_large(c.command, c.limit + 1)
                      .find("at most " + std::to_string(c.limit / 1024) + " KiB"),
                  std::string::npos);
    }
    EXPECT_GE(MAX_DOCUMENT_ARGUMENT_BYTES, std::size_t{4} << 20)
        << "a 2 MB deck and its JSON escaping must fit";
}

// The front end's event types come from the event table and the window signals, so
// every declared name needs its row in exactly one of them, and no row may name an
// undeclared event: a name in both would let a page forge the core's event.
TEST(EventTable, has_one_row_for_every_declared_event_name) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/src/events/event_names.hpp");
    std::stringstream text;
    text << in.rdbuf();
    std::string const source = text.str();
    std::set<std::string> declared;
    std::regex const constant(R"re(std::string_view \w+ = "([^"]+)";)re");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), constant); it != std::sregex_iterator();
         ++it) {
        declared.insert((*it)[1].str());
    }
    ASSERT_FALSE(declared.empty());
    std::set<std::string> rows;
    auto const table = event_contracts();
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (index > 0) {
            EXPECT_LT(table[index - 1].name, table[index].name);
        }
        rows.insert(std::string(table[index].name));
        EXPECT_NE(table[index].payload, nullptr);
    }
    auto const signals = window_signal_contracts();
    for (std::size_t index = 0; index < signals.size(); ++index) {
        if (index > 0) {
            EXPECT_LT(signals[index - 1].name, signals[index].name);
        }
        EXPECT_TRUE(rows.insert(std::string(signals[index].name)).second)
            << signals[index].name << " is both a core event and a window signal";
        EXPECT_FALSE(signals[index].senders.empty()) << signals[index].name << " names no sender";
    }
    EXPECT_EQ(rows, declared);
}

}  // namespace
}  // namespace qv
