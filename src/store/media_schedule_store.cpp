// The shared store record and its list of start-up notices.
#include "store/media_schedule_store.hpp"

#include "store/live_settings.hpp"

namespace qv {

MediaScheduleStore::MediaScheduleStore(std::filesystem::path data_dir, std::shared_ptr<Database> db)
    : m_data_dir(std::move(data_dir)),
      m_media_dir(m_data_dir / "media"),
      m_thumbnails_dir(m_data_dir / "thumbnails"),
      m_db(std::move(db)),
      m_live_settings(std::make_unique<LiveSettings>()) {}

MediaScheduleStore::~MediaScheduleStore() = default;

std::vector<std::string> MediaScheduleStore::startup_notices() const {
    std::lock_guard lock(m_notices_mutex);
    return m_notices;
}

void MediaScheduleStore::add_startup_notice(std::string notice) {
    std::lock_guard lock(m_notices_mutex);
    m_notices.push_back(std::move(notice));
}

}  // namespace qv
