// The .pptx import through the real office converter, on decks made at test set-up:
// slide pictures, their order and proportions, a file the converter cannot read, and
// a deck whose picture links to a web address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "../support/test_paths.hpp"
#include "base/child_process.hpp"
#include "documents/pptx_import.hpp"
#include "pptx_fixture.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::ImportFolders;
using testing::ScopedEnvironment;

// Both parts come from macros the build defines, so the decks must already lie in that folder of
// the build tree when these tests start.
fs::path const DECKS = fs::path(QV_BINARY_DIR) / QV_PPTX_DECKS_IN_TREE;

// One row of the table below. The expected name is the deck's file name without its extension, and
// size is width then height in pixels. Both sizes used are 1080 high, so the width carries the
// proportions: 1920/1080 is 16:9 and 1440/1080 is 4:3.
struct ImportCase {
    char const* name;
    fs::path deck;
    char const* expected_name;
    std::size_t slides;
    std::pair<std::uint32_t, std::uint32_t> size;
};

TEST(PptxOfficeImport, renders_one_picture_per_slide_in_slide_order_keeping_proportions) {
    ImportFolders folders;
    // The copy has a blank and capitals in its name as well as an upper-case extension, and the
    // import must hand that stem back unchanged as "Sermon Notes".
    fs::copy_file(DECKS / "deck-3.pptx", folders.root / "Sermon Notes.PPTX");
    ImportCase const cases[] = {
        {"12 wide slides", DECKS / "deck-12.pptx", "deck-12", 12, {1920, 1080}},
        {"upper-case extension", folders.root / "Sermon Notes.PPTX", "Sermon Notes", 3, {1920, 1080}},
        {"4:3 slides", DECKS / "deck-4x3.pptx", "deck-4x3", 3, {1440, 1080}},
    };
    // Sends temporary files to the test's own folder, so that leftovers of a conversion can be
    // told apart from those of other programs.
    ScopedEnvironment temp("TMPDIR", folders.temp.string());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = render_pptx_import({.media_dir = folders.media}, c.deck.string());
        // An assertion that ends the test here keeps the code below from reading a result that
        // holds an error. The remaining rows are then skipped too.
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result->name, c.expected_name);
        // The count must be right before the loop indexes slide_paths up to c.slides.
        ASSERT_EQ(result->slide_paths.size(), c.slides);
        auto const folder = folders.media / "presentations" / result->id;
        // The folder holds exactly as many entries as there are slides, so an intermediate file
        // left beside the pictures would fail here.
        EXPECT_EQ(folders.entries(folder).size(), c.slides);
        for (std::size_t index = 0; index < c.slides; ++index) {
            // Page n of the PDF is slide n: the paths come in page order, which a byte
            // order of the file names would break past slide 9.
            auto const& slide_path = result->slide_paths[index];
            // With a start position of 0, rfind can match at the front alone, which makes this a
            // starts-with test. The paths are relative to the media folder.
            ASSERT_EQ(slide_path.rfind("presentations/" + result->id + "/", 0), 0u) << slide_path;
            auto const stem = fs::path(slide_path).stem().string();
            // Takes the digits after the last hyphen of the stem: a stem ending in "-10" gives 10
            // and belongs at index 9. In byte order "-10" would come before "-2", and index 1
            // would then give 10 instead of 2. Leading zeros make no difference to stoul.
            EXPECT_EQ(std::stoul(stem.substr(stem.rfind('-') + 1)), index + 1) << slide_path;
            EXPECT_EQ(testing::png_size(folders.media / slide_path), c.size) << slide_path;
        }
        EXPECT_TRUE(folders.private_files().empty());

        // Removal comes last because the checks above read the pictures. It needs just the media
        // folder and the id, and must take the whole slide folder away.
        ASSERT_TRUE(remove_pptx_import(folders.media, result->id).ok());
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST(PptxOfficeImport, a_file_the_converter_cannot_read_fails_with_its_error_output) {
    ImportFolders folders;
    // A fixed seed gives the same 4096 bytes on each run, since the standard defines the sequence
    // of mt19937.
    std::mt19937 random(7);
    std::string bytes(4096, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    testing::write_file(folders.root / "noise.pptx", bytes);
    ScopedEnvironment temp("TMPDIR", folders.temp.string());

    auto result = render_pptx_import({.media_dir = folders.media}, (folders.root / "noise.pptx").string());
    ASSERT_FALSE(result.ok());
    auto const& sentence = result.error().message;
    // The message opens with a fixed sentence, and the converter's own words follow it. The next
    // checks want its reason for failing kept, but no mention of javaldx and no second complaint
    // about missing slides.
    EXPECT_EQ(sentence.rfind("LibreOffice could not convert this deck. ", 0), 0u) << sentence;
    EXPECT_NE(sentence.find("could not be loaded"), std::string::npos) << sentence;
    EXPECT_EQ(sentence.find("javaldx"), std::string::npos) << sentence;
    EXPECT_EQ(sentence.find("did not render any slides"), std::string::npos) << sentence;
    // A failed import leaves neither a slide folder nor private files behind.
    EXPECT_TRUE(folders.slide_folders().empty());
    EXPECT_TRUE(folders.private_files().empty());
}

// Counts the connections made to a port on 127.0.0.1 while it lives.
class ListeningPort {
public:
    // Binds to port 0, so the system picks a free port and parallel runs do not collide. The
    // thread starts last, once the socket listens and the port is known; a client that connects
    // before the first poll waits in the backlog.
    ListeningPort() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The order matters: bind assigns the port, listen opens it, and getsockname then writes
        // the chosen number back into address. The first failing call stops the chain.
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no local port to listen on");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd ready{m_socket, POLLIN, 0};
                // The wait ends after 50 ms even when nobody connects, so the loop gets to look at
                // m_stop again. A timeout gives 0 and an error a negative value, and both go round
                // once more.
                if (::poll(&ready, 1, 50) <= 0) continue;
                int const connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) continue;
                // A connection counts as soon as it is accepted, whether or not the client sends a
                // request.
                ++m_connections;
                ::close(connection);
            }
        });
    }
    // The thread is joined before the socket is closed, because it still polls that descriptor
    // until it sees m_stop. This can take up to one poll timeout.
    ~ListeningPort() {
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    int port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    int m_socket = -1;
    int m_port = 0;
    // Set by the destructor and read by the thread, hence atomic, as is the counter that the test
    // reads while the thread runs.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Where the system gives the converter no network of its own (distributions that restrict
// user namespaces), the deck it reads has no link left to fetch.
TEST(PptxOfficeImport, a_linked_web_picture_is_never_fetched_while_converting) {
    struct Case {
        char const* name;
        bool namespace_refused;
    };
    Case const cases[] = {{"a network of its own", false}, {"the system refuses a namespace", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ImportFolders folders;
        // A fresh server for each case starts its count at zero. It must exist before the deck is
        // made, because its port goes into the picture's address.
        ListeningPort server;
        auto const deck = folders.root / "linked.pptx";
        auto made = ChildProcess::run(
            {.program = (fs::path(QV_SOURCE_DIR) / "build/pyenv/bin/python").string(),
             .arguments = {(fs::path(QV_SOURCE_DIR) / "tests/documents/make_decks.py").string(), "--linked",
                           deck.string(),
                           "http://127.0.0.1:" + std::to_string(server.port()) + "/picture.png"},
             .timeout = std::chrono::seconds(60)});
        // If the script ran but exited with an error, its error output is shown; if it could not
        // be run at all, the launch error is.
        ASSERT_TRUE(made.ok() && made->exit_code == 0) << (made.ok() ? made->err : made.error().message);
        ScopedEnvironment temp("TMPDIR", folders.temp.string());
        auto const refusing = folders.root / "bin";
        testing::write_file(
            refusing / "unshare",
            "#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n");
        // The script needs its execute bit, or a search of PATH would not run it.
        fs::permissions(refusing / "unshare", fs::perms::owner_all);
        // Copied into a string first, because changing the environment may invalidate the pointer
        // getenv returns.
        std::string const path = std::getenv("PATH");
        ScopedEnvironment refused("PATH", c.namespace_refused ? refusing.string() + ":" + path : path);

        auto result = render_pptx_import({.media_dir = folders.media}, deck.string());
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result->slide_paths.size(), 1u);
        // Together with the rendered slide, zero connections shows that the conversion succeeds
        // without the linked picture instead of failing for want of it.
        EXPECT_EQ(server.connections(), 0);
    }
}

}  // namespace
}  // namespace qv
