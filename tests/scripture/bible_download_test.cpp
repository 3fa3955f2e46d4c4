/*
 * Unpacks ZIP archives and runs the whole Bible download against temporary folders. Extraction
 * works in two steps: extract_archive_safely checks and unpacks an archive held in memory, and
 * finalize_extracted then puts the pending files in place. The download tests pass the archive's
 * address and digest through environment variables, call run_bible_download and read the result
 * from the recorded events, the shared active flag and the shared store. The fixture installs a
 * different Bible first, so a failed download can be checked against its bytes. Two tests fetch
 * from a local openssl server.
 */
#include "scripture/bible_download.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../support/test_paths.hpp"
#include "base/executors.hpp"
#include "scripture_fixtures.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::EventRecorder;
using testing::TempFolder;

// Binary mode keeps the bytes unchanged for digests and comparisons. A file that cannot be opened
// gives an empty string, not an error.
std::string read_all(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Entry {
    std::string name;
    std::string content;  // a name ending in "/" is a folder
};

// Writes a ZIP archive with the entries, names exactly as given.
std::string make_zip(fs::path const& folder, std::vector<Entry> const& entries) {
    auto path = folder / "archive.zip";
    // Calls with the same folder share this path, so the old archive goes first and none of its
    // entries can turn up in the new one.
    fs::remove(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (auto const& entry : entries) {
        if (entry.name.ends_with("/")) {
            zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        // The source only points at the content and libzip reads it in zip_close, so entries must
        // stay alive until then. The last argument, 0, tells libzip not to free the buffer.
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        EXPECT_GE(zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE), 0);
    }
    // The archive is written to disk here; reading the file any earlier would miss its content.
    EXPECT_EQ(zip_close(archive), 0);
    return read_all(path);
}

// Lists paths relative to the folder with forward slashes, folders marked by a trailing "/". The
// result is sorted because a directory is walked in no fixed order. A folder that does not exist
// gives an empty list, the same as an empty one.
std::vector<std::string> files_under(fs::path const& folder) {
    std::vector<std::string> found;
    if (!fs::exists(folder)) return found;
    for (auto const& item : fs::recursive_directory_iterator(folder)) {
        found.push_back(fs::relative(item.path(), folder).generic_string() +
                        (item.is_directory() ? "/" : ""));
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(ExtractArchive, places_entries_by_the_path_rules) {
    struct Case {
        char const* name;
        std::string entry;
        std::vector<std::string> expected;  // files in the target afterwards
    };
    // The first path component is dropped if it is a known wrapper or the target's own name, and
    // this happens once: "quorvane_bible/bible_data/x.db" loses only "quorvane_bible". Backslashes
    // count as separators, and empty components from "//" or a leading "/" disappear. An entry
    // that consists only of a wrapper name leaves nothing behind.
    Case const cases[] = {
        {"bible_data wrapper", "bible_data/quorvane_bible.db", {"quorvane_bible.db"}},
        {"quorvane_bible wrapper", "quorvane_bible/quorvane_bible.db", {"quorvane_bible.db"}},
        {"models wrapper", "models/quorvane_bible.db", {"quorvane_bible.db"}},
        {"target folder's own name", "target/quorvane_bible.db", {"quorvane_bible.db"}},
        {"top level", "quorvane_bible.db", {"quorvane_bible.db"}},
        {"only one wrapper dropped", "quorvane_bible/bible_data/x.db", {"bible_data/", "bible_data/x.db"}},
        {"double slash", "a//b", {"a/", "a/b"}},
        {"backslash", "a\\b", {"a/", "a/b"}},
        {"leading slash stays inside", "/etc/x", {"etc/", "etc/x"}},
        {"wrapper folder alone", "bible_data/", {}},
        {"file named like a wrapper", "models", {}},
        {"folder entry", "sub/", {"sub/"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        // The folder must be called "target", since one case uses that name as the wrapper to
        // drop.
        auto target = work.path() / "target";
        fs::create_directories(target);
        auto archive = make_zip(work.path(), {{c.entry, "data"}});
        auto pending = extract_archive_safely(archive, target);
        ASSERT_TRUE(pending.ok()) << pending.error().message;
        // The files have their final names only after this second step, so the listing below has
        // to wait for it.
        ASSERT_TRUE(finalize_extracted(*pending).ok());
        EXPECT_EQ(files_under(target), c.expected);
        for (auto const& file : c.expected) {
            if (!file.ends_with("/")) {
                EXPECT_EQ(read_all(target / file), "data");
            }
        }
    }
}

TEST(ExtractArchive, refuses_unsafe_archives_before_writing_anything) {
    struct Case {
        char const* name;
        std::vector<Entry> entries;
        std::string expected;
    };
    // Where a case has "ok.txt", the good entry comes before the bad one. An extractor that
    // checked and wrote entry by entry would already have left that file in the target.
    Case const cases[] = {
        {"parent component",
         {{"ok.txt", "x"}, {"../evil", "x"}},
         "Archive contains a disallowed path component: ../evil"},
        {"component that trims to two dots",
         {{"a/ .. /b", "x"}},
         "Archive contains a disallowed path component: a/ .. /b"},
        {"dot component", {{"./a", "x"}}, "Archive contains a disallowed path component: ./a"},
        {"drive letter", {{"C:x.db", "x"}}, "Archive entry escapes the target directory: C:x.db"},
        {"oversized entry",
         {{"ok.txt", "x"}, {"big.db", std::string(2000, 'b')}},
         "Archive entry would unpack to more than 1000 bytes: big.db"},
        {"too many entries",
         {{"1", "x"}, {"2", "x"}, {"3", "x"}, {"4", "x"}, {"5", "x"}, {"6", "x"}},
         "Archive holds more than 5 entries"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        auto target = work.path() / "target";
        fs::create_directories(target);
        auto archive = make_zip(work.path(), c.entries);
        // Small limits keep the archives small. The 2000 bytes of big.db exceed the 1000 allowed
        // for one entry while the total stays below 5000, so the entry limit alone decides; six
        // entries exceed the limit of five.
        auto pending =
            extract_archive_safely(archive, target, {.entry_bytes = 1000, .total_bytes = 5000, .entries = 5});
        ASSERT_FALSE(pending.ok());
        EXPECT_EQ(pending.error().message, c.expected);
        EXPECT_TRUE(files_under(target).empty());
    }
    TempFolder work;
    {
        // An encrypted entry cannot be read.
        auto path = work.path() / "encrypted.zip";
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        std::string const content = "secret";
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        // The index returned for the new entry is what zip_file_set_encryption needs to address
        // it.
        zip_int64_t index = zip_file_add(archive, "quorvane_bible.db", source, 0);
        // Encryption is carried out when the archive is written, so it has to be requested before
        // zip_close.
        ASSERT_EQ(
            zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "password"),
            0);
        ASSERT_EQ(zip_close(archive), 0);
        // No password is passed on, so the archive opens but its entry cannot be read; the error
        // differs from that for data that is no archive at all.
        auto encrypted = extract_archive_safely(read_all(path), work.path() / "target");
        ASSERT_FALSE(encrypted.ok());
        EXPECT_EQ(encrypted.error().message, "Failed to get file from zip");
    }
    auto garbage = extract_archive_safely("this is no zip archive", work.path());
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(garbage.error().message, "Failed to parse zip archive");
}

TEST(ExtractArchive, reports_folders_and_files_that_cannot_be_written) {
    struct Case {
        char const* name;
        char const* blocking_file;    // a plain file where the entry needs a folder
        char const* blocking_folder;  // a folder with content where the entry is a file
        Entry entry;
        std::string expected;
    };
    Case const cases[] = {
        {"parent is a file", "a", nullptr, {"a/b.db", "x"}, "Failed to create parent dir"},
        {"folder is a file", "sub", nullptr, {"sub/inner/", ""}, "Failed to create dir"},
        {"file is a folder",
         nullptr,
         "quorvane_bible.db",
         {"quorvane_bible.db", "x"},
         "Failed to finalize extracted file"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        auto target = work.path() / "target";
        fs::create_directories(target);
        if (c.blocking_file) std::ofstream(target / c.blocking_file) << "in the way";
        if (c.blocking_folder) {
            fs::create_directories(target / c.blocking_folder);
            // With a file inside, the folder cannot be removed by a plain remove, so nothing can
            // clear the way for the new file unnoticed.
            std::ofstream(target / c.blocking_folder / "keep") << "in the way";
        }
        auto archive = make_zip(work.path(), {c.entry});
        auto pending = extract_archive_safely(archive, target);
        // The error may arise while unpacking or while putting files in place. Finalizing needs a
        // pending result, so it runs only if unpacking succeeded; otherwise the unpacking error is
        // taken over.
        Result<void> outcome = pending.ok() ? finalize_extracted(*pending) : Result<void>(pending.error());
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().message, c.expected);
        // Unpacked files carry ".part-" in their names until they are finalized; a failure in
        // either step must remove them.
        for (auto const& file : files_under(target))
            EXPECT_EQ(file.find(".part-"), std::string::npos) << file;
    }
}

TEST(ExtractArchive, entries_that_differ_only_in_extension_keep_their_own_content) {
    TempFolder work;
    auto target = work.path() / "target";
    fs::create_directories(target);
    std::ofstream(target / "keep.txt") << "kept";
    std::ofstream(target / "quorvane_bible.db") << "old";
    // SQLite would take a write-ahead log beside the database as belonging to it, so the log of
    // the old database must go when the new one arrives.
    std::ofstream(target / "quorvane_bible.db-wal") << "stale log";
    // Both entries share the stem "quorvane_bible". If a temporary name were made by replacing the
    // extension, the two would be written to one file and the second would overwrite the first.
    auto archive =
        make_zip(work.path(), {{"quorvane_bible.db", "new database"}, {"quorvane_bible.json", "json"}});
    auto pending = MUST(extract_archive_safely(archive, target));
    MUST(finalize_extracted(pending));
    EXPECT_EQ(read_all(target / "quorvane_bible.db"), "new database");
    EXPECT_EQ(read_all(target / "quorvane_bible.json"), "json");
    EXPECT_EQ(read_all(target / "keep.txt"), "kept");
    EXPECT_FALSE(fs::exists(target / "quorvane_bible.db-wal"))
        << "a stale log would corrupt the new database";
    // The full listing also shows that no temporary file remains and that the unrelated keep.txt
    // was not removed.
    EXPECT_EQ(files_under(target),
              (std::vector<std::string>{"keep.txt", "quorvane_bible.db", "quorvane_bible.json"}));
}

// Sets the download location for one test.
class LocationOverride {
public:
    // The variables belong to the whole process, so the location applies to downloads on other
    // threads too. Values already set are overwritten.
    LocationOverride(std::string const& url, std::string const& digest) {
        ::setenv(BIBLE_ARCHIVE_URL_ENV, url.c_str(), 1);
        ::setenv(BIBLE_ARCHIVE_SHA256_ENV, digest.c_str(), 1);
    }
    // Removes the variables and does not put earlier values back. Two objects must therefore not
    // overlap: the first to go would take the other's location with it.
    ~LocationOverride() {
        ::unsetenv(BIBLE_ARCHIVE_URL_ENV);
        ::unsetenv(BIBLE_ARCHIVE_SHA256_ENV);
    }
};

// Holds a data folder with an installed Bible of one Exodus verse, and beside it an archive whose
// Bible has Genesis and John. The list of books thus tells which of the two the store is serving.
class BibleDownload : public ::testing::Test {
protected:
    void SetUp() override {
        m_data = m_root.path() / "data";
        fs::create_directories(m_data / "bible_data");
        // An installed Bible that a failed download must leave alone.
        testing::write_bible(m_data / "bible_data" / "quorvane_bible.db",
                             {{1, "Exodus", 1, 1, "Now these are"}});
        // The store stays open during the download, as it would in the running application.
        m_store = MUST(BibleStore::open(m_data / "bible_data" / "quorvane_bible.db"));
        // Read after the store was opened, so anything that opening writes to the file is already
        // part of the comparison.
        m_installed = read_all(m_data / "bible_data" / "quorvane_bible.db");

        auto fresh = m_root.path() / "fresh.db";
        testing::write_bible(fresh,
                             {{1, "Genesis", 1, 1, "In the beginning"}, {2, "John", 3, 16, "For God so"}});
        m_archive_path = m_root.path() / "quorvane_bible.zip";
        // make_zip leaves its own archive.zip and returns the bytes; they are written again under
        // the name the tests use. The wrapper folder in the entry name is dropped on extraction.
        std::ofstream(m_archive_path, std::ios::binary)
            << make_zip(m_root.path(), {{"bible_data/quorvane_bible.db", read_all(fresh)}});
    }
    // The store and the flag are shared pointers, so a test sees through its own members what the
    // download does to them.
    BibleDownloadRequest request() { return {m_data, m_root.path(), m_store, m_active}; }
    // Call this last in a test: it closes the store, and m_store is null afterwards.
    void expect_installed_bible_untouched() {
        EXPECT_EQ(MUST(m_store->list_books("KJV")), std::vector<std::string>{"Exodus"});
        // The open store is asked for its books first; then this handle is released so that the
        // file on disk can be compared.
        m_store.reset();
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole databases on a
        // mismatch.
        EXPECT_TRUE(read_all(m_data / "bible_data" / "quorvane_bible.db") == m_installed);
    }

    // Declared first and so destroyed last, after the store that has a file open in this folder.
    TempFolder m_root;
    fs::path m_data;
    std::string m_installed;
    fs::path m_archive_path;
    std::shared_ptr<BibleStore> m_store;
    // Begins as true, the state in which a download is under way. run_bible_download is called
    // directly in most tests and clears the flag when it ends, whatever the outcome.
    std::shared_ptr<std::atomic<bool>> m_active = std::make_shared<std::atomic<bool>>(true);
};

TEST_F(BibleDownload, installs_the_archive_and_reopens_the_store) {
    LocationOverride location("file://" + m_archive_path.string(), sha256_hex(read_all(m_archive_path)));
    // Has to exist before the download starts, or it would miss the first events.
    EventRecorder recorder;
    run_bible_download(request());
    EXPECT_FALSE(m_active->load());
    auto ready = recorder.payloads("bible-db-ready");
    ASSERT_EQ(ready.size(), 1u) << ::testing::PrintToString(recorder.payloads("download-error"));
    EXPECT_EQ(ready[0], Json((m_data / "bible_data" / "quorvane_bible.db").string()));
    auto progress = recorder.payloads("download-progress");
    // At least one event during the transfer, with done false, and the closing one, with done
    // true.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back()["done"], true);
    EXPECT_EQ(progress.back()["percent"], 100.0);
    EXPECT_EQ(progress.back()["model_id"], "bible_db");
    EXPECT_TRUE(progress.back()["error"].is_null());
    EXPECT_EQ(progress.front()["done"], false);
    EXPECT_TRUE(recorder.has_log("Bible data ZIP downloaded and extracted successfully."));
    // This is the store object opened on the old Bible in SetUp; the download switched it over in
    // place, so its holders need not fetch a new one.
    EXPECT_EQ(MUST(m_store->list_books("KJV")), (std::vector<std::string>{"Genesis", "John"}))
        << "the next get_books sees the new Bible";
    EXPECT_TRUE(m_store->search_index_ready());
}

TEST_F(BibleDownload, a_digest_off_by_one_character_is_refused) {
    std::string digest = sha256_hex(read_all(m_archive_path));
    std::string wrong = digest;
    // A "0" becomes "1" and any other digit becomes "0", so the character surely changes and the
    // digest stays valid hexadecimal. It is refused for its value, not for its form.
    wrong[10] = wrong[10] == '0' ? '1' : '0';
    LocationOverride location(m_archive_path.string(), wrong);
    EventRecorder recorder;
    run_bible_download(request());
    auto errors = recorder.payloads("download-error");
    ASSERT_EQ(errors.size(), 1u);
    std::string expected = "Bible data ZIP SHA-256 mismatch (expected " + wrong + ", got " + digest +
                           ") \xE2\x80\x94 refusing to extract a possibly tampered archive.";
    EXPECT_EQ(errors[0], Json(expected));
    EXPECT_TRUE(recorder.has_log("Bible data ZIP download failed: " + expected));
    EXPECT_TRUE(recorder.payloads("bible-db-ready").empty());
    EXPECT_FALSE(m_active->load());
    expect_installed_bible_untouched();
}

TEST_F(BibleDownload, a_digest_in_upper_case_is_accepted) {
    std::string digest = sha256_hex(read_all(m_archive_path));
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // have. Decimal digits pass through unchanged.
    for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    LocationOverride location(m_archive_path.string(), digest);
    EventRecorder recorder;
    run_bible_download(request());
    EXPECT_EQ(recorder.payloads("bible-db-ready").size(), 1u);
}

TEST_F(BibleDownload, an_archive_with_an_escaping_entry_is_refused) {
    std::ofstream(m_archive_path, std::ios::binary)
        << make_zip(m_root.path(), {{"quorvane_bible.db", "not a database"}, {"../../outside.txt", "x"}});
    // The digest is taken from the new archive, so the digest check passes and the refusal comes
    // from the extraction.
    LocationOverride location(m_archive_path.string(), sha256_hex(read_all(m_archive_path)));
    EventRecorder recorder;
    run_bible_download(request());
    EXPECT_EQ(recorder.payloads("download-error"),
              std::vector<Json>{Json("Bible data ZIP extraction failed")});
    // Counted from data/bible_data, the two ".." steps lead to m_root, so this is where the entry
    // would have landed.
    EXPECT_FALSE(fs::exists(m_root.path() / "outside.txt"));
    // Must be counted while the store is open, since SQLite normally deletes the WAL companions
    // when the last connection closes.
    EXPECT_EQ(files_under(m_data / "bible_data").size(), 3u) << "the database and its WAL companions only";
    expect_installed_bible_untouched();
}

TEST_F(BibleDownload, a_missing_archive_is_reported) {
    // Sixty-four hexadecimal characters make a well-formed digest, so the settings are accepted
    // and the failure comes from reading the file.
    LocationOverride location("file://" + (m_root.path() / "nowhere.zip").string(), std::string(64, 'a'));
    EventRecorder recorder;
    run_bible_download(request());
    auto errors = recorder.payloads("download-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Json("GET file://" + (m_root.path() / "nowhere.zip").string() + " failed"));
    expect_installed_bible_untouched();
}

// A new database that would not serve is refused before it replaces anything:
// the Bible in use stays open and on disk, and no unpacked file is left.
TEST_F(BibleDownload, an_unusable_database_is_refused_and_the_bible_in_use_kept) {
    // Builds a database with plain SQLite and returns its bytes. The connection is closed before
    // the file is read, so everything written has reached it.
    auto database_bytes = [&](std::string const& name, auto&& fill) {
        auto path = m_root.path() / name;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        fill(db);
        sqlite3_close(db);
        return read_all(path);
    };
    std::string const no_table = database_bytes(
        "no_table.db", [](sqlite3* db) { testing::exec(db, "CREATE TABLE other (x INTEGER)"); });
    std::string const no_rows = [&] {
        testing::write_bible(m_root.path() / "no_rows.db", {});
        return read_all(m_root.path() / "no_rows.db");
    }();
    // Many verses over many pages, then one index page overwritten.
    std::string damaged = [&] {
        std::vector<testing::Row> rows;
        for (int verse = 1; verse <= 2000; ++verse) {
            // Spreads the verses over chapters by whole-number division: verse 49 is in chapter 1,
            // verse 50 in chapter 2 and verse 2000 in chapter 41.
            rows.push_back({1, "Genesis", 1 + verse / 50, verse,
                            "In the beginning God created " + std::to_string(verse)});
        }
        testing::write_bible(m_root.path() / "damaged.db", rows);
        return read_all(m_root.path() / "damaged.db");
    }();
    // Overwrites 4096 bytes from the middle on. The header at the start stays intact, so the file
    // still passes as a SQLite database and the damage shows only when its content is checked.
    for (std::size_t at = damaged.size() / 2; at < damaged.size() / 2 + 4096; ++at) damaged[at] = '\x5a';

    struct Case {
        char const* name;
        std::vector<Entry> entries;
        char const* expected;  // the error, or its beginning when it ends with "..."
    };
    Case const cases[] = {
        {"no database in the archive",
         {{"readme.txt", "hello"}},
         "The downloaded archive holds no Bible database (quorvane_bible.db); the Bible in use was kept."},
        {"a file that is no database",
         {{"quorvane_bible.db", std::string(4096, 'x')}, {"readme.txt", "hello"}},
         "The downloaded Bible database cannot be used (file is not a database); the Bible in use was kept."},
        {"a database without the verse table",
         {{"quorvane_bible.db", no_table}},
         "The downloaded Bible database cannot be used (no such table: quorvane_bible); the Bible in use was "
         "kept."},
        {"a verse table without verses",
         {{"quorvane_bible.db", no_rows}},
         "The downloaded Bible database cannot be used (it holds no verses); the Bible in use was kept."},
        {"a damaged database",
         {{"quorvane_bible.db", damaged}},
         "The downloaded Bible database cannot be used (..."},
    };
    // Taken while the store is open, so the list includes the files SQLite keeps beside the
    // database; the comparison in the loop is made in the same state.
    auto const files_before = files_under(m_data / "bible_data");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(m_archive_path, std::ios::binary | std::ios::trunc)
            << make_zip(m_root.path(), c.entries);
        // Created inside the loop because each archive has its own digest; the object of the last
        // round is gone before the next one is made.
        LocationOverride location(m_archive_path.string(), sha256_hex(read_all(m_archive_path)));
        EventRecorder recorder;
        run_bible_download(request());
        auto errors = recorder.payloads("download-error");
        ASSERT_EQ(errors.size(), 1u);
        std::string const expected = c.expected;
        std::string const error = errors[0].get<std::string>();
        // SQLite's wording for a damaged file can vary, so only the text around it is fixed.
        // Dropping the three dots leaves a beginning that ends in "(", and the end of the message
        // is checked separately.
        if (expected.ends_with("...")) {
            EXPECT_TRUE(error.starts_with(expected.substr(0, expected.size() - 3))) << error;
            EXPECT_TRUE(error.ends_with("; the Bible in use was kept.")) << error;
        } else {
            EXPECT_EQ(error, expected);
        }
        EXPECT_TRUE(recorder.has_log("Bible data ZIP download failed: " + error));
        EXPECT_TRUE(recorder.payloads("bible-db-ready").empty());
        EXPECT_FALSE(m_active->load());
        // Asks the same open store after each refusal; it must still answer, so it may not have
        // been closed for the check of the new database.
        EXPECT_EQ(MUST(m_store->list_books("KJV")), std::vector<std::string>{"Exodus"});
        EXPECT_EQ(MUST(m_store->fetch_verse("Exodus", 1, 1, "KJV"))->text, "Now these are");
        // This covers readme.txt too: a harmless file must not be installed when the database that
        // came with it is refused.
        EXPECT_EQ(files_under(m_data / "bible_data"), files_before) << "no unpacked file is left behind";
    }
    expect_installed_bible_untouched();
}

TEST_F(BibleDownload, a_data_folder_that_cannot_hold_bible_data_is_reported) {
    // On POSIX systems the folder can be emptied although the store has a file open in it. The
    // installed Bible is gone after this, so the test does not check it at the end.
    fs::remove_all(m_data / "bible_data");
    std::ofstream(m_data / "bible_data") << "a file in the way";
    LocationOverride location(m_archive_path.string(), sha256_hex(read_all(m_archive_path)));
    EventRecorder recorder;
    run_bible_download(request());
    EXPECT_EQ(recorder.payloads("download-error"),
              std::vector<Json>{Json("Cannot create dir " + (m_data / "bible_data").string())});
}

TEST_F(BibleDownload, an_address_without_a_valid_digest_is_not_used) {
    // A malformed digest makes the whole location count as not configured, so the archive is not
    // read although it exists and is intact.
    LocationOverride location(m_archive_path.string(), "not-a-digest");
    EventRecorder recorder;
    run_bible_download(request());
    auto errors = recorder.payloads("download-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].get<std::string>().starts_with("No Bible download location is configured"));
    expect_installed_bible_untouched();
}

TEST_F(BibleDownload, an_address_of_another_scheme_is_not_fetched) {
    // The digest is well-formed, so the scheme alone is the reason for the failure. It is reported
    // like any other failed GET.
    LocationOverride location("ftp://127.0.0.1/quorvane_bible.zip", std::string(64, 'a'));
    EventRecorder recorder;
    run_bible_download(request());
    EXPECT_EQ(recorder.payloads("download-error"),
              std::vector<Json>{Json("GET ftp://127.0.0.1/quorvane_bible.zip failed")});
}

TEST_F(BibleDownload, a_refused_connection_is_reported) {
    // Relies on nothing listening on port 9 of this machine, so the connection fails at once and
    // no outside network is needed.
    LocationOverride location("https://127.0.0.1:9/quorvane_bible.zip", std::string(64, 'a'));
    EventRecorder recorder;
    run_bible_download(request());
    EXPECT_EQ(recorder.payloads("download-error"),
              std::vector<Json>{Json("GET https://127.0.0.1:9/quorvane_bible.zip failed")});
}

TEST_F(BibleDownload, without_a_location_the_download_says_how_to_configure_one) {
    // There is no LocationOverride here: the test depends on the variables being unset, which
    // earlier overrides see to in their destructors.
    EventRecorder recorder;
    run_bible_download(request());
    auto errors = recorder.payloads("download-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].get<std::string>().starts_with("The Bible download location \""));
}

TEST_F(BibleDownload, only_one_download_runs_at_a_time) {
    // The download runs on a thread of these executors, not on the test's own, which is why the
    // second half has to wait for an event.
    Executors executors({.async_threads = 1, .blocking_threads = 1});
    EventRecorder recorder;
    // Stands for a download already running; start_bible_download must refuse without touching the
    // flag's owner.
    m_active->store(true);
    auto refused = start_bible_download(request(), executors);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Another download is already in progress.");
    // The refusal is only returned to the caller. An event would look to listeners like a failure
    // of the download that is still running.
    EXPECT_TRUE(recorder.payloads("download-error").empty());
    EXPECT_TRUE(recorder.payloads("download-progress").empty());

    m_active->store(false);
    // Must live until the background download has finished, because its destructor removes the
    // variables; the wait below ensures that.
    LocationOverride location(m_archive_path.string(), sha256_hex(read_all(m_archive_path)));
    ASSERT_TRUE(start_bible_download(request(), executors).ok());
    ASSERT_TRUE(recorder.wait_for("bible-db-ready"));
    // Checked without further waiting, so the flag has to be cleared before the ready event goes
    // out. Otherwise a listener that starts another download on that event could be refused.
    EXPECT_FALSE(m_active->load());
}

// A small HTTPS server on 127.0.0.1 (openssl s_server) serving the files of a
// folder, with its own self-signed certificate. As files it announces no body
// length; as responses each file holds the whole HTTP response, head included.
enum class Serve { Files, Responses };

// Owns the server process from start to destruction. start returns null if openssl is missing or
// the server does not come up, and the tests then skip.
class TlsServer {
public:
    static std::unique_ptr<TlsServer> start(fs::path const& folder, Serve serve = Serve::Files) {
        if (!fs::exists("/usr/bin/openssl")) return nullptr;
        // Uses new because make_unique cannot reach the private constructor. From here on, any
        // early return destroys the object and so stops a process already started.
        std::unique_ptr<TlsServer> server(new TlsServer());
        server->m_folder = folder;
        int generated = testing::run_program({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048",
                                              "-nodes", "-keyout", (folder / "key.pem").string(), "-out",
                                              (folder / "cert.pem").string(), "-subj", "/CN=127.0.0.1",
                                              "-addext", "subjectAltName=IP:127.0.0.1", "-days", "1"});
        if (generated != 0) return nullptr;
        server->m_port = free_port();
        std::vector<std::string> arguments = {"/usr/bin/openssl",
                                              "s_server",
                                              serve == Serve::Files ? "-WWW" : "-HTTP",
                                              "-quiet",
                                              "-accept",
                                              "127.0.0.1:" + std::to_string(server->m_port),
                                              "-cert",
                                              (folder / "cert.pem").string(),
                                              "-key",
                                              (folder / "key.pem").string()};
        // The folder becomes the working directory because s_server looks up requested files
        // relative to it.
        server->m_pid = testing::spawn_program(arguments, folder);
        if (server->m_pid <= 0 || !server->wait_until_listening()) return nullptr;
        return server;
    }
    ~TlsServer() {
        // The guard is essential: m_pid is -1 until a process exists, and kill with -1 would
        // signal every process the user may signal. waitpid then collects the ended child so that
        // it does not stay as a zombie.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::string url(std::string const& file) const {
        return "https://127.0.0.1:" + std::to_string(m_port) + "/" + file;
    }
    fs::path certificate() const { return m_folder / "cert.pem"; }

private:
    TlsServer() = default;

    // Binding to port 0 lets the system choose an unused port, and getsockname tells which one.
    // The socket is closed again so that the server can bind the port itself.
    static int free_port() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }
    // A busy two-core machine can take seconds to start the server.
    bool wait_until_listening() const {
        // The steady clock is not affected when the system time is changed, so the limit of 30
        // seconds holds.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each attempt needs a new socket, since the state of a socket after a failed connect
            // is unspecified.
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(m_port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (connected) return true;
            // Pauses between attempts so that the loop does not take processor time from the
            // starting server; that makes at most about 1200 attempts in 30 seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    fs::path m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
};

TEST_F(BibleDownload, fetches_over_https_and_checks_the_certificate) {
    // Serves the fixture's root folder, where SetUp put quorvane_bible.zip.
    auto server = TlsServer::start(m_root.path());
    if (!server) GTEST_SKIP() << "openssl is not available to run a local HTTPS server";
    std::string const digest = sha256_hex(read_all(m_archive_path));
    {
        // Without the server's certificate authority the connection is refused.
        LocationOverride location(server->url("quorvane_bible.zip"), digest);
        EventRecorder recorder;
        run_bible_download(request());
        // A certificate that is not accepted is reported in the same words as a refused
        // connection.
        EXPECT_EQ(recorder.payloads("download-error"),
                  std::vector<Json>{Json("GET " + server->url("quorvane_bible.zip") + " failed")});
    }
    ::setenv(BIBLE_ARCHIVE_CA_ENV, server->certificate().c_str(), 1);
    // The override in the block above must be gone by now, or its destructor would remove the
    // variables set here.
    LocationOverride location(server->url("quorvane_bible.zip"), digest);
    EventRecorder recorder;
    run_bible_download(request());
    ::unsetenv(BIBLE_ARCHIVE_CA_ENV);
    // The certificate variable was removed before this ASSERT, so a failure that ends the test
    // here cannot leave it set for later tests.
    ASSERT_EQ(recorder.payloads("bible-db-ready").size(), 1u)
        << ::testing::PrintToString(recorder.payloads("download-error"));
    auto progress = recorder.payloads("download-progress");
    ASSERT_GE(progress.size(), 2u);
    // The server announces no length: every chunk event has total 0 and percent 0.
    EXPECT_EQ(progress.front()["total_bytes"], 0);
    EXPECT_EQ(progress.front()["percent"], 0.0);
    // The closing event reports 100 percent even though the total stayed unknown.
    EXPECT_EQ(progress.back()["percent"], 100.0);
    EXPECT_EQ(progress.back()["done"], true);
    EXPECT_EQ(MUST(m_store->list_books("KJV")), (std::vector<std::string>{"Genesis", "John"}));
}

TEST_F(BibleDownload, reports_what_the_server_answered) {
    auto server = TlsServer::start(m_root.path(), Serve::Responses);
    if (!server) GTEST_SKIP() << "openssl is not available to run a local HTTPS server";
    ::setenv(BIBLE_ARCHIVE_CA_ENV, server->certificate().c_str(), 1);
    struct Case {
        char const* name;
        std::string response;
        std::string expected;
    };
    // A code without a known name is reported as such, and the server's own word "Odd" is not
    // passed on. The short body has 13 of the 5000 bytes announced. The last case sends just two
    // bytes, so the refusal has to come from the announced length of nearly 100 GB, before the
    // body is collected.
    Case const cases[] = {
        {"not found", "HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone",
         "HTTP 404 Not Found for " + server->url("response.txt")},
        {"unknown status", "HTTP/1.0 599 Odd\r\nContent-Length: 4\r\n\r\nodd!",
         "HTTP 599 <unknown status code> for " + server->url("response.txt")},
        {"body cut short", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nonly a little", "Stream error"},
        {"announced length beyond the limit", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nPK",
         "The Bible data archive is larger than 512 MB; refusing to download it."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is rewritten for each case while the server keeps running, and the stream
        // is closed before the request is made.
        std::ofstream(m_root.path() / "response.txt", std::ios::binary) << c.response;
        // These downloads fail before a digest could be compared, so a well-formed one is enough.
        LocationOverride location(server->url("response.txt"), std::string(64, 'a'));
        EventRecorder recorder;
        run_bible_download(request());
        EXPECT_EQ(recorder.payloads("download-error"), std::vector<Json>{Json(c.expected)});
        EXPECT_FALSE(m_active->load());
    }
    ::unsetenv(BIBLE_ARCHIVE_CA_ENV);
    expect_installed_bible_untouched();
}

TEST(BibleDownloadReal, the_local_archive_installs_the_three_translations) {
    QV_REQUIRE_REAL_BIBLE();
    TempFolder data;
    // Starts without any database, so what the store serves at the end came from the archive.
    auto store = MUST(BibleStore::open_empty());
    auto active = std::make_shared<std::atomic<bool>>(true);
    EventRecorder recorder;
    // The default location: the archive the set-up built beside the database.
    run_bible_download({data.path(), fs::path(QV_SOURCE_DIR) / "resources", store, active});
    ASSERT_EQ(recorder.payloads("bible-db-ready").size(), 1u)
        << ::testing::PrintToString(recorder.payloads("download-error"));
    // RV1909 is installed but not listed, so its presence is shown below by fetching John 3:16
    // under the Spanish book name.
    EXPECT_EQ(store->versions(), (std::vector<std::string>{"KJV", "WEB"}));
    EXPECT_EQ(MUST(store->list_books("KJV")).size(), 66u);
    EXPECT_TRUE(MUST(store->fetch_verse("Juan", 3, 16, "RV1909")).has_value());
    EXPECT_TRUE(store->search_index_ready());
}

}  // namespace
}  // namespace qv
