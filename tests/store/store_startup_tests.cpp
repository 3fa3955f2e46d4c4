// Start-up of the application database: the damaged-file set-aside, the
// in-memory fallback with its notice, and the one-time import of older files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>
#include <regex>

#include "base/time.hpp"
#include "events/event_bus.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"
#include "store/store_startup.hpp"
#include "store_test_support.hpp"

namespace qv {
namespace {

using testing_support::RawDb;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

// The "system-log" lines sent while it lives.
class LogLines {
public:
    // m_subscription is the last member, so the mutex and the list exist before the callback can
    // run and are destroyed after the subscription.
    LogLines()
        : m_subscription(event_bus().subscribe([this](std::string_view name, Json const& payload) {
              // The subscription names no event, so other events reach this callback too and are
              // dropped here.
              if (name != "system-log") return;
              std::lock_guard lock(m_mutex);
              m_lines.push_back(payload.value("message", ""));
          })) {}
    // Compares whole lines, not parts of them, so a test must give the full text of the message.
    bool has(std::string const& line) const {
        std::lock_guard lock(m_mutex);
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    Subscription m_subscription;
};

// Uses ADD_FAILURE because the ASSERT macros need a function that returns void. A failed start is
// recorded with its message and gives null, which then stops a test at its ASSERT_TRUE(store).
std::shared_ptr<MediaScheduleStore> start(std::filesystem::path const& data_dir) {
    auto store = open_media_schedule_store_at_start(data_dir);
    if (!store) ADD_FAILURE() << store.error().message;
    return store ? *store : nullptr;
}

// Lists files, folders and dot names of one level. The sort is needed because directory_iterator
// gives no fixed order.
std::vector<std::string> names_in(std::filesystem::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The smallest song the import tests use: an id, a title and an empty section list. The id goes in
// unescaped, so it must not hold quotes or backslashes. The same text serves as input and as the
// expected stored value.
std::string song_text(std::string const& id) {
    return "{\"id\": \"" + id + "\", \"title\": \"Song " + id + "\", \"sections\": []}";
}

TEST(StoreStartup, healthy_start_has_no_notice_and_sets_the_marker) {
    TempFolder dir;
    auto store = start(dir.path());
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->is_temporary());
    EXPECT_TRUE(store->startup_notices().empty());
    // The marker is set even when there was nothing to import, so older files that appear after
    // the first start are not taken in.
    EXPECT_EQ(*kv_get(store->db(), "__migrated__").value(), "1");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "media"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "thumbnails"));
}

TEST(StoreStartup, random_bytes_are_set_aside_under_the_dated_name_with_a_notice) {
    TempFolder dir;
    std::string noise(4096, '\0');
    // 131 is odd, so every run of 256 bytes holds each byte value once (0, 131, 6, ...). Comparing
    // the moved file with this noise would therefore show a change to any byte value.
    for (size_t index = 0; index < noise.size(); ++index)
        noise[index] = static_cast<char>((index * 131) % 256);
    write_file(dir.path() / "quorvane_data.db", noise);
    // A readable older file lies beside the damaged database, so that the checks at the end can
    // tell a fresh start from an import.
    write_file(dir.path() / "settings.json", "{\"theme\": \"light\", \"reference_position\": \"top\"}");

    auto store = start(dir.path());
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->is_temporary());

    std::string set_aside;
    for (auto const& name : names_in(dir.path())) {
        // The number in the name comes from the clock, so the file is found by its pattern.
        // regex_match must cover the whole name, which keeps the new database and its side files
        // out.
        if (std::regex_match(name, std::regex(R"(quorvane_data\.corrupt-[0-9]+)"))) set_aside = name;
    }
    ASSERT_FALSE(set_aside.empty());
    EXPECT_EQ(read_file(dir.path() / set_aside), noise);
    ASSERT_EQ(store->startup_notices().size(), 1u);
    EXPECT_EQ(
        store->startup_notices()[0],
        "Your saved Quorvane data was damaged and has been set aside as \"" + set_aside +
            "\" in the data folder. Quorvane started with empty data; restore a backup to bring your data "
            "back.");
    // The fresh database works, and the older files did not come back over it.
    EXPECT_TRUE(kv_set(store->db(), "probe", "1"));
    EXPECT_FALSE(kv_get(store->db(), "settings").value().has_value());
    // The marker is set although no import ran, so the next start will not bring the older files
    // in either.
    EXPECT_EQ(*kv_get(store->db(), "__migrated__").value(), "1");
}

TEST(StoreStartup, locked_database_falls_back_to_memory_and_leaves_the_file_unchanged) {
    TempFolder dir;
    auto path = dir.path() / "quorvane_data.db";
    RawDb other(path);
    ASSERT_EQ(other.exec("CREATE TABLE kv_store (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                         "INSERT INTO kv_store VALUES ('schedule', 'kept');"),
              "");
    // Read before the lock is taken: on Unix SQLite uses POSIX locks, and closing any descriptor
    // of the file in this process would release them. The second read waits for the COMMIT for the
    // same reason.
    auto before = read_file(path);
    // This file was made by a plain connection and is not in WAL mode, so an exclusive transaction
    // shuts out readers as well as writers. In WAL mode other connections could still read.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), "");

    std::vector<std::string> log;
    auto subscription = event_bus().subscribe([&log](std::string_view name, Json const& payload) {
        if (name == "system-log") log.push_back(payload.value("message", ""));
    });
    auto store = start(dir.path());
    // Ends the subscription before the list is read, as log has no lock of its own.
    subscription.reset();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Warning: Media Schedule Store failed to initialize: database is locked."),
              log.end());
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->is_temporary());
    ASSERT_EQ(store->startup_notices().size(), 1u);
    auto notice = store->startup_notices()[0];
    // The start and the end of the notice are checked apart, which leaves room for more detail
    // after the SQLite message.
    EXPECT_EQ(notice.rfind("Your saved Quorvane data could not be opened (database is locked", 0), 0u)
        << notice;
    EXPECT_NE(
        notice.find(
            "). Your existing data may be hidden, and changes will not be saved after closing the app."),
        std::string::npos);
    // The same key is written in the memory store, so a write that reached the file would replace
    // "kept" below.
    EXPECT_TRUE(kv_set(store->db(), "schedule", "changed in memory"));

    ASSERT_EQ(other.exec("COMMIT;"), "");
    // The exclusive transaction changed nothing, so its COMMIT leaves the bytes alone. Equal bytes
    // also show that the failed open neither added tables nor switched the file to WAL, which
    // would change its header.
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(other.query("SELECT value FROM kv_store WHERE key = 'schedule'"), "kept");
}

// Makes a file unwritable for this process for as long as it lives: by its mode,
// or (for root, whom modes do not stop) by the immutable attribute when the file
// system has one.
class UnwritableFile {
public:
    explicit UnwritableFile(std::filesystem::path path) : m_path(std::move(path)) {
        // The effective user is asked because file permission checks go by it.
        if (::geteuid() != 0) {
            // Replaces the whole mode, so the group and other bits go as well. It throws on
            // failure, and m_applied is set only once the change is made.
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_read);
            m_applied = Applied::Mode;
            return;
        }
        int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // The flags are read first and written back with one bit added, so the file's other
            // attributes survive. If either call fails, m_applied stays None and the test is
            // skipped.
            flags |= FS_IMMUTABLE_FL;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) m_applied = Applied::Immutable;
        }
        if (fd >= 0) ::close(fd);
    }
    // Undoes only what was applied. This must happen before the TempFolder is removed, since not
    // even root can delete an immutable file, so the object has to be declared after the folder.
    // In the mode case the file ends readable and writable by its owner, not with its earlier
    // mode.
    ~UnwritableFile() {
        if (m_applied == Applied::Mode) {
            std::filesystem::permissions(
                m_path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        } else if (m_applied == Applied::Immutable) {
            int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
    }
    // False when root runs the test on a file system that refuses the attribute; the tests must
    // ask before they rely on the file being unwritable.
    bool applied() const { return m_applied != Applied::None; }

private:
    enum class Applied { None, Mode, Immutable };
    std::filesystem::path m_path;
    Applied m_applied = Applied::None;
};

TEST(StoreStartup, a_read_only_database_gives_its_notice_at_start) {
    TempFolder dir;
    {
        // The block drops the first store before the file is made unwritable. Mode bits are
        // checked when a file is opened, so a handle opened earlier could still write.
        auto first = start(dir.path());
        ASSERT_TRUE(first);
        EXPECT_TRUE(kv_set(first->db(), "schedule", "kept"));
    }
    UnwritableFile unwritable(dir.path() / "quorvane_data.db");
    if (!unwritable.applied()) GTEST_SKIP() << "this file system cannot make the file unwritable for root";
    auto store = start(dir.path());
    ASSERT_TRUE(store);
    ASSERT_EQ(store->startup_notices().size(), 1u);
    EXPECT_EQ(store->startup_notices()[0],
              "Your saved Quorvane data can be read but not changed (the file " +
                  (dir.path() / "quorvane_data.db").string() +
                  " is read-only). Changes will not be saved; check the file's permissions.");
    // The saved value is still readable, so the store works on the file itself and not on an empty
    // memory database.
    EXPECT_EQ(*kv_get(store->db(), "schedule").value(), "kept");
}

TEST(StoreStartup, removes_unfinished_recovery_files_of_an_earlier_run) {
    TempFolder dir;
    write_file(dir.path() / "recovery.json", "{\"activeServiceId\": \"s1\"}");
    // A cut-off file and an empty one both go: the name decides, not the content. The two entries
    // after them must stay, one because its name starts differently, the other because it is a
    // folder despite the matching name.
    write_file(dir.path() / ".recovery.json.tmp-4242-0-17", "{\"activeServ");
    write_file(dir.path() / ".recovery.json.tmp-4243-3-99", "");
    write_file(dir.path() / ".other.json.tmp-4242-0-17", "not ours");
    std::filesystem::create_directories(dir.path() / ".recovery.json.tmp-folder");
    auto store = start(dir.path());
    ASSERT_TRUE(store);
    // The -shm and -wal files are listed because the store is still open in WAL mode.
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{".other.json.tmp-4242-0-17", ".recovery.json.tmp-folder", "media",
                                        "quorvane_data.db", "quorvane_data.db-shm", "quorvane_data.db-wal",
                                        "recovery.json", "thumbnails"}));
    EXPECT_EQ(read_file(dir.path() / "recovery.json"), "{\"activeServiceId\": \"s1\"}");
}

TEST(StoreStartup, says_in_the_log_how_many_unfinished_recovery_files_went) {
    TempFolder dir;
    write_file(dir.path() / ".recovery.json.tmp-1-0-1", "");
    write_file(dir.path() / ".recovery.json.tmp-1-1-2", "");
    // Listening must begin before the start, because the line is sent while the store is being
    // opened.
    LogLines log;
    ASSERT_TRUE(start(dir.path()));
    EXPECT_TRUE(log.has("Removed 2 unfinished crash-recovery file(s) left by an earlier run."));
}

// Settings that no longer read are kept aside; that the defaults cannot be
// stored in their place (the file is read-only) is only logged.
TEST(StoreStartup, unreadable_settings_in_a_read_only_database_are_kept_aside_and_logged) {
    TempFolder dir;
    {
        auto first = start(dir.path());
        ASSERT_TRUE(first);
        // kv_set takes the text as it is, so broken JSON can be planted through the normal
        // interface.
        EXPECT_TRUE(kv_set(first->db(), "settings", "{not json"));
    }
    UnwritableFile unwritable(dir.path() / "quorvane_data.db");
    if (!unwritable.applied()) GTEST_SKIP() << "this file system cannot make the file unwritable for root";
    LogLines log;
    auto store = start(dir.path());
    ASSERT_TRUE(store);
    // The read-only notice comes first and the settings notice second. The copy can still be kept
    // aside because only the database file is unwritable, not the folder around it.
    ASSERT_EQ(store->startup_notices().size(), 2u);
    EXPECT_EQ(store->startup_notices()[1].rfind(
                  "Your saved settings could not be read, so the defaults are in use.", 0),
              0u)
        << store->startup_notices()[1];
    EXPECT_TRUE(log.has("The stored settings could not be rewritten: attempt to write a readonly database"));
    // The failed rewrite leaves the old text in the database, so it is still there besides the
    // copy kept aside.
    EXPECT_EQ(*kv_get(store->db(), "settings").value(), "{not json");
}

TEST(StoreStartup, damaged_file_that_cannot_be_moved_gives_the_not_recovered_notice) {
    TempFolder dir;
    std::string noise(4096, '\x5a');
    write_file(dir.path() / "quorvane_data.db", noise);
    // Folders holding a file under every name the set-aside may take in the
    // next seconds: the rename fails, the damaged file stays in place.
    auto now = unix_now_secs();
    // Covers five names: with now at 100, the suffixes 100 to 104. The start has to reach its
    // rename within that time for the test to hold.
    for (std::uint64_t secs = now; secs < now + 5; ++secs) {
        write_file(dir.path() / ("quorvane_data.corrupt-" + std::to_string(secs)) / "occupied", "x");
    }
    auto store = start(dir.path());
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->is_temporary());
    ASSERT_EQ(store->startup_notices().size(), 1u);
    auto notice = store->startup_notices()[0];
    // Both reasons must appear, the damage first and then the failed move. Their wording comes
    // from SQLite and the system, so the pattern asks only that neither is empty.
    EXPECT_TRUE(std::regex_match(
        notice,
        std::regex(
            R"(Your saved Quorvane data could not be recovered \(corrupt database: .+; recovery failed: .+\)\. )"
            R"(Quorvane is using temporary storage, so changes will not be saved after closing the app\.)")))
        << notice;
    // The damaged file is the only copy of the data, so a failed set-aside must not alter it.
    EXPECT_EQ(read_file(dir.path() / "quorvane_data.db"), noise);
}

TEST(StoreStartup, a_plain_file_named_media_is_left_alone) {
    TempFolder dir;
    write_file(dir.path() / "media", "not a folder");
    auto store = start(dir.path());
    ASSERT_TRUE(store);
    // No media folder can be made under a name that a file holds, yet the start keeps the file
    // database and does not fall back to memory.
    EXPECT_FALSE(store->is_temporary());
    EXPECT_EQ(read_file(dir.path() / "media"), "not a folder");
}

TEST(StoreStartup, folder_failure_that_memory_store_cannot_overcome_ends_start_up) {
    TempFolder dir;
    auto data_dir = dir.path() / "data-is-a-file";
    write_file(data_dir, "x");
    // Calls the function directly, since start() would record the expected error as a test
    // failure. The memory fallback needs its folders under the same path, so it fails as well and
    // the caller gets an error in place of a store.
    auto store = open_media_schedule_store_at_start(data_dir);
    ASSERT_FALSE(store);
    EXPECT_NE(store.error().message.find("cannot be created"), std::string::npos);
}

// Gives each import test its own data folder and short readers for stored values. The folder is a
// member of the fixture, so it outlives the stores and connections a test body opens in it.
class LegacyImport : public ::testing::Test {
protected:
    std::filesystem::path data() const { return dir.path(); }
    std::string kv(MediaScheduleStore& store, std::string const& key) {
        auto value = kv_get(store.db(), key).value();
        return value ? *value : "<none>";
    }
    std::vector<std::string> ids(MediaScheduleStore& store, DocumentTable table) {
        std::vector<std::string> out;
        auto documents = load_documents(store.db(), table).value();
        for (auto const& document : documents) out.push_back(document.id);
        return out;
    }
    TempFolder dir;
};

TEST_F(LegacyImport, loose_files_are_stored_exactly_as_read) {
    // None of these texts is checked as JSON on import; what matters is whether the bytes are
    // valid UTF-8. The last file is not, so it is left out while the others are stored and the
    // marker is still set.
    write_file(data() / "settings.json", "not json at all");
    write_file(data() / "schedule.json", "{\"id\":\"s\"}");
    write_file(data() / "props.json", "[]");
    write_file(data() / "lt_presets.json", "\xff\xfe bad utf8");
    auto store = start(data());
    ASSERT_TRUE(store);
    // The import stores the text unread; the settings load that follows keeps
    // it aside as a file before the defaults take its place.
    std::string kept;
    for (auto const& name : names_in(data())) {
        if (name.rfind("settings.unreadable-", 0) == 0) kept = name;
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(read_file(data() / kept), "not json at all");
    // The one notice is for the settings. The skipped lt_presets file adds none.
    EXPECT_EQ(store->startup_notices().size(), 1u);
    EXPECT_EQ(kv(*store, "schedule"), "{\"id\":\"s\"}");
    EXPECT_EQ(kv(*store, "props"), "[]");
    EXPECT_EQ(kv(*store, "lt_templates"), "<none>");
    EXPECT_EQ(kv(*store, "lt_presets"), "<none>");
    EXPECT_EQ(kv(*store, "__migrated__"), "1");
}

TEST_F(LegacyImport, document_folders_take_only_readable_lower_case_json) {
    write_file(data() / "songs" / "a.json", song_text("song-1"));
    // The extension must be exactly .json for documents, unlike media files, where .PNG is
    // accepted.
    write_file(data() / "songs" / "b.JSON", song_text("song-2"));
    write_file(data() / "songs" / "c.json", "{\"title\": \"no id\"}");
    // The studio folder fills the presentations table. Its id must be a string that is not empty,
    // so "" and the number 7 are both refused.
    write_file(data() / "studio" / "good.json", "{\"id\": \"deck\", \"slides\": []}");
    write_file(data() / "studio" / "empty-id.json", "{\"id\": \"\"}");
    write_file(data() / "studio" / "number-id.json", "{\"id\": 7}");
    write_file(data() / "services" / "svc.json", "{\"id\": \"svc\", \"name\": \"Sunday\", \"items\": []}");
    // A service without items does not read as a service, so only svc is imported.
    write_file(data() / "services" / "broken.json", "{\"id\": \"x\", \"name\": \"No items\"}");
    auto store = start(data());
    ASSERT_TRUE(store);
    EXPECT_EQ(ids(*store, DocumentTable::Songs), std::vector<std::string>{"song-1"});
    // The stored text equals the file byte for byte, spaces included, so the document is not
    // written out anew.
    EXPECT_EQ(*load_document(store->db(), DocumentTable::Songs, "song-1").value(), song_text("song-1"));
    EXPECT_EQ(ids(*store, DocumentTable::Presentations), std::vector<std::string>{"deck"});
    EXPECT_EQ(ids(*store, DocumentTable::Services), std::vector<std::string>{"svc"});
}

// The import must not stop on a repeated id. Both files hold the same text, because the order in
// which a folder is read is not fixed and either may come last.
TEST_F(LegacyImport, two_song_files_with_one_id_leave_one_row) {
    write_file(data() / "songs" / "one.json", song_text("same"));
    write_file(data() / "songs" / "two.json", song_text("same"));
    auto store = start(data());
    ASSERT_TRUE(store);
    EXPECT_EQ(ids(*store, DocumentTable::Songs), std::vector<std::string>{"same"});
}

TEST_F(LegacyImport, media_folder_gives_one_row_per_media_file) {
    // Only this file counts: its extension matches in any case. The next three are passed over for
    // a leading dot, for .tags as the last extension, and for an extension that is not a media
    // type.
    write_file(data() / "media" / "Picture.PNG", "png");
    write_file(data() / "media" / ".hidden.png", "png");
    write_file(data() / "media" / "clip.mp4.tags", "side file");
    write_file(data() / "media" / "notes.txt", "text");
    auto store = start(data());
    ASSERT_TRUE(store);
    // A second connection can read while the store is open, because WAL mode lets readers work
    // beside it.
    RawDb raw(data() / "quorvane_data.db");
    EXPECT_EQ(raw.query("SELECT count(*) FROM media"), "1");
    EXPECT_EQ(raw.query("SELECT filename || '|' || media_type || '|' || path || '|' || fit_mode FROM media"),
              "Picture.PNG|Image|" + (data() / "media" / "Picture.PNG").string() + "|contain");
    // The pattern is that of a random UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(
        std::regex_match(raw.query("SELECT id FROM media"),
                         std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_TRUE(std::regex_match(raw.query("SELECT created_at FROM media"),
                                 std::regex(R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})")));
}

TEST_F(LegacyImport, marker_decides_whether_the_import_runs) {
    struct Case {
        char const* name;
        char const* marker;
        bool imports;
    };
    // Only the exact text "1" stops the import; "true" and "0" both let it run.
    Case const cases[] = {{"done", "1", false}, {"true", "true", true}, {"zero", "0", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, so props imported by one case cannot show up in the next.
        TempFolder fresh;
        {
            auto store = start(fresh.path());
            ASSERT_TRUE(kv_set(store->db(), "__migrated__", c.marker));
        }
        // Written after the first start, which had already set its own marker, so only the second
        // start can import it.
        write_file(fresh.path() / "props.json", "[1]");
        auto store = start(fresh.path());
        auto props = kv_get(store->db(), "props").value();
        EXPECT_EQ(props.has_value(), c.imports);
        EXPECT_EQ(*kv_get(store->db(), "__migrated__").value(), "1");
    }
}

TEST_F(LegacyImport, an_import_that_cannot_commit_leaves_no_rows_and_no_marker) {
    {
        auto store = start(data());
        // The first start has set the marker to "1"; putting it back to "0" makes the next start
        // import again.
        ASSERT_TRUE(kv_set(store->db(), "__migrated__", "0"));
    }
    {
        RawDb raw(data() / "quorvane_data.db");
        // RAISE(ROLLBACK) ends the whole transaction, not just the failing insert. Any insert made
        // after it would commit on its own, so the import has to stop there for the media and
        // props checks below to hold.
        ASSERT_EQ(raw.exec("CREATE TRIGGER refuse_songs BEFORE INSERT ON songs "
                           "BEGIN SELECT RAISE(ROLLBACK, 'songs are refused'); END;"),
                  "");
    }
    write_file(data() / "props.json", "[1]");
    write_file(data() / "songs" / "a.json", song_text("song-1"));
    write_file(data() / "media" / "picture.png", "png");
    auto store = start(data());
    ASSERT_TRUE(store);
    // A failed import is not a failed open: the store stays on the file and only gives a notice.
    EXPECT_FALSE(store->is_temporary());
    ASSERT_EQ(store->startup_notices().size(), 1u);
    EXPECT_EQ(
        store->startup_notices()[0],
        "The files of an older Quorvane version could not be imported (songs are refused). Quorvane will try "
        "again at the next start.");
    // The old marker value is back as well, which is what makes the promised retry at the next
    // start happen.
    EXPECT_EQ(kv(*store, "__migrated__"), "0");
    EXPECT_EQ(kv(*store, "props"), "<none>");
    RawDb raw(data() / "quorvane_data.db");
    EXPECT_EQ(raw.query("SELECT count(*) FROM media"), "0");
}

// A file the database refuses (here by RAISE(ABORT), which keeps the
// transaction open) is passed over with its reason in the log; the rest imports.
TEST_F(LegacyImport, a_refused_file_is_passed_over_and_logged) {
    {
        auto store = start(data());
        ASSERT_TRUE(kv_set(store->db(), "__migrated__", "0"));
    }
    {
        RawDb raw(data() / "quorvane_data.db");
        // RAISE(ABORT) undoes only the insert of song-2, so song-1 and the marker can still be
        // committed in the same transaction.
        ASSERT_EQ(raw.exec("CREATE TRIGGER refuse_song_two BEFORE INSERT ON songs WHEN NEW.id = 'song-2' "
                           "BEGIN SELECT RAISE(ABORT, 'song two is refused'); END;"),
                  "");
    }
    write_file(data() / "songs" / "a.json", song_text("song-1"));
    write_file(data() / "songs" / "b.json", song_text("song-2"));
    LogLines log;
    auto store = start(data());
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->startup_notices().empty());
    EXPECT_EQ(ids(*store, DocumentTable::Songs), std::vector<std::string>{"song-1"});
    // The marker is set in spite of the refused file, so later starts do not try that file again.
    // The log line is the only trace of it.
    EXPECT_EQ(kv(*store, "__migrated__"), "1");
    EXPECT_TRUE(log.has("The older file " + (data() / "songs" / "b.json").string() +
                        " was not imported: song two is refused"));
}

TEST_F(LegacyImport, media_rows_already_present_stop_the_folder_import) {
    {
        auto store = start(data());
        ASSERT_TRUE(kv_set(store->db(), "__migrated__", "0"));
    }
    {
        RawDb raw(data() / "quorvane_data.db");
        // One row is enough to count the media as already imported. The folder holds a different
        // file, so reading it would raise the count to 2.
        ASSERT_EQ(raw.exec("INSERT INTO media (id, filename, path, media_type, created_at) "
                           "VALUES ('m', 'x.png', '/x.png', 'Image', 'then')"),
                  "");
    }
    write_file(data() / "media" / "new.png", "png");
    auto store = start(data());
    RawDb raw(data() / "quorvane_data.db");
    EXPECT_EQ(raw.query("SELECT count(*) FROM media"), "1");
}

TEST_F(LegacyImport, broken_media_table_falls_back_with_the_opened_notice) {
    {
        auto store = start(data());
        ASSERT_TRUE(kv_set(store->db(), "__migrated__", "0"));
    }
    {
        // SQLite accepts a view on a table that does not exist and reports the error only when the
        // view is read.
        RawDb raw(data() / "quorvane_data.db");
        // A view in place of the table: the schema script keeps it, the listing fails.
        ASSERT_EQ(raw.exec("DROP TABLE media; CREATE VIEW media AS SELECT 1 AS id FROM nowhere_table;"), "");
    }
    auto store = start(data());
    ASSERT_TRUE(store);
    // A refused insert leaves the file database in use, but a media table that cannot be listed
    // counts as a failed open and sends the start to memory.
    EXPECT_TRUE(store->is_temporary());
    ASSERT_EQ(store->startup_notices().size(), 1u);
    EXPECT_EQ(store->startup_notices()[0].rfind("Your saved Quorvane data could not be opened (", 0), 0u)
        << store->startup_notices()[0];
}

}  // namespace
}  // namespace qv
