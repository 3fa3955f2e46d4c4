// AES-256-GCM through OpenSSL's EVP interface.
#include "output/secret_box.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/file_descriptor.hpp"
#include "output/output_errors.hpp"

namespace qv {

namespace {

// Seals short texts with AES-256-GCM and opens them again, under one key per data folder.
// SecretBox::open must come first: it reads the key file, or makes one when there is none, and the
// box then carries the key in memory. protect builds nonce, cipher text and tag in a single buffer
// and writes it as hex behind the prefix; unprotect takes the same layout apart. A key or
// encryption failure is an error made by unusable, while a text that does not open is just an
// empty optional. The sizes below fix the stored layout, so changing one makes texts stored
// earlier unreadable.
constexpr std::size_t KEY_BYTES = 32;
constexpr std::size_t NONCE_BYTES = 12;
constexpr std::size_t TAG_BYTES = 16;
// A stream key is a short text; anything longer is not ours.
constexpr std::size_t MAX_PROTECTED_TEXT = 16 * 1024;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Writes the high digit first and in lower case, which is the one form from_hex accepts: byte 63
// becomes "3f".
std::string to_hex(std::vector<unsigned char> const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

// Answers none for an odd length or a character outside 0-9 and a-f, upper case included. An empty
// text gives an empty list, which unprotect turns away by its size check.
std::optional<std::vector<unsigned char>> from_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t index = 0; index < text.size(); index += 2) {
        int high = nibble(text[index]);
        int low = nibble(text[index + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

Error unusable(std::string const& reason) {
    return Error::io(output_errors::secret_key_file_unusable(reason));
}

// Reads exactly KEY_BYTES from an open descriptor.
Result<std::array<unsigned char, KEY_BYTES>> read_key(int fd) {
    std::array<unsigned char, KEY_BYTES> key{};
    std::size_t got = 0;
    while (got < KEY_BYTES) {
        // A read may deliver fewer bytes than asked for, so each round continues at `got`: 20
        // bytes and then 12 make one key. An interrupted call is repeated without losing what was
        // read.
        ssize_t count = read(fd, key.data() + got, KEY_BYTES - got);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return unusable(std::strerror(errno));
        if (count == 0) return unusable("the file is shorter than a key");
        got += static_cast<std::size_t>(count);
    }
    unsigned char extra = 0;
    // Asks for a 33rd byte, so that a longer file is refused instead of being cut down to its
    // first 32 bytes.
    if (read(fd, &extra, 1) > 0) return unusable("the file is longer than a key");
    return key;
}

}  // namespace

Result<SecretBox> SecretBox::open(std::filesystem::path const& data_dir) {
    auto const path = data_dir / SECRET_KEY_FILE;
    // With O_NOFOLLOW a symbolic link in place of the key file makes the open fail, and not with
    // ENOENT, so it ends as an error below.
    auto file = FileDescriptor::open(path, O_RDONLY | O_NOFOLLOW);
    if (file) {
        auto key = read_key(file.get());
        file.reset();
        if (!key) return std::move(key).error();
        return SecretBox(*key);
    }
    // Only a missing file leads on to a new key. After a permission error, for example, a new key
    // could not open the texts sealed with the existing one.
    if (errno != ENOENT) return unusable(std::strerror(errno));

    std::array<unsigned char, KEY_BYTES> key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return unusable("no random bytes");
    std::error_code ignored;
    // The result can be ignored because a folder that is still missing makes the next open fail,
    // and that reason is reported.
    std::filesystem::create_directories(data_dir, ignored);
    // O_EXCL: two processes starting at once never overwrite each other's key.
    file = FileDescriptor::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    // The file appeared after the first open, so the key generated here is dropped and the
    // existing file is read instead.
    if (!file && errno == EEXIST) return open(data_dir);
    if (!file) return unusable(std::strerror(errno));
    // A short write counts as a failure, and fsync must succeed before the box is handed out and
    // texts come to depend on this key.
    bool written = ::write(file.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                   ::fsync(file.get()) == 0;
    file.reset();
    if (!written) {
        // A partial file left behind would be refused by read_key at later starts; with it gone,
        // the next open can make a new key.
        std::filesystem::remove(path, ignored);
        return unusable("the new key could not be written");
    }
    return SecretBox(key);
}

Result<std::string> SecretBox::protect(std::string_view plain) const {
    // GCM cipher text is as long as the plain text: 5 bytes need 12 + 5 + 16 = 33 bytes, stored as
    // 66 hex digits after the prefix.
    std::vector<unsigned char> out(NONCE_BYTES + plain.size() + TAG_BYTES);
    // Each call draws a new nonce, because GCM breaks down when one key meets the same nonce
    // twice. Sealing one text twice therefore gives different results.
    if (RAND_bytes(out.data(), NONCE_BYTES) != 1) return unusable("no random bytes");
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The chain stops at the first failure. The tag exists only after the final step, which adds
    // no bytes in GCM, so the tag's place follows from the plain size.
    bool ok = context &&
              EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, m_key.data(), out.data()) == 1 &&
              EVP_EncryptUpdate(context.get(), out.data() + NONCE_BYTES, &length,
                                reinterpret_cast<unsigned char const*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(context.get(), out.data() + NONCE_BYTES + length, &length) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TAG_BYTES,
                                  out.data() + NONCE_BYTES + plain.size()) == 1;
    if (!ok) return unusable("encryption failed");
    return std::string(PROTECTED_PREFIX) + to_hex(out);
}

std::optional<std::string> SecretBox::unprotect(std::string_view stored) const {
    if (!is_protected(stored)) return std::string(stored);
    // The limit counts prefix and hex: 16384 characters leave 8184 bytes, of which 8156 can be
    // text.
    if (stored.size() > MAX_PROTECTED_TEXT) return std::nullopt;
    auto bytes = from_hex(stored.substr(PROTECTED_PREFIX.size()));
    // An empty plain text is exactly 28 bytes here. The check also keeps the subtraction below
    // from wrapping around.
    if (!bytes || bytes->size() < NONCE_BYTES + TAG_BYTES) return std::nullopt;
    std::size_t const cipher_size = bytes->size() - NONCE_BYTES - TAG_BYTES;
    // The spare byte gives OpenSSL a real output address even when the cipher text is empty.
    std::vector<unsigned char> plain(cipher_size + 1);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int final_length = 0;
    std::vector<unsigned char> tag(bytes->end() - TAG_BYTES, bytes->end());
    // The decrypted bytes are unverified until the final step compares the tag, which must be set
    // before it. A wrong key and a changed nonce, text or tag all end as none.
    bool ok =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, m_key.data(), bytes->data()) == 1 &&
        EVP_DecryptUpdate(context.get(), plain.data(), &length, bytes->data() + NONCE_BYTES,
                          static_cast<int>(cipher_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plain.data() + length, &final_length) == 1;
    if (!ok) return std::nullopt;
    return std::string(reinterpret_cast<char const*>(plain.data()),
                       static_cast<std::size_t>(length + final_length));
}

}  // namespace qv
