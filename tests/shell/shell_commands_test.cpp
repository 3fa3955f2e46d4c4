// The shell's command table and its argument records, without a display: which commands
// exist, who may call them, and how their arguments are read (defaults, and the sentences
// for what a page got wrong).
#include "shell/shell_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "commands/command_events.hpp"
#include "shell/capabilities.hpp"
#include "shell/shell_command_contract.hpp"
#include "shell/window_definitions.hpp"

namespace qv::shell {
namespace {

// The text must be well-formed JSON, since the result is unwrapped with no look at ok(). The
// refusals tested below are therefore about the shape of the arguments, not about syntax.
Json parsed(std::string_view text) { return json::parse(text).value(); }

TEST(ShellCommands, the_table_is_sorted_unique_and_complete) {
    // An empty table would let the loop below pass without checking anything, so the test stops
    // here in that case.
    auto const table = shell_commands();
    ASSERT_FALSE(table.empty());
    // Equal neighbours still count as sorted under this comparison, so a repeated name gets past
    // it; the set filled in the loop catches that.
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](auto const& a, auto const& b) { return a.name < b.name; }));
    std::set<std::string_view> names;
    for (auto const& entry : table) {
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_TRUE(names.insert(entry.name).second) << "listed twice";
        EXPECT_TRUE(is_shell_command(entry.name));
        EXPECT_NE(entry.handler, nullptr);
        // This compares addresses, not contents: the lookup has to return the table's own row, and
        // shell_commands() has to hand out that same storage rather than a copy.
        EXPECT_EQ(find_shell_command(entry.name), &entry);
        // Every handler has its contract row, from which the pages' types are generated.
        auto const* contract = find_shell_contract(entry.name);
        // ASSERT rather than EXPECT because the next check dereferences the pointer. A missing
        // contract ends the whole test, so the rows after it go unchecked.
        ASSERT_NE(contract, nullptr);
        EXPECT_FALSE(contract->summary.empty());
        // Every command of the table is granted to the console; none to the design window.
        EXPECT_TRUE(window_may_call("main", entry.name));
        EXPECT_FALSE(window_may_call("design", entry.name));
    }
    // The loop goes from commands to contracts and cannot notice a contract that has no command.
    // With unique names that were all found, equal sizes close that gap.
    EXPECT_EQ(table.size(), shell_command_contracts().size()) << "a contract row without a handler";
    // Names outside the table give null. The second one is a prefix of "plugin:dialog|open", so a
    // lookup that settled for a partial match or the nearest row would fail here.
    EXPECT_EQ(find_shell_command("plugin:fs|remove"), nullptr);
    EXPECT_EQ(find_shell_command("plugin:dialog|op"), nullptr);
}

// Checks the full product of windows and commands, so a new window or command is covered without
// an edit here. A command newly granted to an audience window fails until it is added to the set
// below.
TEST(ShellCommands, audience_windows_only_emit_and_read_visibility) {
    std::set<std::string_view> const audience_may = {"plugin:event|emit", "plugin:event|emit_to",
                                                     "plugin:media|base_url", "plugin:window|is_visible"};
    for (auto const& definition : window_definitions()) {
        for (auto const& entry : shell_commands()) {
            SCOPED_TRACE(std::string(definition.label) + " " + std::string(entry.name));
            // A window that is neither "design" nor an audience window is expected to have every
            // command. The audience test comes last and would override the "design" answer if a
            // label were both.
            bool expected = true;
            if (definition.label == "design") expected = false;
            if (is_audience_window(definition.label)) expected = audience_may.contains(entry.name);
            EXPECT_EQ(window_may_call(definition.label, entry.name), expected);
        }
    }
}

// An audience window may emit, but a forged core event (a live item, the settings, the
// output list) would reach the projection and the console: only the window signals pass.
TEST(ShellCommands, pages_emit_only_window_signals) {
    // The tail of the refusal sentence; the loop at the end puts the event's name in front of it.
    std::string const core = "is sent by Quorvane itself; a window may not send it.";
    struct Case {
        std::string event;
        std::string error;  // empty: sent
    };
    std::vector<Case> cases = {
        {"media-state", ""},  // from the output window
        {"operator-warning", ""},
        {"lower-third-template-sync", ""},
        {"songs-sync", ""},
        {"live-item-update", core},
        {"settings-changed", core},
        {"props-update", core},
        {"lower-third-update", core},
        {"output-config-changed", core},
        {"scenes-changed", core},
        {"no-such-event", "is not one of the signals windows send each other."},
        {"bad name!", "name \"bad name!\" is not valid."},
    };
    // Every event of the core's table, whatever is added to it later.
    for (auto const& event : event_contracts()) cases.push_back({std::string(event.name), core});
    // These windows do hold the emit command, so the command table alone does not stop a forged
    // event. That is left to page_may_emit, which looks at the event's name.
    for (auto const& label : {"output", "overflow", "capture"}) {
        ASSERT_TRUE(window_may_call(label, "plugin:event|emit")) << label;
    }
    for (auto const& c : cases) {
        SCOPED_TRACE(c.event);
        // "media-state" is asked for the output window because "main" is not among its senders.
        // The other events are asked for "main", so the refusals show that even the console may
        // not send them.
        auto const allowed = page_may_emit(c.event == "media-state" ? "output" : "main", c.event);
        if (c.error.empty()) {
            EXPECT_TRUE(allowed.ok()) << allowed.error().message;
            continue;
        }
        ASSERT_FALSE(allowed.ok());
        // Two sentence shapes: "settings-changed" gives: The event "settings-changed" is sent by
        // Quorvane itself; and so on. For "bad name!" the expected text already quotes the name,
        // giving: The event name "bad name!" is not valid.
        std::string const expected =
            c.error.starts_with("name") ? "The event " + c.error : "The event \"" + c.event + "\" " + c.error;
        EXPECT_EQ(allowed.error().message, expected);
    }
}

// Each signal comes only from the windows whose view sends it. An audience page shows
// outside content (media, slides, phone cameras): a song list or a warning from it once
// reached the console, where the operator could take the song live.
TEST(ShellCommands, each_signal_comes_only_from_the_windows_that_send_it) {
    // Written out by hand instead of being derived from the contracts, so that a change of senders
    // there has to be repeated here on purpose.
    std::map<std::string_view, std::set<std::string_view>> const senders = {
        {"lower-third-template-sync", {"main"}},
        {"media-control", {"main"}},
        {"media-state", {"output", "overflow", "capture"}},
        {"operator-warning", {"main", "stage"}},
        {"songs-sync", {"main"}},
        {"studio-slides-sync", {"main"}},
        {"studio-sync", {"main"}},
    };
    // A new signal without a row fails here. The reverse, a row whose signal is gone, fails in the
    // loop below, where its listed senders are expected to succeed.
    for (auto const& signal : window_signal_contracts()) {
        EXPECT_TRUE(senders.contains(signal.name)) << signal.name << " needs its row here";
    }
    // Two labels that no row lists, one of them empty: an unknown window has to be refused for
    // every signal, not fall through to a default.
    std::vector<std::string_view> labels = {"elsewhere", ""};
    for (auto const& definition : window_definitions()) labels.push_back(definition.label);
    for (auto const label : labels) {
        for (auto const& [signal, from] : senders) {
            SCOPED_TRACE(std::string(label) + " sends " + std::string(signal));
            auto const allowed = page_may_emit(label, signal);
            if (from.contains(label)) {
                EXPECT_TRUE(allowed.ok()) << allowed.error().message;
                continue;
            }
            ASSERT_FALSE(allowed.ok());
            // The label is quoted as it was given, so the empty one reads: The window '' may not
            // send the signal "songs-sync".
            EXPECT_EQ(allowed.error().message, "The window '" + std::string(label) +
                                                   "' may not send the signal \"" + std::string(signal) +
                                                   "\".");
        }
    }
}

// Follows the arguments through both steps, JSON to record and record to request. The request's
// kind comes from the record's type, not from a field a page could set.
TEST(ShellCommandArgs, dialog_records_take_defaults_and_become_requests) {
    auto open = read_shell_args<OpenDialogArgs>("plugin:dialog|open", parsed("{}"));
    ASSERT_TRUE(open.ok()) << open.error().message;
    auto request = dialog_request(*open);
    EXPECT_EQ(request.kind, FileDialogKind::Open);
    EXPECT_EQ(request.title, "");
    EXPECT_FALSE(request.multiple);
    EXPECT_TRUE(request.filters.empty());

    // The second filter has a name but no extensions, which is accepted and yields an empty list.
    // The reverse, extensions without a name, is refused in the next test.
    open = read_shell_args<OpenDialogArgs>(
        "plugin:dialog|open",
        parsed(
            R"({"title":"Pick","multiple":true,"directory":false,"filters":[{"name":"Images","extensions":["png","jpg"]},{"name":"All"}]})"));
    ASSERT_TRUE(open.ok()) << open.error().message;
    request = dialog_request(*open);
    EXPECT_EQ(request.title, "Pick");
    EXPECT_TRUE(request.multiple);
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].name, "Images");
    EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));
    EXPECT_TRUE(request.filters[1].extensions.empty());

    auto save =
        read_shell_args<SaveDialogArgs>("plugin:dialog|save", parsed(R"({"defaultPath":"deck.json"})"));
    ASSERT_TRUE(save.ok()) << save.error().message;
    EXPECT_EQ(dialog_request(*save).kind, FileDialogKind::Save);
    EXPECT_EQ(dialog_request(*save).proposed_name, "deck.json");
}

TEST(ShellCommandArgs, wrong_kinds_are_refused_with_the_command_named) {
    struct Case {
        char const* command;
        char const* args;
        // A plain function pointer lets one array hold readers for different record types; the
        // record itself is dropped and just success or the error comes back.
        Result<bool> (*read)(std::string_view, Json const&);
    };
    // The pointer argument carries nothing but the type T, so a null one will do and is not
    // dereferenced. The unary plus turns the captureless lambda into the function pointer that
    // Case stores.
    auto as = []<class T>(T*) {
        return +[](std::string_view command, Json const& args) -> Result<bool> {
            TRY(read_shell_args<T>(command, args));
            return true;
        };
    };
    Case const cases[] = {
        {"plugin:dialog|open", R"({"multiple":"yes"})", as(static_cast<OpenDialogArgs*>(nullptr))},
        {"plugin:dialog|open", R"({"filters":[{"extensions":["png"]}]})",
         as(static_cast<OpenDialogArgs*>(nullptr))},
        {"plugin:dialog|save", R"({"defaultPath":3})", as(static_cast<SaveDialogArgs*>(nullptr))},
        {"plugin:dialog|message", R"({"message":["a"]})", as(static_cast<MessageDialogArgs*>(nullptr))},
        {"plugin:window|show", R"({"label":1})", as(static_cast<WindowLabelArgs*>(nullptr))},
        {"plugin:event|emit", R"({"event":{}})", as(static_cast<EmitArgs*>(nullptr))},
        {"plugin:event|emit", "5", as(static_cast<EmitArgs*>(nullptr))},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        auto read = c.read(c.command, parsed(c.args));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, ErrorKind::Invalid);
        std::string const start = "The arguments of " + std::string(c.command) + " are not valid: ";
        // Searching backwards from position 0 can match at the very start or not at all, so this
        // is a prefix test. The middle of the sentence stays unchecked, and its wording may change
        // freely.
        EXPECT_EQ(read.error().message.rfind(start, 0), 0u) << read.error().message;
        EXPECT_TRUE(read.error().message.ends_with(".")) << read.error().message;
    }
}

TEST(ShellCommandArgs, fs_commands_need_a_path_text) {
    struct Case {
        char const* args;
        char const* path;  // null: the missing-path sentence
    };
    // An extra key such as "contents" does not disturb the reading. A path that is missing, null
    // or a number, and arguments that are not an object, all end in the same sentence.
    Case const cases[] = {
        {R"({"path":"/home/a/deck.json"})", "/home/a/deck.json"},
        {R"({"path":"/x","contents":"y"})", "/x"},
        {"{}", nullptr},
        {R"({"path":null})", nullptr},
        {R"({"path":5})", nullptr},
        {"[]", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args);
        auto path = file_path_of(parsed(c.args));
        if (c.path) {
            ASSERT_TRUE(path.ok()) << path.error().message;
            EXPECT_EQ(*path, c.path);
        } else {
            ASSERT_FALSE(path.ok());
            EXPECT_EQ(path.error().message, "The file command needs a `path` text.");
        }
    }
}

// The payload is compared as compact JSON text, which covers nested values in one check.
TEST(ShellCommandArgs, emit_keeps_the_payload_as_sent) {
    auto emit = read_shell_args<EmitArgs>("plugin:event|emit",
                                          parsed(R"({"event":"media-state","payload":{"a":[1,2]}})"));
    ASSERT_TRUE(emit.ok()) << emit.error().message;
    EXPECT_EQ(emit->event, "media-state");
    EXPECT_EQ(json::write_compact(emit->payload), R"({"a":[1,2]})");
    // A missing payload reads as null instead of failing. The unknown event "x" is accepted too:
    // reading checks the shape of the arguments, while page_may_emit decides which events may be
    // sent.
    emit = read_shell_args<EmitArgs>("plugin:event|emit", parsed(R"({"event":"x"})"));
    ASSERT_TRUE(emit.ok());
    EXPECT_TRUE(emit->payload.is_null());
}

}  // namespace
}  // namespace qv::shell
