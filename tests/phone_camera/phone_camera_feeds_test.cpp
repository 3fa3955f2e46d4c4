// The phone cameras' feeds: the frames as the windows read them, and what a reader gets
// when it joins before the first key frame, in the middle of a run, after a run too long
// to hold, and when the feed closes.
#include "media_engine/phone_camera/phone_camera_feeds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::phone_camera {
namespace {

// The payload is copied byte for byte, so a Reader can turn it back into the same string and tests
// can name frames such as "K1" and "d1". The time defaults to zero because just the header test
// looks at it.
EncodedVideoFrame frame(std::string const& payload, bool keyframe, std::int64_t micros = 0) {
    return {std::vector<std::uint8_t>(payload.begin(), payload.end()), std::chrono::microseconds(micros),
            keyframe};
}

// What a reader was handed: each frame's payload ("|" for the end of the feed).
struct Reader {
    std::vector<std::string> got;
    // The sink keeps a pointer to this Reader, so the Reader must stay where it is for as long as
    // a reading may call it. The tests declare the Reader before its reading, which makes the
    // reading go first at the end of the scope.
    PhoneCameraFeeds::Sink sink() {
        return [this](FramedVideoPointer framed) {
            // A null pointer ends the feed. Recording it among the payloads shows where the end
            // fell relative to the frames.
            if (!framed) return got.push_back("|");
            got.emplace_back(framed->bytes.begin() + FRAME_HEADER_BYTES, framed->bytes.end());
        };
    }
};

TEST(PhoneCameraFeeds, frames_carry_length_key_flag_and_time_big_endian) {
    auto const framed = frame_for_windows(frame("abc", true, 0x0102030405));
    // Bytes 0 to 3 hold the payload length (3), byte 4 the key flag, bytes 5 to 7 are zero, bytes
    // 8 to 15 hold the microseconds and the payload starts at 16. The five-byte time leaves bytes
    // 8 to 10 zero.
    std::vector<std::uint8_t> const expected = {0, 0,    0,    3,    1,    0,    0,   0,   0,  0,
                                                0, 0x01, 0x02, 0x03, 0x04, 0x05, 'a', 'b', 'c'};
    EXPECT_EQ(framed->bytes, expected);
    EXPECT_TRUE(framed->keyframe);
    EXPECT_EQ(frame_for_windows(frame("x", false, -5))->bytes[4], 0) << "a delta frame has no key flag";
    // Byte 15 is the lowest byte of the time. Minus five written as two's complement would put
    // 0xFB there, so a zero tells clamping from a plain cast.
    EXPECT_EQ(frame_for_windows(frame("x", false, -5))->bytes[15], 0) << "a time before zero is sent as zero";
}

TEST(PhoneCameraFeeds, readers_start_at_a_key_frame) {
    auto feeds = std::make_shared<PhoneCameraFeeds>();
    int keyframe_requests = 0;
    feeds->open("phone-camera-a", [&] { ++keyframe_requests; });

    Reader early;
    auto early_reading = feeds->read("phone-camera-a", early.sink());
    ASSERT_TRUE(early_reading);
    EXPECT_EQ(keyframe_requests, 1) << "nothing held: the phone is asked for a key frame";
    // A delta frame cannot be decoded without the frames before it, so the waiting reader must not
    // see d0; its expected list starts at K1.
    feeds->publish("phone-camera-a", frame("d0", false));
    feeds->publish("phone-camera-a", frame("K1", true));
    feeds->publish("phone-camera-a", frame("d1", false));

    // A reader joining mid-run gets the run from its key frame, then what follows.
    Reader late;
    auto late_reading = feeds->read("phone-camera-a", late.sink());
    EXPECT_EQ(keyframe_requests, 1) << "the held run served the late reader";
    feeds->publish("phone-camera-a", frame("d2", false));
    feeds->publish("phone-camera-a", frame("K2", true));

    // The early reader got all four frames live, the late one got K1 and d1 from the held run and
    // the rest live. Equal lists show that the join neither repeats nor loses a frame.
    EXPECT_EQ(early.got, (std::vector<std::string>{"K1", "d1", "d2", "K2"}));
    EXPECT_EQ(late.got, (std::vector<std::string>{"K1", "d1", "d2", "K2"}));

    // A reading dropped gets nothing more; closing ends the others.
    early_reading.reset();
    feeds->publish("phone-camera-a", frame("d3", false));
    feeds->close("phone-camera-a");
    // Still K2: the dropped reading received neither d3 nor the end mark.
    EXPECT_EQ(early.got.back(), "K2");
    EXPECT_EQ(late.got.back(), "|");
    EXPECT_FALSE(feeds->has_feed("phone-camera-a"));
    EXPECT_FALSE(feeds->read("phone-camera-a", late.sink())) << "a closed feed cannot be read";
}

TEST(PhoneCameraFeeds, a_run_too_long_to_hold_makes_a_late_reader_wait_for_a_new_key_frame) {
    // Half the frame limit keeps each delta acceptable on its own, so it is the length of the run
    // that passes the limit and not the size of a frame.
    std::string const big(MAX_FRAME_BYTES / 2, 'x');
    struct Case {
        char const* name;
        // Enough deltas to pass one limit. For bytes, the division rounds down and one is added:
        // with a limit of 10 and deltas of 4, 10 / 4 + 1 = 3 deltas make 12 bytes. For frames, K1
        // counts too, so MAX_HELD_FRAMES deltas make one too many.
        std::size_t deltas;
        // One row binds this to a temporary string. Brace initialization of an aggregate keeps
        // that temporary alive as long as the array; giving Case a constructor would leave the
        // reference dangling.
        std::string const& delta;
    };
    Case const cases[] = {
        {"too many bytes", MAX_HELD_BYTES / big.size() + 1, big},
        {"too many frames", MAX_HELD_FRAMES, std::string("d")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto feeds = std::make_shared<PhoneCameraFeeds>();
        int keyframe_requests = 0;
        feeds->open("phone-camera-a", [&] { ++keyframe_requests; });
        feeds->publish("phone-camera-a", frame("K1", true));
        for (std::size_t index = 0; index < c.deltas; ++index)
            feeds->publish("phone-camera-a", frame(c.delta, false));

        Reader late;
        auto reading = feeds->read("phone-camera-a", late.sink());
        // The request comes from the late read, which found no run to start from. Had K1 still
        // been held, the count would be 0.
        EXPECT_EQ(keyframe_requests, 1);
        feeds->publish("phone-camera-a", frame("d", false));
        feeds->publish("phone-camera-a", frame("K2", true));
        EXPECT_EQ(late.got, (std::vector<std::string>{"K2"}));
    }
}

TEST(PhoneCameraFeeds, key_frame_requests_close_together_reach_the_phone_once) {
    auto feeds = std::make_shared<PhoneCameraFeeds>();
    int keyframe_requests = 0;
    feeds->open("phone-camera-a", [&] { ++keyframe_requests; });
    Reader first;
    Reader second;
    auto reading = feeds->read("phone-camera-a", first.sink());
    auto other = feeds->read("phone-camera-a", second.sink());
    // The first read has already asked, with nothing held. The second read and this call follow
    // without a pause, so they add no request; a wait between them could change the count.
    feeds->request_keyframe("phone-camera-a");
    feeds->request_keyframe("phone-camera-gone");
    EXPECT_EQ(keyframe_requests, 1) << "the phone's one key frame serves every reader";
}

TEST(PhoneCameraFeeds, a_window_that_reads_before_the_connection_gets_its_first_frame) {
    auto feeds = std::make_shared<PhoneCameraFeeds>();
    feeds->prepare("phone-camera-a");
    Reader early;
    auto reading = feeds->read("phone-camera-a", early.sink());
    ASSERT_TRUE(reading) << "a prepared feed can be read";
    int keyframe_requests = 0;
    feeds->open("phone-camera-a", [&] { ++keyframe_requests; });
    feeds->prepare("phone-camera-a");  // a second window: the connected feed stays
    feeds->publish("phone-camera-a", frame("K1", true));
    EXPECT_EQ(early.got, (std::vector<std::string>{"K1"}))
        << "the reader kept its place across the connection";
    // Opening makes no request even though a reader is already waiting.
    EXPECT_EQ(keyframe_requests, 0);
    // A new offer is a new connection: its readers start again.
    feeds->open("phone-camera-a", [] {});
    // The earlier open followed prepare and kept this reader. This one meets a feed that is
    // already connected, so the reader gets the end mark.
    EXPECT_EQ(early.got.back(), "|");
}

TEST(PhoneCameraFeeds, oversized_frames_and_unknown_cameras_are_not_passed_on) {
    auto feeds = std::make_shared<PhoneCameraFeeds>();
    feeds->open("phone-camera-a", [] {});
    Reader reader;
    auto reading = feeds->read("phone-camera-a", reader.sink());
    // All three frames are key frames, which a waiting reader would accept, so an empty result can
    // only mean they were refused: one byte over the limit, another camera's name, and no payload.
    feeds->publish("phone-camera-a", frame(std::string(MAX_FRAME_BYTES + 1, 'x'), true));
    feeds->publish("phone-camera-b", frame("K", true));
    feeds->publish("phone-camera-a", frame("", true));
    EXPECT_TRUE(reader.got.empty());
    // Reopening (a new offer) ends the readers of the old connection.
    feeds->open("phone-camera-a", [] {});
    EXPECT_EQ(reader.got, (std::vector<std::string>{"|"}));
}

TEST(PhoneCameraFeeds, a_reading_may_outlive_the_feeds) {
    auto feeds = std::make_shared<PhoneCameraFeeds>();
    feeds->open("phone-camera-a", [] {});
    Reader reader;
    auto reading = feeds->read("phone-camera-a", reader.sink());
    // This drops the only owner the test holds while the reading is still alive. The check is that
    // the next reset runs without a crash, as there is no value left to compare.
    feeds.reset();
    reading.reset();  // must not touch the registry that is gone
    SUCCEED();
}

}  // namespace
}  // namespace qv::phone_camera
