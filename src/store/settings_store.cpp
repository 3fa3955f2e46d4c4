// Loading, repairing and saving the presentation settings.
#include "store/settings_store.hpp"

#include "events/app_log.hpp"
#include "store/live_settings.hpp"
#include "store/set_aside.hpp"
#include "store/store_errors.hpp"
#include "store/store_helpers.hpp"

namespace qv {

namespace {

Result<PresentationSettings> read_settings_value(Json const& value) {
    auto settings = TRY(json::from_value<PresentationSettings>(value));
    TRY(check_settings_numbers(settings));
    return settings;
}

// The stored settings as read, and whether the record predates the transcript
// switches and is to be written back whole.
struct StoredSettings {
    PresentationSettings settings;
    bool needs_repair = false;
};

Result<StoredSettings> read_stored_settings(std::string_view text) {
    auto parsed = TRY(json::parse(text));
    StoredSettings stored{TRY(read_settings_value(parsed)), false};
    // The switches a record lacks read as on, their default; one it holds is
    // the operator's choice and is kept as read.
    stored.needs_repair = !parsed.is_object() || !parsed.contains("transcript_retention_enabled");
    return stored;
}

// A save that start-up makes on its own: a failure leaves the stored text as it
// was, which reads the same way next time, so it is only logged.
void save_or_log(MediaScheduleStore& store, PresentationSettings const& settings) {
    if (auto saved = save_settings_core(store, settings); !saved) {
        append_app_log(store_errors::settings_not_rewritten(saved.error().message));
    }
}

}  // namespace

Result<PresentationSettings> load_settings(MediaScheduleStore& store) {
    auto stored = TRY(kv_get(store.db(), SETTINGS_KEY));
    if (!stored) return PresentationSettings{};
    auto loaded = load_or_set_aside<StoredSettings>(store, "settings", *stored, read_stored_settings,
                                                    store_errors::settings_set_aside);
    if (loaded.record) {
        if (loaded.record->needs_repair) save_or_log(store, loaded.record->settings);
        return std::move(loaded.record->settings);
    }
    // The stored text did not read as a record: the defaults serve, and once its
    // text is kept aside they are stored so that the next start reads cleanly.
    PresentationSettings defaults;
    if (loaded.not_kept) {
        // Without a copy the stored text stays as it is; only a save by the
        // operator replaces it.
        auto notice = store_errors::settings_unreadable(loaded.reason);
        append_app_log(notice + " " + loaded.not_kept->message);
        store.add_startup_notice(std::move(notice));
        return defaults;
    }
    save_or_log(store, defaults);
    return defaults;
}

Result<void> save_settings_core(MediaScheduleStore& store, PresentationSettings const& settings) {
    TRY(check_settings_numbers(settings));
    return kv_set(store.db(), SETTINGS_KEY, json::to_pretty(settings));
}

namespace {

// The save itself; the caller holds the save lock.
Result<void> save_settings_locked(MediaScheduleStore& store, PresentationSettings const& settings,
                                  std::atomic<std::uint64_t>* display_revision,
                                  SettingsSaved const& announce) {
    auto& live = store.live_settings();
    TRY(save_settings_core(store, settings));
    auto previous = live.current();
    if (display_revision) display_revision->fetch_add(1);
    live.replace(settings);
    if (announce) announce(previous, settings);
    return {};
}

}  // namespace

Result<void> save_settings(MediaScheduleStore& store, PresentationSettings const& settings,
                           std::atomic<std::uint64_t>* display_revision, SettingsSaved const& announce) {
    // Announcements go out under this lock so that windows hear the saves in the
    // order they were stored; an announcement must not save settings itself.
    std::lock_guard save_lock(store.live_settings().save_mutex());
    return save_settings_locked(store, settings, display_revision, announce);
}

Result<PresentationSettings> change_settings(MediaScheduleStore& store,
                                             std::function<void(PresentationSettings&)> const& change,
                                             std::atomic<std::uint64_t>* display_revision,
                                             SettingsSaved const& announce) {
    std::lock_guard save_lock(store.live_settings().save_mutex());
    auto settings = store.live_settings().current();
    change(settings);
    TRY(save_settings_locked(store, settings, display_revision, announce));
    return settings;
}

}  // namespace qv
