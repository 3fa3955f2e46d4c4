// The checkout and build tree of this build, for tests/support/test_paths.hpp.
#include "test_paths.hpp"

namespace qv::testing_support {
char const* source_dir() { return QV_TEST_SOURCE_DIR; }
char const* binary_dir() { return QV_TEST_BINARY_DIR; }
}  // namespace qv::testing_support
