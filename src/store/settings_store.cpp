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

// The stored text did not read as a record: keep it aside, tell the operator,
// and store the defaults so that the next start reads cleanly.
PresentationSettings replace_unreadable(MediaScheduleStore& store, std::string const& text,
                                        std::string const& reason) {
    PresentationSettings defaults;
    auto kept = keep_unreadable_text(store.data_dir(), "settings", text);
    if (!kept) {
        // Without a copy the stored text stays as it is; only a save by the
        // operator replaces it.
        auto notice = store_errors::settings_unreadable(reason);
        append_app_log(notice + " " + kept.error().message);
        store.add_startup_notice(std::move(notice));
        return defaults;
    }
    auto notice = store_errors::settings_set_aside(*kept);
    append_app_log(notice + " Reason: " + reason);
    store.add_startup_notice(std::move(notice));
    (void)save_settings_core(store, defaults);
    return defaults;
}

}  // namespace

Result<PresentationSettings> load_settings(MediaScheduleStore& store) {
    auto stored = TRY(kv_get(store.db(), SETTINGS_KEY));
    if (!stored) return PresentationSettings{};
    auto parsed = json::parse(*stored);
    if (!parsed) return replace_unreadable(store, *stored, parsed.error().message);
    auto settings = read_settings_value(*parsed);
    if (!settings) return replace_unreadable(store, *stored, settings.error().message);
    // A record from before the transcript switches existed is written back
    // whole. The switches it lacks read as on, their default; one it holds is
    // the operator's choice and is kept as read.
    bool needs_repair = !parsed->is_object() || !parsed->contains("transcript_retention_enabled");
    if (needs_repair) (void)save_settings_core(store, *settings);
    return std::move(settings).value();
}

Result<void> save_settings_core(MediaScheduleStore& store, PresentationSettings const& settings) {
    TRY(check_settings_numbers(settings));
    return kv_set(store.db(), SETTINGS_KEY, json::to_pretty(settings));
}

Result<void> save_settings(MediaScheduleStore& store, PresentationSettings const& settings,
                           std::atomic<std::uint64_t>* display_revision, SettingsSaved const& announce) {
    auto& live = store.live_settings();
    // Announcements go out under this lock so that windows hear the saves in the
    // order they were stored; an announcement must not save settings itself.
    std::lock_guard save_lock(live.save_mutex());
    TRY(save_settings_core(store, settings));
    auto previous = live.current();
    if (display_revision) display_revision->fetch_add(1);
    live.replace(settings);
    if (announce) announce(previous, settings);
    return {};
}

}  // namespace qv
