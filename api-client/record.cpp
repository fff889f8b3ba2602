/*
 * Turns JSON and XML text into typed values or a generic tree, and such a tree back into text. A
 * JSON body has its invalid UTF-8 repaired and goes onto a tape, by way of the DOM parser when the
 * tape's own reader refuses it; toGenericTree can then copy the tape into a tree. The XML scalar
 * parsers accept a value only if the whole trimmed text fits, and leave their output untouched
 * otherwise.
 */
#include "api-client/record.h"

#include <algorithm>
#include <charconv>

namespace qvapi {
namespace {

// The result is a view into the caller's buffer, empty when the text is blank.
std::string_view trimXml(std::string_view s) {
  while (!s.empty() && std::string_view(" \t\r\n").find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && std::string_view(" \t\r\n").find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// Thrown by the depth callback to unwind the parser. It has no base class, so the std::exception
// handler cannot take it for a syntax error.
struct TooDeep {};

}  // namespace

std::string_view jsonKind(JsonNode j) {
  switch (j.kind()) {
    case JsonKind::String:
      return "string";
    case JsonKind::Bool:
      return "bool";
    case JsonKind::Array:
      return "array";
    case JsonKind::Object:
      return "object";
    case JsonKind::Null:
      return "null";
    // Int, Uint and Float all land here.
    default:
      return "number";
  }
}

// Recurses once per nesting level, so stack use grows with the document's depth.
Any toGenericTree(JsonNode j) {
  switch (j.kind()) {
    case JsonKind::Bool:
      return j.boolean();
    case JsonKind::String:
      return std::string(j.str());
    // Integers stay integers, so every digit past 2^53 survives a round trip.
    case JsonKind::Int:
      return j.int64();
    case JsonKind::Uint:
      return j.uint64();
    case JsonKind::Float:
      return j.asDouble();
    case JsonKind::Array: {
      Any a = Any::array();
      j.forEachElement([&](JsonNode e) { a.push_back(toGenericTree(e)); });
      return a;
    }
    case JsonKind::Object: {
      Any o = Any::object();
      // Assigning through the key means that a key visited twice keeps its last value.
      j.forEachMember([&](std::string_view key, JsonNode value) { o[std::string(key)] = toGenericTree(value); });
      return o;
    }
    default:
      return nullptr;
  }
}

// Goes through a temporary tape so that both overloads share one walk. Strings are copied into the
// tree, so it may outlive the tape.
Any toGenericTree(const JsonIn& j) {
  JsonTape tape;
  tape.fromDom(j);
  return toGenericTree(tape.root());
}

Any xmlToGenericTree(const XmlNode& n) { return n.text; }

// Only the listed spellings match: "True" passes, "tRUE" does not.
bool parseXmlBool(std::string_view s, bool& out) {
  s = trimXml(s);
  for (auto t : {"1", "t", "T", "TRUE", "true", "True"})
    if (s == t) {
      out = true;
      return true;
    }
  for (auto f : {"0", "f", "F", "FALSE", "false", "False"})
    if (s == f) {
      out = false;
      return true;
    }
  return false;
}

// Only A to Z fold; bytes of multibyte characters must match exactly. The size check comes first
// because the loop indexes b by a's length.
bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {
// The parser's message without its exception tag and without the text it last read, which may
// be part of a credential.
std::string parseErrorText(std::string msg) {
  if (msg.rfind("[json.exception.", 0) == 0)
    if (size_t end = msg.find("] "); end != std::string::npos) msg.erase(0, end + 2);
  if (size_t at = msg.find("; last read: '"); at != std::string::npos) {
    size_t end = msg.find("'; expected ", at + 14);
    // Removes up to and including the closing quote: "syntax error; last read: 'ab'; expected ']'"
    // becomes "syntax error; expected ']'". Without that end marker everything from the quoted
    // text on goes.
    msg.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return msg;
}
}  // namespace

// The deepest bracket nesting outside strings. It bounds what a parser's stack can reach, and
// it is exact up to the first syntax error, so a text that stays within the limit here cannot
// reach it in a parser either. Counting stops past limit.
bool jsonNestedDeeper(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // The byte after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

error parseJsonDocument(std::string_view body, JsonIn& out) {
  // Throws because returning false would only discard the value and let parsing go on.
  auto limitDepth = [](int depth, JsonIn::parse_event_t, JsonIn&) {
    if (depth > kMaxJsonDepth) throw TooDeep{};
    return true;
  };
  // A stray invalid byte inside a string reads as U+FFFD rather than failing the whole reply.
  std::optional<std::string> repaired = replaceInvalidUtf8(body);
  // The view now points into repaired, which therefore has to live until the parse ends.
  if (repaired) body = *repaired;
  try {
    // The callback parser costs a call per token; only a body that may be too deep needs it.
    if (!jsonNestedDeeper(body, kMaxJsonDepth))
      out = JsonIn::parse(body.begin(), body.end());
    else
      out = JsonIn::parse(body.begin(), body.end(), limitDepth);
  } catch (const TooDeep&) {
    return error::New("json: document nested too deeply");
  } catch (const std::exception& e) {
    return error::New(parseErrorText(e.what()));
  }
  return {};
}

// The DOM parser decides about a body the tape reader refuses: it supplies the error text or the
// values for the tape. If the first read succeeds, dom is not written, so take results from the
// tape.
error readJsonDocument(std::string_view body, JsonTape& tape, JsonIn& dom) {
  std::optional<std::string> repaired = replaceInvalidUtf8(body);
  if (tape.read(repaired ? *repaired : body)) return {};
  if (error e = parseJsonDocument(body, dom)) return e;
  tape.fromDom(dom);
  return {};
}

bool parseXmlInt(std::string_view s, int64_t& out, int64_t min, int64_t max) {
  std::string_view t = trimXml(s);
  int64_t x = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), x);
  // The end check rejects "12px", and ec reports overflow of int64_t. Both bounds are inclusive:
  // with 0 and 255, "255" passes and "256" fails.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || x < min || x > max) return false;
  out = x;
  return true;
}

bool parseXmlFloat(std::string_view s, float& out) {
  std::string_view t = trimXml(s);
  float x = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), x);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  out = x;
  return true;
}

// Appends to o, recursing into containers: an object with a = [1, true] and b = "x" gives map[a:[1
// true] b:x]. Strings are neither quoted nor escaped, so the text cannot be parsed back reliably.
void Codec<Any>::print(const Any& v, std::string& o, bool plus) {
  switch (v.type()) {
    case Any::value_t::null:
      o += "<nil>";
      return;
    case Any::value_t::boolean:
      o += v.get<bool>() ? "true" : "false";
      return;
    case Any::value_t::number_float:
      o += formatFloatV(v.get<double>(), 64);
      return;
    case Any::value_t::number_integer:
      o += std::to_string(v.get<int64_t>());
      return;
    case Any::value_t::number_unsigned:
      o += std::to_string(v.get<uint64_t>());
      return;
    case Any::value_t::string:
      o += v.get_ref<const std::string&>();
      return;
    case Any::value_t::array: {
      o += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) o += ' ';
        first = false;
        print(e, o, plus);
      }
      o += ']';
      return;
    }
    case Any::value_t::object: {
      o += "map[";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) o += ' ';
        first = false;
        o += it.key() + ":";
        print(it.value(), o, plus);
      }
      o += ']';
      return;
    }
    default:
      return;
  }
}

// Null writes no element at all, and an array or object fails before anything reaches s.out.
// Scalars are printed to a separate string first, so that the value is escaped but the tags are
// not.
void Codec<Any>::xml(const Any& v, const std::string& e, EncodeState& s) {
  if (v.is_null()) return;
  if (v.is_structured()) return s.fail("xml: unsupported type: " + std::string(v.type_name()));
  std::string text;
  print(v, text, false);
  s.out += "<" + e + ">";
  appendXmlEscaped(s.out, text);
  s.out += "</" + e + ">";
}

}  // namespace qvapi
