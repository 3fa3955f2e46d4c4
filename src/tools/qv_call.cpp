// qv-call: runs the headless start-up and one command through the dispatcher, for
// tests and diagnosis. Prints the JSON result on stdout, or the error sentence on
// stderr with exit code 1. It answers as the application would once running: it waits
// for the start-up's background work (the Bible index check) before the command, and
// for the command's own background work (a download, say) before it exits.
//
//   qv-call --data-dir DIR [--resource-dir DIR] COMMAND ['JSON-ARGS']
//   qv-call --data-dir DIR [--resource-dir DIR] --serve [--events NAME,NAME...]
//
// With --serve it reads one command a line from stdin ("COMMAND" or "COMMAND JSON-ARGS")
// and prints one line for each: the JSON result, or {"error": sentence}. The program,
// and a remote server a command switched on, stay alive until the input ends. With
// --events it also prints each console event of those names as it comes, as one line
// {"qv_event": name, "payload": value}.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.hpp"
#include "base/executors.hpp"
#include "base/panic_log.hpp"
#include "commands/dispatcher.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "json/json.hpp"

// The repository's resource folder (qv_call_resources.cpp, written by CMake).
char const* qv_call_default_resource_dir();

namespace {

constexpr int EXIT_USAGE = 2;
// Bounds of the waits for background work; a stuck task never keeps qv-call alive for ever.
constexpr auto START_UP_WORK_LIMIT = std::chrono::minutes(10);
constexpr auto COMMAND_WORK_LIMIT = std::chrono::minutes(30);

int usage(char const* message) {
    std::cerr << "qv-call: " << message << "\n"
              << "usage: qv-call --data-dir DIR [--resource-dir DIR] COMMAND ['JSON-ARGS']\n"
              << "       qv-call --data-dir DIR [--resource-dir DIR] --serve [--events NAME,NAME...]\n";
    return EXIT_USAGE;
}

// Ends the process once the log is on disk; background work has been waited for (or
// has run past its bound, and is dropped).
[[noreturn]] void finish(int code) {
    qv::flush_app_log(std::chrono::seconds(5));
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
}

// Answers and events come from different threads; each line is written whole.
std::mutex g_output_mutex;

void print_line(std::string const& line) {
    std::lock_guard lock(g_output_mutex);
    std::cout << line << std::endl;
}

// The events named in a comma-separated list, printed as they are emitted.
qv::Subscription print_events(std::string const& names) {
    std::vector<std::string> wanted;
    for (std::size_t start = 0; start <= names.size();) {
        auto const comma = std::min(names.find(',', start), names.size());
        if (comma > start) wanted.push_back(names.substr(start, comma - start));
        start = comma + 1;
    }
    return qv::event_bus().subscribe([wanted](std::string_view name, qv::Json const& payload) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) return;
        print_line(qv::json::write_compact(qv::Json{{"qv_event", std::string(name)}, {"payload", payload}}));
    });
}

// One command a line until stdin ends; every answer is one line, flushed at once.
void serve_lines(qv::Dispatcher& dispatcher) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        auto const space = line.find(' ');
        auto const name = line.substr(0, space);
        auto parsed = qv::json::parse(space == std::string::npos ? std::string_view("{}")
                                                                 : std::string_view(line).substr(space + 1));
        auto result = parsed ? dispatcher.call(qv::CommandCall(name, std::move(*parsed), qv::Caller{"main"}))
                             : qv::Result<qv::Reply>(parsed.error());
        if (result) {
            print_line(result->text());
        } else {
            print_line(qv::json::write_compact(qv::Json{{"error", result.error().message}}));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> data_dir;
    std::optional<std::filesystem::path> resource_dir;
    std::optional<std::string> command;
    std::optional<std::string> arguments;
    bool serve = false;
    std::optional<std::string> events;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (argument == "--serve") {
            serve = true;
        } else if (argument == "--events") {
            if (index + 1 >= argc) return usage("--events is missing its names");
            events = std::string(argv[++index]);
        } else if (argument == "--data-dir" || argument == "--resource-dir") {
            if (index + 1 >= argc) return usage("an option is missing its folder");
            (argument == "--data-dir" ? data_dir : resource_dir) = std::filesystem::path(argv[++index]);
        } else if (!command) {
            command = std::string(argument);
        } else if (!arguments) {
            arguments = std::string(argument);
        } else {
            return usage("too many arguments");
        }
    }
    if (!data_dir) return usage("--data-dir is required (a test never uses the real data folder)");
    if (!command && !serve) return usage("no command was named");
    if (command && serve) return usage("--serve reads its commands from stdin");
    if (events && !serve) return usage("--events needs --serve");

    auto parsed = qv::json::parse(arguments.value_or("{}"));
    if (!parsed) {
        std::cerr << parsed.error().message << "\n";
        return 1;
    }

    qv::set_log_folder(std::filesystem::absolute(*data_dir) / "logs");
    qv::install_panic_hooks();

    if (!resource_dir && !std::getenv("QUORVANE_RESOURCE_DIR") &&
        std::filesystem::is_directory(qv_call_default_resource_dir())) {
        resource_dir = std::filesystem::path(qv_call_default_resource_dir());
    }

    auto state = qv::run_headless_setup({.resource_dir = resource_dir, .data_dir = data_dir});
    if (!state) {
        std::cerr << state.error().message << "\n";
        finish(1);
    }

    auto& executors = *(*state)->executors;
    if (!executors.wait_idle(START_UP_WORK_LIMIT)) {
        std::cerr << "qv-call: the start-up's background work is still running; answering anyway\n";
    }
    qv::Dispatcher dispatcher((*state)->executors);
    dispatcher.register_state(*state);
    if (serve) {
        qv::Subscription printed;
        if (events) printed = print_events(*events);
        serve_lines(dispatcher);
        finish(0);
    }
    auto result = dispatcher.call(qv::CommandCall(*command, std::move(*parsed), qv::Caller{"main"}));
    if (!executors.wait_idle(COMMAND_WORK_LIMIT)) {
        std::cerr << "qv-call: the command's background work is still running; ending it\n";
    }
    if (!result) {
        std::cerr << result.error().message << "\n";
        finish(1);
    }
    std::cout << result->text() << "\n";
    finish(0);
}
