/*
 * Builds a multipart/form-data document in one string, with a boundary drawn once per writer. A
 * field or file opens its part through beginPart and then appends its content unchanged; Close
 * adds the final delimiter, so it must be called once, after the last part.
 */
#include "api-client/multipart.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace qvapi {
namespace {

std::string randomBoundary() {
  unsigned char raw[30];
  if (RAND_bytes(raw, sizeof raw) != 1) {
    // Used when OpenSSL cannot supply random bytes.
    std::random_device rd;
    for (auto& b : raw) b = static_cast<unsigned char>(rd());
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    // The 30 bytes become 60 hex digits, within the 70 characters a boundary may have.
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
  return out;
}

std::string escapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    // Without this, a quote in a name would end the quoted header value early.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

MultipartWriter::MultipartWriter() : boundary_(randomBoundary()) {}

void MultipartWriter::beginPart(const std::string& headers) {
  // The line break before a delimiter belongs to the delimiter, not to the preceding content, so
  // the first part has none.
  body_ += first_ ? "--" : "\r\n--";
  first_ = false;
  body_ += boundary_ + "\r\n" + headers + "\r\n";
}

void MultipartWriter::WriteField(std::string_view name, std::string_view value) {
  beginPart("Content-Disposition: form-data; name=\"" + escapeQuotes(name) + "\"\r\n");
  body_.append(value);
}

void MultipartWriter::WriteFile(std::string_view field, std::string_view fileName, std::string_view content) {
  beginPart("Content-Disposition: form-data; name=\"" + escapeQuotes(field) + "\"; filename=\"" +
            escapeQuotes(fileName) + "\"\r\nContent-Type: application/octet-stream\r\n");
  body_.append(content);
}

std::string MultipartWriter::Close() {
  body_ += (first_ ? "--" : "\r\n--") + boundary_ + "--\r\n";
  return body_;
}

error addFile(MultipartWriter& w, const std::string& field, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error::New("open " + path + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return error::New("read " + path + ": " + std::strerror(errno));
  size_t slash = path.find_last_of('/');
  w.WriteFile(field, slash == std::string::npos ? path : path.substr(slash + 1), content.str());
  return {};
}

}  // namespace qvapi
