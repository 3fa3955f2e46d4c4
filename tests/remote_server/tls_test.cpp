// The remote server's certificate: its profile, its store (0600, three members), and
// when a stored one is used again or remade.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "json/json.hpp"
#include "remote/server/remote_server_rules.hpp"
#include "remote/server/remote_tls.hpp"

namespace qv {
namespace {

constexpr std::time_t NOW = 1'800'000'000;

class TlsStore : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("qv-tls-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        store = dir / "nested" / "remote_tls.json";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    Json read_store() const { return *json::parse(*read_small_text(store, 1 << 20)); }
    void write_store(std::string const& text) const {
        std::filesystem::create_directories(store.parent_path());
        std::ofstream(store, std::ios::binary) << text;
    }
    std::filesystem::path dir;
    std::filesystem::path store;
};

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};

std::unique_ptr<X509, X509Free> parse(std::string const& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  BIO_free);
    return std::unique_ptr<X509, X509Free>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

std::string name_entry(X509_NAME* name, int index, int* type) {
    auto* entry = X509_NAME_get_entry(name, index);
    auto* data = X509_NAME_ENTRY_get_data(entry);
    *type = ASN1_STRING_type(data);
    return std::string(reinterpret_cast<char const*>(ASN1_STRING_get0_data(data)),
                       static_cast<std::size_t>(ASN1_STRING_length(data)));
}

TEST_F(TlsStore, NewCertificateHasExactlyTheProfile) {
    auto material = generate_self_signed_cert(store, {"10.200.0.2", "127.0.0.1"}, NOW);
    ASSERT_TRUE(material) << material.error().message;
    auto cert = parse(material->cert_pem);
    ASSERT_TRUE(cert);

    EXPECT_EQ(X509_get_version(cert.get()), 2);
    EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_ecdsa_with_SHA256);
    auto* key = X509_get0_pubkey(cert.get());
    char group[64] = {};
    std::size_t group_size = 0;
    ASSERT_EQ(EVP_PKEY_get_group_name(key, group, sizeof group, &group_size), 1);
    EXPECT_STREQ(group, "prime256v1");

    // Serial: the public point's SHA-256, 20 bytes, top bit clear.
    unsigned char point[65];
    std::size_t point_size = 0;
    ASSERT_EQ(EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", point, sizeof point, &point_size), 1);
    unsigned char digest[32];
    EVP_Digest(point, point_size, digest, nullptr, EVP_sha256(), nullptr);
    digest[0] &= 0x7f;
    auto* serial = X509_get0_serialNumber(cert.get());
    ASSERT_EQ(serial->length, 20);
    EXPECT_EQ(std::memcmp(serial->data, digest, 20), 0);

    for (auto* name : {X509_get_subject_name(cert.get()), X509_get_issuer_name(cert.get())}) {
        ASSERT_EQ(X509_NAME_entry_count(name), 2);
        int type = 0;
        EXPECT_EQ(name_entry(name, 0, &type), "Quorvane Remote");
        EXPECT_EQ(type, V_ASN1_UTF8STRING);
        EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(name, 0))), NID_commonName);
        EXPECT_EQ(name_entry(name, 1, &type), "Quorvane");
        EXPECT_EQ(type, V_ASN1_UTF8STRING);
    }

    int day = 0;
    int sec = 0;
    auto* then = ASN1_TIME_adj(nullptr, NOW, 0, 0);
    ASSERT_EQ(ASN1_TIME_diff(&day, &sec, then, X509_get0_notBefore(cert.get())), 1);
    EXPECT_EQ(day, -1);
    EXPECT_EQ(sec, 0);
    ASSERT_EQ(ASN1_TIME_diff(&day, &sec, then, X509_get0_notAfter(cert.get())), 1);
    EXPECT_EQ(day, 825);
    EXPECT_EQ(sec, 0);
    ASN1_TIME_free(then);

    // Only the subjectAltName, not critical, with the addresses' four bytes.
    ASSERT_EQ(X509_get_ext_count(cert.get()), 1);
    auto* extension = X509_get_ext(cert.get(), 0);
    EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(extension)), NID_subject_alt_name);
    EXPECT_EQ(X509_EXTENSION_get_critical(extension), 0);
    auto* names =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr));
    ASSERT_EQ(sk_GENERAL_NAME_num(names), 2);
    auto* first = sk_GENERAL_NAME_value(names, 0);
    ASSERT_EQ(first->type, GEN_IPADD);
    ASSERT_EQ(first->d.iPAddress->length, 4);
    EXPECT_EQ(std::memcmp(first->d.iPAddress->data, "\x0a\xc8\x00\x02", 4), 0);
    EXPECT_EQ(X509_check_ip_asc(cert.get(), "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_ip_asc(cert.get(), "10.200.0.3", 0), 0);
    GENERAL_NAMES_free(names);

    EXPECT_TRUE(material->key_pem.starts_with("-----BEGIN PRIVATE KEY-----\r\n"));
    EXPECT_TRUE(material->cert_pem.starts_with("-----BEGIN CERTIFICATE-----\r\n"));
    EXPECT_TRUE(material->cert_pem.ends_with("-----END CERTIFICATE-----\r\n"));
}

TEST_F(TlsStore, StoreIsPrivateCompactAndReusedForTheSameAddresses) {
    auto first = generate_self_signed_cert(store, {"127.0.0.1"}, NOW);
    ASSERT_TRUE(first) << first.error().message;
    struct stat info {};
    ASSERT_EQ(::stat(store.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    auto const text = *read_small_text(store, 1 << 20);
    EXPECT_TRUE(text.starts_with(R"({"cert":"-----BEGIN CERTIFICATE-----\r\n)")) << text.substr(0, 60);
    auto const value = read_store();
    EXPECT_EQ(value.size(), 3u);
    EXPECT_EQ(value["ip"], "127.0.0.1");
    EXPECT_EQ(value["key"], first->key_pem);

    auto again = generate_self_signed_cert(store, {"127.0.0.1"}, NOW + 86400);
    ASSERT_TRUE(again);
    EXPECT_EQ(certificate_fingerprint(again->cert_pem), certificate_fingerprint(first->cert_pem));
    EXPECT_EQ(*read_small_text(store, 1 << 20), text);
}

TEST_F(TlsStore, RemadeWhenAddressesChangeOrNearItsEnd) {
    auto first = generate_self_signed_cert(store, {"192.168.1.20", "127.0.0.1"}, NOW);
    ASSERT_TRUE(first);
    auto const fingerprint = certificate_fingerprint(first->cert_pem);

    auto moved = generate_self_signed_cert(store, {"192.168.1.21", "127.0.0.1"}, NOW);
    ASSERT_TRUE(moved);
    EXPECT_NE(certificate_fingerprint(moved->cert_pem), fingerprint);
    EXPECT_EQ(read_store()["ip"], "192.168.1.21,127.0.0.1");

    auto const moved_print = certificate_fingerprint(moved->cert_pem);
    auto const near_end = NOW + (TLS_VALID_DAYS - TLS_RENEW_BEFORE_DAYS + 1) * 86400L;
    auto renewed = generate_self_signed_cert(store, {"192.168.1.21", "127.0.0.1"}, near_end);
    ASSERT_TRUE(renewed);
    EXPECT_NE(certificate_fingerprint(renewed->cert_pem), moved_print);
    EXPECT_GT(certificate_not_after(renewed->cert_pem), near_end + 800L * 86400);
}

TEST_F(TlsStore, UnusableStoresAreReplacedSilently) {
    auto other = generate_self_signed_cert(dir / "other.json", {"127.0.0.1"}, NOW);
    auto mine = generate_self_signed_cert(store, {"127.0.0.1"}, NOW);
    ASSERT_TRUE(other);
    ASSERT_TRUE(mine);
    Json mismatched = read_store();
    mismatched["key"] = other->key_pem;
    std::string const stores[] = {
        "",
        "not json",
        "[]",
        R"({"cert":5,"ip":"127.0.0.1","key":"x"})",
        R"({"ip":"127.0.0.1"})",
        json::write_compact(mismatched),
    };
    for (auto const& text : stores) {
        write_store(text);
        auto made = generate_self_signed_cert(store, {"127.0.0.1"}, NOW);
        ASSERT_TRUE(made) << text;
        EXPECT_TRUE(build_tls_server_config(made->cert_pem, made->key_pem)) << text;
        EXPECT_EQ(read_store()["cert"], made->cert_pem) << text;
    }
}

TEST(TlsConfig, FindsTheKeyAfterOtherBlocksAndRefusesMissingParts) {
    auto const dir = std::filesystem::temp_directory_path() / ("qv-tls-config-" + std::to_string(::getpid()));
    auto made = generate_self_signed_cert(dir / "remote_tls.json", {"127.0.0.1"}, NOW);
    ASSERT_TRUE(made);
    EXPECT_TRUE(build_tls_server_config(made->cert_pem, made->cert_pem + made->key_pem));
    EXPECT_EQ(build_tls_server_config("", made->key_pem).error().message,
              "TLS store contains no certificate");
    EXPECT_EQ(build_tls_server_config(made->cert_pem, made->cert_pem).error().message,
              "TLS store contains no private key");
    auto other = generate_self_signed_cert(dir / "other.json", {"127.0.0.1"}, NOW);
    ASSERT_TRUE(other);
    EXPECT_TRUE(build_tls_server_config(made->cert_pem, other->key_pem)
                    .error()
                    .message.starts_with("failed to build TLS config: "));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
