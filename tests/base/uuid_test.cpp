/*
 * Checks the shape and uniqueness of random version 4 UUIDs, and that the form returning a result
 * passes on a failure of its byte source. That failure is brought about by handing in a source
 * that only returns an error.
 */
#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace qv {
namespace {

TEST(Uuid, is_a_lower_case_version_4_uuid_and_never_repeats) {
    // The third group starts with the version, 4; the fourth starts with 8, 9, a or b because its
    // top two bits are 10.
    std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int index = 0; index < 1000; ++index) {
        auto id = new_uuid_v4();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        // `insert` answers false in `second` for an id already seen.
        EXPECT_TRUE(seen.insert(id).second);
    }
}

Result<void> failing_source(std::span<unsigned char>) { return Error::io("Function not implemented"); }

TEST(Uuid, the_reporting_form_fails_when_the_source_fails_and_never_falls_back) {
    std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    auto id = try_new_uuid_v4();
    ASSERT_TRUE(id.ok()) << id.error().message;
    EXPECT_TRUE(std::regex_match(*id, form)) << *id;

    auto failed = try_new_uuid_v4(&failing_source);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message,
              "The system's random source gave no bytes for a new id (Function not implemented).");
}

}  // namespace
}  // namespace qv
