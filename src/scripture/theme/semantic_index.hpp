// Semantic index files: one 8-bit vector per canonical passage of a translation,
// with the passage's book, chapter and verse range and a fingerprint of the Bible
// text and embedding model it was computed from. The writer refuses everything the
// reader would refuse, so a file it writes can always be read back. Files are
// replaced whole (written under "<name>.index.part", then renamed), so a reader sees
// an old file, a new file or, for a moment, none. Blocking; any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace qv {

class BibleStore;
class TextEmbedder;

inline constexpr std::string_view SEMANTIC_INDEX_MAGIC = "QVNSEM04";
inline constexpr std::uint32_t MIN_INDEX_DIMENSION = 64;
inline constexpr std::uint32_t MAX_INDEX_DIMENSION = 4096;
inline constexpr std::uint32_t MAX_INDEX_RECORDS = 80000;
inline constexpr std::size_t MAX_INDEX_BOOK_NAME = 128;
inline constexpr std::size_t INDEX_BATCH = 32;

using IndexFingerprint = std::array<std::uint8_t, 32>;

// One verse row of a translation, in book, chapter, verse order.
struct VerseRow {
    std::string title;
    std::int32_t chapter = 0;
    std::int32_t verse = 0;
    std::string text;
};

// A passage without its text: what a record of the file keeps.
struct IndexPassage {
    std::string name;
    std::int32_t chapter = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;

    bool operator==(IndexPassage const&) const = default;
};

struct CanonicalPassage {
    IndexPassage passage;
    std::string text;
};

struct CanonicalTranslation {
    std::vector<CanonicalPassage> passages;
    IndexFingerprint fingerprint{};
};

struct SemanticIndex {
    std::vector<IndexPassage> passages;
    std::vector<std::int8_t> vectors;  // passages.size() x dimension, record by record
    IndexFingerprint fingerprint{};
    std::uint32_t dimension = 0;
};

// Where build progress goes: status publishing and the cancel flag of the job.
struct IndexProgress {
    std::string label;              // "NKJV (1/3)"
    std::uint64_t done_before = 0;  // passages of earlier translations
    std::uint64_t total = 0;        // passages of all translations
    std::function<void(std::string message, std::uint64_t indexed, std::uint64_t total)> publish;
    std::atomic<bool> const* cancel = nullptr;
};

// The verse rows' passages: every verse alone, then per chapter the windows of up
// to four consecutive verses starting at every second row. None when the
// translation has no usable rows or reading fails.
std::optional<CanonicalTranslation> collect_canonical_passages(BibleStore& store, std::string_view version);
std::vector<CanonicalPassage> canonical_passages(std::vector<VerseRow> const& rows);
// Over the rows and the embedding model's revision text.
IndexFingerprint compute_index_fingerprint(std::vector<VerseRow> const& rows);
// The fingerprint an index records: the text's fingerprint bound to the digest of
// the model files the vectors come from (model_files_digest).
IndexFingerprint index_fingerprint_for_model(IndexFingerprint const& text, std::string_view model_digest);

// The signed byte nearest to x * 127, halves away from zero, within -127..127.
std::int8_t encode_index_component(float x);

Result<SemanticIndex> build_semantic_index(std::vector<CanonicalPassage> const& passages,
                                           IndexFingerprint const& fingerprint, TextEmbedder& embedder,
                                           IndexProgress const& progress);
Result<void> write_semantic_index(std::filesystem::path const& target, SemanticIndex const& index);
Result<SemanticIndex> read_semantic_index(std::filesystem::path const& path);
// The same reading rules over the bytes of an archive entry.
Result<SemanticIndex> load_semantic_index(std::string_view bytes);

// <folder>/bible-semantic-bge-base-v1-<letters and digits of the version>.index
std::filesystem::path semantic_index_path(std::filesystem::path const& folder, std::string_view version);
// The same path with its extension replaced by "index.part".
std::filesystem::path semantic_index_part_path(std::filesystem::path const& target);

// True when an index may serve a translation: same fingerprint, dimension and count.
bool index_matches(SemanticIndex const& index, IndexFingerprint const& fingerprint, std::uint32_t dimension,
                   std::size_t passage_count);

}  // namespace qv
