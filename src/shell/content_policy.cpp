// Builds the content-security policy header from the embedded files.
#include "shell/content_policy.hpp"

#include <vector>

namespace qv::shell {
namespace {

// Assembles one policy string per call: the embedded table is walked, script keys with a usable
// digest add a quoted hash source, and the rest is fixed text with the media origin spliced into
// connect-src and media-src. Digests go from hex to raw bytes and then to Base64, because a policy
// hash source takes Base64. Nothing is kept between calls.
constexpr std::string_view ASSET_ORIGINS = "http://asset.localhost https://asset.localhost";

bool is_script(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Three bytes become four characters, and a remainder is padded with "=". The bytes 4D 61 give the
// groups 19, 22 and 4, so "TWE=". A 32-byte digest is ten triples and two bytes over: 44
// characters ending in one "=".
std::string base64(std::vector<unsigned char> const& bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t index = 0;
    // Written as a sum because size() - 2 would wrap round for fewer than two bytes.
    for (; index + 2 < bytes.size(); index += 3) {
        unsigned const triple = (bytes[index] << 16) | (bytes[index + 1] << 8) | bytes[index + 2];
        out += ALPHABET[(triple >> 18) & 63];
        out += ALPHABET[(triple >> 12) & 63];
        out += ALPHABET[(triple >> 6) & 63];
        out += ALPHABET[triple & 63];
    }
    std::size_t const rest = bytes.size() - index;
    if (rest == 1) {
        unsigned const single = bytes[index] << 16;
        out += ALPHABET[(single >> 18) & 63];
        out += ALPHABET[(single >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned const pair = (bytes[index] << 16) | (bytes[index + 1] << 8);
        out += ALPHABET[(pair >> 18) & 63];
        out += ALPHABET[(pair >> 12) & 63];
        out += ALPHABET[(pair >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace

std::string sha256_source_from_hex(std::string_view hex) {
    // Exactly 64 digits also keeps hex[index + 1] in range below.
    if (hex.size() != 64) {
        return {};
    }
    std::vector<unsigned char> digest;
    for (std::size_t index = 0; index < hex.size(); index += 2) {
        int const high = hex_value(hex[index]);
        int const low = hex_value(hex[index + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        digest.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return "sha256-" + base64(digest);
}

std::string content_security_policy(std::span<EmbeddedFile const> files, std::string_view media_origin) {
    std::string script_sources = "'self' 'unsafe-inline'";
    for (auto const& file : files) {
        if (is_script(file.key)) {
            auto source = sha256_source_from_hex(file.sha256_hex);
            // An empty source would put a bare '' into the directive.
            if (!source.empty()) {
                script_sources += " '" + source + "'";
            }
        }
    }
    std::string const origins(ASSET_ORIGINS);
    // The media server's origin is also fetched from: phone cameras' video streams from it.
    std::string const media = media_origin.empty() ? std::string() : " " + std::string(media_origin);
    // The media text brings its own leading space, so an empty origin leaves both directives well
    // formed.
    return "default-src 'self' blob:; "
           "connect-src 'self' asset: " +
           origins + media +
           "; "
           "script-src " +
           script_sources +
           "; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' blob: asset: " +
           origins +
           " data:; "
           "media-src 'self' blob: asset: " +
           origins + media +
           "; "
           "font-src 'self' asset: " +
           origins + " data:;";
}

}  // namespace qv::shell
