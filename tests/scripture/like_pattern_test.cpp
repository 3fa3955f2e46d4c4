// LIKE patterns: the text's own wildcard characters match themselves.
#include "scripture/like_pattern.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

// escape_like puts a backslash before %, _ and the backslash itself and leaves blanks alone.
// like_pattern also turns each blank into % and adds one at both ends; for an empty text only
// those two remain.
TEST(LikePattern, escapes_the_wildcards_and_makes_only_blanks_wild) {
    struct Case {
        std::string_view text;
        std::string escaped;
        std::string pattern;
    };
    Case const cases[] = {
        {"love one", "love one", "%love%one%"},
        {"50%_off", "50\\%\\_off", "%50\\%\\_off%"},
        {"a\\b", "a\\\\b", "%a\\\\b%"},
        {"", "", "%%"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(escape_like(c.text), c.escaped) << c.text;
        EXPECT_EQ(like_pattern(c.text), c.pattern) << c.text;
    }
}

}  // namespace
}  // namespace qv
