/*
 * Takes a backup all the way back into the data folder: create_backup writes the archive,
 * stage_backup_restore checks it and unpacks it under restore-staging, and apply_pending_restore
 * swaps the staged files in while the database is closed. The two restore steps share no object;
 * what passes between them lies on disk, as restore_pending.json and the staged folder it names.
 * The refusal tests feed hand-made archives to the staging step and then look at the disk, because
 * a refused archive must leave no staged folder behind.
 */
#include "store/backup_restore.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "app/pending_restore.hpp"
#include "backup_fixture.hpp"
#include "store/backup_archive.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::LiveData;
using testing::manifest_text;
using testing::names_in;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using testing::write_zip;
using testing::ZipEntry;

// The 4 that opens the third group is the version digit of a random UUID. The variant digit in the
// fourth group is left open, and upper-case hex does not match.
std::string const UUID = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}";

TEST(BackupRestore, backup_stage_and_restart_bring_the_data_back) {
    LiveData live;
    live.set("settings", "{\"theme\": \"before\"}");
    write_file(live.data() / "media" / "sub" / "intro.mp4", std::string(100000, 'v'));
    write_file(live.data() / "fonts" / "f.ttf", "font");
    write_file(live.data() / "outputs.json", "[{\"id\": 1}]");
    auto const archive = live.outside() / "sunday.quorvane-backup";
    ASSERT_TRUE(create_backup(live.db(), live.data(), archive.string()).ok());

    // The operator goes on working after the backup.
    live.set("settings", "{\"theme\": \"after\"}");
    // The changes cover each kind of difference: a changed setting, a removed file, a removed
    // folder, a new file in a folder the backup has, and a new folder it lacks. A restore that
    // only copied files over the live ones would leave new.png and thumbnails in place.
    fs::remove(live.data() / "media" / "sub" / "intro.mp4");
    write_file(live.data() / "media" / "new.png", "new");
    fs::remove_all(live.data() / "fonts");
    write_file(live.data() / "thumbnails" / "t.jpg", "thumb");

    auto staged = stage_backup_restore(live.data(), archive.string());
    ASSERT_TRUE(staged.ok()) << staged.error().message;
    // The value is the bare name of the staged folder, not a path. The same name goes into
    // restore_pending.json, and the path to the folder is built from it below.
    EXPECT_TRUE(std::regex_match(*staged, std::regex("restore-" + UUID)));
    EXPECT_EQ(read_file(live.data() / "restore_pending.json"),
              "{\n  \"staging_dir\": \"" + *staged + "\"\n}");
    auto const staging = live.data() / "restore-staging" / *staged;
    // The data/ prefix of the archive is gone and the manifest is not unpacked, so the staged
    // folder is laid out just like the data folder it will replace.
    EXPECT_EQ(names_in(staging),
              (std::set<std::string>{"quorvane_data.db", "media", "fonts", "outputs.json"}));
    // Nothing live changed yet.
    EXPECT_EQ(live.get("settings"), "{\"theme\": \"after\"}");

    // A second staging waits for the restart.
    auto again = stage_backup_restore(live.data(), archive.string());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message,
              "A validated restore is already pending. Restart Quorvane before choosing another backup.");

    // The connection has to be closed before the swap, which puts another file in the database's
    // place. It also has to be closed before the next two writes, which would otherwise overwrite
    // a log and an index that SQLite has in use.
    live.close();
    write_file(live.data() / "quorvane_data.db-wal", "current log");
    write_file(live.data() / "quorvane_data.db-shm", "current index");
    auto applied = apply_pending_restore(live.data());
    ASSERT_TRUE(applied.ok()) << applied.error().message;
    // Success alone does not show that anything was applied: the result holds an optional, which
    // may be empty. The path of the kept data therefore needs two dereferences.
    ASSERT_TRUE(applied->has_value());
    fs::path const keep = **applied;

    // The comparison is byte for byte against the archive entry, so it has to come before the
    // database is opened again and possibly written to.
    EXPECT_EQ(read_file(live.data() / "quorvane_data.db"),
              testing::entry_text(archive, "data/quorvane_data.db"));
    EXPECT_EQ(read_file(live.data() / "media" / "sub" / "intro.mp4"), std::string(100000, 'v'));
    EXPECT_FALSE(fs::exists(live.data() / "media" / "new.png"));
    EXPECT_EQ(read_file(live.data() / "fonts" / "f.ttf"), "font");
    EXPECT_EQ(read_file(live.data() / "outputs.json"), "[{\"id\": 1}]");
    EXPECT_FALSE(fs::exists(live.data() / "thumbnails"));
    EXPECT_FALSE(fs::exists(live.data() / "restore_pending.json"));
    EXPECT_FALSE(fs::exists(staging));

    // The previous data is kept aside, the database with its companions.
    EXPECT_EQ(read_file(keep / "media" / "new.png"), "new");
    EXPECT_EQ(read_file(keep / "thumbnails" / "t.jpg"), "thumb");
    EXPECT_TRUE(fs::exists(keep / "quorvane_data.db"));
    EXPECT_EQ(read_file(keep / "quorvane_data.db-wal"), "current log");
    EXPECT_EQ(read_file(keep / "quorvane_data.db-shm"), "current index");
    // A log left here would belong to the replaced database, and SQLite could try to replay it
    // into the restored one at the next open.
    EXPECT_FALSE(fs::exists(live.data() / "quorvane_data.db-wal"));
    EXPECT_FALSE(fs::exists(live.data() / "quorvane_data.db-shm"));

    live.open();
    EXPECT_EQ(live.get("settings"), "{\"theme\": \"before\"}");
}

// What the data folder holds around a refused staging: only the live database.
std::set<std::string> const UNTOUCHED = {"quorvane_data.db", "quorvane_data.db-wal", "quorvane_data.db-shm"};

// Only the contents count. The restore-staging folder itself may stay after a refusal, which is
// why the loop below takes its name out before it compares the data folder.
bool no_staged_folder(fs::path const& data) { return names_in(data / "restore-staging").empty(); }

TEST(BackupRestore, refuses_hostile_and_foreign_archives_and_touches_nothing) {
    std::string const db = testing::small_database_bytes();
    std::string const manifest = manifest_text();
    struct Case {
        char const* name;
        std::vector<ZipEntry> entries;
        std::string error;  // a prefix
    };
    // Several cases also fix the order of the checks. The archive with /data/x holds no database,
    // yet the error is about the name, so names are judged before the database is looked for. The
    // manifest with the byte 0xff has no database either and is refused for its text.
    Case const cases[] = {
        {"climbs out",
         {{"manifest.json", manifest}, {"data/quorvane_data.db", db}, {"data/../x", "x"}},
         "Unsafe backup entry: data/../x"},
        {"climbs out with backslashes",
         {{"manifest.json", manifest}, {"data/quorvane_data.db", db}, {"data\\..\\x", "x"}},
         "Unsafe backup entry: data\\..\\x"},
        {"climbs out of media",
         {{"manifest.json", manifest}, {"data/media/../../../evil.sh", "x"}, {"data/quorvane_data.db", db}},
         "Unsafe backup entry: data/media/../../../evil.sh"},
        {"absolute", {{"manifest.json", manifest}, {"/data/x", "x"}}, "Unsafe backup entry: /data/x"},
        {"leading dot",
         {{"manifest.json", manifest}, {"./data/media/x", "x"}},
         "Unsafe backup entry: ./data/media/x"},
        {"top-level file",
         {{"manifest.json", manifest}, {"notes.txt", "x"}},
         "Unexpected backup entry: notes.txt"},
        {"other folder",
         {{"manifest.json", manifest}, {"data/recordings/a.mp4", "x"}},
         "Backup contains an unsupported entry: data/recordings/a.mp4"},
        {"write-ahead log",
         {{"manifest.json", manifest}, {"data/quorvane_data.db-wal", "x"}},
         "Backup contains an unsupported entry: data/quorvane_data.db-wal"},
        {"bare data folder",
         {{"manifest.json", manifest}, {"data/", ""}},
         "Backup contains an unsupported entry: data/"},
        {"no manifest", {{"data/quorvane_data.db", db}}, "Backup manifest is missing"},
        {"newer schema",
         {{"manifest.json", manifest_text("Quorvane", 2)}, {"data/quorvane_data.db", db}},
         "This backup was created by a newer Quorvane version"},
        {"another product",
         {{"manifest.json", manifest_text("quorvane")}, {"data/quorvane_data.db", db}},
         "This is not a Quorvane backup"},
        {"manifest without created_at",
         {{"manifest.json", R"({"product": "Quorvane", "schema": 1, "app_version": "x", "includes": []})"}},
         "Invalid backup manifest: missing field `created_at`"},
        {"manifest not UTF-8", {{"manifest.json", "\xff"}}, "stream did not contain valid UTF-8"},
        {"no database",
         {{"manifest.json", manifest}, {"data/media/a.png", "x"}},
         "Backup database is missing"},
        {"database is text",
         {{"manifest.json", manifest}, {"data/quorvane_data.db", "hello, not SQLite"}},
         "Backup database check failed: file is not a database"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new data folder for each case keeps a leftover of one archive from changing the
        // outcome of the next.
        LiveData live;
        auto const archive = live.outside() / "hostile.quorvane-backup";
        write_zip(archive, c.entries);
        auto result = stage_backup_restore(live.data(), archive.string());
        ASSERT_FALSE(result.ok());
        // Only the start is compared, so a message may go on with details. substr stops at the end
        // of a shorter message, which then differs from the expected text and fails the check
        // without an exception.
        EXPECT_EQ(result.error().message.substr(0, c.error.size()), c.error);
        auto names = names_in(live.data());
        names.erase("restore-staging");
        EXPECT_EQ(names, UNTOUCHED);
        EXPECT_TRUE(no_staged_folder(live.data()));
        // The folder around the data folder is compared too, since an entry that climbs far enough
        // would land there and not among the live files.
        EXPECT_EQ(names_in(live.outside()), (std::set<std::string>{"data", "hostile.quorvane-backup"}));
    }
}

TEST(BackupRestore, directory_entries_make_empty_folders) {
    LiveData live;
    auto const archive = live.outside() / "dirs.quorvane-backup";
    write_zip(archive, {{"manifest.json", manifest_text()},
                        {"data/quorvane_data.db", testing::small_database_bytes()},
                        {"data/media/", ""},
                        {"data\\thumbnails\\", ""}});
    auto staged = stage_backup_restore(live.data(), archive.string());
    ASSERT_TRUE(staged.ok()) << staged.error().message;
    auto const staging = live.data() / "restore-staging" / *staged;
    EXPECT_TRUE(fs::is_directory(staging / "media"));
    EXPECT_TRUE(fs::is_directory(staging / "thumbnails"));
}

TEST(BackupRestore, bounds_what_an_archive_may_unpack) {
    // 2 << 20 is 2097152 bytes, twice the limit of 1 << 20 = 1048576 in the first case. The
    // archive itself stays far below that limit, so the refusal has to come from the unpacked
    // size.
    std::string const zeros(2 << 20, '\0');  // deflates to a few kilobytes
    // The expected total is the media file plus the database; the manifest's bytes are not part of
    // it.
    auto const total = std::to_string(zeros.size() + testing::small_database_bytes().size());
    struct Case {
        char const* name;
        RestoreLimits limits;
        std::string error;
    };
    // The entry count does include the manifest: manifest, database and zeros.bin make 3 against a
    // limit of 2. Keeping 1 << 62 bytes free asks for about 4.6 million terabytes, so the last
    // case does not depend on the disk the test runs on.
    Case const cases[] = {
        {"bomb",
         {.max_total_bytes = 1 << 20},
         "This backup unpacks to " + total + " bytes; Quorvane restores at most 1048576 bytes."},
        {"too many entries", {.max_entries = 2}, "This backup holds 3 entries; Quorvane restores at most 2."},
        {"no room on the disk",
         {.keep_free_bytes = std::uint64_t{1} << 62},
         "Not enough free space to restore"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LiveData live;
        auto const archive = live.outside() / "big.quorvane-backup";
        write_zip(archive, {{"manifest.json", manifest_text()},
                            {"data/quorvane_data.db", testing::small_database_bytes()},
                            {"data/media/zeros.bin", zeros}});
        auto result = stage_backup_restore(live.data(), archive.string(), c.limits);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message.substr(0, c.error.size()), c.error);
        EXPECT_TRUE(no_staged_folder(live.data()));
        EXPECT_FALSE(fs::exists(live.data() / "restore_pending.json"));
    }
}

// Flips one byte inside an entry's stored data, found by its content.
void corrupt_entry(fs::path const& archive, std::string const& marker) {
    std::string bytes = read_file(archive);
    auto at = bytes.find(marker);
    // ASSERT macros return from the function they stand in, so a helper that uses them has to
    // return void.
    ASSERT_NE(at, std::string::npos);
    // The length stays the same, so the offsets inside the zip still fit and only the checksum is
    // wrong. With the 31-byte marker used below, 31 / 2 = 15 picks the N of CONTENT, and 0x4E ^
    // 0x20 = 0x6E turns it into n.
    bytes[at + marker.size() / 2] ^= 0x20;
    write_file(archive, bytes);
}

TEST(BackupRestore, a_wrong_checksum_is_refused_and_the_staging_folder_removed) {
    LiveData live;
    auto const archive = live.outside() / "crc.quorvane-backup";
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // The last argument 0 of zip_source_buffer leaves ownership here: libzip keeps pointers to
    // these strings and reads them in zip_close. All three have to live until that call has
    // returned.
    std::string const manifest = manifest_text();
    std::string const db = testing::small_database_bytes();
    std::string const media = "STORED-MEDIA-CONTENT-0123456789";
    zip_file_add(zip, "manifest.json", zip_source_buffer(zip, manifest.data(), manifest.size(), 0), 0);
    zip_file_add(zip, "data/quorvane_data.db", zip_source_buffer(zip, db.data(), db.size(), 0), 0);
    zip_int64_t index =
        zip_file_add(zip, "data/media/a.bin", zip_source_buffer(zip, media.data(), media.size(), 0), 0);
    // Stored without compression, the marker stands in the archive as plain text; in a deflated
    // entry corrupt_entry would not be able to count on finding it.
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(zip), 0);
    corrupt_entry(archive, media);

    auto result = stage_backup_restore(live.data(), archive.string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Invalid checksum");
    EXPECT_TRUE(no_staged_folder(live.data()));
    EXPECT_FALSE(fs::exists(live.data() / "restore_pending.json"));
}

// A database whose table no longer matches its index: it opens, but the check
// reports the mismatch.
std::string inconsistent_database_bytes() {
    TempFolder folder;
    sqlite3* db = nullptr;
    sqlite3_open((folder / "x.db").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (a TEXT); CREATE INDEX i ON t (a); INSERT INTO t VALUES ('VALUE-AAAA');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::string bytes = read_file(folder / "x.db");
    auto at = bytes.find("VALUE-AAAA");  // the table's page comes before the index's
    // The last A becomes B, so the table says VALUE-AAAB while the index still says VALUE-AAAA.
    // Neither the length nor the page layout changes, which is why SQLite still opens the file and
    // only a comparison of table and index shows the damage.
    if (at != std::string::npos) bytes[at + 9] = 'B';
    return bytes;
}

TEST(BackupRestore, a_database_that_fails_its_check_is_refused) {
    LiveData live;
    auto const archive = live.outside() / "corrupt.quorvane-backup";
    write_zip(archive,
              {{"manifest.json", manifest_text()}, {"data/quorvane_data.db", inconsistent_database_bytes()}});
    auto result = stage_backup_restore(live.data(), archive.string());
    ASSERT_FALSE(result.ok());
    // This wording is for a check that ran and found a mismatch. The text file in the earlier
    // table gets "check failed" instead, because SQLite cannot read it as a database at all.
    EXPECT_TRUE(result.error().message.starts_with("Backup database is corrupt: ")) << result.error().message;
    EXPECT_TRUE(no_staged_folder(live.data()));
}

TEST(BackupRestore, the_archive_must_exist_and_be_a_zip) {
    LiveData live;
    write_file(live.outside() / "text.quorvane-backup", "plain text");
    struct Case {
        char const* name;
        std::string path;
        std::string error;
    };
    // x.zip is never created, yet its error is about the extension, so the extension is judged
    // before the file is looked for.
    Case const cases[] = {
        {"missing", (live.outside() / "none.quorvane-backup").string(), "Backup file does not exist"},
        {"not a zip", (live.outside() / "text.quorvane-backup").string(),
         "Invalid backup archive: Not a zip archive"},
        {"wrong extension", (live.outside() / "x.zip").string(),
         "Quorvane backups must use the .quorvane-backup extension"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = stage_backup_restore(live.data(), c.path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.error);
    }
}

}  // namespace
}  // namespace qv

#include <sys/stat.h>

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::LiveData;

// The mask 07777 drops the file type but keeps the set-user-ID, set-group-ID and sticky bits, so a
// restored file carrying one of them would fail the comparison. If stat fails, the zeroed struct
// gives 0, which equals none of the expected modes.
mode_t permissions_of(fs::path const& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(BackupRestore, a_restored_file_keeps_its_permissions) {
    LiveData live;
    testing::write_file(live.data() / "outputs.json", "[]");
    testing::write_file(live.data() / "media" / "a.png", "png");
    testing::write_file(live.data() / "media" / "run.sh", "script");
    // The modes are set explicitly because the mode of a newly created file depends on the umask
    // of whoever runs the tests.
    fs::permissions(live.data() / "outputs.json", fs::perms(0600));
    fs::permissions(live.data() / "media" / "a.png", fs::perms(0644));
    fs::permissions(live.data() / "media" / "run.sh", fs::perms(0777));
    auto const archive = live.outside() / "modes.quorvane-backup";
    ASSERT_TRUE(create_backup(live.db(), live.data(), archive.string()).ok());

    auto staged = stage_backup_restore(live.data(), archive.string());
    ASSERT_TRUE(staged.ok()) << staged.error().message;
    live.close();
    auto applied = apply_pending_restore(live.data());
    ASSERT_TRUE(applied.ok()) << applied.error().message;

    // The three results agree with masking the archived mode with 0644: 0600 stays 0600, 0644
    // stays 0644, and 0777 becomes 0644.
    EXPECT_EQ(permissions_of(live.data() / "outputs.json"), 0600u);
    EXPECT_EQ(permissions_of(live.data() / "media" / "a.png"), 0644u);
    // Never executable, never writable by others, whatever the archive says.
    EXPECT_EQ(permissions_of(live.data() / "media" / "run.sh"), 0644u);
}

}  // namespace
}  // namespace qv
