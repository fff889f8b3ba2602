/*
 * Reads an XML document held in memory into a tree of nodes carrying a name, text and children,
 * and escapes text for writing into XML. The reader is a recursive descent over one string view:
 * element() reads a start tag and hands over to content(), which calls element() again for a
 * nested tag. These steps share a single cursor that moves forward through the input, and the
 * first error is passed straight up and ends the parse. Attributes are checked for syntax but
 * their values are dropped, and namespace prefixes are cut from names.
 */
#include "api-client/xml.h"

#include <cstdint>

namespace qvapi {
namespace {

class XmlReader {
 public:
  explicit XmlReader(std::string_view d) : d_(d) {}

  error document(XmlNode& root) {
    skipMisc();
    if (!at('<')) return fail("expected a root element");
    if (error e = element(root, 0)) return e;
    skipMisc();
    if (pos_ != d_.size()) return fail("unexpected data after the root element");
    return {};
  }

 private:
  static constexpr int kMaxDepth = 256;

  bool at(char c) const { return pos_ < d_.size() && d_[pos_] == c; }
  // Relies on pos_ never passing d_.size(), since substr throws beyond the end; at the end itself
  // it yields an empty view and the match fails.
  bool startsWith(std::string_view s) const { return d_.substr(pos_, s.size()) == s; }
  error fail(const std::string& what) const {
    return error::New("XML syntax error at offset " + std::to_string(pos_) + ": " + what);
  }
  void skipSpace() {
    while (pos_ < d_.size() && (d_[pos_] == ' ' || d_[pos_] == '\t' || d_[pos_] == '\n' || d_[pos_] == '\r')) ++pos_;
  }
  bool skipPast(std::string_view end) {
    size_t p = d_.find(end, pos_);
    if (p == std::string_view::npos) return false;
    pos_ = p + end.size();
    return true;
  }
  // Declarations, processing instructions, comments and blanks between elements.
  void skipMisc() {
    for (;;) {
      skipSpace();
      if (startsWith("<?")) {
        if (!skipPast("?>")) return;
      } else if (startsWith("<!--")) {
        if (!skipPast("-->")) return;
      } else if (startsWith("<!")) {
        if (!skipPast(">")) return;
      } else
        return;
    }
  }
  // Reads up to a blank, '/', '>' or '=' and drops what precedes the first colon, so "a:item"
  // gives "item". An empty result is left to the caller to refuse.
  std::string name() {
    size_t start = pos_;
    while (pos_ < d_.size() && std::string_view(" \t\r\n/>=").find(d_[pos_]) == std::string_view::npos) ++pos_;
    std::string n(d_.substr(start, pos_ - start));
    size_t colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
  }
  // Stops at '>' or '/' without consuming it, because element() has to tell "/>" from ">". Jumping
  // to the matching quote lets a value contain '>' or the other kind of quote.
  error attributes() {
    for (;;) {
      skipSpace();
      if (at('>') || at('/') || pos_ >= d_.size()) return {};
      if (name().empty()) return fail("expected an attribute name");
      skipSpace();
      if (!at('=')) return fail("expected = after an attribute name");
      ++pos_;
      skipSpace();
      if (!at('"') && !at('\'')) return fail("expected a quoted attribute value");
      char q = d_[pos_++];
      size_t end = d_.find(q, pos_);
      if (end == std::string_view::npos) return fail("unterminated attribute value");
      pos_ = end + 1;
    }
  }
  error element(XmlNode& node, int depth) {
    // The root has depth 0. The limit bounds the recursion, so deeply nested input ends in an
    // error instead of exhausting the stack.
    if (depth > kMaxDepth) return fail("elements nested too deeply");
    ++pos_;  // '<'
    node.name = name();
    if (node.name.empty()) return fail("expected an element name");
    if (error e = attributes()) return e;
    if (startsWith("/>")) {
      pos_ += 2;
      return {};
    }
    if (!at('>')) return fail("unterminated start tag");
    ++pos_;
    return content(node, depth);
  }
  // Text on both sides of a child is joined in the parent, blanks included: "a<b/>c" gives "ac".
  // The test for a plain '<' must come after the longer markers, which begin with it too.
  error content(XmlNode& node, int depth) {
    for (;;) {
      if (pos_ >= d_.size()) return fail("unexpected end of document inside <" + node.name + ">");
      if (startsWith("</")) {
        pos_ += 2;
        std::string n = name();
        skipSpace();
        if (n != node.name || !at('>')) return fail("element <" + node.name + "> closed by </" + n + ">");
        ++pos_;
        return {};
      }
      if (startsWith("<![CDATA[")) {
        size_t start = pos_ + 9, end = d_.find("]]>", start);
        if (end == std::string_view::npos) return fail("unterminated CDATA section");
        node.text.append(d_.substr(start, end - start));
        pos_ = end + 3;
      } else if (startsWith("<!--")) {
        if (!skipPast("-->")) return fail("unterminated comment");
      } else if (startsWith("<?")) {
        if (!skipPast("?>")) return fail("unterminated processing instruction");
      } else if (at('<')) {
        node.children.emplace_back();
        // The reference to the new child stays valid during the recursion, as nested calls append
        // to the child's own list and not to this one.
        if (error e = element(node.children.back(), depth + 1)) return e;
      } else if (at('&')) {
        if (error e = entity(node.text)) return e;
      } else {
        node.text += d_[pos_++];
      }
    }
  }
  error entity(std::string& out) {
    size_t end = d_.find(';', pos_);
    // The distance limit keeps a stray '&' from pairing with a semicolon far away in the text.
    if (end == std::string_view::npos || end - pos_ > 12) return fail("invalid character entity");
    std::string_view e = d_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    if (e == "lt")
      out += '<';
    else if (e == "gt")
      out += '>';
    else if (e == "amp")
      out += '&';
    else if (e == "quot")
      out += '"';
    else if (e == "apos")
      out += '\'';
    else if (e.size() > 1 && e[0] == '#')
      return codePoint(e.substr(1), out);
    else
      return fail("invalid character entity &" + std::string(e) + ";");
    return {};
  }
  error codePoint(std::string_view digits, std::string& out) {
    int base = 10;
    if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
      base = 16;
      digits.remove_prefix(1);
    }
    uint32_t cp = 0;
    if (digits.empty()) return fail("invalid character reference");
    for (char c : digits) {
      int v = c >= '0' && c <= '9'                 ? c - '0'
              : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : -1;
      if (v < 0 || v >= base) return fail("invalid character reference");
      cp = cp * base + v;
      // Checking after each digit keeps cp small enough that the next multiplication cannot
      // overflow 32 bits. For "x41" the values are 4, then 4 * 16 + 5 - 4 = 65, 'A'.
      if (cp > 0x10FFFF) return fail("invalid character reference");
    }
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("invalid character reference");
    appendUtf8(out, cp);
    return {};
  }
  // The branches write the leading bytes and the last line adds the final six bits. For 0x20AC
  // that gives E2, 82, AC.
  static void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      return;
    }
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }

  std::string_view d_;
  size_t pos_ = 0;
};

}  // namespace

error parseXml(std::string_view doc, XmlNode& root) { return XmlReader(doc).document(root); }

// Appends to out in one pass, so the '&' of an escape just written is not escaped again.
void appendXmlEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace qvapi
