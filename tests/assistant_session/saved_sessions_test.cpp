// The saved sessions through their commands: the list (order, previews, damaged rows),
// reading one, deleting one, and the export with its path rules and its three layouts.
#include "assistant/session/saved_sessions.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/temp_folder.hpp"
#include "../support/test_paths.hpp"
#include "ai_session_fixture.hpp"
#include "assistant/session/ai_session_record.hpp"

namespace qv::testing {
namespace {

// Exercises the list, get, delete and export commands on sessions placed in an in-memory store.
// Rows are usually written straight into the document table, which allows damaged text and
// sessions without a kept summary; one test saves through a session record to get both. The
// answers are then compared with the stored rows, the log lines and the files in a temporary
// export folder. The three identifiers differ only in their last digit, so their text order is A,
// B, C.
constexpr char const* ID_A = "00000000-0000-4000-8000-00000000000a";
constexpr char const* ID_B = "00000000-0000-4000-8000-00000000000b";
constexpr char const* ID_C = "00000000-0000-4000-8000-00000000000c";

// Builds a session that has not ended, with one final segment for each text.
AiScriptureSavedSession saved(std::string id, std::uint64_t started_at, std::vector<std::string> texts = {}) {
    AiScriptureSavedSession session{.id = std::move(id),
                                    .started_at = started_at,
                                    .provider = "deepgram",
                                    .mode = "service",
                                    .audio_device = "Test tone",
                                    .version = "KJV"};
    std::uint64_t at = started_at;
    for (auto& text : texts)
        session.transcript.push_back({.id = "t" + std::to_string(at),
                                      .text = std::move(text),
                                      .is_final = true,
                                      .confidence = 0.9f,
                                      .timestamp = ++at});
    return session;
}

// The evidence contains a line break, so the exports are also tried with a quotation of more than
// one line.
ScriptureSuggestion john_3_16(float confidence) {
    return {.id = "s1",
            .detection = "reference",
            .evidence_types = {"reference"},
            .confidence = confidence,
            .evidence = "John three\nsixteen",
            .verse = {.book = "John", .chapter = 3, .verse = 16, .text = JOHN_3_16_KJV, .version = "KJV"},
            .timestamp = 1'700'000'000'500u};
}

class SavedSessions : public ::testing::Test {
protected:
    // The data folder is a real temporary folder although the store is in memory: the export
    // compares its target path with that folder.
    void SetUp() override {
        state.data_dir = data.path();
        state.resource_dir = resources.path();
        state.store = MUST(open_memory_store(state.data_dir));
    }

    // Writes only the session row and no summary, which is how a session from before summaries
    // looks to the list.
    void store(AiScriptureSavedSession const& session) {
        store_text(session.id, json::to_pretty(json::to_value(session)));
    }
    // Takes the text as it is, so a test can store something that is not a valid session. Storing
    // under an existing id replaces the row.
    void store_text(std::string const& id, std::string const& text) {
        ASSERT_TRUE(upsert_document(state.store->db(), DocumentTable::AiScriptureSessions, id, text).ok());
    }

    Result<Json> call(std::string const& name, Json args) {
        return call_command(state, name, std::move(args));
    }
    // Gives the command's error message, or "<ok>" when it succeeded, so that a table of cases can
    // hold both outcomes.
    std::string error_of(std::string const& name, Json args) {
        return command_error(state, name, std::move(args));
    }
    std::vector<std::string> listed_ids() {
        auto listed = call("ai_sessions_list", Json::object());
        // EXPECT and the check below stand in for ASSERT, which cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(listed) << listed.error().message;
        std::vector<std::string> ids;
        if (listed)
            for (auto const& entry : *listed) ids.push_back(entry["id"].get<std::string>());
        return ids;
    }

    TempFolder data;
    TempFolder resources;
    TempFolder exports;
    AppState state;
    EventLog events;
};

TEST_F(SavedSessions, list_is_newest_first_and_equal_starts_keep_id_order) {
    // B and C share the start 300, so the id decides between them; A, with the smallest id but the
    // oldest start, comes last.
    store(saved(ID_A, 100));
    store(saved(ID_B, 300));
    store(saved(ID_C, 300));
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{ID_B, ID_C, ID_A}));
}

TEST_F(SavedSessions, summary_counts_and_previews_the_trimmed_texts) {
    // The blank text still counts as one of the three segments, but adds nothing to the preview,
    // not even a second space.
    auto session = saved(ID_A, 7, {"In the beginning ", "", "was the Word"});
    session.ended_at = 9;
    session.suggestions.push_back(john_3_16(0.9f));
    store(session);
    auto listed = call("ai_sessions_list", Json::object());
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(
        json::write_compact(*listed),
        json::write_compact(Json::array({Json{{"id", ID_A},
                                              {"startedAt", 7},
                                              {"endedAt", 9},
                                              {"provider", "deepgram"},
                                              {"mode", "service"},
                                              {"version", "KJV"},
                                              {"transcriptSegments", 3},
                                              {"suggestions", 1},
                                              {"transcriptPreview", "In the beginning was the Word"}}})));
    // The full transcript uses the same trimmed texts as the preview, joined by line breaks
    // instead of spaces.
    EXPECT_EQ(assistant::transcript_text(session), "In the beginning\nwas the Word");
}

// The list reads the summary kept with each save; a session saved before summaries were
// kept is read once and its summary written, and deleting removes both.
TEST_F(SavedSessions, list_reads_kept_summaries_and_keeps_one_for_an_older_session) {
    auto const older = saved(ID_A, 1, {"older"});
    store(older);
    // Saving through the record writes the session and its summary together, unlike store() above.
    assistant::AiScriptureSessionRecord record(saved(ID_B, 2, {"newer"}), true, state.store->shared_db());
    ASSERT_TRUE(assistant::save_ai_scripture_session(record).ok());
    auto const summary_of = [&](char const* id) {
        return load_document(state.store->db(), DocumentTable::AiScriptureSessionSummaries, id).value();
    };
    EXPECT_EQ(summary_of(ID_B), json::to_compact(assistant::summarize(saved(ID_B, 2, {"newer"}))));
    EXPECT_FALSE(summary_of(ID_A));

    // Listing is what creates the missing summary: it was absent just before this call and is
    // present just after.
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{ID_B, ID_A}));
    EXPECT_EQ(summary_of(ID_A), json::to_compact(assistant::summarize(older)));
    // From now on the session itself is not read for the list.
    store_text(ID_A, "{damaged after its summary was kept");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{ID_B, ID_A}));

    ASSERT_TRUE(call("ai_session_delete", {{"id", ID_B}}));
    EXPECT_FALSE(summary_of(ID_B));
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{ID_A}));
}

TEST_F(SavedSessions, preview_is_cut_at_180_characters_not_bytes) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "é";
    auto const summary = assistant::summarize(saved(ID_A, 1, {text}));
    // Each é takes two bytes in UTF-8, so 180 characters are 360 bytes; a cut counted in bytes
    // would give 180.
    EXPECT_EQ(summary.transcript_preview.size(), 360u);
    // The cut falls inside the second text: the joining space counts as one character.
    auto const joined =
        assistant::summarize(saved(ID_A, 1, {std::string(170, 'a'), "  " + std::string(20, 'b')}));
    // 170 letters, one joining space and 9 of the 20 letters make 180. The two leading blanks of
    // the second text are trimmed before counting.
    EXPECT_EQ(joined.transcript_preview, std::string(170, 'a') + " " + std::string(9, 'b'));
}

// One damaged row, whatever its damage, is left out and logged; the others are listed.
TEST_F(SavedSessions, a_damaged_row_is_left_out_with_a_log_line) {
    struct Case {
        char const* name;
        std::string text;
        char const* logged;
    };
    Case const cases[] = {
        {"not JSON", "{not json", "was left out of the list"},
        {"no startedAt", R"({"id": "x", "provider": "deepgram"})", "startedAt"},
    };
    // The log is not cleared between the cases, so each one looks for its own words next to the
    // damaged row's id. Storing the rows again replaces those of the previous case.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        store(saved(ID_A, 1));
        store_text(ID_B, c.text);
        store(saved(ID_C, 2));
        EXPECT_EQ(listed_ids(), (std::vector<std::string>{ID_C, ID_A}));
        EXPECT_TRUE(events
                        .wait_for(
                            events::SYSTEM_LOG,
                            [&](Json const& line) {
                                auto const text = line.dump();
                                return text.find(ID_B) != std::string::npos &&
                                       text.find(c.logged) != std::string::npos;
                            },
                            "the log line of the damaged row")
                        .has_value());
    }
}

TEST_F(SavedSessions, get_checks_the_id_and_reads_the_stored_session) {
    auto session = saved(ID_A, 5, {"Hello"});
    store(session);
    // Valid JSON without a start time: it passes the parser and fails only when it is turned into
    // a session.
    store_text(ID_B, R"({"id": "x", "provider": "deepgram"})");
    store_text(ID_C, "{not json");
    auto got = call("ai_session_get", {{"id", ID_A}});
    ASSERT_TRUE(got) << got.error().message;
    auto const read_back = json::from_value<AiScriptureSavedSession>(*got);
    ASSERT_TRUE(read_back) << read_back.error().message;
    EXPECT_EQ(*read_back, session);

    struct Case {
        char const* name;
        std::string id;
        std::string error;
    };
    std::string upper(ID_A);
    // toupper is undefined for negative values, hence the cast through unsigned char. Only the
    // final letter changes, as the rest of the id is digits and dashes.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The check accepts several spellings of a UUID, but the row is looked up by the text as
    // given. Such a spelling therefore ends in "not found" rather than "invalid identifier".
    Case const cases[] = {
        {"not a UUID", "session-1", "Invalid AI Scripture session identifier."},
        {"one digit short", std::string(ID_A).substr(1), "Invalid AI Scripture session identifier."},
        {"upper case passes the check but is another key", upper, "AI Scripture session was not found."},
        {"braced form", std::string("{") + ID_A + "}", "AI Scripture session was not found."},
        {"URN form", std::string("urn:uuid:") + ID_A, "AI Scripture session was not found."},
        {"plain hex", "0000000000004000800000000000000a", "AI Scripture session was not found."},
        {"not a session", ID_B, "Saved session is invalid: "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the beginning is compared, because the message for an invalid session goes on with
        // the parser's detail.
        EXPECT_EQ(error_of("ai_session_get", {{"id", c.id}}).substr(0, c.error.size()), c.error);
    }
    EXPECT_NE(error_of("ai_session_get", {{"id", ID_B}}).find("startedAt"), std::string::npos);
    // A damaged row names the session it could not read, not only the parser's position.
    EXPECT_EQ(error_of("ai_session_get", {{"id", ID_C}}),
              "Saved session is invalid: key must be a string at line 1 column 2 (session " +
                  std::string(ID_C) + ").");
}

TEST_F(SavedSessions, delete_removes_the_row_and_a_missing_one_answers_null) {
    store(saved(ID_A, 1));
    auto deleted = call("ai_session_delete", {{"id", ID_A}});
    ASSERT_TRUE(deleted) << deleted.error().message;
    EXPECT_TRUE(deleted->is_null());
    EXPECT_TRUE(listed_ids().empty());
    auto again = call("ai_session_delete", {{"id", ID_A}});
    // Deleting is repeatable: a missing row counts as success, and only a malformed id is an
    // error.
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_TRUE(again->is_null());
    EXPECT_EQ(error_of("ai_session_delete", {{"id", "x"}}), "Invalid AI Scripture session identifier.");
}

TEST_F(SavedSessions, export_checks_the_session_then_the_path_in_order) {
    store(saved(ID_A, 1, {"In the beginning"}));
    auto const at = [&](std::string const& name) { return (exports.path() / name).string(); };
    struct Case {
        char const* name;
        std::string id;
        std::string path;
        std::string error;  // "<ok>": written
    };
    // Several cases break two rules at once to fix the order: the missing session wins over the
    // relative path, and the dot-dot in "../notes.md" wins over its being relative. The explicit
    // length keeps the NUL in the string, which would otherwise end there. A name like ".md" has
    // no extension in std::filesystem, and "notes.TXT" shows that case is ignored.
    Case const cases[] = {
        {"missing session before a bad path", ID_B, "relative.docx", "AI Scripture session was not found."},
        {"relative", ID_A, "notes.txt", "Export path must be absolute."},
        {"dot-dot", ID_A, at("a/../notes.md"), "Invalid export path."},
        {"relative dot-dot", ID_A, "../notes.md", "Invalid export path."},
        {"NUL", ID_A, at("notes") + std::string("\0.txt", 5), "Invalid export path."},
        {"docx", ID_A, at("notes.docx"), "Transcript exports must use .txt, .md, or .json."},
        {"no extension", ID_A, at("notes"), "Transcript exports must use .txt, .md, or .json."},
        {"dot name only", ID_A, at(".md"), "Transcript exports must use .txt, .md, or .json."},
        {"into the data folder", ID_A, (data.path() / "notes.txt").string(),
         "The file \"" + (data.path() / "notes.txt").string() + "\" is inside Quorvane's own folder \"" +
             data.path().string() + "\", which holds its private data; choose a file in another folder."},
        {"missing folder", ID_A, at("missing/notes.txt"), "Could not export the transcript: "},
        {"plain", ID_A, at("notes.TXT"), "<ok>"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix is compared because the missing folder's message ends with a further reason
        // that is not fixed here.
        EXPECT_EQ(error_of("ai_session_export", {{"id", c.id}, {"path", c.path}}).substr(0, c.error.size()),
                  c.error);
    }
    // The refused export must not have created the file before it was turned away.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "notes.txt"));
    EXPECT_EQ(read_file(exports.path() / "notes.TXT"), "In the beginning");
}

TEST_F(SavedSessions, export_does_not_follow_a_link_and_keeps_a_replaced_files_mode) {
    store(saved(ID_A, 1, {"In the beginning"}));
    write_file(exports.path() / "real.md", "old");
    ::chmod((exports.path() / "real.md").c_str(), 0600);
    std::filesystem::create_symlink(exports.path() / "real.md", exports.path() / "link.md");
    std::filesystem::create_directory_symlink(exports.path(), exports.path() / "linked");
    // The first name is itself a link; the second is a new file whose parent folder is a link.
    // Both have to be refused.
    for (auto const* name : {"link.md", "linked/new.md"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(error_of("ai_session_export", {{"id", ID_A}, {"path", (exports.path() / name).string()}})
                      .find("symbolic link"),
                  std::string::npos);
    }
    // Had the link been followed, the refused export would have overwritten this file.
    EXPECT_EQ(read_file(exports.path() / "real.md"), "old");
    ASSERT_EQ(error_of("ai_session_export", {{"id", ID_A}, {"path", (exports.path() / "real.md").string()}}),
              "<ok>");
    // The keyword struct is required, because stat also names the function called below.
    struct stat status {};
    ASSERT_EQ(::stat((exports.path() / "real.md").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SavedSessions, markdown_export_matches_the_golden_file_byte_for_byte) {
    auto session = saved(ID_A, 1'700'000'000'000u, {"For God so loved the world ", "", "John 3:16"});
    session.ended_at = 1'700'000'060'000u;
    session.suggestions.push_back(john_3_16(0.954f));
    store(session);
    // The upper-case extension has to select the Markdown layout as ".md" would.
    auto const path = (exports.path() / "session.MD").string();
    ASSERT_EQ(error_of("ai_session_export", {{"id", ID_A}, {"path", path}}), "<ok>");
    EXPECT_EQ(read_file(path), read_file(std::filesystem::path(QV_SOURCE_DIR) /
                                         "tests/assistant_session/golden/ai_session_export.md"));
}

TEST_F(SavedSessions, export_layouts_of_a_session_without_suggestions) {
    // The blanks at the outer ends of both texts must be gone in the text and Markdown layouts.
    auto const session = saved(ID_A, 3, {" In the beginning", "was the Word "});
    EXPECT_EQ(assistant::export_content(session, assistant::ExportLayout::Text),
              "In the beginning\nwas the Word");
    // With no end time the header says "In progress", and without suggestions the document ends
    // after the transcript. This layout closes with a line break; the other two do not.
    EXPECT_EQ(assistant::export_content(session, assistant::ExportLayout::Markdown),
              "# AI Scripture Session\n\n- Started: 3\n- Ended: In progress\n- Provider: deepgram\n- Mode: "
              "service\n"
              "- Translation: KJV\n\n## Transcript\n\nIn the beginning\nwas the Word\n");
    auto const json_text = assistant::export_content(session, assistant::ExportLayout::Json);
    // The JSON layout is the session's own pretty form, so the texts keep their outer blanks
    // there.
    EXPECT_EQ(json_text, json::to_pretty(session));
    EXPECT_EQ(json_text.substr(0, 13), "{\n  \"id\": \"00");
    EXPECT_NE(json_text.back(), '\n');
}

}  // namespace
}  // namespace qv::testing
