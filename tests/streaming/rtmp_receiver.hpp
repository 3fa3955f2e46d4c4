// A local RTMP server for the streaming tests: the engine in listening mode for one
// published key, copying what it receives into an FLV file; and a look at that file.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "base/child_process.hpp"
#include "json/json.hpp"

namespace qv::testing {

using namespace std::chrono_literals;

inline int free_port() {
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Whether something listens on 127.0.0.1:port, read from the kernel's table (a probing
// connection would take the receiver's only accept).
inline bool listening(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[32];
    std::snprintf(wanted, sizeof(wanted), "0100007F:%04X", port);
    while (std::getline(table, line)) {
        if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
    }
    return false;
}

// A local RTMP server for one published key: the engine in listening mode, copying what it
// receives into an FLV file.
struct Receiver {
    Receiver(std::filesystem::path const& folder, std::string const& key)
        : port(free_port()), file(folder / (key + ".flv")) {
        auto spawned = ChildProcess::spawn(
            {.program = "ffmpeg",
             .arguments = {"-hide_banner", "-loglevel", "error", "-y", "-listen", "1", "-i",
                           "rtmp://127.0.0.1:" + std::to_string(port) + "/live/" + key, "-c", "copy",
                           file.string()},
             .timeout = 10s,
             .stdout_mode = Stdio::Null,
             .stderr_mode = Stdio::Null});
        if (spawned) process.emplace(std::move(*spawned));
        auto const deadline = std::chrono::steady_clock::now() + 20s;
        while (process && !listening(port) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        ready = process && listening(port);
    }
    int port;
    std::filesystem::path file;
    std::optional<ChildProcess> process;
    bool ready = false;
};

struct Probe {
    std::set<std::string> codecs;
    double duration = 0;
};

inline Probe probe(std::filesystem::path const& file) {
    auto out =
        ChildProcess::run({.program = "ffprobe",
                           .arguments = {"-v", "error", "-show_entries", "stream=codec_name:format=duration",
                                         "-of", "json", file.string()},
                           .timeout = 20s});
    Probe probe;
    if (out && out->exit_code == 0) {
        auto const answer = Json::parse(out->out);
        for (auto const& s : answer.value("streams", Json::array()))
            probe.codecs.insert(s.value("codec_name", ""));
        if (answer.contains("format")) probe.duration = std::stod(answer["format"].value("duration", "0"));
    }
    return probe;
}

}  // namespace qv::testing
