// A fake AI gateway for the transcription tests: tests/e2e/fake_gateway.mjs (Node with
// the ws package of tests/e2e) started on 127.0.0.1 with a scenario, its port read from
// its first output line and its events read back from its log, one JSON object a line.
// Also the test certificates (a CA and a server certificate for localhost and
// 127.0.0.1) made with the openssl tool. Every wait is bounded and names what it waited for.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/temp_folder.hpp"
#include "../support/test_paths.hpp"
#include "base/child_process.hpp"
#include "json/json.hpp"

namespace qv::testing {

namespace fs = std::filesystem;

inline bool run_openssl(std::vector<std::string> arguments, fs::path const& folder) {
    auto done = ChildProcess::run({.program = "openssl",
                                   .arguments = std::move(arguments),
                                   .timeout = std::chrono::seconds(20),
                                   .working_dir = folder});
    if (!done || done->exit_code != 0) {
        ADD_FAILURE() << "openssl failed: " << (done ? done->err : done.error().message);
        return false;
    }
    return true;
}

// ca.pem (the authority the client trusts), server.pem/server.key for localhost and
// 127.0.0.1 signed by it, and other-ca.pem, an authority that signed nothing here.
inline bool make_gateway_certificates(fs::path const& folder) {
    write_file(folder / "server.ext",
               "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    std::vector<std::string> const key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                          "-nodes"};
    auto with_key = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), key.begin(), key.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    return run_openssl(with_key({"req", "-x509"}, {"-keyout", "ca.key", "-out", "ca.pem", "-days", "1",
                                                   "-subj", "/CN=Quorvane Test CA"}),
                       folder) &&
           run_openssl(with_key({"req", "-x509"}, {"-keyout", "other-ca.key", "-out", "other-ca.pem", "-days",
                                                   "1", "-subj", "/CN=Unrelated CA"}),
                       folder) &&
           run_openssl(
               with_key({"req"}, {"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}),
               folder) &&
           run_openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", "server.pem", "-days", "1", "-extfile", "server.ext"},
                       folder);
}

class FakeGateway {
public:
    // `scenario` holds the keys of the fake's configuration other than "log" (see the
    // script's header). Answers false (with a test failure) when it does not come up.
    bool start(Json scenario) {
        fs::path const script = fs::path(QV_SOURCE_DIR) / "tests/e2e/fake_gateway.mjs";
        if (!fs::exists(fs::path(QV_SOURCE_DIR) / "tests/e2e/node_modules/ws")) {
            ADD_FAILURE() << "tests/e2e/node_modules has no ws package: run npm ci in tests/e2e";
            return false;
        }
        scenario["log"] = log_path().string();
        write_file(m_folder / "config.json", json::write_compact(scenario));
        auto spawned =
            ChildProcess::spawn({.program = "node",
                                 .arguments = {script.string(), (m_folder / "config.json").string()},
                                 .timeout = std::chrono::seconds(5),
                                 .stdout_mode = Stdio::Pipe,
                                 .stderr_mode = Stdio::Inherit});
        if (!spawned) {
            ADD_FAILURE() << spawned.error().message;
            return false;
        }
        m_server.emplace(std::move(spawned).value());
        std::string line;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{.fd = m_server->stdout_fd(), .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                ADD_FAILURE() << "waited 10 s for the fake gateway's port line; got \"" << line << "\"";
                return false;
            }
            char buffer[64];
            ssize_t count = ::read(m_server->stdout_fd(), buffer, sizeof buffer);
            if (count <= 0) {
                ADD_FAILURE() << "the fake gateway ended before printing its port";
                return false;
            }
            line.append(buffer, static_cast<std::size_t>(count));
        }
        m_port = line.substr(0, line.find('\n'));
        return true;
    }

    std::string const& port() const { return m_port; }
    std::string base_url(std::string_view scheme = "http", std::string_view host = "127.0.0.1") const {
        return std::string(scheme) + "://" + std::string(host) + ":" + m_port;
    }

    // Every event so far, oldest first.
    std::vector<Json> events() const {
        std::vector<Json> events;
        std::istringstream lines(read_file(log_path()));
        for (std::string line; std::getline(lines, line);) {
            auto event = json::parse(line);
            if (event) events.push_back(std::move(event).value());
        }
        return events;
    }

    std::vector<Json> events_named(std::string_view name) const {
        std::vector<Json> found;
        for (auto& event : events())
            if (event.value("event", "") == name) found.push_back(event);
        return found;
    }

    // Waits until an event named `name` satisfies `wanted` (any such event when none
    // is given); fails the test naming what it waited for when the time runs out.
    std::optional<Json> wait_for(std::string_view name, std::function<bool(Json const&)> wanted = nullptr,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& event : events_named(name))
                if (!wanted || wanted(event)) return event;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "waited " << limit.count() << " ms for the fake gateway's \"" << name << "\" event";
        return std::nullopt;
    }

    std::string log_text() const { return read_file(log_path()); }

private:
    fs::path log_path() const { return m_folder / "events.log"; }

    TempFolder m_folder;
    std::optional<ChildProcess> m_server;  // stopped and reaped when the fixture goes
    std::string m_port;
};

}  // namespace qv::testing
