/*
 * Gathers the library versions and linkage labels of the build into one log line: buildRecordLine
 * joins the pieces in a fixed order and uses protobufVersion for the one version held as a packed
 * number.
 */
#include "build_record.h"

#include <curl/curl.h>
#include <gnu/libc-version.h>
#include <google/protobuf/stubs/common.h>
#include <grpcpp/grpcpp.h>
#include <openssl/crypto.h>

namespace quorvel {

namespace {

std::string protobufVersion() {
  const int v = GOOGLE_PROTOBUF_VERSION;
  // The macro packs the version as major * 1000000 + minor * 1000 + patch, so 3021012 gives 3,
  // 3021 % 1000 = 21 and 12, which reads 3.21.12.
  return std::to_string(v / 1000000) + "." + std::to_string(v / 1000 % 1000) + "." + std::to_string(v % 1000);
}

}  // namespace

std::string buildRecordLine() {
  // The upstream versions come from the linked libraries, the linkage and the Debian package
  // versions from the build's configuration.
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  return std::string("[DEBUG] terraform-provider-quorvel ") + QUORVEL_VERSION + " built with libcurl " + curl->version +
         " (" + QUORVEL_RECORD_CURL + "), OpenSSL " + OpenSSL_version(OPENSSL_VERSION_STRING) + " (" +
         QUORVEL_RECORD_OPENSSL + "), gRPC " + grpc::Version() + " (" + QUORVEL_RECORD_GRPC + "), protobuf " +
         protobufVersion() + " (" + QUORVEL_RECORD_PROTOBUF + "), glibc " + gnu_get_libc_version() +
#ifdef QUORVEL_FULLY_STATIC
         " (static: no floor on the machine's C library)";
#else
         " (shared: the machine's)";
#endif
}

}  // namespace quorvel
