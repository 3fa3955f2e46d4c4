// The DTLS certificate a phone camera must present: the fingerprint its offer names
// ("a=fingerprint:sha-256 AB:CD:…"), and the fingerprint of the certificate the connection
// actually got. The offer came over the phone's authenticated session, so media is taken
// only from the peer whose certificate matches it. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::phone_camera {

struct CertificateFingerprint {
    std::string algorithm;  // lower case: "sha-1", "sha-256", "sha-384" or "sha-512"
    std::string hex;        // upper-case hexadecimal digits without separators
    bool operator==(CertificateFingerprint const&) const = default;
};

// The value of an "a=fingerprint:" attribute, when its algorithm is one of the four above
// and its digits have that algorithm's length.
std::optional<CertificateFingerprint> read_fingerprint_attribute(std::string_view value);

// The fingerprint, by the given algorithm, of the first certificate in PEM text; none when
// the text holds no readable certificate.
std::optional<CertificateFingerprint> fingerprint_of_pem(std::string_view pem, std::string_view algorithm);

}  // namespace qv::phone_camera
