// AES-256-GCM through OpenSSL's EVP interface.
#include "store/secret_box.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/file_descriptor.hpp"
#include "base/time.hpp"
#include "events/app_log.hpp"
#include "store/store_errors.hpp"

namespace qv {

namespace {

// 32 bytes are the 256-bit key of AES-256. 12 bytes are GCM's default nonce length, which is why
// no call sets it, and 16 bytes are its full tag.
constexpr std::size_t KEY_BYTES = 32;
constexpr std::size_t NONCE_BYTES = 12;
constexpr std::size_t TAG_BYTES = 16;
// A stream key is a short text; anything longer is not ours. Every text protect() writes
// (prefix + hex of nonce, MAX_SECRET_BYTES and tag) fits well inside.
constexpr std::size_t MAX_PROTECTED_TEXT = 16 * 1024;
// Worked out: 16 prefix characters + 2 * (12 + 4096 + 16) = 8264, below the bound of 16384.
// Raising MAX_SECRET_BYTES too far fails the build instead of producing texts that unprotect()
// refuses.
static_assert(PROTECTED_PREFIX.size() + 2 * (NONCE_BYTES + MAX_SECRET_BYTES + TAG_BYTES) <=
              MAX_PROTECTED_TEXT);

// Lets the unique_ptr free the context on every return path, failed ones included.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

std::string to_hex(std::vector<unsigned char> const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // High half first: 0xa3 gives 'a' and then '3'.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

// Reverses to_hex and accepts only its lower-case digits: "1f" gives 1 * 16 + 15 = 31, while "1F"
// or an odd length gives none.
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
    return Error::io(store_errors::secret_key_file_unusable(reason));
}

// Reads exactly KEY_BYTES from an open descriptor.
Result<std::array<unsigned char, KEY_BYTES>> read_key(int fd) {
    std::array<unsigned char, KEY_BYTES> key{};
    std::size_t got = 0;
    // read() may deliver fewer bytes than asked, so the loop goes on from `got` until the key is
    // full.
    while (got < KEY_BYTES) {
        ssize_t count = read(fd, key.data() + got, KEY_BYTES - got);
        // A signal interrupted the call before any byte came; nothing has advanced, so the same
        // read is repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return unusable(std::strerror(errno));
        if (count == 0) return unusable("the file is shorter than a key");
        got += static_cast<std::size_t>(count);
    }
    // Probes for a 33rd byte. At the end of an exact key file read() answers 0 and the key is
    // accepted.
    unsigned char extra = 0;
    if (read(fd, &extra, 1) > 0) return unusable("the file is longer than a key");
    return key;
}

// Writes a fresh key to a temporary sibling and links it into place; answers false
// when another start linked its own key first (that key is then the one to read).
Result<bool> create_key_file(std::filesystem::path const& path,
                             std::array<unsigned char, KEY_BYTES> const& key) {
    // A sibling, because link() works only within one file system. The process id keeps two starts
    // apart, and the unlink clears a leftover of the same name that would make O_EXCL fail.
    auto temporary = path;
    temporary.replace_filename("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()));
    ::unlink(temporary.c_str());
    auto file = FileDescriptor::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (!file) return unusable(std::strerror(errno));
    // The order matters: the content is whole, private and synced before the file gets its final
    // name. A short write counts as a failure, and fchmod sets the mode whatever the umask was.
    bool written = ::write(file.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                   ::fchmod(file.get(), 0600) == 0 && ::fsync(file.get()) == 0 && file.close() == 0;
    // link() is a rename that never replaces: a key file that appeared meanwhile wins.
    int link_error = 0;
    // errno is saved at once, as the unlink below may change it.
    if (written && ::link(temporary.c_str(), path.c_str()) != 0) link_error = errno;
    ::unlink(temporary.c_str());
    if (!written) return unusable("the new key could not be written");
    if (link_error == EEXIST) return false;
    if (link_error != 0) return unusable(std::strerror(link_error));
    // Syncing the folder makes the new name itself last through a power loss.
    if (auto folder = FileDescriptor::open(path.parent_path(), O_RDONLY | O_DIRECTORY)) ::fsync(folder.get());
    return true;
}

// Cuts the standard opening off an error from unusable(), so the bare reason can be put into
// another sentence. A message with a different opening is returned whole.
std::string unusable_reason(Error const& error) {
    std::string_view message = error.message;
    auto const prefix = store_errors::secret_key_file_unusable("");
    if (message.starts_with(prefix)) message.remove_prefix(prefix.size());
    return std::string(message);
}

}  // namespace

Result<SecretBox> SecretBox::open(std::filesystem::path const& data_dir) {
    auto const path = data_dir / SECRET_KEY_FILE;
    // The second pass serves the start that lost the race in create_key_file: it then reads the
    // winner's key.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
        auto file = FileDescriptor::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (file) {
            struct stat info {};
            // Asked of the open descriptor, so the file checked is the file read, even if the name
            // is changed meanwhile.
            if (::fstat(file.get(), &info) != 0) return unusable(std::strerror(errno));
            if (!S_ISREG(info.st_mode)) return unusable("it is not a regular file");
            auto key = read_key(file.get());
            if (!key) return std::move(key).error();
            return SecretBox(*key);
        }
        if (errno == ELOOP) return unusable("it is a symbolic link");
        // Only a missing file leads on to making a key; any other failure leaves what is there
        // untouched.
        if (errno != ENOENT) return unusable(std::strerror(errno));

        std::array<unsigned char, KEY_BYTES> key{};
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return unusable("no random bytes");
        std::error_code ignored;
        // A failure here needs no report of its own: creating the temporary in that folder then
        // fails and gives the reason.
        std::filesystem::create_directories(data_dir, ignored);
        // True means that this key is now the file's content, so it is used without reading it
        // back.
        if (TRY(create_key_file(path, key))) return SecretBox(key);
    }
    // Reached only when both passes found no file and yet both links met one.
    return unusable("the file changed while it was read");
}

RenewedSecretBox SecretBox::open_or_renew(std::filesystem::path const& data_dir) {
    // A key being written when an earlier run was killed; none is being written now.
    remove_stale_temporaries(data_dir / SECRET_KEY_FILE);
    auto opened = open(data_dir);
    if (opened) return {std::move(*opened), std::nullopt};
    append_app_log(opened.error().message);
    auto const path = data_dir / SECRET_KEY_FILE;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as a file to be moved aside.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        // No file to blame: the folder itself refuses a new key.
        return {std::nullopt, store_errors::secret_key_not_made(unusable_reason(opened.error()))};
    }
    auto kept = path;
    kept += ".unusable-" + std::to_string(unix_now_secs());
    // rename() would replace an existing file, so a free name is sought first: ".unusable-<secs>",
    // then the same with "-2", "-3" and so on.
    for (int attempt = 2; std::filesystem::exists(std::filesystem::symlink_status(kept, error)); ++attempt) {
        kept = path;
        kept += ".unusable-" + std::to_string(unix_now_secs()) + "-" + std::to_string(attempt);
    }
    std::filesystem::rename(path, kept, error);
    if (error) {
        append_app_log("secret.key could not be kept aside: " + error.message());
        return {std::nullopt, store_errors::secret_key_not_made(unusable_reason(opened.error()))};
    }
    // The name is free now, so open() normally takes its creating path.
    auto renewed = open(data_dir);
    if (!renewed) {
        append_app_log(renewed.error().message);
        return {std::nullopt, store_errors::secret_key_not_made(unusable_reason(renewed.error()))};
    }
    return {std::move(*renewed),
            store_errors::secret_key_file_renewed(unusable_reason(opened.error()), kept.filename().string())};
}

Result<std::string> SecretBox::protect(std::string_view plain) const {
    if (plain.size() > MAX_SECRET_BYTES)
        return Error::invalid(store_errors::stream_key_too_long(MAX_SECRET_BYTES));
    // Layout: nonce, cipher text, tag. GCM cipher text is as long as the plain text, so 20
    // characters become 12 + 20 + 16 = 48 bytes, or 16 + 96 = 112 characters once written out.
    std::vector<unsigned char> out(NONCE_BYTES + plain.size() + TAG_BYTES);
    // A new nonce for each call: GCM must not use one twice under the same key. Equal secrets
    // therefore give different texts.
    if (RAND_bytes(out.data(), NONCE_BYTES) != 1) return unusable("no random bytes");
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // Each step runs only if the one before succeeded. The tag exists only after the final step,
    // so it is fetched last.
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
    if (stored.size() > MAX_PROTECTED_TEXT) return std::nullopt;
    auto bytes = from_hex(stored.substr(PROTECTED_PREFIX.size()));
    // Fewer than 28 bytes cannot hold nonce and tag, and the subtraction below would wrap. Exactly
    // 28 is a protected empty text.
    if (!bytes || bytes->size() < NONCE_BYTES + TAG_BYTES) return std::nullopt;
    std::size_t const cipher_size = bytes->size() - NONCE_BYTES - TAG_BYTES;
    // The spare byte gives the buffer real storage even for an empty cipher text; it is not part
    // of the answer.
    std::vector<unsigned char> plain(cipher_size + 1);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int final_length = 0;
    std::vector<unsigned char> tag(bytes->end() - TAG_BYTES, bytes->end());
    // The final step compares the tag, so the tag must be set before it. A changed byte or another
    // key fails there, and the decrypted bytes are dropped.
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
