// The quorvane program: the panic hooks first, then GTK, the headless start-up (stores and
// AppState), the windows, the monitor watcher, and the loop until the console closes.
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "app/data_folder_lock.hpp"
#include "app/program_arguments.hpp"
#include "app/startup.hpp"
#include "base/child_process.hpp"
#include "base/executors.hpp"
#include "base/panic_log.hpp"
#include "base/paths.hpp"
#include "capture/capture_registry.hpp"
#include "commands/ai_scripture/ai_scripture_commands.hpp"
#include "commands/command.hpp"
#include "commands/dispatcher.hpp"
#include "commands/recordings/recording_commands.hpp"
#include "commands/studio_pres/studio_pres_commands.hpp"
#include "documents/pptx_import.hpp"
#include "engine_jobs/broadcast_session.hpp"
#include "engine_jobs/program_audio_feed.hpp"
#include "engine_jobs/rtmp_session.hpp"
#include "events/app_log.hpp"
#include "media_engine/encoder_choice.hpp"
#include "output/capture_follow.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/server/remote_lifecycle.hpp"
#include "shell/gtk_shell_services.hpp"
#include "shell/shell_app.hpp"
#include "shell/video_sink_choice.hpp"
#include "store/media_schedule_store.hpp"
#include "store/recovery_file.hpp"

namespace {

[[noreturn]] void fail_start_up(std::string const& sentence) {
    qv::write_panic_log("Failed to setup app: error encountered during setup hook: " + sentence);
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    auto const started = std::chrono::steady_clock::now();
    std::vector<std::string> const original_arguments(argv, argv + argc);
    {
        auto data_dir = qv::default_data_dir();
        qv::install_panic_hooks(data_dir ? std::optional(data_dir.value() / "logs") : std::nullopt);
    }
    // GTK's own options go first, so that what remains is ours to answer.
    gtk_parse_args(&argc, &argv);
    auto const options = qv::read_program_arguments(std::vector<std::string_view>(argv + 1, argv + argc));
    if (options.answer) {
        std::fputs(options.answer->c_str(), options.exit_status == 0 ? stdout : stderr);
        return options.exit_status;
    }
    // Before GTK and the first web process: they read the choice from the environment.
    auto const video_sink_note = qv::shell::choose_video_sink();
    auto const painting_note = qv::shell::choose_page_painting();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "quorvane: no display to open windows on (is DISPLAY set?)\n");
        return 1;
    }

    auto app = qv::shell::ShellApp::create({.automation = options.automation});
    // Added first, so it runs last: whatever the other jobs leave running (a media-engine
    // probe, a recorder) ends with the program instead of living on under init.
    app->add_cleanup_job("child processes", [] { qv::stop_all_children(); });
    auto services = std::make_shared<qv::shell::GtkShellServices>(*app);
    auto setup = qv::run_headless_setup({.shell = services, .log_ready = false});
    if (!setup && qv::DataFolderLock::is_already_running(setup.error())) {
        std::fprintf(stderr, "quorvane: %s\n", setup.error().message.c_str());
        if (!options.automation) {
            GtkWidget* dialog =
                gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE, "%s",
                                       setup.error().message.c_str());
            gtk_dialog_run(GTK_DIALOG(dialog));
            gtk_widget_destroy(dialog);
        }
        return 1;
    }
    if (!setup) {
        fail_start_up(setup.error().message);
    }
    std::shared_ptr<qv::AppState> state = std::move(setup.value());
    // Before any window can ask for an import: what an import cut short by the last run's
    // end left (its converter's folder, an unfinished slide folder) goes now.
    qv::sweep_pptx_import_leftovers(state->store->media_dir());
    // Picture folders of decks deleted in an earlier run that nothing shows any more.
    qv::sweep_unused_deck_folders(*state);
    // The encoder is chosen while the windows load, so no recording or system_info waits for it.
    qv::process_encoder_choice().start_in_background();
    // Capture sessions end (their threads joined, their windows unredirected) before the
    // windows go.
    app->add_cleanup_job("capture sessions", [captures = state->captures] {
        if (captures) captures->stop_all();
    });
    // A recording running when the console closes is saved (the jobs run in the reverse
    // order of adding: the recording ends before its audio feed and capture sessions).
    state->recordings = std::make_shared<qv::RecordingRegistry>(
        state->captures, qv::capture_window_hooks(*state), state->data_dir);
    qv::recover_unfinished_recordings_at_start(*state);
    // The broadcast captures the same windows and counts its use of the hidden one with the
    // recording's count.
    state->broadcasts = std::make_shared<qv::BroadcastRegistry>(
        state->captures, qv::capture_window_hooks(*state), state->recordings->capture_window_users());
    state->rtmp_sessions = std::make_shared<qv::RtmpSessionRegistry>();
    qv::set_capture_follower(
        {.follow = [recordings = std::weak_ptr(state->recordings),
                    broadcasts = std::weak_ptr(state->broadcasts)](bool visible) -> qv::Result<void> {
             qv::Result<void> moved;
             if (auto registry = recordings.lock()) moved = registry->follow_capture_source(visible);
             if (auto registry = broadcasts.lock()) {
                 auto broadcast = registry->follow_capture_source(visible);
                 if (moved && !broadcast) moved = broadcast;
             }
             return moved;
         },
         .announce =
             [recordings = std::weak_ptr(state->recordings)] {
                 if (auto registry = recordings.lock()) registry->emit_capture_active();
             }});
    // Phones are told the remote control is off, and its server ends before the threads
    // it runs on do.
    app->add_cleanup_job("remote server", [remote = state->remote] {
        if (remote && remote->enabled()) qv::disable_remote_server(*remote);
    });
    app->add_cleanup_job("program audio", [] { qv::stop_program_audio_feed(); });
    app->add_cleanup_job("broadcast", [broadcasts = state->broadcasts] {
        if (!broadcasts->live()) return;
        if (auto stopped = broadcasts->stop(); !stopped) {
            qv::append_app_log("The broadcast did not end cleanly at exit: " + stopped.error().message);
        }
    });
    app->add_cleanup_job("recording", [recordings = state->recordings] {
        if (!recordings->recording()) return;
        if (auto saved = recordings->stop(); !saved) {
            qv::append_app_log("The recording could not be saved at exit: " + saved.error().message);
        } else {
            qv::append_app_log("Recording saved at exit: " + saved->name);
        }
    });
    if (video_sink_note) {
        qv::append_app_log(*video_sink_note);
    }
    if (painting_note) {
        qv::append_app_log(*painting_note);
    }
    // Only a crash leaves the plan to recover: a console closed on purpose takes its
    // recovery record with it, so the next start offers nothing.
    app->add_cleanup_job("recovery record", [data_dir = state->data_dir] {
        if (auto cleared = qv::clear_recovery(data_dir); !cleared) {
            qv::append_app_log("Could not remove the recovery record: " + cleared.error().message);
        }
    });
    auto dispatcher = std::make_shared<qv::Dispatcher>(state->executors);
    dispatcher->register_state(state);
    app->attach_core(state, [dispatcher](std::string name, qv::Json args, std::string window_label,
                                         std::function<void(qv::Result<qv::Reply>)> done) {
        dispatcher->dispatch(
            qv::CommandCall(std::move(name), std::move(args), qv::Caller{std::move(window_label)}),
            std::move(done));
    });
    // Uploads of kept sessions that the last run could not finish go out again, once the
    // console can tell the operator if one fails for good.
    app->when_console_listens([state] { qv::resume_transcript_uploads(*state); });
    if (!options.automation) {
        // Under WebKitWebDriver the windows are created when the driver asks for them.
        app->create_windows();
    }
    app->start_monitor_watcher();
    qv::append_app_log("App state managed. Ready.");
    auto const ready_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    std::fprintf(stderr, "quorvane: ready %lld ms after start\n", static_cast<long long>(ready_ms));

    int const status = app->run();
    bool const restart = app->restart_requested();
    services->detach();
    qv::flush_app_log(std::chrono::seconds(2));
    if (restart) {
        // The windows and their web processes end here, and every child is reaped: the new
        // program would never reap what this one started.
        app.reset();
        qv::end_all_child_processes();
        std::vector<char*> arguments;
        for (auto const& argument : original_arguments) {
            arguments.push_back(const_cast<char*>(argument.c_str()));
        }
        arguments.push_back(nullptr);
        execv("/proc/self/exe", arguments.data());
        std::fprintf(stderr, "quorvane: the restart failed; start Quorvane again\n");
        return 1;
    }
    // The windows and web processes go with the shell; the stores close with AppState.
    // An async command still finishing (a probe whose engine the clean-up ended) may hold
    // the last reference to the state; the pool is kept here until the state is gone, so
    // it never ends on one of its own threads, which would have to join itself.
    std::shared_ptr<qv::Executors> executors = state->executors;
    std::weak_ptr<qv::AppState> state_left = state;
    app.reset();
    dispatcher.reset();
    state.reset();
    for (int waited_ms = 0; waited_ms < 5000 && !state_left.expired(); waited_ms += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    executors.reset();
    return status;
}
