// Session descriptions are read line by line ("<letter>=<value>"); a description that
// does not follow that shape is refused here, before any of it reaches GStreamer.
#include "media_engine/phone_camera/session_description.hpp"

#include <cctype>
#include <charconv>
#include <optional>

namespace qv::phone_camera {

namespace {

// Turns the text of a session description into views of its lines and takes from a phone's offer
// what the answering endpoint needs. read_offer walks the lines once: an "m=" line sets which
// section the following lines belong to, and that state decides which fingerprint and which
// payload mapping count. The accepted lines are rebuilt into the summary as the walk goes on, and
// the checks for video, VP8 and fingerprint come after it. The helpers return views into the
// caller's text, which has to outlive them. Blank lines vanish in the split, so they neither count
// as malformed nor reach the summary.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// Two characters are enough, so "s=" with an empty value passes, while "S=x" and " a=x" do not.
bool is_description_line(std::string_view line) {
    return line.size() >= 2 && line[0] >= 'a' && line[0] <= 'z' && line[1] == '=';
}

// Runs of spaces count as one separator and leave no empty words; a tab is not a separator. "9
// UDP 96" gives "9", "UDP" and "96".
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        auto const start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        auto const end = text.find(' ');
        result.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    return result;
}

// The whole text has to be the number: "96x", an empty text and "128" are refused. `value` may
// already hold the parsed number when the answer is false, so use it after true alone.
bool read_payload_type(std::string_view text, std::uint32_t& value) {
    constexpr std::uint32_t MAX_PAYLOAD_TYPE = 127;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value <= MAX_PAYLOAD_TYPE;
}

// "a=rtpmap:96 VP8/90000" → 96, when the encoding is VP8 at 90 kHz.
bool vp8_rtpmap(std::string_view line, std::uint32_t& payload_type) {
    constexpr std::string_view RTPMAP = "a=rtpmap:";
    if (!line.starts_with(RTPMAP)) return false;
    auto const parts = words(line.substr(RTPMAP.size()));
    if (parts.size() != 2 || !read_payload_type(parts[0], payload_type)) return false;
    auto const encoding = parts[1];
    constexpr std::string_view VP8 = "vp8/90000";
    if (encoding.size() < VP8.size()) return false;
    // Encoding names are compared without regard to case, so "VP8/90000" and "vp8/90000" both
    // match. The size test above keeps the index within the text.
    for (std::size_t index = 0; index < VP8.size(); ++index) {
        if (std::tolower(static_cast<unsigned char>(encoding[index])) != VP8[index]) return false;
    }
    // Allow a channel count after the clock rate ("VP8/90000/1") but nothing else.
    return encoding.size() == VP8.size() || encoding[VP8.size()] == '/';
}

}  // namespace

// Early returns leave `ok` false and the problem at its default, Unreadable. The summary can be
// partly filled by then, so a caller has to look at `ok` before using it.
OfferReading read_offer(std::string_view sdp, StunServer stun) {
    OfferReading reading;
    auto const lines = split_lines(sdp);
    if (lines.empty() || lines.front() != "v=0") return reading;
    bool in_first_video = false;
    bool seen_video = false;
    std::vector<std::string_view> video_formats;
    bool found_vp8 = false;
    bool before_media = true;
    std::optional<CertificateFingerprint> session_fingerprint;
    std::optional<CertificateFingerprint> video_fingerprint;
    for (auto const line : lines) {
        if (!is_description_line(line)) return reading;
        constexpr std::string_view FINGERPRINT = "a=fingerprint:";
        if (line.starts_with(FINGERPRINT)) {
            auto const read = read_fingerprint_attribute(line.substr(FINGERPRINT.size()));
            // The first fingerprint held for a section stays; later ones do not replace it. Lines
            // before the first "m=" belong to the session, and those of audio or of a second video
            // match neither case.
            if (before_media && !session_fingerprint) session_fingerprint = read;
            if (in_first_video && !video_fingerprint) video_fingerprint = read;
        }
        if (line.starts_with("m=")) {
            before_media = false;
            auto const fields = words(line.substr(2));
            // True for one section at most: with audio, video, video in the offer, it turns on at
            // the second "m=" line and off again at the third, because `seen_video` is already
            // set.
            in_first_video = !seen_video && !fields.empty() && fields[0] == "video";
            if (in_first_video) {
                seen_video = true;
                // m=video <port> <protocol> <format> …
                if (fields.size() > 3) video_formats.assign(fields.begin() + 3, fields.end());
            }
        }
        // The line is left out of the rebuilt text, but the offer as a whole goes on being read.
        if (line.starts_with("a=candidate:") && !is_allowed_candidate(line, stun)) continue;
        std::uint32_t payload_type = 0;
        if (in_first_video && !found_vp8 && vp8_rtpmap(line, payload_type)) {
            // A mapping counts when the "m=" line also lists its number. With "m=video 9
            // UDP/TLS/RTP/SAVPF 96 97", "a=rtpmap:96 VP8/90000" sets 96, while a mapping of 98 is
            // passed over and the search goes on. The first match wins.
            for (auto const format : video_formats) {
                std::uint32_t listed = 0;
                if (read_payload_type(format, listed) && listed == payload_type) {
                    found_vp8 = true;
                    reading.summary.vp8_payload_type = payload_type;
                }
            }
        }
        // Line ends are written anew, so an offer with bare line feeds comes out with CRLF
        // throughout.
        reading.summary.sdp.append(line).append("\r\n");
    }
    if (!seen_video) {
        reading.problem = OfferProblem::NoVideo;
        return reading;
    }
    if (!found_vp8) {
        reading.problem = OfferProblem::NoVp8;
        return reading;
    }
    // The video section's own fingerprint takes precedence over the session's, which serves as the
    // fallback.
    auto const fingerprint = video_fingerprint ? video_fingerprint : session_fingerprint;
    if (!fingerprint) {
        reading.problem = OfferProblem::NoFingerprint;
        return reading;
    }
    reading.summary.fingerprint = *fingerprint;
    reading.ok = true;
    return reading;
}

std::vector<std::string> media_ids(std::string_view sdp) {
    std::vector<std::string> ids;
    for (auto const line : split_lines(sdp)) {
        // The empty entry is added at the "m=" line itself, so positions in the result match the
        // order of the media descriptions even where one has no id. An "a=mid:" before the first
        // "m=" is ignored.
        if (line.starts_with("m=")) ids.emplace_back();
        constexpr std::string_view MID = "a=mid:";
        if (line.starts_with(MID) && !ids.empty()) ids.back() = std::string(line.substr(MID.size()));
    }
    return ids;
}

}  // namespace qv::phone_camera
