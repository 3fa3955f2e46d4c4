// Killing a process in the middle of its outputs.json saves, a thousand times, never
// leaves a file that does not read in full.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "../support/save_loop_child.hpp"
#include "../support/temp_folder.hpp"
#include "../support/test_paths.hpp"
#include "output/outputs_file.hpp"

namespace qv {
namespace {

TEST(OutputsSaveLoop, killing_the_process_mid_save_never_leaves_an_unreadable_file) {
    testing::TempFolder dir;
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> delay_us(200, 8000);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        pid_t pid = qv::testing::start_save_loop(testing_support::built_program(QV_OUTPUT_SAVE_LOOP_IN_TREE),
                                                 dir.path());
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
