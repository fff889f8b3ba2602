/*
 * Creates a self-signed server certificate with its key through OpenSSL, and holds the helpers
 * that check a PEM certificate and encode bytes as base64. makeServerCertificate generates the
 * key, has makeCertificate fill in and sign the certificate, then exports both as text and the
 * certificate also as DER. Failures while creating it surface as std::runtime_error through check,
 * whereas isCertificatePem answers with a bool. The creation steps keep the OpenSSL objects they
 * own in unique_ptrs, so an exception halfway still frees them.
 */
#include "plugin/protocol/tls.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace plugin {
namespace {

// The free function is a template argument, so the deleter has no state and the pointer types
// below need only the raw pointer.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

// The host accepts the certificate only while it is valid; a little slack before "now"
// absorbs clock differences between the two processes.
constexpr long kBackdateSeconds = 30;
// 31,536,000 seconds, counted from now and not from the backdated start.
constexpr long kLifetimeSeconds = 365L * 24 * 3600;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("server certificate: ") + what);
}

PkeyPtr makeKey() {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(key != nullptr, "cannot generate an ECDSA P-256 key");
  return key;
}

void setRandomSerial(X509* cert) {
  unsigned char bytes[16];
  check(RAND_bytes(bytes, sizeof bytes) == 1, "no randomness for the serial number");
  bytes[0] &= 0x7f;  // keep the serial positive
  BnPtr serial(BN_bin2bn(bytes, sizeof bytes, nullptr));
  // X509_get_serialNumber returns the certificate's own integer, which is overwritten in place;
  // the temporary BIGNUM is still ours to free.
  check(serial && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr,
        "cannot set the serial number");
}

void setName(X509* cert) {
  X509_NAME* name = X509_get_subject_name(cert);
  auto add = [name](const char* field, const char* value) {
    check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value), -1, -1,
                                     0) == 1,
          "cannot set the subject");
  };
  add("O", "terraform-provider-quorvel");
  add("CN", "localhost");
  // Issuer equals subject because the certificate signs itself. The name is copied here, so this
  // has to follow both add calls.
  check(X509_set_issuer_name(cert, name) == 1, "cannot set the issuer");
}

void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, ctx, nid, value));
  // X509_add_ext appends a copy (-1 means at the end), so ext still frees the original.
  check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "cannot add an extension");
}

void addExtensions(X509* cert) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject, as it is self-signed.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  addExtension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert, &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment,keyAgreement,keyCertSign");
  addExtension(cert, &ctx, NID_ext_key_usage, "serverAuth,clientAuth");
  addExtension(cert, &ctx, NID_subject_alt_name, "DNS:localhost");
  // "hash" derives the identifier from the public key, so the key must be set before the
  // extensions are added.
  addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
}

X509Ptr makeCertificate(EVP_PKEY* key) {
  X509Ptr cert(X509_new());
  check(cert != nullptr, "out of memory");
  check(X509_set_version(cert.get(), X509_VERSION_3) == 1, "cannot set the version");
  setRandomSerial(cert.get());
  check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kBackdateSeconds) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), kLifetimeSeconds) != nullptr,
        "cannot set the validity");
  check(X509_set_pubkey(cert.get(), key) == 1, "cannot set the public key");
  setName(cert.get());
  addExtensions(cert.get());
  // Signing comes last because the signature covers all the fields set above; a change after it
  // would invalidate the certificate. X509_sign returns the signature's size, hence the test for
  // more than 0.
  check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "cannot sign");
  return cert;
}

std::string bioContents(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own buffer, so the bytes are copied before the caller frees the
  // BIO.
  return std::string(data, static_cast<size_t>(size));
}

std::string certPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "cannot encode the certificate");
  return bioContents(bio.get());
}

std::string keyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // No cipher or passphrase is given, so the key is written as unencrypted PEM.
  check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "cannot encode the key");
  return bioContents(bio.get());
}

std::string certDer(X509* cert) {
  // The first call, without a buffer, only measures. The second writes and moves its pointer past
  // the end, which is why it gets out and not the string's own pointer.
  int size = i2d_X509(cert, nullptr);
  check(size > 0, "cannot encode the certificate");
  std::string der(static_cast<size_t>(size), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  check(i2d_X509(cert, &out) == size, "cannot encode the certificate");
  return der;
}

}  // namespace

ServerCertificate makeServerCertificate() {
  PkeyPtr key = makeKey();
  X509Ptr cert = makeCertificate(key.get());
  return {certPem(cert.get()), keyPem(key.get()), certDer(cert.get())};
}

bool isCertificatePem(std::string_view pem) {
  // The label and the outer shape only (to-be-signed part, algorithm, signature): the TLS set-up
  // parses the rest, and decoding the key here too cost a fifth of a start's TLS work.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return false;
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  // Only the first PEM block is read. If there is none, the three pointers stay null, which the
  // frees below accept.
  bool ok = PEM_read_bio(bio.get(), &name, &header, &data, &len) == 1 &&
            (std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0);
  if (ok) {
    const unsigned char* p = data;
    ASN1_SEQUENCE_ANY* parts = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, len);
    // d2i moves p past what it parsed, so p == data + len rejects bytes trailing the outer
    // sequence.
    ok = parts && sk_ASN1_TYPE_num(parts) == 3 && p == data + len &&
         ASN1_TYPE_get(sk_ASN1_TYPE_value(parts, 0)) == V_ASN1_SEQUENCE &&
         ASN1_TYPE_get(sk_ASN1_TYPE_value(parts, 2)) == V_ASN1_BIT_STRING;
    sk_ASN1_TYPE_pop_free(parts, ASN1_TYPE_free);
  }
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  ERR_clear_error();  // leave no stale error for the TLS code that runs next on this thread
  return ok;
}

std::string base64NoPadding(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // writes. Four bytes need 4 * 2 + 1 = 9; n is then 8, and dropping "==" leaves 6 characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

}  // namespace plugin
