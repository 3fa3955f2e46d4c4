// Range requests of the asset scheme: which part of a file answers which header.
#include "shell/byte_range.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::shell {
namespace {

TEST(ByteRange, headers_pick_the_part_or_the_whole_file) {
    struct Case {
        char const* name;
        std::optional<std::string> header;
        std::uint64_t size;
        RangeAnswer answer;
        // Compared only when the answer is a part; the other cases leave both at zero.
        std::uint64_t first = 0;
        std::uint64_t length = 0;
    };
    // Both ends of a range are inclusive, so 100-199 is 100 bytes and 0-0 is one. An end past the
    // file is cut: 990-5000 of 1000 bytes leaves 10. A suffix counts from the end: -100 starts at
    // 900. A well-formed range that holds no byte of the file is unsatisfiable, while a header
    // that cannot be read or asks for several ranges is ignored and the whole file answers.
    Case const cases[] = {
        {"no header", std::nullopt, 1000, RangeAnswer::whole},
        {"closed range", "bytes=100-199", 1000, RangeAnswer::part, 100, 100},
        {"open range", "bytes=900-", 1000, RangeAnswer::part, 900, 100},
        {"end past the file is cut", "bytes=990-5000", 1000, RangeAnswer::part, 990, 10},
        {"suffix", "bytes=-100", 1000, RangeAnswer::part, 900, 100},
        {"suffix longer than the file", "bytes=-5000", 1000, RangeAnswer::part, 0, 1000},
        {"one byte", "bytes=0-0", 1000, RangeAnswer::part, 0, 1},
        {"spaces around", " bytes=10 - 19 ", 1000, RangeAnswer::part, 10, 10},
        {"start past the end", "bytes=1000-", 1000, RangeAnswer::unsatisfiable},
        {"empty suffix", "bytes=-0", 1000, RangeAnswer::unsatisfiable},
        {"empty file", "bytes=0-", 0, RangeAnswer::unsatisfiable},
        {"other unit", "items=0-10", 1000, RangeAnswer::whole},
        {"several ranges", "bytes=0-10,20-30", 1000, RangeAnswer::whole},
        {"reversed", "bytes=20-10", 1000, RangeAnswer::whole},
        {"not a number", "bytes=a-10", 1000, RangeAnswer::whole},
        {"negative start", "bytes=--5", 1000, RangeAnswer::whole},
        {"overflowing number", "bytes=99999999999999999999999-", 1000, RangeAnswer::whole},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string_view> header;
        // The view points into the case's own string, which outlives the call.
        if (c.header) header = *c.header;
        auto const decision = decide_byte_range(header, c.size);
        EXPECT_EQ(decision.answer, c.answer);
        if (c.answer == RangeAnswer::part) {
            EXPECT_EQ(decision.range.first, c.first);
            EXPECT_EQ(decision.range.length, c.length);
        }
    }
}

TEST(ByteRange, a_large_part_is_cut_to_the_limit_and_named_exactly) {
    // The open range would cover all 10,000,000 bytes; the third argument cuts it to 4096. The
    // header names the last byte sent, first + length - 1, here 4095, and the full file size after
    // the slash.
    auto const decision = decide_byte_range("bytes=0-", 10'000'000, 4096);
    ASSERT_EQ(decision.answer, RangeAnswer::part);
    EXPECT_EQ(decision.range.length, 4096u);
    EXPECT_EQ(content_range(decision.range, 10'000'000), "bytes 0-4095/10000000");
    EXPECT_EQ(content_range({900, 100}, 1000), "bytes 900-999/1000");
}

}  // namespace
}  // namespace qv::shell
