// Publish addresses of RTMP destinations, and keeping their stream keys out of sight.
//
// A stream key is the operator's credential: whoever has it can broadcast on the church's
// channel. Every text that leaves the back end (a status, an error sentence, a log line)
// shows the server part and "****". The engine never finds it on a command line either
// (every local user can read those): it gets the server's scheme and host there, and the
// application and stream name as options through a pipe (rtmp_publish_target). Pure
// functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "media_engine/engine_options.hpp"
#include "output/rtmp_destination_rule.hpp"

namespace qv {

inline constexpr std::string_view RTMP_SCHEME = "rtmp://";
inline constexpr std::string_view MASKED_KEY = "****";

// The server URL trimmed of white space and trailing "/", then "/" and the key trimmed of
// white space and leading "/"; the server part alone when the key is absent or blank.
std::string build_rtmp_url(std::string_view server_url, std::optional<std::string_view> stream_key);

// What a status or a sentence shows of a destination: the server part, and "/****" when
// there is a key.
std::string masked_rtmp_url(std::string_view server_url, std::optional<std::string_view> stream_key);

// check_rtmp_destination(): the rule that the saved destinations follow too.
Result<void> check_rtmp_parts(std::string_view label, std::string_view server_url,
                              std::optional<std::string_view> stream_key);

// A publish address as the engine gets it: "rtmp://" and the host (with port and user, as
// given) for its command line; the application and the stream name, read from the path as
// the engine itself reads an address, as options for its preset (each when not empty).
struct RtmpPublishTarget {
    std::string connect_url;
    std::vector<EngineOption> options;
};
RtmpPublishTarget rtmp_publish_target(std::string_view address);

// A secret to hide in outside text: a whole publish address (shown as its masked form), or a
// bare key.
struct SecretText {
    std::string secret;
    std::string shown;
};

// The secrets of one destination, longest first: its publish address, then its key.
std::vector<SecretText> rtmp_secrets(std::string_view server_url, std::optional<std::string_view> stream_key);

// `text` with every secret replaced by what is shown for it, in the order given.
std::string hide_secrets(std::string text, std::vector<SecretText> const& secrets);

}  // namespace qv
