// A JSON document as one flat array of values, what every record decoder reads. A reply is read
// by RapidJSON straight into it; what that reader does not vouch for goes through nlohmann's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvapi {

using JsonIn = nlohmann::ordered_json;  // a document as nlohmann's reader leaves it

// The number kinds are nlohmann's: a whole number is Uint when not negative and Int when
// negative, as long as it fits; every other number is a Float.
enum class JsonKind : uint8_t { Null, Bool, String, Int, Uint, Float, Array, Object };

class JsonTape;

// One value of a tape, by position; cheap to copy. An object's members follow it as pairs of
// a key (a String) and the key's value.
class JsonNode {
 public:
  JsonKind kind() const { return n_->kind; }
  bool isNull() const { return n_->kind == JsonKind::Null; }
  bool isObject() const { return n_->kind == JsonKind::Object; }
  bool isArray() const { return n_->kind == JsonKind::Array; }
  bool isNumber() const {
    return n_->kind == JsonKind::Int || n_->kind == JsonKind::Uint || n_->kind == JsonKind::Float;
  }
  bool boolean() const { return n_->b; }
  int64_t int64() const { return n_->i; }
  uint64_t uint64() const { return n_->u; }
  double float64() const { return n_->d; }
  double asDouble() const;  // any number, as nlohmann converts it
  std::string_view str() const { return {n_->s, n_->len}; }
  std::string dump() const;                    // a number's text as nlohmann writes it
  uint32_t size() const { return n_->count; }  // elements or members

  // f(JsonNode element) for an array, f(std::string_view key, JsonNode value) for an object.
  template <class F>
  void forEachElement(F&& f) const {
    const Node* e = n_ + 1;
    for (uint32_t i = 0; i < n_->count; ++i, e += e->span) f(JsonNode(e));
  }
  template <class F>
  void forEachMember(F&& f) const {
    const Node* k = n_ + 1;
    for (uint32_t i = 0; i < n_->count; ++i) {
      const Node* v = k + 1;
      f(std::string_view(k->s, k->len), JsonNode(v));
      k = v + v->span;
    }
  }

 private:
  friend class JsonTape;
  friend struct TapeBuilder;
  struct Node {
    JsonKind kind;
    uint32_t count = 0;  // elements or members
    uint32_t span = 1;   // nodes of this value, its own included
    uint32_t len = 0;
    const char* s = nullptr;
    union {
      bool b;
      int64_t i;
      uint64_t u;
      double d = 0;
    };
    void setString(std::string_view v) {
      kind = JsonKind::String;
      s = v.data();
      len = static_cast<uint32_t>(v.size());
    }
  };
  explicit JsonNode(const Node* n) : n_(n) {}
  const Node* n_;
};

// Thread safety: one per reply, read by the thread that decodes it; its nodes point into it.
class JsonTape {
 public:
  // Reads body, already valid UTF-8, with the fast reader. False: the reader does not vouch for
  // the document (malformed, or holding what it reads otherwise than nlohmann's: a NUL byte, a
  // UTF-16 surrogate escape, a repeated key, a number out of range, deep nesting); the tape is
  // then to be filled by fromDom.
  bool read(std::string_view body);
  // The document as nlohmann's reader left it; its strings stay in j, which must outlive the tape.
  void fromDom(const JsonIn& j);
  JsonNode root() const { return JsonNode(nodes_.data()); }

 private:
  friend struct TapeBuilder;
  void domValue(const JsonIn& j);
  std::vector<JsonNode::Node> nodes_;
  std::string text_;  // the in-situ copy of the body the fast reader decodes strings into
};

}  // namespace qvapi
