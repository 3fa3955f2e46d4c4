// Canonical passages, the fingerprint and the index file format.
#include "scripture/theme/semantic_index.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "base/utf8.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/theme/text_models.hpp"
#include "scripture/theme/theme_errors.hpp"
#include "scripture/theme/theme_models.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Turns a translation's verses into passages, has an embedder make a vector for each, and stores
// them as a binary file that can later be recognised as belonging to the same text and model.
// Control runs from the verse reads through the fingerprint and the passage split to the batch
// loop, then to a writer that checks the whole index before it opens a file. Files and archive
// bytes go through one template reader, so both meet the same limits. The row order, the hashed
// bytes and the record layout must stay as they are, or stored indexes stop matching.
constexpr std::size_t IO_BUFFER_BYTES = 8192;

// Low byte first, as read_index expects: a length of 128 becomes 80 00 in hex. Callers must pass a
// value that fits in 16 bits; for book names check_writable has already held them to
// MAX_INDEX_BOOK_NAME.
void append_u16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}
// Shifting fixes the byte order whatever the machine uses, so 768 is stored as 00 03 00 00. Both
// the file format and the text fingerprint rest on this order.
void append_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}
void append_i32(std::string& out, std::int32_t value) { append_u32(out, static_cast<std::uint32_t>(value)); }

std::uint32_t load_u32(char const* bytes) {
    std::uint32_t value = 0;
    // Goes from the highest byte down, so 00 03 00 00 passes through 0, 0, 3 and ends at 768. The
    // cast to an unsigned byte keeps a char above 127 from being sign-extended over the higher
    // bits.
    for (int index = 3; index >= 0; --index) value = (value << 8) | static_cast<std::uint8_t>(bytes[index]);
    return value;
}

// Describes the current errno, so it has to be called before another library call can change that
// value.
std::string system_message() { return std::strerror(errno); }

// Reading from a file or from bytes: a read either fills its buffer or fails.
class FileSource {
public:
    explicit FileSource(fs::path const& path) {
        // The buffer is handed over before the file is opened, because a file stream may ignore
        // one given later. The stream then points into this object, so a FileSource must stay
        // where it was constructed.
        m_stream.rdbuf()->pubsetbuf(m_buffer, sizeof m_buffer);
        m_stream.open(path, std::ios::binary);
    }
    bool is_open() const { return m_stream.is_open(); }
    Result<void> read(char* out, std::size_t size) {
        // Cleared so that an error number left by an earlier call is not reported as the cause of
        // this read's failure.
        errno = 0;
        m_stream.read(out, static_cast<std::streamsize>(size));
        if (static_cast<std::size_t>(m_stream.gcount()) == size) return {};
        // A device or system error is told apart from a file that merely ends too early; the
        // latter gets the short-file sentence.
        if (m_stream.bad() && errno != 0) return Error::io(system_message());
        return Error::io(theme::errors::short_file());
    }

private:
    // Declared before the stream so that it is destroyed after it; the stream uses this memory
    // until it is closed.
    char m_buffer[IO_BUFFER_BYTES];
    std::ifstream m_stream;
};

class BytesSource {
public:
    // Keeps only a view, so the caller's bytes must outlive the source.
    explicit BytesSource(std::string_view bytes) : m_bytes(bytes) {}
    Result<void> read(char* out, std::size_t size) {
        // m_position never passes the end, so the subtraction cannot wrap, while adding size to
        // the position could. On failure nothing is copied and the position stays where it was.
        if (m_bytes.size() - m_position < size) return Error::io(theme::errors::short_file());
        std::memcpy(out, m_bytes.data() + m_position, size);
        m_position += size;
        return {};
    }

private:
    std::string_view m_bytes;
    std::size_t m_position = 0;
};

template <class Source>
Result<SemanticIndex> read_index(Source& source) {
    // The header is 8 bytes of magic, 32 of fingerprint, 4 of dimension and 4 of record count, 48
    // in all.
    char header[48];
    // The magic is read and compared on its own, so a file of another format is reported as
    // unsupported even when it is shorter than a full header.
    TRY(source.read(header, 8));
    if (std::string_view(header, 8) != SEMANTIC_INDEX_MAGIC)
        return Error::invalid(theme::errors::unsupported_index_format());
    TRY(source.read(header + 8, 40));
    SemanticIndex index;
    std::memcpy(index.fingerprint.data(), header + 8, 32);
    index.dimension = load_u32(header + 40);
    std::uint32_t const count = load_u32(header + 44);
    // The bounds are checked before either number is used to size memory or to drive the loop
    // below.
    if (index.dimension < MIN_INDEX_DIMENSION || index.dimension > MAX_INDEX_DIMENSION || count < 1 ||
        count > MAX_INDEX_RECORDS) {
        return Error::invalid(theme::errors::index_header_invalid());
    }
    // Memory grows with what the file really holds, never with what its header claims.
    index.passages.reserve(std::min<std::uint32_t>(count, 4096));
    // A record is a two-byte name length, the name, three 32-bit numbers and one byte per
    // dimension. With the name "John" and a dimension of 768 that makes 2 + 4 + 12 + 768 = 786
    // bytes.
    for (std::uint32_t record = 0; record < count; ++record) {
        char length_bytes[2];
        TRY(source.read(length_bytes, 2));
        std::size_t const length =
            static_cast<std::uint8_t>(length_bytes[0]) |
            (static_cast<std::size_t>(static_cast<std::uint8_t>(length_bytes[1])) << 8);
        if (length == 0 || length > MAX_INDEX_BOOK_NAME)
            return Error::invalid(theme::errors::index_book_name_invalid());
        IndexPassage passage;
        passage.name.resize(length);
        TRY(source.read(passage.name.data(), length));
        if (!utf8::is_valid(passage.name)) return Error::invalid(theme::errors::index_book_name_not_utf8());
        char numbers[12];
        TRY(source.read(numbers, 12));
        passage.chapter = static_cast<std::int32_t>(load_u32(numbers));
        passage.start = static_cast<std::int32_t>(load_u32(numbers + 4));
        passage.end = static_cast<std::int32_t>(load_u32(numbers + 8));
        if (passage.start <= 0 || passage.end < passage.start) {
            return Error::invalid(theme::errors::index_range_invalid());
        }
        // The start is kept as an offset and not as a pointer, because the resize may move the
        // whole array. Growing one record at a time also means a truncated file fails before room
        // for its missing records is taken.
        std::size_t const offset = index.vectors.size();
        index.vectors.resize(offset + index.dimension);
        TRY(source.read(reinterpret_cast<char*>(index.vectors.data() + offset), index.dimension));
        index.passages.push_back(std::move(passage));
    }
    return index;
}

// What the reader refuses, checked before a byte is written.
Result<void> check_writable(SemanticIndex const& index) {
    // The last condition protects the writer's pointer arithmetic, which takes dimension bytes for
    // every passage without looking at the size of vectors again.
    if (index.dimension < MIN_INDEX_DIMENSION || index.dimension > MAX_INDEX_DIMENSION ||
        index.passages.empty() || index.passages.size() > MAX_INDEX_RECORDS ||
        index.vectors.size() != index.passages.size() * static_cast<std::size_t>(index.dimension)) {
        return Error::invalid(theme::errors::index_header_invalid());
    }
    for (auto const& passage : index.passages) {
        if (passage.name.size() > MAX_INDEX_BOOK_NAME)
            return Error::invalid(theme::errors::book_name_too_long());
        if (passage.name.empty()) return Error::invalid(theme::errors::index_book_name_invalid());
        if (!utf8::is_valid(passage.name)) return Error::invalid(theme::errors::index_book_name_not_utf8());
        if (passage.start <= 0 || passage.end < passage.start) {
            return Error::invalid(theme::errors::index_range_invalid());
        }
    }
    return {};
}

// "Preparing NKJV (1/3) Bible passages… 64/31102", through the progress context.
void publish_count(IndexProgress const& progress, std::uint64_t done, std::uint64_t count) {
    // A caller that wants no progress leaves publish empty, and calling an empty std::function
    // would throw.
    if (!progress.publish) return;
    // The sentence counts within this translation, while the two numbers count over the whole job.
    // With 100 passages done before and 64 done now, the text says 64 and the number passed on is
    // 164.
    progress.publish("Preparing " + progress.label + " Bible passages… " + std::to_string(done) + "/" +
                         std::to_string(count),
                     progress.done_before + done, progress.total);
}

}  // namespace

// Single verses come first, in row order, then the windows chapter by chapter. The order is part
// of the result, because vectors are matched to passages by position alone.
std::vector<CanonicalPassage> canonical_passages(std::vector<VerseRow> const& rows) {
    std::vector<CanonicalPassage> passages;
    // A chapter of n rows yields at most n / 2 windows, rounded down, so one and a half times the
    // rows is always enough.
    passages.reserve(rows.size() * 3 / 2 + 1);
    for (auto const& row : rows) {
        passages.push_back({{row.title, row.chapter, row.verse, row.verse}, row.text});
    }
    std::size_t chapter_start = 0;
    while (chapter_start < rows.size()) {
        std::size_t chapter_end = chapter_start + 1;
        // Rows of one chapter must be adjacent. A chapter split by other rows would be treated as
        // two chapters, and no window would span the split.
        while (chapter_end < rows.size() && rows[chapter_end].title == rows[chapter_start].title &&
               rows[chapter_end].chapter == rows[chapter_start].chapter) {
            ++chapter_end;
        }
        std::size_t const size = chapter_end - chapter_start;
        // Windows begin at every second row and overlap by up to two. Verses 1 to 5 give 1-4 and
        // 3-5; the third start, at verse 5, has a single row left and is skipped, since that verse
        // already stands alone.
        for (std::size_t window = 0; 2 * window < size; ++window) {
            std::size_t const first = chapter_start + 2 * window;
            std::size_t const last = std::min(first + 4, chapter_end);  // one past
            if (last - first < 2) continue;
            bool consecutive = true;
            for (std::size_t row = first; row < last; ++row) {
                // A gap or a repeated number drops the window, because a start and end verse would
                // then describe text it lacks. Rows 1, 2, 4, 5 lose the window from verse 1 but
                // keep 4-5. The 64-bit sums cannot overflow.
                if (static_cast<std::int64_t>(rows[row].verse) !=
                    static_cast<std::int64_t>(rows[first].verse) + static_cast<std::int64_t>(row - first)) {
                    consecutive = false;
                    break;
                }
            }
            if (!consecutive) continue;
            CanonicalPassage passage{
                {rows[first].title, rows[first].chapter, rows[first].verse, rows[last - 1].verse}, {}};
            for (std::size_t row = first; row < last; ++row) {
                if (row > first) passage.text.push_back(' ');
                passage.text += rows[row].text;
            }
            passages.push_back(std::move(passage));
        }
        chapter_start = chapter_end;
    }
    return passages;
}

// Hashes the revision text and then each row in order, so a change to a title, a number, a verse's
// text or the row order gives another fingerprint. One string is reused as the buffer for each
// row.
IndexFingerprint compute_index_fingerprint(std::vector<VerseRow> const& rows) {
    std::string bytes;
    bytes.reserve(64);
    bytes.append(EMBEDDING_REVISION);
    bytes.push_back(static_cast<char>(0xFE));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    EVP_DigestUpdate(context, bytes.data(), bytes.size());
    for (auto const& row : rows) {
        bytes.clear();
        bytes.append(row.title);
        // The zero byte ends the title and the 0xFF below ends the text. UTF-8 never contains
        // 0xFF, so in valid text the end of one row cannot be mistaken for the start of the next.
        bytes.push_back('\0');
        append_i32(bytes, row.chapter);
        append_i32(bytes, row.verse);
        bytes.append(row.text);
        bytes.push_back(static_cast<char>(0xFF));
        EVP_DigestUpdate(context, bytes.data(), bytes.size());
    }
    IndexFingerprint fingerprint{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, fingerprint.data(), &length);
    EVP_MD_CTX_free(context);
    return fingerprint;
}

// The text fingerprint always has 32 bytes, so the two parts need no separator between them. The
// same text under other model files gets another fingerprint, which makes index_matches refuse the
// older index.
IndexFingerprint index_fingerprint_for_model(IndexFingerprint const& text, std::string_view model_digest) {
    IndexFingerprint fingerprint{};
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    EVP_DigestUpdate(context, text.data(), text.size());
    EVP_DigestUpdate(context, model_digest.data(), model_digest.size());
    EVP_DigestFinal_ex(context, fingerprint.data(), &length);
    EVP_MD_CTX_free(context);
    return fingerprint;
}

std::optional<CanonicalTranslation> collect_canonical_passages(BibleStore& store, std::string_view version) {
    // Book order comes from the store's book list; chapters and verses from their own
    // ordered reads. Any failed read leaves the translation out, as an empty one is.
    std::vector<VerseRow> rows;
    auto books = store.list_books(version);
    if (!books) return std::nullopt;
    for (auto const& book : *books) {
        auto chapters = store.list_chapters(book, version);
        if (!chapters) return std::nullopt;
        for (std::int32_t chapter : *chapters) {
            auto verses = store.load_chapter(book, chapter, version);
            if (!verses) return std::nullopt;
            for (auto& verse : *verses) {
                // An empty verse enters neither the fingerprint nor the passages. It leaves a gap
                // in the verse numbers, so no window reaches across it.
                if (verse.text.empty()) continue;
                rows.push_back({verse.book, verse.chapter, verse.verse, std::move(verse.text)});
            }
        }
    }
    if (rows.empty()) return std::nullopt;
    CanonicalTranslation translation;
    // The fingerprint and the passages come from the same rows, so they cannot describe different
    // texts. At this point the fingerprint covers the text and revision only; the preparation job
    // binds it to the model files later.
    translation.fingerprint = compute_index_fingerprint(rows);
    translation.passages = canonical_passages(rows);
    return translation;
}

// 0.5 scales to 63.5 and becomes 64, and -0.5 becomes -64. The clamp leaves -128 unused, which
// keeps the range symmetric.
std::int8_t encode_index_component(float x) {
    float const scaled = std::round(x * 127.0f);
    // Only NaN differs from itself. It has to be caught here, because the clamp would let it
    // through and converting it to an integer is undefined.
    if (!(scaled == scaled)) return 0;
    return static_cast<std::int8_t>(std::clamp(scaled, -127.0f, 127.0f));
}

// Embeds the texts in batches, scales each vector to length one and stores it as signed bytes,
// with passages and vectors growing in step. A failure or a cancel returns no partial index.
Result<SemanticIndex> build_semantic_index(std::vector<CanonicalPassage> const& passages,
                                           IndexFingerprint const& fingerprint, TextEmbedder& embedder,
                                           IndexProgress const& progress) {
    if (passages.empty()) return Error::invalid(theme::errors::no_vectors());
    SemanticIndex index;
    index.fingerprint = fingerprint;
    index.passages.reserve(passages.size());
    std::size_t previous_length = 0;
    std::vector<std::string> texts;
    for (std::size_t first = 0; first < passages.size(); first += INDEX_BATCH) {
        // The last batch may be short: 70 passages are taken as 0-32, 32-64 and 64-70, with the
        // end excluded.
        std::size_t const last = std::min(first + INDEX_BATCH, passages.size());
        texts.clear();
        for (std::size_t position = first; position < last; ++position)
            texts.push_back(passages[position].text);
        // Progress and cancel are heard between the model's runs, not only per batch,
        // so that neither waits for a whole batch of long passages.
        EmbedWatch const watch{.cancel = progress.cancel, .on_progress = [&](std::size_t done_in_batch) {
                                   // The full count is left to the publish after the loop below,
                                   // so a batch is announced as done only once its vectors are
                                   // stored.
                                   if (done_in_batch < texts.size()) {
                                       publish_count(progress, first + done_in_batch, passages.size());
                                   }
                               }};
        auto vectors = embedder.embed(texts, INDEX_BATCH, &watch);
        if (!vectors) {
            // A cancel is also seen inside a batch, between the model's runs.
            if (progress.cancel && progress.cancel->load()) return Error::invalid(theme::errors::cancelled());
            return Error::internal(theme::errors::index_embedding_failed(vectors.error().message));
        }
        // Rows are paired with passages by position, so a missing or extra vector would attach
        // verses to the wrong meaning.
        if (vectors->size() != texts.size()) return Error::internal(theme::errors::incomplete_batch());
        for (std::size_t row = 0; row < vectors->size(); ++row) {
            auto& vector = (*vectors)[row];
            // Every vector must be as long as the one before it, since the file has a single
            // dimension and finds a record by multiplying.
            if (previous_length != 0 && vector.size() != previous_length) {
                return Error::internal(theme::errors::unsupported_dimension());
            }
            previous_length = vector.size();
            float squares = 0.0f;
            for (float component : vector) squares += component * component;
            float const norm = std::sqrt(squares);
            // A vector of almost no length is left as it is, since dividing by its norm could give
            // NaN or huge values. Otherwise (3, 4) has norm 5, becomes (0.6, 0.8) and is stored as
            // 76 and 102.
            if (norm > std::numeric_limits<float>::epsilon()) {
                for (float& component : vector) component /= norm;
            }
            // The dimension is known only once the first vector arrives, so the room for all
            // vectors is reserved here and not before the loop.
            if (index.vectors.empty() && !vector.empty()) {
                index.vectors.reserve(passages.size() * vector.size());
            }
            for (float component : vector) index.vectors.push_back(encode_index_component(component));
            index.passages.push_back(passages[first + row].passage);
        }
        if (progress.cancel && progress.cancel->load()) return Error::invalid(theme::errors::cancelled());
        publish_count(progress, last, passages.size());
    }
    if (previous_length == 0) return Error::internal(theme::errors::no_vectors());
    if (previous_length > std::numeric_limits<std::uint32_t>::max()) {
        return Error::internal(theme::errors::unsupported_dimension());
    }
    index.dimension = static_cast<std::uint32_t>(previous_length);
    return index;
}

// Checks, writes the part file in full, closes it and only then renames it, so a failure at an
// earlier step leaves the target untouched.
Result<void> write_semantic_index(fs::path const& target, SemanticIndex const& index) {
    TRY(check_writable(index));
    fs::path const part = semantic_index_part_path(target);
    {
        char buffer[IO_BUFFER_BYTES];
        std::ofstream out;
        out.rdbuf()->pubsetbuf(buffer, sizeof buffer);
        errno = 0;
        out.open(part, std::ios::binary | std::ios::trunc);
        if (!out) return Error::io(system_message());
        std::string bytes;
        bytes.append(SEMANTIC_INDEX_MAGIC);
        bytes.append(reinterpret_cast<char const*>(index.fingerprint.data()), index.fingerprint.size());
        append_u32(bytes, index.dimension);
        append_u32(bytes, static_cast<std::uint32_t>(index.passages.size()));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The loop stops at the first failed write, and the check after the flush reports it.
        for (std::size_t record = 0; record < index.passages.size() && out; ++record) {
            auto const& passage = index.passages[record];
            bytes.clear();
            append_u16(bytes, static_cast<std::uint16_t>(passage.name.size()));
            bytes.append(passage.name);
            append_i32(bytes, passage.chapter);
            append_i32(bytes, passage.start);
            append_i32(bytes, passage.end);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.write(reinterpret_cast<char const*>(index.vectors.data() + record * index.dimension),
                      static_cast<std::streamsize>(index.dimension));
        }
        out.flush();
        if (!out) return Error::io(system_message());
        // Closing can fail too, and it must come before the rename so that the part file is
        // complete when it takes the target's name.
        out.close();
        if (!out) return Error::io(system_message());
    }
    // Renaming over the old file replaces it in one step: a reader sees the old
    // file or the new one, never a part of either.
    std::error_code error;
    fs::rename(part, target, error);
    if (error) return Error::io(error.message());
    return {};
}

Result<SemanticIndex> read_semantic_index(fs::path const& path) {
    errno = 0;
    // The source carries its 8192-byte buffer inside itself, so it is put on the heap to spare the
    // stack of the calling thread.
    auto source = std::make_unique<FileSource>(path);
    if (!source->is_open()) return Error::io(system_message());
    return read_index(*source);
}

Result<SemanticIndex> load_semantic_index(std::string_view bytes) {
    BytesSource source(bytes);
    return read_index(source);
}

fs::path semantic_index_path(fs::path const& folder, std::string_view version) {
    std::string name = "bible-semantic-bge-base-v1-";
    for (char c : version) {
        // Only ASCII letters and digits survive, so separators and dots in a version cannot change
        // the folder. Versions that differ only in other characters share one file.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name.push_back(c);
    }
    name += ".index";
    return folder / name;
}

// The part file lies in the target's own folder, which keeps the rename within one file system.
fs::path semantic_index_part_path(fs::path const& target) {
    fs::path part = target;
    part.replace_extension(".index.part");
    return part;
}

// The count is compared as well because search results refer to passages by position.
bool index_matches(SemanticIndex const& index, IndexFingerprint const& fingerprint, std::uint32_t dimension,
                   std::size_t passage_count) {
    return index.fingerprint == fingerprint && index.dimension == dimension &&
           index.passages.size() == passage_count;
}

}  // namespace qv
