// The video sink and the page painting follow the machine: GL where a GPU render node exists,
// the plain sink and CPU painting on software rendering, and never over a choice the
// environment already made.
#include "shell/video_sink_choice.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

// Builds a made-up device folder under /tmp, lets choose_video_sink and choose_page_painting look
// at it, and reads their decision back from two environment variables. Those variables belong to
// the whole process and a value already present is left alone, so the fixture clears them before
// and after each test, and the table test also clears them before each row.
class VideoSinkChoice : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X characters, so the pattern must be
        // a writable array and not a pointer to a literal.
        char pattern[] = "/tmp/qv-dri-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        unsetenv(DISABLE_GL_VIDEO_SINK_ENV);
        unsetenv(CPU_PAINTING_ENV);
    }
    void TearDown() override {
        unsetenv(DISABLE_GL_VIDEO_SINK_ENV);
        unsetenv(CPU_PAINTING_ENV);
        fs::remove_all(m_root);
    }
    fs::path dri_with(std::vector<std::string> const& nodes) {
        fs::path const dri = m_root / "dri";
        fs::create_directories(dri);
        for (auto const& node : nodes) {
            // Ordinary one-byte files take the place of device nodes, so the choice cannot depend
            // on the node being a real device.
            std::ofstream(dri / node).put('\0');
        }
        return dri;
    }
    fs::path m_root;
};

TEST_F(VideoSinkChoice, plain_sink_only_without_a_render_node) {
    struct Case {
        char const* name;
        std::vector<std::string> nodes;
        bool exists;
        bool plain_sink;
    };
    // What counts is a render node, not the folder or a display card. The last row has renderD129
    // without renderD128, so the first number is not required.
    Case const cases[] = {
        {"no dri folder", {}, false, true},
        {"empty dri folder", {}, true, true},
        {"display card only", {"card0"}, true, true},
        {"render node", {"card0", "renderD128"}, true, false},
        {"second render node", {"renderD129"}, true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the "1" set by the first row would look like a choice made by the
        // environment, and the next row would get no note.
        unsetenv(DISABLE_GL_VIDEO_SINK_ENV);
        unsetenv(CPU_PAINTING_ENV);
        fs::path const dri = c.exists ? dri_with(c.nodes) : m_root / "missing";
        auto const note = choose_video_sink(dri);
        EXPECT_EQ(note.has_value(), c.plain_sink);
        char const* value = std::getenv(DISABLE_GL_VIDEO_SINK_ENV);
        // The null test must come first, since building a std::string from a null pointer is
        // undefined.
        EXPECT_EQ(value != nullptr && std::string(value) == "1", c.plain_sink);
        // Pages are painted on the CPU exactly where video leaves GL.
        EXPECT_EQ(choose_page_painting(dri).has_value(), c.plain_sink);
        char const* painting = std::getenv(CPU_PAINTING_ENV);
        EXPECT_EQ(painting != nullptr && std::string(painting) == "1", c.plain_sink);
        // Clears the nodes, so that a later row does not see those of an earlier one.
        fs::remove_all(m_root / "dri");
    }
}

TEST_F(VideoSinkChoice, leaves_a_choice_the_environment_made) {
    // The missing folder would otherwise set both variables to "1". A present "0" still counts as
    // a choice, so both calls return no note and leave the value as it is.
    setenv(DISABLE_GL_VIDEO_SINK_ENV, "0", 1);
    setenv(CPU_PAINTING_ENV, "0", 1);
    EXPECT_FALSE(choose_video_sink(m_root / "missing").has_value());
    EXPECT_FALSE(choose_page_painting(m_root / "missing").has_value());
    EXPECT_STREQ(std::getenv(DISABLE_GL_VIDEO_SINK_ENV), "0");
    EXPECT_STREQ(std::getenv(CPU_PAINTING_ENV), "0");
}

}  // namespace
}  // namespace qv::shell
