// SecretBox: protects secrets at rest (the stream keys and the AI gateway token). A
// random 256-bit key lives in the per-user key file "secret.key" (mode 0600) in the
// data folder; a protected text is "qv-protected:v1:" followed by the hex of nonce,
// AES-256-GCM cipher text and tag. There is no key built into the program. Immutable
// after open(); any thread.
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
// The longest text protect() takes. A stream key is a few dozen characters; the
// reader of a protected text holds it to a bound this keeps every written text under.
inline constexpr std::size_t MAX_SECRET_BYTES = 4096;

struct RenewedSecretBox;

class SecretBox {
public:
    // Reads the key file, creating it (0600, written to a temporary sibling and then
    // linked into place, so a half-written key is never read and a key made by another
    // start at the same moment is never replaced) when it does not exist. The file is
    // opened without following a link and without waiting, so a FIFO there cannot hang
    // the start; it must be a regular file holding exactly one key. A file that cannot
    // be used is left alone and answered as an error.
    static Result<SecretBox> open(std::filesystem::path const& data_dir);

    // Start-up: open(); a key file that exists but cannot be used is kept aside as
    // "secret.key.unusable-<secs>" and a new key is made, so the operator can enter
    // the stream keys again. Keys locked with the old file stay locked (the caller
    // keeps them aside).
    static RenewedSecretBox open_or_renew(std::filesystem::path const& data_dir);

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

// What start-up made of the key file: a box (none only when no key could be made at
// all), and a sentence for the operator when the old key file could not be used.
struct RenewedSecretBox {
    std::optional<SecretBox> box;
    std::optional<std::string> notice;
};

}  // namespace qv
