// Workspace values: stored as pretty JSON under their own key space, so that no
// key a window sends can overwrite the settings or another stored record.
#include "app/workspace_values.hpp"

#include <gtest/gtest.h>

#include "../support/temp_folder.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

// Calls the save and load functions directly on an in-memory store, without the command table.
// Some tests also use kv_get and kv_set on the same database to see or plant the raw records.
class WorkspaceValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = open_memory_store(m_data.path());
        ASSERT_TRUE(store.ok()) << store.error().message;
        m_store = std::move(store).value();
    }

    testing::TempFolder m_data;
    std::shared_ptr<MediaScheduleStore> m_store;
};

TEST_F(WorkspaceValuesTest, answers_what_was_saved_and_null_for_unknown_keys) {
    Json const recents = {{"items", {"John 3:16", "Psalm 23"}}, {"pinned", true}};
    ASSERT_TRUE(save_workspace_value(*m_store, "recents", recents).ok());

    auto loaded = load_workspace_value(*m_store, "recents");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(*loaded, recents);

    // A key that was never saved is a success holding null, not an error.
    auto unknown = load_workspace_value(*m_store, "schedule_history");
    ASSERT_TRUE(unknown.ok());
    EXPECT_TRUE(unknown->is_null());
}

TEST_F(WorkspaceValuesTest, saving_null_loads_null_and_a_new_value_replaces_the_old) {
    ASSERT_TRUE(save_workspace_value(*m_store, "recents", Json::array({1, 2})).ok());
    // Saving null over an array must not leave the old array readable.
    ASSERT_TRUE(save_workspace_value(*m_store, "recents", Json(nullptr)).ok());
    auto loaded = load_workspace_value(*m_store, "recents");
    ASSERT_TRUE(loaded.ok());
    EXPECT_TRUE(loaded->is_null());
}

TEST_F(WorkspaceValuesTest, stores_pretty_json_under_the_workspace_prefix) {
    ASSERT_TRUE(save_workspace_value(*m_store, "recents", Json{{"a", 1}}).ok());
    // Reads the record around the workspace functions, which pins the stored form itself: the key
    // "recents" becomes "workspace:recents", and the text is indented by two spaces.
    auto stored = kv_get(m_store->db(), "workspace:recents");
    ASSERT_TRUE(stored.ok());
    ASSERT_TRUE(stored->has_value());
    // Two steps of unwrapping: first the Result, then the optional inside it.
    EXPECT_EQ(**stored, "{\n  \"a\": 1\n}");
}

TEST_F(WorkspaceValuesTest, cannot_reach_other_records) {
    ASSERT_TRUE(kv_set(m_store->db(), "settings", "{\"theme\": \"dark\"}").ok());
    ASSERT_TRUE(kv_set(m_store->db(), "__migrated__", "1").ok());

    // Names that other records already use. Saved through the workspace, "settings" lands under
    // "workspace:settings".
    for (char const* key : {"settings", "__migrated__"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(save_workspace_value(*m_store, key, Json("overwritten?")).ok());
        // The workspace reads its own value back; the record under the bare key is untouched.
        auto loaded = load_workspace_value(*m_store, key);
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(*loaded, Json("overwritten?"));
    }
    EXPECT_EQ(kv_get(m_store->db(), "settings")->value(), "{\"theme\": \"dark\"}");
    EXPECT_EQ(kv_get(m_store->db(), "__migrated__")->value(), "1");

    // Nor can a stored record be read through the workspace.
    ASSERT_TRUE(kv_set(m_store->db(), "remote_secret", "\"token\"").ok());
    // The load looks for "workspace:remote_secret", which nobody stored, so the answer is null
    // although the bare key exists.
    auto leaked = load_workspace_value(*m_store, "remote_secret");
    ASSERT_TRUE(leaked.ok());
    EXPECT_TRUE(leaked->is_null());
}

TEST_F(WorkspaceValuesTest, stored_text_that_is_not_json_answers_the_parser_sentence) {
    // Planted directly under the prefixed key, because the save function writes only well-formed
    // JSON.
    ASSERT_TRUE(kv_set(m_store->db(), "workspace:recents", "{broken").ok());
    auto loaded = load_workspace_value(*m_store, "recents");
    ASSERT_FALSE(loaded.ok());
    // Only the part about the position is compared, which leaves the rest of the parser's wording
    // free to change.
    EXPECT_NE(loaded.error().message.find("line 1 column"), std::string::npos) << loaded.error().message;
}

}  // namespace
}  // namespace qv
