// The remote server's certificate: a self-signed ECDSA P-256 certificate for the
// machine's LAN addresses, kept with its key in remote_tls.json (mode 0600) and made
// again only when the addresses change, the store is unusable, or the certificate
// is expired or within 30 days of it. The key is never logged. Runs on the task that
// switches the server on; no lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace qv {

inline constexpr long TLS_VALID_DAYS = 825;
inline constexpr long TLS_RENEW_BEFORE_DAYS = 30;

// A certificate chain (the server's first) and its private key, as PEM texts.
struct TlsMaterial {
    std::string cert_pem;
    std::string key_pem;
};

// `addresses` are IPv4 texts, the primary LAN address first; every one stands in
// the subjectAltName. `now` is the current Unix time.
Result<TlsMaterial> generate_self_signed_cert(std::filesystem::path const& store_path,
                                              std::vector<std::string> const& addresses, std::time_t now);

// Checks that the texts hold a certificate and a private key that belongs to it, as
// the TLS layer will load them; answers the material trimmed of nothing.
Result<TlsMaterial> build_tls_server_config(std::string cert_pem, std::string key_pem);

// The SHA-256 of the first certificate's DER form, lowercase hex; empty when unreadable.
std::string certificate_fingerprint(std::string const& cert_pem);

// The first certificate's notAfter as Unix time; 0 when unreadable.
std::int64_t certificate_not_after(std::string const& cert_pem);

}  // namespace qv
