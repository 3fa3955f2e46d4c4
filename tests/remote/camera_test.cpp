// Phone cameras through the dispatcher and the console relays: the id and name rules,
// who may start, stop and signal which camera, the bounds on what a phone sends, the
// relays that reach only the owner's sessions, and what goes when a device goes.
#include <gtest/gtest.h>

#include <mutex>

#include "../support/temp_folder.hpp"
#include "events/event_bus.hpp"
#include "fake_sources.hpp"
#include "remote/commands/phone_camera_relay.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/mod/remote_envelope.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {
namespace {

// Checks the cleaning of ids and names on its own, then sends camera commands through the
// dispatcher as one of two paired phones and compares the answers as text. Cameras holds the hub
// and turns a method name and payload into an answer, while Heard collects what the same command
// puts on the console's event bus. A Heard starts empty, so the tests create it after the set-up
// commands whose events they do not want to see. An id has two forms: the phone's own trimmed one,
// and the console's with phone-camera- in front, which the relays turn back before they write to
// the phone.
constexpr std::uint64_t T0 = 1'700'000'000;
std::string const PHONE(32, 'a');
std::string const OTHER(32, 'b');

// The console events and log lines of the cameras, in the order they came.
struct Heard {
    // Guards the three vectors, since the handler fills them from whichever thread publishes an
    // event and the tests read them from their own.
    std::mutex mutex;
    std::vector<std::string> events;
    // Runs in step with events at first, but taken_events() does not empty it. Payload indexes
    // therefore count from the creation of the Heard: after one event has been taken, the next
    // one's payload is at(1), not at(0).
    std::vector<Json> payloads;
    std::vector<std::string> logs;
    // Declared last because its lambda writes to the members above: they exist before the first
    // event can arrive, and they are destroyed after the subscription. The lambda keeps this, so
    // the object must stay where it was made.
    Subscription subscription = event_bus().subscribe([this](std::string_view name, Json const& payload) {
        std::lock_guard lock(mutex);
        if (name == "system-log") logs.push_back(payload["message"].get<std::string>());
        // The prefix also lets phone-cameras-changed through, as it is the start of that name too.
        // A system-log event leaves here, with its message already stored, and so never shows
        // among the events.
        if (!name.starts_with("phone-camera")) return;
        events.emplace_back(name);
        payloads.push_back(payload);
    });
    std::vector<std::string> taken_events() {
        std::lock_guard lock(mutex);
        auto taken = std::move(events);
        // A moved-from vector is valid but its contents are unspecified, so it is emptied
        // explicitly before the next event is added.
        events.clear();
        return taken;
    }
    // Returns a copy and drains nothing. A second call repeats the earlier lines, so comparing the
    // whole list also proves that nothing else was logged under this prefix since the Heard was
    // made.
    std::vector<std::string> camera_logs() {
        std::lock_guard lock(mutex);
        std::vector<std::string> lines;
        for (auto const& line : logs)
            if (line.starts_with("Remote camera")) lines.push_back(line);
        return lines;
    }
};

// The order of the members matters: the hub's initialiser uses both the folder and the clock, so
// they must be declared before it. The clock moves only when a test advances it, which makes the
// rate limit exact.
struct Cameras {
    testing::TempFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(T0);
    std::shared_ptr<RemoteHub> hub = RemoteHub::load(RemotePaths::in(folder.path()), clock);
    testing::FakeSources sources;

    Cameras() {
        hub->set_enabled(true);
        hub->store().insert_device(testing::operator_phone(PHONE));
        hub->store().insert_device(testing::operator_phone(OTHER));
        // Another device holds the lease: the camera methods need none.
        hub->acquire_lease(OTHER, "Phone");
    }

    // Flattens an answer to one string so that a table can hold successes and refusals alike:
    // "code: message" for a refusal, the compact result when there is one, and "ok" when there is
    // none. The method name must be in the method table and the device in the store, because both
    // optionals are dereferenced without a check.
    std::string run(std::string_view method, Json payload, std::string const& device = PHONE,
                    std::optional<std::uint64_t> expected_revision = std::nullopt) {
        RemoteCommand command{.command_id = "c",
                              .type = std::string(method),
                              .payload = std::move(payload),
                              .expected_revision = expected_revision,
                              .method = *remote_method_from_name(method)};
        // Looked up for every command, so a permission that a test changes in the store is already
        // in the record handed to the dispatcher.
        auto const stored = *hub->store().find_device(device);
        auto response = dispatch_remote_command(*hub, sources, stored, command).value();
        if (!response.ok) return response.error->code + ": " + response.error->message;
        return response.result ? json::to_compact(*response.result) : "ok";
    }
    std::string start(std::string const& id, std::string const& name = "Cam",
                      std::string const& device = PHONE) {
        return run("camera.start", Json{{"device_id", id}, {"device_name", name}}, device);
    }
    std::string offer(std::string const& id, std::string const& device = PHONE) {
        return run("camera.offer", Json{{"device_id", id}, {"sdp", "v=0"}}, device);
    }
    std::string list() { return json::to_compact(list_phone_cameras(*hub)); }
};

TEST(remote_camera_ids, normalised_as_the_phone_sent_them) {
    struct Case {
        std::string sent;
        std::string expected;
    };
    // Trimming comes before the other rules. A tab or U+0085 at an end is removed as white space,
    // but the same character inside the id is a refused control character; DEL is no white space,
    // so it is refused even at the end. The prefix is added without looking for one, so a phone
    // that sends phone-camera-cam1 gets it twice. It does not count towards the limit: 128 bytes
    // pass and come back as 141.
    Case const cases[] = {
        {"  cam1  ", "phone-camera-cam1"},
        {"phone-camera-cam1", "phone-camera-phone-camera-cam1"},
        {std::string(128, 'x'), "phone-camera-" + std::string(128, 'x')},
        {std::string(129, 'x'), "Camera device id is too long"},
        {"   ", "Missing camera device id"},
        {"", "Missing camera device id"},
        {"\tcam1\t", "phone-camera-cam1"},
        {"cam\t1", "Camera device id contains invalid characters"},
        {"cam\x7f", "Camera device id contains invalid characters"},
        {"c\xc2\x85m", "Camera device id contains invalid characters"},  // U+0085 inside
        {"cam\xc2\x85", "phone-camera-cam"},                             // white space at the end
        {"caméra", "phone-camera-caméra"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sent);
        auto got = normalize_camera_device_id(c.sent);
        // One column serves both outcomes: the id when it was accepted, the message when it was
        // not.
        EXPECT_EQ(got ? *got : got.error().message, c.expected);
    }
    // Bytes, not characters: 64 two-byte letters are 128 bytes, one more is too long.
    std::string wide;
    // The letter é takes two bytes in UTF-8, so 64 of them are exactly 128 bytes. The single e
    // added below makes 129 bytes, although that is only 65 characters.
    for (int i = 0; i < 64; ++i) wide += "é";
    EXPECT_TRUE(normalize_camera_device_id(wide).ok());
    EXPECT_EQ(normalize_camera_device_id(wide + "e").error().message, "Camera device id is too long");
}

TEST(remote_camera_names, sanitised_for_the_console) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
    std::string accented;
    for (int i = 0; i < 70; ++i) accented += "é";
    struct Case {
        std::string sent;
        std::string expected;
    };
    // An unusable name is repaired where an unusable id is refused. Control characters are dropped
    // with nothing put in their place, so a line break joins two words, and a name with nothing
    // left becomes Phone Camera. The cut counts characters: 70 accented letters are 140 bytes and
    // are cut to 64 letters, which are 128 bytes. Cutting at 64 bytes would leave only 32 of them.
    Case const cases[] = {
        {hundred, hundred.substr(0, 64)},
        {accented, accented.substr(0, 128)},  // 64 characters, not bytes
        {"", "Phone Camera"},
        {"\x01\x02\t\x1b", "Phone Camera"},
        {"  Back\ncamera  ", "Backcamera"},
        {"Anna\xe2\x80\x99s phone", "Anna\xe2\x80\x99s phone"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(sanitize_camera_device_name(c.sent), c.expected);
    }
}

TEST(remote_camera_methods, start_registers_announces_and_logs_once) {
    Cameras f;
    Heard heard;
    // Kept to show that a start does not move the revision: the console hears of the camera
    // through its own event bus, and the count that the phones follow stays as it was.
    auto const revision = f.hub->current_revision();
    EXPECT_EQ(f.start("  cam1  ", "Back\x01 camera"), R"({"device_id":"phone-camera-cam1"})");
    EXPECT_EQ(f.list(),
              R"([{"device_id":"phone-camera-cam1","device_name":"Back camera","orientation":null}])");
    EXPECT_EQ(heard.taken_events(), std::vector<std::string>{"phone-cameras-changed"});
    EXPECT_EQ(heard.payloads.at(0)["cameras"][0]["device_id"], "phone-camera-cam1");
    EXPECT_EQ(heard.camera_logs(),
              std::vector<std::string>{"Remote camera: registered phone-camera-cam1 (\"Back "
                                       "camera\") owned by " +
                                       PHONE});
    EXPECT_EQ(f.hub->current_revision(), revision) << "no remote event";

    // Again with a new name and an orientation: replaced, announced again.
    EXPECT_EQ(f.run("camera.start",
                    Json{{"device_id", "cam1"}, {"device_name", "Front"}, {"orientation", "landscape"}}),
              R"({"device_id":"phone-camera-cam1"})");
    EXPECT_EQ(f.list(),
              R"([{"device_id":"phone-camera-cam1","device_name":"Front","orientation":"landscape"}])");
    EXPECT_EQ(heard.taken_events(), std::vector<std::string>{"phone-cameras-changed"});
    // The array form, with its optional members present.
    EXPECT_EQ(f.run("camera.start", Json::array({"cam2", "Side", nullptr, "portrait"})),
              R"({"device_id":"phone-camera-cam2"})");
    // The shape of the payload is checked before its contents. A name that is absent, or an id
    // that is a number, gives the payload error, whereas a blank id is a string and gets as far as
    // the id rules.
    EXPECT_EQ(f.run("camera.start", Json{{"device_id", "cam3"}}),
              "missing_payload: Missing camera start payload");
    EXPECT_EQ(f.run("camera.start", Json{{"device_id", 7}, {"device_name", "x"}}),
              "missing_payload: Missing camera start payload");
    EXPECT_EQ(f.start(" "), "invalid_camera_id: Missing camera device id");
}

TEST(remote_camera_methods, ownership_decides_who_starts_stops_and_signals) {
    Cameras f;
    ASSERT_EQ(f.start("cam1", "Mine"), R"({"device_id":"phone-camera-cam1"})");
    Heard heard;
    struct Case {
        std::string name;
        std::string method;
        Json payload;
        std::string device;
        std::string expected;
    };
    // Stopping is forgiving where starting is not: no payload, a number, an empty id or an id
    // nobody registered are all answered "ok", since there is no camera left to stop. An id with a
    // control character is still refused, and so is another phone's camera. Signalling for an
    // unregistered id says to start first, while signalling for somebody else's camera says whose
    // it is not.
    Case const cases[] = {
        {"another device starts the id", "camera.start", Json{{"device_id", "cam1"}, {"device_name", "x"}},
         OTHER, "forbidden: This camera id belongs to another device"},
        {"another device stops it", "camera.stop", Json{{"device_id", "cam1"}}, OTHER,
         "forbidden: This device does not own that camera"},
        {"another device offers for it", "camera.offer", Json{{"device_id", "cam1"}, {"sdp", "v=0"}}, OTHER,
         "forbidden: This camera belongs to another device"},
        {"ICE before start", "camera.ice",
         Json{{"device_id", "cam9"}, {"candidate", "c"}, {"sdp_mid", "0"}, {"sdp_m_line_index", 0}}, PHONE,
         "forbidden: Start the camera before sending WebRTC signaling"},
        {"offer before start", "camera.offer", Json{{"device_id", "cam9"}, {"sdp", "v=0"}}, PHONE,
         "forbidden: Start the camera before sending WebRTC signaling"},
        {"stop without payload", "camera.stop", Json(nullptr), PHONE, "ok"},
        {"stop with a number", "camera.stop", Json{{"device_id", 5}}, PHONE, "ok"},
        {"stop with an empty id", "camera.stop", Json{{"device_id", ""}}, PHONE, "ok"},
        {"stop of an unknown id", "camera.stop", Json{{"device_id", "cam9"}}, PHONE, "ok"},
        {"stop with a control character", "camera.stop", Json{{"device_id", "c\x01"}}, PHONE,
         "invalid_camera_id: Camera device id contains invalid characters"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.run(c.method, c.payload, c.device), c.expected);
        // Holds for the rows answered "ok" as well as for the refusals, as none of these stops
        // matches a camera of the caller. The list is compared after each row so that a change is
        // blamed on the row that made it.
        EXPECT_TRUE(heard.taken_events().empty()) << "a refusal changes nothing";
        EXPECT_EQ(f.list(), R"([{"device_id":"phone-camera-cam1","device_name":"Mine","orientation":null}])");
    }

    EXPECT_EQ(f.run("camera.stop", Json{{"device_id", " cam1 "}}), "ok");
    // The new list goes out first, then the stop of the one camera. The list in the first payload
    // is already empty, so the camera has to leave the registry before anything is announced.
    EXPECT_EQ(heard.taken_events(), (std::vector<std::string>{"phone-cameras-changed", "phone-camera-stop"}));
    EXPECT_EQ(heard.payloads.at(0)["cameras"], Json::array());
    EXPECT_EQ(heard.payloads.at(1), Json({{"device_id", "phone-camera-cam1"}}));
    // The only camera line since the Heard was made, which shows that the refused and empty stops
    // above wrote none.
    EXPECT_EQ(heard.camera_logs(),
              std::vector<std::string>{"Remote camera: stopped phone-camera-cam1 owned by " + PHONE});
}

TEST(remote_camera_methods, signalling_needs_the_camera_permission_but_no_lease_or_fresh_revision) {
    Cameras f;
    ASSERT_EQ(f.start("cam1"), R"({"device_id":"phone-camera-cam1"})");
    Heard heard;
    // Revision 999 does not match the hub's, and the lease is with the other phone, so a method
    // that checked either would be refused here. The payload names no target, and the console
    // receives "operator" in its place.
    EXPECT_EQ(f.run("camera.offer", Json{{"device_id", "cam1"}, {"sdp", "v=0"}}, PHONE, 999), "ok");
    EXPECT_EQ(heard.taken_events(), std::vector<std::string>{"phone-camera-offer"});
    EXPECT_EQ(heard.payloads.at(0),
              Json({{"device_id", "phone-camera-cam1"}, {"sdp", "v=0"}, {"target", "operator"}}));
    // In the array form the candidate comes first and the camera id fourth, unlike the object
    // form, where order means nothing. The last member replaces the default target.
    EXPECT_EQ(f.run("camera.ice", Json::array({"candidate:1", "0", 0, "cam1", "window-2"})), "ok");
    EXPECT_EQ(heard.payloads.at(1), Json({{"candidate", "candidate:1"},
                                          {"device_id", "phone-camera-cam1"},
                                          {"sdp_m_line_index", 0},
                                          {"sdp_mid", "0"},
                                          {"target", "window-2"}}));
    EXPECT_TRUE(heard.camera_logs().empty()) << "no line per relay";

    // Withdrawn after cam1 was registered: a running camera does not keep the right to signal. The
    // offer needs a well-formed payload to show this, because with a null one the payload error is
    // answered instead.
    f.hub->store().update_device(PHONE, [](StoredDevice& device) { device.permissions.camera = false; });
    auto const refused =
        "forbidden: This device is not granted that permission \u2014 ask the operator to allow it";
    EXPECT_EQ(f.offer("cam1"), refused);
    EXPECT_EQ(f.start("cam2"), refused);
    EXPECT_EQ(f.run("camera.answer", Json(nullptr)), "ok") << "camera.answer needs nothing";
}

TEST(remote_camera_methods, what_a_phone_sends_is_bounded) {
    Cameras f;
    ASSERT_EQ(f.start("cam1"), R"({"device_id":"phone-camera-cam1"})");
    auto offer = [&](std::size_t sdp, std::size_t target) {
        return f.run("camera.offer", Json{{"device_id", "cam1"},
                                          {"sdp", std::string(sdp, 's')},
                                          {"target", std::string(target, 't')}});
    };
    // The index is passed as Json rather than as an integer type so that the calls below can send
    // values that do not fit in 32 unsigned bits, on either side of the range.
    auto ice = [&](std::size_t candidate, Json index = 0) {
        return f.run("camera.ice", Json{{"device_id", "cam1"},
                                        {"candidate", std::string(candidate, 'c')},
                                        {"sdp_mid", "0"},
                                        {"sdp_m_line_index", std::move(index)}});
    };
    // Each limit is tried at its last accepted value and one past it, with the other sizes kept
    // small in the failing call so that only one can be at fault. 65536 bytes of sdp pass and
    // 65537 do not; a target may have 64 and a candidate 1024. An oversized member gives the same
    // answer as an absent one.
    EXPECT_EQ(offer(64 * 1024, 64), "ok");
    EXPECT_EQ(offer(64 * 1024 + 1, 8), "missing_payload: Missing camera offer payload");
    EXPECT_EQ(offer(10, 65), "missing_payload: Missing camera offer payload");
    EXPECT_EQ(ice(1024), "ok");
    EXPECT_EQ(ice(1025), "missing_payload: Missing camera ICE payload");
    // 4294967295 is the largest 32-bit unsigned value. One more must be refused and not wrapped
    // round to 0, which would be a valid index.
    EXPECT_EQ(ice(10, 4294967295u), "ok");
    EXPECT_EQ(ice(10, 4294967296u), "missing_payload: Missing camera ICE payload");
    EXPECT_EQ(ice(10, -1), "missing_payload: Missing camera ICE payload");

    // At most four cameras a device; a fifth id is refused, the same ids are replaced.
    for (auto id : {"cam2", "cam3", "cam4"})
        EXPECT_EQ(f.start(id), std::string(R"({"device_id":"phone-camera-)") + id + "\"}");
    EXPECT_EQ(f.start("cam5"),
              "too_many_cameras: This device already offers 4 cameras \u2014 stop one first");
    // Allowed although the device is at its limit, since replacing an id it already has leaves the
    // count at four.
    EXPECT_EQ(f.start("cam4", "Renamed"), R"({"device_id":"phone-camera-cam4"})");
    EXPECT_EQ(f.start("cam5", "x", OTHER), R"({"device_id":"phone-camera-cam5"})")
        << "another device has its own";
}

TEST(remote_camera_methods, signalling_is_limited_per_device_per_minute) {
    Cameras f;
    ASSERT_EQ(f.start("cam1"), R"({"device_id":"phone-camera-cam1"})");
    ASSERT_EQ(f.start("cam1", "x", OTHER), "forbidden: This camera id belongs to another device");
    ASSERT_EQ(f.start("other", "x", OTHER), R"({"device_id":"phone-camera-other"})");
    // With the camera.answer that follows, this makes 300 messages at one clock reading. The
    // camera.start above is outside the allowance; if it counted, the answer would be the 301st
    // and be refused.
    for (int n = 0; n < 299; ++n) ASSERT_EQ(f.offer("cam1"), "ok") << n;
    EXPECT_EQ(f.run("camera.answer", Json(nullptr)), "ok") << "the 300th";
    auto const limited = "rate_limited: Too many camera messages \u2014 wait a moment and try again";
    EXPECT_EQ(f.offer("cam1"), limited);
    // An answer from a phone does nothing, yet it uses up the allowance and is refused with the
    // rest.
    EXPECT_EQ(f.run("camera.answer", Json(nullptr)), limited);
    EXPECT_EQ(f.offer("other", OTHER), "ok") << "each device has its own allowance";
    f.clock->advance(59);
    EXPECT_EQ(f.offer("cam1"), limited);
    // Exactly 60 seconds after the 300 messages, which is the first moment they no longer count;
    // at 59 they still did.
    f.clock->advance(1);
    EXPECT_EQ(f.offer("cam1"), "ok");
}

TEST(remote_camera_relays, reach_only_the_owner_with_its_own_id_and_the_same_revision) {
    Cameras f;
    ASSERT_EQ(f.start(" cam1 "), R"({"device_id":"phone-camera-cam1"})");
    Heard heard;
    auto events = f.hub->subscribe_events();
    auto const revision = f.hub->current_revision();

    // The relays look a camera up by the console's id, so the phone's own cam1 finds nothing even
    // though that camera is running. The control character sent in the next call is left out of
    // both the error and the log line.
    auto missing = send_camera_answer(*f.hub, "cam1", "v=0", "operator");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "No active phone camera cam1");
    EXPECT_EQ(send_camera_ice(*f.hub, "cam\x01", {"c", "0", 0, "operator"}).error().message,
              "No active phone camera cam");
    EXPECT_EQ(send_camera_presentation(*f.hub, "x", Json::object()).error().message,
              "No active phone camera x");
    EXPECT_EQ(heard.camera_logs(),
              (std::vector<std::string>{
                  "Remote camera: NO REGISTERED CAMERA for cam1 \u2014 answer NOT sent",
                  "Remote camera: NO REGISTERED CAMERA for cam \u2014 operator ICE NOT sent",
                  "Remote camera: NO REGISTERED CAMERA for x \u2014 presentation NOT sent",
              }));
    EXPECT_TRUE(events.try_next().empty()) << "nothing published";

    ASSERT_TRUE(send_camera_answer(*f.hub, "phone-camera-cam1", "v=0 answer", "operator").ok());
    ASSERT_TRUE(send_camera_ice(*f.hub, "phone-camera-cam1", {"candidate:2", "0", 1, "operator"}).ok());
    ASSERT_TRUE(send_camera_presentation(*f.hub, "phone-camera-cam1", Json{{"mirror", true}}).ok());
    std::vector<std::string> frames;
    // Drains the queue until it is empty. If nothing had arrived, the checks inside would not run
    // at all, and the comparison of frames below is what would fail.
    for (auto got = events.try_next(); !got.empty(); got = events.try_next()) {
        EXPECT_TRUE(got.message->is_for(PHONE));
        EXPECT_FALSE(got.message->is_for(OTHER));
        auto event = json::parse(got.message->text).value();
        // The relays carry the revision without raising it, so a phone that receives one sees no
        // gap in the count it follows.
        EXPECT_EQ(event["revision"], revision);
        EXPECT_EQ(event["target_device_id"], PHONE);
        EXPECT_FALSE(event.contains("source_device_id") && !event["source_device_id"].is_null());
        frames.push_back(event["kind"].get<std::string>() + " " + json::to_compact(event["payload"]));
    }
    EXPECT_EQ(
        frames,
        (std::vector<std::string>{
            R"(camera.answer {"device_id":"cam1","sdp":"v=0 answer","target":"operator"})",
            R"(camera.ice {"candidate":"candidate:2","device_id":"cam1","sdp_m_line_index":1,"sdp_mid":"0","target":"operator"})",
            R"(camera.presentation {"device_id":"cam1","presentation":{"mirror":true}})",
        }));
    EXPECT_EQ(f.hub->current_revision(), revision);
}

TEST(remote_camera_relays, a_device_that_goes_takes_its_cameras_along) {
    Cameras f;
    // Started out of order on purpose: the list sorts by the bytes of the id, where A comes before
    // a and a before b, whoever owns them. A and a are also two different cameras, as case is
    // kept.
    for (auto id : {"b", "A"})
        ASSERT_EQ(f.start(id, id), std::string(R"({"device_id":"phone-camera-)") + id + "\"}");
    ASSERT_EQ(f.start("a", "a", OTHER), R"({"device_id":"phone-camera-a"})");
    EXPECT_EQ(f.list(), R"([{"device_id":"phone-camera-A","device_name":"A","orientation":null},)"
                        R"({"device_id":"phone-camera-a","device_name":"a","orientation":null},)"
                        R"({"device_id":"phone-camera-b","device_name":"b","orientation":null}])");
    Heard heard;
    auto disconnects = f.hub->subscribe_disconnects();
    stop_phone_cameras_of_device(*f.hub, PHONE);
    // One list for the whole change, then one stop for each camera in the order of the list. That
    // list holds a single camera, the other phone's, so both of this phone's were removed before
    // the first event.
    EXPECT_EQ(heard.taken_events(),
              (std::vector<std::string>{"phone-cameras-changed", "phone-camera-stop", "phone-camera-stop"}));
    EXPECT_EQ(heard.payloads.at(0)["cameras"].size(), 1u);
    EXPECT_EQ(heard.payloads.at(1)["device_id"], "phone-camera-A");
    EXPECT_EQ(heard.payloads.at(2)["device_id"], "phone-camera-b");
    auto got = disconnects.try_next();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(*got.message, PHONE);

    // A device without cameras only loses its sessions.
    stop_phone_cameras_of_device(*f.hub, PHONE);
    EXPECT_TRUE(heard.taken_events().empty());
    EXPECT_FALSE(disconnects.try_next().empty());

    // Switching off: every camera goes.
    stop_every_phone_camera(*f.hub);
    EXPECT_EQ(heard.taken_events(), (std::vector<std::string>{"phone-cameras-changed", "phone-camera-stop"}));
    EXPECT_EQ(f.list(), "[]");
}

// The program's answerer: it hears the offer and candidates of the cameras and their
// end, and answers through the relays.
struct RecordingAnswerer final : PhoneCameraAnswerer {
    // Must be set before the first offer arrives, as offer() dereferences it without a check. The
    // hub has to outlive the calls made through it.
    RemoteHub* hub = nullptr;
    std::vector<std::string> heard;
    void offer(std::string const& camera_id, std::string const& sdp, std::string const& target) override {
        heard.push_back("offer " + camera_id + " " + sdp + " " + target);
        (void)send_camera_answer(*hub, camera_id, "answer to " + sdp, target);
    }
    void remote_candidate(std::string const& camera_id, PhoneCameraCandidate const& candidate) override {
        heard.push_back("candidate " + camera_id + " " + candidate.candidate);
    }
    void stopped(std::string const& camera_id) override { heard.push_back("stopped " + camera_id); }
};

TEST(remote_camera_relays, an_installed_answerer_hears_the_phone_and_answers_it) {
    Cameras f;
    auto answerer = std::make_shared<RecordingAnswerer>();
    answerer->hub = f.hub.get();
    f.hub->phone_cameras().set_answerer(answerer);
    ASSERT_EQ(f.start("cam1"), R"({"device_id":"phone-camera-cam1"})");
    Heard heard;
    auto events = f.hub->subscribe_events();
    EXPECT_EQ(f.offer("cam1"), "ok");
    EXPECT_EQ(
        f.run("camera.ice",
              Json{{"device_id", "cam1"}, {"candidate", "c1"}, {"sdp_mid", "0"}, {"sdp_m_line_index", 0}}),
        "ok");
    EXPECT_EQ(f.run("camera.stop", Json{{"device_id", "cam1"}}), "ok");
    // The answerer is given the console's form of the id, which is the form the relays accept, so
    // it can pass the id straight back.
    EXPECT_EQ(answerer->heard,
              (std::vector<std::string>{"offer phone-camera-cam1 v=0 operator",
                                        "candidate phone-camera-cam1 c1", "stopped phone-camera-cam1"}));
    // The first event waiting for the phone is the answer, made while its offer was being handled.
    // A relay that failed inside the callback is ignored there and would show here as an empty
    // queue.
    auto got = events.try_next();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(json::parse(got.message->text).value()["payload"]["sdp"], "answer to v=0");
    // The console still hears the phone's offer and candidate.
    EXPECT_EQ(heard.taken_events(), (std::vector<std::string>{"phone-camera-offer", "phone-camera-ice",
                                                              "phone-cameras-changed", "phone-camera-stop"}));
}

}  // namespace
}  // namespace qv
