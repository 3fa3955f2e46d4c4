// Saved sessions are read from the ai_scripture_sessions document table. The list
// reads the summaries written with each save (ai_scripture_session_summaries); a
// session saved before summaries were kept is read once and its summary written. A
// row that cannot be read is logged and left out rather than failing the list the
// operator needs to reach the others.
#include "assistant/session/saved_sessions.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "assistant/session/ai_session_errors.hpp"
#include "assistant/session/ai_session_registry.hpp"
#include "base/ascii_text.hpp"
#include "events/app_log.hpp"
#include "json/json.hpp"
#include "scripture/unicode_text.hpp"
#include "store/store_helpers.hpp"

namespace qv::assistant {

namespace {

namespace errors = session_errors;

constexpr auto TABLE = DocumentTable::AiScriptureSessions;
constexpr auto SUMMARIES = DocumentTable::AiScriptureSessionSummaries;

// The trimmed texts joined with one space, cut to the first PREVIEW_CHARACTERS
// Unicode scalar values; stops reading the transcript once the preview is full, so a
// save of a long session does not join its whole text.
std::string preview_of(AiScriptureSavedSession const& session) {
    std::string preview;
    std::size_t characters = 0;
    for (auto const& segment : session.transcript) {
        auto const trimmed = scripture::trim_white_space(segment.text);
        if (trimmed.empty()) continue;
        std::string_view pieces[] = {characters > 0 ? std::string_view(" ") : std::string_view(), trimmed};
        for (auto piece : pieces) {
            for (std::size_t at = 0; at < piece.size();) {
                if (characters == PREVIEW_CHARACTERS) return preview;
                std::size_t length = 1;
                while (at + length < piece.size() &&
                       (static_cast<unsigned char>(piece[at + length]) & 0xC0) == 0x80)
                    ++length;
                preview.append(piece.substr(at, length));
                at += length;
                ++characters;
            }
        }
    }
    return preview;
}

// The summary of a session saved before summaries were kept, written for next time.
std::optional<AiScriptureSessionSummary> summary_from_session(Database& db, std::string const& id) {
    auto text = load_document(db, TABLE, id);
    if (!text || !*text) return std::nullopt;  // deleted meanwhile, or unreadable
    auto session = json::from_text<AiScriptureSavedSession>(**text);
    if (!session) {
        // The id is the table's key, never the row's text.
        append_app_log("[ai-scripture] saved session " + id +
                       " was left out of the list: " + session.error().message);
        return std::nullopt;
    }
    auto summary = summarize(*session);
    if (auto kept = upsert_document(db, SUMMARIES, id, json::to_compact(summary)); !kept)
        append_app_log("[ai-scripture] could not keep the summary of saved session " + id + ": " +
                       kept.error().message);
    return summary;
}

bool is_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool is_hyphenated_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t at : {8u, 13u, 18u, 23u})
        if (text[at] != '-') return false;
    return is_hex(text.substr(0, 8)) && is_hex(text.substr(9, 4)) && is_hex(text.substr(14, 4)) &&
           is_hex(text.substr(19, 4)) && is_hex(text.substr(24, 12));
}

// Halves away from zero, as the percentage of a suggestion is shown.
long long percentage(float confidence) { return std::llround(static_cast<double>(confidence) * 100.0); }

std::string one_line(std::string_view text) {
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

std::string markdown(AiScriptureSavedSession const& session) {
    std::string out = "# AI Scripture Session\n\n";
    out += "- Started: " + std::to_string(session.started_at) + "\n";
    out += "- Ended: " + (session.ended_at ? std::to_string(*session.ended_at) : std::string("In progress")) +
           "\n";
    out += "- Provider: " + session.provider + "\n";
    out += "- Mode: " + session.mode + "\n";
    out += "- Translation: " + session.version + "\n";
    out += "\n## Transcript\n\n" + transcript_text(session) + "\n";
    if (session.suggestions.empty()) return out;
    out += "\n## Scripture Suggestions\n\n";
    for (auto const& suggestion : session.suggestions) {
        auto const& verse = suggestion.verse;
        out += "- **" + verse.book + " " + std::to_string(verse.chapter) + ":" + std::to_string(verse.verse) +
               " (" + verse.version + ")** — " + suggestion.detection + " at " +
               std::to_string(percentage(suggestion.confidence)) + "%\n";
        out += "  - Heard: " + one_line(suggestion.evidence) + "\n";
    }
    return out;
}

}  // namespace

std::string transcript_text(AiScriptureSavedSession const& session, std::string_view separator) {
    std::string text;
    bool first = true;
    for (auto const& segment : session.transcript) {
        auto const trimmed = scripture::trim_white_space(segment.text);
        if (trimmed.empty()) continue;
        if (!first) text += separator;
        text += trimmed;
        first = false;
    }
    return text;
}

AiScriptureSessionSummary summarize(AiScriptureSavedSession const& session) {
    return {.id = session.id,
            .started_at = session.started_at,
            .ended_at = session.ended_at,
            .provider = session.provider,
            .mode = session.mode,
            .version = session.version,
            .transcript_segments = session.transcript.size(),
            .suggestions = session.suggestions.size(),
            .transcript_preview = preview_of(session)};
}

Result<std::vector<AiScriptureSessionSummary>> list_saved_sessions(Database& db) {
    auto const ids = TRY(load_document_ids(db, TABLE));
    auto const kept = TRY(load_documents(db, SUMMARIES));
    std::vector<AiScriptureSessionSummary> summaries;
    summaries.reserve(ids.size());
    auto next_kept = kept.begin();
    for (auto const& id : ids) {
        // Both lists are in id order; a summary whose session is gone is passed over.
        while (next_kept != kept.end() && next_kept->id < id) ++next_kept;
        if (next_kept != kept.end() && next_kept->id == id) {
            if (auto summary = json::from_text<AiScriptureSessionSummary>(next_kept->data)) {
                summaries.push_back(std::move(*summary));
                continue;
            }
        }
        if (auto summary = summary_from_session(db, id)) summaries.push_back(std::move(*summary));
    }
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](auto const& a, auto const& b) { return a.started_at > b.started_at; });
    return summaries;
}

Result<void> check_session_id(std::string_view id) {
    bool const valid =
        (id.size() == 32 && is_hex(id)) || is_hyphenated_uuid(id) ||
        (id.size() == 38 && id.front() == '{' && id.back() == '}' && is_hyphenated_uuid(id.substr(1, 36))) ||
        (id.size() == 45 && id.starts_with("urn:uuid:") && is_hyphenated_uuid(id.substr(9)));
    if (!valid) return Error::invalid(std::string(errors::INVALID_SESSION_ID));
    return {};
}

Result<AiScriptureSavedSession> load_saved_session(Database& db, std::string_view id) {
    TRY(check_session_id(id));
    auto const text = TRY(load_document(db, TABLE, id));
    if (!text) return Error::not_found(std::string(errors::SESSION_NOT_FOUND));
    // A damaged row (cut short, not JSON) answers the same sentence as one that is not a
    // session: the parser's words alone do not say what could not be read.
    auto const value = json::parse(*text);
    if (!value) return Error::invalid(errors::saved_session_invalid(id, value.error().message));
    auto session = json::from_value<AiScriptureSavedSession>(*value);
    if (!session) return Error::invalid(errors::saved_session_invalid(id, session.error().message));
    return std::move(*session);
}

Result<void> delete_saved_session(Database& db, std::string_view id) {
    TRY(check_session_id(id));
    {
        auto registry = lock_ai_session_registry();
        if (registry.marked()) return Error::internal(std::string(errors::POISONED_LOCK));
        if (registry->active && registry->active->id == id)
            return Error::invalid(std::string(errors::DELETE_ACTIVE_SESSION));
    }
    // The session first: a summary left behind by a failure is never listed.
    TRY(delete_document(db, TABLE, id));
    return delete_document(db, SUMMARIES, id);
}

ExportLayout export_layout_of(std::string_view path) {
    auto const dot = path.rfind('.');
    std::string const extension =
        dot == std::string_view::npos ? std::string() : ascii_lower(path.substr(dot + 1));
    if (extension == "md") return ExportLayout::Markdown;
    if (extension == "json") return ExportLayout::Json;
    return ExportLayout::Text;
}

std::string export_content(AiScriptureSavedSession const& session, ExportLayout layout) {
    switch (layout) {
        case ExportLayout::Text:
            return transcript_text(session);
        case ExportLayout::Markdown:
            return markdown(session);
        case ExportLayout::Json:
            return json::to_pretty(session);
    }
    return {};
}

}  // namespace qv::assistant
