/*
 * Turns a spoken segment into a command and carries it out. detect_voice_command reads the
 * normalized words for a move to another verse and for a translation name, and changes nothing;
 * handle_voice_command then cancels waiting detection work, switches the translation and moves, in
 * that order, so that a move reads its verse in the new translation. The current verse and
 * translation live in the context's detection state, from which later commands start. A verse that
 * is found goes out as a suggestion for the operator to review, and the outcome is announced as a
 * command event.
 */
#include "assistant/session/voice_commands.hpp"

#include <algorithm>
#include <array>

#include "assistant/detection/spoken_numbers.hpp"
#include "assistant/session/ai_session_errors.hpp"
#include "assistant/session/ai_session_registry.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "model/ai_scripture_status.hpp"
#include "output/step.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/scripture_words.hpp"

namespace qv::assistant {

namespace {

// Entries are compared with text from normalize_phrase_text, so a new one must be written in that
// same normalized form or it could not match.
constexpr std::array<std::string_view, 3> NEXT_PHRASES = {"next verse", "following verse",
                                                          "verse after that"};
constexpr std::array<std::string_view, 3> PREVIOUS_PHRASES = {"previous verse", "verse before that",
                                                              "go back one verse"};
constexpr std::array<std::string_view, 4> JUMP_PHRASES = {"go to verse", "jump to verse", "take me to verse",
                                                          "show verse"};
// Translation names are also everyday words, such as "the message" or "good news"; one of these
// openings, a verse command or a cited reference must be in the segment before a name counts.
constexpr std::array<std::string_view, 30> TRANSLATION_LEAD_INS = {"give me",
                                                                   "give us",
                                                                   "gimme",
                                                                   "show me",
                                                                   "show us",
                                                                   "bring me",
                                                                   "bring up",
                                                                   "put up",
                                                                   "pull up",
                                                                   "switch to",
                                                                   "switch version",
                                                                   "switch the version",
                                                                   "switch translation",
                                                                   "change to",
                                                                   "change version",
                                                                   "change the version",
                                                                   "change translation",
                                                                   "change the translation",
                                                                   "use version",
                                                                   "use the version",
                                                                   "use translation",
                                                                   "read it in",
                                                                   "read that in",
                                                                   "read from",
                                                                   "read that from",
                                                                   "see it in",
                                                                   "see that in",
                                                                   "put it in",
                                                                   "let me have",
                                                                   "let me see it in"};

struct KnownTranslation {
    std::vector<std::string_view> matching;
    std::vector<std::string_view> spoken;
};

// Built once on first use; the string_views point at literals, so pointers to rows stay valid.
// Rows overlap, as "king james" lies inside "new king james", so the longest match picks the row,
// and the earlier one on a tie.
std::vector<KnownTranslation> const& known_translations() {
    static std::vector<KnownTranslation> const rows = {
        {{"kjv", "king james"}, {"king james", "king james version", "kjv"}},
        {{"nkjv", "new king james"}, {"new king james", "new king james version", "nkjv"}},
        {{"nlt", "new living"}, {"new living", "new living translation", "nlt"}},
        {{"amp", "ampc", "ampce", "amplified"}, {"amplified", "amplified bible", "amplified version", "amp"}},
        {{"niv", "new international"}, {"new international", "new international version", "niv"}},
        {{"esv", "english standard"}, {"english standard", "english standard version", "esv"}},
        {{"nasb", "nasb1995", "nasb2020", "new american standard"},
         {"new american standard", "new american standard bible", "nasb"}},
        {{"rsv", "revised standard"}, {"revised standard", "revised standard version", "rsv"}},
        {{"nrsv", "nrsvue", "new revised standard"},
         {"new revised standard", "new revised standard version", "nrsv"}},
        {{"csb", "christian standard"}, {"christian standard", "christian standard bible", "csb"}},
        {{"hcsb", "holman christian standard"},
         {"holman christian standard", "holman christian standard bible", "hcsb"}},
        {{"msg", "message"}, {"the message", "message bible", "msg"}},
        {{"tpt", "passion"}, {"the passion", "passion translation", "tpt"}},
        {{"gnt", "good news"}, {"good news", "good news translation", "gnt"}},
        {{"cev", "contemporary english"}, {"contemporary english", "contemporary english version", "cev"}},
    };
    return rows;
}

// Lets "nasb 1995" match the entry "nasb1995".
std::string without_spaces(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out.push_back(c);
    return out;
}

std::size_t word_count(std::string_view phrase) {
    if (phrase.empty()) return 0;
    return static_cast<std::size_t>(std::count(phrase.begin(), phrase.end(), ' ')) + 1;
}

template <std::size_t N>
bool contains_any(std::string_view phrase, std::array<std::string_view, N> const& table) {
    return std::any_of(table.begin(), table.end(),
                       [&](std::string_view entry) { return contains_phrase(phrase, entry); });
}

// The verse of the last "go to verse N" (1 to 176) in the words.
std::optional<std::uint32_t> verse_jump(std::string_view phrase) {
    // The phrases go through the same word splitting as the speech, so the two lists compare word
    // for word; being static, this is done once.
    static auto const jumps = [] {
        std::vector<std::vector<std::string>> words;
        for (auto phrase : JUMP_PHRASES) words.push_back(normalize_scripture_words(phrase));
        return words;
    }();
    auto const words = normalize_scripture_words(phrase);
    std::optional<std::size_t> best_start;
    std::uint32_t best_verse = 0;
    for (auto const& jump : jumps) {
        if (words.size() <= jump.size()) continue;
        for (std::size_t start = 0; start + jump.size() < words.size(); ++start) {
            if (!std::equal(jump.begin(), jump.end(), words.begin() + static_cast<std::ptrdiff_t>(start)))
                continue;
            auto number = parse_spoken_number(words, start + jump.size());
            if (!number || number->value < 1 || number->value > MAX_SPOKEN_VERSE) continue;
            // The latest start wins across the phrases, so speakers can correct themselves: "go to
            // verse 3 no go to verse 5" matches at words 0 and 5 and gives verse 5.
            if (best_start && start <= *best_start) continue;
            best_start = start;
            best_verse = static_cast<std::uint32_t>(number->value);
        }
    }
    if (!best_start) return std::nullopt;
    return best_verse;
}

// The longest alias found wins: with KJV and NKJV both allowed, "switch to new king james" matches
// a KJV alias of 10 characters and an NKJV alias of 14, so NKJV is returned whichever comes first
// in allowed. On equal length the later entry of allowed wins.
std::optional<std::string> named_translation(std::string_view phrase,
                                             std::vector<std::string> const& allowed) {
    std::optional<std::string> best;
    std::size_t best_length = 0;
    for (auto const& translation : allowed)
        for (auto const& alias : translation_aliases(translation))
            if (contains_phrase(phrase, alias) && (!best || alias.size() >= best_length)) {
                best = translation;
                best_length = alias.size();
            }
    return best;
}

std::string label_of(Verse const& verse) {
    return verse.book + " " + std::to_string(verse.chapter) + ":" + std::to_string(verse.verse);
}

std::string_view log_name(VoiceCommandKind kind) {
    switch (kind) {
        case VoiceCommandKind::Next:
            return "next";
        case VoiceCommandKind::Previous:
            return "previous";
        case VoiceCommandKind::Absolute:
            break;
    }
    return "absolute";
}

// Goes straight to emit_scripture_suggestion, past the cooldown of deliver_suggestion, so
// repeating a command shows its verse again. The suggestion carries its own time and, beside it,
// that of the segment that asked for it.
void suggest(Verse verse, VoiceSegment const& segment, SessionKeeping const& keeping) {
    emit_scripture_suggestion({.id = new_uuid_v4(),
                               .detection = "command",
                               .evidence_types = {},
                               .confidence = COMMAND_CONFIDENCE,
                               .evidence = segment.text,
                               .verse = std::move(verse),
                               .timestamp = unix_now_millis(),
                               .source_transcript_timestamp = segment.timestamp},
                              keeping);
}

// The record, the Bible store's active translation, the registry and the status all
// take the new translation.
void change_translation(TranscriptContext& context, VoiceSegment const& segment, VoiceCommand const& command,
                        std::string const& name) {
    auto& state = context.state;
    state.set_current_translation(name);

    // The record is taken out as a shared_ptr and the registry lock is released before the
    // session's lock is taken, so the two are not held together here and the record stays alive if
    // the session ends meanwhile.
    std::shared_ptr<AiScriptureSessionRecord> record;
    std::optional<std::string> audio_device;
    {
        auto registry = lock_ai_session_registry();
        if (!registry.marked() && registry->active) record = registry->active->record;
    }
    if (record) {
        // Stays false when the session lock carries the failure mark. Saving waits until that lock
        // is released: through the context's keeping when the active record is its own, else at
        // once.
        bool changed = false;
        {
            auto session = record->session().lock();
            if (!session.marked()) {
                session->version = name;
                changed = true;
            }
        }
        if (!changed)
            append_app_log("[ai-scripture] could not save translation change: " +
                           std::string(session_errors::POISONED_LOCK));
        else if (record == context.keeping.record)
            context.keeping.changed("translation change");
        else if (auto saved = save_ai_scripture_session(*record); !saved)
            append_app_log("[ai-scripture] could not save translation change: " + saved.error().message);
    }
    context.store.set_active_version(name);
    {
        // The registry is locked afresh, since the session may have ended in between; audio_device
        // then stays empty in the status.
        auto registry = lock_ai_session_registry();
        if (!registry.marked() && registry->active) {
            registry->active->version = name;
            audio_device = registry->active->audio_device;
        }
    }

    std::string message = "Voice command: Scripture translation changed to " + name + ".";
    std::optional<std::string> label;
    // The current verse is reloaded only for a bare translation change. With a move, navigate
    // offers its own verse; with cited references, the return value of handle_voice_command leaves
    // the segment to the caller.
    if (!command.kind && !segment.has_references) {
        if (auto current = state.current_scripture_reference()) {
            auto verse = context.store.fetch_verse(current->book, static_cast<std::int32_t>(current->chapter),
                                                   static_cast<std::int32_t>(current->verse), name);
            if (verse && *verse) {
                // The label is made before the verse is moved into the suggestion. A failed fetch
                // and a missing verse both keep the plain message.
                label = label_of(**verse);
                message = "Voice command: " + *label + " loaded in " + name + ". Review it before staging.";
                suggest(std::move(**verse), segment, context.keeping);
            }
        }
    }
    // The status logs the message and keeps it as the registry's.
    emit_ai_scripture_status(context.provider, "listening", message, audio_device, name);
    emit_ai_scripture_command("version", message, name, label);
}

// Needs command.kind to be set, and moves from the verse the state remembers; without one it asks
// for a reference and changes nothing.
void navigate(TranscriptContext& context, VoiceSegment const& segment, VoiceCommand const& command) {
    auto& state = context.state;
    // Read after change_translation has run, so "next verse in the NIV" steps in the NIV and not
    // in the translation before it.
    auto const translation = state.current_translation();
    auto const current = state.current_scripture_reference();
    if (!current)
        return emit_ai_scripture_command(
            "navigation", "Say or stage a Scripture reference before asking for the next or previous verse.",
            translation, std::nullopt);
    auto const chapter = static_cast<std::int32_t>(current->chapter);
    std::optional<Verse> found;
    if (*command.kind == VoiceCommandKind::Absolute) {
        // The jump stays in the current chapter: from John 3:16, "go to verse 18" looks up John
        // 3:18. A store error leaves found empty and ends in the same message as a missing verse.
        auto fetched = context.store.fetch_verse(current->book, chapter,
                                                 static_cast<std::int32_t>(command.verse), translation);
        if (fetched) found = std::move(*fetched);
    } else {
        // The verse beside the current one by the rule every door steps by, in the session's
        // translation.
        BibleStepSources sources(context.store, translation);
        Verse const from{.book = current->book,
                         .chapter = chapter,
                         .verse = static_cast<std::int32_t>(current->verse),
                         .version = translation};
        found = adjacent_verse(from, *command.kind == VoiceCommandKind::Next ? Step::Next : Step::Previous,
                               sources);
    }
    if (!found) {
        auto message = *command.kind == VoiceCommandKind::Absolute
                           ? "Verse " + std::to_string(command.verse) + " is not available in " +
                                 current->book + " " + std::to_string(current->chapter) +
                                 " in the selected translation."
                           : std::string("No adjacent verse is available in the selected translation.");
        return emit_ai_scripture_command("navigation", std::move(message), translation, std::nullopt);
    }
    Verse verse = std::move(*found);
    // Later moves start here: from John 3:16, "next verse" twice gives 3:17 and then 3:18. It
    // comes, like the label, before suggest takes the verse away.
    state.remember_reference(verse);
    auto const label = label_of(verse);
    append_app_log("[ai-scripture] voice navigation " + std::string(log_name(*command.kind)) + " " + label +
                   " confidence=0.990");
    suggest(std::move(verse), segment, context.keeping);
    emit_ai_scripture_command(
        "navigation", "Voice command found " + label + " in " + translation + ". Review it before staging.",
        translation, label);
}

}  // namespace

// A next phrase is tried before a previous one, and a numbered jump last, so one segment gives at
// most one move; a translation can come with it.
VoiceCommand detect_voice_command(std::string_view segment_text, bool has_references,
                                  std::vector<std::string> const& allowed_translations) {
    auto const phrase = normalize_phrase_text(segment_text);
    VoiceCommand found;
    // The limit keeps a long sentence that happens to contain "next verse" from being taken as a
    // command; it does not apply to the translation check below.
    if (word_count(phrase) <= MAX_COMMAND_WORDS) {
        if (contains_any(phrase, NEXT_PHRASES)) {
            found.kind = VoiceCommandKind::Next;
        } else if (contains_any(phrase, PREVIOUS_PHRASES)) {
            found.kind = VoiceCommandKind::Previous;
        } else if (!has_references) {
            // A segment that cites a reference skips this, so that a verse number spoken with the
            // citation is not taken for a jump.
            if (auto verse = verse_jump(phrase)) {
                found.kind = VoiceCommandKind::Absolute;
                found.verse = *verse;
            }
        }
    }
    // "next verse in the niv" has no opening phrase, yet its move lets the name count; "the
    // message was good" with no reference has neither, so "the message" is ignored.
    if (contains_any(phrase, TRANSLATION_LEAD_INS) || found.kind || has_references)
        found.translation = named_translation(phrase, allowed_translations);
    return found;
}

// For "NIV" the result is "new international version", "new international", "niv". A translation
// that matches no row gets its own normalized name alone.
std::vector<std::string> translation_aliases(std::string_view translation) {
    auto const name = normalize_phrase_text(translation);
    auto const squeezed = without_spaces(name);
    KnownTranslation const* row = nullptr;
    std::size_t row_length = 0;
    for (auto const& known : known_translations())
        for (auto matching : known.matching)
            if ((without_spaces(matching) == squeezed || contains_phrase(name, matching)) &&
                (!row || matching.size() > row_length)) {
                // The longest entry decides: "new king james version" contains both "king james"
                // and "new king james", and 14 characters beat 10.
                row = &known;
                row_length = matching.size();
            }
    std::vector<std::string> aliases = {name};
    if (row)
        for (auto spoken : row->spoken) aliases.emplace_back(spoken);
    // unique drops neighbours only, so equal aliases must be sorted together first; the name
    // itself can repeat a spoken form, as "niv" does. The stable sort then puts longer aliases in
    // front and keeps the alphabetical order among equal lengths.
    std::sort(aliases.begin(), aliases.end());
    aliases.erase(std::unique(aliases.begin(), aliases.end()), aliases.end());
    std::stable_sort(aliases.begin(), aliases.end(),
                     [](std::string const& a, std::string const& b) { return a.size() > b.size(); });
    return aliases;
}

// Returns true when the caller still has references to handle, that is when the segment cites some
// and no move was asked for.
bool handle_voice_command(TranscriptContext& context, VoiceSegment const& segment,
                          VoiceCommand const& command) {
    auto& window = context.window;
    // Whatever the workers were about to look up belongs to speech the command replaced.
    ++*window.quote_generation;
    ++*window.semantic_generation;
    // Clearing drops the jobs still unread; one that a worker has already taken is out of reach
    // here and carries a generation number older than the counters just raised.
    window.quote_jobs->clear();
    window.theme_jobs->clear();
    context.state.clear_chapter_anchor();

    if (command.translation) {
        auto const& name = *command.translation;
        if (name == context.state.current_translation())
            emit_ai_scripture_command("version", "Scripture translation is already " + name + ".", name,
                                      std::nullopt);
        else
            change_translation(context, segment, command, name);
    }
    if (command.kind) navigate(context, segment, command);
    return !command.kind && segment.has_references;
}

// The reference is none when the command ended without a verse, as after a failed move or a plain
// translation change.
void emit_ai_scripture_command(std::string_view command, std::string message,
                               std::optional<std::string> version, std::optional<std::string> reference) {
    emit_record(events::AI_SCRIPTURE_COMMAND, AiScriptureCommand{.command = std::string(command),
                                                                 .message = std::move(message),
                                                                 .version = std::move(version),
                                                                 .reference = std::move(reference),
                                                                 .timestamp = unix_now_millis()});
}

}  // namespace qv::assistant
