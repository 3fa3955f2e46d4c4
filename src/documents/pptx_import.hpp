// The rendered .pptx import: LibreOffice headless turns a copy of the deck into a
// PDF inside a private folder, and poppler draws its pages as PNG pictures that fit
// 1920x1080 into media/presentations/<id>. Runs on the calling thread and blocks it
// for the whole conversion (seconds; at most the time limit). Each import has its own
// id, slide folder, private folder and converter profile, so imports never share a file
// or a lock. A failed import leaves no private folder and, except after a failure to
// create or to list it, no slide folder; a run past the limit is killed with every
// process it started. What a kill of the program leaves is swept at the next start.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/pptx_import.hpp"

namespace qv {

// The most address space each process of the conversion may take. The converter needs
// a fraction of it for a large deck; a damaged or hostile deck that makes it grow
// without end fails there instead of taking the machine's memory.
inline constexpr std::uint64_t PPTX_CONVERTER_MEMORY_LIMIT = std::uint64_t{2} << 30;

// A deck that takes longer than this is not going to finish.
inline constexpr std::chrono::milliseconds PPTX_CONVERSION_LIMIT = std::chrono::minutes(10);

struct PptxImportOptions {
    std::filesystem::path media_dir;
    // The whole job: conversion, page size and drawing.
    std::chrono::milliseconds time_limit = PPTX_CONVERSION_LIMIT;
};

// Converts the deck at `path` and answers its id, name and slide paths.
Result<PptxImport> render_pptx_import(PptxImportOptions const& options, std::string_view path);

// Removes the slide folder of the import `id` (a UUID in any standard text form); a
// folder that is not there is no failure.
Result<void> remove_pptx_import(std::filesystem::path const& media_dir, std::string_view id);

// Removes what imports cut short by a kill of the program left: private folders in the
// temporary folder that no running import holds, and slide folders that are empty or
// whose import never finished. For the start, before any import can run. Answers how
// many folders went.
std::size_t sweep_pptx_import_leftovers(std::filesystem::path const& media_dir);

// File names in slide order: by the number that ends the stem (names without one
// last), then by bytes.
std::vector<std::string> order_slide_files(std::vector<std::string> names);

}  // namespace qv
