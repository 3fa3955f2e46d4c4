// The import: names, types, de-duplication in one transaction, streaming progress
// and the failures a window sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "media_test_support.hpp"
#include "scripture/bible_download.hpp"
#include "store/media_import.hpp"
#include "store/media_library.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

using testing::MediaFixture;
using testing::write_file;

// Imports files and byte strings into a temporary library and checks the answer against the rows
// in the media table and the files in media/. Sources lie in a sibling folder, so a file found in
// media/ is either a copy the import made or one a test put there first. The table and the folder
// must agree: content already held gives back its old row, and a refused or failed import leaves
// neither row nor file. Two tests fork, since the import in them may be killed or may have to be
// stopped early. The index test builds its own older database instead of using the fixture.
class MediaImport : public MediaFixture {
protected:
    // The file goes under sources/ and not media/, so a leftover copy shows up in the count of
    // files in media/.
    fs::path source(std::string const& name, std::string const& content) {
        auto path = folder.path() / "sources" / name;
        write_file(path, content);
        return path;
    }
    // Turns success into the text "<ok>", so one string comparison covers both outcomes and an
    // unexpected success is readable in the failure message.
    std::string error_of(fs::path const& path) {
        auto imported = import_media_file(*state.store, path);
        return imported ? "<ok>" : imported.error().message;
    }
};

TEST_F(MediaImport, the_same_bytes_twice_give_one_row_one_file_and_the_first_id) {
    auto first = import_media_file(*state.store, source("photo.png", "same bytes"));
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(first->is_new);
    std::vector<double> progress;
    // The second source has another name but equal bytes. The hash of the content decides, not the
    // name, so the answer must be the first row with is_new false.
    auto second = import_media_file(*state.store, source("other-name.png", "same bytes"),
                                    [&](double share) { progress.push_back(share); });
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_FALSE(second->is_new);
    EXPECT_EQ(second->item.id, first->item.id);
    EXPECT_EQ(query("SELECT count(*) FROM media"), "1");
    EXPECT_EQ(files_in(media_dir()), 1u);
    EXPECT_EQ(first->item.content_hash, sha256_hex("same bytes"));
    EXPECT_EQ(first->item.path, (media_dir() / "photo.png").string());
    // The row stores the bare file name while the item carries the full path. The folder is joined
    // on when the item is built, so a stored path does not name the library's place on disk.
    EXPECT_EQ(query("SELECT path FROM media"), "photo.png");
    EXPECT_FALSE(first->item.thumbnail_path);
    EXPECT_FALSE(first->item.duration);
}

TEST_F(MediaImport, names_are_made_free_and_keep_their_case) {
    // These two files have no rows. The free name is therefore looked for among the files on disk:
    // a.jpg and a_2.jpg are taken, so the new copy becomes a_3.jpg.
    write_file(media_dir() / "a.jpg", "old 1");
    write_file(media_dir() / "a_2.jpg", "old 2");
    auto imported = import_media_file(*state.store, source("a.jpg", "new"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->item.name, "a_3.jpg");
    // The file that held the wanted name must keep its own bytes, so the import may not overwrite
    // it.
    EXPECT_EQ(testing::read_file(media_dir() / "a.jpg"), "old 1");

    auto photo = import_media_file(*state.store, source("Photo.JPG", "photo"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->item.name, "Photo.JPG");
    EXPECT_EQ(photo->item.media_type, MediaType::Image);
    // The content is plain text, yet the item is a video: the type comes from the extension alone,
    // with its letter case ignored.
    auto clip = import_media_file(*state.store, source("clip.MOV", "not really a film"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->item.media_type, MediaType::Video);

    // A copy of content the library holds goes again, whatever its new name.
    auto again = import_media_file(*state.store, source("a.jpg", "new"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->item.id, imported->item.id);
    // With a.jpg, a_2.jpg and a_3.jpg taken, a_4.jpg is the next free name. Its absence shows that
    // no second copy stays behind.
    EXPECT_FALSE(fs::exists(media_dir() / "a_4.jpg"));
}

TEST_F(MediaImport, refusals_name_the_extension_or_the_system_failure_and_write_nothing) {
    struct Case {
        char const* name;
        fs::path path;
        char const* error;
    };
    // The sources are created while this table is built, so they all exist before the first
    // import. The extension is what follows the last dot: song.mp3.txt counts as .txt, and README
    // has none, which leaves a lone dot in the message.
    Case const cases[] = {
        {"a second extension counts", source("song.mp3.txt", "x"), "Unsupported media type: .txt"},
        {"no extension", source("README", "x"), "Unsupported media type: ."},
        {"a source that is not there", folder.path() / "missing.png", "No such file or directory"},
        {"a folder",
         [&] {
             // The folder carries an accepted extension, so it passes the type check and the
             // refusal comes from trying to read it as a file.
             fs::create_directories(folder.path() / "dir.png");
             return folder.path() / "dir.png";
         }(),
         "Is a directory"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.path), c.error);
        // The cases share one library, so a file or row left by an earlier case would make a later
        // one fail too.
        EXPECT_EQ(files_in(media_dir()), 0u);
        EXPECT_EQ(query("SELECT count(*) FROM media"), "0");
    }
}

TEST_F(MediaImport, streaming_reports_each_mebibyte_written) {
    struct Case {
        char const* name;
        std::size_t bytes;
        std::vector<double> progress;
    };
    // Progress is the share written after each chunk of 1 MiB. Two and a half MiB are 5 * 524288 =
    // 2621440 bytes, which gives 1/2.5 = 0.4, 2/2.5 = 0.8 and then 1.0 for the last half chunk. An
    // empty file has no chunk to write, so nothing is reported, yet the import succeeds.
    Case const cases[] = {
        {"two and a half MiB", 5 * (std::size_t{1} << 19), {0.4, 0.8, 1.0}},
        {"exactly one MiB", std::size_t{1} << 20, {1.0}},
        {"empty", 0, {}},
    };
    int index = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is filled with its own letter. The index is raised only in the import call
        // below, so the first case is 'a' in f0.mp4.
        std::string content(c.bytes, static_cast<char>('a' + index));
        std::vector<double> progress;
        auto imported =
            import_media_file(*state.store, source("f" + std::to_string(index++) + ".mp4", content),
                              [&](double share) { progress.push_back(share); });
        ASSERT_TRUE(imported) << imported.error().message;
        // The sizes must match before the loop, because it indexes the expected list by the length
        // of the reported one.
        ASSERT_EQ(progress.size(), c.progress.size());
        for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_DOUBLE_EQ(progress[i], c.progress[i]);
        EXPECT_EQ(imported->item.content_hash, sha256_hex(content));
        // Reading the copy back covers the joins between chunks, which the hash in the row would
        // not show if it was taken from the source.
        EXPECT_EQ(testing::read_file(imported->item.path), content);
    }
}

TEST_F(MediaImport, simultaneous_imports_of_the_same_bytes_make_one_row) {
    constexpr int THREADS = 8;
    // The sources are written before a thread starts, so the threads differ only in the file they
    // import and compete for the same content hash.
    std::vector<fs::path> sources;
    for (int index = 0; index < THREADS; ++index)
        sources.push_back(source("same" + std::to_string(index) + ".png", "shared"));
    // Each thread writes only its own slot, so the vector needs no lock. It must not be resized
    // while the threads run.
    std::vector<std::string> ids(THREADS);
    std::atomic<int> new_rows = 0;
    std::vector<std::thread> threads;
    for (int index = 0; index < THREADS; ++index) {
        threads.emplace_back([&, index] {
            auto imported = import_media_file(*state.store, sources[index]);
            // A failed import leaves its id empty. The comparison at the end then fails, or, if
            // all eight fail, the count of new rows is 0 instead of 1.
            if (!imported) return;
            ids[index] = imported->item.id;
            if (imported->is_new) ++new_rows;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(new_rows.load(), 1);
    EXPECT_EQ(query("SELECT count(*) FROM media"), "1");
    // The seven imports that lose the race must also take away the copies they made.
    EXPECT_EQ(files_in(media_dir()), 1u);
    for (auto const& id : ids) EXPECT_EQ(id, ids.front());
}

TEST_F(MediaImport, a_known_content_whose_file_is_gone_takes_the_new_copy) {
    auto first = import_media_file(*state.store, source("old.png", "content"));
    ASSERT_TRUE(first);
    // The tags are set by hand as a marker. If the second import replaced the row instead of
    // updating it, they would be lost.
    ASSERT_EQ(exec("UPDATE media SET tags = '[\"kept\"]'"), "");
    // Only the file goes and the row stays, so the hash is still known but its path leads nowhere.
    // Giving back the old row unchanged would hand out a dead path.
    fs::remove(first->item.path);
    auto second = import_media_file(*state.store, source("new.png", "content"));
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->item.id, first->item.id);
    // The row keeps its id but takes the name and path of the new copy.
    EXPECT_EQ(second->item.name, "new.png");
    EXPECT_TRUE(fs::exists(second->item.path));
    EXPECT_EQ(second->item.tags, std::vector<std::string>{"kept"});
}

TEST_F(MediaImport, a_failed_insert_removes_its_copy_and_answers_the_database) {
    // The trigger lets the import get as far as the insert and makes that fail. The trigger's own
    // text must reach the caller, and the copied file must not outlive the missing row.
    ASSERT_EQ(
        exec("CREATE TRIGGER refuse BEFORE INSERT ON media BEGIN SELECT RAISE(ABORT, 'disk says no'); END"),
        "");
    EXPECT_EQ(error_of(source("p.png", "x")), "disk says no");
    EXPECT_EQ(files_in(media_dir()), 0u);
}

TEST_F(MediaImport, snapshot_data_urls_are_checked_before_anything_is_written) {
    struct Case {
        char const* name;
        char const* data_url;
        char const* expected;  // the bytes, or "error: ..."
    };
    // The symbols in the messages are byte values: 64 is '@' and 74 is 'J'. QUI= decodes to the
    // two bytes AB. Three symbols carry 18 bits for 16 bits of data, so the last two must be zero:
    // 'I' is 001000 and passes, 'J' is 001001 and is refused. An empty body is valid and gives no
    // bytes.
    Case const cases[] = {
        {"a JPEG data URL", "data:image/jpeg;base64,AAAA", "error: Expected a PNG data URL"},
        {"too short", "data:image/png;base64", "error: Expected a PNG data URL"},
        {"not Base64", "data:image/png;base64,@@@@", "error: Invalid PNG data: Invalid symbol 64, offset 0."},
        {"padding missing", "data:image/png;base64,QUI", "error: Invalid PNG data: Invalid input length"},
        {"padding not canonical",
         "data:image/png;base64,QUJ=", "error: Invalid PNG data: Invalid last symbol 74, offset 2."},
        {"canonical", "data:image/png;base64,QUI=", "AB"},
        {"empty body", "data:image/png;base64,", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = decode_png_data_url(c.data_url);
        // Success and failure are folded into one string, so a case states either the decoded
        // bytes or the whole message.
        EXPECT_EQ(bytes ? *bytes : "error: " + bytes.error().message, c.expected);
    }
}

TEST_F(MediaImport, bytes_are_written_straight_into_media_under_a_free_name) {
    // The name is taken by a file with other bytes, so the picture must land beside it as
    // shot_2.png.
    write_file(media_dir() / "shot.png", "taken");
    auto imported = import_media_bytes(*state.store, "shot.png", "picture bytes");
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->item.name, "shot_2.png");
    auto again = import_media_bytes(*state.store, "shot.png", "picture bytes");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->item.id, imported->item.id);
    // The two files are the one placed above and shot_2.png. The repeated import added none.
    EXPECT_EQ(files_in(media_dir()), 2u);
    // A name with a parent step would leave media/, so it is refused.
    EXPECT_FALSE(import_media_bytes(*state.store, "../escape.png", "x"));
}

TEST(MediaHashIndex, an_older_library_with_repeated_hashes_keeps_every_row_and_gains_the_index) {
    testing::TempFolder folder;
    auto const file = folder.path() / "quorvane_data.db";
    {
        // The table is built through the SQLite library directly, without open_store, because it
        // must lack the unique index. Rows a and b share the hash h1.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(
                db,
                "CREATE TABLE media (id TEXT PRIMARY KEY, filename TEXT NOT NULL, path TEXT NOT NULL, "
                "media_type TEXT NOT NULL, created_at TEXT NOT NULL, content_hash TEXT DEFAULT '');"
                "INSERT INTO media VALUES ('a', 'a.png', 'a.png', 'Image', '', 'h1'),"
                "('b', 'b.png', 'b.png', 'Image', '', 'h1'), ('c', 'c.png', 'c.png', 'Image', '', 'h2');",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        // The connection is closed first, so open_store meets a finished database file without
        // another handle on it.
        sqlite3_close(db);
    }
    auto opened = open_store(file);
    ASSERT_TRUE(opened.db);
    auto connection = opened.db->lock();
    auto hashes =
        first_column_texts(connection.handle(), "SELECT id || '=' || content_hash FROM media ORDER BY id");
    ASSERT_TRUE(hashes);
    // A unique index cannot be built over repeated hashes. The first row keeps h1 and the repeat
    // has its hash emptied, so no row is deleted to make room for the index.
    EXPECT_EQ(*hashes, (std::vector<std::string>{"a=h1", "b=", "c=h2"}));
    // Giving a the hash that c holds must fail. This proves the index is there and enforces
    // uniqueness.
    EXPECT_NE(sqlite3_exec(connection.handle(), "UPDATE media SET content_hash = 'h2' WHERE id = 'a'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The program killed after each write of a copy: at the next start media/ holds only
// files that have an item (the copies that came before, whole, under their own names).
TEST_F(MediaImport, a_kill_at_any_write_leaves_no_file_without_an_item_after_the_start) {
    // The names in media/ that no row stores.
    auto const files_without_an_item = [this] {
        std::vector<std::string> stray;
        for (auto const& entry : fs::directory_iterator(media_dir())) {
            auto const name = entry.path().filename().string();
            // The stored path is the bare file name, so the name of the directory entry can be
            // compared with it as it stands.
            if (query("SELECT count(*) FROM media WHERE path = '" + name + "'") == "0") stray.push_back(name);
        }
        return stray;
    };
    // This finished import must survive each clean-up below. Without it, a clean-up that emptied
    // the whole folder would pass.
    auto const earlier = import_media_file(*state.store, source("earlier.mp4", "kept"));
    ASSERT_TRUE(earlier) << earlier.error().message;
    // Three and a half chunks: four writes.
    auto const clip = source("clip.mp4", std::string(7 * (MEDIA_COPY_CHUNK_BYTES / 2), 'c'));
    for (int kill_after = 1; kill_after <= 4; ++kill_after) {
        SCOPED_TRACE("killed after write " + std::to_string(kill_after));
        // The import runs in a child because SIGKILL ends the whole process. No destructor or
        // error path runs, as in a real kill, so only the clean-up at the next start can remove
        // the partial copy.
        pid_t const child = ::fork();
        if (child == 0) {
            int writes = 0;
            (void)import_media_file(*state.store, clip, [&](double) {
                // The callback runs after a chunk is written. At the fourth call the bytes are all
                // there but the row is not, which is the last moment a kill can leave a complete
                // file without an item.
                if (++writes == kill_after) ::raise(SIGKILL);
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that finishes the import exits normally and fails here, so a round cannot pass
        // without its kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy was not killed";
        remove_stale_media_imports(media_dir());
        EXPECT_EQ(files_without_an_item(), std::vector<std::string>{});
        // The one file left is earlier.mp4.
        EXPECT_EQ(files_in(media_dir()), 1u);
    }
    // The file is imported whole afterwards, under its own name.
    auto const imported = import_media_file(*state.store, clip);
    ASSERT_TRUE(imported) << imported.error().message;
    // The four killed attempts must not have used up the name, or this copy would be called
    // clip_2.mp4.
    EXPECT_EQ(fs::path(imported->item.path).filename(), "clip.mp4");
    EXPECT_EQ(fs::file_size(imported->item.path), 7 * (MEDIA_COPY_CHUNK_BYTES / 2));
}

// A file larger than the free space is refused before a byte is written.
TEST_F(MediaImport, a_file_larger_than_the_free_space_is_refused_before_copying) {
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(media_dir().c_str(), &disk), 0);
    // f_bavail counts the blocks an ordinary user may still take, in units of f_frsize, so the
    // product is in bytes. It is widened to 64 bits before multiplying.
    std::uint64_t const free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    auto const huge = folder.path() / "sources" / "huge.mp4";
    fs::create_directories(huge.parent_path());
    // Sparse: it takes no room of its own.
    { std::ofstream(huge) << ""; }
    std::error_code error;
    // One GiB above the free space leaves a margin, since other programs may free some room before
    // the import looks.
    fs::resize_file(huge, free_bytes + (std::uint64_t{1} << 30), error);
    if (error) GTEST_SKIP() << "this file system cannot hold a sparse file that large: " << error.message();
    // In a process of its own that ends at the first chunk copied: a copy that is not refused
    // must not fill the disk of a shared machine.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    pid_t const child = ::fork();
    if (child == 0) {
        // The progress call means a chunk was written, so the child leaves at once with code 3.
        // Code 0 is kept for an import that returned, whatever its answer.
        auto imported = import_media_file(*state.store, huge, [](double) { ::_exit(3); });
        std::string const answer = imported ? "<ok>" : imported.error().message;
        (void)!::write(pipe_ends[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string refused;
    char buffer[512];
    // The pipe carries the message out of the child. The loop ends when no write end is open, so
    // the parent must close its own first or it would wait here for ever.
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) refused.append(buffer, got);
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy began";
    // Only the start and end are compared, because the sizes in between depend on the disk.
    EXPECT_TRUE(refused.starts_with("\"huge.mp4\" was not added: it needs ")) << refused;
    EXPECT_TRUE(refused.ends_with(" free. Free some space and try again.")) << refused;
    EXPECT_EQ(files_in(media_dir()), 0u);
    EXPECT_EQ(query("SELECT count(*) FROM media"), "0");
}

}  // namespace
}  // namespace qv
