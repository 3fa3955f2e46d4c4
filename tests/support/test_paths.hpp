// Where the tests find the checkout and the build tree. The two paths are compiled into one
// small file per build tree (test_paths.cpp), not into every test, so that a clone in another
// folder shares the compiler cache for everything else.
#pragma once

#include <string>

namespace qv::testing_support {
char const* source_dir();
char const* binary_dir();

// A program of this build tree, named by its path inside the build folder.
inline std::string built_program(char const* in_tree) { return std::string(binary_dir()) + "/" + in_tree; }
}  // namespace qv::testing_support

#define QV_SOURCE_DIR ::qv::testing_support::source_dir()
#define QV_BINARY_DIR ::qv::testing_support::binary_dir()
