// Index files: canonical passages and windows, the fingerprint, the build with its
// batches, progress and cancel, and the file rules, read and write alike.
#include "scripture/theme/semantic_index.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "../support/temp_folder.hpp"
#include "scripture/theme/text_models.hpp"
#include "scripture/theme/theme_models.hpp"

namespace qv {
namespace {

using testing::TempFolder;

// Builds rows of one chapter whose text follows from the verse number, such as "v4". Leaving a
// number out of the list makes a gap.
std::vector<VerseRow> chapter_rows(std::vector<int> const& verses, std::string const& title = "Psalms",
                                   int chapter = 23) {
    std::vector<VerseRow> rows;
    for (int verse : verses) rows.push_back({title, chapter, verse, "v" + std::to_string(verse)});
    return rows;
}

// Shows a passage as "5" or "5-7". Book and chapter are dropped, so tests that depend on them
// compare the passage itself.
std::vector<std::string> ranges(std::vector<CanonicalPassage> const& passages) {
    std::vector<std::string> out;
    for (auto const& p : passages) {
        out.push_back(p.passage.start == p.passage.end
                          ? std::to_string(p.passage.start)
                          : std::to_string(p.passage.start) + "-" + std::to_string(p.passage.end));
    }
    return out;
}

TEST(CanonicalPassages, singles_then_windows_of_consecutive_verses) {
    struct Case {
        char const* name;
        std::vector<int> verses;
        std::vector<std::string> expected;
    };
    // A window takes up to four verses and the next one starts two rows later. Seven verses give
    // 1-4, 3-6 and 5-7, the last cut short by the end of the chapter; a start at 7 would repeat a
    // single verse and gives nothing. With 1, 2, 4, 5 the first window would span the gap and is
    // dropped whole, without shrinking to 1-2, while the start at 4 gives 4-5.
    Case const cases[] = {
        {"one verse", {1}, {"1"}},
        {"two verses", {1, 2}, {"1", "2", "1-2"}},
        {"three verses", {1, 2, 3}, {"1", "2", "3", "1-3"}},
        {"seven verses", {1, 2, 3, 4, 5, 6, 7}, {"1", "2", "3", "4", "5", "6", "7", "1-4", "3-6", "5-7"}},
        {"a gap drops the windows that span it", {1, 2, 4, 5}, {"1", "2", "4", "5", "4-5"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ranges(canonical_passages(chapter_rows(c.verses))), c.expected);
    }
}

TEST(CanonicalPassages, windows_stay_inside_their_chapter_and_join_texts_with_blanks) {
    auto rows = chapter_rows({1}, "Psalms", 1);
    auto more = chapter_rows({1}, "Psalms", 2);
    rows.insert(rows.end(), more.begin(), more.end());
    EXPECT_EQ(ranges(canonical_passages(rows)), (std::vector<std::string>{"1", "1"}));

    // Three verses give three singles and one window, so the window is at index 3.
    auto passages = canonical_passages(chapter_rows({4, 5, 6}));
    ASSERT_EQ(passages.size(), 4u);
    EXPECT_EQ(passages[3].text, "v4 v5 v6");
    EXPECT_EQ(passages[3].passage, (IndexPassage{"Psalms", 23, 4, 6}));
}

TEST(IndexFingerprint, changes_with_any_character_or_order_of_the_rows) {
    auto const rows = chapter_rows({1, 2, 3});
    auto const base = compute_index_fingerprint(rows);
    EXPECT_EQ(compute_index_fingerprint(rows), base);
    auto changed = rows;
    changed[1].text = "v2.";
    EXPECT_NE(compute_index_fingerprint(changed), base);
    // The same rows in another order: the fingerprint depends on the sequence, so rows must be
    // passed in the same order whenever fingerprints are compared.
    auto reordered = rows;
    std::swap(reordered[0], reordered[1]);
    EXPECT_NE(compute_index_fingerprint(reordered), base);
    // The text stays "v3" and just the verse number changes, so the numbers must enter the
    // fingerprint too.
    auto renumbered = rows;
    renumbered[2].verse = 4;
    EXPECT_NE(compute_index_fingerprint(renumbered), base);
}

// Two models published under one revision text must not share an index: the
// fingerprint follows every byte and name of the model's files.
TEST(IndexFingerprint, follows_the_bytes_of_the_model_files_not_only_the_revision) {
    ModelFileBytes const files = {
        {"config.json", "{}"}, {"onnx/model_quantized.onnx", "graph"}, {"tokenizer.json", "vocab"}};
    std::string const base = model_files_digest(files);
    EXPECT_EQ(base.size(), 64u);
    EXPECT_EQ(model_files_digest(files), base);
    struct Case {
        char const* name;
        std::function<void(ModelFileBytes&)> change;
    };
    Case const cases[] = {
        {"one byte of the graph", [](ModelFileBytes& f) { f["onnx/model_quantized.onnx"] = "graph!"; }},
        {"a blank in the configuration", [](ModelFileBytes& f) { f["config.json"] = "{} "; }},
        {"a file renamed",
         [](ModelFileBytes& f) {
             // The bytes are unchanged and the name alone differs, so names must be part of the
             // digest.
             f["tokenizer2.json"] = f["tokenizer.json"];
             f.erase("tokenizer.json");
         }},
        {"bytes moved between files",
         [](ModelFileBytes& f) {
             // Joined in the order listed, the contents read "{}graphvocab" before and after the
             // move. A digest over the joined contents alone would miss it; the digest must also
             // depend on where each file begins and ends.
             f["config.json"] = "{}g";
             f["onnx/model_quantized.onnx"] = "raph";
         }},
    };
    // The text fingerprint stays fixed from here on, so a change in the bound fingerprint can come
    // from the model digest alone.
    auto const text = compute_index_fingerprint(chapter_rows({1, 2, 3}));
    auto const bound = index_fingerprint_for_model(text, base);
    EXPECT_NE(bound, text);
    EXPECT_EQ(index_fingerprint_for_model(text, base), bound);
    for (auto const& c : cases) {
        // A fresh copy for each case keeps the changes from adding up.
        ModelFileBytes changed = files;
        c.change(changed);
        std::string const digest = model_files_digest(changed);
        EXPECT_NE(digest, base) << c.name;
        EXPECT_NE(index_fingerprint_for_model(text, digest), bound) << c.name;
    }
}

TEST(IndexEncoding, nearest_byte_with_halves_away_from_zero_and_no_minus_128) {
    struct Case {
        float x;
        int expected;
    };
    // The component is multiplied by 127 and rounded: 0.5 gives 63.5 and so 64, 0.003 gives 0.381
    // and so 0, 0.004 gives 0.508 and so 1. Values beyond 1 in size are held at 127 or -127, which
    // keeps the range symmetric.
    Case const cases[] = {{0.0f, 0},   {0.5f, 64},    {-0.5f, -64}, {1.0f, 127}, {-1.0f, -127},
                          {1.5f, 127}, {-1.5f, -127}, {0.003f, 0},  {0.004f, 1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(encode_index_component(c.x), c.expected);
    }
}

// A file's bytes, record by record, so that one field at a time can be broken.
struct RawRecord {
    // The defaults form a valid record, so a case names just the field it breaks.
    std::string name = "Psalms";
    std::int32_t chapter = 23;
    std::int32_t start = 1;
    std::int32_t end = 1;
    std::optional<std::uint16_t> name_length;  // when it should lie
};

// Writes the lowest byte first, whatever the byte order of the machine: 64 becomes 40 00 00 00 in
// hexadecimal.
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Lays out a file by hand, without the product's writer, so that it can hold what the writer
// refuses. The header takes 8 + 32 + 4 + 4 = 48 bytes for magic, fingerprint, dimension and count.
// A "Psalms" record of width 64 takes 2 + 6 + 12 + 64 = 84 more.
std::string raw_index(std::uint32_t dimension, std::vector<RawRecord> const& records,
                      std::optional<std::uint32_t> count = std::nullopt, std::string magic = "QVNSEM04") {
    std::string out = magic;
    out.append(32, '\x07');
    put32(out, dimension);
    // A given count replaces the true one, so the header can claim more or fewer records than
    // follow.
    put32(out, count.value_or(static_cast<std::uint32_t>(records.size())));
    for (auto const& record : records) {
        std::uint16_t const length =
            record.name_length.value_or(static_cast<std::uint16_t>(record.name.size()));
        out.push_back(static_cast<char>(length & 0xff));
        out.push_back(static_cast<char>(length >> 8));
        out.append(record.name);
        put32(out, static_cast<std::uint32_t>(record.chapter));
        put32(out, static_cast<std::uint32_t>(record.start));
        put32(out, static_cast<std::uint32_t>(record.end));
        // One byte per component, so the vector's length in the file equals the dimension.
        out.append(dimension, '\x10');
    }
    return out;
}

TEST(IndexReading, refuses_what_breaks_a_rule_and_accepts_the_bounds) {
    struct Case {
        char const* name;
        std::string bytes;
        std::string expected;  // "" = accepted
    };
    std::string const good = raw_index(64, {{}, {.start = 5, .end = 5}});
    std::string cut = good;
    // The last record ends with its 64 vector bytes, so removing 10 leaves 54 of them and the
    // fields before them whole.
    cut.resize(cut.size() - 10);
    // The cases sit on both sides of each bound: dimensions 64 to 4096 and names of 1 to 128 bytes
    // are accepted. A count of 80000 passes the header check and fails later for want of data,
    // while 80001 is refused by the header check itself, hence the two different sentences.
    Case const cases[] = {
        {"a good file", good, ""},
        {"extra bytes after the last record", good + "tail", ""},
        {"another magic", raw_index(64, {{}}, std::nullopt, "QVNSEM03"),
         "Unsupported semantic index format."},
        {"dimension 63", raw_index(63, {{}}), "Semantic index header is invalid."},
        {"dimension 4097", raw_index(4097, {{}}), "Semantic index header is invalid."},
        {"dimension 4096", raw_index(4096, {{}}), ""},
        {"count 0", raw_index(64, {}, 0), "Semantic index header is invalid."},
        {"count 80001", raw_index(64, {{}}, 80001), "Semantic index header is invalid."},
        {"name length 0", raw_index(64, {{.name = ""}}), "Semantic index contains an invalid book name."},
        {"name length 129", raw_index(64, {{.name = std::string(129, 'a')}}),
         "Semantic index contains an invalid book name."},
        {"name length 128", raw_index(64, {{.name = std::string(128, 'a')}}), ""},
        {"start 5 end 4", raw_index(64, {{.start = 5, .end = 4}}),
         "Semantic index contains an invalid passage range."},
        {"start 0", raw_index(64, {{.start = 0, .end = 0}}),
         "Semantic index contains an invalid passage range."},
        {"a name that is not UTF-8", raw_index(64, {{.name = "Ps\xff"}}),
         "invalid utf-8 sequence in a book name of the semantic index"},
        {"cut inside a vector", cut, "failed to fill whole buffer"},
        {"a header claiming more records than it holds", raw_index(64, {{}}, 80000),
         "failed to fill whole buffer"},
        {"cut inside the header", good.substr(0, 20), "failed to fill whole buffer"},
    };
    TempFolder folder;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const path = folder / "case.index";
        testing::write_file(path, c.bytes);
        // Reading from a file and from memory must accept the same bytes and refuse the others
        // with the same sentence.
        for (auto const& read : {read_semantic_index(path), load_semantic_index(c.bytes)}) {
            if (c.expected.empty()) {
                EXPECT_TRUE(read.ok()) << read.error().message;
            } else {
                // ASSERT ends the whole test here, because a result that succeeded has no error
                // message to compare.
                ASSERT_FALSE(read.ok());
                EXPECT_EQ(read.error().message, c.expected);
            }
        }
    }
}

// A valid index for other tests to write or spoil. Passages run 1-2, 2-3, 3-4 and so on, each end
// one above its start.
SemanticIndex sample_index(std::size_t records = 3, std::uint32_t dimension = 64) {
    SemanticIndex index;
    index.dimension = dimension;
    index.fingerprint.fill(0x42);
    for (std::size_t record = 0; record < records; ++record) {
        index.passages.push_back(
            {"1 John", 4, static_cast<std::int32_t>(record + 1), static_cast<std::int32_t>(record + 2)});
        for (std::uint32_t component = 0; component < dimension; ++component) {
            // The remainder lies in 0 to 254, so the values lie in -127 to 127 and -128 does not
            // occur. Record 0 starts at -127 and record 1 at 31 - 127 = -96, so exchanged vectors
            // would show.
            index.vectors.push_back(
                static_cast<std::int8_t>(static_cast<int>((record * 31 + component) % 255) - 127));
        }
    }
    return index;
}

TEST(IndexWriting, writes_what_reads_back_equal_and_replaces_a_left_over_part_file) {
    TempFolder folder;
    auto const target = semantic_index_path(folder.path(), "NKJV");
    EXPECT_EQ(target.filename(), "bible-semantic-bge-base-v1-NKJV.index");
    EXPECT_EQ(semantic_index_part_path(target).filename(), "bible-semantic-bge-base-v1-NKJV.index.part");
    // The blank and the hyphen of the version are dropped from the file name, while letters and
    // digits stay.
    EXPECT_EQ(semantic_index_path(folder.path(), "en-KJV 1611").filename(),
              "bible-semantic-bge-base-v1-enKJV1611.index");
    // The left-over file is far longer than the new index, which takes 48 + 3 * 84 = 300 bytes, so
    // the writer has to replace it and not just write over its beginning.
    testing::write_file(semantic_index_part_path(target), std::string(100000, 'x'));
    auto const index = sample_index();
    ASSERT_TRUE(write_semantic_index(target, index).ok());
    EXPECT_FALSE(std::filesystem::exists(semantic_index_part_path(target)));
    auto read = read_semantic_index(target);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->passages, index.passages);
    EXPECT_EQ(read->vectors, index.vectors);
    EXPECT_EQ(read->fingerprint, index.fingerprint);
    EXPECT_EQ(read->dimension, 64u);
    // Fingerprint, width and number of passages must agree together; the checks below change one
    // of them at a time.
    EXPECT_TRUE(index_matches(*read, index.fingerprint, 64, 3));
    EXPECT_FALSE(index_matches(*read, index.fingerprint, 65, 3));
    EXPECT_FALSE(index_matches(*read, index.fingerprint, 64, 4));
    auto other = index.fingerprint;
    // Flips a single bit in the last byte, 0x42 to 0x43, so a comparison that stopped early would
    // be noticed.
    other[31] ^= 1;
    EXPECT_FALSE(index_matches(*read, other, 64, 3));
}

TEST(IndexWriting, refuses_every_index_the_reader_would_refuse_and_leaves_the_old_file) {
    struct Case {
        char const* name;
        std::function<void(SemanticIndex&)> spoil;
        std::string expected;
    };
    // Each change leaves the rest of the index consistent. The index of width 63 is made anew so
    // that its vectors fit that width, and dropping 64 components leaves exactly two vectors for
    // three passages. A name that is too long has its own sentence here, unlike in the reader.
    Case const cases[] = {
        {"no records",
         [](SemanticIndex& i) {
             // Both lists are emptied so that their sizes still agree, 0 passages and 0
             // components, and the missing records are the one thing wrong.
             i.passages.clear();
             i.vectors.clear();
         },
         "Semantic index header is invalid."},
        {"dimension 63", [](SemanticIndex& i) { i = sample_index(3, 63); },
         "Semantic index header is invalid."},
        {"fewer vectors than passages", [](SemanticIndex& i) { i.vectors.resize(i.vectors.size() - 64); },
         "Semantic index header is invalid."},
        {"a name of 129 bytes", [](SemanticIndex& i) { i.passages[1].name = std::string(129, 'a'); },
         "Bible book name is too long."},
        {"an empty name", [](SemanticIndex& i) { i.passages[1].name.clear(); },
         "Semantic index contains an invalid book name."},
        {"end before start", [](SemanticIndex& i) { i.passages[2].end = 0; },
         "Semantic index contains an invalid passage range."},
        {"a name that is not UTF-8", [](SemanticIndex& i) { i.passages[0].name = "\xc3"; },
         "invalid utf-8 sequence in a book name of the semantic index"},
    };
    TempFolder folder;
    auto const target = folder / "kept.index";
    ASSERT_TRUE(write_semantic_index(target, sample_index()).ok());
    std::string const before = testing::read_file(target);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a valid index again, since the previous case spoiled its own copy.
        auto index = sample_index();
        c.spoil(index);
        auto written = write_semantic_index(target, index);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message, c.expected);
        // Some cases break the second or third passage, so a writer that wrote records straight
        // into the target until it met the bad one would change the old file.
        EXPECT_EQ(testing::read_file(target), before);
    }
    auto fine = sample_index();
    // 128 bytes is the longest name the reader accepts, and the writer must allow it as well.
    fine.passages[0].name = std::string(128, 'b');
    EXPECT_TRUE(write_semantic_index(target, fine).ok());
}

// Answers vectors made by a function of the text; counts its calls.
class ScriptedEmbedder : public TextEmbedder {
public:
    // Must be set before embed() is called: calling an empty std::function throws.
    std::function<Result<TextVectors>(std::vector<std::string> const&)> answer;
    std::vector<std::size_t> batch_sizes;
    Result<TextVectors> embed(std::vector<std::string> const& texts, std::size_t batch_size,
                              EmbedWatch const*) override {
        // Notes the batch size asked for and not the number of texts, with one element per call. A
        // last batch of 6 texts still adds 32.
        batch_sizes.push_back(batch_size);
        return answer(texts);
    }
};

// Row r has 3 at position r and 4 at the next one, wrapping at the width, so each vector has
// length 5 before it is normalised. The row number counts within one call, and the content of the
// texts plays no part.
TextVectors vectors_for(std::vector<std::string> const& texts, std::size_t width = 64) {
    TextVectors out;
    for (std::size_t row = 0; row < texts.size(); ++row) {
        std::vector<float> v(width, 0.0f);
        v[row % width] = 3.0f;  // normalised to exactly 1 -> 127
        v[(row + 1) % width] = 4.0f;
        out.push_back(v);
    }
    return out;
}

// Single verses numbered from 1, with ranges the index rules accept. The shared text "t" is enough
// because the scripted answers do not look at it.
std::vector<CanonicalPassage> many_passages(std::size_t count) {
    std::vector<CanonicalPassage> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(
            {{"Genesis", 1, static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(i + 1)}, "t"});
    }
    return out;
}

TEST(IndexBuild, embeds_in_batches_of_32_normalises_and_reports_each_batch) {
    ScriptedEmbedder embedder;
    embedder.answer = [](auto const& texts) { return Result<TextVectors>(vectors_for(texts)); };
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> published;
    // The label's own passages number 70, while done_before and total describe the whole job: 100
    // passages are done already and 100 + 70 = 170 are the end.
    IndexProgress progress{.label = "ASV (2/2)",
                           .done_before = 100,
                           .total = 170,
                           .publish = [&](std::string m, std::uint64_t i, std::uint64_t t) {
                               published.emplace_back(std::move(m), i, t);
                           }};
    IndexFingerprint fingerprint{};
    fingerprint.fill(9);
    auto index = build_semantic_index(many_passages(70), fingerprint, embedder, progress);
    ASSERT_TRUE(index.ok()) << index.error().message;
    // 70 passages make calls of 32, 32 and 6 texts; the third entry is 32 because the embedder
    // notes the size asked for.
    EXPECT_EQ(embedder.batch_sizes, (std::vector<std::size_t>{32, 32, 32}));
    EXPECT_EQ(index->dimension, 64u);
    EXPECT_EQ(index->passages.size(), 70u);
    EXPECT_EQ(index->fingerprint, fingerprint);
    // (3, 4) / 5 = (0.6, 0.8) -> 76, 102
    EXPECT_EQ(index->vectors[0], 76);
    // 0.6 * 127 = 76.2 rounds to 76 and 0.8 * 127 = 101.6 rounds to 102.
    EXPECT_EQ(index->vectors[1], 102);
    ASSERT_EQ(published.size(), 3u);
    // The message counts within this version, 32 of 70, while the two numbers count over the whole
    // job, 100 + 32 = 132 of 170.
    EXPECT_EQ(published[0],
              std::make_tuple(std::string("Preparing ASV (2/2) Bible passages… 32/70"), 132u, 170u));
    EXPECT_EQ(published[2],
              std::make_tuple(std::string("Preparing ASV (2/2) Bible passages… 70/70"), 170u, 170u));
}

TEST(IndexBuild, fails_with_the_sentence_of_each_broken_answer) {
    struct Case {
        char const* name;
        std::size_t passages;
        std::function<Result<TextVectors>(std::vector<std::string> const&)> answer;
        std::string expected;
    };
    // Lives outside the table because the case with the changing width must tell its first call
    // from its second. Its 40 passages make two batches, 32 and 8, answered with widths 64 and 65.
    int calls = 0;
    Case const cases[] = {
        {"no passages", 0, [](auto const& t) { return Result<TextVectors>(vectors_for(t)); },
         "The local embedding model returned no vectors for the Bible index."},
        {"the layer fails", 3,
         [](auto const&) { return Result<TextVectors>(Error::internal("out of memory")); },
         "Could not index canonical Bible passages: out of memory"},
        {"one vector short", 3,
         [](auto const& t) {
             // Three texts get two vectors, so the builder has to compare the counts before it
             // pairs vectors with passages.
             auto v = vectors_for(t);
             v.pop_back();
             return Result<TextVectors>(v);
         },
         "The local embedding model returned an incomplete Bible index batch."},
        {"the width changes between batches", 40,
         [&calls](auto const& t) { return Result<TextVectors>(vectors_for(t, ++calls == 1 ? 64 : 65)); },
         "The local embedding model returned an unsupported vector dimension."},
        {"empty vectors", 3, [](auto const& t) { return Result<TextVectors>(TextVectors(t.size())); },
         "The local embedding model returned no vectors for the Bible index."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedEmbedder embedder;
        embedder.answer = c.answer;
        auto index = build_semantic_index(many_passages(c.passages), {}, embedder, {});
        ASSERT_FALSE(index.ok());
        EXPECT_EQ(index.error().message, c.expected);
    }
}

TEST(IndexBuild, a_cancel_stops_after_the_current_batch) {
    std::atomic<bool> cancel{false};
    ScriptedEmbedder embedder;
    embedder.answer = [&](auto const& t) {
        // The flag goes up while the first batch is being embedded. That call still returns good
        // vectors, so the failure comes from the builder's own look at the flag.
        cancel = true;
        return Result<TextVectors>(vectors_for(t));
    };
    IndexProgress progress{.cancel = &cancel};
    auto index = build_semantic_index(many_passages(100), {}, embedder, progress);
    ASSERT_FALSE(index.ok());
    EXPECT_EQ(index.error().message, "Theme matching setup was cancelled.");
    // 100 passages would need four calls, 32 + 32 + 32 + 4, so a single call shows that the rest
    // were not started.
    EXPECT_EQ(embedder.batch_sizes.size(), 1u);
}

}  // namespace
}  // namespace qv
