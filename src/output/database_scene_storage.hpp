// SceneStorage over the application database: load_settings and
// save_settings_core for the settings, the kv_store key "props" for the props
// (put back as the exact text that was stored); the live settings' save lock
// keeps applications and settings saves apart. Any thread.
#pragma once

#include "output/scene_target.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

class DatabaseSceneStorage final : public SceneStorage {
public:
    explicit DatabaseSceneStorage(MediaScheduleStore& store) : m_store(store) {}
    Result<PresentationSettings> load_settings() override;
    Result<void> save_settings(PresentationSettings const& settings) override;
    Result<StoredProps> read_props() override;
    Result<void> store_props(std::vector<PropItem> const& props) override;
    Result<void> restore_props(StoredProps const& stored) override;
    std::unique_lock<std::mutex> hold_settings_saves() override;

private:
    MediaScheduleStore& m_store;
};

}  // namespace qv
