// kv_store and document-table helpers: one fresh statement per call, bound
// parameters, the lock held for the statement only.
#include "store/store_helpers.hpp"

#include <sqlite3.h>

namespace qv {

std::string_view table_name(DocumentTable table) {
    // There is no default case, so a compiler with switch warnings on can point out a new table
    // that was not given its name here.
    switch (table) {
        case DocumentTable::Songs:
            return "songs";
        case DocumentTable::Presentations:
            return "presentations";
        case DocumentTable::Scenes:
            return "scenes";
        case DocumentTable::Services:
            return "services";
        case DocumentTable::SlideTemplates:
            return "slide_templates";
        case DocumentTable::AiScriptureSessions:
            return "ai_scripture_sessions";
        case DocumentTable::AiScriptureSessionSummaries:
            return "ai_scripture_session_summaries";
        case DocumentTable::AiScripturePendingUploads:
            return "ai_scripture_pending_uploads";
    }
    // Reached only for a value that is none of the enumerators; it also gives the function a
    // return on that path.
    return "songs";
}

namespace {

// SQL cannot bind a table name, so the fixed name is joined in while the values stay bound.
// `before` must end with a space and `after` begin with one: "SELECT data FROM ", Scenes and "
// WHERE id = ?1" give "SELECT data FROM scenes WHERE id = ?1".
std::string with_table(char const* before, DocumentTable table, char const* after) {
    std::string sql = before;
    sql += table_name(table);
    sql += after;
    return sql;
}

}  // namespace

namespace locked {

Result<std::optional<std::string>> kv_get(sqlite3* db, std::string_view key) {
    auto statement = TRY(Statement::prepare(db, "SELECT value FROM kv_store WHERE key = ?1"));
    TRY(statement.bind_text(1, key));
    // No row is a success without a value, which callers can tell both from a failed read and from
    // a stored empty text.
    if (!TRY(statement.step())) return std::optional<std::string>();
    // The text goes into an owning string before the statement is destroyed, as SQLite's column
    // memory does not outlive it.
    return std::optional<std::string>(TRY(statement.column_text(0)));
}

Result<void> kv_set(sqlite3* db, std::string_view key, std::string_view value) {
    // `excluded` is the row that was to be inserted. The clause needs a unique key column, and it
    // updates the existing row in place instead of deleting and inserting it.
    auto statement = TRY(Statement::prepare(db,
                                            "INSERT INTO kv_store (key, value) VALUES (?1, ?2) ON "
                                            "CONFLICT(key) DO UPDATE SET value = excluded.value"));
    TRY(statement.bind_text(1, key));
    TRY(statement.bind_text(2, value));
    return statement.run();
}

Result<std::optional<std::string>> load_document(sqlite3* db, DocumentTable table, std::string_view id) {
    auto statement = TRY(Statement::prepare(db, with_table("SELECT data FROM ", table, " WHERE id = ?1")));
    TRY(statement.bind_text(1, id));
    if (!TRY(statement.step())) return std::optional<std::string>();
    return std::optional<std::string>(TRY(statement.column_text(0)));
}

Result<void> upsert_document(sqlite3* db, DocumentTable table, std::string_view id, std::string_view data) {
    auto statement = TRY(Statement::prepare(
        db, with_table("INSERT INTO ", table,
                       " (id, data) VALUES (?1, ?2) ON CONFLICT(id) DO UPDATE SET data = excluded.data")));
    TRY(statement.bind_text(1, id));
    TRY(statement.bind_text(2, data));
    return statement.run();
}

}  // namespace locked

Result<std::optional<std::string>> kv_get(Database& db, std::string_view key) {
    // The guard must be a named local: as a temporary it would be gone before the statement below
    // has run.
    auto connection = db.lock();
    return locked::kv_get(connection.handle(), key);
}

Result<void> kv_set(Database& db, std::string_view key, std::string_view value) {
    auto connection = db.lock();
    return locked::kv_set(connection.handle(), key, value);
}

Result<std::vector<StoredDocument>> load_documents(Database& db, DocumentTable table) {
    // Declared before the statement, so it is destroyed after it, and the statement ends while the
    // connection is still locked.
    auto connection = db.lock();
    auto statement = TRY(
        Statement::prepare(connection.handle(), with_table("SELECT id, data FROM ", table, " ORDER BY id")));
    std::vector<StoredDocument> documents;
    // A failure at any row returns through TRY and drops the rows collected so far.
    while (TRY(statement.step())) {
        auto id = TRY(statement.column_text(0));
        auto data = TRY(statement.column_text(1));
        documents.push_back({std::move(id), std::move(data)});
    }
    return documents;
}

Result<std::vector<std::string>> load_document_ids(Database& db, DocumentTable table) {
    auto connection = db.lock();
    auto statement =
        TRY(Statement::prepare(connection.handle(), with_table("SELECT id FROM ", table, " ORDER BY id")));
    std::vector<std::string> ids;
    while (TRY(statement.step())) ids.push_back(TRY(statement.column_text(0)));
    return ids;
}

Result<std::optional<std::string>> load_document(Database& db, DocumentTable table, std::string_view id) {
    // The lock ends with this call. A caller that reads and then writes, as save_song does, needs
    // its own mutex around the pair.
    auto connection = db.lock();
    return locked::load_document(connection.handle(), table, id);
}

Result<void> upsert_document(Database& db, DocumentTable table, std::string_view id, std::string_view data) {
    auto connection = db.lock();
    return locked::upsert_document(connection.handle(), table, id, data);
}

Result<void> delete_document(Database& db, DocumentTable table, std::string_view id) {
    auto connection = db.lock();
    auto statement =
        TRY(Statement::prepare(connection.handle(), with_table("DELETE FROM ", table, " WHERE id = ?1")));
    TRY(statement.bind_text(1, id));
    return statement.run();
}

Result<Transaction> Transaction::begin(sqlite3* db) {
    // IMMEDIATE takes the write lock now, so a competing writer shows up here and not halfway
    // through the work. The object is made only after this succeeds, so a failed begin leaves
    // nothing to roll back.
    TRY(execute_script(db, "BEGIN IMMEDIATE"));
    return Transaction(db);
}

Transaction::~Transaction() {
    // Null after a commit or a move, so only an unfinished transaction is rolled back. A
    // destructor has no way to answer an error, so the result is dropped.
    if (m_db) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

Result<void> Transaction::commit() {
    // Clearing the member first keeps the destructor from rolling back again. It also means commit
    // may be called only once, and not on a moved-from object.
    auto db = std::exchange(m_db, nullptr);
    auto committed = execute_script(db, "COMMIT");
    // A COMMIT that fails, for example on a busy database, can leave the transaction open, and the
    // next BEGIN on this connection would then fail. The caller still gets the error of the commit
    // itself.
    if (!committed) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return committed;
}

}  // namespace qv
