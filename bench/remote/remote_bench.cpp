// The remote hub's costs: one publication handed to 50 subscribers, snapshot.get over
// a large library, what the dispatcher's checks add to a command, and the console's
// status poll with 100 paired devices.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_remote_support.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/commands/remote_snapshot.hpp"
#include "remote/mod/remote_auto_revoke.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_status.hpp"

namespace qv {
namespace {

std::filesystem::path bench_folder() { return bench::remote_bench_folder("qv-bench-remote"); }

// The clock starts at a fixed instant and no benchmark here moves it, so ages worked out against
// it are the same in each run.
std::shared_ptr<RemoteHub> make_hub() {
    return RemoteHub::load(RemotePaths::in(bench_folder()), std::make_shared<ManualClock>(1'700'000'000));
}

// Everything follows from the index, so equal indexes give equal items: the live item of
// LibrarySources is also the first entry of its service. The paths are text only, and no file is
// made for them.
DisplayItem media_item(int index) {
    MediaItem media;
    media.id = "m" + std::to_string(index);
    media.name = "Announcement " + std::to_string(index);
    media.path = "/home/operator/media/announcement-" + std::to_string(index) + ".mp4";
    media.media_type = MediaType::Video;
    media.thumbnail_path = "/home/operator/.thumbs/" + std::to_string(index) + ".png";
    media.tags = {"sunday", "video"};
    return DisplayItem(std::move(media));
}

// All subscribers exist before the timing starts. Each iteration publishes once and then takes one
// event from each receiver, so events do not pile up from one iteration to the next and change the
// cost.
void BM_PublishTo50Subscribers(benchmark::State& state) {
    auto hub = make_hub();
    std::vector<EventReceiver> receivers;
    for (int index = 0; index < 50; ++index) receivers.push_back(hub->subscribe_events([] {}));
    // Built once outside the loop, so the figure holds the publication and not the making of the
    // item's JSON.
    Json const payload = Json{{"live_item", json::to_value(media_item(1))}};
    for (auto _ : state) {
        hub->publish_remote_change(RemoteEventKind::LiveChanged, payload, std::nullopt);
        // Every session takes the shared bytes.
        for (auto& receiver : receivers) benchmark::DoNotOptimize(receiver.try_next());
    }
}
BENCHMARK(BM_PublishTo50Subscribers)->Unit(benchmark::kMicrosecond);

// What remote_status does while the server is on: the idle pass (nothing idle), the
// displayed code, the record and its JSON text. Half the devices are connected.
void BM_StatusWith100Devices(benchmark::State& state) {
    auto hub = make_hub();
    (void)hub->set_auto_revoke_hours(24);
    hub->set_enabled(true);
    hub->set_bound_address(BoundAddress{"0.0.0.0", 8443, {"192.168.1.20"}, std::string(64, 'f')});
    for (int index = 0; index < 100; ++index) {
        char id[33];
        // Thirty-two zero-padded hexadecimal digits and the terminator fill the 33 bytes exactly.
        // Index 10 gives 31 zeros and then an a, so the ids are distinct and of equal length.
        std::snprintf(id, sizeof id, "%032x", index);
        // The last sighting is 1,000 s before the hub's clock, far inside the 24 hours set above
        // (86,400 s). The idle pass therefore finds nobody to revoke, and the list stays at 100
        // devices through all iterations.
        hub->store().insert_device({.id = id,
                                    .name = "Welcome team phone " + std::to_string(index),
                                    .token_hash = std::string(64, 'a'),
                                    .role = RemoteRole::Operator,
                                    .permissions = RemotePermissions::all(),
                                    .paired_at = 1'699'990'000 + static_cast<std::uint64_t>(index),
                                    .last_seen_at = 1'699'999'000});
        // Even indexes are connected, which makes 50 of the 100.
        if (index % 2 == 0) hub->register_connection(id, "Welcome team phone");
    }
    for (auto _ : state) {
        revoke_and_announce_idle_devices(*hub);
        // Fetched anew in each iteration because the record takes the code by move.
        auto code = hub->current_pairing_code();
        benchmark::DoNotOptimize(json::to_compact(remote_status_record(*hub, std::move(*code))));
    }
    hub->set_enabled(false);
}
BENCHMARK(BM_StatusWith100Devices)->Unit(benchmark::kMicrosecond);

// Answers are constants or values built in the constructor, so no store is read while timing. The
// song list is handed out as a shared pointer without copying its elements, whereas the templates
// and the 100-entry service are returned by value, and those copies belong to the measured cost.
struct LibrarySources final : SnapshotSources {
    std::shared_ptr<std::vector<SongSummary> const> songs;
    ActiveService service;
    Json templates = Json::array();

    explicit LibrarySources(int song_count) {
        std::vector<SongSummary> list;
        for (int index = 0; index < song_count; ++index) {
            // Songs 0, 3, 6 and so on carry a template name and the others none, so both forms
            // occur in the response: with 2,000 songs, 667 have one.
            list.push_back({"song-" + std::to_string(index),
                            "Song title number " + std::to_string(index),
                            index % 3 == 0 ? std::optional<std::string>("FullSlide") : std::nullopt,
                            {"Verse 1", "Chorus", "Verse 2", "Chorus", "Bridge", "Chorus"}});
        }
        // The list is finished before it is shared as const, so later calls can hand out the same
        // one without a lock.
        songs = std::make_shared<std::vector<SongSummary> const>(std::move(list));
        service.summary = ServiceSummary{"svc", "Sunday", 100, 1};
        for (int index = 0; index < 100; ++index)
            service.entries.push_back({"e" + std::to_string(index), media_item(index), std::nullopt});
        for (int index = 0; index < 20; ++index) {
            templates.push_back(Json{{"id", "t" + std::to_string(index)},
                                     {"name", "Template " + std::to_string(index)},
                                     {"layers", Json::array({Json{{"src", "/x.png"}}})}});
        }
    }
    std::optional<DisplayItem> live_item() override { return media_item(0); }
    std::optional<DisplayItem> staged_item() override { return std::nullopt; }
    std::optional<Json> lower_third() override { return std::nullopt; }
    PresentationSettings settings() override { return {}; }
    std::vector<std::string> bible_versions() override { return {"KJV", "WEB", "RV1909"}; }
    std::optional<std::string> active_bible_version() override { return "KJV"; }
    std::shared_ptr<std::vector<SongSummary> const> song_summaries() override { return songs; }
    Json lower_third_templates() override { return templates; }
    ActiveService active_service() override { return service; }
    bool output_visible() override { return true; }
    CaptureActivity capture_activity() override { return {}; }
    std::vector<std::string> overflow_camera_ids() override { return {}; }
};

StoredDevice bench_device() { return bench::remote_bench_device(); }

// The command is parsed once beforehand. The timed part is the dispatch and the writing of the
// response, for a library of as many songs as the benchmark's argument says.
void BM_SnapshotGet(benchmark::State& state) {
    auto hub = make_hub();
    hub->set_enabled(true);
    // The dispatcher is later given a record with this same id, so the device has to be in the
    // store before the loop.
    hub->store().insert_device(bench_device());
    LibrarySources sources(static_cast<int>(state.range(0)));
    auto command = parse_remote_command(R"({"command_id":"c","type":"snapshot.get"})").value();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto response = dispatch_remote_command(*hub, sources, bench_device(), command).value();
        auto text = response_to_text(response);
        // Kept from the last iteration to be shown beside the time, since the cost grows with the
        // size of the text.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["response_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotGet)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A fully checked control command (enabled, paired, revision, permission, lease)
// whose handler has not arrived: the cost is the checks and the response.
void BM_DispatchCheckedControlCommand(benchmark::State& state) {
    // The hub must be on, the device stored and the lease taken before the loop; otherwise the
    // command would be refused at an earlier check and the figure would cover less than the full
    // row of them.
    auto hub = make_hub();
    hub->set_enabled(true);
    hub->store().insert_device(bench_device());
    hub->acquire_lease(bench_device().id, "Phone");
    // No songs are needed, because this command does not ask for the library.
    LibrarySources sources(0);
    auto command =
        parse_remote_command(R"({"command_id":"c","type":"bible.stage","expected_revision":0})").value();
    // The device record is built anew in each iteration, so its few strings are a small constant
    // part of the figure.
    for (auto _ : state)
        benchmark::DoNotOptimize(dispatch_remote_command(*hub, sources, bench_device(), command));
}
BENCHMARK(BM_DispatchCheckedControlCommand)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
