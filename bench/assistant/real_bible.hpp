// The real Bibles for the assistant's benchmarks: a private copy of the built
// database, opened as the program opens it. Ends the program when they are missing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../../tests/support/test_paths.hpp"
#include "scripture/bible_store.hpp"

namespace qv::bench {

inline std::shared_ptr<qv::BibleStore> open_real_bible(std::filesystem::path const& folder) {
    namespace fs = std::filesystem;
    fs::path source = fs::path(QV_SOURCE_DIR) / "resources" / "bible_data" / "quorvane_bible.db";
    if (!fs::exists(source)) {
        std::fprintf(stderr, "the real Bibles are missing: run `bash scripts/build-bible-data.sh build`\n");
        std::exit(1);
    }
    fs::create_directories(folder);
    fs::copy_file(source, folder / "quorvane_bible.db", fs::copy_options::overwrite_existing);
    auto opened = qv::BibleStore::open(folder / "quorvane_bible.db");
    if (!opened) std::exit(1);
    return *opened;
}

}  // namespace qv::bench
