// Helper program of the kill-in-a-loop test: opens the data folder given as
// its argument and saves the crash-recovery file and the settings over and
// over until it is killed.
#include <cstdio>
#include <string>

#include "store/recovery_file.hpp"
#include "store/settings_store.hpp"
#include "store/store_startup.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::filesystem::path data_dir = argv[1];
    auto store = qv::open_media_schedule_store_at_start(data_dir);
    if (!store || (*store)->is_temporary()) return 3;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (unsigned long round = 0;; ++round) {
        qv::Json recovery{
            {"activeServiceId", "svc-" + std::to_string(round)},
            {"scheduleEntries", qv::Json::array({std::string(4000, 'x'), std::string(4000, 'y')})},
            {"lastUpdate", round}};
        if (!qv::save_recovery(data_dir, recovery)) return 4;
        qv::PresentationSettings settings;
        settings.font_size = static_cast<double>(round % 1000);
        settings.logo_text = std::string(2000, 'l');
        if (!qv::save_settings_core(**store, settings)) return 5;
    }
}
