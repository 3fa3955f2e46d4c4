// The fixture of the listening-session tests: a data folder with the gateway token, the
// real KJV, an in-memory application database, the program's threads, the fake gateway
// and the events of the process-wide bus; commands run through the command table.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "../assistant/env_override.hpp"
#include "../assistant/fake_gateway.hpp"
#include "../assistant_detection/detection_fixtures.hpp"
#include "app/app_state.hpp"
#include "assistant/session/ai_session_registry.hpp"
#include "assistant/session/transcription_settings.hpp"
#include "base/executors.hpp"
#include "commands/command_table.hpp"
#include "event_log.hpp"
#include "events/event_names.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "store/device_credentials.hpp"
#include "store/live_settings.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv::testing {

using namespace std::chrono_literals;

// Tests drive the program as a window does: a command goes through the command table, and its
// effects are read from three places, the events on the bus, what the fake gateway recorded and
// the saved session rows. SetUp builds the state and installs the token. A test then calls
// start_gateway, which gives the fake that same token and redirects the gateway address to it, and
// only after that ai_start. TearDown stops whatever session is left.
inline constexpr char const* TOKEN = "tok-5e1b.gateway";
// Compared exactly with the verse text of a suggestion, so punctuation and spacing must match the
// built KJV.
inline constexpr char const* JOHN_3_16_KJV =
    "For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should "
    "not perish, but have everlasting life.";

// The extra brace pair makes "alternatives" an array of one object. For "John 3:16" and 0.9 the
// channel is {"alternatives":[{"confidence":0.9,"transcript":"John 3:16"}]}.
inline std::string deepgram_final(std::string const& text, double confidence) {
    return json::write_compact(
        Json{{"type", "Results"},
             {"is_final", true},
             {"channel", {{"alternatives", {{{"transcript", text}, {"confidence", confidence}}}}}}});
}

// Shared by the tests and const; a test that needs another device copies it first.
inline Json const START = {{"audioDevice", "Test tone"}, {"version", "KJV"}, {"mode", "service"}};

// Runs a command through the command table, as a window of this machine would.
inline Result<Json> call_command(AppState& state, std::string const& name, Json args) {
    auto const* entry = find_command(command_table(), name);
    if (!entry) return Error::not_found("no command " + name);
    // A refusal by the command returns here as the error; only a successful reply is parsed, and
    // the text null becomes a JSON null.
    auto reply = TRY(run_command(*entry, state, CommandCall(name, std::move(args))));
    return json::parse(reply.text());
}

// The error sentence of a command, or "<ok>".
inline std::string command_error(AppState& state, std::string const& name, Json args) {
    // Success gets a text of its own, so one string comparison covers both a refusal and its
    // absence.
    auto result = call_command(state, name, std::move(args));
    return result ? "<ok>" : result.error().message;
}

class AiSession : public ::testing::Test {
protected:
    void SetUp() override {
        bible = qv::testing::real_bible();
        // Skipping leaves SetUp before the executors exist, and TearDown still runs; that is why
        // it tests the pointer.
        if (!bible) GTEST_SKIP() << "the real Bibles are not built";
        state.data_dir = data.path();
        state.bible = bible;
        state.store = MUST(open_memory_store(state.data_dir));
        state.executors = std::make_shared<Executors>();
        ASSERT_TRUE(DeviceCredentials(data.path()).install_gateway_token(TOKEN).ok());
    }

    void TearDown() override {
        // Never leave a session behind for the next test.
        if (state.executors) {
            // Also runs after tests that already stopped: a stop without a session succeeds with
            // null.
            EXPECT_TRUE(call("ai_stop", Json::object()));
        }
    }

    bool start_gateway(Json scenario) {
        scenario["token"] = TOKEN;
        if (!gateway.start(std::move(scenario))) return false;
        // Set only once the fake runs; a failed start leaves the address as it was.
        address.emplace(gateway.base_url());
        return true;
    }

    bool wait_for_listening() {
        return events
            .wait_for(
                events::AI_SCRIPTURE_STATUS, [](Json const& s) { return s["state"] == "listening"; },
                "the listening status")
            .has_value();
    }

    // ai_start with the test tone and the KJV, then the "listening" status.
    bool start_listening() {
        auto started = call("ai_start", START);
        // A refused start is reported with its sentence and skips the wait; the false result lets
        // the caller's ASSERT end the test.
        if (!started) ADD_FAILURE() << started.error().message;
        return started && wait_for_listening();
    }

    Result<Json> call(std::string const& name, Json args) {
        return call_command(state, name, std::move(args));
    }
    std::string error_of(std::string const& name, Json args) {
        return command_error(state, name, std::move(args));
    }

    void set_retention(bool retention, bool sync) {
        // Copies the current settings and changes two fields, so the replace keeps the others.
        auto settings = state.store->live_settings().current();
        settings.transcript_retention_enabled = retention;
        settings.transcript_sync_enabled = sync;
        state.store->live_settings().replace(settings);
    }

    std::optional<Json> stored_session(std::string const& id) {
        auto text = load_document(state.store->db(), DocumentTable::AiScriptureSessions, id);
        // The first check is for a failed read, the second for a missing row; both give nullopt.
        if (!text || !*text) return std::nullopt;
        return json::parse(**text).value();
    }

    std::size_t stored_session_count() {
        auto rows = load_documents(state.store->db(), DocumentTable::AiScriptureSessions);
        return rows ? rows->size() : 0;
    }

    std::uint64_t audio_total() {
        std::uint64_t total = 0;
        // "total" is a running sum, so the last event holds the answer: chunks of 3200 and 3200
        // carry 3200 and 6400, giving 6400. Without audio it stays 0.
        for (auto const& event : gateway.events_named("binary")) total = event["total"].get<std::uint64_t>();
        return total;
    }

    // Declared first and so destroyed last: the folder outlives the state that points into it.
    TempFolder data;
    std::shared_ptr<BibleStore> bible;
    AppState state;
    FakeGateway gateway;
    // Declared after the gateway, so the override ends before the fake it points to.
    std::optional<GatewayOverride> address;
    EventLog events;
};

}  // namespace qv::testing
