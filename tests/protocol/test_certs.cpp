/*
 * Builds a short-lived self-signed certificate with its key and turns certificates received as
 * text back into PEM. Certificates and keys are written to in-memory BIOs, whose bytes are copied
 * into strings before the BIOs are freed. A base64 certificate goes through decodeBase64NoPadding
 * first, and the resulting DER then goes to derToPem.
 */
#include "tests/protocol/test_certs.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace protocol_test {
namespace {

void check(bool ok) {
  if (!ok) throw std::runtime_error("test certificate: OpenSSL call failed");
}

std::string contents(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // The BIO owns the bytes and does not end them with a NUL, so the copy needs the explicit size.
  return std::string(data, static_cast<size_t>(size));
}

void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr);
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores its own copy, so this one must still be freed.
  X509_EXTENSION_free(ext);
}

}  // namespace

KeyPair makeClientCertificate() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                          EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  check(key && cert);
  X509_set_version(cert.get(), X509_VERSION_3);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  // 120 bits is 15 bytes, within the 20 that X.509 allows for a serial.
  check(serial && BN_rand(serial.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1);
  BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()));
  // Starting 30 seconds in the past lets a peer whose clock runs slightly behind accept it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -30);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment,keyAgreement,keyCertSign");
  addExtension(cert.get(), NID_ext_key_usage, "serverAuth,clientAuth");
  addExtension(cert.get(), NID_subject_alt_name, "DNS:localhost");
  // Signing comes last because the signature covers every field set above. X509_sign returns the
  // signature's length, hence the test for more than 0.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0);

  std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
  check(PEM_write_bio_X509(certBio.get(), cert.get()) == 1);
  check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1);
  return {contents(certBio.get()), contents(keyBio.get())};
}

std::optional<std::string> decodeBase64NoPadding(std::string_view text) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // One leftover character carries only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    // At most one byte is ready per character: "TWE" gives 'M' after W with 4 bits left, then 'a'
    // after E with 2 left.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  // "TWF" fails here, since its last two bits are 01. With no bits left over the mask is 0 and the
  // test passes.
  if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;  // non-canonical trailing bits
  return out;
}

std::string derToPem(const std::string& der) {
  // d2i_X509 advances the pointer it is given, so it gets a local one.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  if (!cert) return "";
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), cert.get());
  return contents(bio.get());
}

}  // namespace protocol_test
