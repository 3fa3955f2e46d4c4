// Killing a process in the middle of its saves, again and again, never leaves
// a recovery file or a settings record that cannot be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "store/recovery_file.hpp"
#include "store/settings_store.hpp"
#include "store/store_startup.hpp"
#include "store_test_support.hpp"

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
    std::string program = QV_SAVE_LOOP_PROGRAM;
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

TEST(SaveLoop, killing_the_process_mid_save_never_leaves_an_unreadable_file) {
    testing_support::TempFolder dir;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_ms(2, 40);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        pid_t pid = start_save_loop(dir.path());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended by itself with " << WEXITSTATUS(status);

        auto recovery = load_recovery(dir.path());
        ASSERT_TRUE(recovery) << recovery.error().message;
        if (!recovery->is_null()) {
            EXPECT_TRUE(read_active_service_id(dir.path()).has_value());
        }
        auto store = open_media_schedule_store_at_start(dir.path());
        ASSERT_TRUE(store);
        ASSERT_FALSE((*store)->is_temporary());
        auto settings = load_settings(**store);
        ASSERT_TRUE(settings) << settings.error().message;
        EXPECT_TRUE((*store)->startup_notices().empty()) << (*store)->startup_notices()[0];
    }
}

}  // namespace
}  // namespace qv
