// The dispatcher: the checks of all 46 methods under each refusal, which check wins,
// and the lease methods with what they publish.
#include <gtest/gtest.h>

#include <set>

#include "../support/temp_folder.hpp"
#include "fake_sources.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {
namespace {

constexpr char const* DEVICE = "0123456789abcdef0123456789abcdef";
constexpr char const* OTHER = "fedcba9876543210fedcba9876543210";
constexpr std::uint64_t DISPATCH_T0 = 1'700'000'000;

// The protocol's lists, written out independently of the method table.
std::set<int> const CONTROL = {2,  3,  4,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                               24, 25, 26, 27, 28, 29, 32, 33, 36, 37, 39, 40, 41, 42};
std::set<int> const CAMERA_START_STOP = {41, 42};
bool needs_permission(int method) {
    return (method >= 12 && method <= 29) || method == 32 || method == 33 || method == 36 || method == 37 ||
           (method >= 39 && method <= 42);
}

enum class Refusal { Disabled, StaleRevision, MissingPermission, NoLease, NoLongerPaired };

struct DispatchSetup {
    testing::TempFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DISPATCH_T0);
    std::shared_ptr<RemoteHub> hub = RemoteHub::load(RemotePaths::in(folder.path()), clock);
    testing::FakeSources sources;
    StoredDevice device = testing::operator_phone(DEVICE);

    DispatchSetup() {
        hub->set_enabled(true);
        hub->store().insert_device(device);
        hub->acquire_lease(DEVICE, "Phone");
        hub->publish_remote_change(RemoteEventKind::LogoChanged, Json{{"logo", true}}, std::nullopt);
    }

    RemoteResponse run(int method, std::optional<std::uint64_t> expected) {
        RemoteCommand command{.command_id = "c" + std::to_string(method),
                              .type = std::string(remote_method_name(static_cast<RemoteMethod>(method))),
                              .payload = Json(nullptr),
                              .expected_revision = expected,
                              .method = static_cast<RemoteMethod>(method)};
        return dispatch_remote_command(*hub, sources, device, command).value();
    }
};

std::string outcome(RemoteResponse const& response) {
    if (response.ok) return "ok";
    return response.error->code + ": " + response.error->message;
}

// What a method answers to a null payload when every check passes, with sources that
// have no Bible store or display behind them ("not available").
std::string handler_outcome(int method) {
    switch (method) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            return "ok";
        case 10:
            return "command_failed: Missing book/chapter/version";
        case 11:
            return "command_failed: Missing query/version";
        case 12:
            return "stage_failed: Missing verse reference";
        case 13:
            return "go_live_failed: Missing verse reference";
        case 14:
        case 15:
        case 16:
        case 17:
            return "no_next_verse: No next/previous verse";
        case 18:
            return "add_to_service_failed: Missing verse reference";
        case 19:
            return "missing_scene_id: Missing scene_id";
        case 25:
            return "blackout_failed: This action is not available on this device";
        case 26:
            return "settings_failed: Failed to save logo settings";
        case 27:
        case 28:
            return "missing_payload: Missing timer payload";
        case 30:
        case 31:
            return "ok";
        case 32:
        case 33:
            return "studio_failed: Missing slide payload";
        case 34:
            return "missing_payload: Missing song search query";
        case 35:
            return "missing_payload: Missing song id";
        case 36:
        case 37:
            return "song_failed: Missing song payload";
        case 38:
            return "ok";
        case 39:
            return "missing_payload: Missing lower-third payload";
        case 41:
            return "missing_payload: Missing camera start payload";
        case 43:
            return "missing_payload: Missing camera offer payload";
        case 45:
            return "missing_payload: Missing camera ICE payload";
        case 42:
        case 44:
            return "ok";
        default:
            return "not_implemented: This action is not available on this device";
    }
}

TEST(RemoteDispatcher, every_method_under_every_refusal) {
    for (int method = 0; method < 46; ++method) {
        for (auto refusal : {Refusal::Disabled, Refusal::StaleRevision, Refusal::MissingPermission,
                             Refusal::NoLease, Refusal::NoLongerPaired}) {
            SCOPED_TRACE("method " + std::to_string(method) + " refusal " +
                         std::to_string(static_cast<int>(refusal)));
            DispatchSetup setup;
            std::optional<std::uint64_t> expected_revision = setup.hub->current_revision();
            std::string expected = handler_outcome(method);
            bool const checked = CONTROL.contains(method) && !CAMERA_START_STOP.contains(method);
            switch (refusal) {
                case Refusal::Disabled:
                    setup.hub->set_enabled(false);
                    expected = "remote_disabled: Remote Control is disabled on the operator machine";
                    break;
                case Refusal::StaleRevision:
                    expected_revision = 999;
                    if (checked) expected = "stale_revision: Revision mismatch (expected 999, current 1)";
                    break;
                case Refusal::MissingPermission: {
                    auto device = setup.device;
                    device.permissions = {};
                    setup.hub->store().insert_device(device);
                    if (method == 2)
                        expected =
                            "forbidden: This device has no control permissions \u2014 the operator must "
                            "grant one first";
                    else if (needs_permission(method))
                        expected =
                            "forbidden: This device is not granted that permission \u2014 ask the operator "
                            "to allow it";
                    break;
                }
                case Refusal::NoLease:
                    setup.hub->release_lease(DEVICE);
                    setup.hub->acquire_lease(OTHER, "Other");
                    if (method == 2)
                        expected = "lease_busy: Another device holds control";
                    else if (checked)
                        expected = "lease_required: No controller lease \u2014 request control first";
                    break;
                case Refusal::NoLongerPaired:
                    setup.hub->store().revoke(DEVICE);
                    expected = "forbidden: This device is no longer paired";
                    break;
            }
            auto const before = setup.hub->current_revision();
            auto response = setup.run(method, expected_revision);
            EXPECT_EQ(outcome(response), expected);
            EXPECT_EQ(response.command_id, "c" + std::to_string(method));
            if (!response.ok) {
                EXPECT_EQ(setup.hub->current_revision(), before) << "a refusal publishes nothing";
                EXPECT_EQ(response.revision, before);
            }
        }
    }
}

TEST(RemoteDispatcher, which_check_wins) {
    struct Case {
        char const* name;
        bool enabled;
        bool paired;
        bool stale;
        bool permission;
        bool lease;
        char const* expected_code;
    };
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
        setup.hub->store().insert_device(device);
        if (!c.paired) setup.hub->store().revoke(DEVICE);
        if (!c.lease) setup.hub->release_lease(DEVICE);
        auto response = setup.run(13 /* bible.go_live */, c.stale ? 999 : setup.hub->current_revision());
        ASSERT_FALSE(response.ok);
        EXPECT_EQ(response.error->code, c.expected_code);
    }
}

TEST(RemoteDispatcher, request_control_granted_counts_two_and_answers_after_both) {
    DispatchSetup setup;
    setup.hub->release_lease(DEVICE);
    auto device = setup.device;
    device.permissions = {.song = true};  // any one permission is enough
    setup.hub->store().insert_device(device);
    auto receiver = setup.hub->subscribe_events();
    auto const before = setup.hub->current_revision();
    auto response = setup.run(2, std::nullopt);
    ASSERT_TRUE(response.ok) << outcome(response);
    EXPECT_EQ(response.revision, before + 2);
    EXPECT_EQ(json::write_compact(*response.result),
              R"({"controller_state":{"device_id":"0123456789abcdef0123456789abcdef","device_name":"Phone",)"
              R"("expires_at":1700000600,"kind":"held"}})");
    std::vector<std::string> kinds;
    for (auto received = receiver.try_next(); !received.empty(); received = receiver.try_next()) {
        auto event = json::parse(received.message->text).value();
        kinds.push_back(event["kind"].get<std::string>() + "@" +
                        std::to_string(event["revision"].get<int>()));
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
    auto receiver = setup.hub->subscribe_events();
    auto const before = setup.hub->current_revision();
    auto response = setup.run(2, std::nullopt);
    EXPECT_EQ(outcome(response), "lease_busy: Another device holds control");
    EXPECT_EQ(setup.hub->current_revision(), before);
    EXPECT_TRUE(receiver.try_next().empty());
}

TEST(RemoteDispatcher, release_and_renew) {
    DispatchSetup setup;
    auto receiver = setup.hub->subscribe_events();
    setup.clock->set(DISPATCH_T0 + 100);
    auto renewed = setup.run(4, std::nullopt);
    EXPECT_EQ(response_to_text(renewed),
              R"({"command_id":"c4","ok":true,"revision":2,"result":{"renewed":true}})");
    EXPECT_EQ(setup.hub->lease_snapshot()->expires_at, DISPATCH_T0 + 700);
    auto renew_event = json::parse(receiver.try_next().message->text).value();
    EXPECT_EQ(renew_event["source_device_id"], DEVICE);

    auto released = setup.run(3, std::nullopt);
    EXPECT_EQ(response_to_text(released), R"({"command_id":"c3","ok":true,"revision":3})");
    EXPECT_FALSE(setup.hub->lease_snapshot().has_value());
    auto release_event = json::parse(receiver.try_next().message->text).value();
    EXPECT_EQ(json::write_compact(release_event["payload"]), R"({"controller_state":{"kind":"viewing"}})");
}

TEST(RemoteDispatcher, snapshot_get_uses_the_current_record_and_its_own_revision) {
    DispatchSetup setup;
    auto device = setup.device;
    device.role = RemoteRole::Admin;
    device.permissions = {.camera = true};
    setup.hub->store().insert_device(device);  // changed by the operator after the handshake
    auto response = setup.run(5, std::nullopt);
    ASSERT_TRUE(response.ok);
    EXPECT_EQ(response.revision, (*response.result)["revision"].get<std::uint64_t>());
    EXPECT_EQ((*response.result)["role"], "admin");
    EXPECT_EQ((*response.result)["permissions"]["camera"], true);
    EXPECT_EQ((*response.result)["permissions"]["scripture"], false);

    // Another phone holds control: the reader still finds its own id beside the holder's.
    std::string const other = "fedcba9876543210fedcba9876543210";
    setup.hub->release_lease(DEVICE);
    ASSERT_TRUE(setup.hub->acquire_lease(other, "Tablet"));
    auto held = *setup.run(5, std::nullopt).result;
    EXPECT_EQ(held["controller_device_id"], DEVICE);
    EXPECT_EQ(held["controller_state"]["device_id"], other);
    setup.hub->release_lease(other);
    EXPECT_EQ((*setup.run(5, std::nullopt).result)["controller_device_id"], DEVICE);
}

}  // namespace
}  // namespace qv
