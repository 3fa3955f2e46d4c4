// SQLite handles, statements and the statement cache, with their failures
// turned into errors carrying SQLite's message.
#include "base/sqlite.hpp"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace qv {

namespace {

// SQLite takes lengths as int and reads a negative one as "up to the NUL byte". Checking before
// the casts in bind_text and prepare keeps an oversized text from wrapping into that meaning.
Result<void> checked_size(std::string_view text, char const* what) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return Error::invalid(what);
    return {};
}

}  // namespace

SqliteFailure last_failure(sqlite3* db, int code) {
    SqliteFailure failure;
    failure.code = code;
    char const* message = db ? sqlite3_errmsg(db) : nullptr;
    // A connection whose last call succeeded would answer "not an error", so the general sentence
    // for the code is used then, as for a null connection, and has_message stays false.
    if (message && *message && db && sqlite3_errcode(db) != SQLITE_OK) {
        failure.message = message;
        failure.has_message = true;
    } else {
        failure.message = sqlite3_errstr(code);
    }
    return failure;
}

Error database_error(sqlite3* db, int code) {
    auto failure = last_failure(db, code);
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff gives 5, SQLITE_BUSY.
    int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Error::busy(failure.message);
    return Error::database(failure.message);
}

std::string sqlite_file_uri(std::filesystem::path const& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // Bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for non-ASCII bytes. "/tmp/a
    // b?" becomes "file:/tmp/a%20b%3F".
    for (unsigned char c : path.string()) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(HEX[c >> 4]);
            uri.push_back(HEX[c & 0x0F]);
        }
    }
    return uri;
}

Result<SqliteConnection> SqliteConnection::open(std::string const& name, int flags) {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    // SQLite can hand back a handle even when opening fails. Wrapping it before the check closes
    // it on the error return, after its message has been copied.
    SqliteConnection connection(raw);
    if (code != SQLITE_OK) return Error::database(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
    return connection;
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    // Without this check a self-move would close the handle and then keep it.
    if (this != &other) {
        if (m_handle) sqlite3_close_v2(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

SqliteConnection::~SqliteConnection() {
    if (m_handle) sqlite3_close_v2(m_handle);
}

// For calls that return a value instead of a result code, such as the column readers: the code is
// fetched from the connection, so no other call may come in between.
Error StatementRef::failure() const { return database_error(m_db, sqlite3_errcode(m_db)); }

Result<void> StatementRef::bind_text(int index, std::string_view text) {
    TRY(checked_size(text, "The text is too long to store."));
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may end before the
    // statement runs. Parameter indexes start at 1, column indexes at 0.
    int rc =
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return database_error(m_db, rc);
    return {};
}

Result<void> StatementRef::bind_int64(int index, long long value) {
    int rc = sqlite3_bind_int64(m_statement, index, value);
    if (rc != SQLITE_OK) return database_error(m_db, rc);
    return {};
}

Result<void> StatementRef::bind_null(int index) {
    int rc = sqlite3_bind_null(m_statement, index);
    if (rc != SQLITE_OK) return database_error(m_db, rc);
    return {};
}

Result<bool> StatementRef::step() {
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return database_error(m_db, rc);
}

Result<void> StatementRef::run() {
    // A failing step makes TRY return its error from run(), so the loop itself ends only when the
    // statement is done.
    while (TRY(step())) {
    }
    return {};
}

Result<std::string> StatementRef::column_text(int column) const {
    // The type is asked first because column_text may convert the value, after which its reported
    // type is undefined.
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
        return Error::database("A stored value is missing (NULL) where text was expected.");
    }
    // The text is fetched before the size, so that the size is that of the UTF-8 form. Passing it
    // on keeps NUL bytes inside the text. A null pointer here means the conversion failed, as NULL
    // was ruled out above.
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(m_statement, column));
    int size = sqlite3_column_bytes(m_statement, column);
    if (!text) return failure();
    return std::string(text, static_cast<std::size_t>(size));
}

std::string StatementRef::column_text_or_empty(int column) const {
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(m_statement, column));
    return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
}

long long StatementRef::column_int64(int column) const { return sqlite3_column_int64(m_statement, column); }

double StatementRef::column_double(int column) const { return sqlite3_column_double(m_statement, column); }

int StatementRef::column_type(int column) const { return sqlite3_column_type(m_statement, column); }

bool StatementRef::column_is_null(int column) const { return column_type(column) == SQLITE_NULL; }

std::string StatementRef::column_name(int column) const {
    char const* name = sqlite3_column_name(m_statement, column);
    return name ? name : "";
}

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
    TRY(checked_size(sql, "The statement is too long."));
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a string_view need not end in a NUL byte. Only the first
    // statement in the text is compiled; the null last argument drops the position of the rest.
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return database_error(db, rc);
    }
    return Statement(db, statement);
}

// The source is left with a null statement, so its destructor finalises nothing and the statement
// has one owner.
Statement::Statement(Statement&& other) noexcept
    : StatementRef(other.m_db, std::exchange(other.m_statement, nullptr)) {}

Statement::~Statement() {
    if (m_statement) sqlite3_finalize(m_statement);
}

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : StatementRef(other.m_db, std::exchange(other.m_statement, nullptr)) {}

CachedStatement::~CachedStatement() {
    // A moved-from use holds null and must not reset the statement that its successor is still
    // running.
    if (!m_statement) return;
    // The reset repeats the error of a failed step, which step() has already returned, so its
    // result is not read. It leaves bindings in place, hence the separate clearing.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

StatementCache::~StatementCache() {
    for (auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
}

// The key is the pointer, not the words: equal texts at two addresses are prepared twice, and a
// reused buffer would find its old statement. Two uses of one key share a statement, so the first
// must end before the second begins.
Result<CachedStatement> StatementCache::use(sqlite3* db, char const* sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) return CachedStatement(db, found->second);
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return database_error(db, rc);
    }
    // Only a successful prepare is stored, so a failed one is tried again at the next use.
    m_statements.emplace(sql, statement);
    return CachedStatement(db, statement);
}

Result<void> execute_script(sqlite3* db, char const* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message is copied before it is freed, since SQLite allocated it; freeing null does
        // nothing.
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Error::busy(std::move(text));
        return Error::database(std::move(text));
    }
    return {};
}

Result<std::vector<std::string>> first_column_texts(sqlite3* db, std::string_view sql) {
    auto statement = TRY(Statement::prepare(db, sql));
    std::vector<std::string> values;
    while (TRY(statement.step())) values.push_back(statement.column_text_or_empty(0));
    return values;
}

std::optional<std::int64_t> single_integer(sqlite3* db, std::string_view sql) {
    auto statement = Statement::prepare(db, sql);
    if (!statement) return std::nullopt;
    auto row = statement->step();
    // The order matters: the row is looked at only after the step succeeded, and the column only
    // when there is a row. No conversion is made, so a stored 3.0 or "3" gives none.
    if (!row || !*row || statement->column_type(0) != SQLITE_INTEGER) return std::nullopt;
    return statement->column_int64(0);
}

}  // namespace qv
