/*
 * Runs a Dispatcher over a small table of test commands and checks the reply text or error
 * sentence that each call ends in. The handlers echo, fail, throw, stall or break their declared
 * contract, and the tests reach them by name through call, which waits for the answer, or
 * dispatch, which hands it to a callback. Two globals link handlers and tests: one records the
 * thread that echo ran on, the other holds slow back until a test lets it go. The last two tests
 * build their own dispatcher to control when the state is registered and when the executors stop.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "base/executors.hpp"
#include "base/panic_log.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TempFolder;

// Written by echo, possibly on an async thread, and read by the test thread, hence atomic.
std::atomic<std::thread::id> g_body_thread;

// Takes the arguments as a free value, so it accepts whatever the call carries and suits both the
// inline and the async rows.
Result<Reply> echo(AppState&, CommandCall const& call) {
    g_body_thread = std::this_thread::get_id();
    return Reply::of(call.args());
}

// An absent threshold and a null one both read as empty and are written back as null. The field is
// unsigned, so -1 is refused as a bad value, not as a bad type.
struct ReadVerseArgs {
    std::string verse;
    std::optional<std::uint32_t> threshold;
};

// The order of the fields here is the order of the members in the answer's text. The table is
// built on the first call and lives until the program ends, so the returned reference stays valid.
json::TypeOps const& json_ops(json::Tag<ReadVerseArgs>) {
    static json::TypeOps const ops =
        json::record<ReadVerseArgs>("ReadVerseArgs", {
                                                         json::field("verse", &ReadVerseArgs::verse),
                                                         json::field("threshold", &ReadVerseArgs::threshold),
                                                     });
    return ops;
}

// Answers its arguments record, written in its key order.
Result<Reply> read_verse(AppState&, CommandCall const& call) {
    return Reply::of(TRY(call.args<ReadVerseArgs>()));
}

// Reads and answers other types than its row declares.
Result<Reply> reads_undeclared(AppState&, CommandCall const& call) {
    TRY(call.args<ReadVerseArgs>());
    return Reply::null();
}
Result<Reply> answers_undeclared(AppState&, CommandCall const&) { return Reply::of(std::string("text")); }

// The exception's text is looked for in panic.log; the caller gets a general sentence without it.
Result<Reply> throws(AppState&, CommandCall const&) { throw std::runtime_error("handler bug"); }

// Answers a free value rather than a record.
Result<Reply> answers_a_value(AppState&, CommandCall const&) {
    return Reply::of(Json{{"zeta", 1}, {"alpha", 0.5}});
}

Result<Reply> fails(AppState&, CommandCall const&) { return Error::not_found("No song has the id \"42\"."); }

// Shared by the whole process, so a test that uses slow must clear it first and set it again
// afterwards. Left false, the body would loop on and the executors could not finish their threads.
std::atomic<bool> g_slow_released{false};

Result<Reply> slow(AppState&, CommandCall const&) {
    while (!g_slow_released) std::this_thread::sleep_for(1ms);
    return Reply::null();
}

// Never looks at its arguments, so it answers even when they are an array.
Result<Reply> state_only(AppState& state, CommandCall const&) { return Reply::of(state.data_dir.string()); }

// The rows stand in name order, as the program's own table must. A row without a contract is not
// checked; one with a contract is held to the argument and result types it names.
constexpr CommandEntry TEST_COMMANDS[] = {
    {"answers_a_value", Mode::Inline, answers_a_value, "Answers a generic value."},
    {"answers_undeclared", Mode::Inline, answers_undeclared, "Answers text where it declares nothing.",
     contract<NoArgs>()},
    {"echo_async", Mode::Async, echo, "Answers its arguments on the async threads."},
    {"echo_inline", Mode::Inline, echo, "Answers its arguments on the caller's thread."},
    {"fails", Mode::Async, fails, "Answers a sentence."},
    {"get_settings", Mode::Async, echo, "Stands in for a real command name."},
    {"read_verse", Mode::Inline, read_verse, "Reads a required and an optional argument.",
     contract<ReadVerseArgs, ReadVerseArgs>()},
    {"read_verse_undeclared", Mode::Inline, read_verse, "Reads arguments under a row without a contract."},
    {"reads_undeclared", Mode::Inline, reads_undeclared, "Reads arguments it does not declare.",
     contract<NoArgs>()},
    {"slow", Mode::Async, slow, "Waits until the test releases it."},
    {"state_only", Mode::Inline, state_only, "Needs only the shared state."},
    {"throws_async", Mode::Async, throws, "Throws on the async threads."},
    {"throws_inline", Mode::Inline, throws, "Throws on the caller's thread."},
};

// Gives each test fresh executors, a registered state and a log folder of its own. m_executors
// must stay declared before m_dispatcher, which is constructed from it; m_folder comes first and
// so is destroyed last.
class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() : m_executors(std::make_shared<Executors>()), m_dispatcher(m_executors, TEST_COMMANDS) {
        set_log_folder(m_folder / "logs");
        auto state = std::make_shared<AppState>();
        state->data_dir = "/data";
        m_dispatcher.register_state(state);
    }

    TempFolder m_folder;
    std::shared_ptr<Executors> m_executors;
    Dispatcher m_dispatcher;
};

TEST_F(DispatcherTest, answers_each_call_with_its_value_or_sentence) {
    // A set value means that the call must succeed with it; otherwise error is the complete
    // sentence expected.
    struct Case {
        char const* name;
        CommandCall call;
        std::optional<Json> value;
        std::string error;
    };
    // Names match exactly: the blank in "get_settings " is part of the name, which is why its
    // sentence shows two spaces. Arguments that are an array are reported like an object without
    // the key, while a bytes payload has a sentence of its own.
    Case const cases[] = {
        {"inline value", CommandCall("echo_inline", Json{{"a", 1}}), Json{{"a", 1}}, ""},
        {"async value", CommandCall("echo_async", Json{{"b", 2}}), Json{{"b", 2}}, ""},
        {"body sentence", CommandCall("fails", Json::object()), std::nullopt, "No song has the id \"42\"."},
        {"letter case differs", CommandCall("Get_Settings", Json::object()), std::nullopt,
         "Command Get_Settings not found"},
        {"trailing blank", CommandCall("get_settings ", Json::object()), std::nullopt,
         "Command get_settings  not found"},
        {"unknown", CommandCall("nope", Json::object()), std::nullopt, "Command nope not found"},
        {"required and optional", CommandCall("read_verse", Json{{"verse", "John 3:16"}, {"threshold", 80}}),
         Json{{"verse", "John 3:16"}, {"threshold", 80}}, ""},
        {"optional absent", CommandCall("read_verse", Json{{"verse", "v"}}),
         Json{{"verse", "v"}, {"threshold", nullptr}}, ""},
        {"optional null", CommandCall("read_verse", Json{{"verse", "v"}, {"threshold", nullptr}}),
         Json{{"verse", "v"}, {"threshold", nullptr}}, ""},
        {"unknown members are ignored", CommandCall("read_verse", Json{{"verse", "v"}, {"extra", true}}),
         Json{{"verse", "v"}, {"threshold", nullptr}}, ""},
        {"required missing", CommandCall("read_verse", Json::object()), std::nullopt,
         "invalid args `verse` for command `read_verse`: command read_verse missing required key verse"},
        {"arguments not an object", CommandCall("read_verse", Json::array({"v"})), std::nullopt,
         "invalid args `verse` for command `read_verse`: command read_verse missing required key verse"},
        {"bytes payload", CommandCall::with_bytes_payload("read_verse", "raw"), std::nullopt,
         "invalid args `verse` for command `read_verse`: command read_verse expected a value for key verse "
         "but the "
         "IPC call used a bytes payload"},
        {"state-only command takes any arguments", CommandCall("state_only", Json::array()), Json("/data"),
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = m_dispatcher.call(c.call);
        if (c.value) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            // Compared as parsed JSON, so the order of members does not count here; the next two
            // tests pin the text itself.
            EXPECT_EQ(json::parse(result->text()).value(), *c.value);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message, c.error);
        }
    }
}

TEST_F(DispatcherTest, the_answer_is_the_text_written_from_the_record) {
    // Threshold comes first both in this call and in the alphabet, so an answer that starts with
    // verse can only take its order from the record.
    auto result = m_dispatcher.call(CommandCall("read_verse", Json{{"threshold", 80}, {"verse", "v"}}));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->text(), R"({"verse":"v","threshold":80})");
}

TEST_F(DispatcherTest, a_free_value_is_written_in_byte_order) {
    // The handler lists zeta before alpha, so the sorted text shows that the order in which
    // members were given is not kept.
    auto result = m_dispatcher.call(CommandCall("answers_a_value", Json::object()));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->text(), R"({"alpha":0.5,"zeta":1})");
}

TEST_F(DispatcherTest, a_row_without_a_contract_is_not_checked) {
    // Runs the same handler as read_verse; what differs is that its row declares nothing.
    auto result = m_dispatcher.call(CommandCall("read_verse_undeclared", Json{{"verse", "v"}}));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->text(), R"({"verse":"v","threshold":null})");
}

TEST_F(DispatcherTest, a_handler_that_breaks_its_contract_is_answered_with_a_fault) {
    for (char const* command : {"reads_undeclared", "answers_undeclared"}) {
        SCOPED_TRACE(command);
        // The verse is valid for ReadVerseArgs, so the fault comes from the contract and not from
        // a failed read.
        auto result = m_dispatcher.call(CommandCall(command, Json{{"verse", "v"}}));
        ASSERT_FALSE(result.ok());
        std::string const what =
            std::string(command) == "reads_undeclared" ? "reads arguments" : "answers a result";
        EXPECT_EQ(result.error().message, "The command " + std::string(command) +
                                              " failed because of an internal fault: it " + what +
                                              " other than its table row declares.");
    }
}

TEST_F(DispatcherTest, a_wrong_type_is_wrapped_with_the_readers_message) {
    struct Case {
        char const* name;
        Json args;
        std::string prefix;
    };
    // 5 and "many" are of the wrong JSON type. -1 is a number but does not fit the unsigned
    // threshold, so its message says value instead of type.
    Case const cases[] = {
        {"required", Json{{"verse", 5}}, "invalid args `verse` for command `read_verse`: invalid type"},
        {"optional", Json{{"verse", "v"}, {"threshold", "many"}},
         "invalid args `threshold` for command `read_verse`: invalid type"},
        {"optional negative", Json{{"verse", "v"}, {"threshold", -1}},
         "invalid args `threshold` for command `read_verse`: invalid value"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = m_dispatcher.call(CommandCall("read_verse", c.args));
        ASSERT_FALSE(result.ok());
        // Only the start is compared, up to the kind of error; the rest of the reader's wording
        // may change without failing the test.
        EXPECT_EQ(result.error().message.substr(0, c.prefix.size()), c.prefix) << result.error().message;
    }
}

TEST_F(DispatcherTest, inline_bodies_run_on_the_caller_and_async_ones_elsewhere) {
    bool answered = false;
    // The callback writes to a local without any lock, which is sound because an inline command is
    // answered on this thread, inside dispatch.
    m_dispatcher.dispatch(CommandCall("echo_inline", Json::object()),
                          [&](Result<Reply>) { answered = true; });
    EXPECT_TRUE(answered);  // answered before dispatch returned
    EXPECT_EQ(g_body_thread.load(), std::this_thread::get_id());

    // call returns after echo has answered, and echo stores its thread before answering, so the
    // load below sees the async thread and not the value of the inline call.
    ASSERT_TRUE(m_dispatcher.call(CommandCall("echo_async", Json::object())).ok());
    EXPECT_NE(g_body_thread.load(), std::this_thread::get_id());
}

TEST_F(DispatcherTest, a_throwing_body_is_contained_answered_and_logged) {
    for (char const* command : {"throws_inline", "throws_async"}) {
        SCOPED_TRACE(command);
        auto result = m_dispatcher.call(CommandCall(command, Json::object()));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message,
                  "The command " + std::string(command) +
                      " failed because of an internal fault; details are in panic.log.");
        // Read straight after the answer, so the entry must be in the file before the caller is
        // answered. The search includes the command's name, so the entry of the inline round
        // cannot pass for the async one.
        auto panic = read_file(m_folder / "logs" / "panic.log");
        EXPECT_NE(panic.find("PANIC: command " + std::string(command) + " failed: handler bug (at "),
                  std::string::npos)
            << panic;
    }
    // The dispatcher and its threads still work afterwards.
    EXPECT_TRUE(m_dispatcher.call(CommandCall("echo_async", Json::object())).ok());
}

TEST_F(DispatcherTest, every_request_is_answered_exactly_once) {
    constexpr int REQUESTS = 400;
    // The mix covers inline and async successes, an error sentence, a throw and an unknown name.
    // With empty arguments read_verse fails on its missing verse. Request 10, for example, gets 10
    // % 6 = 4 and so goes to nope.
    char const* commands[] = {"echo_async", "echo_inline", "fails", "throws_async", "nope", "read_verse"};
    // Callbacks run on this thread and on the async ones, so the counts are atomic.
    std::vector<std::atomic<int>> answers(REQUESTS);
    std::promise<void> all_answered;
    std::atomic<int> remaining{REQUESTS};
    for (int request = 0; request < REQUESTS; ++request) {
        m_dispatcher.dispatch(CommandCall(commands[request % 6], Json::object()),
                              [&, request](Result<Reply>) {
                                  answers[static_cast<std::size_t>(request)]++;
                                  // The counter passes zero once, so the promise is set once even
                                  // if some request were answered twice; the counts per request
                                  // would show that.
                                  if (--remaining == 0) all_answered.set_value();
                              });
    }
    ASSERT_EQ(all_answered.get_future().wait_for(10s), std::future_status::ready);
    // A surplus answer could still arrive after the promise is set, so the counts are read once no
    // async thread is left to add to them.
    m_executors.reset();  // waits for the async threads to finish
    for (int request = 0; request < REQUESTS; ++request)
        EXPECT_EQ(answers[static_cast<std::size_t>(request)].load(), 1);
}

TEST_F(DispatcherTest, a_synchronous_call_waits_only_so_long) {
    g_slow_released = false;
    auto result = m_dispatcher.call(CommandCall("slow", Json::object()), 50ms);
    // Set before the checks, because a failing ASSERT leaves the test at once and slow would then
    // keep its thread.
    g_slow_released = true;
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "The command slow did not answer within 50 ms.");
}

TEST(Dispatcher, answers_before_the_state_is_registered) {
    // register_state is deliberately left out; the call must end in a sentence and not reach the
    // handler without a state.
    Dispatcher dispatcher(std::make_shared<Executors>(), TEST_COMMANDS);
    auto result = dispatcher.call(CommandCall("state_only", Json::object()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message,
              "command state_only needs `state`, but the shared state is not registered yet");
}

TEST(Dispatcher, a_request_dropped_at_shutdown_is_still_answered) {
    // With a single async thread, one blocked task is enough to keep every later request in the
    // queue.
    auto executors = std::make_shared<Executors>(ExecutorsOptions{.async_threads = 1});
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> blocking;
    executors->post_async([&, released] {
        blocking.set_value();
        released.wait();
    });
    // Waits until the task occupies the thread; otherwise the order of the two tasks would not be
    // certain to hold echo_async back.
    blocking.get_future().wait();

    // Declared outside the block below so that the callback can still write to it after the
    // dispatcher has been destroyed.
    std::vector<std::string> answers;
    {
        Dispatcher dispatcher(executors, TEST_COMMANDS);
        dispatcher.register_state(std::make_shared<AppState>());
        dispatcher.dispatch(CommandCall("echo_async", Json::object()), [&](Result<Reply> result) {
            answers.push_back(result ? "value" : result.error().message);
        });
    }
    // The executors stay alive until the blocked task is released, so polling them
    // here is safe; release only once the stop has begun.
    Executors* stopping = executors.get();
    // reset waits for the blocked task, which this thread has yet to release, so calling it here
    // directly would deadlock.
    std::thread stopper([&] { executors.reset(); });
    while (!stopping->io_context().stopped()) std::this_thread::sleep_for(1ms);
    // Released any earlier, the thread could pick up the queued echo_async and answer "value" in
    // place of the shutdown sentence.
    release.set_value();
    stopper.join();
    // The join above comes first, so the callback's write is complete; a vector of exactly one
    // entry also rules out a second answer.
    EXPECT_EQ(answers,
              std::vector<std::string>{
                  "The command echo_async was dropped before it ran because the program is stopping."});
}

}  // namespace
}  // namespace qv
