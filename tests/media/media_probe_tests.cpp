// Probing through FFmpeg on generated clips: thumbnails, durations and sizes, the
// queue's bound on running tools, and a hung tool killed at its limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <sstream>

#include "base/executors.hpp"
#include "commands/media/media_commands.hpp"
#include "media_engine/image_decode.hpp"
#include "media_engine/media_probe.hpp"
#include "media_test_support.hpp"
#include "store/media_import.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

using testing::ffmpeg_fixture;
using testing::MediaFixture;

// Processes of a group that still run (a killed one may linger as a zombie until its
// new parent reaps it; it runs nothing).
std::size_t live_processes_in_group(int group) {
    // Counts by walking /proc, where each numeric folder is a process. The count is a snapshot:
    // processes may start or end during the walk.
    std::size_t live = 0;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        // Entries such as "self" or "meminfo" are not process ids.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        auto stat = testing::read_file(entry.path() / "stat");
        // The command name stands in brackets and may hold spaces or brackets itself, so the
        // fields are counted from the last ')'. In "42 (a) b) S 1 42" the text after it gives
        // state S, parent 1 and group 42.
        auto close = stat.rfind(')');
        // A process can end between the listing and the read. Without a stat text to take apart it
        // is skipped.
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        int parent = 0;
        int process_group = 0;
        fields >> state >> parent >> process_group;
        if (process_group == group && state != 'Z') ++live;
    }
    return live;
}

// Drives the media commands with a real probe queue behind them. A test calls start_queue first,
// since it fills the state the commands run on, then imports and waits for the work to settle
// before it looks at events or rows.
class MediaProbing : public MediaFixture {
protected:
    // The queue is built on the same store and executors as the commands. The options let a test
    // replace the tool or shorten its limit.
    void start_queue(MediaProbeOptions options = {}) {
        state.executors = std::make_shared<Executors>();
        state.media_probes =
            std::make_shared<MediaProbeQueue>(state.store, state.executors, std::move(options));
    }
    void TearDown() override {
        // Probes run in the background, so the wait keeps them from working on a temporary folder
        // that is being removed. The executors are null in a test that never started the queue.
        if (state.executors) state.executors->wait_idle(std::chrono::seconds(60));
    }
    fs::path fixture(std::string const& name, std::vector<std::string> arguments) {
        auto path = folder.path() / "fixtures" / name;
        fs::create_directories(path.parent_path());
        // FFmpeg takes its output as the last argument, so the path is added after those of the
        // caller.
        arguments.push_back(path.string());
        ffmpeg_fixture(arguments);
        return path;
    }
    // Finds the command by name in the table and runs it with a JSON argument, so the answer is
    // the one a window gets. A failed command is recorded as a test failure and gives a null Json,
    // which lets importer threads end normally.
    Json import(fs::path const& path, char const* command = "add_media") {
        auto commands = media_commands();
        auto entry = std::find_if(commands.begin(), commands.end(),
                                  [&](auto const& row) { return row.name == command; });
        auto reply = run_command(*entry, state, CommandCall(command, Json{{"path", path.string()}}));
        EXPECT_TRUE(reply) << reply.error().message;
        return reply ? json::parse(reply->text()).value() : Json();
    }
    // False means the time ran out with work still pending, so callers assert on it before they
    // read results.
    bool settle() { return state.executors->wait_idle(std::chrono::seconds(120)); }
};

TEST_F(MediaProbing, each_type_gets_what_the_tools_can_tell) {
    start_queue();
    // The recorder must exist before the first import, or an early announcement could be missed.
    testing::EventRecorder recorder;
    auto clip = fixture("clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "3",
                                     "-pix_fmt", "yuv420p"});
    auto short_clip = fixture("short.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-t", "0.5",
                                            "-pix_fmt", "yuv420p"});
    auto mp3 = fixture("tone.mp3", {"-f", "lavfi", "-i", "sine=f=440:d=2"});
    auto wav = fixture("tone.wav", {"-f", "lavfi", "-i", "sine=f=440:d=2"});
    auto svg = folder.path() / "fixtures" / "drawing.svg";
    testing::write_file(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");

    std::map<std::string, std::string> ids;
    for (auto const& path : {clip, short_clip, mp3, wav, svg}) {
        auto item = import(path);
        // The command answers before the tools have run. Thumbnail and duration are therefore
        // still null here and arrive later with the media-probed event.
        EXPECT_EQ(item["thumbnail_path"], nullptr);
        EXPECT_EQ(item["duration"], nullptr);
        ids[path.filename().string()] = item["id"].get<std::string>();
    }
    ASSERT_TRUE(settle());
    std::map<std::string, Json> probed;
    for (auto const& event : recorder.named("media-probed")) {
        EXPECT_FALSE(probed.contains(event.payload["id"])) << "announced twice";
        probed[event.payload["id"].get<std::string>()] = event.payload;
    }
    // All five items are announced, also the drawing, for which the tools have nothing to tell.
    ASSERT_EQ(probed.size(), 5u);

    auto const& video = probed[ids["clip.mp4"]];
    ASSERT_TRUE(video["thumbnail_path"].is_string());
    auto thumbnail = decode_image_file(video["thumbnail_path"].get<std::string>(), ImageFormat::Jpeg);
    ASSERT_TRUE(thumbnail);
    // The thumbnail is 320 wide and keeps the shape of the picture: 1920x1080 is divided by 6,
    // which gives 320x180.
    EXPECT_EQ(thumbnail->width, 320u);
    EXPECT_EQ(thumbnail->height, 180u);
    EXPECT_NEAR(video["duration"].get<double>(), 3.0, 0.1);
    EXPECT_EQ(video["width"], 1920);
    EXPECT_EQ(video["height"], 1080);

    auto const& brief = probed[ids["short.mp4"]];
    // The half-second clip gets no thumbnail, but its duration and size are still reported, so one
    // missing result does not discard the others.
    EXPECT_EQ(brief["thumbnail_path"], nullptr);
    EXPECT_NEAR(brief["duration"].get<double>(), 0.5, 0.1);
    EXPECT_EQ(brief["width"], 640);
    // The unfinished thumbnail is written under a .part name, and it must not stay behind when no
    // picture came out.
    EXPECT_FALSE(fs::exists(thumbnails_dir() / (ids["short.mp4"] + ".jpg.part")));

    for (auto const* audio : {"tone.mp3", "tone.wav"}) {
        SCOPED_TRACE(audio);
        auto const& sound = probed[ids[audio]];
        EXPECT_EQ(sound["thumbnail_path"], nullptr);
        EXPECT_NEAR(sound["duration"].get<double>(), 2.0, 0.1);
        EXPECT_EQ(sound["width"], nullptr);
    }
    EXPECT_EQ(probed[ids["drawing.svg"]]["thumbnail_path"], nullptr);
    // The listed null is an empty text in the row.
    EXPECT_EQ(query("SELECT thumbnail_path FROM media WHERE id = '" + ids["drawing.svg"] + "'"), "");
}

TEST_F(MediaProbing, one_picture_imported_twice_is_probed_once) {
    start_queue();
    testing::EventRecorder recorder;
    auto png = folder.path() / "p.png";
    // The picture is smaller than a thumbnail on purpose: 100x50 is enlarged to 320x160, so the
    // width is fixed and not just an upper limit.
    testing::write_rgba_png(png, 100, 50, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{std::uint8_t(x), std::uint8_t(y), 9, 255};
    });
    auto first = import(png);
    // The same file goes in through the other command. The known content must give the first id
    // and must not queue a second probe.
    auto second = import(png, "add_media_streaming");
    EXPECT_EQ(first["id"], second["id"]);
    ASSERT_TRUE(settle());
    auto probed = recorder.named("media-probed");
    ASSERT_EQ(probed.size(), 1u);
    auto thumbnail =
        decode_image_file(probed[0].payload["thumbnail_path"].get<std::string>(), ImageFormat::Jpeg);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 320u);
    EXPECT_EQ(thumbnail->height, 160u);
    EXPECT_EQ(files_in(media_dir()), 1u);
    auto progress = recorder.named("download-progress");
    // The picture fits in one chunk, so its only progress report is the final 1.0.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].payload, Json({{"progress", 1.0}}));
}

TEST_F(MediaProbing, many_imports_never_run_more_than_two_tools) {
    start_queue();
    testing::EventRecorder recorder;
    auto wav = fixture("tone.wav", {"-f", "lavfi", "-i", "sine=f=440:d=0.2"});
    auto const bytes = testing::read_file(wav);
    constexpr int FILES = 50;
    std::atomic<bool> sampling = true;
    std::atomic<std::size_t> most = 0;
    // The sampler looks for running tools every 2 ms and keeps the highest number. It is the only
    // thread that writes this value, so reading and storing in two steps loses nothing.
    std::thread sampler([&] {
        while (sampling) {
            most = std::max(most.load(), running_children());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::thread> importers;
    for (int index = 0; index < FILES; ++index) {
        auto path = folder.path() / "many" / ("tone" + std::to_string(index) + ".wav");
        // One byte more each: fifty different contents.
        testing::write_file(path, bytes + std::string(static_cast<std::size_t>(index) + 1, '\0'));
        // The path is captured by value, because the loop variable is gone before the thread may
        // get to it.
        importers.emplace_back([this, path] { import(path); });
    }
    for (auto& thread : importers) thread.join();
    ASSERT_TRUE(settle());
    // Sampling ends only after the queue is idle, so the whole run is observed.
    sampling = false;
    sampler.join();
    EXPECT_LE(most.load(), MAX_RUNNING_PROBES);
    // Without this lower bound, a sampler that never saw a tool would make the upper bound pass
    // for nothing.
    EXPECT_GE(most.load(), 1u);
    EXPECT_EQ(recorder.named("media-probed").size(), std::size_t(FILES));
}

TEST_F(MediaProbing, a_hung_probe_tool_is_killed_with_its_group_and_the_item_still_announced) {
    auto const pid_file = folder.path() / "standin.pid";
    auto const standin = folder.path() / "ffprobe-standin";
    // The script records its own process id and starts a second sleeping process. Killing only the
    // script would leave that one running, which the count at the end would show.
    testing::write_file(standin, "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nsleep 60 &\nsleep 60\n");
    fs::permissions(standin, fs::perms::owner_all);
    // The limit of 500 ms is far below the 60 seconds the script sleeps, so the import can settle
    // early only if the tool is killed.
    start_queue({.ffprobe = standin, .probe_limit = std::chrono::milliseconds(500)});
    testing::EventRecorder recorder;
    auto wav = fixture("tone.wav", {"-f", "lavfi", "-i", "sine=f=440:d=0.2"});
    auto const started = std::chrono::steady_clock::now();
    auto item = import(wav);
    ASSERT_TRUE(settle());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    auto probed = recorder.named("media-probed");
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0].payload["id"], item["id"]);
    // The tool gave no answer, so the duration stays null, but the event is still sent and a
    // window does not wait for ever.
    EXPECT_EQ(probed[0].payload["duration"], nullptr);
    // The script's process id serves as the group number, which holds only while the queue starts
    // a tool as the leader of its own group.
    auto const group = std::stoi(testing::read_file(pid_file));
    EXPECT_EQ(live_processes_in_group(group), 0u);
}

TEST_F(MediaProbing, relinking_copies_the_new_file_probes_it_and_drops_the_unused_old_copy) {
    start_queue();
    auto png = folder.path() / "p.png";
    testing::write_rgba_png(png, 10, 10, [](std::uint32_t, std::uint32_t) {
        return std::array<std::uint8_t, 4>{1, 2, 3, 255};
    });
    auto item = import(png);
    ASSERT_TRUE(settle());
    // The path is kept now, because relinking points the item at another file.
    auto const old_copy = item["path"].get<std::string>();
    auto clip = fixture(
        "clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-t", "2", "-pix_fmt", "yuv420p"});
    testing::EventRecorder recorder;
    auto commands = media_commands();
    auto entry = std::find_if(commands.begin(), commands.end(),
                              [](auto const& row) { return row.name == "relink_media"; });
    auto reply = run_command(*entry, state,
                             CommandCall("relink_media", Json{{"id", item["id"]}, {"path", clip.string()}}));
    ASSERT_TRUE(reply) << reply.error().message;
    auto relinked = json::parse(reply->text()).value();
    EXPECT_EQ(relinked["media_type"], "Video");
    EXPECT_EQ(relinked["name"], "clip.mp4");
    // Unlike an import, relinking answers with the width and thumbnail already filled in, so no
    // wait is needed before these checks.
    EXPECT_EQ(relinked["width"], 640);
    EXPECT_TRUE(relinked["thumbnail_path"].is_string());
    EXPECT_NE(relinked["content_hash"], item["content_hash"]);
    // The item was the only one that used the old copy, so the file goes with the relink.
    EXPECT_FALSE(fs::exists(old_copy));
    ASSERT_EQ(recorder.named("media-updated").size(), 1u);

    auto refused = run_command(
        *entry, state, CommandCall("relink_media", Json{{"id", item["id"]}, {"path", "/x/notes.txt"}}));
    // The test never creates notes.txt. The refusal names the extension, so the type is checked
    // before the file is opened.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Unsupported media type: .txt");
}

}  // namespace
}  // namespace qv
