// The shared store record, its list of start-up notices and the kept song index.
#include "store/media_schedule_store.hpp"

#include "store/live_settings.hpp"
#include "store/song_store.hpp"

namespace qv {

// Holds the folders and shared state, with separate mutexes for the notices and the song index.
// m_data_dir is declared first, so both subfolders build on the member, not the moved-from
// parameter.
MediaScheduleStore::MediaScheduleStore(std::filesystem::path data_dir, std::shared_ptr<Database> db)
    : m_data_dir(std::move(data_dir)),
      m_media_dir(m_data_dir / "media"),
      m_thumbnails_dir(m_data_dir / "thumbnails"),
      m_db(std::move(db)),
      m_live_settings(std::make_unique<LiveSettings>()) {}

// Defined here because deleting through unique_ptr needs the complete LiveSettings, which the
// header only declares.
MediaScheduleStore::~MediaScheduleStore() = default;

std::vector<std::string> MediaScheduleStore::startup_notices() const {
    std::lock_guard lock(m_notices_mutex);
    return m_notices;
}

void MediaScheduleStore::add_startup_notice(std::string notice) {
    std::lock_guard lock(m_notices_mutex);
    m_notices.push_back(std::move(notice));
}

std::shared_ptr<SongLibraryIndex const> MediaScheduleStore::kept_song_index(std::uint64_t generation) const {
    std::lock_guard lock(m_song_index_mutex);
    // An index kept for generation 7 answers null when 8 is asked for.
    if (m_song_index && m_song_index->generation == generation) return m_song_index;
    return nullptr;
}

void MediaScheduleStore::keep_song_index(std::shared_ptr<SongLibraryIndex const> index) {
    std::lock_guard lock(m_song_index_mutex);
    // A reader still holding the previous index keeps it alive through its own shared_ptr.
    m_song_index = std::move(index);
}

}  // namespace qv
