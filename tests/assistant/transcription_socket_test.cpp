// The transcription connection against the fake gateway: the upgrade and its bearer
// header, ws and wss (trusting the test authority through SSL_CERT_FILE), refusals and
// time-outs that leave nothing open and never show the token, the stop signal, audio
// from a stand-in feed arriving one message per read, the service's messages coming
// back through the providers' decoders, and the close messages of both formats.
#include <gtest/gtest.h>

#include "assistant/transcription/transcription_provider.hpp"
#include "base/panic_log.hpp"
#include "env_override.hpp"
#include "events/app_log.hpp"
#include "socket_test_support.hpp"
#include "store/device_credentials.hpp"

namespace qv::assistant {
namespace {

using namespace std::chrono_literals;
using namespace assistant::testing;
using qv::testing::EnvOverride;
using qv::testing::FakeGateway;
using qv::testing::GatewayOverride;
using qv::testing::TempFolder;

// A test here starts a FakeGateway, points the client at it with a GatewayOverride and makes a
// connection attempt on an IoThread; connect_now blocks until there is an outcome string, which is
// "connected" when connected.socket can be used. What the service saw comes from the gateway's
// recorded events through wait_for and events_named, and what the client saw comes from the
// outcome and from read_next, which gives a message as text and a loss as "lost: " with its
// reason. The gateway has to be started before its address is asked for. Sockets are declared
// after the IoThread, so they are destroyed before it.
TEST(TranscriptionSocket, upgrade_carries_the_bearer_header_and_nothing_else) {
    FakeGateway gateway;
    ASSERT_TRUE(gateway.start(scenario()));
    // The extra slash at the end of the base address must not show up in the request: the path
    // below is still /v1/asr.
    GatewayOverride address(gateway.base_url() + "/");
    IoThread io;
    auto connected = connect_now(io, TOKEN);
    ASSERT_EQ(connected.outcome, "connected");

    auto upgrade = gateway.wait_for("upgrade");
    ASSERT_TRUE(upgrade);
    // This refers into the event held by upgrade, so upgrade has to stay alive as long as headers
    // is used.
    Json const& headers = (*upgrade)["headers"];
    EXPECT_EQ((*upgrade)["url"], "/v1/asr");
    EXPECT_EQ(headers["authorization"], std::string("Bearer ") + TOKEN);
    EXPECT_EQ(headers["host"], "127.0.0.1:" + gateway.port());
    EXPECT_EQ(headers["upgrade"], "websocket");
    EXPECT_EQ(headers["sec-websocket-version"], "13");
    EXPECT_FALSE(headers.contains("user-agent"));
    EXPECT_FALSE(headers.contains("sec-websocket-protocol"));
    // "upgrade" records the request and "open" the accepted connection; the refusal test sees the
    // first without the second.
    EXPECT_TRUE(gateway.wait_for("open"));
}

// One gateway with one certificate serves the three cases; only the host in the address and the
// authority the client trusts change. That way a failure in the last row can come only from the
// authority, since the same host connects in the first row.
TEST(TranscriptionSocket, wss_works_with_the_test_authority_and_fails_without_it) {
    TempFolder certificates;
    ASSERT_TRUE(qv::testing::make_gateway_certificates(certificates.path()));
    FakeGateway gateway;
    ASSERT_TRUE(gateway.start(tls_scenario(certificates.path())));
    IoThread io;
    struct TlsCase {
        char const* name;
        char const* host;
        char const* authority;  // the file SSL_CERT_FILE names
        bool connects;
    };
    // The failing case stays last. The descriptor count is compared only there, and what the first
    // attempts start and keep is by then part of the count taken before.
    TlsCase const cases[] = {
        {"by name, trusted", "localhost", "ca.pem", true},
        {"by address, trusted", "127.0.0.1", "ca.pem", true},
        {"by name, another authority", "localhost", "other-ca.pem", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable must be set before the attempt, because OpenSSL reads it when the default
        // trust store is loaded. Changing it between turns also shows that a store loaded for an
        // earlier connection is not reused: the last case would otherwise still trust ca.pem and
        // connect.
        EnvOverride trust("SSL_CERT_FILE", (certificates / c.authority).string());
        GatewayOverride address(gateway.base_url("https", c.host));
        std::size_t const before = settled_descriptors();
        auto result = connect_now(io, TOKEN);
        if (c.connects) {
            EXPECT_EQ(result.outcome, "connected");
        } else {
            EXPECT_TRUE(result.outcome.starts_with("Could not connect to the transcription service: "))
                << result.outcome;
            // This is OpenSSL's own wording. It tells a rejected certificate apart from a refused
            // port or a time-out, which would carry the same opening sentence.
            EXPECT_NE(result.outcome.find("certificate verify failed"), std::string::npos) << result.outcome;
            EXPECT_EQ(result.outcome.find(TOKEN), std::string::npos);
            // A failed handshake leaves nothing open (the resolver's own thread came up
            // in an earlier case).
            EXPECT_EQ(settled_descriptors(), before);
        }
    }
    // Two of the three cases connect. The third ends in the TLS handshake, before an HTTP request
    // can be sent, so it adds neither an "open" nor an "upgrade", and no bearer header went out to
    // a server that was not verified.
    EXPECT_EQ(gateway.events_named("open").size(), 2u);
    EXPECT_EQ(gateway.events_named("upgrade").size(), 2u);
}

// Two tokens are put in place, the gateway's through the credentials and the dashboard's through a
// file. After both kinds of refusal the log is searched for each of them, although only the
// gateway token is used to connect.
TEST(TranscriptionSocket, refused_upgrade_leaves_nothing_open_and_never_shows_a_token) {
    TempFolder data;
    set_log_folder(data / "logs");
    DeviceCredentials credentials(data.path());
    ASSERT_TRUE(credentials.install_gateway_token(TOKEN).ok());
    qv::testing::write_file(
        data / "cloud-device.json",
        R"({"deviceToken":"dash-7c1e","organizationId":"o","machineId":"m","dashboardUrl":"https://d"})");
    // This proves that the dashboard token was really read from the file. Without it, the log
    // search for that token at the end could pass just because nobody had loaded it.
    ASSERT_EQ(credentials.dashboard_token().value_or(""), "dash-7c1e");

    struct RefusalCase {
        char const* name;
        Json fault;
        char const* gateway_token;
    };
    // In the first row the tokens agree and the fault alone causes the refusal. In the second the
    // fault is a JSON null, so the refusal comes from the token: the client sends TOKEN while the
    // gateway expects "another-token". The client must give the same sentence for both.
    RefusalCase const cases[] = {
        {"the gateway refuses", {{"mode", "refuse"}}, TOKEN},
        {"the token is not the gateway's", nullptr, "another-token"},
    };
    IoThread io;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGateway gateway;
        Json config = scenario({{"fault", c.fault}});
        // This changes only what the gateway expects; the client goes on sending the token from
        // the credentials.
        config["token"] = c.gateway_token;
        ASSERT_TRUE(gateway.start(config));
        GatewayOverride address(gateway.base_url());
        // The first attempt starts the resolver's own thread and descriptors, which stay.
        (void)connect_now(io, credentials.gateway_token().value_or(""));
        std::size_t const before = settled_descriptors();
        auto result = connect_now(io, credentials.gateway_token().value_or(""));
        EXPECT_EQ(result.outcome,
                  "Could not connect to the transcription service: The WebSocket handshake was declined by "
                  "the remote "
                  "peer");
        EXPECT_EQ(settled_descriptors(), before);
        // The request did reach the gateway, so the refusal was its answer and not a failure on
        // the way there.
        EXPECT_TRUE(gateway.wait_for("upgrade"));
        EXPECT_TRUE(gateway.events_named("open").empty());
    }
    // Lines still waiting to be written would be missing from the file, and the searches below
    // would then pass without having looked at them.
    ASSERT_TRUE(flush_app_log(5s));
    std::string const log = qv::testing::read_file(data / "logs" / "app.log");
    EXPECT_EQ(log.find(TOKEN), std::string::npos);
    EXPECT_EQ(log.find("dash-7c1e"), std::string::npos);
    // The log folder lies inside data, so logging is taken off it before data goes out of scope.
    clear_log_folder();
}

// A carriage return and line feed end a header line in HTTP, so this token would add a header of
// its own to the request. It has to be rejected as a value, with a sentence that does not repeat
// it, and before a connection is opened.
TEST(TranscriptionSocket, token_with_a_line_break_fails_before_any_network_activity) {
    FakeGateway gateway;
    ASSERT_TRUE(gateway.start(scenario()));
    GatewayOverride address(gateway.base_url());
    IoThread io;
    auto result = connect_now(io, "tok\r\nX-Injected: yes");
    EXPECT_EQ(result.outcome, "Invalid Quorvane AI access token header");
    // A connection would have been logged by now.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(gateway.log_text(), "");
}

TEST(TranscriptionSocket, addresses_that_cannot_be_used_fail_to_start) {
    IoThread io;
    struct AddressCase {
        char const* override_value;
        char const* expected;
    };
    // No gateway runs here, because these addresses have to fail without one. The http row names
    // another computer and is stopped by the rule on unencrypted addresses. The last row gets past
    // that rule but is refused for its scheme, which is not recognised in upper case; that refusal
    // begins with "Could not connect" instead of "Could not start".
    AddressCase const cases[] = {
        {"", "Could not start the transcription connection: the address is not a valid URI"},
        {"http://gateway.example.org",
         "Could not start the transcription connection: The AI gateway address in QUORVANE_AI_GATEWAY_URL "
         "must start "
         "with https:// or wss:// unless it names this computer, so that the access token is never sent "
         "unencrypted."},
        {"HTTPS://127.0.0.1:9",
         "Could not connect to the transcription service: the address scheme is not supported (only ws and "
         "wss are)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.override_value);
        GatewayOverride address(c.override_value);
        EXPECT_EQ(connect_now(io, TOKEN).outcome, c.expected);
    }
}

// In silent mode the gateway takes the upgrade request and does not answer it, so only the
// client's own time limit can end the attempt.
TEST(TranscriptionSocket, unanswered_upgrade_times_out_and_closes_its_connection) {
    FakeGateway gateway;
    ASSERT_TRUE(gateway.start(scenario({{"fault", {{"mode", "silent"}}}})));
    GatewayOverride address(gateway.base_url());
    IoThread io;
    // Taken before the attempt starts, so the measured time covers all of it. A steady clock is
    // not moved by changes to the system time.
    auto const started = std::chrono::steady_clock::now();
    auto result = connect_now(io, TOKEN, 5s);
    EXPECT_EQ(result.outcome, "Transcription connection timed out after 5 seconds.");
    // Only the lower bound is checked: the limit must not fire early, while an upper bound would
    // depend on how busy the machine is.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 5s);
    // The gateway saw its side close, so the time-out really gave up the connection and did not
    // just report an outcome.
    EXPECT_TRUE(gateway.wait_for("silent-closed"));
}

// An attempt can be ended in two ways, by a stop request and by destroying the StopSender, and the
// outcome must be "stopped" for both. An owner that simply goes away therefore does not leave its
// attempt running until the 15 second limit.
TEST(TranscriptionSocket, stop_during_a_pending_upgrade_ends_the_attempt_at_once) {
    FakeGateway gateway;
    ASSERT_TRUE(gateway.start(scenario({{"fault", {{"mode", "silent"}}}})));
    GatewayOverride address(gateway.base_url());
    IoThread io;

    for (bool drop_sender : {false, true}) {
        SCOPED_TRACE(drop_sender ? "the sender goes away" : "a stop request");
        // Held by pointer so that the second turn can destroy the sender while the attempt is
        // still waiting.
        auto stop = std::make_unique<StopSender>();
        auto future = attempt(io, TOKEN, stop->watch(), 15s);
        std::size_t const upgrades = gateway.events_named("upgrade").size();
        ASSERT_TRUE(gateway.wait_for(
            "upgrade", [&](Json const&) { return gateway.events_named("upgrade").size() > upgrades; }));
        auto const asked = std::chrono::steady_clock::now();
        if (drop_sender) {
            stop.reset();
        } else {
            stop->request_stop();
        }
        // Below the time-out: the stop, not the clock, ended it.
        auto result = wait(future, 10s, "the stopped attempt");
        EXPECT_EQ(result.outcome, "stopped");
        std::printf(
            "stop to outcome: %.2f ms\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
    }
    EXPECT_TRUE(gateway.wait_for("silent-closed"));
}

// Bytes go from the feed through the relay to the socket and arrive at the gateway as binary
// messages. The sizes are one byte and one full read of PCM_READ_BYTES, which is 3200, so neither
// a tiny read nor a full one may be held back, merged or split.
TEST(TranscriptionSocket, each_feed_read_leaves_as_one_binary_message_unchanged) {
    FakeGateway gateway;
    ASSERT_TRUE(gateway.start(scenario()));
    GatewayOverride address(gateway.base_url());
    IoThread io;
    auto connected = connect_now(io, TOKEN);
    ASSERT_EQ(connected.outcome, "connected");

    FeedStandIn feed;
    auto relay = relay_feed(io, feed, *connected.socket);
    ASSERT_TRUE(relay);

    std::string const one = random_bytes(1, 1);
    std::string const full = random_bytes(PCM_READ_BYTES, 2);
    feed.write(one);
    // The single byte must arrive before more is written. A TCP stream keeps no borders between
    // writes, so two writes close together could be picked up by one read and leave as one
    // message.
    ASSERT_TRUE(gateway.wait_for("binary", [](Json const& event) { return event["total"] == 1; }));
    feed.write(full);
    // The total runs over the whole connection: 1 + 3200 = 3201.
    ASSERT_TRUE(gateway.wait_for("binary", [](Json const& event) { return event["total"] == 3201; }));

    auto messages = gateway.events_named("binary");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["bytes"], 1);
    // The sizes alone would not notice changed or swapped bytes; the digest compares the content.
    EXPECT_EQ(messages[0]["sha256"], sha256_hex(one));
    EXPECT_EQ(messages[1]["bytes"], 3200);
    EXPECT_EQ(messages[1]["sha256"], sha256_hex(full));
    relay->stop();
}

// The lease supplies just a port number, so a lease can be held while nothing answers behind it.
// feed_connection must then return an error that carries the system's reason.
TEST(TranscriptionSocket, feed_with_nothing_behind_the_lease_fails) {
    struct Closed final : PcmFeedLease {
        std::uint16_t port_number = 0;
        std::uint16_t port() const override { return port_number; }
    } lease;
    {
        // A port that was free a moment ago and that nothing listens on now.
        FeedStandIn probe;
        lease.port_number = probe.port();
    }
    IoThread io;
    auto stream = feed_connection(io, lease);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error().message, "Could not connect to the AI Scripture audio feed: Connection refused");
}

// For both services the test goes through audio out, a transcript back, the provider's close
// message out and the end of the connection. The socket passes on raw text, and only the
// provider's parse_message gives it a meaning.
TEST(TranscriptionSocket, service_messages_and_close_messages_of_both_formats) {
    struct FormatCase {
        TranscriptionProviderKind kind;
        std::string scripted;
        std::string event;  // what the provider makes of it
        std::string after_close;
    };
    // The formats end differently. Deepgram sends no confirmation, so the first read after the
    // close message is already the loss with code 1000. AssemblyAi answers with a message that
    // parses to ProviderClosed, and the loss comes with the read after that.
    FormatCase const cases[] = {
        {TranscriptionProviderKind::Deepgram,
         R"({"type":"Results","is_final":true,"channel":{"alternatives":[{"transcript":"John three sixteen",)"
         R"("confidence":0.9}]}})",
         "transcript John three sixteen",
         "lost: The transcription connection was lost: the service closed the "
         "connection (code 1000)"},
        {TranscriptionProviderKind::AssemblyAi,
         R"({"type":"Turn","turn_order":0,"transcript":"in the beginning","end_of_turn":true,"words":[]})",
         "transcript in the beginning", "closed"},
    };
    for (auto const& c : cases) {
        TranscriptionProvider const& format = provider(c.kind);
        SCOPED_TRACE(provider_id(c.kind));
        FakeGateway gateway;
        ASSERT_TRUE(gateway.start(
            scenario({{"provider", provider_id(c.kind)},
                      {"script", Json::array({Json{{"afterBytes", 6400}, {"text", c.scripted}}})}})));
        GatewayOverride address(gateway.base_url());
        IoThread io;
        auto connected = connect_now(io, TOKEN);
        ASSERT_EQ(connected.outcome, "connected");
        TranscriptionSocket& socket = *connected.socket;

        std::string const audio = random_bytes(PCM_READ_BYTES, 3);
        // Two messages of 3200 bytes make up the 6400 the script waits for in afterBytes. After
        // only one of them the gateway would not send its text and the read below would have
        // nothing to return.
        socket.send_audio(as_bytes(audio));
        socket.send_audio(as_bytes(audio));
        std::string const message = read_next(socket);
        auto event = format.parse_message(message);
        auto const* transcript = std::get_if<ProviderTranscript>(&event);
        // get_if gives null when the message was decoded as another kind of event, so the test has
        // to stop here before it uses the pointer.
        ASSERT_NE(transcript, nullptr) << message;
        EXPECT_EQ("transcript " + transcript->text, c.event);

        socket.send_text(std::string(format.close_message()));
        std::string const answer = read_next(socket);
        if (format.confirms_termination()) {
            EXPECT_TRUE(std::holds_alternative<ProviderClosed>(format.parse_message(answer))) << answer;
            EXPECT_EQ(read_next(socket),
                      "lost: The transcription connection was lost: the service closed the "
                      "connection (code 1000)");
        } else {
            EXPECT_EQ(answer, c.after_close);
        }
        // Audio is recorded as "binary", so the close message must be the only "text" event, and
        // it must arrive exactly as the provider worded it.
        auto texts = gateway.events_named("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]["text"], format.close_message());
    }
}

TEST(TranscriptionSocket, service_faults_end_the_connection_with_a_sentence) {
    struct FaultCase {
        char const* name;
        Json config;
        char const* expected_part;
    };
    // The dropped connection and the oversized message are checked only by the general opening of
    // the sentence. A proper close must also pass on the service's code and reason. The oversized
    // text is one byte longer than MAX_PROVIDER_MESSAGE_BYTES, the smallest size that has to be
    // refused.
    FaultCase const cases[] = {
        {"dropped",
         {{"fault", {{"mode", "drop"}, {"afterMs", 100}}}},
         "The transcription connection was lost: "},
        {"closed with a reason",
         {{"fault", {{"mode", "close"}, {"afterMs", 50}, {"code", 1011}, {"reason", "upstream failed"}}}},
         "the service closed the connection (code 1011: upstream failed)"},
        {"a message past the bound",
         {{"script", Json::array({Json{{"afterBytes", 1},
                                       {"text", std::string(MAX_PROVIDER_MESSAGE_BYTES + 1, 'x')}}})}},
         "The transcription connection was lost: "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGateway gateway;
        ASSERT_TRUE(gateway.start(scenario(c.config)));
        GatewayOverride address(gateway.base_url());
        IoThread io;
        auto connected = connect_now(io, TOKEN);
        ASSERT_EQ(connected.outcome, "connected");
        // One byte of audio is what the script in the last row waits for with afterBytes 1. The
        // count and the character are given separately because the literal "\0" would make an
        // empty string.
        connected.socket->send_audio(as_bytes(std::string(1, '\0')));
        std::string const answer = read_next(*connected.socket);
        EXPECT_TRUE(answer.starts_with("lost: ")) << answer;
        EXPECT_NE(answer.find(c.expected_part), std::string::npos) << answer;
        // Later reads answer the same loss at once.
        EXPECT_EQ(read_next(*connected.socket), answer);
    }
}

// In stall mode the gateway stays connected but stops reading, so sent audio piles up on the
// client's side. The connection must end itself at a bound and not use more and more memory, and
// the loss must name this cause.
TEST(TranscriptionSocket, a_gateway_that_stops_reading_ends_the_connection_at_the_queue_bound) {
    FakeGateway gateway;
    ASSERT_TRUE(gateway.start(scenario({{"fault", {{"mode", "stall"}}}})));
    GatewayOverride address(gateway.base_url());
    IoThread io;
    auto connected = connect_now(io, TOKEN);
    ASSERT_EQ(connected.outcome, "connected");
    ASSERT_TRUE(gateway.wait_for("stalled"));
    // Far more than the socket buffers hold: the queue behind them reaches its bound.
    std::string const audio = random_bytes(PCM_READ_BYTES, 5);
    // This offers 6000 * 3200 = 19,200,000 bytes. The bound may be reached long before the last
    // turn, so send_audio has to bear further calls on a connection that has already ended; the
    // loss shows only in the next read.
    for (int index = 0; index < 6000; ++index) connected.socket->send_audio(as_bytes(audio));
    EXPECT_EQ(read_next(*connected.socket),
              "lost: The transcription connection was lost: the connection could not keep up with the audio");
}

}  // namespace
}  // namespace qv::assistant
