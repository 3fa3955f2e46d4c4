// SecretBox: protects the operator's stream keys at rest. A random 256-bit key lives in
// the per-user key file "secret.key" (mode 0600) in the data folder; a protected text is
// "qv-protected:v1:" followed by the hex of nonce, AES-256-GCM cipher text and tag.
// There is no key built into the program. Immutable after open(); any thread.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv {

inline constexpr char const* SECRET_KEY_FILE = "secret.key";
inline constexpr std::string_view PROTECTED_PREFIX = "qv-protected:v1:";

class SecretBox {
public:
    // Reads the key file, creating it (0600) when it does not exist. A file that exists
    // but cannot be read, or has the wrong size, is left alone and answered as an error.
    static Result<SecretBox> open(std::filesystem::path const& data_dir);

    // A box with a given key, for tests.
    static SecretBox with_key(std::array<unsigned char, 32> const& key) { return SecretBox(key); }

    Result<std::string> protect(std::string_view plain) const;

    // A text without the protected prefix is answered as it is (a plain key from an older
    // file); a protected text that does not open with this key answers none.
    std::optional<std::string> unprotect(std::string_view stored) const;

    static bool is_protected(std::string_view stored) { return stored.starts_with(PROTECTED_PREFIX); }

private:
    explicit SecretBox(std::array<unsigned char, 32> const& key) : m_key(key) {}
    std::array<unsigned char, 32> m_key;
};

}  // namespace qv
