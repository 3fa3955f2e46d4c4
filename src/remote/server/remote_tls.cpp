/*
 * Supplies the server's certificate and key, from the store if that still fits and freshly made
 * otherwise. generate_self_signed_cert first asks stored_material; if nothing usable comes back it
 * creates a key, signs a certificate over the addresses, writes both as JSON and returns them.
 * Stored and new pairs alike pass through build_tls_server_config, which loads them into a
 * throwaway context as a trial. OpenSSL objects are held by owning pointers. OpenSSL's per-thread
 * error queue is the one shared state, so failures are read from it at once and it is then
 * emptied.
 */
#include "remote/server/remote_tls.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>

#include "base/atomic_file.hpp"
#include "json/json.hpp"
#include "remote/server/remote_server_errors.hpp"
#include "remote/server/remote_server_rules.hpp"

namespace qv {
namespace {

namespace errors = remote_server_errors;

// The free function is a template argument, so the deleter holds no data and the owning pointers
// stay as small as raw ones.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;
using CtxPtr = std::unique_ptr<SSL_CTX, Freer<SSL_CTX, SSL_CTX_free>>;

// Gives the free call the exact shape void(T*) that Freer takes as its template argument.
void free_general_names(GENERAL_NAMES* names) { GENERAL_NAMES_free(names); }
using NamesPtr = std::unique_ptr<GENERAL_NAMES, Freer<GENERAL_NAMES, free_general_names>>;

// The newest OpenSSL error as text, and the queue emptied.
std::string openssl_error() {
    unsigned long const code = ERR_get_error();
    ERR_clear_error();
    // A step can fail without leaving an entry in the queue; the sentence built around this text
    // still needs some detail.
    if (code == 0) return "unknown OpenSSL error";
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    long const size = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer, so the text is copied and outlives the BIO.
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// PEM lines end in CR LF in the store, as other readers of PEM expect on any system.
std::string with_crlf(std::string const& text) {
    std::string out;
    // PEM body lines hold 64 characters, so about one extra byte per 64 is needed. This is only an
    // estimate; the string grows if it falls short.
    out.reserve(text.size() + text.size() / 64 + 4);
    for (char c : text) {
        // Expects lines ending in a bare LF, as OpenSSL's PEM writers produce: "a\n" becomes
        // "a\r\n". Text already in CR LF would get a second CR.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

BioPtr memory_bio(std::string const& text) {
    // The BIO reads straight from text without copying it, so text must stay alive and unchanged
    // for as long as the BIO is used.
    return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

X509Ptr first_certificate(std::string const& pem) {
    auto bio = memory_bio(pem);
    if (!bio) return nullptr;
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    // A failed read leaves entries in the queue, and a later, unrelated failure would report them
    // as its own.
    ERR_clear_error();
    return cert;
}

std::string joined_addresses(std::vector<std::string> const& addresses) {
    std::string out;
    for (auto const& address : addresses) {
        if (!out.empty()) out += ',';
        out += address;
    }
    return out;
}

// The kinds of the PEM blocks in a text, in order; an error for a malformed block.
Result<std::vector<std::string>> pem_block_names(std::string const& text) {
    auto bio = memory_bio(text);
    std::vector<std::string> names;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long size = 0;
        int const read = bio ? PEM_read_bio(bio.get(), &name, &header, &data, &size) : 0;
        if (read != 1) {
            // Running out of blocks is reported as an error too, with the reason "no start line".
            // It has to be peeked at before openssl_error empties the queue. A text without any
            // block therefore gives an empty list, not an error.
            bool const at_end = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
            auto const detail = openssl_error();
            if (at_end) return names;
            return Error::invalid(detail);
        }
        // The name is copied first, because all three buffers belong to the caller and are freed
        // on each round.
        names.emplace_back(name);
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
}

// A stored pair for the same addresses that loads and is not near its end.
std::optional<TlsMaterial> stored_material(std::filesystem::path const& store_path,
                                           std::string const& ip_text, std::time_t now) {
    auto text = read_small_text(store_path, 256 * 1024);
    // From here on each problem with the store, whether missing, too large, not JSON or lacking a
    // field, gives none, and the caller then makes a new pair instead of failing.
    if (!text) return std::nullopt;
    auto value = json::parse(*text);
    if (!value || !value->is_object()) return std::nullopt;
    auto const ip = value->find("ip");
    if (ip == value->end() || !ip->is_string() || ip->get<std::string>() != ip_text) return std::nullopt;
    auto const cert = value->find("cert");
    auto const key = value->find("key");
    if (cert == value->end() || !cert->is_string() || key == value->end() || !key->is_string()) {
        return std::nullopt;
    }
    // Being readable is not enough: the key must also belong to the certificate, which this trial
    // load finds out.
    auto material = build_tls_server_config(cert->get<std::string>(), key->get<std::string>());
    if (!material) return std::nullopt;
    // 30 days are 2,592,000 seconds; a certificate ending exactly that far ahead is already
    // renewed. An unreadable end date is reported as 0 and so counts as long past.
    if (certificate_not_after(material->cert_pem) <= now + TLS_RENEW_BEFORE_DAYS * 86400) return std::nullopt;
    return std::move(*material);
}

Result<void> add_name(X509_NAME* name, char const* field, char const* value) {
    // The first -1 lets OpenSSL measure the terminated value, the second appends the entry at the
    // end, and 0 makes it a name part of its own.
    if (X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<unsigned char const*>(value),
                                   -1, -1, 0) != 1) {
        return Error::internal(errors::tls_sign_failed(openssl_error()));
    }
    return {};
}

// Subject and issuer are the same name and the key signs its own certificate, which makes it
// self-signed. The key stays with the caller. On an early return the owning pointers release what
// was built so far.
Result<X509Ptr> make_certificate(EVP_PKEY* key, std::vector<std::string> const& addresses, std::time_t now) {
    X509Ptr cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, the version that allows the extension added
    // below.
    if (!cert || X509_set_version(cert.get(), 2) != 1) {
        return Error::internal(errors::tls_sign_failed(openssl_error()));
    }
    // Serial: the public point's digest, 20 bytes, positive.
    std::array<unsigned char, 133> point{};
    std::size_t point_size = 0;
    // An encoded P-256 point takes at most 65 bytes, so the buffer is large enough, and point_size
    // tells how much of it is hashed.
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(),
                                        &point_size) != 1) {
        return Error::internal(errors::tls_sign_failed(openssl_error()));
    }
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(point.data(), point_size, digest.data());
    // A DER integer is signed, so a set top bit would make the number negative or need a 21st
    // byte. A first byte of 0x9c becomes 0x1c.
    digest[0] &= 0x7f;
    BnPtr serial(BN_bin2bn(digest.data(), 20, nullptr));
    if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) {
        return Error::internal(errors::tls_sign_failed(openssl_error()));
    }
    X509_NAME* name = X509_get_subject_name(cert.get());
    TRY(add_name(name, "CN", "Quorvane Remote"));
    TRY(add_name(name, "O", "Quorvane"));
    // Validity starts one day before now, so a device whose clock runs somewhat behind does not
    // see a certificate from the future. The end is counted from now.
    if (X509_set_issuer_name(cert.get(), name) != 1 ||
        !X509_time_adj_ex(X509_getm_notBefore(cert.get()), -1, 0, &now) ||
        !X509_time_adj_ex(X509_getm_notAfter(cert.get()), TLS_VALID_DAYS, 0, &now) ||
        X509_set_pubkey(cert.get(), key) != 1) {
        return Error::internal(errors::tls_sign_failed(openssl_error()));
    }
    NamesPtr names(GENERAL_NAMES_new());
    for (auto const& address : addresses) {
        // The addresses go in as binary IP entries, since clients that connect by IP compare with
        // these and not with the common name.
        ASN1_OCTET_STRING* bytes = a2i_IPADDRESS(address.c_str());
        GENERAL_NAME* entry = GENERAL_NAME_new();
        if (bytes == nullptr || entry == nullptr) {
            // Either of the two may be the one that failed; both free functions accept null.
            ASN1_OCTET_STRING_free(bytes);
            GENERAL_NAME_free(entry);
            return Error::internal(errors::tls_sign_failed("not an IP address: " + address));
        }
        // Ownership moves along: the entry takes over bytes, and the push below hands the entry to
        // names, so neither is freed separately afterwards.
        GENERAL_NAME_set0_value(entry, GEN_IPADD, bytes);
        sk_GENERAL_NAME_push(names.get(), entry);
    }
    // Signing comes last because the signature covers all the fields; any change after it would
    // make the certificate invalid. X509_sign returns the signature's length, hence the test for 0
    // or less.
    if (X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) != 1 ||
        X509_sign(cert.get(), key, EVP_sha256()) <= 0) {
        return Error::internal(errors::tls_sign_failed(openssl_error()));
    }
    return cert;
}

}  // namespace

// Looks at the PEM block names first, so that a missing block gets its own message instead of a
// general parse error. The texts come back unchanged, line endings included.
Result<TlsMaterial> build_tls_server_config(std::string cert_pem, std::string key_pem) {
    auto const cert_blocks = pem_block_names(cert_pem);
    if (!cert_blocks) return Error::invalid(errors::tls_cert_parse_failed(cert_blocks.error().message));
    if (std::find(cert_blocks->begin(), cert_blocks->end(), PEM_STRING_X509) == cert_blocks->end()) {
        return Error::invalid(errors::tls_no_certificate());
    }
    auto const key_blocks = pem_block_names(key_pem);
    if (!key_blocks) return Error::invalid(errors::tls_key_parse_failed(key_blocks.error().message));
    // Accepts the three headings of unencrypted keys; an encrypted PKCS#8 block has another
    // heading and does not count as a key here.
    bool const has_key = std::any_of(key_blocks->begin(), key_blocks->end(), [](std::string const& name) {
        return name == PEM_STRING_PKCS8INF || name == PEM_STRING_RSA || name == PEM_STRING_ECPRIVATEKEY;
    });
    if (!has_key) return Error::invalid(errors::tls_no_private_key());

    auto cert = first_certificate(cert_pem);
    if (!cert) return Error::invalid(errors::tls_cert_parse_failed(openssl_error()));
    auto key_bio = memory_bio(key_pem);
    PkeyPtr key(key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) return Error::invalid(errors::tls_key_parse_failed(openssl_error()));
    CtxPtr context(SSL_CTX_new(TLS_server_method()));
    // The last call compares the key with the certificate's public key, so the certificate has to
    // be set before it.
    if (!context || SSL_CTX_use_certificate(context.get(), cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        return Error::invalid(errors::tls_config_failed(openssl_error()));
    }
    return TlsMaterial{std::move(cert_pem), std::move(key_pem)};
}

Result<TlsMaterial> generate_self_signed_cert(std::filesystem::path const& store_path,
                                              std::vector<std::string> const& addresses, std::time_t now) {
    auto const ip_text = joined_addresses(addresses);
    if (auto kept = stored_material(store_path, ip_text, now)) return std::move(*kept);

    PkeyPtr key(EVP_EC_gen("P-256"));
    if (!key) return Error::internal(errors::tls_key_failed(openssl_error()));
    auto cert = TRY(make_certificate(key.get(), addresses, now));

    BioPtr cert_out(BIO_new(BIO_s_mem()));
    BioPtr key_out(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted, and the file that receives it below
    // gets mode 0600.
    if (!cert_out || !key_out || PEM_write_bio_X509(cert_out.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(key_out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return Error::internal(errors::tls_sign_failed(openssl_error()));
    }
    TlsMaterial material{with_crlf(bio_text(cert_out.get())), with_crlf(bio_text(key_out.get()))};

    std::error_code error;
    // An existing folder is not an error, so this also suits every later renewal.
    std::filesystem::create_directories(store_path.parent_path(), error);
    if (error) return Error::io(errors::tls_dir_failed(error.message()));
    Json store = Json::object();
    store["cert"] = material.cert_pem;
    store["ip"] = ip_text;
    store["key"] = material.key_pem;
    // The ip text is stored beside the pair because stored_material compares it on the next start.
    auto written = write_file_atomically(store_path, json::write_compact(store), AtomicWriteOptions{0600});
    if (!written) return Error::io(errors::tls_write_failed(written.error().message));
    return build_tls_server_config(std::move(material.cert_pem), std::move(material.key_pem));
}

std::string certificate_fingerprint(std::string const& cert_pem) {
    auto cert = first_certificate(cert_pem);
    if (!cert) return {};
    // The digest is taken over the binary form, so the CR LF endings of the PEM text do not
    // influence it. Its 32 bytes become 64 hex digits; the byte 0xa7 gives "a7".
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (X509_digest(cert.get(), EVP_sha256(), digest.data(), &size) != 1) return {};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

std::int64_t certificate_not_after(std::string const& cert_pem) {
    auto cert = first_certificate(cert_pem);
    if (!cert) return 0;
    struct tm when {};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(cert.get()), &when) != 1) return 0;
    // The certificate's time is UTC, which timegm assumes; mktime would shift it by the machine's
    // time zone.
    return static_cast<std::int64_t>(timegm(&when));
}

}  // namespace qv
