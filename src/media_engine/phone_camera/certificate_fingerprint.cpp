// GLib's checksums and Base64 decoder do the work: this library links GLib through
// GStreamer already, and a fingerprint needs nothing more.
#include "media_engine/phone_camera/certificate_fingerprint.hpp"

#include <glib.h>

#include <array>
#include <cctype>

namespace qv::phone_camera {

namespace {

// Turns two sources into the same comparable value: the text of an offer's fingerprint attribute,
// and a PEM certificate whose decoded bytes are hashed here. Both paths look the algorithm up in
// one table, which supplies the lower-case name, the GLib checksum and the digest length, and both
// write upper-case digits without colons, so plain equality decides a match. Text that does not
// fit yields nullopt. Calls share nothing but the constant table.
struct Algorithm {
    std::string_view name;
    GChecksumType type;
    std::size_t digest_bytes;
};

constexpr std::array ALGORITHMS = {
    Algorithm{"sha-1", G_CHECKSUM_SHA1, 20},
    Algorithm{"sha-256", G_CHECKSUM_SHA256, 32},
    Algorithm{"sha-384", G_CHECKSUM_SHA384, 48},
    Algorithm{"sha-512", G_CHECKSUM_SHA512, 64},
};

// The lengths are compared first because a string_view has no terminating null, and so that
// "sha-2" does not match "sha-256" as a prefix. The result points into the constant table and
// needs no release.
Algorithm const* find_algorithm(std::string_view name) {
    for (auto const& algorithm : ALGORITHMS) {
        if (algorithm.name.size() == name.size() &&
            g_ascii_strncasecmp(algorithm.name.data(), name.data(), name.size()) == 0) {
            return &algorithm;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<CertificateFingerprint> read_fingerprint_attribute(std::string_view value) {
    auto const space = value.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto const* algorithm = find_algorithm(value.substr(0, space));
    if (algorithm == nullptr) return std::nullopt;
    auto digits_text = value.substr(space + 1);
    while (!digits_text.empty() && (digits_text.back() == ' ' || digits_text.back() == '\r')) {
        digits_text.remove_suffix(1);
    }
    std::string hex;
    for (std::size_t index = 0; index < digits_text.size(); ++index) {
        char const character = digits_text[index];
        // Pairs of digits separated by single colons: "AB:CD:…".
        bool const separator_place = index % 3 == 2;
        if (separator_place ? character != ':' : !std::isxdigit(static_cast<unsigned char>(character))) {
            return std::nullopt;
        }
        if (!separator_place) hex += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
    // For sha-256 this asks for 64 digits in 95 characters: 95 % 3 is 2, while a trailing colon
    // would make 96 and a remainder of 0.
    if (hex.size() != algorithm->digest_bytes * 2 || digits_text.size() % 3 != 2) return std::nullopt;
    return CertificateFingerprint{std::string(algorithm->name), std::move(hex)};
}

std::optional<CertificateFingerprint> fingerprint_of_pem(std::string_view pem,
                                                         std::string_view algorithm_name) {
    auto const* algorithm = find_algorithm(algorithm_name);
    if (algorithm == nullptr) return std::nullopt;
    constexpr std::string_view BEGIN = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view END = "-----END CERTIFICATE-----";
    auto const begin = pem.find(BEGIN);
    if (begin == std::string_view::npos) return std::nullopt;
    auto const body_start = begin + BEGIN.size();
    auto const end = pem.find(END, body_start);
    if (end == std::string_view::npos) return std::nullopt;
    // g_base64_decode needs null-terminated text, hence the copy; it skips the line breaks between
    // the Base64 rows.
    std::string const body(pem.substr(body_start, end - body_start));
    gsize der_size = 0;
    guchar* der = g_base64_decode(body.c_str(), &der_size);
    if (der == nullptr || der_size == 0) {
        g_free(der);
        return std::nullopt;
    }
    GChecksum* checksum = g_checksum_new(algorithm->type);
    g_checksum_update(checksum, der, static_cast<gssize>(der_size));
    // The returned text belongs to the checksum, so it is copied before the free; GLib writes
    // lower-case digits, raised below to match the attribute's form.
    std::string hex = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    g_free(der);
    for (auto& character : hex)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return CertificateFingerprint{std::string(algorithm->name), std::move(hex)};
}

}  // namespace qv::phone_camera
