// Killing a process in the middle of its saves, again and again, never leaves
// a recovery file or a settings record that cannot be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "../support/save_loop_child.hpp"
#include "../support/test_paths.hpp"
#include "store/recovery_file.hpp"
#include "store/settings_store.hpp"
#include "store/store_startup.hpp"
#include "store_test_support.hpp"

namespace qv {
namespace {

// Starts the save loop as a separate process, kills it after a random 2 to 40 ms and then reads
// both the recovery file and the settings, a hundred times over. All rounds share one folder, so
// each child starts from what the last kill left.
TEST(SaveLoop, killing_the_process_mid_save_never_leaves_an_unreadable_file) {
    testing_support::TempFolder dir;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_ms(2, 40);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        pid_t pid =
            qv::testing::start_save_loop(testing_support::built_program(QV_SAVE_LOOP_IN_TREE), dir.path());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is gone before its files are opened here.
        waitpid(pid, &status, 0);
        // A child that exits by itself was not killed in mid-save; its code tells which step
        // failed, such as 4 for the recovery file and 5 for the settings.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended by itself with " << WEXITSTATUS(status);

        auto recovery = load_recovery(dir.path());
        ASSERT_TRUE(recovery) << recovery.error().message;
        // Null is accepted because the kill can come before the first save is complete.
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
