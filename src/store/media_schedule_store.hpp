// MediaScheduleStore: the application database kept in AppState for the whole
// run: the data, media and thumbnails folders, the one connection behind its
// mutex, the live settings copy, and the start-up notices the operator sees in the "Setup Issues"
// banner. Shared read-only between threads apart from the two locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace qv {

class LiveSettings;
struct SongLibraryIndex;

class MediaScheduleStore {
public:
    // `db` is never null.
    MediaScheduleStore(std::filesystem::path data_dir, std::shared_ptr<Database> db);
    ~MediaScheduleStore();

    std::filesystem::path const& data_dir() const { return m_data_dir; }
    std::filesystem::path const& media_dir() const { return m_media_dir; }
    std::filesystem::path const& thumbnails_dir() const { return m_thumbnails_dir; }
    Database& db() const { return *m_db; }
    std::shared_ptr<Database> const& shared_db() const { return m_db; }

    // True when the store runs on the temporary in-memory database.
    bool is_temporary() const { return m_temporary; }
    void mark_temporary() { m_temporary = true; }

    // The live copy of the presentation settings (filled at start-up).
    LiveSettings& live_settings() const { return *m_live_settings; }

    // The song listings and search texts that song_store made for this generation of the
    // library, or null; song_store keeps a new one whenever the library moved.
    std::shared_ptr<SongLibraryIndex const> kept_song_index(std::uint64_t generation) const;
    void keep_song_index(std::shared_ptr<SongLibraryIndex const> index);

    std::vector<std::string> startup_notices() const;
    void add_startup_notice(std::string notice);

private:
    std::filesystem::path m_data_dir;
    std::filesystem::path m_media_dir;
    std::filesystem::path m_thumbnails_dir;
    std::shared_ptr<Database> m_db;
    std::unique_ptr<LiveSettings> m_live_settings;
    bool m_temporary = false;
    mutable std::mutex m_notices_mutex;
    std::vector<std::string> m_notices;
    mutable std::mutex m_song_index_mutex;
    std::shared_ptr<SongLibraryIndex const> m_song_index;
};

}  // namespace qv
