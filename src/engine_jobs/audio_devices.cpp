/*
 * Finds the PulseAudio sources that ffmpeg can record and turns the chosen one into ffmpeg input
 * arguments. list_audio_inputs runs ffmpeg, parse_pulse_sources reads its listing, and the
 * descriptions go to the caller while names and descriptions are kept in one list behind a mutex.
 * audio_input_arguments later looks a description up in that list, so the list must have been
 * filled first; the test tone alone works without it.
 */
#include "engine_jobs/audio_devices.hpp"

#include <mutex>
#include <set>

#include "base/child_process.hpp"
#include "media_engine/media_engine_location.hpp"

namespace qv {

namespace {

constexpr std::chrono::milliseconds LISTING_LIMIT{10'000};

std::mutex g_sources_mutex;
std::vector<AudioSource> g_sources;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<AudioSource> parse_pulse_sources(std::string_view listing) {
    std::vector<AudioSource> sources;
    std::set<std::string, std::less<>> seen;
    while (!listing.empty()) {
        auto const end = listing.find('\n');
        auto line = trim(listing.substr(0, end));
        listing = end == std::string_view::npos ? std::string_view{} : listing.substr(end + 1);
        AudioSource source;
        if (line.starts_with('*')) {
            source.is_default = true;
            line = trim(line.substr(1));
        }
        // The name ends at the first " [" and the description at the last "] (", so brackets
        // inside a description survive: "mic [Desk [left]] (none)" gives "mic" and "Desk [left]".
        auto const open = line.find(" [");
        auto const close = line.rfind("] (");
        if (open == std::string_view::npos || open == 0 || close == std::string_view::npos || close < open ||
            !line.ends_with(')')) {
            continue;
        }
        source.name = std::string(line.substr(0, open));
        if (source.name.find_first_of(" \t") != std::string::npos) continue;
        source.description = std::string(trim(line.substr(open + 2, close - open - 2)));
        if (source.description.empty()) source.description = source.name;
        // audio_input_arguments searches by description, so a repeated one, or one equal to the
        // test tone's, gets its source name added: a second "USB Mic" from source usb2 becomes
        // "USB Mic (usb2)".
        if (source.description == TEST_TONE_INPUT || seen.contains(source.description)) {
            source.description += " (" + source.name + ")";
        }
        seen.insert(source.description);
        sources.push_back(std::move(source));
    }
    return sources;
}

std::vector<std::string> list_audio_inputs() {
    std::vector<AudioSource> sources;
    if (locate_media_engine()) {
        auto output = ChildProcess::run({.program = media_engine_path(FFMPEG),
                                         .arguments = {"-hide_banner", "-sources", "pulse"},
                                         .timeout = LISTING_LIMIT});
        if (output) sources = parse_pulse_sources(output->out);
    }
    std::vector<std::string> names;
    names.reserve(sources.size());
    for (auto const& source : sources) names.push_back(source.description);
    // An engine that is missing or fails leaves sources empty, and the earlier list is then
    // replaced by an empty one.
    remember_audio_sources(std::move(sources));
    return names;
}

void remember_audio_sources(std::vector<AudioSource> sources) {
    std::lock_guard lock(g_sources_mutex);
    g_sources = std::move(sources);
}

std::optional<std::vector<std::string>> audio_input_arguments(std::string_view description) {
    if (description == TEST_TONE_INPUT) {
        // Without -re the generator runs many times faster than real time.
        return std::vector<std::string>{"-re", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
    }
    std::lock_guard lock(g_sources_mutex);
    for (auto const& source : g_sources) {
        if (source.description == description) {
            // 3,840 bytes: 20 ms of 48 kHz stereo 16-bit. The first PCM comes soon, and the sound a
            // consumer joins at starts within 20 ms of its arrival, which is the moment a
            // recording or a broadcast starts its picture clock.
            return std::vector<std::string>{"-f", "pulse", "-fragment_size", "3840", "-i", source.name};
        }
    }
    // No remembered source has this description, for example because the device has gone and a
    // newer listing replaced the old one.
    return std::nullopt;
}

}  // namespace qv
