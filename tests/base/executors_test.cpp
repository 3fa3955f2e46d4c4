#include "base/executors.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../support/temp_folder.hpp"
#include "base/panic_log.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

using testing::read_file;
using testing::TempFolder;

class ExecutorsTest : public ::testing::Test {
protected:
    void SetUp() override { set_log_folder(m_folder / "logs"); }
    std::string panic_log() const { return read_file(m_folder / "logs" / "panic.log"); }

    TempFolder m_folder;
};

TEST_F(ExecutorsTest, a_throwing_task_is_logged_and_the_threads_go_on) {
    struct Case {
        char const* name;
        void (Executors::*post)(std::function<void()>);
        char const* record;
    };
    Case const cases[] = {
        {"async", &Executors::post_async, "PANIC: an async task failed: async boom (at "},
        {"blocking", &Executors::post_blocking, "PANIC: a blocking task failed: blocking boom (at "},
    };
    // One thread each, so the task after the fault runs on the very thread that threw.
    Executors executors({.async_threads = 1, .blocking_threads = 1});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = std::string(c.name) + " boom";
        (executors.*c.post)([message] { throw std::runtime_error(message); });
        std::promise<void> ran;
        (executors.*c.post)([&] { ran.set_value(); });
        ASSERT_EQ(ran.get_future().wait_for(20s), std::future_status::ready);
        EXPECT_NE(panic_log().find(c.record), std::string::npos) << panic_log();
    }
}

TEST_F(ExecutorsTest, a_handler_posted_straight_to_the_io_context_cannot_stop_it) {
    Executors executors({.async_threads = 1});
    boost::asio::post(executors.io_context(), [] { throw 42; });
    std::promise<void> ran;
    boost::asio::post(executors.io_context(), [&] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_NE(panic_log().find("an async task failed: unknown panic payload"), std::string::npos);
}

TEST_F(ExecutorsTest, async_and_blocking_work_run_off_the_calling_thread) {
    Executors executors;
    std::promise<std::thread::id> async_thread, blocking_thread;
    executors.post_async([&] { async_thread.set_value(std::this_thread::get_id()); });
    executors.post_blocking([&] { blocking_thread.set_value(std::this_thread::get_id()); });
    EXPECT_NE(async_thread.get_future().get(), std::this_thread::get_id());
    EXPECT_NE(blocking_thread.get_future().get(), std::this_thread::get_id());
}

TEST_F(ExecutorsTest, wait_idle_lasts_until_every_task_and_its_follow_ups_have_run) {
    Executors executors({.async_threads = 2, .blocking_threads = 2});
    EXPECT_TRUE(executors.wait_idle(0ms));  // nothing posted

    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> finished = 0;
    // A blocking task that, once released, hands a follow-up to the async threads, which in
    // turn posts one more blocking task: idle only after the last of them.
    executors.post_blocking([&, released] {
        released.wait();
        executors.post_async([&] {
            executors.post_blocking([&] {
                std::this_thread::sleep_for(20ms);
                ++finished;
            });
            ++finished;
        });
        ++finished;
    });
    executors.post_async([&] { throw std::runtime_error("a task that fails still counts as done"); });
    EXPECT_FALSE(executors.wait_idle(50ms));
    release.set_value();
    EXPECT_TRUE(executors.wait_idle(20s));
    EXPECT_EQ(finished.load(), 3);
}

// A thread held to some of the cores counts only those: the theme models and the blocking
// pool size themselves by it, and a count of the whole machine puts several spinning threads
// on each core of a program held to two.
TEST(UsableProcessors, count_only_the_cores_the_thread_may_run_on) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed)) cores.push_back(core);
    ASSERT_FALSE(cores.empty());
    for (std::size_t held : {std::size_t{1}, std::min<std::size_t>(2, cores.size()), cores.size()}) {
        unsigned counted = 0;
        // A thread of its own, so the test's thread keeps its cores whatever happens.
        std::thread([&] {
            cpu_set_t chosen;
            CPU_ZERO(&chosen);
            for (std::size_t i = 0; i < held; ++i) CPU_SET(cores[i], &chosen);
            if (sched_setaffinity(0, sizeof chosen, &chosen) == 0) counted = usable_processors();
        }).join();
        EXPECT_EQ(counted, held) << "held to " << held << " of " << cores.size() << " cores";
    }
}

}  // namespace
}  // namespace qv
