// Loading, repairing and saving outputs.json.
#include "output/outputs_file.hpp"

#include <fstream>
#include <set>
#include <sstream>

#include "base/atomic_file.hpp"
#include "base/time.hpp"
#include "events/app_log.hpp"
#include "json/json.hpp"
#include "output/output_errors.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Missing leads to the defaults without a notice, while Unreadable means something is there that
// the operator must hear about.
enum class ReadState { Missing, Unreadable, Read };

// `text` is filled only for Read and `reason` only for Unreadable. `too_large` singles out the one
// unreadable case in which the file is moved rather than left in place.
struct FileText {
    ReadState state = ReadState::Missing;
    std::string text;
    std::string reason;
    bool too_large = false;
};

// Checks the size before opening, so an oversized file never gets into memory. A file of exactly
// MAX_OUTPUTS_FILE_BYTES is still read, matching the bound that outputs_file_text applies when
// saving.
FileText read_text(fs::path const& file) {
    std::error_code error;
    auto size = fs::file_size(file, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) return {};
        return {ReadState::Unreadable, {}, error.message()};
    }
    if (size > MAX_OUTPUTS_FILE_BYTES) return {ReadState::Unreadable, {}, "the file is too large", true};
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return {ReadState::Unreadable, {}, "the file cannot be opened"};
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    return {ReadState::Read, buffer.str(), {}};
}

// Whether `file` holds exactly `text`.
bool holds_text(fs::path const& file, std::string_view text) {
    std::error_code error;
    // symlink_status does not follow links, so a link never counts as a kept copy. Comparing sizes
    // first spares reading files that cannot match.
    if (!fs::is_regular_file(fs::symlink_status(file, error)) || fs::file_size(file, error) != text.size())
        return false;
    std::ifstream stream(file, std::ios::binary);
    std::string content(text.size(), '\0');
    stream.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A short read sets the stream's fail state, so a file that shrank after the size check does
    // not match.
    return stream && content == text;
}

// The two stems keep damaged files and files with locked keys apart; keep_aside looks for an
// earlier copy under one stem only.
constexpr std::string_view UNREADABLE_STEM = "outputs.unreadable";
constexpr std::string_view LOCKED_KEYS_STEM = "outputs.locked-keys";

// "<stem>-<secs>.json", with "-2", "-3", ... when taken; none when no name is free.
std::optional<fs::path> free_name(fs::path const& data_dir, std::string_view stem) {
    // At second 1700000000 the stem "outputs.unreadable" gives
    // "outputs.unreadable-1700000000.json", then "outputs.unreadable-1700000000-2.json", and so on
    // up to "-99" before giving up.
    std::string const base = std::string(stem) + "-" + std::to_string(unix_now_secs());
    for (int attempt = 1; attempt < 100; ++attempt) {
        fs::path candidate =
            data_dir / (base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".json");
        std::error_code error;
        // The link itself is examined, so a dangling link counts as a taken name.
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
    }
    return std::nullopt;
}

// Copies `text` to a free name under `stem`. A text already kept under the stem is not
// copied again: a file that stays damaged over many starts is kept once.
Result<fs::path> keep_aside(fs::path const& data_dir, std::string_view stem, std::string_view text) {
    std::error_code error;
    // If the directory cannot be opened, the iterator is at its end at once and a new copy is
    // tried below.
    for (auto const& entry : fs::directory_iterator(data_dir, error)) {
        auto name = entry.path().filename().string();
        if (name.starts_with(std::string(stem) + "-") && name.ends_with(".json") &&
            holds_text(entry.path(), text))
            return entry.path();
    }
    auto candidate = free_name(data_dir, stem);
    if (!candidate) return Error::io("no free name to keep " + std::string(stem) + " aside");
    // Mode 0600 limits the copy to its owner, like outputs.json itself, because the text can
    // contain stream keys.
    TRY(write_file_atomically(*candidate, text, {.mode = 0600}));
    return *candidate;
}

// A file too large to read is moved aside whole: copying it would cost what reading
// it would, and once moved it cannot be overwritten by the next save.
std::optional<fs::path> move_aside(fs::path const& data_dir, fs::path const& file) {
    // None means the file is still where it was, and the caller then tells the operator that it
    // was kept. The rename stays within one directory, so no content is copied.
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error))) return std::nullopt;
    auto candidate = free_name(data_dir, UNREADABLE_STEM);
    if (!candidate) return std::nullopt;
    fs::rename(file, *candidate, error);
    if (error) return std::nullopt;
    return candidate;
}

// Reads what can be read: the whole list, else each element of an array on its own.
struct Salvage {
    std::vector<OutputConfig> configs;
    // True when the list as a whole was refused, even if each element could then be read on its
    // own. `reason` is the error for the whole list.
    bool damaged = false;
    std::string reason;
};

// With three elements of which the second is malformed, the whole read fails, the first and third
// are returned, and the result is marked damaged. Text that is not a JSON array yields no
// configurations.
Salvage salvage(std::string_view text) {
    auto whole = read_output_configs_text(text);
    if (whole) return {std::move(*whole), false, {}};
    Salvage result{{}, true, whole.error().message};
    auto value = json::parse(text);
    if (!value || !value->is_array()) return result;
    for (auto const& element : *value) {
        if (result.configs.size() == MAX_OUTPUTS) break;
        // Each element is wrapped in an array of one so that it passes through the same reader,
        // and the same checks, as a full list. One that fails is skipped.
        Json single = Json::array();
        single.push_back(element);
        if (auto config = read_output_configs(single); config && config->size() == 1) {
            result.configs.push_back(std::move(config->front()));
        }
    }
    return result;
}

// Drops records that break the list rules; answers whether any was dropped.
bool drop_refused(std::vector<OutputConfig>& configs) {
    std::vector<OutputConfig> kept;
    std::set<std::string, std::less<>> ids;
    std::set<std::string, std::less<>> labels;
    bool dropped = false;
    for (auto& config : configs) {
        bool refused = ids.contains(config.id) ||
                       (config.window_label && (*config.window_label == CONSOLE_WINDOW_LABEL ||
                                                labels.contains(*config.window_label)));
        if (refused) {
            dropped = true;
            continue;
        }
        // Only kept records claim their id and label. If a record "a" is dropped for naming the
        // console window, a later "a" with a free label is still accepted.
        ids.insert(config.id);
        if (config.window_label) labels.insert(*config.window_label);
        kept.push_back(std::move(config));
    }
    configs = std::move(kept);
    return dropped;
}

// Opens every protected key; answers the ids of the outputs whose keys stay locked.
std::vector<std::string> open_stream_keys(std::vector<OutputConfig>& configs, SecretBox const* box) {
    std::vector<std::string> locked;
    auto open_one = [box, &locked](std::optional<std::string>& key, std::string const& output_id) {
        if (!key) return;
        std::optional<std::string> plain;
        // Without a box, a key stored in the clear can still be used, while a protected one counts
        // as locked.
        if (box) {
            plain = box->unprotect(*key);
        } else if (!SecretBox::is_protected(*key)) {
            plain = *key;
        }
        if (!plain) {
            append_app_log(output_errors::stream_key_unreadable(output_id));
            // Outputs are visited one after another, so comparing with the last entry is enough to
            // list an output once when several of its keys are locked.
            if (locked.empty() || locked.back() != output_id) locked.push_back(output_id);
        }
        // A key that did not open becomes none in memory, so protected text is never taken for a
        // usable key.
        key = std::move(plain);
    };
    for (auto& config : configs) {
        if (config.streaming) open_one(config.streaming->stream_key, config.id);
        if (config.stream_destinations) {
            for (auto& destination : *config.stream_destinations) open_one(destination.stream_key, config.id);
        }
    }
    return locked;
}

// Runs both on a list just loaded and, in outputs_file_text, on a trial copy that predicts the
// next start. It must depend on the list alone, or that prediction would no longer hold.
void apply_startup_repairs(std::vector<OutputConfig>& configs) {
    for (auto& builtin : default_output_configs()) {
        bool present = false;
        for (auto const& config : configs) present = present || config.id == builtin.id;
        bool label_taken = false;
        for (auto const& config : configs) {
            // The check that the built-in has a label matters: two empty optionals compare equal,
            // so without it any output without a window would seem to occupy the label of a
            // windowless built-in.
            label_taken =
                label_taken || (builtin.window_label && config.window_label == builtin.window_label);
        }
        // A built-in is left out when another output already uses its window label, since adding
        // it would break the rule drop_refused enforces.
        if (!present && !label_taken) configs.push_back(std::move(builtin));
    }
    for (auto& config : configs) {
        if (config.id != "overflow") continue;
        // The overflow output is enabled whatever the file says. It gets its window label back
        // only if no other output holds it, and it is moved off the primary bus.
        config.enabled = true;
        if (!config.window_label) {
            bool label_taken = false;
            for (auto const& other : configs) label_taken = label_taken || other.window_label == "overflow";
            if (!label_taken) config.window_label = "overflow";
        }
        if (config.program_bus == PRIMARY_BUS) config.program_bus = "aux-overflow";
        break;
    }
}

}  // namespace

// Order matters here: text is read, salvaged and filtered, a damaged original is copied aside, and
// only then are keys opened and built-ins added. It always yields a list, and what went wrong is
// told through `notices`.
LoadedOutputs load_outputs_file(fs::path const& data_dir, SecretBox const* box) {
    LoadedOutputs loaded;
    auto const path = data_dir / OUTPUTS_FILE;
    // Saves cut short by a crash leave their temporary files; none runs yet.
    if (auto removed = remove_stale_temporaries(path); removed > 0) {
        append_app_log("Removed " + std::to_string(removed) + " unfinished save(s) of outputs.json.");
    }
    auto file = read_text(path);
    if (file.state == ReadState::Missing) {
        loaded.configs = default_output_configs();
        return loaded;
    }
    if (file.state == ReadState::Unreadable) {
        append_app_log("outputs.json could not be read: " + file.reason);
        // Only an oversized file is moved. With other read errors it stays in place and the notice
        // gives the reason.
        auto moved = file.too_large ? move_aside(data_dir, path) : std::nullopt;
        loaded.notices.push_back(
            moved ? output_errors::outputs_file_too_large_set_aside(moved->filename().string())
                  : output_errors::outputs_file_unreadable_kept(file.reason));
        loaded.configs = default_output_configs();
        return loaded;
    }

    auto salvaged = salvage(file.text);
    // Called on its own line rather than inside the condition below, where short-circuiting would
    // skip the filtering of a list already known to be damaged.
    bool const refused = drop_refused(salvaged.configs);
    if (salvaged.damaged || refused) {
        std::string reason =
            salvaged.damaged ? salvaged.reason : "an output names the console window or repeats an id";
        append_app_log("outputs.json is damaged: " + reason);
        auto kept = keep_aside(data_dir, UNREADABLE_STEM, file.text);
        if (kept && salvaged.configs.empty()) {
            loaded.notices.push_back(
                output_errors::outputs_file_set_aside_none_read(kept->filename().string()));
        } else if (kept) {
            loaded.notices.push_back(output_errors::outputs_file_set_aside(kept->filename().string()));
        } else {
            append_app_log("outputs.json could not be kept aside: " + kept.error().message);
            loaded.notices.push_back(output_errors::outputs_file_unreadable_kept(reason));
        }
    }
    loaded.configs = std::move(salvaged.configs);
    // Also reached by an intact file holding an empty list, which gets the defaults without a
    // notice. `from_file` is set only beyond this point.
    if (loaded.configs.empty()) {
        loaded.configs = default_output_configs();
        return loaded;
    }
    loaded.from_file = true;
    if (auto locked = open_stream_keys(loaded.configs, box); !locked.empty()) {
        // The next save writes the list without the keys that did not open; their
        // locked form is kept first, should the old key file turn up again.
        auto kept = keep_aside(data_dir, LOCKED_KEYS_STEM, file.text);
        if (!kept) append_app_log("The locked stream keys could not be kept aside: " + kept.error().message);
        // When the copy failed, the notice names outputs.json itself, which still holds the locked
        // keys until the next save.
        loaded.notices.push_back(output_errors::stream_keys_locked(
            locked, kept ? kept->filename().string() : std::string(OUTPUTS_FILE)));
    }
    apply_startup_repairs(loaded.configs);
    return loaded;
}

// Does all the checking of a save without touching the disk, so a refused list leaves the existing
// file as it was.
Result<std::string> outputs_file_text(std::vector<OutputConfig> const& configs, SecretBox const* box) {
    // Keys are protected in a copy; the caller's list keeps them in usable form.
    auto stored = configs;
    auto protect_one = [&](std::optional<std::string>& key) -> Result<void> {
        if (!key) return {};
        // Never written in the clear, and never dropped without a word.
        if (!box) return Error::invalid(output_errors::stream_keys_not_protected());
        key = TRY(box->protect(*key));
        return {};
    };
    for (auto& config : stored) {
        if (config.streaming) TRY(protect_one(config.streaming->stream_key));
        if (config.stream_destinations) {
            for (auto& destination : *config.stream_destinations) TRY(protect_one(destination.stream_key));
        }
    }
    auto text = json::to_pretty(stored);
    // What the next start would refuse is refused now, with the reader's own words.
    if (text.size() > MAX_OUTPUTS_FILE_BYTES)
        return Error::invalid(output_errors::outputs_file_would_be_too_large(MAX_OUTPUTS_FILE_BYTES));
    if (auto reread = read_output_configs_text(text); !reread)
        return Error::invalid(output_errors::outputs_file_save_failed(reread.error().message));
    // The next start adds back the built-in outputs the list lacks; a list that would pass
    // the bound then could never be saved again, so it counts now.
    if (!configs.empty()) {
        auto at_next_start = configs;
        apply_startup_repairs(at_next_start);
        // A list of exactly MAX_OUTPUTS that lacks one built-in whose label is free would grow to
        // MAX_OUTPUTS + 1, so it is refused with an added count of 1.
        if (at_next_start.size() > MAX_OUTPUTS) {
            return Error::invalid(output_errors::too_many_outputs_with_builtins(
                configs.size(), at_next_start.size() - configs.size(), MAX_OUTPUTS));
        }
    }
    return text;
}

// The text is complete and checked before the directory is created or anything is written.
// Refusals of the list come back as invalid, failures of the disk as io.
Result<void> save_output_configs(fs::path const& file, std::vector<OutputConfig> const& configs,
                                 SecretBox const* box) {
    auto text = TRY(outputs_file_text(configs, box));
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return Error::io(output_errors::outputs_file_save_failed(error.message()));
    auto written = write_file_atomically(file, text, {.mode = 0600});
    if (!written) return Error::io(output_errors::outputs_file_save_failed(written.error().message));
    return {};
}

}  // namespace qv
