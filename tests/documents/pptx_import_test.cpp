// The .pptx import without the office converter: path checks, slide order, discard,
// a converter missing from PATH, a stand-in converter that never finishes or outlives
// the program, the deck a converter without its own network reads, and the start-up
// sweep of what a killed import left.
#include "documents/pptx_import.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "../events/event_recorder.hpp"
#include "base/child_process.hpp"
#include "base/file_descriptor.hpp"
#include "pptx_fixture.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::ImportFolders;
using testing::ScopedEnvironment;

// Files sort by the number in their name first and by bytes when the numbers are equal. Names
// without a usable number follow, also by bytes.
TEST(PptxSlideOrder, numbered_files_come_in_numeric_order_and_the_rest_after_them_by_bytes) {
    struct Case {
        char const* name;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // Twelve names are enough to tell the two orders apart: by bytes, Slide10 would come before
    // Slide2.
    std::vector<std::string> stems_1_to_12;
    for (int n = 1; n <= 12; ++n) stems_1_to_12.push_back("Slide" + std::to_string(n) + ".PNG");
    std::vector<std::string> shuffled = stems_1_to_12;
    std::reverse(shuffled.begin(), shuffled.end());
    // After the reversal these places hold Slide10 and Slide3. Swapping them leaves a list that is
    // neither ascending nor descending, so turning it round would not be enough to pass.
    std::swap(shuffled[2], shuffled[9]);
    // 99999999999 is above 4294967295, the largest 32-bit number, so that file joins the
    // unnumbered ones, where "s" comes before "z". In the last case all numbers are 1 and bytes
    // decide: "S" before "s", then "." before "b".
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
    // A folder with the right ending shows that the name alone is not enough; the path must lead
    // to a file.
    fs::create_directories(folders.root / "deck.pptx");
    testing::write_file(folders.root / "deck.ppt", "not a deck");
    testing::write_file(folders.root / "deck.pptm", "not a deck");
    struct Case {
        char const* name;
        std::string path;
        char const* sentence;
    };
    // The explicit length of 10 keeps the NUL inside the string. Built from the literal alone, the
    // string would stop at "deck".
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
        // A presentations folder that does not exist is listed as empty, so this holds whether the
        // import never made the folder or left it with nothing inside.
        EXPECT_TRUE(folders.slide_folders().empty());
    }
}

TEST(PptxDiscard, removes_only_an_import_folder_named_by_a_uuid) {
    ImportFolders folders;
    std::string const id = "0b6f3a52-1c1e-4c8e-9d37-5b1a8c2f4e10";
    testing::write_file(folders.media / "presentations" / id / "slide-1.png", "png");
    // This file lies outside the presentations folder and shows at the end that no discard reached
    // further up.
    testing::write_file(folders.media / "keep.txt", "kept");

    struct Case {
        char const* name;
        std::string id;
        char const* sentence;  // null: answers null
    };
    // An empty id, or one with "/.." after it, would lead to the presentations folder itself and
    // so to all imports. A well-formed id without a folder succeeds, so discarding twice is no
    // error. The real folder comes last, so the refused ids are tried while it still exists.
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
    // Only the last case may have removed this folder.
    EXPECT_FALSE(fs::exists(folders.media / "presentations" / id));
    EXPECT_TRUE(fs::exists(folders.media / "keep.txt"));
}

// The same constants serve to write the deck and to look for its links afterwards, so the two
// cannot drift apart.
constexpr char const* SLIDE_RELATIONSHIPS = "ppt/slides/_rels/slide1.xml.rels";
constexpr char const* OUTSIDE_PICTURE = "http://127.0.0.1:9/picture.png";

// The parts of a deck that the import reads itself: its package, with a slide whose
// relationships hold one picture inside the package and three things outside it.
fs::path write_deck(ImportFolders const& folders, std::string const& slide_relationships = "") {
    auto const deck = folders.root / "Sermon Notes.pptx";
    // The three outside targets differ on purpose: rId2 is marked "External", rId3 writes the mode
    // in lower case, and rId4 has no mode at all but names a network share. Looking only for the
    // exact mode would miss two of them. The network test expects the log to count three, so a
    // link added here changes that number.
    std::string const relationships =
        !slide_relationships.empty()
            ? slide_relationships
            : std::string(
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/image\" Target=\"../media/image1.png\"/>"
                  "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/image\" Target=\"") +
                  OUTSIDE_PICTURE +
                  "\" TargetMode=\"External\"/>"
                  "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/hyperlink\" Target=\"file:///etc/hostname\" TargetMode=\"external\"/>"
                  "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/image\" Target=\"\\\\server\\share\\picture.png\"/>"
                  "</Relationships>";
    testing::write_zip(deck, {{"[Content_Types].xml", "<Types/>"},
                              {"ppt/slides/slide1.xml", "<p:sld/>"},
                              {SLIDE_RELATIONSHIPS, relationships},
                              {"ppt/media/image1.png", "png"}});
    return deck;
}

TEST(PptxImportConverter, a_converter_missing_from_path_fails_at_the_start_step_naming_it) {
    ImportFolders folders;
    auto const deck = write_deck(folders);
    ScopedEnvironment temp("TMPDIR", folders.temp.string());
    // This folder is never created, so no program can be found through PATH. Both variables are
    // declared after `folders` and are therefore put back before it is destroyed.
    ScopedEnvironment path("PATH", (folders.root / "empty").string());

    auto result = render_pptx_import({.media_dir = folders.media}, deck.string());
    ASSERT_FALSE(result.ok());
    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with this text.
    EXPECT_EQ(result.error().message.rfind("Could not start PowerPoint conversion: ", 0), 0u)
        << result.error().message;
    EXPECT_NE(result.error().message.find("\"soffice\""), std::string::npos) << result.error().message;
    // A failure at the start step must still clear both places: the slide folder under media and
    // the private folder under TMPDIR.
    EXPECT_TRUE(folders.slide_folders().empty());
    EXPECT_TRUE(folders.private_files().empty());
}

// Writes an executable stand-in for the converter into `folder`.
void write_stand_in(fs::path const& folder, std::string const& script) {
    testing::write_file(folder / "soffice", "#!/bin/sh\n" + script);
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
    // Recording has to begin before the import, which logs the missing namespace tool while it
    // runs.
    testing::EventRecorder recorder;

    auto result = render_pptx_import({.media_dir = folders.media}, deck.string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message,
              "LibreOffice could not convert this deck. Error: source file could not be loaded");
    EXPECT_TRUE(folders.slide_folders().empty());
    EXPECT_TRUE(folders.private_files().empty());
    auto const log = recorder.log_messages();
    // Both words must stand in the same line, so that it names the tool as well as the
    // consequence.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](std::string const& line) {
        return line.find("network") != std::string::npos && line.find("unshare") != std::string::npos;
    })) << "no app.log line says the converter has the network";
}

// Reads the process state from /proc, which also works for processes that are not children of this
// one and so cannot be waited for.
bool process_gone(pid_t pid) {
    // A killed process that its new parent has not reaped yet is gone too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // No stat file means that no process has this id any more.
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The state letter follows the program name, which stands in parentheses and may itself
    // contain blanks or a closing parenthesis. Searching for the last one is therefore needed; the
    // letter is two places after it, and Z marks a zombie.
    auto const state_at = line.rfind(')');
    return state_at != std::string::npos && line.size() > state_at + 2 && line[state_at + 2] == 'Z';
}

TEST(PptxImportConverter, a_converter_past_the_time_limit_is_killed_with_its_group_and_leaves_nothing) {
    ImportFolders folders;
    auto const deck = write_deck(folders);
    auto const stand_in_folder = folders.root / "bin";
    auto const pids_file = folders.root / "pids";
    auto const memory_file = folders.root / "memory";
    // Like the real converter, the stand-in starts a helper of its own before it waits, and
    // one that leaves its session; it notes the memory it may take.
    write_stand_in(stand_in_folder, "sleep 600 &\nhelper=$!\nsetsid sleep 600 &\necho $$ $helper $! > '" +
                                        pids_file.string() + "'\nulimit -v > '" + memory_file.string() +
                                        "'\nexec sleep 600\n");
    ScopedEnvironment temp("TMPDIR", folders.temp.string());
    ScopedEnvironment path("PATH", stand_in_folder.string() + ":" + std::getenv("PATH"));

    // Three seconds against a sleep of 600 means that only the time limit can end this conversion.
    auto result = render_pptx_import({.media_dir = folders.media, .time_limit = std::chrono::seconds(3)},
                                     deck.string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message.rfind("LibreOffice could not convert this deck. ", 0), 0u)
        << result.error().message;
    EXPECT_NE(result.error().message.find("did not finish"), std::string::npos) << result.error().message;
    EXPECT_TRUE(folders.slide_folders().empty());
    EXPECT_TRUE(folders.private_files().empty());

    pid_t group = 0;
    pid_t helper = 0;
    pid_t outside = 0;
    // The order is that of the echo in the script. A missing number leaves 0, which the assertions
    // below catch before 0 is taken for a process id.
    std::istringstream(testing::read_file(pids_file)) >> group >> helper >> outside;
    ASSERT_GT(group, 0);
    ASSERT_GT(helper, 0);
    ASSERT_GT(outside, 0);
    // A killed process may take a moment to disappear, so the check is repeated for up to 10 s
    // before it counts as a failure.
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!process_gone(group) || !process_gone(helper) || !process_gone(outside)) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(process_gone(group)) << "the stand-in converter " << group << " still runs";
    EXPECT_TRUE(process_gone(helper)) << "the stand-in's helper " << helper << " still runs";
    EXPECT_TRUE(process_gone(outside))
        << "the stand-in's helper outside its session " << outside << " still runs";
    // The shell reports this limit in units of 1024 bytes, hence the division, and ends it with a
    // line break.
    EXPECT_EQ(testing::read_file(memory_file), std::to_string(PPTX_CONVERTER_MEMORY_LIMIT / 1024) + "\n")
        << "the converter has no memory limit";
}

// A stand-in for the namespace tool that the system refuses, as distributions that
// restrict user namespaces do.
void write_refusing_unshare(fs::path const& folder) {
    testing::write_file(folder / "unshare",
                        "#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n");
    fs::permissions(folder / "unshare", fs::perms::owner_all);
}

// One part of a package, read by Python's zipfile (the package may be compressed now).
std::string read_part(fs::path const& python, fs::path const& package, std::string const& part) {
    auto read = ChildProcess::run(
        {.program = python,
         .arguments = {"-c",
                       "import sys, zipfile; "
                       "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())",
                       package.string(), part},
         .timeout = std::chrono::seconds(30)});
    if (!read || read->exit_code != 0)
        return "<unreadable: " + (read ? read->err : read.error().message) + ">";
    return read->out;
}

// Without a network of its own the converter reads a copy from which every link out of the
// package is gone; the operator's deck is left as it was.
TEST(PptxImportNetwork, without_a_network_of_its_own_the_converter_reads_a_copy_without_outside_links) {
    auto const python = find_program("python3");
    ASSERT_TRUE(python.ok()) << python.error().message;
    struct Case {
        char const* name;
        bool refusing_unshare;  // else no namespace tool on PATH at all
    };
    Case const cases[] = {{"the system refuses a namespace", true}, {"no namespace tool", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ImportFolders folders;
        auto const deck = write_deck(folders);
        // The bytes are kept so that the comparison at the end notices any change to the deck.
        std::string const original = testing::read_file(deck);
        auto const stand_in_folder = folders.root / "bin";
        auto const seen = folders.root / "seen.pptx";
        // The stand-in keeps the deck it was given and fails, so the import ends there.
        write_stand_in(stand_in_folder,
                       "for last; do :; done\n/bin/cp \"$last\" '" + seen.string() + "'\nexit 1\n");
        if (c.refusing_unshare) write_refusing_unshare(stand_in_folder);
        testing::EventRecorder recorder;
        {
            ScopedEnvironment temp("TMPDIR", folders.temp.string());
            ScopedEnvironment path("PATH", stand_in_folder.string());
            auto result = render_pptx_import({.media_dir = folders.media}, deck.string());
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message.rfind("LibreOffice could not convert this deck. ", 0), 0u)
                << result.error().message;
        }
        auto const relationships = read_part(*python, seen, SLIDE_RELATIONSHIPS);
        // The link to the picture inside the package must survive, so dropping all relationships
        // would not pass.
        EXPECT_NE(relationships.find("../media/image1.png"), std::string::npos) << relationships;
        // The share is searched for by its bare host name, so it is found however its slashes may
        // be written.
        for (char const* outside : {OUTSIDE_PICTURE, "file:///etc/hostname", "server"})
            EXPECT_EQ(relationships.find(outside), std::string::npos) << relationships;
        EXPECT_EQ(testing::read_file(deck), original) << "the operator's deck was changed";
        auto const log = recorder.log_messages();
        // The three links are rId2, rId3 and rId4 of the standard deck.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](std::string const& line) {
            return line.find("network") != std::string::npos &&
                   line.find("3 outside link") != std::string::npos;
        })) << "no app.log line says the converter has the network";
    }
}

// A deck whose links cannot be taken out is not given to a converter with the network:
// the converter would read it some other way (a web page named .pptx is drawn as one).
TEST(PptxImportNetwork, a_deck_whose_links_cannot_be_checked_is_refused_without_a_network_of_its_own) {
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> write;
        char const* reason;
    };
    // The second deck is a readable ZIP but has no [Content_Types].xml. The third hides its mode
    // behind an entity: the attribute reads "&m;" and becomes "External" only when the document
    // type is applied, so a search of the attribute text would not see it. The fourth breaks off
    // inside its first tag.
    Case const cases[] = {
        {"not a package",
         [](fs::path const& deck) {
             testing::write_file(deck, "<html><img src=\"http://127.0.0.1:9/\"></html>");
         },
         "it is not a .pptx package"},
        {"a package of something else",
         [](fs::path const& deck) {
             testing::write_zip(deck, {{"mimetype", "x"}, {"content.xml", "<x/>"}});
         },
         "it is not a .pptx package"},
        {"a document type in a relationship part",
         [](fs::path const& deck) {
             testing::write_zip(
                 deck, {{"[Content_Types].xml", "<Types/>"},
                        {SLIDE_RELATIONSHIPS,
                         "<!DOCTYPE r [<!ENTITY m \"External\">]><Relationships><Relationship "
                         "Id=\"r\" Target=\"http://127.0.0.1:9/\" TargetMode=\"&m;\"/></Relationships>"}});
         },
         "declares a document type"},
        {"a relationship part that is not XML",
         [](fs::path const& deck) {
             testing::write_zip(
                 deck, {{"[Content_Types].xml", "<Types/>"}, {SLIDE_RELATIONSHIPS, "<Relationships"}});
         },
         "not readable XML"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ImportFolders folders;
        auto const deck = folders.root / "deck.pptx";
        c.write(deck);
        auto const stand_in_folder = folders.root / "bin";
        auto const ran = folders.root / "converter-ran";
        write_stand_in(stand_in_folder, ": > '" + ran.string() + "'\nexit 1\n");
        write_refusing_unshare(stand_in_folder);
        ScopedEnvironment temp("TMPDIR", folders.temp.string());
        ScopedEnvironment path("PATH", stand_in_folder.string());

        auto result = render_pptx_import({.media_dir = folders.media}, deck.string());
        ASSERT_FALSE(result.ok());
        // This beginning belongs to the step that opens the deck, not to the conversion, so the
        // refusal comes before any converter is involved.
        EXPECT_EQ(result.error().message.rfind("Could not open the PowerPoint file: ", 0), 0u)
            << result.error().message;
        EXPECT_NE(result.error().message.find(c.reason), std::string::npos) << result.error().message;
        EXPECT_FALSE(fs::exists(ran)) << "the converter read the deck";
        EXPECT_TRUE(folders.slide_folders().empty());
        EXPECT_TRUE(folders.private_files().empty());
    }
}

// Reads as many pids as the file holds so far. While the script is still writing, that is fewer
// than three, which is what the caller polls for.
std::vector<pid_t> pids_in(fs::path const& file) {
    std::vector<pid_t> pids;
    std::istringstream list(testing::read_file(file));
    for (pid_t pid = 0; list >> pid;) pids.push_back(pid);
    return pids;
}

// The program is killed while the converter runs: no process of the converter's is left,
// and the next start removes the private folder and the unfinished slide folder.
TEST(PptxImportConverter, a_killed_program_leaves_no_converter_and_the_next_start_no_litter) {
    ImportFolders folders;
    auto const deck = write_deck(folders);
    auto const stand_in_folder = folders.root / "bin";
    auto const pids_file = folders.root / "pids";
    // Like the real converter: a launcher whose converter process, and a helper that left
    // its session, would live on.
    write_stand_in(stand_in_folder, "sleep 600 &\necho $! >> '" + pids_file.string() +
                                        "'\nsetsid sleep 600 &\necho $! >> '" + pids_file.string() +
                                        "'\necho $$ >> '" + pids_file.string() + "'\nexec sleep 600\n");
    ScopedEnvironment temp("TMPDIR", folders.temp.string());
    ScopedEnvironment path("PATH", stand_in_folder.string() + ":" + std::getenv("PATH"));

    // The import needs a process of its own that can be killed without ending the test. The child
    // inherits PATH and TMPDIR as set above.
    pid_t const program = ::fork();
    ASSERT_GE(program, 0);
    // The child leaves through _exit, so it does not run the destructors of the test's objects,
    // which would remove the shared folders under the parent. Its limit of 60 s is longer than the
    // 20 s wait below, so the import cannot time out and tidy up by itself first.
    if (program == 0) {
        (void)render_pptx_import({.media_dir = folders.media, .time_limit = std::chrono::seconds(60)},
                                 deck.string());
        ::_exit(0);
    }
    // The kill has to wait until the converter and its helpers run; an earlier one would leave
    // nothing to check.
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pids_in(pids_file).size() < 3 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    // SIGKILL cannot be caught and waitpid has returned, so the program had no chance to clean up.
    // Whatever ended the converter did not depend on its destructors.
    auto const pids = pids_in(pids_file);
    ASSERT_EQ(pids.size(), 3u) << "the stand-in converter never started";
    auto const gone_limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Built on process_gone, because these processes are not children of the test and waitpid
    // would not accept them.
    auto all_gone = [&] { return std::all_of(pids.begin(), pids.end(), process_gone); };
    while (!all_gone() && std::chrono::steady_clock::now() < gone_limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (pid_t pid : pids)
        EXPECT_TRUE(process_gone(pid)) << "process " << pid << " of the converter still runs";

    // What the kill left, beside what the sweep must keep: a finished import's slides, a
    // folder that is no import's, and the private folder of an import that still runs.
    ASSERT_EQ(folders.slide_folders().size(), 1u);
    // Exactly one folder in each place confirms that there is litter, so the sweep below has
    // something to remove.
    ASSERT_EQ(folders.private_files().size(), 1u);
    // This folder is named by a uuid and holds a slide, so it must count as finished, while
    // "not-an-import" must be kept because of its name.
    std::string const finished = "0b6f3a52-1c1e-4c8e-9d37-5b1a8c2f4e10";
    testing::write_file(folders.media / "presentations" / finished / "slide-1.png", "png");
    fs::create_directories(folders.media / "presentations" / "not-an-import");
    auto const running = folders.temp / "quorvane-pptx-RUNNING";
    fs::create_directories(running);
    // The held lock marks the folder as in use. An flock belongs to the open file, so it also
    // blocks a second open in this same process, and `held` must stay open until the sweep is
    // over, because closing it would release the lock.
    auto held = FileDescriptor::open(running / ".lock", O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    // The two removed are the killed import's slide folder and its private folder. The latter is
    // found through TMPDIR, which still points to the test's own folder.
    EXPECT_EQ(sweep_pptx_import_leftovers(folders.media), 2u);
    auto slide_folders = folders.slide_folders();
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(slide_folders.begin(), slide_folders.end());
    EXPECT_EQ(slide_folders, (std::vector<std::string>{finished, "not-an-import"}));
    EXPECT_EQ(folders.private_files(), std::vector<std::string>{"quorvane-pptx-RUNNING"});
}

}  // namespace
}  // namespace qv
