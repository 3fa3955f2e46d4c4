/*
 * Checks what a backup archive holds, which target paths and archives are refused, and what a
 * failed or killed backup leaves on disk. The creation tests hand an open database, its data
 * folder and a target path to create_backup, then judge the result by its record or error text, by
 * the entries read back with libzip, and by the names left beside the data and the target. The
 * verification test goes the other way: it builds archives entry by entry and feeds them to
 * verify_backup_archive. The last tests plant or provoke leftovers and run
 * remove_stale_backup_files over them. Each test works in a temporary folder of its own, so they
 * share no state and can run in any order.
 */
#include "store/backup_archive.hpp"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include "backup_fixture.hpp"
#include "store/backup_manifest.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::entry_text;
using testing::LiveData;
using testing::names_in;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using testing::write_zip;

// The two cases that need a file on disk find old.quorvane-backup and a folder with a valid backup
// name here; the rest are judged on the text of the path alone, so their /b folder need not exist.
TEST(BackupPath, applies_the_rules_in_order) {
    TempFolder folder;
    write_file(folder / "old.quorvane-backup", "x");
    fs::create_directories(folder / "dir.quorvane-backup");
    std::string const base = folder.path().string();
    struct Case {
        char const* name;
        std::string path;
        ExistingFile existing;
        std::string error;  // "" when the path passes
    };
    // The NUL case gives its length, 22, because a string built from the bare literal would stop
    // at the NUL and become the relevant-looking but different path "/b/x". In
    // "/b/.quorvane-backup" the whole file name is one leading-dot name, which std::filesystem
    // counts as having no extension.
    Case const cases[] = {
        {"capital extension", "/b/Sunday.QUORVANE-BACKUP", ExistingFile::NotRequired, ""},
        {"dot piece", "/b/./x.quorvane-backup", ExistingFile::NotRequired, ""},
        {"NUL", std::string("/b/x\0y.quorvane-backup", 22), ExistingFile::NotRequired, "Invalid backup path"},
        {"relative", "backup.quorvane-backup", ExistingFile::NotRequired, "Backup path must be absolute"},
        {"parent piece", "/b/../x.quorvane-backup", ExistingFile::NotRequired,
         "Backup path must not contain traversal components"},
        {"parent piece behind a backslash", "/b\\..\\x.quorvane-backup", ExistingFile::NotRequired,
         "Backup path must not contain traversal components"},
        {"no extension, only a leading dot", "/b/.quorvane-backup", ExistingFile::NotRequired,
         "Quorvane backups must use the .quorvane-backup extension"},
        {"other extension", "/b/x.zip", ExistingFile::NotRequired,
         "Quorvane backups must use the .quorvane-backup extension"},
        {"no extension", "/b/x", ExistingFile::NotRequired,
         "Quorvane backups must use the .quorvane-backup extension"},
        {"existing file", base + "/old.quorvane-backup", ExistingFile::Required, ""},
        {"missing file", base + "/new.quorvane-backup", ExistingFile::Required, "Backup file does not exist"},
        {"a folder is no file", base + "/dir.quorvane-backup", ExistingFile::Required,
         "Backup file does not exist"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = validate_backup_path(c.path, c.existing);
        if (c.error.empty()) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            // A path that passes comes back exactly as given: "/b/./x.quorvane-backup" keeps its
            // dot piece and "Sunday.QUORVANE-BACKUP" keeps its capitals.
            EXPECT_EQ(*result, c.path);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message, c.error);
        }
    }
}

// The target's folder "out" is not made here, so create_backup has to make it.
TEST(BackupCreate, a_fresh_installation_holds_the_manifest_and_the_database) {
    LiveData live;
    auto const archive = live.outside() / "out" / "fresh.quorvane-backup";
    auto result = create_backup(live.db(), live.data(), archive.string());
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->path, archive.string());
    // The count leaves out the manifest: two entries in the archive, one file backed up.
    EXPECT_EQ(result->files, 1u);
    EXPECT_TRUE(result->verified);
    EXPECT_EQ(entry_names(archive), (std::vector<std::string>{"manifest.json", "data/quorvane_data.db"}));

    // Parsing the entry back into BackupManifest shows that the written text has the fields and
    // types a reader needs.
    auto manifest = json::from_text<BackupManifest>(entry_text(archive, "manifest.json"));
    ASSERT_TRUE(manifest.ok()) << manifest.error().message;
    EXPECT_EQ(manifest->product, "Quorvane");
    EXPECT_EQ(manifest->schema, 1u);
    EXPECT_EQ(manifest->includes, (std::vector<std::string>{"database", "media", "thumbnails", "fonts",
                                                            "presentation_imports", "outputs.json"}));
    // The parsed form cannot show layout or key order, so the raw text is checked for its
    // two-space indent and for product coming before schema.
    EXPECT_TRUE(
        entry_text(archive, "manifest.json").starts_with("{\n  \"product\": \"Quorvane\",\n  \"schema\""));

    // No snapshot and no partial archive stay behind.
    EXPECT_EQ(names_in(live.data()),
              (std::set<std::string>{"quorvane_data.db", "quorvane_data.db-wal", "quorvane_data.db-shm"}));
    EXPECT_EQ(names_in(archive.parent_path()), (std::set<std::string>{"fresh.quorvane-backup"}));
}

// Entries follow a fixed order: manifest, database, media, thumbnails, fonts,
// presentation_imports, outputs.json. The files in settings.json and logs must stay out, and the
// empty media folder must yield no entry of its own.
TEST(BackupCreate, archives_the_content_folders_depth_first_and_nothing_else) {
    LiveData live;
    live.set("settings", "{\"a\": 1}");
    write_file(live.data() / "media" / "sub" / "a.png", "png bytes");
    write_file(live.data() / "thumbnails" / "t.jpg", "thumb");
    write_file(live.data() / "fonts" / "f.ttf", "font");
    write_file(live.data() / "presentation_imports" / "deck-1" / "slide-01.png", "slide");
    write_file(live.data() / "outputs.json", "[]");
    write_file(live.data() / "settings.json", "older file, not backed up");
    write_file(live.data() / "logs" / "app.log", "not backed up");
    fs::create_directories(live.data() / "media" / "empty");

    auto const archive = live.outside() / "full.quorvane-backup";
    auto result = create_backup(live.db(), live.data(), archive.string());
    ASSERT_TRUE(result.ok()) << result.error().message;
    // One database, four files in the content folders and outputs.json make 6; with the manifest
    // the archive has 7 entries, which is the bound of the loop below.
    EXPECT_EQ(result->files, 6u);
    EXPECT_EQ(entry_names(archive),
              (std::vector<std::string>{
                  "manifest.json", "data/quorvane_data.db", "data/media/sub/a.png", "data/thumbnails/t.jpg",
                  "data/fonts/f.ttf", "data/presentation_imports/deck-1/slide-01.png", "data/outputs.json"}));
    EXPECT_EQ(entry_text(archive, "data/media/sub/a.png"), "png bytes");

    // Every entry: deflated, Unix mode 0100644.
    int code = 0;
    zip_t* opened = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(opened, nullptr);
    for (zip_uint64_t i = 0; i < 7; ++i) {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(opened, i, 0, &stat), 0);
        EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << stat.name;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(opened, i, 0, &system, &attributes), 0);
        EXPECT_EQ(system, ZIP_OPSYS_UNIX);
        // For entries made on Unix the upper 16 bits of the external attributes hold the file
        // mode; 0100644 is a regular file, readable by all and writable by its owner.
        EXPECT_EQ(attributes >> 16, 0100644u) << stat.name;
    }
    // Closes the archive without writing anything back, since it was opened only to be inspected.
    zip_discard(opened);
}

// The live database has -wal and -shm files beside it, and a committed row may still be only in
// the -wal. The copy is therefore opened alone, without either of them, so the row is found only
// if the archived file is complete in itself.
TEST(BackupCreate, the_database_copy_holds_the_live_rows) {
    LiveData live;
    live.set("settings", "{\"theme\": \"dark\"}");
    auto const archive = live.outside() / "rows.quorvane-backup";
    ASSERT_TRUE(create_backup(live.db(), live.data(), archive.string()).ok());

    TempFolder copy;
    write_file(copy / "copy.db", entry_text(archive, "data/quorvane_data.db"));
    testing::write_file(copy / "unused", "");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((copy / "copy.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT value FROM kv_store WHERE key = 'settings'", -1, &statement, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)), "{\"theme\": \"dark\"}");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Four links cover the cases: a file outside the data folder, a folder outside it (which also
// contains the data folder), a file inside it, and a folder that contains the link itself. Only
// the link to the inside file is archived; following the last one would recurse without end.
TEST(BackupCreate, links_are_followed_only_to_files_inside_the_data_folder) {
    LiveData live;
    write_file(live.outside() / "secret.txt", "outside the data folder");
    write_file(live.data() / "fonts" / "real.ttf", "font");
    fs::create_directories(live.data() / "media");
    fs::create_symlink(live.outside() / "secret.txt", live.data() / "media" / "escape.txt");
    fs::create_symlink(live.outside(), live.data() / "media" / "escape-folder");
    fs::create_symlink(live.data() / "fonts" / "real.ttf", live.data() / "media" / "inside.ttf");
    fs::create_symlink(live.data() / "media", live.data() / "media" / "loop");

    auto const archive = live.outside() / "links.quorvane-backup";
    auto result = create_backup(live.db(), live.data(), archive.string());
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(entry_names(archive),
              (std::vector<std::string>{"manifest.json", "data/quorvane_data.db", "data/media/inside.ttf",
                                        "data/fonts/real.ttf"}));
    // The entry under the link's name holds the bytes of the file it points to, not the link's
    // target path.
    EXPECT_EQ(entry_text(archive, "data/media/inside.ttf"), "font");
    // Still a verified backup, but it says what it does not hold.
    EXPECT_TRUE(result->verified);
    // Left-out names are relative to the data folder. They are compared as a set, because the
    // order in which a folder lists its entries is not fixed.
    EXPECT_EQ(std::set<std::string>(result->left_out.begin(), result->left_out.end()),
              (std::set<std::string>{"media/escape.txt", "media/escape-folder", "media/loop"}));
}

// After each refusal the data folder must still hold just the three database files. In the first
// case this also shows that the target's missing parent, media, was not created before the path
// was judged.
TEST(BackupCreate, refuses_paths_before_touching_anything) {
    LiveData live;
    struct Case {
        char const* name;
        std::string path;
        std::string error;
    };
    Case const cases[] = {
        {"inside the media folder", (live.data() / "media" / "x.quorvane-backup").string(),
         "Save backups outside Quorvane's app-data directory"},
        {"inside the data folder", (live.data() / "x.quorvane-backup").string(),
         "Save backups outside Quorvane's app-data directory"},
        {"relative", "x.quorvane-backup", "Backup path must be absolute"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = create_backup(live.db(), live.data(), c.path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.error);
        EXPECT_EQ(names_in(live.data()), (std::set<std::string>{"quorvane_data.db", "quorvane_data.db-wal",
                                                                "quorvane_data.db-shm"}));
    }
}

// Makes one good backup, then forces the second to fail partway at the same target, so that a
// write straight over the old archive would show as changed bytes.
TEST(BackupCreate, a_failed_backup_keeps_the_previous_one) {
    LiveData live;
    auto const archive = live.outside() / "sunday.quorvane-backup";
    ASSERT_TRUE(create_backup(live.db(), live.data(), archive.string()).ok());
    auto const good = read_file(archive);

    // "a\b" is one name here but the same entry as the file b in the folder a
    // once backslashes become slashes, so the second of them cannot be added.
    write_file(live.data() / "media" / "a" / "b", "one");
    // On Linux a backslash is an ordinary character in a file name, so this is a file directly in
    // media, next to the folder a. Both would become the entry data/media/a/b.
    write_file(live.data() / "media" / "a\\b", "two");
    auto result = create_backup(live.db(), live.data(), archive.string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "File already exists");
    EXPECT_EQ(read_file(archive), good);
    // The target's folder holds the data folder and the earlier archive, and no partial one; the
    // next check does the same for the snapshot in the data folder.
    EXPECT_EQ(names_in(live.outside()), (std::set<std::string>{"data", "sunday.quorvane-backup"}));
    EXPECT_EQ(names_in(live.data()), (std::set<std::string>{"quorvane_data.db", "quorvane_data.db-wal",
                                                            "quorvane_data.db-shm", "media"}));
}

// The database itself is open and healthy; only the data folder passed in does not exist. The
// snapshot is written there, so SQLite's own "unable to open database file" has to appear after
// the prefix.
TEST(BackupCreate, a_snapshot_that_cannot_be_written_fails_with_the_database_text) {
    LiveData live;
    auto result = create_backup(live.db(), live.outside() / "missing-folder",
                                (live.outside() / "x.quorvane-backup").string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Could not snapshot database: unable to open database file");
    EXPECT_FALSE(fs::exists(live.outside() / "x.quorvane-backup"));
}

// Root reads a file whatever its mode says. As root, the test thread takes an ordinary
// user's file-system identity for the backup (the tree made that user's first), which
// also drops the capabilities that let root pass by the mode; root's comes back after.
class FilesAsOrdinaryUser {
public:
    // Both the user id and the group id of the borrowed identity.
    static constexpr uid_t NOBODY = 65534;
    // Acts only when the process runs as root; for an ordinary user the file modes already apply
    // and the object does nothing. The files change owner before the identity does, because
    // changing owners needs the root rights that the switch takes away. If a change of owner
    // throws, the identity has not been touched yet.
    explicit FilesAsOrdinaryUser(fs::path const& tree) : m_root(::geteuid() == 0) {
        if (!m_root) return;
        hand_over(tree);
        // The iterator visits what is below the tree but not the tree itself, hence the separate
        // call before it.
        for (auto const& entry : fs::recursive_directory_iterator(tree)) hand_over(entry.path());
        ::setfsuid(NOBODY);
        ::setfsgid(NOBODY);
    }
    ~FilesAsOrdinaryUser() {
        if (!m_root) return;
        ::setfsgid(0);
        ::setfsuid(0);
    }
    // A copy would bring root's identity back when it was destroyed, while the first object was
    // still meant to hold it off.
    FilesAsOrdinaryUser(FilesAsOrdinaryUser const&) = delete;
    FilesAsOrdinaryUser& operator=(FilesAsOrdinaryUser const&) = delete;

private:
    // lchown changes a link itself rather than what it points to, so nothing outside the tree
    // changes owner.
    static void hand_over(fs::path const& path) {
        if (::lchown(path.c_str(), NOBODY, NOBODY) != 0) throw std::runtime_error("lchown " + path.string());
    }
    // Whether the process was root at construction, not a path; the destructor uses it to undo
    // only what was done.
    bool m_root;
};

TEST(BackupCreate, a_file_that_cannot_be_read_fails_with_the_system_text) {
    LiveData live;
    write_file(live.data() / "media" / "locked.mp4", "x");
    fs::permissions(live.data() / "media" / "locked.mp4", fs::perms::none);
    // Takes the folder above the data folder, since the backup writes its archive there as well.
    // Being declared after live, it is destroyed first, so root's identity is back before the
    // fixture is torn down.
    FilesAsOrdinaryUser as_user(live.outside());
    auto result = create_backup(live.db(), live.data(), (live.outside() / "x.quorvane-backup").string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Permission denied");
    EXPECT_FALSE(fs::exists(live.outside() / "x.quorvane-backup"));
}

// Each row differs from the good archive in one respect, so the message can be tied to that one
// check. The product is compared by exact case: "quorvane" is refused.
TEST(BackupVerify, names_what_is_wrong_with_an_archive) {
    TempFolder folder;
    std::string const db = testing::small_database_bytes();
    struct Case {
        char const* name;
        std::vector<testing::ZipEntry> entries;
        std::string error;  // a prefix
    };
    Case const cases[] = {
        {"good", {{"manifest.json", testing::manifest_text()}, {"data/quorvane_data.db", db}}, ""},
        {"no manifest", {{"data/quorvane_data.db", db}}, "Backup verification failed: manifest is missing"},
        {"manifest not UTF-8",
         {{"manifest.json", "\xff\xfe"}, {"data/quorvane_data.db", db}},
         "Backup verification failed reading manifest: stream did not contain valid UTF-8"},
        {"manifest without created_at",
         {{"manifest.json", R"({"product": "Quorvane", "schema": 1, "app_version": "x", "includes": []})"},
          {"data/quorvane_data.db", db}},
         "Backup verification failed parsing manifest: missing field `created_at`"},
        {"another product",
         {{"manifest.json", testing::manifest_text("quorvane")}, {"data/quorvane_data.db", db}},
         "Backup verification failed: unsupported manifest"},
        {"newer schema",
         {{"manifest.json", testing::manifest_text("Quorvane", 2)}, {"data/quorvane_data.db", db}},
         "Backup verification failed: unsupported manifest"},
        {"no database",
         {{"manifest.json", testing::manifest_text()}},
         "Backup verification failed: database is missing"},
        {"empty database",
         {{"manifest.json", testing::manifest_text()}, {"data/quorvane_data.db", ""}},
         "Backup verification failed: database is empty"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows use the same path; write_zip truncates it, so no entry of an earlier row
        // survives into the next.
        auto const path = folder / "a.quorvane-backup";
        write_zip(path, c.entries);
        auto result = verify_backup_archive(path);
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok()) << result.error().message;
        } else {
            ASSERT_FALSE(result.ok());
            // Compares only the first characters, as many as the expected text has, so detail that
            // follows it, such as a position in the manifest, does not matter.
            EXPECT_EQ(result.error().message.substr(0, c.error.size()), c.error);
        }
    }

    // A database entry whose stored bytes were changed fails its CRC.
    std::string const stored = "STORED-DATABASE-BYTES-0123456789";
    auto const damaged = folder / "damaged.quorvane-backup";
    {
        int code = 0;
        zip_t* zip = zip_open(damaged.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        std::string const manifest = testing::manifest_text();
        // zip_source_buffer keeps a pointer and does not copy, so manifest and stored must both
        // live until zip_close has written the archive.
        zip_file_add(zip, "manifest.json", zip_source_buffer(zip, manifest.data(), manifest.size(), 0), 0);
        zip_int64_t index = zip_file_add(zip, "data/quorvane_data.db",
                                         zip_source_buffer(zip, stored.data(), stored.size(), 0), 0);
        // Stored without compression, the bytes appear in the file as they are, which lets the
        // search below find them.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        ASSERT_EQ(zip_close(zip), 0);
        std::string bytes = read_file(damaged);
        // Turns the D at index 5 of "STORED" into d. The length and the zip structure stay valid,
        // so only the checksum can reveal the change.
        bytes[bytes.find(stored) + 5] ^= 0x20;
        write_file(damaged, bytes);
    }
    auto crc = verify_backup_archive(damaged);
    ASSERT_FALSE(crc.ok());
    EXPECT_EQ(crc.error().message, "Backup verification failed reading database: Invalid checksum");

    // A file that is not there and a file that is no zip archive give different messages, so both
    // are tried.
    auto missing = verify_backup_archive(folder / "missing.quorvane-backup");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "Could not reopen backup: No such file or directory");
    write_file(folder / "text.quorvane-backup", "not a zip archive at all");
    auto not_zip = verify_backup_archive(folder / "text.quorvane-backup");
    ASSERT_FALSE(not_zip.ok());
    EXPECT_EQ(not_zip.error().message, "Backup verification failed: Not a zip archive");
}

}  // namespace
}  // namespace qv

#include <sys/resource.h>
#include <sys/wait.h>

#include <random>

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::LiveData;
using testing::names_in;
using testing::write_file;

// Seen as text, these targets lie outside the data folder; only resolving the links shows that
// they land inside. In the third case new/deeper does not exist yet, so the link has to be
// resolved from the part of the path that does.
TEST(BackupCreate, a_target_reached_through_a_linked_folder_is_refused_when_it_lands_inside) {
    LiveData live;
    fs::create_directories(live.data() / "media");
    fs::create_symlink(live.data() / "media", live.outside() / "into-media");
    fs::create_symlink(live.data(), live.outside() / "into-data");
    struct Case {
        char const* name;
        fs::path path;
    };
    Case const cases[] = {
        {"a link to media", live.outside() / "into-media" / "x.quorvane-backup"},
        {"a link to the data folder", live.outside() / "into-data" / "x.quorvane-backup"},
        {"new folders below a link", live.outside() / "into-media" / "new" / "deeper" / "x.quorvane-backup"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = create_backup(live.db(), live.data(), c.path.string());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "Save backups outside Quorvane's app-data directory");
        // Also shows that the refusal came before new/deeper was created behind the link.
        EXPECT_TRUE(names_in(live.data() / "media").empty());
    }
}

// A backup killed while it writes its archive (the file-size limit stops it as a kill
// would), then the start-up clean-up: nothing of it stays, beside the data or the target.
TEST(BackupCreate, what_a_killed_backup_leaves_goes_at_the_next_start) {
    LiveData live;
    // 4 MiB of pseudo-random bytes barely shrink when deflated, so the archive is sure to pass the
    // child's 1 MiB limit. The fixed seed gives the same bytes on each run.
    std::string noise(4 << 20, '\0');
    std::mt19937 random(3);
    for (auto& byte : noise) byte = static_cast<char>(random());
    write_file(live.data() / "media" / "clip.mp4", noise);
    auto const target_folder = live.outside() / "backups";
    fs::create_directories(target_folder);
    write_file(target_folder / "keep-me.txt", "not the backup's");

    // The backup runs in a child process so that the limit and the kill do not reach the test
    // itself. Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process with no destructors
    // run. Should the backup finish after all, _exit leaves without tearing down the child's copy
    // of the fixture, which would act on the parent's folder.
    pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)create_backup(live.db(), live.data(), (target_folder / "sunday.quorvane-backup").string());
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only when a signal ended the child; a backup that returned in any way would reach _exit
    // and stop the test here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the backup was expected to be stopped by the size limit";
    ASSERT_GT(names_in(live.data()).size(), 3u) << "the killed backup left its snapshot";
    // One name is keep-me.txt, so a second one must be the partial archive.
    ASSERT_GT(names_in(target_folder).size(), 1u) << "the killed backup left its partial archive";

    // Only the data folder is passed, yet the partial archive in the target folder must go too:
    // its place has to be learned from what the killed backup left in the data folder.
    EXPECT_GT(remove_stale_backup_files(live.data()), 0u);
    EXPECT_EQ(names_in(live.data()), (std::set<std::string>{"quorvane_data.db", "quorvane_data.db-wal",
                                                            "quorvane_data.db-shm", "media"}));
    EXPECT_EQ(names_in(target_folder), (std::set<std::string>{"keep-me.txt"}));
}

// Plants a note with a well-formed name whose content points at a finished backup. The path in a
// note is not enough to delete a file; the file's own name must also be that of a partial archive.
TEST(BackupCreate, the_clean_up_removes_only_a_partial_named_as_backups_name_theirs) {
    LiveData live;
    auto const uuid = std::string("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
    write_file(live.outside() / "precious.quorvane-backup", "the operator's backup");
    write_file(live.data() / (".backup-" + uuid + ".partial-at"),
               (live.outside() / "precious.quorvane-backup").string());
    EXPECT_EQ(remove_stale_backup_files(live.data()), 1u);  // the note alone
    EXPECT_EQ(testing::read_file(live.outside() / "precious.quorvane-backup"), "the operator's backup");
}

}  // namespace
}  // namespace qv
