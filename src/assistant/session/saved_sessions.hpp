// The read side of the saved listening sessions: the list with its previews, one
// session in full, deleting one, and the texts of an export (plain text, Markdown,
// JSON). Each database access takes the connection lock for one statement; the
// delete check holds the session registry only for its comparison. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/ai_scripture_saved_session.hpp"

namespace qv {
class Database;
}

namespace qv::assistant {

inline constexpr std::size_t PREVIEW_CHARACTERS = 180;

// Every segment's text trimmed, empty ones dropped, joined with `separator`.
std::string transcript_text(AiScriptureSavedSession const& session, std::string_view separator = "\n");
AiScriptureSessionSummary summarize(AiScriptureSavedSession const& session);

// Newest first; equal start times keep id order. A row that is not JSON or not a
// session is left out with a log line, so one damaged row never hides the others.
Result<std::vector<AiScriptureSessionSummary>> list_saved_sessions(Database& db);

// A UUID in one of its text forms (plain, hyphenated, braced, URN), either case.
Result<void> check_session_id(std::string_view id);

// The stored session under `id` exactly as given (no change of case or form).
Result<AiScriptureSavedSession> load_saved_session(Database& db, std::string_view id);

// Refused for the session that is listening now; an id without a row succeeds.
Result<void> delete_saved_session(Database& db, std::string_view id);

enum class ExportLayout { Text, Markdown, Json };

// The lower-case extensions of an export file, without the dot.
inline constexpr std::string_view EXPORT_EXTENSIONS[] = {"txt", "md", "json"};

// The layout of a path whose extension is one of EXPORT_EXTENSIONS (any case);
// plain text otherwise.
ExportLayout export_layout_of(std::string_view path);
std::string export_content(AiScriptureSavedSession const& session, ExportLayout layout);

}  // namespace qv::assistant
