// The command envelope read strictly and the response written with exact keys.
#include <gtest/gtest.h>

#include "remote/mod/remote_envelope.hpp"

namespace qv {
namespace {

// Feeds command texts to parse_remote_command and compares what comes back, flattened by describe
// into one line, with the line a table row expects. The other tests send the method table's names
// back through the same parser, compare finished responses with their full JSON text, and call the
// payload readers on parsed values. The tests share no state, so they can run in any order.
struct EnvelopeCase {
    char const* name;
    std::string text;
    // "" for a frame that does not read; else "<id>|<method>|<payload>|<expected or ->"
    std::string expected;
};

std::string describe(RemoteCommand const& command) {
    // An absent payload prints as null and a missing or null expected_revision as a dash, so
    // ["c1","snapshot.get",null,7] becomes c1|snapshot.get|null|7. The method is printed from its
    // parsed number rather than from the received text, which shows that the name was recognised.
    return command.command_id + "|" + std::string(remote_method_name(command.method)) + "|" +
           json::write_compact(command.payload) + "|" +
           (command.expected_revision ? std::to_string(*command.expected_revision) : "-");
}

TEST(RemoteEnvelope, reading_rules) {
    // The array form goes by position: id, type, payload, revision. Four elements are accepted and
    // a fifth is refused. Unknown keys are passed over, but a repeated key is refused even deep
    // inside the payload.
    EnvelopeCase const cases[] = {
        {"object with id and type", R"({"command_id":"c1","type":"snapshot.get"})", "c1|snapshot.get|null|-"},
        {"array of two", R"(["c1","snapshot.get"])", "c1|snapshot.get|null|-"},
        {"array of four", R"(["c1","snapshot.get",null,7])", "c1|snapshot.get|null|7"},
        {"array of five", R"(["c1","snapshot.get",null,7,1])", ""},
        {"object with everything",
         R"({"type":"bible.stage","payload":{"a":[1,{"b":2}]},"expected_revision":3,"command_id":"x"})",
         R"(x|bible.stage|{"a":[1,{"b":2}]}|3)"},
        {"unknown keys are ignored", R"({"command_id":"c","type":"snapshot.get","extra":{"k":1}})",
         "c|snapshot.get|null|-"},
        {"numeric command_id", R"({"command_id":5,"type":"snapshot.get"})", ""},
        {"missing type", R"({"command_id":"c"})", ""},
        {"method in another case", R"({"command_id":"c","type":"Snapshot.get"})", ""},
        {"unknown method", R"({"command_id":"c","type":"snapshot.put"})", ""},
        {"duplicated key at the top", R"({"command_id":"c","command_id":"d","type":"snapshot.get"})", ""},
        {"duplicated key in the payload",
         R"({"command_id":"c","type":"bible.stage","payload":{"a":1,"a":2}})", ""},
        {"duplicated key deep in the payload",
         R"({"command_id":"c","type":"bible.stage","payload":[{"x":{"a":1,"a":2}}]})", ""},
        {"trailing text", R"({"command_id":"c","type":"snapshot.get"} x)", ""},
        {"two values", R"({"command_id":"c","type":"snapshot.get"}{})", ""},
        {"surrounding white space", " \n\t{\"command_id\":\"c\",\"type\":\"snapshot.get\"}\r\n ",
         "c|snapshot.get|null|-"},
        {"expected_revision -1", R"({"command_id":"c","type":"snapshot.get","expected_revision":-1})", ""},
        {"expected_revision 1.5", R"({"command_id":"c","type":"snapshot.get","expected_revision":1.5})", ""},
        {"expected_revision \"7\"", R"({"command_id":"c","type":"snapshot.get","expected_revision":"7"})",
         ""},
        {"expected_revision null", R"({"command_id":"c","type":"snapshot.get","expected_revision":null})",
         "c|snapshot.get|null|-"},
        {"not JSON", "{", ""},
        {"a string", R"("snapshot.get")", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto command = parse_remote_command(c.text);
        // The streamed describe runs only when the expectation fails, so value() is not called on
        // a command that was refused as expected.
        if (c.expected.empty()) {
            EXPECT_FALSE(command.ok()) << describe(command.value());
        } else {
            // ASSERT leaves the whole test here, because the next line dereferences the command;
            // the rows after a failing one are then not run.
            ASSERT_TRUE(command.ok()) << command.error().message;
            EXPECT_EQ(describe(*command), c.expected);
        }
    }
}

TEST(RemoteEnvelope, every_method_name_reads_back_to_its_number) {
    auto const table = remote_method_table();
    ASSERT_EQ(table.size(), REMOTE_METHOD_COUNT);
    std::size_t control = 0;
    for (std::size_t index = 0; index < table.size(); ++index) {
        // A row's position must equal its method's number, so a method added out of order in the
        // table or the enum fails here.
        EXPECT_EQ(static_cast<std::size_t>(table[index].method), index);
        auto command = parse_remote_command(R"({"command_id":"c","type":")" +
                                            std::string(table[index].wire_name) + "\"}");
        ASSERT_TRUE(command.ok()) << table[index].wire_name;
        EXPECT_EQ(command->method, table[index].method);
        control += table[index].control ? 1 : 0;
    }
    // The number of control methods is pinned by hand: adding one, or flipping the control flag of
    // a row, means changing this count too.
    EXPECT_EQ(control, 29u);
}

TEST(RemoteEnvelope, response_shapes) {
    struct Case {
        char const* name;
        RemoteResponse response;
        char const* text;
    };
    // Comparing whole texts fixes the key order: command_id, ok, revision, then result or error. A
    // response without a result leaves the key out, while one holding null writes it.
    // parse_error_response is given a revision alone and answers under the id "parse".
    Case const cases[] = {
        {"success without result", response_ok_no_result("c", 4),
         R"({"command_id":"c","ok":true,"revision":4})"},
        {"success with null", response_ok("c", 4, Json(nullptr)),
         R"({"command_id":"c","ok":true,"revision":4,"result":null})"},
        {"success with a value", response_ok("c", 4, Json{{"renewed", true}}),
         R"({"command_id":"c","ok":true,"revision":4,"result":{"renewed":true}})"},
        {"failure", response_error("c", 4, remote_errors::lease_busy()),
         R"({"command_id":"c","ok":false,"revision":4,"error":{"code":"lease_busy","message":"Another device holds control"}})"},
        {"parse failure", parse_error_response(9),
         R"({"command_id":"parse","ok":false,"revision":9,"error":{"code":"parse_error","message":"Invalid command JSON"}})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(response_to_text(c.response), c.text);
    }
}

TEST(RemoteEnvelope, payload_readers) {
    auto pair = read_pair_payload(Json::parse(R"(["ABCD2345","Phone"])"));
    ASSERT_TRUE(pair.ok());
    EXPECT_EQ(pair->pairing_token, "ABCD2345");
    EXPECT_EQ(pair->device_name, "Phone");
    EXPECT_FALSE(read_pair_payload(Json::parse(R"({"pairing_token":"A"})")).ok());
    // Unlike the pair payload, which may be an array of token and name, the device token is read
    // from an object and must be a string, so 5 and ["t"] both give nullopt.
    EXPECT_EQ(read_device_token_payload(Json::parse(R"({"device_token":"t"})")), "t");
    EXPECT_EQ(read_device_token_payload(Json::parse(R"({"device_token":5})")), std::nullopt);
    EXPECT_EQ(read_device_token_payload(Json::parse(R"(["t"])")), std::nullopt);
}

}  // namespace
}  // namespace qv
