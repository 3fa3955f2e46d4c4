// Starts a save-loop child program (one that writes a store again and again and prints
// "ready" once it has begun) for the kill-in-a-loop tests, which kill it mid-save and
// check that what it left on disk still reads.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace qv::testing {

// Answers the child's pid once it said "ready", or -1 when it could not start.
inline pid_t start_save_loop(std::string program, std::filesystem::path const& data_dir) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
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

}  // namespace qv::testing
