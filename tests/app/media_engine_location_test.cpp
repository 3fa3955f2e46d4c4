/*
 * Checks how the folder with the ffmpeg tools is found and whether a tool there runs. A resource
 * folder and an optional program folder give an ordered candidate list, the first candidate with a
 * regular ffmpeg file wins, and the winner is kept in a cell shared by the whole process. Small
 * shell scripts stand in for the tools, so no real ffmpeg is needed.
 */
#include "media_engine/media_engine_location.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// The interpreter line and the execute permission are both needed for the script to be started as
// a program.
void write_script(fs::path const& path, std::string const& body) {
    write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

TEST(MediaEngineCandidates, follow_the_search_order_and_never_the_working_folder) {
    struct Case {
        char const* name;
        fs::path resource;
        std::optional<fs::path> program;
        std::vector<fs::path> expected;
    };
    // In the development case two folders of the program path match. Two levels above the inner
    // release gives /w/debug/shell/binaries, and two levels above the outer debug gives /binaries,
    // so the nearer one comes first. "Release" with a capital adds no such folder.
    Case const cases[] = {
        {"installed",
         "/opt/q/resources",
         fs::path("/opt/q"),
         {"/opt/q/resources/bin", "/opt/q/bin", "/opt/q", "/usr/bin"}},
        {"program folder unknown", "/opt/q/resources", std::nullopt, {"/opt/q/resources/bin", "/usr/bin"}},
        {"development build, nearest release or debug first",
         "/r",
         fs::path("/w/debug/shell/target/release"),
         {"/r/bin", "/w/debug/shell/target/release/bin", "/w/debug/shell/target/release",
          "/w/debug/shell/binaries", "/binaries", "/usr/bin"}},
        {"names compare case-sensitively",
         "/r",
         fs::path("/w/Release"),
         {"/r/bin", "/w/Release/bin", "/w/Release", "/usr/bin"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(media_engine_candidates(c.resource, c.program), c.expected);
    }
}

TEST(MediaEngineCandidates, the_first_folder_with_a_regular_ffmpeg_is_chosen) {
    TempFolder root;
    fs::create_directories(root / "a" / "ffmpeg");  // a folder of that name does not count
    fs::create_directories(root / "b");
    write_script(root / "c" / "ffmpeg", "exit 0");
    write_script(root / "d" / "ffmpeg", "exit 0");
    std::vector<fs::path> candidates = {root / "a", root / "b", root / "c", root / "d"};
    // Both c and d qualify, so this also shows that the earlier candidate wins.
    EXPECT_EQ(choose_media_engine_folder(candidates), root / "c");
    std::vector<fs::path> none = {root / "a", root / "b"};
    EXPECT_EQ(choose_media_engine_folder(none), std::nullopt);
}

TEST(MediaEngineCell, is_written_once) {
    TempFolder first, second;
    write_script(first / "bin" / "ffmpeg", "exit 0");
    write_script(second / "bin" / "ffmpeg", "exit 0");
    find_media_engine_folder(first.path());  // writes the cell unless an earlier test did
    // The cell outlives a test, so its value is compared with what it held before the second
    // search, not with the first folder.
    auto written = cached_media_engine_location();
    find_media_engine_folder(second.path());
    EXPECT_EQ(cached_media_engine_location(), written);
    EXPECT_NE(cached_media_engine_location(), std::optional<fs::path>(second / "bin"));
}

TEST(MediaEngineTools, a_missing_tool_falls_back_to_its_bare_name) {
    TempFolder root;
    write_script(root / "ffmpeg", "exit 0");
    EXPECT_EQ(find_tool_in_dir(root.path(), FFMPEG), root / "ffmpeg");
    // A bare name leaves the lookup to the program search path when the tool is started.
    EXPECT_EQ(find_tool_in_dir(root.path(), FFPROBE), fs::path("ffprobe"));
    EXPECT_EQ(find_tool_in_dir(std::nullopt, FFMPEG), fs::path("ffmpeg"));
}

TEST(MediaEngineCheck, answers_whether_the_version_run_succeeds) {
    TempFolder root;
    // Exits 0 only when the first argument is -version, and 9 otherwise, so a run with the wrong
    // argument fails the case.
    write_script(root / "good", "[ \"$1\" = -version ] && echo 'ffmpeg version 5' && exit 0; exit 9");
    write_script(root / "failing", "exit 1");
    // With exec the sleep replaces the shell and stays a single process, so ending that process
    // leaves no sleep behind.
    write_script(root / "hanging", "exec sleep 30");
    struct Case {
        char const* name;
        fs::path tool;
        bool answers;
    };
    Case const cases[] = {
        {"exits 0 for -version", root / "good", true},
        {"exits non-zero", root / "failing", false},
        {"cannot be started", root / "missing", false},
        {"does not finish in time", root / "hanging", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The 500 ms limit is far below the 30 seconds of the hanging script, so that case can
        // only end by the timeout.
        EXPECT_EQ(media_engine_answers(c.tool, std::chrono::milliseconds(500)), c.answers);
    }
}

}  // namespace
}  // namespace qv
