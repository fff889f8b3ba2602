#include "api-client/json_tape.h"

#include <algorithm>
#include <charconv>

#include <rapidjson/reader.h>

namespace qvapi {
namespace {

// Deeper documents go to nlohmann's reader, which has the limit and its message.
constexpr size_t kFastDepth = 256;

// A \uD800-\uDFFF escape: RapidJSON takes a lone low surrogate that nlohmann refuses.
bool hasSurrogateEscape(std::string_view body) {
  for (size_t i = body.find('\\'); i != std::string_view::npos; i = body.find('\\', i + 2)) {
    if (i + 3 >= body.size()) break;
    if (body[i + 1] != 'u' || (body[i + 2] | 0x20) != 'd') continue;
    char c = static_cast<char>(body[i + 3] | 0x20);
    if ((c >= '8' && c <= '9') || (c >= 'a' && c <= 'f')) return true;
  }
  return false;
}

}  // namespace

// RapidJSON's event handler: appends each value to the tape, closes containers on their end
// event, and refuses (which ends the read) whatever nlohmann would read otherwise.
struct TapeBuilder {
  using Ch = char;
  using Node = JsonNode::Node;
  std::vector<Node>& nodes;
  std::vector<uint32_t> open;  // the containers not yet closed
  std::vector<std::string_view> keys;

  Node& push(JsonKind k) {
    Node& n = nodes.emplace_back();
    n.kind = k;
    return n;
  }
  bool Null() {
    push(JsonKind::Null);
    return true;
  }
  bool Bool(bool b) {
    push(JsonKind::Bool).b = b;
    return true;
  }
  // Numbers arrive as text (RawNumber) and are converted as nlohmann's lexer does.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
    const char* end = s + len;
    Node& n = push(JsonKind::Float);
    if (std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
      if (*s == '-') {
        auto r = std::from_chars(s, end, n.i);
        if (r.ec == std::errc() && r.ptr == end) {
          n.kind = JsonKind::Int;
          return true;
        }
      } else {
        auto r = std::from_chars(s, end, n.u);
        if (r.ec == std::errc() && r.ptr == end) {
          n.kind = JsonKind::Uint;
          return true;
        }
      }
    }
    // A whole number too large for 64 bits is a Float too. Out of range, nlohmann keeps what
    // strtod gives; that is its reader's to say.
    auto r = std::from_chars(s, end, n.d);
    return r.ec == std::errc() && r.ptr == end;
  }
  bool String(const char* s, rapidjson::SizeType len, bool) {
    push(JsonKind::String).setString({s, len});
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType len, bool copy) { return String(s, len, copy); }
  bool StartObject() { return start(JsonKind::Object); }
  bool StartArray() { return start(JsonKind::Array); }
  bool EndObject(rapidjson::SizeType members) { return distinctKeys(nodes[close(members)]); }
  bool EndArray(rapidjson::SizeType elements) {
    close(elements);
    return true;
  }

  bool start(JsonKind k) {
    if (open.size() >= kFastDepth) return false;
    open.push_back(static_cast<uint32_t>(nodes.size()));
    push(k);
    return true;
  }
  uint32_t close(rapidjson::SizeType count) {
    uint32_t at = open.back();
    open.pop_back();
    nodes[at].count = count;
    nodes[at].span = static_cast<uint32_t>(nodes.size() - at);
    return at;
  }
  // nlohmann keeps one member per key (the last value, in the first one's place); a document
  // that repeats a key is left to it.
  bool distinctKeys(const Node& obj) {
    const Node* o = &obj;
    if (o->count < 2) return true;
    keys.clear();
    for (const Node* k = o + 1; keys.size() < o->count; k += 1 + k[1].span) keys.emplace_back(k->s, k->len);
    if (keys.size() <= 16) {
      for (size_t i = 1; i < keys.size(); ++i)
        for (size_t j = 0; j < i; ++j)
          if (keys[i] == keys[j]) return false;
      return true;
    }
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
  }
};

bool JsonTape::read(std::string_view body) {
  nodes_.clear();
  if (body.find('\0') != std::string_view::npos || hasSurrogateEscape(body)) return false;
  text_.assign(body);  // the terminating NUL is the in-situ stream's end
  nodes_.reserve(body.size() / 8 + 4);
  TapeBuilder b{nodes_, {}, {}};
  rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> in(text_.data());
  rapidjson::Reader reader;
  // The recursive reader: its depth is the handler's to bound (kFastDepth), and in situ it never
  // needs its own stack, which the iterative one grows from a null pointer.
  constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
  return !reader.Parse<kFlags>(in, b).IsError();
}

void JsonTape::fromDom(const JsonIn& j) {
  nodes_.clear();
  domValue(j);
}

void JsonTape::domValue(const JsonIn& j) {
  size_t at = nodes_.size();
  JsonNode::Node& n = nodes_.emplace_back();
  switch (j.type()) {
    case JsonIn::value_t::boolean:
      n.kind = JsonKind::Bool;
      n.b = j.get<bool>();
      return;
    case JsonIn::value_t::string:
      n.setString(j.get_ref<const std::string&>());
      return;
    case JsonIn::value_t::number_integer:
      n.kind = JsonKind::Int;
      n.i = j.get<int64_t>();
      return;
    case JsonIn::value_t::number_unsigned:
      n.kind = JsonKind::Uint;
      n.u = j.get<uint64_t>();
      return;
    case JsonIn::value_t::number_float:
      n.kind = JsonKind::Float;
      n.d = j.get<double>();
      return;
    case JsonIn::value_t::array:
      n.kind = JsonKind::Array;
      n.count = static_cast<uint32_t>(j.size());
      for (const auto& e : j) domValue(e);
      break;
    case JsonIn::value_t::object:
      n.kind = JsonKind::Object;
      n.count = static_cast<uint32_t>(j.size());
      for (auto it = j.begin(); it != j.end(); ++it) {
        nodes_.emplace_back().setString(it.key());
        domValue(it.value());
      }
      break;
    default:
      n.kind = JsonKind::Null;
      return;
  }
  nodes_[at].span = static_cast<uint32_t>(nodes_.size() - at);  // n may have moved
}

double JsonNode::asDouble() const {
  switch (n_->kind) {
    case JsonKind::Int:
      return static_cast<double>(n_->i);
    case JsonKind::Uint:
      return static_cast<double>(n_->u);
    default:
      return n_->d;
  }
}

std::string JsonNode::dump() const {
  switch (n_->kind) {
    case JsonKind::Int:
      return JsonIn(n_->i).dump();
    case JsonKind::Uint:
      return JsonIn(n_->u).dump();
    case JsonKind::Float:
      return JsonIn(n_->d).dump();
    default:
      return {};
  }
}

}  // namespace qvapi
