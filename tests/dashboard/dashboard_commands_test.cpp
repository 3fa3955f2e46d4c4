// The dashboard family through its handler: what a window sees.
#include "commands/dashboard/dashboard_commands.hpp"

#include <gtest/gtest.h>

#include "../support/command_answer.hpp"
#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"

namespace qv {
namespace {

// The handler runs against a state that holds nothing but an empty data folder, so no case finds a
// device file and the last one ends at the missing credential.
TEST(DashboardCommands, argument_and_address_errors_come_as_sentences) {
    testing::TempFolder data;
    AppState state;
    state.data_dir = data.path();
    // The entry is taken by position, so the name check stops the test if another command comes
    // first in the table.
    auto const& entry = dashboard_commands().front();
    ASSERT_EQ(entry.name, "platform_sync_pull");
    struct Case {
        char const* name;
        Json args;
        std::string error;
    };
    // The cases go one step further each: missing key, wrong type, bad scheme, no device. A null
    // forceFull passes the type check, since that case gets as far as the URL.
    Case const cases[] = {
        {"no address", Json::object(),
         "invalid args `apiUrl` for command `platform_sync_pull`: command platform_sync_pull missing "
         "required key "
         "apiUrl"},
        {"forceFull not a boolean",
         {{"apiUrl", "https://x"}, {"forceFull", "yes"}},
         "invalid args `forceFull` for command `platform_sync_pull`: invalid type: string \"yes\", expected "
         "a "
         "boolean"},
        {"bad scheme",
         {{"apiUrl", "ftp://x"}, {"forceFull", nullptr}},
         "The platform API URL must start with http:// or https://."},
        {"not linked",
         {{"apiUrl", "https://x"}},
         "This computer is not linked to the Quorvane Dashboard yet: no device credential was found."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = testing::answer_as_value(entry, state, CommandCall("platform_sync_pull", c.args));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.error);
    }
}

}  // namespace
}  // namespace qv
