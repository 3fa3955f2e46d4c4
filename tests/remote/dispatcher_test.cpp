// The dispatcher: the checks of every method, by name, under each refusal, which check wins,
// and the lease methods with what they publish.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "../support/temp_folder.hpp"
#include "fake_sources.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_methods.hpp"

namespace qv {
namespace {

// Runs every method of the table against a hub that is ready to accept it, then spoils one
// condition at a time and compares the answer with a list kept separately from the table.
// DispatchSetup builds that ready state: remote control on, the phone paired, the lease held and
// the revision at 1. The later tests take the order of the checks, the lease methods with their
// events, and the snapshot. Commands carry the device record as it was when the phone connected,
// while the tests change the one in the store, so the answers show which of the two counts.
constexpr char const* DEVICE = "0123456789abcdef0123456789abcdef";
constexpr char const* OTHER = "fedcba9876543210fedcba9876543210";
constexpr std::uint64_t DISPATCH_T0 = 1'700'000'000;

// What the protocol says of each method, by its wire name and written out independently
// of the method table: whether the revision and the lease are checked, whether a
// permission is needed, and what it answers to a null payload when every check passes,
// with sources that have no Bible store or display behind them ("not available").
enum class DispatchChecks { None, RevisionAndLease };
struct DispatchExpectation {
    // The key that joins a row to the method table, so it must match the wire name exactly.
    std::string_view name;
    DispatchChecks checks;
    // Tells whether a null payload is refused for want of a permission. It is false for
    // remote.request_control, which has a refusal of its own, and for camera.offer and camera.ice,
    // which complain of the null payload first and are refused for the permission only when their
    // payload is well formed.
    bool needs_permission;
    // In the form that outcome() produces: "ok", or the code and the message joined by a colon and
    // a space.
    std::string_view handler_outcome;
};
// clang-format off
constexpr DispatchExpectation DISPATCH_EXPECTATIONS[] = {
    {"remote.pair", DispatchChecks::None, false, "not_implemented: This action is not available on this device"},
    {"remote.authenticate", DispatchChecks::None, false, "not_implemented: This action is not available on this device"},
    {"remote.request_control", DispatchChecks::RevisionAndLease, false, "ok"},
    {"remote.release_control", DispatchChecks::RevisionAndLease, false, "ok"},
    {"remote.renew_lease", DispatchChecks::RevisionAndLease, false, "ok"},
    {"snapshot.get", DispatchChecks::None, false, "ok"},
    {"bible.versions", DispatchChecks::None, false, "ok"},
    {"bible.books", DispatchChecks::None, false, "not_implemented: This action is not available on this device"},
    {"bible.chapters", DispatchChecks::None, false, "not_implemented: This action is not available on this device"},
    {"bible.verse_numbers", DispatchChecks::None, false, "not_implemented: This action is not available on this device"},
    {"bible.chapter", DispatchChecks::None, false, "command_failed: Missing book/chapter/version"},
    {"bible.search", DispatchChecks::None, false, "command_failed: Missing query/version"},
    {"bible.stage", DispatchChecks::RevisionAndLease, true, "stage_failed: Missing verse reference"},
    {"bible.go_live", DispatchChecks::RevisionAndLease, true, "go_live_failed: Missing verse reference"},
    {"bible.stage_next", DispatchChecks::RevisionAndLease, true, "no_next_verse: No next/previous verse"},
    {"bible.go_live_next", DispatchChecks::RevisionAndLease, true, "no_next_verse: No next/previous verse"},
    {"bible.stage_previous", DispatchChecks::RevisionAndLease, true, "no_next_verse: No next/previous verse"},
    {"bible.go_live_previous", DispatchChecks::RevisionAndLease, true, "no_next_verse: No next/previous verse"},
    {"bible.add_to_service", DispatchChecks::RevisionAndLease, true, "add_to_service_failed: Missing verse reference"},
    {"scene.apply", DispatchChecks::RevisionAndLease, true, "missing_scene_id: Missing scene_id"},
    {"display.go_live", DispatchChecks::RevisionAndLease, true, "not_implemented: This action is not available on this device"},
    {"display.stage_next", DispatchChecks::RevisionAndLease, true, "not_implemented: This action is not available on this device"},
    {"display.stage_previous", DispatchChecks::RevisionAndLease, true, "not_implemented: This action is not available on this device"},
    {"display.clear_live", DispatchChecks::RevisionAndLease, true, "not_implemented: This action is not available on this device"},
    {"display.clear_all", DispatchChecks::RevisionAndLease, true, "not_implemented: This action is not available on this device"},
    {"display.blackout", DispatchChecks::RevisionAndLease, true, "blackout_failed: This action is not available on this device"},
    {"display.logo_toggle", DispatchChecks::RevisionAndLease, true, "settings_failed: Failed to save logo settings"},
    {"timer.stage", DispatchChecks::RevisionAndLease, true, "missing_payload: Missing timer payload"},
    {"timer.go_live", DispatchChecks::RevisionAndLease, true, "missing_payload: Missing timer payload"},
    {"timer.toggle", DispatchChecks::RevisionAndLease, true, "not_implemented: This action is not available on this device"},
    {"service.list", DispatchChecks::None, false, "ok"},
    {"studio.list", DispatchChecks::None, false, "ok"},
    {"studio.stage", DispatchChecks::RevisionAndLease, true, "studio_failed: Missing slide payload"},
    {"studio.go_live", DispatchChecks::RevisionAndLease, true, "studio_failed: Missing slide payload"},
    {"songs.search", DispatchChecks::None, false, "missing_payload: Missing song search query"},
    {"song.lines", DispatchChecks::None, false, "missing_payload: Missing song id"},
    {"song.stage", DispatchChecks::RevisionAndLease, true, "song_failed: Missing song payload"},
    {"song.go_live", DispatchChecks::RevisionAndLease, true, "song_failed: Missing song payload"},
    {"lower_third.templates", DispatchChecks::None, false, "ok"},
    {"lower_third.show", DispatchChecks::RevisionAndLease, true, "missing_payload: Missing lower-third payload"},
    {"lower_third.hide", DispatchChecks::RevisionAndLease, true, "not_implemented: This action is not available on this device"},
    {"camera.start", DispatchChecks::None, true, "missing_payload: Missing camera start payload"},
    {"camera.stop", DispatchChecks::None, true, "ok"},
    {"camera.offer", DispatchChecks::None, false, "missing_payload: Missing camera offer payload"},
    {"camera.answer", DispatchChecks::None, false, "ok"},
    {"camera.ice", DispatchChecks::None, false, "missing_payload: Missing camera ICE payload"},
};
// clang-format on

enum class Refusal { Disabled, StaleRevision, MissingPermission, NoLease, NoLongerPaired };

// The hub is built from the folder and the clock, so both are declared before it.
struct DispatchSetup {
    testing::TempFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DISPATCH_T0);
    std::shared_ptr<RemoteHub> hub = RemoteHub::load(RemotePaths::in(folder.path()), clock);
    testing::FakeSources sources;
    // The record as the phone's session knows it. Tests change a copy and insert that into the
    // store, leaving this one with its full permissions, so a refusal for a missing permission can
    // only come from the stored record.
    StoredDevice device = testing::operator_phone(DEVICE);

    DispatchSetup() {
        hub->set_enabled(true);
        hub->store().insert_device(device);
        hub->acquire_lease(DEVICE, "Phone");
        // Raises the revision from 0 to 1, the "current 1" in the stale answers. Taking the lease
        // on the line before does not count.
        hub->publish_remote_change(RemoteEventKind::LogoChanged, Json{{"logo", true}}, std::nullopt);
    }

    // Sends a null payload, so a method that passes its checks goes on to show how its handler
    // treats an empty request. No expected revision means that the revision is not compared.
    RemoteResponse run(std::string_view name, std::optional<std::uint64_t> expected) {
        auto const method = remote_method_from_name(name);
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns one. An unknown name therefore carries on, with the method
        // given by value_or below, after the failure has been recorded.
        EXPECT_TRUE(method.has_value()) << name << " is no method of the table";
        RemoteCommand command{.command_id = "c." + std::string(name),
                              .type = std::string(name),
                              .payload = Json(nullptr),
                              .expected_revision = expected,
                              .method = method.value_or(RemoteMethod::RemotePair)};
        // Passes the member and not the stored record, as a session would that has been open since
        // before the operator's change.
        return dispatch_remote_command(*hub, sources, device, command).value();
    }
};

// A refused response must carry an error, as it is dereferenced without a check.
std::string outcome(RemoteResponse const& response) {
    if (response.ok) return "ok";
    return response.error->code + ": " + response.error->message;
}

// Returns a pointer into the constant list, valid for the whole run, or null for a name without a
// row; callers have to test for null.
DispatchExpectation const* dispatch_expectation(std::string_view name) {
    for (auto const& expectation : DISPATCH_EXPECTATIONS)
        if (expectation.name == name) return &expectation;
    return nullptr;
}

TEST(RemoteDispatcher, the_expectations_name_every_method_of_the_table_once) {
    std::set<std::string_view> table_names;
    for (RemoteMethodInfo const& info : remote_method_table()) {
        table_names.insert(info.wire_name);
        EXPECT_NE(dispatch_expectation(info.wire_name), nullptr) << info.wire_name << " has no expectation";
    }
    // A set, so a name listed twice would vanish here unnoticed. That is why the size of the list
    // is compared with the size of the set at the end.
    std::set<std::string_view> expected_names;
    for (auto const& expectation : DISPATCH_EXPECTATIONS) expected_names.insert(expectation.name);
    EXPECT_EQ(expected_names, table_names);
    EXPECT_EQ(std::size(DISPATCH_EXPECTATIONS), expected_names.size()) << "a method is listed twice";
}

TEST(RemoteDispatcher, every_method_under_every_refusal) {
    for (RemoteMethodInfo const& info : remote_method_table()) {
        std::string_view const name = info.wire_name;
        DispatchExpectation const* method = dispatch_expectation(name);
        if (method == nullptr) continue;  // reported by the test above
        for (auto refusal : {Refusal::Disabled, Refusal::StaleRevision, Refusal::MissingPermission,
                             Refusal::NoLease, Refusal::NoLongerPaired}) {
            SCOPED_TRACE(std::string(name) + " refusal " + std::to_string(static_cast<int>(refusal)));
            // Built anew for every pair of method and refusal, because both the refusal and a
            // method that succeeds change the hub.
            DispatchSetup setup;
            std::optional<std::uint64_t> expected_revision = setup.hub->current_revision();
            // Starts as the handler's own answer and is replaced only where the refusal applies to
            // the method. A method that does not check a condition must therefore answer as if
            // nothing were wrong.
            std::string expected(method->handler_outcome);
            bool const checked = method->checks == DispatchChecks::RevisionAndLease;
            bool const requests_control = name == "remote.request_control";
            switch (refusal) {
                case Refusal::Disabled:
                    // Applies to every method without exception, the reading ones included.
                    setup.hub->set_enabled(false);
                    expected = "remote_disabled: Remote Control is disabled on the operator machine";
                    break;
                case Refusal::StaleRevision:
                    expected_revision = 999;
                    // Methods without the revision check ignore the 999 and go on to their
                    // handler.
                    if (checked) expected = "stale_revision: Revision mismatch (expected 999, current 1)";
                    break;
                case Refusal::MissingPermission: {
                    auto device = setup.device;
                    device.permissions = {};
                    // Inserting a device with an id already in the store replaces its record, so
                    // this takes the permissions away from the paired phone.
                    setup.hub->store().insert_device(device);
                    // Requesting control needs at least one permission of any kind, so it has its
                    // own message. Releasing and renewing need none and still succeed for a phone
                    // that holds the lease.
                    if (requests_control)
                        expected =
                            "forbidden: This device has no control permissions \u2014 the operator must "
                            "grant one first";
                    else if (method->needs_permission)
                        expected =
                            "forbidden: This device is not granted that permission \u2014 ask the operator "
                            "to allow it";
                    break;
                }
                case Refusal::NoLease:
                    // The lease is given up first, since the other phone could not take it while
                    // this one held it.
                    setup.hub->release_lease(DEVICE);
                    setup.hub->acquire_lease(OTHER, "Other");
                    // A request for control cannot be refused for lacking the lease it asks for,
                    // so it meets the other holder instead. Other methods that check the lease are
                    // told to request control first.
                    if (requests_control)
                        expected = "lease_busy: Another device holds control";
                    else if (checked)
                        expected = "lease_required: No controller lease \u2014 request control first";
                    break;
                case Refusal::NoLongerPaired:
                    // Applies to every method as well, even those that check neither revision nor
                    // lease, because the phone is looked up in the store for each command.
                    setup.hub->store().revoke(DEVICE);
                    expected = "forbidden: This device is no longer paired";
                    break;
            }
            // Read after the refusal has been arranged, so that changes made by the set-up itself
            // are not mistaken for something the command published.
            auto const before = setup.hub->current_revision();
            auto response = setup.run(name, expected_revision);
            EXPECT_EQ(outcome(response), expected);
            EXPECT_EQ(response.command_id, "c." + std::string(name));
            if (!response.ok) {
                EXPECT_EQ(setup.hub->current_revision(), before) << "a refusal publishes nothing";
                // The response to a refusal still reports the current revision.
                EXPECT_EQ(response.revision, before);
            }
        }
    }
}

TEST(RemoteDispatcher, which_check_wins) {
    // The fields describe the state of the hub and the phone, so a check fails where its field is
    // false; stale is the other way round and fails where it is true.
    struct Case {
        char const* name;
        bool enabled;
        bool paired;
        bool stale;
        bool permission;
        bool lease;
        char const* expected_code;
    };
    // Each row repairs the condition that decided the row before and leaves the later ones broken,
    // so the code that comes back names the first check to fail. Row three, for instance, is
    // enabled and paired but has a stale revision, no permission and no lease, and answers
    // stale_revision.
    Case const cases[] = {
        {"disabled beats everything", false, false, true, false, false, "remote_disabled"},
        {"not paired beats the revision", true, false, true, false, false, "forbidden"},
        {"the revision beats the permission", true, true, true, false, false, "stale_revision"},
        {"the permission beats the lease", true, true, false, false, false, "forbidden"},
        {"then the lease", true, true, false, true, false, "lease_required"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        DispatchSetup setup;
        setup.hub->set_enabled(c.enabled);
        auto device = setup.device;
        device.permissions = c.permission ? RemotePermissions::all() : RemotePermissions{};
        // Has to come before the revoke: inserting the device afterwards would pair it again.
        setup.hub->store().insert_device(device);
        if (!c.paired) setup.hub->store().revoke(DEVICE);
        if (!c.lease) setup.hub->release_lease(DEVICE);
        // bible.go_live is used because it goes through all the checks: revision, permission and
        // lease. The current revision is read only now, after the changes above.
        auto response = setup.run("bible.go_live", c.stale ? 999 : setup.hub->current_revision());
        ASSERT_FALSE(response.ok);
        EXPECT_EQ(response.error->code, c.expected_code);
    }
}

TEST(RemoteDispatcher, request_control_granted_counts_two_and_answers_after_both) {
    DispatchSetup setup;
    setup.hub->release_lease(DEVICE);
    auto device = setup.device;
    // The fields not named keep their default of false.
    device.permissions = {.song = true};  // any one permission is enough
    setup.hub->store().insert_device(device);
    // Subscribed after the lease was released, so the queue starts with the request's own events.
    auto receiver = setup.hub->subscribe_events();
    auto const before = setup.hub->current_revision();
    auto response = setup.run("remote.request_control", std::nullopt);
    ASSERT_TRUE(response.ok) << outcome(response);
    // The grant publishes two events, each raising the revision by one, and the answer carries the
    // second number. A phone that compares it with the events it received finds nothing in
    // between.
    EXPECT_EQ(response.revision, before + 2);
    // The lease ends 600 seconds after the clock's reading: 1700000000 gives 1700000600.
    EXPECT_EQ(json::write_compact(*response.result),
              R"({"controller_state":{"device_id":"0123456789abcdef0123456789abcdef","device_name":"Phone",)"
              R"("expires_at":1700000600,"kind":"held"}})");
    std::vector<std::string> kinds;
    for (auto received = receiver.try_next(); !received.empty(); received = receiver.try_next()) {
        auto event = json::parse(received.message->text).value();
        kinds.push_back(event["kind"].get<std::string>() + "@" +
                        std::to_string(event["revision"].get<int>()));
        // The key is absent altogether, so the events do not name the asking phone as their
        // source. Renewing the lease does, as the next test but one shows.
        EXPECT_FALSE(event.contains("source_device_id"));
        if (event["kind"] == "operator.notice") {
            EXPECT_EQ(event["payload"]["message"], "Phone is now controlling the presentation");
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"controller.changed@" + std::to_string(before + 1),
                                               "operator.notice@" + std::to_string(before + 2)}));
}

TEST(RemoteDispatcher, request_control_refused_publishes_nothing) {
    DispatchSetup setup;
    setup.hub->release_lease(DEVICE);
    setup.hub->acquire_lease(OTHER, "Other");
    // Watches the queue as well as the revision, because an event sent out without raising the
    // count would leave the revision looking right.
    auto receiver = setup.hub->subscribe_events();
    auto const before = setup.hub->current_revision();
    auto response = setup.run("remote.request_control", std::nullopt);
    EXPECT_EQ(outcome(response), "lease_busy: Another device holds control");
    EXPECT_EQ(setup.hub->current_revision(), before);
    EXPECT_TRUE(receiver.try_next().empty());
}

TEST(RemoteDispatcher, release_and_renew) {
    DispatchSetup setup;
    auto receiver = setup.hub->subscribe_events();
    // Moved 100 seconds into the lease, so that a renewal counted from now can be told from one
    // added to the old end: the lease then ends at 100 + 600 = 700 seconds, not at 1200.
    setup.clock->set(DISPATCH_T0 + 100);
    auto renewed = setup.run("remote.renew_lease", std::nullopt);
    // The set-up left the revision at 1, so the single event of the renewal makes it 2 and the
    // release below makes it 3.
    EXPECT_EQ(response_to_text(renewed),
              R"({"command_id":"c.remote.renew_lease","ok":true,"revision":2,"result":{"renewed":true}})");
    EXPECT_EQ(setup.hub->lease_snapshot()->expires_at, DISPATCH_T0 + 700);
    auto renew_event = json::parse(receiver.try_next().message->text).value();
    EXPECT_EQ(renew_event["source_device_id"], DEVICE);

    // The answer has no result member at all, unlike the renewal's, because a release has nothing
    // to report.
    auto released = setup.run("remote.release_control", std::nullopt);
    EXPECT_EQ(response_to_text(released),
              R"({"command_id":"c.remote.release_control","ok":true,"revision":3})");
    EXPECT_FALSE(setup.hub->lease_snapshot().has_value());
    // Read from the same queue as the renewal's event. Finding the release next shows that the
    // renewal published only one.
    auto release_event = json::parse(receiver.try_next().message->text).value();
    EXPECT_EQ(json::write_compact(release_event["payload"]), R"({"controller_state":{"kind":"viewing"}})");
}

TEST(RemoteDispatcher, snapshot_get_uses_the_current_record_and_its_own_revision) {
    DispatchSetup setup;
    auto device = setup.device;
    device.role = RemoteRole::Admin;
    device.permissions = {.camera = true};
    // Replaces the stored record only. The command still carries the old one, with the operator
    // role, so "admin" in the answer must come from the store.
    setup.hub->store().insert_device(device);  // changed by the operator after the handshake
    auto response = setup.run("snapshot.get", std::nullopt);
    ASSERT_TRUE(response.ok);
    // The number appears twice, on the response and inside the snapshot, and the two must agree
    // for a phone to know which events follow the snapshot.
    EXPECT_EQ(response.revision, (*response.result)["revision"].get<std::uint64_t>());
    EXPECT_EQ((*response.result)["role"], "admin");
    EXPECT_EQ((*response.result)["permissions"]["camera"], true);
    EXPECT_EQ((*response.result)["permissions"]["scripture"], false);

    // Another phone holds control: the reader still finds its own id beside the holder's.
    std::string const other = "fedcba9876543210fedcba9876543210";
    setup.hub->release_lease(DEVICE);
    ASSERT_TRUE(setup.hub->acquire_lease(other, "Tablet"));
    // Copied out of the response, which is a temporary and gone at the end of the statement; a
    // reference would be left dangling.
    auto held = *setup.run("snapshot.get", std::nullopt).result;
    // Despite its name this holds the id of the phone that asked, not of the one in control, which
    // is found in controller_state. It stays the same after the lease has been released.
    EXPECT_EQ(held["controller_device_id"], DEVICE);
    EXPECT_EQ(held["controller_state"]["device_id"], other);
    setup.hub->release_lease(other);
    EXPECT_EQ((*setup.run("snapshot.get", std::nullopt).result)["controller_device_id"], DEVICE);
}

}  // namespace
}  // namespace qv
