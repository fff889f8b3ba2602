// The one generic mechanism for wire records: each record lists its fields once (name, JSON key,
// presence rule, type) and Codec<T> encodes, decodes and prints any record, list, map or value.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api-client/error.h"
#include "api-client/json_tape.h"
#include "api-client/json_text.h"
#include "api-client/xml.h"

namespace qvapi {

// Keys stay sorted, so encoding or printing the same map gives the same order each time.
template <class T>
using Map = std::map<std::string, T>;
// Consulted by the JSON encoder alone; printing and XML encoding visit each field regardless.
enum class Presence { Omit, Always };  // left out when empty, or always written

// Codecs return nothing and report failures here instead. out may go on growing after a failure,
// so callers must check err before they use it.
struct EncodeState {
  std::string out;
  std::string err;  // the first failure
  void fail(std::string e) {
    if (err.empty()) err = std::move(e);
  }
};

// Carries the first error and the current position through nested codecs, so that a scalar codec
// can name the field it belongs to without knowing it.
struct DecodeState {
  std::string err;  // the first failure; decoding goes on with the rest
  // The field being decoded, "Record.key", or "value" for the document itself; spelled out
  // only for a failure.
  const char* record = nullptr;
  const char* field = "value";
  // Stores the pointers without copying the text, which keeps the call cheap for each field. The
  // strings must outlive decoding; records pass names from their static field table.
  void at(const char* r, const char* f) {
    record = r;
    field = f;
  }
  // A number found for the string field href of record Link gives "json: cannot unmarshal number
  // into Link.href of type string". Nested records name just the innermost one, since at()
  // replaces the position.
  void fail(std::string_view got, const std::string& type) {
    if (!err.empty()) return;
    std::string where = record ? std::string(record) + "." + field : field;
    err = "json: cannot unmarshal " + std::string(got) + " into " + where + " of type " + type;
  }
};

std::string_view jsonKind(JsonNode j);
Any toGenericTree(const JsonIn& j);  // integers of 64 bits stay exact, other numbers are doubles
Any toGenericTree(JsonNode j);
Any xmlToGenericTree(const XmlNode& n);
bool parseXmlBool(std::string_view s, bool& out);
bool parseXmlInt(std::string_view s, int64_t& out, int64_t min, int64_t max);
bool parseXmlFloat(std::string_view s, float& out);

// The primary template stays undefined, so a field whose type has no specialization fails to
// compile. Container codecs call the codec of their element type, which lets types nest freely.
template <class T>
struct Codec;

// Plain function pointers hide the member's type, so fields of different types fit in one vector.
// key is the JSON spelling; name serves XML elements and printed text.
template <class R>
struct FieldDesc {
  const char* name;
  const char* key;
  Presence presence;
  bool (*empty)(const R&);
  void (*json)(const R&, EncodeState&);
  void (*fromJson)(JsonNode, R&, DecodeState&);
  void (*print)(const R&, std::string&, bool plus);
  void (*xml)(const R&, const std::string& elem, EncodeState&);
  void (*fromXml)(const XmlNode&, R&, DecodeState&);
};

// The order of fields is the order of output in JSON, XML and print.
template <class R>
struct RecordInfo {
  const char* name;
  std::vector<FieldDesc<R>> fields;
};

// A static info() that can be called without arguments is what makes a type a record and selects
// the record codec below.
template <class T>
concept IsRecord = requires {
  T::info();
};

// M, the pointer to the member, is a template argument, so the lambdas capture nothing and convert
// to the function pointers FieldDesc stores.
template <class R, auto M>
FieldDesc<R> makeField(const char* name, const char* key, Presence p) {
  using T = std::remove_cvref_t<decltype(std::declval<R&>().*M)>;
  // Initialization is by position: the entries must keep the order of FieldDesc's members. Both
  // json and print take a const record, and a swap of unlike signatures would not compile.
  return {name,
          key,
          p,
          [](const R& r) { return Codec<T>::empty(r.*M); },
          [](const R& r, EncodeState& s) { Codec<T>::json(r.*M, s); },
          [](JsonNode j, R& r, DecodeState& s) { Codec<T>::fromJson(j, r.*M, s); },
          [](const R& r, std::string& o, bool plus) { Codec<T>::print(r.*M, o, plus); },
          [](const R& r, const std::string& e, EncodeState& s) { Codec<T>::xml(r.*M, e, s); },
          [](const XmlNode& n, R& r, DecodeState& s) { Codec<T>::fromXml(n, r.*M, s); }};
}

// Declaring a record: #define QV_FIELDS_Link(F) F(std::string, Href, "href", Omit) ...
// then QV_RECORD(Link) in a header and QV_RECORD_INFO(Link) in one source file.
#define QV_MEMBER_(type, name, key, presence) type name{};
// Self is an alias set up by QV_RECORD_INFO, since the field list does not pass the record's name.
// The trailing comma lets the entries follow each other inside the braces.
#define QV_DESC_(type, name, key, presence) \
  ::qvapi::makeField<Self, &Self::name>(#name, key, ::qvapi::Presence::presence),
// Expands the field list into value-initialized members, so a fresh record has zeros, false and
// empty strings. The user supplies the closing semicolon.
#define QV_RECORD(R)                                                       \
  struct R {                                                               \
    QV_FIELDS_##R(QV_MEMBER_) static const ::qvapi::RecordInfo<R>& info(); \
  }
// The table is built on the first call, which the language makes thread-safe, and lives until the
// program exits. Pointers to its fields and names therefore stay valid during decoding.
#define QV_RECORD_INFO(R)                                                 \
  const ::qvapi::RecordInfo<R>& R::info() {                               \
    using Self [[maybe_unused]] = R;                                      \
    static const ::qvapi::RecordInfo<R> i{#R, {QV_FIELDS_##R(QV_DESC_)}}; \
    return i;                                                             \
  }

// ---- scalars ----

template <>
struct Codec<std::string> {
  static std::string goType() { return "string"; }
  static bool empty(const std::string& v) { return v.empty(); }
  static void json(const std::string& v, EncodeState& s) { appendJsonString(s.out, v); }
  // On a wrong kind the field keeps its earlier value, and decoding of the other fields goes on.
  static void fromJson(JsonNode j, std::string& v, DecodeState& s) {
    if (j.kind() == JsonKind::String)
      v.assign(j.str());
    else
      s.fail(jsonKind(j), goType());
  }
  static void print(const std::string& v, std::string& o, bool) { o += v; }
  static void xml(const std::string& v, const std::string& e, EncodeState& s) {
    s.out += "<" + e + ">";
    appendXmlEscaped(s.out, v);
    s.out += "</" + e + ">";
  }
  // Takes the text as it is, with surrounding whitespace, whereas numbers and bools are trimmed
  // first.
  static void fromXml(const XmlNode& n, std::string& v, DecodeState&) { v = n.text; }
};

template <>
struct Codec<bool> {
  static std::string goType() { return "bool"; }
  static bool empty(bool v) { return !v; }
  static void json(bool v, EncodeState& s) { s.out += v ? "true" : "false"; }
  static void fromJson(JsonNode j, bool& v, DecodeState& s) {
    if (j.kind() == JsonKind::Bool)
      v = j.boolean();
    else
      s.fail(jsonKind(j), goType());
  }
  static void print(bool v, std::string& o, bool) { o += v ? "true" : "false"; }
  static void xml(bool v, const std::string& e, EncodeState& s) {
    s.out += "<" + e + ">" + (v ? "true" : "false") + "</" + e + ">";
  }
  static void fromXml(const XmlNode& n, bool& v, DecodeState& s) {
    // v is left alone when the text is refused; the error quotes that text.
    if (!parseXmlBool(n.text, v)) s.fail("\"" + n.text + "\"", goType());
  }
};

template <class I>
requires std::is_same_v<I, int32_t> || std::is_same_v<I, int64_t>
struct Codec<I> {
  static std::string goType() { return sizeof(I) == 4 ? "int32" : "int64"; }
  static bool empty(I v) { return v == 0; }
  static void json(I v, EncodeState& s) { s.out += std::to_string(v); }
  static void fromJson(JsonNode j, I& v, DecodeState& s) {
    if (j.kind() == JsonKind::Int) {
      int64_t x = j.int64();
      if (x >= std::numeric_limits<I>::min() && x <= std::numeric_limits<I>::max()) {
        v = static_cast<I>(x);
        return;
      }
    } else if (j.kind() == JsonKind::Uint) {
      uint64_t x = j.uint64();
      if (x <= static_cast<uint64_t>(std::numeric_limits<I>::max())) {
        v = static_cast<I>(x);
        return;
      }
    }
    s.fail(j.isNumber() ? "number " + j.dump() : std::string(jsonKind(j)), goType());
  }
  static void print(I v, std::string& o, bool) { o += std::to_string(v); }
  static void xml(I v, const std::string& e, EncodeState& s) {
    s.out += "<" + e + ">" + std::to_string(v) + "</" + e + ">";
  }
  static void fromXml(const XmlNode& n, I& v, DecodeState& s) {
    int64_t x = 0;
    if (parseXmlInt(n.text, x, std::numeric_limits<I>::min(), std::numeric_limits<I>::max()))
      v = static_cast<I>(x);
    else
      s.fail("\"" + n.text + "\"", goType());
  }
};

template <>
struct Codec<float> {
  static std::string goType() { return "float32"; }
  // Negative zero compares equal to 0 and counts as empty; NaN does not.
  static bool empty(float v) { return v == 0; }
  static void json(float v, EncodeState& s) {
    if (!appendJsonFloat(s.out, v, 32)) s.fail("json: unsupported value: " + formatFloatV(v, 32));
  }
  static void fromJson(JsonNode j, float& v, DecodeState& s) {
    float x = 0;
    if (j.kind() == JsonKind::Uint)
      x = static_cast<float>(j.uint64());
    else if (j.kind() == JsonKind::Int)
      x = static_cast<float>(j.int64());
    else if (j.kind() == JsonKind::Float)
      x = static_cast<float>(j.float64());
    else
      return s.fail(jsonKind(j), goType());
    // JSON has no infinity, so one here means the number was too large for a float, such as 1e39
    // against a maximum of about 3.4e38. The check comes before the assignment, so v keeps its old
    // value.
    if (std::isinf(x)) return s.fail("number " + j.dump(), goType());
    v = x;
  }
  static void print(float v, std::string& o, bool) { o += formatFloatV(v, 32); }
  static void xml(float v, const std::string& e, EncodeState& s) {
    s.out += "<" + e + ">" + formatFloatV(v, 32) + "</" + e + ">";
  }
  static void fromXml(const XmlNode& n, float& v, DecodeState& s) {
    if (!parseXmlFloat(n.text, v)) s.fail("\"" + n.text + "\"", goType());
  }
};

template <>
struct Codec<Any> {
  static std::string goType() { return "interface {}"; }
  static bool empty(const Any& v) { return v.is_null(); }
  static void json(const Any& v, EncodeState& s) {
    if (!appendJsonAny(s.out, v)) s.fail("json: unsupported value in " + v.dump());
  }
  // Takes a value of whatever kind and reports no failure.
  static void fromJson(JsonNode j, Any& v, DecodeState&) { v = toGenericTree(j); }
  static void print(const Any& v, std::string& o, bool plus);
  static void xml(const Any& v, const std::string& e, EncodeState& s);
  static void fromXml(const XmlNode& n, Any& v, DecodeState&) { v = xmlToGenericTree(n); }
};

// ---- containers ----

template <class T>
struct Codec<std::vector<T>> {
  static std::string goType() { return "[]" + Codec<T>::goType(); }
  static bool empty(const std::vector<T>& v) { return v.empty(); }
  static void json(const std::vector<T>& v, EncodeState& s) {
    s.out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) s.out += ',';
      Codec<T>::json(v[i], s);
    }
    s.out += ']';
  }
  static void fromJson(JsonNode j, std::vector<T>& v, DecodeState& s) {
    if (!j.isArray()) return s.fail(jsonKind(j), goType());
    v.assign(j.size(), T{});
    const char *record = s.record, *field = s.field;
    size_t i = 0;
    j.forEachElement([&](JsonNode e) {
      s.at(record, field);
      if (!e.isNull()) Codec<T>::fromJson(e, v[i], s);
      ++i;
    });
  }
  static void print(const std::vector<T>& v, std::string& o, bool plus) {
    o += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) o += ' ';
      Codec<T>::print(v[i], o, plus);
    }
    o += ']';
  }
  static void xml(const std::vector<T>& v, const std::string& e, EncodeState& s) {
    for (const auto& x : v) Codec<T>::xml(x, e, s);
  }
  static void fromXml(const XmlNode& n, std::vector<T>& v, DecodeState& s) {
    v.emplace_back();
    Codec<T>::fromXml(n, v.back(), s);
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string goType() { return "*" + Codec<T>::goType(); }
  static bool empty(const std::optional<T>& v) { return !v.has_value(); }
  static void json(const std::optional<T>& v, EncodeState& s) {
    if (v)
      Codec<T>::json(*v, s);
    else
      s.out += "null";
  }
  static void fromJson(JsonNode j, std::optional<T>& v, DecodeState& s) {
    T x{};
    const bool failedBefore = !s.err.empty();  // only the first failure is kept
    Codec<T>::fromJson(j, x, s);
    // A value of the wrong kind leaves the field absent; one that decoded is kept.
    if (failedBefore || s.err.empty() || j.isObject() || j.isArray()) v = std::move(x);
  }
  static void print(const std::optional<T>& v, std::string& o, bool plus) {
    if (!v) {
      o += "<nil>";
      return;
    }
    if constexpr (IsRecord<T>) o += '&';
    Codec<T>::print(*v, o, plus);
  }
  static void xml(const std::optional<T>& v, const std::string& e, EncodeState& s) {
    if (v) Codec<T>::xml(*v, e, s);
  }
  static void fromXml(const XmlNode& n, std::optional<T>& v, DecodeState& s) {
    if (!v) v.emplace();
    Codec<T>::fromXml(n, *v, s);
  }
};

template <class T>
struct Codec<Map<T>> {
  static std::string goType() { return "map[string]" + Codec<T>::goType(); }
  static bool empty(const Map<T>& v) { return v.empty(); }
  static void json(const Map<T>& v, EncodeState& s) {
    s.out += '{';
    bool first = true;
    for (const auto& [k, x] : v) {
      if (!first) s.out += ',';
      first = false;
      appendJsonString(s.out, k);
      s.out += ':';
      Codec<T>::json(x, s);
    }
    s.out += '}';
  }
  static void fromJson(JsonNode j, Map<T>& v, DecodeState& s) {
    if (!j.isObject()) return s.fail(jsonKind(j), goType());
    const char *record = s.record, *field = s.field;
    j.forEachMember([&](std::string_view key, JsonNode value) {
      s.at(record, field);
      T& x = v[std::string(key)];
      x = T{};
      if (!value.isNull()) Codec<T>::fromJson(value, x, s);
    });
  }
  static void print(const Map<T>& v, std::string& o, bool plus) {
    o += "map[";
    bool first = true;
    for (const auto& [k, x] : v) {
      if (!first) o += ' ';
      first = false;
      o += k + ":";
      Codec<T>::print(x, o, plus);
    }
    o += ']';
  }
  static void xml(const Map<T>&, const std::string&, EncodeState& s) { s.fail("xml: unsupported type: " + goType()); }
  static void fromXml(const XmlNode&, Map<T>&, DecodeState& s) { s.fail("XML element", goType() + " (unsupported)"); }
};

// ---- records ----

bool equalFoldAscii(std::string_view a, std::string_view b);

template <class R>
requires IsRecord<R>
struct Codec<R> {
  static std::string goType() { return std::string("qvapi.") + R::info().name; }
  static bool empty(const R&) { return false; }  // a record value is never left out; optional ones are
  static void json(const R& r, EncodeState& s) {
    s.out += '{';
    bool first = true;
    for (const auto& f : R::info().fields) {
      if (f.presence == Presence::Omit && f.empty(r)) continue;
      if (!first) s.out += ',';
      first = false;
      appendJsonString(s.out, f.key);
      s.out += ':';
      f.json(r, s);
    }
    s.out += '}';
  }
  static const FieldDesc<R>* find(std::string_view key, bool byName) {
    const auto& fs = R::info().fields;
    for (const auto& f : fs)
      if ((byName ? f.name : f.key) == key) return &f;
    for (const auto& f : fs)
      if (equalFoldAscii(byName ? f.name : f.key, key)) return &f;
    return nullptr;
  }
  static void fromJson(JsonNode j, R& r, DecodeState& s) {
    if (!j.isObject()) return s.fail(jsonKind(j), goType());
    j.forEachMember([&](std::string_view key, JsonNode value) {
      const FieldDesc<R>* f = find(key, false);
      if (!f || value.isNull()) return;
      s.at(R::info().name, f->key);
      f->fromJson(value, r, s);
    });
  }
  static void print(const R& r, std::string& o, bool plus) {
    o += '{';
    bool first = true;
    for (const auto& f : R::info().fields) {
      if (!first) o += ' ';
      first = false;
      if (plus) o += std::string(f.name) + ":";
      f.print(r, o, plus);
    }
    o += '}';
  }
  static void xml(const R& r, const std::string& e, EncodeState& s) {
    s.out += "<" + e + ">";
    for (const auto& f : R::info().fields) f.xml(r, f.name, s);
    s.out += "</" + e + ">";
  }
  static void fromXml(const XmlNode& n, R& r, DecodeState& s) {
    for (const auto& c : n.children) {
      if (const FieldDesc<R>* f = find(c.name, true)) {
        s.at(R::info().name, f->name);
        f->fromXml(c, r, s);
      }
    }
  }
};

// ---- documents ----

// The deepest nesting of arrays and objects in any JSON text the plug-in reads, whatever its
// source: replies, and texts from the configuration or the state (variation values). Every walk
// over a tree recurses; this keeps each far within a thread's stack, sanitizers included.
inline constexpr int kMaxJsonDepth = 512;
// The deepest a value that travels inside a document may nest (a variation value), so that the
// reply carrying it back, whose records add a few levels, stays within kMaxJsonDepth.
inline constexpr int kMaxJsonValueDepth = kMaxJsonDepth - 16;
// Whether text nests arrays and objects (outside strings) deeper than limit.
bool jsonNestedDeeper(std::string_view text, int limit);

error parseJsonDocument(std::string_view body, JsonIn& out);
// Reads body into tape: by the fast reader, or, when it does not vouch for the document, by
// parseJsonDocument into dom, which then holds the tape's strings.
error readJsonDocument(std::string_view body, JsonTape& tape, JsonIn& dom);

// Appends the JSON document of v followed by one newline.
template <class T>
error encodeJson(const T& v, std::string& out) {
  // Encoding goes into a local state first, so a failure leaves out without partial text; success
  // appends to what out already holds.
  EncodeState s;
  Codec<T>::json(v, s);
  if (!s.err.empty()) return error::New(s.err);
  out += s.out;
  out += '\n';
  return {};
}

// The JSON object of v's member `key` alone, as v's whole encoding would write it ("{}" when v
// leaves it out), so a reply's name can be checked without encoding every other field; a value
// that is no record is encoded whole.
template <class T>
error encodeJsonMember(const T& v, std::string_view key, std::string& out) {
  if constexpr (IsRecord<T>) {
    EncodeState s;
    s.out += '{';
    for (const auto& f : T::info().fields) {
      if (f.key != key) continue;
      if (f.presence == Presence::Omit && f.empty(v)) break;
      appendJsonString(s.out, f.key);
      s.out += ':';
      f.json(v, s);
      break;
    }
    s.out += '}';
    if (!s.err.empty()) return error::New(s.err);
    out += s.out;
    return {};
  } else {
    return encodeJson(v, out);
  }
}

// Fills v from a JSON document. Fields of the wrong type are left empty and the first such
// problem is reported after the rest has been decoded; a malformed document fills nothing.
template <class T>
error decodeJson(std::string_view body, T& v) {
  JsonTape tape;
  JsonIn dom;
  if (error e = readJsonDocument(body, tape, dom)) return e;
  if (tape.root().isNull()) return {};
  DecodeState s;
  Codec<T>::fromJson(tape.root(), v, s);
  return s.err.empty() ? error() : error::New(s.err);
}

// Gives a record's own name; other types share the fixed name "value".
template <class T>
std::string xmlRootName() {
  if constexpr (IsRecord<T>)
    return T::info().name;
  else
    return "value";
}

template <class T>
error encodeXml(const T& v, std::string& out) {
  EncodeState s;
  // Lists and optionals take their root name from the element type, so a list of Link writes one
  // <Link> after another without an enclosing element.
  if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>) {
    Codec<T>::xml(v, xmlRootName<typename T::value_type>(), s);
  } else {
    Codec<T>::xml(v, xmlRootName<T>(), s);
  }
  if (!s.err.empty()) return error::New(s.err);
  out += s.out;
  return {};
}

// Fills v from an XML document: child elements are matched to fields by field name.
template <class T>
error decodeXml(std::string_view body, T& v) {
  XmlNode root;
  if (error e = parseXml(body, root)) return e;
  DecodeState s;
  // For a record, the root element's name is not compared with the record's name; its children
  // alone decide what is filled.
  Codec<T>::fromXml(root, v, s);
  return s.err.empty() ? error() : error::New(s.err);
}

// Go's %+v (plus) or %v text of a value.
template <class T>
std::string toString(const T& v, bool plus = true) {
  std::string o;
  Codec<T>::print(v, o, plus);
  return o;
}

// The generic tree of v's JSON form (a record becomes its object, 32-bit floats keep their
// shortest text). Null when v cannot be encoded.
template <class T>
Any toAny(const T& v) {
  if constexpr (std::is_same_v<T, Any>) {
    return v;
  } else {
    // Going through text keeps a float's short form: 0.1f becomes 0.1, not 0.10000000149011612.
    // Integers stay integers here, while decoding JSON into Any turns them into doubles.
    EncodeState s;
    Codec<T>::json(v, s);
    if (!s.err.empty()) return nullptr;
    // With exceptions turned off, text that does not parse yields a discarded value instead of a
    // throw.
    return Any::parse(s.out, nullptr, false);
  }
}

}  // namespace qvapi
