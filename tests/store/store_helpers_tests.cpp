// kv_store and document-table helpers: absent rows, replacement, ordering,
// failures as SQLite's text, and outside text that stays data.
#include <gtest/gtest.h>

#include <limits>

#include "../support/test_paths.hpp"
#include "store/props_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"
#include "store_test_support.hpp"

namespace qv {
namespace {

using testing_support::TempFolder;

// Runs the key-value and document helpers, and the statements beneath them, against an in-memory
// database opened afresh for each test. Most tests write through a helper and read back through
// its counterpart. Some take the connection directly to count rows, drop tables or prepare
// statements; where helpers are called afterwards, the connection is first given back at the end
// of an inner block. Failures are compared by their message, so the wording is part of what is
// kept.
class StoreHelpers : public ::testing::Test {
protected:
    void SetUp() override { store = MUST(open_memory_store(dir.path())); }
    Database& db() { return store->db(); }

    TempFolder dir;
    std::shared_ptr<MediaScheduleStore> store;
};

TEST_F(StoreHelpers, kv_get_of_unknown_key_is_none_and_set_twice_keeps_the_second) {
    EXPECT_FALSE(kv_get(db(), "never").value().has_value());
    ASSERT_TRUE(kv_set(db(), "k", "first"));
    ASSERT_TRUE(kv_set(db(), "k", "second"));
    EXPECT_EQ(*kv_get(db(), "k").value(), "second");
    // Counting the rows directly shows that the second set replaced the first, which reading the
    // value back alone could not tell.
    auto connection = db().lock();
    auto count = MUST(Statement::prepare(connection.handle(), "SELECT count(*) FROM kv_store"));
    // A column can be read only after a step that has produced a row, so this comes before
    // column_int64.
    ASSERT_TRUE(count.step().value());
    EXPECT_EQ(count.column_int64(0), 1);
}

TEST_F(StoreHelpers, upsert_replaces_data_and_delete_of_missing_id_succeeds) {
    ASSERT_TRUE(upsert_document(db(), DocumentTable::Services, "s1", "{\"a\": 1}"));
    ASSERT_TRUE(upsert_document(db(), DocumentTable::Services, "s1", "{\"a\": 2}"));
    auto all = load_documents(db(), DocumentTable::Services).value();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].data, "{\"a\": 2}");
    // Deleting an id that is not there reports success and, as the next line checks, leaves the
    // other row in place.
    EXPECT_TRUE(delete_document(db(), DocumentTable::Services, "nobody"));
    EXPECT_EQ(load_documents(db(), DocumentTable::Services).value().size(), 1u);
    EXPECT_TRUE(delete_document(db(), DocumentTable::Services, "s1"));
    EXPECT_FALSE(load_document(db(), DocumentTable::Services, "s1").value().has_value());
}

TEST_F(StoreHelpers, load_documents_orders_ids_by_byte_value) {
    EXPECT_TRUE(load_documents(db(), DocumentTable::Scenes).value().empty());
    // Inserted in an order that differs from the expected one, so the result cannot come from the
    // order of insertion.
    for (auto const* id : {"b", "a", "B", "A"})
        ASSERT_TRUE(upsert_document(db(), DocumentTable::Scenes, id, id));
    std::string order;
    auto documents = load_documents(db(), DocumentTable::Scenes).value();
    for (auto const& document : documents) order += document.id;
    // Capitals come first by byte value: A is 0x41, B 0x42, a 0x61 and b 0x62. An order that
    // ignored case would mix the two pairs.
    EXPECT_EQ(order, "ABab");
}

TEST_F(StoreHelpers, quotes_and_statement_text_in_keys_stay_data) {
    // Pasted into a statement, this text would close the string and drop the table. It must be
    // bound as a value, and reading it back below also shows that kv_store still exists.
    std::string hostile = "x'); DROP TABLE kv_store; --";
    ASSERT_TRUE(kv_set(db(), hostile, "v"));
    ASSERT_TRUE(upsert_document(db(), DocumentTable::Songs, hostile, "d"));
    EXPECT_EQ(*kv_get(db(), hostile).value(), "v");
    EXPECT_EQ(*load_document(db(), DocumentTable::Songs, hostile).value(), "d");
}

TEST_F(StoreHelpers, a_missing_table_fails_with_sqlites_own_text) {
    {
        // Held only inside this block, so the connection is free again when the helpers below need
        // it.
        auto connection = db().lock();
        ASSERT_TRUE(execute_script(connection.handle(), "DROP TABLE services; DROP TABLE kv_store;"));
    }
    // One call reads and the other writes, so both paths are shown to pass SQLite's message on
    // unchanged.
    auto listed = load_documents(db(), DocumentTable::Services);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message, "no such table: services");
    auto set = kv_set(db(), "k", "v");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().message, "no such table: kv_store");
}

TEST_F(StoreHelpers, statements_refuse_null_text_and_oversized_input) {
    auto connection = db().lock();
    auto null_row = MUST(Statement::prepare(connection.handle(), "SELECT NULL"));
    // The step succeeds because there is a row; it is the value inside that is NULL, and the
    // refusal comes only when it is read as text.
    ASSERT_TRUE(null_row.step().value());
    auto text = null_row.column_text(0);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "A stored value is missing (NULL) where text was expected.");
    // Lengths past what SQLite takes are refused before any byte is read.
    std::string small = "x";
    // Claims 2147483647 + 1 = 2147483648 bytes over a buffer that holds one character. SQLite's
    // int lengths cannot express that, and reading the claimed text would run past the buffer, so
    // only the length may be looked at.
    std::string_view huge(small.data(), static_cast<size_t>(std::numeric_limits<int>::max()) + 1);
    auto statement = MUST(Statement::prepare(connection.handle(), "SELECT ?1"));
    auto bound = statement.bind_text(1, huge);
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error().message, "The text is too long to store.");
    // The statement text has its own length check and message, apart from the one for bound
    // values.
    auto prepared = Statement::prepare(connection.handle(), huge);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().message, "The statement is too long.");
}

TEST_F(StoreHelpers, every_table_name_is_one_of_the_six) {
    std::string names;
    for (auto table :
         {DocumentTable::Songs, DocumentTable::Presentations, DocumentTable::Scenes, DocumentTable::Services,
          DocumentTable::SlideTemplates, DocumentTable::AiScriptureSessions,
          DocumentTable::AiScriptureSessionSummaries, DocumentTable::AiScripturePendingUploads}) {
        // The write proves that the opened store has a table behind each listed value, not just a
        // name for it.
        ASSERT_TRUE(upsert_document(db(), table, "id", "{}"));
        names += std::string(table_name(table)) + ",";
    }
    // The names appear in the order of the list above, each followed by a comma, so a renamed
    // table shows up here. Rows already saved under the old name would no longer be found.
    EXPECT_EQ(names,
              "songs,presentations,scenes,services,slide_templates,ai_scripture_sessions,ai_scripture_"
              "session_summaries,ai_scripture_pending_uploads,");
}

TEST_F(StoreHelpers, props_are_stored_pretty_and_an_empty_list_as_brackets) {
    ASSERT_TRUE(store_props(*store, {}));
    // An empty list is stored as a row of its own, so it can be told apart from props that were
    // never stored.
    EXPECT_EQ(*kv_get(db(), "props").value(), "[]");
    // Built from the source folder, so the file is found whichever directory the tests run in.
    auto golden = testing_support::read_file(std::filesystem::path(QV_SOURCE_DIR) /
                                             "tests/golden/prop_list.pretty.json");
    auto props = json::from_text<std::vector<PropItem>>(golden);
    ASSERT_TRUE(props) << props.error().message;
    ASSERT_TRUE(store_props(*store, *props));
    // Reading the file and storing the result must give the same bytes again, so the file has to
    // be in exactly the form the writer produces.
    EXPECT_EQ(*kv_get(db(), "props").value(), golden);
}

}  // namespace
}  // namespace qv
