// Killing a process in the middle of its outputs.json saves, a thousand times, never
// leaves a file that does not read in full.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "../support/temp_folder.hpp"
#include "output/outputs_file.hpp"

extern char** environ;

namespace qv {
namespace {

// Starts the save loop and waits for its "ready" line; answers the pid.
pid_t start_save_loop(std::filesystem::path const& data_dir) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::string program = QV_OUTPUT_SAVE_LOOP_PROGRAM;
    std::string folder = data_dir.string();
    char* arguments[] = {program.data(), folder.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return -1;
    }
    char line[16] = {};
    ssize_t got = read(pipe_fds[0], line, sizeof line - 1);
    close(pipe_fds[0]);
    if (got <= 0 || std::string(line, static_cast<size_t>(got)) != "ready\n") {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST(OutputsSaveLoop, killing_the_process_mid_save_never_leaves_an_unreadable_file) {
    testing::TempFolder dir;
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> delay_us(200, 8000);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        pid_t pid = start_save_loop(dir.path());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended by itself with " << WEXITSTATUS(status);

        auto text = testing::read_file(dir / OUTPUTS_FILE);
        if (text.empty()) continue;  // killed before its first save
        auto configs = read_output_configs_text(text);
        ASSERT_TRUE(configs) << configs.error().message;
        auto box = SecretBox::open(dir.path());
        ASSERT_TRUE(box);
        auto loaded = load_outputs_file(dir.path(), &*box);
        ASSERT_TRUE(loaded.notices.empty()) << loaded.notices.front();
    }
}

}  // namespace
}  // namespace qv
