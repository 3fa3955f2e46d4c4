// The remote hub as start-up builds it, reached through the command table: a verse
// taken live is counted and published in order, and the console's remote commands
// answer the status.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <utility>

#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "app/startup.hpp"
#include "base/executors.hpp"
#include "commands/command_table.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {
namespace {

// A whole application without windows, built in a temporary folder of its own, so tests share no
// stored devices or settings. The folder is declared before the state and therefore outlives it.
struct StartedApp {
    testing::TempFolder root;
    std::shared_ptr<AppState> state;

    StartedApp() {
        // The resources folder is left empty, so this application has no companion page; the test
        // of enabling depends on that.
        std::filesystem::create_directories(root / "resources");
        state = run_headless_setup({.resource_dir = root / "resources", .data_dir = root / "data"}).value();
    }
    // The body of a destructor runs before the members are destroyed, so the log is flushed while
    // the state and its folder still exist.
    ~StartedApp() { flush_app_log(); }

    // Runs a command by name through the table. A refusal by the command comes back as the error
    // of the result, so tests can examine it, while arguments that aren't valid JSON are a mistake
    // in the test. The default caller carries no device id.
    Result<Json> call(std::string name, std::string const& args, Caller caller = {"main"}) {
        // The lookup comes first because the name is moved into the call below.
        auto const* entry = find_command(command_table(), name);
        EXPECT_NE(entry, nullptr) << name;
        auto reply = TRY(run_command(
            *entry, *state, CommandCall(std::move(name), json::parse(args).value(), std::move(caller))));
        return json::parse(reply.text());
    }
};

constexpr char const* VERSE =
    R"({"item":{"type":"Verse","data":{"book":"John","chapter":3,"verse":16,"text":"For God so loved","version":"KJV"}}})";

TEST(RemoteCommands, a_verse_taken_live_reaches_a_subscriber_with_the_next_revision) {
    StartedApp app;
    ASSERT_NE(app.state->remote, nullptr);
    auto& hub = *app.state->remote;
    // Subscribed before the command runs, so the events it publishes are waiting in the receiver
    // afterwards.
    auto receiver = hub.subscribe_events();
    auto const before = hub.current_revision();
    ASSERT_TRUE(app.call("go_live_item", VERSE).ok());

    std::vector<Json> events;
    // try_next is asked until it comes back empty, so the loop ends without waiting for further
    // events.
    for (auto received = receiver.try_next(); !received.empty(); received = receiver.try_next()) {
        events.push_back(json::parse(received.message->text).value());
    }
    // Other events may come before this one, so it is searched for and its position is used below.
    auto live = std::find_if(events.begin(), events.end(),
                             [](Json const& event) { return event["kind"] == "live.changed"; });
    ASSERT_NE(live, events.end()) << ::testing::PrintToString(events.size());
    // Each event takes one revision. With 7 before the command and live.changed as the second
    // event, its position is 1 and its revision 7 + 1 + 1 = 9.
    EXPECT_EQ((*live)["revision"], before + 1 + (live - events.begin()));
    // The call came from the window and not from a device, so the key is left out altogether.
    EXPECT_FALSE(live->contains("source_device_id"));
    EXPECT_EQ((*live)["payload"]["live_item"]["data"]["book"], "John");
    // The revisions must rise by exactly one, with neither a gap nor a repeat.
    for (std::size_t index = 1; index < events.size(); ++index) {
        EXPECT_EQ(events[index]["revision"], events[index - 1]["revision"].get<std::uint64_t>() + 1)
            << "in order";
    }
}

TEST(RemoteCommands, a_device_caller_is_the_source_of_the_changes) {
    StartedApp app;
    auto receiver = app.state->remote->subscribe_events();
    // The second value of the caller is the id of the device, and it must come back as the source
    // of the change.
    ASSERT_TRUE(app.call("go_live_item", VERSE, Caller{"main", "0123456789abcdef0123456789abcdef"}).ok());
    bool found = false;
    for (auto received = receiver.try_next(); !received.empty(); received = receiver.try_next()) {
        auto event = json::parse(received.message->text).value();
        if (event["kind"] != "live.changed") continue;
        found = true;
        EXPECT_EQ(event["source_device_id"], "0123456789abcdef0123456789abcdef");
    }
    // Without this the test would pass when no live.changed event came at all, since the check
    // sits inside the loop.
    EXPECT_TRUE(found);
}

TEST(RemoteCommands, regenerate_pairing_answers_a_fresh_code_and_status_shows_none_while_disabled) {
    StartedApp app;
    auto status = app.call("remote_status", "{}").value();
    EXPECT_EQ(status["enabled"], false);
    // With remote control off, the code and the port are missing keys, not nulls.
    EXPECT_FALSE(status.contains("pairing_code"));
    EXPECT_FALSE(status.contains("port"));
    EXPECT_EQ(status["urls"], Json::array());
    EXPECT_EQ(json::write_compact(status["controller_state"]), R"({"kind":"viewing"})");
    EXPECT_TRUE(status["auto_revoke_hours"].is_null());

    // A code can be regenerated while remote control is off. The answer then shows it, although it
    // still reports the control as disabled.
    auto first = app.call("remote_regenerate_pairing", "{}").value();
    auto const code = first["pairing_code"].get<std::string>();
    ASSERT_EQ(code.size(), 8u);
    // The code uses the digits 2 to 9 and the letters A to F, so 0 and 1 don't occur.
    for (char c : code) EXPECT_TRUE((c >= '2' && c <= '9') || (c >= 'A' && c <= 'F')) << code;
    EXPECT_EQ(first["enabled"], false);
    EXPECT_TRUE(first["pairing_expires_at"].is_number_unsigned());
    auto second = app.call("remote_regenerate_pairing", "{}").value();
    // The retired code is tried first, and from the same address, which also shows that one wrong
    // attempt doesn't block the valid code that follows.
    EXPECT_EQ(app.state->remote->store().consume_pairing_code(code, "10.0.0.1"), PairingCheck::Unknown)
        << "the earlier code is retired";
    EXPECT_EQ(app.state->remote->store().consume_pairing_code(second["pairing_code"].get<std::string>(),
                                                              "10.0.0.1"),
              PairingCheck::Success);
}

TEST(RemoteCommands, status_lists_devices_without_their_token_hashes) {
    StartedApp app;
    // Put straight into the store without pairing. Role and permissions are left at their
    // defaults, which the expected text shows as viewer with everything false.
    app.state->remote->store().insert_device({.id = "0123456789abcdef0123456789abcdef",
                                              .name = "Tablet",
                                              .token_hash = std::string(64, 'b'),
                                              .paired_at = 5});
    // This registration is what turns "connected" to true.
    app.state->remote->register_connection("0123456789abcdef0123456789abcdef", "Tablet");
    auto status = app.call("remote_status", "{}").value();
    auto const text = json::write_compact(status["devices"]);
    // The whole text is compared, so a field added to the device list, such as the token hash,
    // would fail the test.
    EXPECT_EQ(text, R"([{"connected":true,"id":"0123456789abcdef0123456789abcdef","name":"Tablet",)"
                    R"("paired_at":5,"permissions":{"camera":false,"lower_third":false,"presentation":false,)"
                    R"("scripture":false,"song":false},"role":"viewer"}])");
}

TEST(RemoteCommands, enable_refuses_without_the_companion_page_and_disable_clears_the_run) {
    StartedApp app;
    EXPECT_TRUE(app.state->remote->paths().companion_dir.empty()) << "no page in the resources";
    auto refused = app.call("remote_enable", "{}");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(
        refused.error().message,
        "Companion browser bundle not found. Restore the pinned companion-dist artifact or run `npm run "
        "companion:sync`.");
    EXPECT_FALSE(app.state->remote->enabled());

    // Switched on directly in the hub, because the command refuses without the page. This gives
    // the disable command something to clear.
    app.state->remote->set_enabled(true);
    app.state->remote->register_connection("0123456789abcdef0123456789abcdef", "Tablet");
    auto off = app.call("remote_disable", "{}").value();
    EXPECT_EQ(off["enabled"], false);
    EXPECT_FALSE(off.contains("port"));
    EXPECT_FALSE(off.contains("pairing_code"));
    // Disabling also drops the registered connections, not just the port and the code.
    EXPECT_TRUE(app.state->remote->list_connections().empty());
}

// Sets up its own folders in place of StartedApp, since the page must be there before the
// application starts.
TEST(RemoteCommands, start_up_finds_the_companion_page_in_the_resources) {
    testing::TempFolder root;
    std::filesystem::create_directories(root / "resources" / "companion-dist");
    std::ofstream(root / "resources" / "companion-dist" / "remote.html") << "<remote>";
    auto state = run_headless_setup({.resource_dir = root / "resources", .data_dir = root / "data"}).value();
    EXPECT_EQ(state->remote->paths().companion_dir, root / "resources" / "companion-dist");
    // StartedApp would do this in its destructor; here it has to be called by hand before the
    // folder goes away.
    flush_app_log();
}

// What the console and the devices are told while a command runs.
struct Told {
    // Guards both lists, since events can be published from a thread other than the one that reads
    // them.
    std::mutex mutex;
    std::vector<std::string> logs;
    std::vector<std::string> device_events;
    // Declared last, so the mutex and the lists exist before the callback can run, and the
    // subscription is destroyed before them. A device event is kept as one string of event and
    // name, such as "revoked Tablet".
    Subscription subscription = event_bus().subscribe([this](std::string_view name, Json const& payload) {
        std::lock_guard lock(mutex);
        if (name == "system-log") logs.push_back(payload["message"].get<std::string>());
        if (name == "remote-device-event")
            device_events.push_back(payload["event"].get<std::string>() + " " +
                                    payload["device_name"].get<std::string>());
    });
    // Looks for a whole line, not a part of one. It takes the mutex itself, so it must not be
    // called by a holder of that mutex.
    bool logged(std::string const& line) {
        std::lock_guard lock(mutex);
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }
};

// Builds a 32-character id from one letter; id_of('a') is the operator of pair_two and id_of('b')
// its viewer.
std::string id_of(char c) { return std::string(32, c); }

// Two devices: "a" an operator with every permission, "v" a viewer.
void pair_two(RemoteHub& hub) {
    // The later pairing time puts the viewer first in the status: tests find it at devices[0] and
    // the tablet at devices[1].
    hub.store().insert_device({.id = id_of('a'),
                               .name = "Tablet",
                               .token_hash = std::string(64, 'a'),
                               .role = RemoteRole::Operator,
                               .permissions = RemotePermissions::all(),
                               .paired_at = 10});
    // Role and permissions are left at their defaults, a viewer without rights.
    hub.store().insert_device(
        {.id = id_of('b'), .name = "Viewer", .token_hash = std::string(64, 'b'), .paired_at = 20});
}

// Empties the receiver while collecting the kinds in order, so a second call returns just what was
// published in between.
std::vector<std::string> kinds_of(EventReceiver& receiver) {
    std::vector<std::string> kinds;
    for (auto got = receiver.try_next(); !got.empty(); got = receiver.try_next())
        kinds.push_back(json::parse(got.message->text).value()["kind"].get<std::string>());
    return kinds;
}

// Empties its receiver in the same way, giving the ids of the devices whose sessions were told to
// end.
std::vector<std::string> disconnects_of(DisconnectReceiver& receiver) {
    std::vector<std::string> ids;
    for (auto got = receiver.try_next(); !got.empty(); got = receiver.try_next()) ids.push_back(*got.message);
    return ids;
}

// A flood of wrong codes leaves one log line naming the address, and the workspace's
// status names it for as long as it is refused; a phone that pairs frees the code shown.
TEST(RemoteCommands, the_status_names_refused_addresses_and_shows_a_fresh_code_after_a_pairing) {
    StartedApp app;
    // Must be listening before the flood, because it hears only what is published from now on.
    Told told;
    auto& hub = *app.state->remote;
    // The status shows a pairing code only while remote control is on.
    hub.set_enabled(true);
    auto const shown = app.call("remote_status", "{}").value()["pairing_code"].get<std::string>();
    // All attempts come from one address and their answers are dropped; what counts is the single
    // log line and the refusal they leave behind.
    for (int attempt = 0; attempt < 1000; ++attempt)
        (void)hub.store().consume_pairing_code("WRONG", "10.0.0.9");
    // Makes sure that the pending lines have been delivered before they are looked for and
    // counted.
    flush_app_log();
    auto const line =
        "Remote pairing from 10.0.0.9 refused for a minute: too many wrong pairing codes from it";
    EXPECT_TRUE(told.logged(line));
    {
        // Locked only after logged() has returned, since the mutex is not recursive. The block
        // ends the lock before the next command, which may publish log lines that the callback has
        // to store.
        std::lock_guard lock(told.mutex);
        EXPECT_EQ(std::count(told.logs.begin(), told.logs.end(), line), 1);
    }
    auto status = app.call("remote_status", "{}").value();
    ASSERT_EQ(status["pairing_refusals"].size(), 1u);
    EXPECT_EQ(status["pairing_refusals"][0]["address"], "10.0.0.9");
    EXPECT_EQ(status["pairing_refusals"][0]["limit"], "address");
    EXPECT_EQ(status["pairing_code"], shown) << "wrong codes use nothing up";

    ASSERT_EQ(hub.store().consume_pairing_code(shown, "10.0.0.5"), PairingCheck::Success);
    auto after = app.call("remote_status", "{}").value();
    // A successful pairing uses the code up, so the status must offer a new one, and the next
    // phone has to succeed with it.
    EXPECT_NE(after["pairing_code"], shown);
    EXPECT_EQ(hub.store().consume_pairing_code(after["pairing_code"].get<std::string>(), "10.0.0.6"),
              PairingCheck::Success);
    hub.set_enabled(false);
}

TEST(RemoteCommands, the_bridge_refuses_malformed_arguments_before_anything_changes) {
    struct Case {
        char const* command;
        char const* args;
    };
    // Roles are matched by exact case, and a permission object must hold all five keys: the one
    // here lacks presentation. 4294967296 is one more than a 32-bit unsigned number can hold, so
    // it must be refused and not wrapped to 0.
    Case const cases[] = {
        {"remote_set_role", R"({"deviceId":"aaaa","role":"Admin"})"},
        {"remote_set_role", R"({"deviceId":"aaaa","role":"owner"})"},
        {"remote_set_role", R"({"role":"admin"})"},
        {"remote_set_permissions",
         R"({"deviceId":"aaaa","permissions":{"scripture":true,"song":true,"camera":true,"lower_third":true}})"},
        {"remote_set_permissions", R"({"deviceId":"aaaa","permissions":"all"})"},
        {"remote_set_auto_revoke", R"({"hours":4294967296})"},
        {"remote_set_auto_revoke", R"({"hours":-1})"},
        {"remote_set_auto_revoke", R"({"hours":1.5})"},
        {"remote_set_auto_revoke", R"({"hours":"24"})"},
        {"remote_rename_device", R"({"deviceId":"aaaa"})"},
        {"remote_rename_device", R"({"deviceId":7,"name":"x"})"},
        {"remote_revoke_device", R"({})"},
    };
    StartedApp app;
    pair_two(*app.state->remote);
    // The full status is compared before and after the whole series, so a change made by a refused
    // call would show up at the end.
    auto const before = json::write_compact(app.call("remote_status", "{}").value());
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        auto answer = app.call(c.command, c.args);
        ASSERT_FALSE(answer.ok());
        // The kind is checked as well as the failure, so a refusal for some other class of reason
        // doesn't count.
        EXPECT_EQ(answer.error().kind, ErrorKind::Invalid);
    }
    EXPECT_EQ(json::write_compact(app.call("remote_status", "{}").value()), before);
}

TEST(RemoteCommands, rename_trims_counts_characters_and_names_an_unknown_device) {
    struct Case {
        std::string name;
        std::string device;
        std::string error;   // empty: accepted
        std::string stored;  // the name afterwards
    };
    // The limit counts characters, not bytes: 48 letters of two bytes each make 96 bytes and are
    // accepted, while a 49th is refused.
    std::string e48, e49;
    for (int index = 0; index < 48; ++index) e48 += "\u00e9";
    e49 = e48 + "\u00e9";
    std::string stored48;
    for (int index = 0; index < 48; ++index) stored48 += "\xc3\xa9";
    // The ideographic space U+3000 is trimmed like a plain one. The blank name for "nobody" is
    // refused for being empty, which shows that the name is checked before the device is looked
    // up.
    Case const cases[] = {
        {"  Pulpit phone \u3000", id_of('a'), "", "Pulpit phone"},
        {e48, id_of('a'), "", "\xc3\xa9"},
        {e49, id_of('a'), "Device name is too long (max 48 characters)", "Tablet"},
        {"   ", id_of('a'), "Device name cannot be empty", "Tablet"},
        {"   ", "nobody", "Device name cannot be empty", "Tablet"},
        {"Fine", "nobody", "No paired device with id nobody", "Tablet"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each case, so a refused rename can be recognised by the name still
        // being "Tablet".
        StartedApp app;
        pair_two(*app.state->remote);
        Told told;
        // The name is pasted into the JSON as it stands, so a case must not contain quotes or
        // backslashes.
        auto answer = app.call("remote_rename_device",
                               R"({"deviceId":")" + c.device + R"(","name":")" + c.name + R"("})");
        // Read from device a even when the call names another one, to show that a call for an
        // unknown device doesn't rename this one.
        auto const stored = app.state->remote->store().find_device(id_of('a'))->name;
        if (c.error.empty()) {
            ASSERT_TRUE(answer.ok()) << answer.error().message;
            EXPECT_TRUE(told.logged("Remote device renamed to \"" + stored + "\""));
            // A single é in the case stands for the name of 48, which is checked by its 96 bytes
            // and not by its text.
            if (c.stored == "\xc3\xa9") {
                EXPECT_EQ(stored.size(), 96u);
            } else {
                EXPECT_EQ(stored, c.stored);
            }
            EXPECT_EQ((*answer)["devices"][1]["name"], stored);
        } else {
            ASSERT_FALSE(answer.ok());
            EXPECT_EQ(answer.error().message, c.error);
            EXPECT_EQ(stored, c.stored);
        }
    }
}

// Follows the setting through the answer, the log and the file, and covers the values that mean
// "off" as well as the largest number accepted.
TEST(RemoteCommands, auto_revoke_setting_is_stored_written_and_logged) {
    struct Case {
        char const* args;
        char const* log;
        Json expected;  // the answer's auto_revoke_hours
    };
    // Zero, null and a missing value all end as null in the answer and the file, but zero is
    // logged as "0 hours" and the other two as disabled. 4294967295 is the largest 32-bit unsigned
    // number and is taken unchanged.
    Case const cases[] = {
        {R"({"hours":0})", "Remote auto-revoke set to 0 hours", nullptr},
        {R"({"hours":null})", "Remote auto-revoke disabled", nullptr},
        {R"({})", "Remote auto-revoke disabled", nullptr},
        {R"({"hours":24})", "Remote auto-revoke set to 24 hours", 24},
        {R"({"hours":4294967295})", "Remote auto-revoke set to 4294967295 hours", 4294967295u},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args);
        StartedApp app;
        Told told;
        // Something else first, so that "off" is a change that must reach the file.
        ASSERT_TRUE(app.call("remote_set_auto_revoke", R"({"hours":6})").ok());
        auto answer = app.call("remote_set_auto_revoke", c.args).value();
        EXPECT_EQ(answer["auto_revoke_hours"], c.expected);
        EXPECT_TRUE(told.logged(c.log));
        std::ifstream file(app.state->remote->paths().prefs_path);
        // The extra parentheses around the first iterator keep the line from being read as the
        // declaration of a function.
        std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Compared as a whole object, so the file may hold no other key. The parentheses are
        // needed because the macro would otherwise split its arguments at the comma inside the
        // braces.
        EXPECT_EQ(json::parse(text).value(), (Json{{"auto_revoke_hours", c.expected}}));
    }
}

TEST(RemoteCommands, a_failed_write_of_the_setting_is_reported_and_the_setting_holds) {
    StartedApp app;
    auto const prefs = app.state->remote->paths().prefs_path;
    // A folder at the path of the file makes the write fail without depending on file permissions.
    std::filesystem::create_directories(prefs);  // a folder where the file should be
    auto answer = app.call("remote_set_auto_revoke", R"({"hours":12})");
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().message.starts_with("The remote-control preferences could not be saved: "))
        << answer.error().message;
    // The new value is in force in memory although the command reports an error, so a failed save
    // doesn't roll the setting back.
    EXPECT_EQ(app.state->remote->auto_revoke_hours(), 12u);
}

// Two rules are checked apart from each other: a real change of rights ends the device's sessions,
// and the lease goes only when the device has no rights left.
TEST(RemoteCommands, role_and_permission_changes_end_sessions_and_release_a_lease_left_without_rights) {
    struct Case {
        char const* name;
        char const* command;
        char const* args;
        bool disconnected;
        bool lease_kept;
        std::vector<std::string> events;
    };
    std::string const device = id_of('a');
    // Puts the device id in front of the remaining arguments and closes the object.
    auto const args = [&](std::string const& rest) {
        return R"({"deviceId":")" + device + R"(",)" + rest + "}";
    };
    // These strings need names of their own because the cases keep plain pointers into them; a
    // temporary would be gone before the loop runs.
    std::string const to_viewer = args(R"("role":"viewer")");
    std::string const to_admin = args(R"("role":"admin")");
    std::string const same_role = args(R"("role":"operator")");
    std::string const all_off = args(
        R"("permissions":{"scripture":false,"song":false,"camera":false,"lower_third":false,"presentation":false})");
    // The array form gives the permissions by position, and the third one is the camera.
    std::string const camera_off = args(R"("permissions":[true,true,false,true,true])");
    // Equal to what the device already has, apart from a key the command doesn't know, so it must
    // count as no change.
    std::string const unchanged = args(
        R"("permissions":{"scripture":true,"song":true,"camera":true,"lower_third":true,"presentation":true,"x":1})");
    // The role change to admin and the loss of the camera both end the sessions but leave the
    // lease, and a kept lease publishes no event. Repeating the present role or permissions does
    // nothing at all.
    Case const cases[] = {
        {"demoting the holder to viewer",
         "remote_set_role",
         to_viewer.c_str(),
         true,
         false,
         {"controller.changed"}},
        {"operator to admin ends the sessions and keeps the lease",
         "remote_set_role",
         to_admin.c_str(),
         true,
         true,
         {}},
        {"the same role changes nothing", "remote_set_role", same_role.c_str(), false, true, {}},
        {"every permission off",
         "remote_set_permissions",
         all_off.c_str(),
         true,
         false,
         {"controller.changed"}},
        {"camera off (array form)", "remote_set_permissions", camera_off.c_str(), true, true, {}},
        {"the same five, an unknown key ignored",
         "remote_set_permissions",
         unchanged.c_str(),
         false,
         true,
         {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        StartedApp app;
        auto& hub = *app.state->remote;
        pair_two(hub);
        // Taken before the subscriptions, so events from acquiring the lease can't be confused
        // with those of the command.
        ASSERT_TRUE(hub.acquire_lease(device, "Tablet"));
        auto events = hub.subscribe_events();
        auto disconnects = hub.subscribe_disconnects();
        auto answer = app.call(c.command, c.args);
        ASSERT_TRUE(answer.ok()) << answer.error().message;
        // A change sends exactly one request to disconnect, and the repeated settings send none.
        EXPECT_EQ(disconnects_of(disconnects),
                  c.disconnected ? std::vector<std::string>{device} : std::vector<std::string>{});
        EXPECT_EQ(hub.lease_holder_id().has_value(), c.lease_kept);
        EXPECT_EQ(kinds_of(events), c.events);
        EXPECT_EQ((*answer)["controller_state"]["kind"], c.lease_kept ? "held" : "viewing");
        // Losing a role, a session or the lease doesn't end the pairing; revoking is what does
        // that.
        EXPECT_TRUE(hub.store().find_device(device).has_value()) << "still paired";
    }
}

TEST(RemoteCommands, role_changes_set_the_permissions_and_log_the_capitalised_role) {
    StartedApp app;
    pair_two(*app.state->remote);
    Told told;
    auto answer =
        app.call("remote_set_role", R"({"deviceId":")" + id_of('b') + R"(","role":"admin"})").value();
    // Device b comes first in the list. It began without permissions, so the full set must come
    // from the new role.
    EXPECT_EQ(answer["devices"][0]["role"], "admin");
    EXPECT_EQ(answer["devices"][0]["permissions"], json::to_value(RemotePermissions::all()));
    // The role is sent and answered as "admin", but the log writes it as "Admin".
    EXPECT_TRUE(told.logged("Remote device role updated: " + id_of('b') + " -> Admin"));
    auto unknown = app.call("remote_set_role", R"({"deviceId":"ghost","role":"viewer"})");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message, "No paired device with id ghost");
    auto permissions =
        app.call("remote_set_permissions", R"({"deviceId":"ghost","permissions":[1,1,1,1,1]})");
    ASSERT_FALSE(permissions.ok());
}

TEST(RemoteCommands, revoking_one_device_refuses_its_token_ends_its_sessions_and_tells_the_console) {
    StartedApp app;
    auto& hub = *app.state->remote;
    pair_two(hub);
    // Registered twice to stand for two open sessions of one device; the single id expected from
    // the disconnect receiver covers them both.
    hub.register_connection(id_of('a'), "Tablet");
    hub.register_connection(id_of('a'), "Tablet");
    ASSERT_TRUE(hub.acquire_lease(id_of('a'), "Tablet"));
    auto events = hub.subscribe_events();
    auto disconnects = hub.subscribe_disconnects();
    Told told;
    auto answer = app.call("remote_revoke_device", R"({"deviceId":")" + id_of('a') + R"("})").value();
    EXPECT_EQ(answer["devices"].size(), 1u);
    EXPECT_EQ(answer["controller_state"]["kind"], "viewing");
    EXPECT_EQ(kinds_of(events), std::vector<std::string>{"controller.changed"});
    EXPECT_EQ(disconnects_of(disconnects), std::vector<std::string>{id_of('a')});
    // The hash stored at pairing is used, so this fails to match because the device is gone, not
    // because the value was wrong from the start.
    EXPECT_EQ(hub.store().authenticate(std::string(64, 'a')).outcome, TokenCheck::Unknown);
    EXPECT_EQ(told.device_events, std::vector<std::string>{"revoked Tablet"});
    EXPECT_TRUE(told.logged("Remote device revoked: " + id_of('a')));

    // An unknown id is no error: logged, nothing sent.
    auto again = app.call("remote_revoke_device", R"({"deviceId":"ghost"})");
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(told.logged("Remote device revoked: ghost"));
    // The receiver was emptied above, so anything found here would come from the second call.
    EXPECT_TRUE(disconnects_of(disconnects).empty());
    EXPECT_EQ(told.device_events.size(), 1u);
}

// Runs once with nothing paired and once with 70 devices, so both the empty store and a long list
// go through the same checks.
TEST(RemoteCommands, revoke_all_empties_the_store_and_the_connections_and_releases_the_lease) {
    for (std::size_t count : {0u, 70u}) {
        SCOPED_TRACE(count);
        StartedApp app;
        auto& hub = *app.state->remote;
        for (std::size_t index = 0; index < count; ++index) {
            char hex[33];
            // 32 hexadecimal digits with leading zeros and the closing nul fill the 33 bytes.
            // Index 1 gives 31 zeros and a 1, the id that takes the lease below.
            std::snprintf(hex, sizeof hex, "%032zx", index);
            hub.store().insert_device(
                {.id = hex, .name = "Phone", .token_hash = std::string(64, 'c'), .paired_at = index});
            hub.register_connection(hex, "Phone");
        }
        if (count > 0) {
            ASSERT_TRUE(hub.acquire_lease(std::string(31, '0') + "1", "Phone"));
        }
        Told told;
        auto answer = app.call("remote_revoke_all", "{}").value();
        EXPECT_EQ(answer["devices"], Json::array());
        EXPECT_TRUE(hub.list_connections().empty());
        EXPECT_FALSE(hub.lease_holder_id().has_value());
        EXPECT_TRUE(told.logged("All remote devices revoked (" + std::to_string(count) + " total)"));
        // Revoking all is told in one log line with the total, without an event for each device.
        EXPECT_TRUE(told.device_events.empty());
        // The file is read back even for a count of zero: the command must write an empty list
        // there too, and not leave the file out.
        std::ifstream file(hub.paths().devices_path);
        std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(json::parse(text).value(), Json::array()) << "an empty list is written";
    }
}

// The first half claims control while no device holds it and must leave no trace; the second half
// repeats it with a holder.
TEST(RemoteCommands, claiming_control_raises_the_revision_by_two_only_when_a_device_holds_it) {
    StartedApp app;
    auto& hub = *app.state->remote;
    pair_two(hub);
    Told told;
    auto const start = hub.current_revision();
    ASSERT_TRUE(app.call("remote_claim_control", "{}").ok());
    EXPECT_EQ(hub.current_revision(), start);
    EXPECT_FALSE(told.logged("Desktop reclaims remote controller lease"));

    // The starting revision was read before this, so the exact sum below also shows that acquiring
    // the lease here adds no revision of its own.
    ASSERT_TRUE(hub.acquire_lease(id_of('a'), "Tablet"));
    auto events = hub.subscribe_events();
    auto answer = app.call("remote_claim_control", "{}").value();
    // One step for each of the two events: from 5, controller.changed takes 6 and operator.notice
    // takes 7.
    EXPECT_EQ(hub.current_revision(), start + 2);
    EXPECT_EQ(answer["revision"], start + 2);
    EXPECT_EQ(kinds_of(events), (std::vector<std::string>{"controller.changed", "operator.notice"}));
    EXPECT_EQ(answer["controller_state"]["kind"], "viewing");
    EXPECT_TRUE(told.logged("Desktop reclaims remote controller lease"));
}

// Asks for the status twice with the same idle devices, first with remote control off and then on,
// to show that the status call removes them in the second state.
TEST(RemoteCommands, status_while_on_runs_and_announces_the_idle_pass) {
    StartedApp app;
    auto& hub = *app.state->remote;
    pair_two(hub);
    // The devices carry pairing times of 10 and 20, far in the past, so a limit of two hours makes
    // both of them idle.
    ASSERT_TRUE(app.call("remote_set_auto_revoke", R"({"hours":2})").ok());
    Told told;
    auto off = app.call("remote_status", "{}").value();
    EXPECT_EQ(off["devices"].size(), 2u) << "no pass while off";
    hub.set_enabled(true);
    auto on = app.call("remote_status", "{}").value();
    hub.set_enabled(false);
    EXPECT_EQ(on["devices"], Json::array());
    // The names come in the order of the device list, the later pairing first, in the events and
    // in the log line alike.
    EXPECT_EQ(told.device_events, (std::vector<std::string>{"auto_revoked Viewer", "auto_revoked Tablet"}));
    EXPECT_TRUE(told.logged("Auto-revoked idle remote devices: Viewer, Tablet"));
    EXPECT_EQ(on["pairing_code"].get<std::string>().size(), 8u);
    EXPECT_EQ(json::write_compact(on).find("token_hash"), std::string::npos);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The phone-camera names of the console events, in the order they came.
struct CameraEvents {
    // Guards the names in the same way as in Told, because the callback may run on another thread.
    std::mutex mutex;
    std::vector<std::string> names;
    // Keeps just the events whose name begins with "phone-camera", which covers
    // "phone-cameras-changed" as well as "phone-camera-stop".
    Subscription subscription = event_bus().subscribe([this](std::string_view name, Json const&) {
        std::lock_guard lock(mutex);
        if (name.starts_with("phone-camera")) names.emplace_back(name);
    });
    // Hands over the names and leaves the list empty under one lock, so no event can be lost or
    // counted twice between the two steps.
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return std::exchange(names, {});
    }
};

// Registers a camera directly, without a phone. For "cam1" the camera is called
// "phone-camera-cam1", while "cam1" alone stays the id of the phone. The owner is the paired
// device whose rights the camera depends on.
void start_camera(RemoteHub& hub, std::string const& owner, std::string const& id) {
    ASSERT_EQ(hub.phone_cameras().start({.device_id = "phone-camera-" + id,
                                         .phone_device_id = id,
                                         .device_name = id,
                                         .owner_device_id = owner,
                                         .orientation = std::nullopt}),
              PhoneCameraRegistry::StartOutcome::Stored);
}

TEST(remote_camera_commands, relays_name_the_camera_as_the_console_knows_it) {
    StartedApp app;
    auto& hub = *app.state->remote;
    pair_two(hub);
    start_camera(hub, id_of('a'), "cam1");
    auto events = hub.subscribe_events();
    // The id of the phone is not accepted in place of the camera's name, though a camera for that
    // phone is running.
    auto missing = app.call("phone_camera_answer", R"({"deviceId":"cam1","sdp":"v=0","target":"operator"})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "No active phone camera cam1");
    auto sent = app.call("phone_camera_answer",
                         R"({"deviceId":"phone-camera-cam1","sdp":"v=0","target":"operator"})");
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    EXPECT_EQ(*sent, Json(nullptr));
    ASSERT_TRUE(
        app.call(
               "phone_camera_ice",
               R"({"deviceId":"phone-camera-cam1","candidate":"c","sdpMid":"0","sdpMLineIndex":0,"target":"operator"})")
            .ok());
    ASSERT_TRUE(
        app.call("phone_camera_presentation", R"({"deviceId":"phone-camera-cam1","presentation":[1,2]})")
            .ok());
    // There is one camera.answer, so the refused call with the short id published nothing.
    EXPECT_EQ(kinds_of(events),
              (std::vector<std::string>{"camera.answer", "camera.ice", "camera.presentation"}));
    EXPECT_FALSE(app.call("phone_camera_ice", R"({"deviceId":"phone-camera-cam1","candidate":"c"})").ok())
        << "every argument is required";
    // The list gives the name, the camera id and the orientation, and leaves out the owner and the
    // phone's own id.
    auto list = app.call("list_phone_cameras", "{}").value();
    EXPECT_EQ(list,
              json::parse(R"([{"device_id":"phone-camera-cam1","device_name":"cam1","orientation":null}])")
                  .value());
}

// Both cameras belong to the operator, so each case shows what a change to that one device does to
// everything it owns.
TEST(remote_camera_commands, losing_the_camera_permission_or_the_pairing_stops_the_cameras) {
    struct Case {
        char const* name;
        char const* command;
        std::string args;
        std::vector<std::string> events;
    };
    std::string const device = id_of('a');
    // The change of the list is announced once, followed by one stop for each camera.
    std::vector<std::string> const stopped_two = {"phone-cameras-changed", "phone-camera-stop",
                                                  "phone-camera-stop"};
    // The case that keeps the camera drops another permission instead: its sessions end like the
    // others, but both cameras go on.
    Case const cases[] = {
        {"camera off", "remote_set_permissions",
         R"({"deviceId":")" + device + R"(","permissions":[true,true,false,true,true]})", stopped_two},
        {"to viewer", "remote_set_role", R"({"deviceId":")" + device + R"(","role":"viewer"})", stopped_two},
        {"camera kept",
         "remote_set_permissions",
         R"({"deviceId":")" + device + R"(","permissions":[false,true,true,true,true]})",
         {}},
        {"revoked", "remote_revoke_device", R"({"deviceId":")" + device + R"("})", stopped_two},
        {"all revoked", "remote_revoke_all", "{}", stopped_two},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        StartedApp app;
        auto& hub = *app.state->remote;
        pair_two(hub);
        start_camera(hub, device, "one");
        start_camera(hub, device, "two");
        // Created after the cameras have started, so their start isn't among the names compared.
        CameraEvents heard;
        auto disconnects = hub.subscribe_disconnects();
        ASSERT_TRUE(app.call(c.command, c.args).ok());
        EXPECT_EQ(heard.taken(), c.events);
        EXPECT_EQ(hub.phone_cameras().list().size(), c.events.empty() ? 2u : 0u);
        EXPECT_FALSE(disconnects_of(disconnects).empty()) << "its sessions end";
    }
}

// The cameras have different owners, which shows that switching off isn't limited to one device.
// The announcement still comes once, ahead of both stops.
TEST(remote_camera_commands, switching_the_remote_control_off_stops_every_camera) {
    StartedApp app;
    auto& hub = *app.state->remote;
    pair_two(hub);
    start_camera(hub, id_of('a'), "one");
    start_camera(hub, id_of('b'), "two");
    CameraEvents heard;
    ASSERT_TRUE(app.call("remote_disable", "{}").ok());
    EXPECT_EQ(heard.taken(),
              (std::vector<std::string>{"phone-cameras-changed", "phone-camera-stop", "phone-camera-stop"}));
    EXPECT_TRUE(hub.phone_cameras().list().empty());
}

}  // namespace
}  // namespace qv
