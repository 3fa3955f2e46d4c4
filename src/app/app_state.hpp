// AppState: the one shared record through which commands, background tasks and
// remote requests reach the stores and services. Built once by start-up and never
// changed in shape afterwards; each member carries its own lock, so the record needs
// none. Copying it is cheap and shares every store. A member may be null only where
// its comment says so.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/startup_notices.hpp"

namespace qv {

class BibleStore;           // scripture/bible_store.hpp
class MediaScheduleStore;   // store/media_schedule_store.hpp
class DisplayState;         // output/display_state.hpp
class RemoteHub;            // remote/mod/remote_hub.hpp
class OutputRegistry;       // output/output_registry.hpp
class OutputBusRegistry;    // output/output_bus.hpp
class Executors;            // base/executors.hpp
class ShellServices;        // main/shell_services.hpp
class SemanticState;        // scripture/theme/semantic_state.hpp
class DataFolderLock;       // app/data_folder_lock.hpp
class CaptureRegistry;      // capture/capture_registry.hpp
class MediaProbeQueue;      // media_engine/media_probe.hpp
class RecordingRegistry;    // engine_jobs/recording_session.hpp
class BroadcastRegistry;    // engine_jobs/broadcast_session.hpp
class RtmpSessionRegistry;  // engine_jobs/rtmp_session.hpp
namespace phone_camera {
class PhoneCameraFeeds;  // media_engine/phone_camera/phone_camera_feeds.hpp
}
namespace assistant {
class SessionTiming;  // assistant/session/session_timing.hpp
}

struct AppState {
    // The primary output's display state; built by start-up (null in records that tests
    // build by hand without it, like the two output members below).
    std::shared_ptr<DisplayState> display;
    // The store on the Bible database, or the empty in-memory store; never null.
    std::shared_ptr<BibleStore> bible;
    // The application database, or its in-memory fallback; never null.
    std::shared_ptr<MediaScheduleStore> store;
    std::filesystem::path data_dir;
    std::filesystem::path resource_dir;
    // The certificate authorities the dashboard uploads trust instead of the system's;
    // none in the program (tests set their own).
    std::optional<std::filesystem::path> dashboard_ca_file;
    std::shared_ptr<std::atomic<bool>> bible_download_active = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<StartupNotices> startup_notices = std::make_shared<StartupNotices>();
    // The remote control's hub; built by start-up (null in records tests build by hand).
    std::shared_ptr<RemoteHub> remote;
    // The video of the phone cameras the program answered, for the media server to stream
    // to the windows; built by start-up with the hub (null where the hub is).
    std::shared_ptr<phone_camera::PhoneCameraFeeds> phone_camera_feeds;
    // The output configurations with their states, and the independent buses.
    std::shared_ptr<OutputRegistry> outputs;
    std::shared_ptr<OutputBusRegistry> output_buses;
    // The async threads and the blocking pool; never null.
    std::shared_ptr<Executors> executors;
    // The window shell; null in headless runs (qv-call, tests).
    std::shared_ptr<ShellServices> shell;
    // Theme matching's shared state; null means the process-wide one for data_dir
    // (tests put their own here).
    std::shared_ptr<SemanticState> semantic;
    // This program's hold on data_dir, kept as long as the state; null in records
    // that tests build by hand.
    std::shared_ptr<DataFolderLock const> data_folder_lock;
    // The window-capture sessions; made empty by set-up and kept until the process ends
    // (null in records that tests build by hand without it).
    std::shared_ptr<CaptureRegistry> captures;
    // Probes of newly imported media, at most two tools at a time; null in records that
    // tests build by hand (imports then start no probe).
    std::shared_ptr<MediaProbeQueue> media_probes;
    // The recording slot; made by the program's start-up over `captures` (null in headless
    // runs and in records that tests build by hand without it).
    std::shared_ptr<RecordingRegistry> recordings;
    // The broadcast slot; made beside `recordings` (null where it is).
    std::shared_ptr<BroadcastRegistry> broadcasts;
    // The RTMP sessions of callers that encode their own streams; made by the program's
    // start-up (null in headless runs and in records that tests build by hand).
    std::shared_ptr<RtmpSessionRegistry> rtmp_sessions;
    // The clocks and waits of a listening session's repairs; null is the real ones
    // (tests put their own here to run a whole reconnection series in seconds).
    std::shared_ptr<assistant::SessionTiming> ai_timing;
};

}  // namespace qv
