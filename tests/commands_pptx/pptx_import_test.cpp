// The .pptx import without the office converter: path checks, slide order, discard,
// a converter missing from PATH and a stand-in converter that never finishes.
#include "commands/pptx/pptx_import.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../events/event_recorder.hpp"
#include "pptx_fixture.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::ImportFolders;
using testing::ScopedEnvironment;

TEST(PptxSlideOrder, numbered_files_come_in_numeric_order_and_the_rest_after_them_by_bytes) {
    struct Case {
        char const* name;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // The expected order. Sorting by bytes would put Slide10 before Slide2, so a list up to 12
    // tells the two orders apart.
    std::vector<std::string> stems_1_to_12;
    for (int n = 1; n <= 12; ++n) stems_1_to_12.push_back("Slide" + std::to_string(n) + ".PNG");
    std::vector<std::string> shuffled = stems_1_to_12;
    std::reverse(shuffled.begin(), shuffled.end());
    // Swaps 10 and 3 in the reversed list, giving 12, 11, 3, 9, 8, 7, 6, 5, 4, 10, 2, 1, so that
    // simply turning the input round would not pass.
    std::swap(shuffled[2], shuffled[9]);
    // Ties and unnumbered names fall back to byte order, where 'B' precedes 'a' and 'S' precedes
    // 's'. 99999999999 is above 4294967295, the largest 32-bit number, so that file sorts among
    // the unnumbered ones, before z.png. In the last row all three count as 1, and '.' comes
    // before 'b', so slide1.png precedes slide1b1.png.
    Case const cases[] = {
        {"2 before 10", shuffled, stems_1_to_12},
        {"unnumbered last, upper case first",
         {"a.png", "Slide2.png", "B.PNG", "Slide1.png"},
         {"Slide1.png", "Slide2.png", "B.PNG", "a.png"}},
        {"zero padding reads as the number",
         {"slide-10.png", "slide-09.png", "slide-1.png"},
         {"slide-1.png", "slide-09.png", "slide-10.png"}},
        {"a number past 32 bits counts as none",
         {"z.png", "s99999999999.png", "s7.png"},
         {"s7.png", "s99999999999.png", "z.png"}},
        {"equal numbers by bytes, prefix first",
         {"slide1b1.png", "slide1.png", "Slide1.png"},
         {"Slide1.png", "slide1.png", "slide1b1.png"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order_slide_files(c.names), c.expected);
    }
}

TEST(PptxImportPath, refuses_what_is_not_a_pptx_file_and_leaves_no_folder) {
    ImportFolders folders;
    // A folder with the right extension passes a check of the name alone, so only a check for a
    // regular file can refuse it.
    fs::create_directories(folders.root / "deck.pptx");
    // These two files do exist, so their refusal can come only from the extension.
    testing::write_file(folders.root / "deck.ppt", "not a deck");
    testing::write_file(folders.root / "deck.pptm", "not a deck");
    struct Case {
        char const* name;
        std::string path;
        char const* sentence;
    };
    // The NUL row passes the length 10 explicitly: built from the literal alone, the string would
    // end at "deck" and lose the NUL.
    Case const cases[] = {
        {"NUL in the path", std::string("deck\0.pptx", 10), "Invalid PowerPoint path"},
        {"missing file", (folders.root / "gone.pptx").string(),
         "The selected PowerPoint file does not exist"},
        {"a folder named .pptx", (folders.root / "deck.pptx").string(),
         "The selected PowerPoint file does not exist"},
        {".ppt", (folders.root / "deck.ppt").string(), "Only .pptx files can be imported"},
        {".pptm", (folders.root / "deck.pptm").string(), "Only .pptx files can be imported"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = render_pptx_import({.media_dir = folders.media}, c.path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.sentence);
        // The listing is empty both when the presentations folder was never made and when it holds
        // nothing, so either outcome passes.
        EXPECT_TRUE(folders.slide_folders().empty());
    }
}

TEST(PptxDiscard, removes_only_an_import_folder_named_by_a_uuid) {
    ImportFolders folders;
    std::string const id = "0b6f3a52-1c1e-4c8e-9d37-5b1a8c2f4e10";
    testing::write_file(folders.media / "presentations" / id / "slide-1.png", "png");
    // Lies beside the presentations folder, so it would vanish if a discard reached one level too
    // high.
    testing::write_file(folders.media / "keep.txt", "kept");

    struct Case {
        char const* name;
        std::string id;
        char const* sentence;  // null: answers null
    };
    // An empty id and a uuid followed by "/.." would both lead to the presentations folder with
    // every import in it. An id without a folder succeeds, so discarding twice is no error. The
    // real import comes last, after the refused ids have been tried with its folder in place.
    Case const cases[] = {
        {"a relative path", "../media", "Invalid presentation import id"},
        {"the presentations folder itself", "", "Invalid presentation import id"},
        {"a uuid with a path after it", id + "/..", "Invalid presentation import id"},
        {"a well-formed id without a folder", "6d2c8f0e-7a9b-4c1d-8e2f-3a4b5c6d7e8f", nullptr},
        {"the import's own folder", id, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = remove_pptx_import(folders.media, c.id);
        if (c.sentence) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message, c.sentence);
        } else {
            EXPECT_TRUE(result.ok()) << result.error().message;
        }
    }
    EXPECT_FALSE(fs::exists(folders.media / "presentations" / id));
    EXPECT_TRUE(fs::exists(folders.media / "keep.txt"));
}

// A deck the converter never sees: the checks before it pass on any bytes.
fs::path write_deck(ImportFolders const& folders) {
    // The space in the name takes the import through a path that would break if it were split into
    // words.
    auto const deck = folders.root / "Sermon Notes.pptx";
    testing::write_file(deck, "PK");
    return deck;
}

TEST(PptxImportConverter, a_converter_missing_from_path_fails_at_the_start_step_naming_it) {
    ImportFolders folders;
    auto const deck = write_deck(folders);
    // Sends the import's temporary files to a folder the test can list. Both variables get their
    // old values back when the test ends, even after a failed ASSERT.
    ScopedEnvironment temp("TMPDIR", folders.temp.string());
    // No folder of this name is ever created, so the search for the converter finds nothing, even
    // on a machine that has it installed.
    ScopedEnvironment path("PATH", (folders.root / "empty").string());

    auto result = render_pptx_import({.media_dir = folders.media}, deck.string());
    ASSERT_FALSE(result.ok());
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text.
    EXPECT_EQ(result.error().message.rfind("Could not start PowerPoint conversion: ", 0), 0u)
        << result.error().message;
    EXPECT_NE(result.error().message.find("\"soffice\""), std::string::npos) << result.error().message;
    EXPECT_TRUE(folders.slide_folders().empty());
    EXPECT_TRUE(folders.private_files().empty());
}

// Writes an executable stand-in for the converter into `folder`.
void write_stand_in(fs::path const& folder, std::string const& script) {
    // The interpreter is given by its full path, so the script starts even when PATH holds nothing
    // but this folder.
    testing::write_file(folder / "soffice", "#!/bin/sh\n" + script);
    // A newly written file is not executable, and without this the start itself would fail instead
    // of the step under test.
    fs::permissions(folder / "soffice", fs::perms::owner_all);
}

TEST(PptxImportConverter, a_converter_that_answers_0_without_a_pdf_fails_with_its_error_output) {
    ImportFolders folders;
    auto const deck = write_deck(folders);
    auto const stand_in_folder = folders.root / "bin";
    // What the real converter does with a file it cannot read, Java warning included.
    write_stand_in(stand_in_folder,
                   "echo 'Warning: failed to launch javaldx - java may not function correctly' >&2\n"
                   "echo 'Error: source file could not be loaded' >&2\nexit 0\n");
    ScopedEnvironment temp("TMPDIR", folders.temp.string());
    // Nothing else on PATH: no namespace tool either, which app.log must then say.
    ScopedEnvironment path("PATH", stand_in_folder.string());
    // Must exist before the import runs, so that it receives the log lines written during it.
    testing::EventRecorder recorder;

    auto result = render_pptx_import({.media_dir = folders.media}, deck.string());
    ASSERT_FALSE(result.ok());
    // Exit status 0 is not taken as success when no PDF appears. Of the two lines on the error
    // output, the Java warning is dropped and the other becomes the reason shown.
    EXPECT_EQ(result.error().message,
              "LibreOffice could not convert this deck. Error: source file could not be loaded");
    EXPECT_TRUE(folders.slide_folders().empty());
    EXPECT_TRUE(folders.private_files().empty());
    auto const log = recorder.log_messages();
    // Both words must be in the same line; two separate lines with one word each do not count.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](std::string const& line) {
        return line.find("network") != std::string::npos && line.find("unshare") != std::string::npos;
    })) << "no app.log line says the converter has the network";
}

bool process_gone(pid_t pid) {
    // A killed process that its new parent has not reaped yet is gone too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // The kernel removes the process's folder once it has been reaped, so a file that cannot be
    // opened means it is gone.
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The line reads like "4242 (sleep) Z 1", and the name in brackets may itself hold spaces or
    // brackets. The last ')' is therefore the fixed point, with the state letter two places after
    // it. A line without one counts as still running, and the caller asks again.
    auto const state_at = line.rfind(')');
    return state_at != std::string::npos && line.size() > state_at + 2 && line[state_at + 2] == 'Z';
}

TEST(PptxImportConverter, a_converter_past_the_time_limit_is_killed_with_its_group_and_leaves_nothing) {
    ImportFolders folders;
    auto const deck = write_deck(folders);
    auto const stand_in_folder = folders.root / "bin";
    // Kept outside the media and temporary folders, so it is not mistaken for something the import
    // left behind.
    auto const pids_file = folders.root / "pids";
    // Like the real converter, the stand-in starts a helper of its own before it waits.
    write_stand_in(stand_in_folder,
                   "sleep 600 &\necho $$ $! > '" + pids_file.string() + "'\nexec sleep 600\n");
    ScopedEnvironment temp("TMPDIR", folders.temp.string());
    ScopedEnvironment path("PATH", stand_in_folder.string() + ":" + std::getenv("PATH"));

    // Three seconds give the script time to write its process ids, yet are far short of its 600
    // second sleep, so only the time limit can end it.
    auto result = render_pptx_import({.media_dir = folders.media, .time_limit = std::chrono::seconds(3)},
                                     deck.string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message.rfind("LibreOffice could not convert this deck. ", 0), 0u)
        << result.error().message;
    EXPECT_NE(result.error().message.find("did not finish"), std::string::npos) << result.error().message;
    EXPECT_TRUE(folders.slide_folders().empty());
    EXPECT_TRUE(folders.private_files().empty());

    // The script writes its own id and then its helper's. `exec` replaces the shell without
    // changing the id, so the first number still belongs to the converter when it is killed.
    pid_t group = 0;
    pid_t helper = 0;
    std::istringstream(testing::read_file(pids_file)) >> group >> helper;
    // Zero means the ids were never read. Without these checks process_gone(0) would find no such
    // process, and the test would pass with nothing examined.
    ASSERT_GT(group, 0);
    ASSERT_GT(helper, 0);
    // Signals take effect a little after they are sent, so the test asks again every 20 ms for up
    // to 10 seconds. The steady clock keeps that limit correct if the system time changes.
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!process_gone(group) || !process_gone(helper)) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(process_gone(group)) << "the stand-in converter " << group << " still runs";
    // The helper shows that the whole group was killed: ending the converter alone would leave
    // this sleep running for ten minutes.
    EXPECT_TRUE(process_gone(helper)) << "the stand-in's helper " << helper << " still runs";
}

}  // namespace
}  // namespace qv
