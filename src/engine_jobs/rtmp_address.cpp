/*
 * Builds and splits RTMP publish addresses and masks their stream keys in text. A server URL and a
 * key are joined into one address, which rtmp_publish_target() splits into a connect URL and
 * engine options. The masked form is built from the same parts, so rtmp_secrets() can pair each
 * secret with what hide_secrets() shows in its place.
 */
#include "engine_jobs/rtmp_address.hpp"

#include "output/rtmp_destination_rule.hpp"

namespace qv {

std::string build_rtmp_url(std::string_view server_url, std::optional<std::string_view> stream_key) {
    auto address = rtmp_server_part(server_url);
    auto const key = rtmp_key_part(stream_key);
    // An empty key part adds no "/" either, so the address is then the server part alone.
    if (!key.empty()) address += "/" + std::string(key);
    return address;
}

std::string masked_rtmp_url(std::string_view server_url, std::optional<std::string_view> stream_key) {
    auto address = rtmp_server_part(server_url);
    if (!rtmp_key_part(stream_key).empty()) address += "/" + std::string(MASKED_KEY);
    return address;
}

Result<void> check_rtmp_parts(std::string_view label, std::string_view server_url,
                              std::optional<std::string_view> stream_key) {
    return check_rtmp_destination(label, server_url, stream_key);
}

RtmpPublishTarget rtmp_publish_target(std::string_view address) {
    auto const rest = address.starts_with(RTMP_SCHEME) ? address.substr(RTMP_SCHEME.size()) : address;
    // The host part ends at the first "/", "?" or "#"; an address without any of them has an empty
    // path and yields no options.
    auto const path_at = rest.find_first_of("/?#");
    auto const path = path_at == std::string_view::npos ? std::string_view() : rest.substr(path_at);
    RtmpPublishTarget target{.connect_url = std::string(RTMP_SCHEME) + std::string(rest.substr(0, path_at)),
                             .options = {}};

    // The engine's own reading of an address's path into the application and the stream name.
    std::string app;
    std::optional<std::string> name;
    auto const query = path.find('?');
    if (query != std::string_view::npos && path.find("slist=", query) != std::string_view::npos) {
        // The application keeps the whole query, and the name runs from "slist=" to the next "&":
        // "/live?slist=show&x=1" gives "live?slist=show&x=1" and "show".
        app = path.substr(1);
        auto listed = path.substr(path.find("slist=") + 6);
        name = std::string(listed.substr(0, listed.find('&')));
    } else if (path.starts_with("/ondemand/")) {
        app = "ondemand";
        name = std::string(path.substr(10));
    } else {
        // substr(1) throws on an empty view, so an empty path is passed on as it is.
        auto const next = path.empty() ? path : path.substr(1);
        auto const slash = next.find('/');
        if (slash == std::string_view::npos) {
            app = next;
        } else {
            auto const colon = next.find(':', slash + 1);
            auto const second = next.find('/', slash + 1);
            // The name starts after the second slash, or after the first when there is no second
            // or a colon comes before it. "live/abc" gives "live" and "abc", "a/b/c" gives "a/b"
            // and "c", and "app/mp4:x/y" gives "app" and "mp4:x/y".
            auto const split =
                second == std::string_view::npos || (colon != std::string_view::npos && colon < second)
                    ? slash
                    : second;
            app = next.substr(0, split);
            name = std::string(next.substr(split + 1));
        }
    }
    std::string play_path;
    if (name) {
        auto const ends = [&](std::string_view end) { return name->size() >= 4 && name->ends_with(end); };
        // "clip.mp4" becomes "mp4:clip.mp4", while "clip.flv" loses its ending and becomes "clip".
        // A name that already has a colon gets no prefix.
        if (name->find(':') == std::string::npos && (ends(".f4v") || ends(".mp4"))) {
            play_path = "mp4:" + *name;
        } else {
            if (ends(".flv")) name->resize(name->size() - 4);
            play_path = *name;
        }
    }
    if (!app.empty()) target.options.push_back({"rtmp_app", app});
    if (!play_path.empty()) target.options.push_back({"rtmp_playpath", play_path});
    return target;
}

std::vector<SecretText> rtmp_secrets(std::string_view server_url,
                                     std::optional<std::string_view> stream_key) {
    auto const key = rtmp_key_part(stream_key);
    if (key.empty()) return {};
    // The address has to come first: once the key inside it was replaced, the whole address would
    // no longer be found.
    return {{build_rtmp_url(server_url, stream_key), masked_rtmp_url(server_url, stream_key)},
            {std::string(key), std::string(MASKED_KEY)}};
}

std::string hide_secrets(std::string text, std::vector<SecretText> const& secrets) {
    for (auto const& [secret, shown] : secrets) {
        // An empty text is found at every position, so the loop below would insert without end.
        if (secret.empty()) continue;
        // The search goes on behind the inserted text, so a secret that occurs in its own
        // replacement, such as the key "*", does not loop forever.
        for (auto at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + shown.size())) {
            text.replace(at, secret.size(), shown);
        }
    }
    return text;
}

}  // namespace qv
