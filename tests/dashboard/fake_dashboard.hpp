// A fake cloud dashboard for the pull tests: a test certificate authority and a
// server certificate for 127.0.0.1 made with the openssl tool, and a small Python
// HTTPS server (fake_dashboard.py) that answers from a scenario file and logs every
// request. Started and stopped by the test; every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

inline bool run_tool(std::vector<std::string> arguments, fs::path const& folder) {
    auto program = arguments.front();
    arguments.erase(arguments.begin());
    auto done = ChildProcess::run({.program = program,
                                   .arguments = arguments,
                                   .timeout = std::chrono::seconds(20),
                                   .working_dir = folder});
    if (!done || done->exit_code != 0) {
        ADD_FAILURE() << program << " failed: " << (done ? done->err : done.error().message);
        return false;
    }
    return true;
}

// ca.pem (the authority the client trusts), server.pem/server.key for 127.0.0.1 signed
// by it, and other-ca.pem, an authority that signed nothing here.
inline bool make_test_certificates(fs::path const& folder) {
    write_file(folder / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    return run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "1", "-subj",
                     "/CN=Quorvane Test CA"},
                    folder) &&
           run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", "other-ca.key", "-out", "other-ca.pem", "-days", "1", "-subj",
                     "/CN=Unrelated CA"},
                    folder) &&
           run_tool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                    folder) &&
           run_tool({"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "server.pem", "-days", "1", "-extfile", "server.ext"},
                    folder);
}

// The test certificates of this process, made on first use; null (with a test failure)
// when openssl could not make them.
inline fs::path const* shared_test_certificates() {
    static TempFolder* folder = [] {
        auto* made = new TempFolder();
        if (!make_test_certificates(made->path())) {
            delete made;
            return static_cast<TempFolder*>(nullptr);
        }
        return made;
    }();
    static fs::path const path = folder ? folder->path() : fs::path();
    return folder ? &path : nullptr;
}

// Links the data folder's device to the dashboard at `url` ("cloud-device.json").
inline void link_dashboard_device(fs::path const& data, std::string const& url,
                                  std::string const& credential) {
    write_file(data / "cloud-device.json", json::write_pretty(Json{{"deviceToken", credential},
                                                                   {"organizationId", "org-1"},
                                                                   {"machineId", "machine-1"},
                                                                   {"dashboardUrl", url}}));
}

// The dashboard's answer to the device credential exchange.
inline Json device_token_reply(std::string const& token) {
    return {{"token", token},
            {"expiresAt", 99},
            {"organization", {{"id", "org-1"}, {"name", "Grace Church"}}},
            {"device", {{"machineId", "machine-1"}}}};
}

class FakeDashboard {
public:
    // Answers false (with a test failure) when the server does not come up in time.
    bool start(fs::path const& certificates) {
        set_scenario(Json::object());
        auto spawned = ChildProcess::spawn(
            {.program = "python3",
             .arguments = {(fs::path(QV_SOURCE_DIR) / "tests/dashboard/fake_dashboard.py").string(),
                           (certificates / "server.pem").string(), (certificates / "server.key").string(),
                           scenario_path(), log_path(), (m_folder / "port").string()},
             .timeout = std::chrono::seconds(5),
             .stdout_mode = Stdio::Null,
             .stderr_mode = Stdio::Inherit});
        if (!spawned) {
            ADD_FAILURE() << spawned.error().message;
            return false;
        }
        m_server.emplace(std::move(spawned).value());
        // Python's start on a busy two-core machine can take many seconds.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            auto port = read_file(m_folder / "port");
            if (!port.empty()) {
                m_port = port;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the fake dashboard did not start within 30 s";
        return false;
    }

    std::string base_url() const { return "https://127.0.0.1:" + m_port; }

    void set_scenario(Json const& scenario) {
        write_file(m_folder / "scenario.json", json::write_compact(scenario));
    }

    // Every request logged since the last call, oldest first. The log is never removed: a
    // request the server appended between a read and a removal would be lost, so this keeps
    // how far it has read and takes only whole lines.
    std::vector<Json> take_requests() {
        std::vector<Json> requests;
        auto const text = read_file(m_folder / "requests.log");
        auto const end = text.rfind('\n');
        if (end == std::string::npos || end + 1 <= m_taken) return requests;
        std::istringstream lines(text.substr(m_taken, end + 1 - m_taken));
        for (std::string line; std::getline(lines, line);) requests.push_back(json::parse(line).value());
        m_taken = end + 1;
        return requests;
    }

private:
    std::string scenario_path() const { return (m_folder / "scenario.json").string(); }
    std::string log_path() const { return (m_folder / "requests.log").string(); }

    TempFolder m_folder;
    std::optional<ChildProcess> m_server;  // stopped and reaped when the fixture goes
    std::string m_port;
    std::size_t m_taken = 0;  // bytes of requests.log already taken
};

}  // namespace qv::testing
