// The per-user key file that protects secrets at rest: a file it cannot use is refused
// with a sentence and left as it is.
#include <gtest/gtest.h>

#include "store/secret_box.hpp"
#include "store_test_support.hpp"

namespace qv {
namespace {

using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

TEST(SecretBox, refuses_a_key_file_it_cannot_use_and_leaves_it_alone) {
    TempFolder folder;
    write_file(folder / "secret.key", "short");
    auto box = SecretBox::open(folder.path());
    ASSERT_FALSE(box);
    EXPECT_EQ(box.error().message,
              "The key file that protects stream keys cannot be used: the file is shorter than a key");
    EXPECT_EQ(read_file(folder / "secret.key"), "short");
    write_file(folder / "secret.key", std::string(40, 'k'));
    EXPECT_EQ(SecretBox::open(folder.path()).error().message,
              "The key file that protects stream keys cannot be used: the file is longer than a key");
}

}  // namespace
}  // namespace qv
