// A PulseAudio server of the test's own in a private runtime folder, with a null sink
// and a pipe source "testmic" fed through a FIFO (16 kHz mono s16le). Setting it up
// points XDG_RUNTIME_DIR of this process at the folder. Every wait is bounded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "base/child_process.hpp"

namespace qv::testing {

class PulseTestServer {
public:
    // False (with a test failure) when the server or its source does not come up.
    bool start() {
        using namespace std::chrono_literals;
        runtime = std::filesystem::temp_directory_path() / ("qv-pulse-" + std::to_string(::getpid()));
        std::filesystem::remove_all(runtime);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        fifo = runtime / "testmic.fifo";
        auto spawned = ChildProcess::spawn(
            {.program = "pulseaudio",
             .arguments = {"-n", "--daemonize=no", "--exit-idle-time=-1",
                           "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=program"},
             .stdin_mode = Stdio::Null,
             .stdout_mode = Stdio::Null,
             .stderr_mode = Stdio::Null});
        if (!spawned) {
            ADD_FAILURE() << spawned.error().message;
            return false;
        }
        server.emplace(std::move(*spawned));
        // A busy two-core machine can take many seconds to bring the server up.
        auto const deadline = std::chrono::steady_clock::now() + 30s;
        while (true) {
            auto info = ChildProcess::run({.program = "pactl", .arguments = {"info"}, .timeout = 10s});
            if (info && info->exit_code == 0) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "waited 30 s for the test PulseAudio server";
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        auto loaded = ChildProcess::run(
            {.program = "pactl",
             .arguments = {"load-module", "module-pipe-source", "source_name=testmic",
                           "file=" + fifo.string(), "format=s16le", "rate=16000", "channels=1"},
             .timeout = 20s});
        if (!loaded || loaded->exit_code != 0) {
            ADD_FAILURE() << "could not load the test pipe source";
            return false;
        }
        pipe_module = loaded->out.substr(0, loaded->out.find_first_of("\r\n"));
        return true;
    }

    // Takes the pipe source away, as when a USB input is pulled out.
    bool remove_pipe_source() {
        auto unloaded = ChildProcess::run({.program = "pactl",
                                           .arguments = {"unload-module", pipe_module},
                                           .timeout = std::chrono::seconds(20)});
        return unloaded && unloaded->exit_code == 0;
    }

    void stop() {
        if (server) server->stop(std::chrono::milliseconds(500));
        server.reset();
        if (!runtime.empty()) std::filesystem::remove_all(runtime);
    }

    ~PulseTestServer() { stop(); }

    std::filesystem::path runtime;
    std::filesystem::path fifo;
    std::optional<ChildProcess> server;
    std::string pipe_module;  // the index pactl gave the pipe source
};

}  // namespace qv::testing
