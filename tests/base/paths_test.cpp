/*
 * Checks how the data folder is chosen and that the running program can find its own path. The
 * choice is tested twice: through the environment, which ScopedEnv changes and restores for each
 * case, and through data_dir_for, which takes both values as arguments and leaves the environment
 * alone.
 */
#include "base/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qv {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value) : m_name(name) {
        // Copied before the change, because setenv may invalidate the pointer from getenv. A null
        // value unsets the variable, which differs from setting it to an empty string.
        if (char const* old = std::getenv(name)) m_old = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    char const* m_name;
    // Empty when the variable was not set before, so the destructor removes it again.
    std::optional<std::string> m_old;
};

TEST(DefaultDataDir, follows_the_xdg_rules) {
    struct Case {
        char const* name;
        char const* xdg;
        char const* home;
        std::string expected;
    };
    Case const cases[] = {
        {"XDG_DATA_HOME wins", "/xdg/data", "/home/op", "/xdg/data/io.quorvane.app"},
        {"unset XDG_DATA_HOME falls back to HOME", nullptr, "/home/op",
         "/home/op/.local/share/io.quorvane.app"},
        {"a relative XDG_DATA_HOME is ignored", "relative/data", "/home/op",
         "/home/op/.local/share/io.quorvane.app"},
        {"an empty XDG_DATA_HOME is ignored", "", "/home/op", "/home/op/.local/share/io.quorvane.app"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        auto folder = default_data_dir();
        ASSERT_TRUE(folder.ok());
        EXPECT_EQ(folder->string(), c.expected);
    }
}

TEST(DefaultDataDir, without_any_home_it_is_a_sentence) {
    auto folder = data_dir_for(std::nullopt, std::nullopt);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().message,
              "The data folder cannot be found: neither XDG_DATA_HOME nor a home folder is set.");
    // A relative data path and an empty home count as missing, just like nullopt.
    EXPECT_FALSE(data_dir_for("relative", "").ok());
}

TEST(ExecutablePath, names_the_running_test) {
    auto path = executable_path();
    ASSERT_TRUE(path.has_value());
    // Tied to the name of the test binary, so renaming that means changing this too.
    EXPECT_EQ(path->filename(), "qv_base_tests");
}

}  // namespace
}  // namespace qv
