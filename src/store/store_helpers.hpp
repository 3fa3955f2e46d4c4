// The six helpers that move JSON text in and out of kv_store and the document
// tables. They never parse JSON: each record's owner decides its form and what
// to do with text it cannot read. Each holds the connection lock for exactly
// one statement; keys, ids and texts are always bound, never spliced.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "store/database.hpp"

namespace qv {

// The document tables; only these names are ever written into a statement.
// AiScriptureSessionSummaries holds the list entry of each saved session, written with
// it, so that listing never reads whole transcripts. AiScripturePendingUploads names the
// kept sessions whose dashboard upload has not finished, so a restart tries them again.
enum class DocumentTable {
    Songs,
    Presentations,
    Scenes,
    Services,
    SlideTemplates,
    AiScriptureSessions,
    AiScriptureSessionSummaries,
    AiScripturePendingUploads
};

std::string_view table_name(DocumentTable table);

struct StoredDocument {
    std::string id;
    std::string data;
};

Result<std::optional<std::string>> kv_get(Database& db, std::string_view key);
Result<void> kv_set(Database& db, std::string_view key, std::string_view value);

// Every row in ascending id order (binary collation); no partial list on failure.
Result<std::vector<StoredDocument>> load_documents(Database& db, DocumentTable table);
Result<std::optional<std::string>> load_document(Database& db, DocumentTable table, std::string_view id);
// The ids alone, in ascending order, without reading the documents.
Result<std::vector<std::string>> load_document_ids(Database& db, DocumentTable table);
Result<void> upsert_document(Database& db, DocumentTable table, std::string_view id, std::string_view data);
// Succeeds also when no row had the id.
Result<void> delete_document(Database& db, DocumentTable table, std::string_view id);

// Runs `work` inside one transaction on the locked connection: committed when
// it succeeds, rolled back otherwise. Used where several rows must change
// together (the one-time import).
class Transaction {
public:
    static Result<Transaction> begin(sqlite3* db);
    Transaction(Transaction&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Result<void> commit();

private:
    explicit Transaction(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

// The same helpers on a connection whose lock the caller already holds.
namespace locked {
Result<std::optional<std::string>> kv_get(sqlite3* db, std::string_view key);
Result<void> kv_set(sqlite3* db, std::string_view key, std::string_view value);
Result<std::optional<std::string>> load_document(sqlite3* db, DocumentTable table, std::string_view id);
Result<void> upsert_document(sqlite3* db, DocumentTable table, std::string_view id, std::string_view data);
}  // namespace locked

}  // namespace qv
