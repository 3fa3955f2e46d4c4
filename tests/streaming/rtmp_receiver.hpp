// A local RTMP server for the streaming tests: the engine in listening mode for one
// published key, copying what it receives into an FLV file; and a look at that file.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
// receives into an FLV file, each packet written out as it comes (see flv_span).
struct Receiver {
    Receiver(std::filesystem::path const& folder, std::string const& key)
        : port(free_port()), file(folder / (key + ".flv")) {
        auto spawned = ChildProcess::spawn(
            {.program = "ffmpeg",
             .arguments = {"-hide_banner", "-loglevel", "error", "-y", "-listen", "1", "-i",
                           "rtmp://127.0.0.1:" + std::to_string(port) + "/live/" + key, "-c", "copy",
                           "-flush_packets", "1", file.string()},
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

// A local RTMP server that takes any stream name and tells which one it got: the engine in
// listening mode names, on its log, a published stream other than the one it listens for.
struct NamingReceiver {
    static constexpr char const* LISTENING = "listening-for";

    explicit NamingReceiver(std::filesystem::path const& folder)
        : port(free_port()),
          file(folder / ("received-" + std::to_string(port) + ".flv")),
          log(folder / ("received-" + std::to_string(port) + ".log")) {
        auto spawned = ChildProcess::spawn(
            {.program = "sh",
             .arguments = {"-c", "exec ffmpeg \"$@\" 2>\"$0\"", log.string(), "-hide_banner", "-loglevel",
                           "info", "-y", "-listen", "1", "-i",
                           "rtmp://127.0.0.1:" + std::to_string(port) + "/live/" + LISTENING, "-c", "copy",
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

    // The stream name a publisher sent, once it has; none before.
    std::optional<std::string> name() const {
        std::ifstream in(log);
        std::string const text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string const before = "Unexpected stream ";
        std::string const after = std::string(", expecting ") + LISTENING + "\n";
        auto const start = text.find(before);
        if (start == std::string::npos) return std::nullopt;
        auto const end = text.find(after, start);
        if (end == std::string::npos) return std::nullopt;
        return text.substr(start + before.size(), end - start - before.size());
    }
    // Waits at most 20 s for a publisher's stream name.
    std::optional<std::string> wait_for_name() const {
        auto const deadline = std::chrono::steady_clock::now() + 20s;
        while (!name() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
        return name();
    }

    int port;
    std::filesystem::path file;
    std::filesystem::path log;
    std::optional<ChildProcess> process;
    bool ready = false;
};

// A stand-in engine put first on PATH for the test's life: it records each call's
// arguments and environment and, for a call that reads a preset ("-fpre"), the preset from
// descriptor 3, then runs the real engine with the same arguments and the same preset.
struct RecordingEngine {
    explicit RecordingEngine(std::filesystem::path const& folder) : records(folder / "records") {
        std::filesystem::create_directories(folder / "bin");
        std::filesystem::create_directories(records);
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        std::filesystem::path real;
        for (std::size_t at = 0; at <= old_path.size();) {
            auto const end = std::min(old_path.find(':', at), old_path.size());
            auto const candidate = std::filesystem::path(old_path.substr(at, end - at)) / "ffmpeg";
            if (real.empty() && ::access(candidate.c_str(), X_OK) == 0) real = candidate;
            at = end + 1;
        }
        auto const program = folder / "bin" / "ffmpeg";
        std::ofstream(program) << "#!/bin/sh\n"
                               << "record='" << records.string() << "'/$$\n"
                               << "printf '%s\\n' \"$@\" > \"$record.args\"\n"
                               << "env > \"$record.env\"\n"
                               << "for argument in \"$@\"; do\n"
                               << "  if [ \"$argument\" = -fpre ]; then cat <&3 > \"$record.preset\"; "
                                  "exec 3< \"$record.preset\"; fi\n"
                               << "done\n"
                               << "exec '" << real.string() << "' \"$@\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        ::setenv("PATH", ((folder / "bin").string() + ":" + old_path).c_str(), 1);
    }
    ~RecordingEngine() { ::setenv("PATH", old_path.c_str(), 1); }

    // Every recorded file whose name ends with `ending`, as text.
    std::vector<std::string> recorded(std::string const& ending) const {
        std::vector<std::string> texts;
        for (auto const& entry : std::filesystem::directory_iterator(records)) {
            if (!entry.path().string().ends_with(ending)) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return texts;
    }

    std::filesystem::path records;
    std::string old_path;
};

// The span of stream an FLV file holds so far, in seconds: from its first to its latest
// audio or video tag wholly written (0 before two). The receiver writes tags as they
// arrive, so a test can wait on this instead of on the clock.
inline double flv_span(std::filesystem::path const& file) {
    std::error_code error;
    auto const size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    unsigned char header[9];
    if (error || !in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'F' ||
        header[1] != 'L' || header[2] != 'V')
        return 0;
    // After the header, each tag follows the size of the one before (4 bytes).
    std::uintmax_t at =
        ((std::uintmax_t{header[5]} << 24) | (header[6] << 16) | (header[7] << 8) | header[8]) + 4;
    std::optional<std::uint32_t> first;
    std::uint32_t latest = 0;
    unsigned char tag[11];
    while (at + sizeof tag <= size && in.seekg(static_cast<std::streamoff>(at)) &&
           in.read(reinterpret_cast<char*>(tag), sizeof tag)) {
        std::uintmax_t const body = (std::uintmax_t{tag[1]} << 16) | (tag[2] << 8) | tag[3];
        if (at + sizeof tag + body + 4 > size) break;  // still being written
        std::uint32_t const stamp =
            (std::uint32_t{tag[7]} << 24) | (std::uint32_t{tag[4]} << 16) | (tag[5] << 8) | tag[6];
        if (tag[0] == 8 || tag[0] == 9) {
            if (!first) first = stamp;
            latest = std::max(latest, stamp);
        }
        at += sizeof tag + body + 4;
    }
    return first ? (latest - std::min(latest, *first)) / 1000.0 : 0;
}

// Waits (at most 60 s) until the FLV file holds `seconds` of stream; whether it did.
inline bool wait_for_flv_span(std::filesystem::path const& file, double seconds) {
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    while (flv_span(file) < seconds) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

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
