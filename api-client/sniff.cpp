/*
 * Guesses a media type from at most the first 512 bytes of a body. The checks run in a fixed order
 * and the first match wins: HTML tags and the XML declaration after leading whitespace, then
 * signatures at the very start, then the RIFF containers. What remains is called binary if it has
 * a control byte that text does not use, and plain text otherwise, which is also the result for an
 * empty body.
 */
#include "api-client/sniff.h"

#include <cctype>
#include <vector>

namespace qvapi {
namespace {

bool isWhitespace(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool isTagEnd(unsigned char c) { return c == ' ' || c == '>'; }

// Only the data is folded to upper case, so sig must be given in upper case. Characters such as <
// and ! are not changed by the folding.
bool startsWithNoCase(std::string_view data, std::string_view sig) {
  if (data.size() < sig.size()) return false;
  for (size_t i = 0; i < sig.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(data[i])) != sig[i]) return false;
  return true;
}

struct Exact {
  std::string_view sig;
  const char* type;
};

}  // namespace

std::string sniffContentType(std::string_view data) {
  if (data.size() > 512) data = data.substr(0, 512);
  size_t ws = 0;
  while (ws < data.size() && isWhitespace(static_cast<unsigned char>(data[ws]))) ++ws;
  // Only the HTML and XML checks skip leading whitespace. The signatures further down are compared
  // with the untrimmed data.
  std::string_view trimmed = data.substr(ws);
  for (std::string_view tag : {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT",
                               "<TABLE", "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"}) {
    // A tag counts only if a space or > follows, so <BR> is not taken for <B and <abc> is not
    // taken for <A. A comment opener may be followed by any byte, but one byte must follow it too.
    if (startsWithNoCase(trimmed, tag) && trimmed.size() > tag.size() &&
        (tag == "<!--" || isTagEnd(static_cast<unsigned char>(trimmed[tag.size()]))))
      return "text/html; charset=utf-8";
  }
  if (trimmed.substr(0, 5) == "<?xml") return "text/xml; charset=utf-8";
  // Signatures with a zero byte need an explicit length. Built from the plain literal, the view
  // would end at the first zero, and the Ogg entry would have four bytes instead of five.
  static const std::vector<Exact> exact = {
      {"%PDF-", "application/pdf"},
      {"%!PS-Adobe-", "application/postscript"},
      {std::string_view("\xFE\xFF", 2), "text/plain; charset=utf-16be"},
      {std::string_view("\xFF\xFE", 2), "text/plain; charset=utf-16le"},
      {std::string_view("\xEF\xBB\xBF", 3), "text/plain; charset=utf-8"},
      {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
      {std::string_view("\x00\x00\x02\x00", 4), "image/x-icon"},
      {"BM", "image/bmp"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"\x89PNG\r\n\x1A\n", "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"\x1A\x45\xDF\xA3", "video/webm"},
      {"ID3", "audio/mpeg"},
      {std::string_view("OggS\x00", 5), "application/ogg"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {std::string_view("\x1F\x8B\x08", 3), "application/x-gzip"},
      {"PK\x03\x04", "application/zip"},
      {"Rar!\x1A\x07", "application/x-rar-compressed"},
      {std::string_view("\x00\x61\x73\x6D", 4), "application/wasm"},
  };
  for (const auto& e : exact)
    if (data.substr(0, e.sig.size()) == e.sig) return e.type;
  // Bytes 4 to 7 of a RIFF file hold its size, which varies, so only the parts around them are
  // compared. The last compared part starts at 8, hence the minimum of 8 + 6 = 14 bytes here and
  // 12 for WAVE.
  if (data.size() >= 14 && data.substr(0, 4) == "RIFF" && data.substr(8, 6) == "WEBPVP") return "image/webp";
  if (data.size() >= 12 && data.substr(0, 4) == "RIFF" && data.substr(8, 4) == "WAVE") return "audio/wave";
  // Tab, line feed, form feed, carriage return and escape (0x1B) are the control bytes that still
  // pass as text.
  for (unsigned char c : data) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F))
      return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace qvapi
