// A candidate line reads "candidate:<foundation> <component> <transport> <priority>
// <address> <port> typ <type> …"; only the address and the type decide.
#include "media_engine/phone_camera/ice_candidate.hpp"

#include <array>

#include "media_engine/phone_camera/local_network_address.hpp"

namespace qv::phone_camera {

namespace {

constexpr std::string_view CANDIDATE_PREFIX = "candidate:";

}  // namespace

std::string_view bare_candidate_line(std::string_view line) {
    if (line.starts_with("a=")) line.remove_prefix(2);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

bool is_allowed_candidate(std::string_view line, StunServer stun) {
    line = bare_candidate_line(line);
    if (!line.starts_with(CANDIDATE_PREFIX)) return false;
    line.remove_prefix(CANDIDATE_PREFIX.size());
    // Fields 0-5 are foundation, component, transport, priority, address, port; then "typ" and the type.
    constexpr std::size_t FIELDS_NEEDED = 8;
    std::array<std::string_view, FIELDS_NEEDED> fields{};
    std::size_t count = 0;
    while (count < FIELDS_NEEDED && !line.empty()) {
        auto const start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        auto const end = line.find(' ');
        fields[count++] = line.substr(0, end);
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    if (count < FIELDS_NEEDED || fields[6] != "typ") return false;
    if (is_local_network_address(fields[4])) return true;
    return stun == StunServer::Configured && fields[7] == "srflx";
}

}  // namespace qv::phone_camera
