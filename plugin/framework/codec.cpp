/*
 * Converts values to and from msgpack and JSON, guided by a Type that is walked alongside the
 * value. Encoding follows the type, so an object writes exactly the attributes its type names.
 * Decoding lets the library parse the bytes first, then a recursive dispatcher hands each node to
 * the converter for its expected kind, and errors travel back up as text. Both formats share the
 * helpers that build collections and objects, so they yield the same shapes. Unknown values
 * survive msgpack only.
 */
#include "plugin/framework/codec.h"

#include <msgpack.hpp>
#include <nlohmann/json.hpp>

namespace plugin {

namespace {

// Unknown and null are settled before the type is looked at, since either can take the place of
// any kind. After that the type picks the encoding, so the value must be of the kind its type
// names; only strings have a fallback.
void pack(msgpack::packer<msgpack::sbuffer>& pk, const Value& v, const Type& t) {
  if (v.isUnknown()) {
    const char zero = 0;
    // The length comes first, then the type: this announces a body of one byte under extension
    // type 0. The body must follow at once, or the stream is broken.
    pk.pack_ext(1, 0);
    pk.pack_ext_body(&zero, 1);
    return;
  }
  if (v.isNull()) {
    pk.pack_nil();
    return;
  }
  switch (t.kind) {
    case Type::Kind::Bool:
      if (v.asBool())
        pk.pack_true();
      else
        pk.pack_false();
      return;
    case Type::Kind::Number: {
      const Number& n = v.asNumber();
      // Integers are kept apart from doubles because a double holds whole numbers exactly only up
      // to 2^53: 9007199254740993 would arrive as 9007199254740992.
      if (n.isInt)
        pk.pack(n.i);
      else
        pk.pack_double(n.f);
      return;
    }
    case Type::Kind::String: {
      // A value of another kind under a string type is written as its debug text.
      const std::string& s = v.kind() == Value::Kind::String ? v.asString() : v.debugString();
      pk.pack_str(static_cast<uint32_t>(s.size()));
      pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
      return;
    }
    case Type::Kind::List:
    case Type::Kind::Set:
      pk.pack_array(static_cast<uint32_t>(v.asList().size()));
      for (const auto& e : v.asList()) pack(pk, e, *t.elem);
      return;
    case Type::Kind::Map:
      pk.pack_map(static_cast<uint32_t>(v.asMap().size()));
      for (const auto& [k, e] : v.asMap()) {
        pk.pack_str(static_cast<uint32_t>(k.size()));
        pk.pack_str_body(k.data(), static_cast<uint32_t>(k.size()));
        pack(pk, e, *t.elem);
      }
      return;
    case Type::Kind::Object:
      // The count comes from the type because the loop writes one entry for each of its
      // attributes. A count taken from the value would disagree with the entries whenever the
      // value has a field too many or too few.
      pk.pack_map(static_cast<uint32_t>(t.attrs->size()));
      for (const auto& [name, at] : *t.attrs) {
        pk.pack_str(static_cast<uint32_t>(name.size()));
        pk.pack_str_body(name.data(), static_cast<uint32_t>(name.size()));
        pack(pk, v.get(name), at);
      }
      return;
    case Type::Kind::Dynamic:
      // No attribute of ours is dynamic; answer with a typed null rather than guess a type.
      pk.pack_nil();
      return;
  }
}

// A decoded object carries every attribute of its type, as an encoded one does: an attribute the
// input left out (an older state, a malformed request) is null, so equal values compare equal.
void fillMissingAttributes(const Type& t, Value::Fields& fields) {
  // try_emplace leaves a decoded field untouched and adds only the absent names.
  for (const auto& [name, at] : *t.attrs) fields.try_emplace(name, Value::null());
}

// The type of a map's entries, or of the object attribute `key`; null for an attribute the type
// does not have, which is dropped.
const Type* entryType(const Type& t, const std::string& key) {
  // Entries of a map share one type whatever their key; only objects look the key up. The pointer
  // leads into `t` and must not outlive it.
  if (t.kind != Type::Kind::Object) return t.elem.get();
  auto it = t.attrs->find(key);
  return it == t.attrs->end() ? nullptr : &it->second;
}

// Lists and sets both arrive as plain arrays, so the type alone tells them apart.
Value collection(const Type& t, Value::List items) {
  return t.kind == Type::Kind::Set ? Value::set(std::move(items)) : Value::list(std::move(items));
}

// A map keeps just the keys that arrived, while an object's names are fixed by its type and get
// filled up.
Value structure(const Type& t, Value::Fields fields) {
  if (t.kind == Type::Kind::Object) fillMissingAttributes(t, fields);
  return t.kind == Type::Kind::Map ? Value::map(std::move(fields)) : Value::object(std::move(fields));
}

using Decoded = std::optional<std::string>;  // an error text, or nothing with the value in `out`

// Declared ahead because the list and map converters call back into it for their elements. When an
// error is returned, `out` still has its former value, as the converters assign it only at the
// point of success.
Decoded unpack(const msgpack::object& o, const Type& t, Value& out, int depth);

// A string or binary object's bytes.
bool unpackBytes(const msgpack::object& o, std::string& s) {
  if (o.type == msgpack::type::STR)
    s.assign(o.via.str.ptr, o.via.str.size);
  else if (o.type == msgpack::type::BIN)
    s.assign(o.via.bin.ptr, o.via.bin.size);
  else
    return false;
  return true;
}

Decoded unpackBool(const msgpack::object& o, Value& out) {
  if (o.type != msgpack::type::BOOLEAN) return "expected a bool";
  out = Value::boolean(o.via.boolean);
  return std::nullopt;
}

Decoded unpackNumber(const msgpack::object& o, Value& out) {
  std::string s;
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    // The wire integer is unsigned, so a value above 9223372036854775807 does not fit the signed
    // one and becomes a double, possibly rounded: 9223372036854775809 turns into
    // 9223372036854775808.
    if (o.via.u64 > static_cast<uint64_t>(INT64_MAX))
      out = Value::floating(static_cast<double>(o.via.u64));
    else
      out = Value::integer(static_cast<int64_t>(o.via.u64));
  } else if (o.type == msgpack::type::NEGATIVE_INTEGER) {
    out = Value::integer(o.via.i64);
  } else if (o.type == msgpack::type::FLOAT32 || o.type == msgpack::type::FLOAT64) {
    // The library widens both float sizes into f64, so one read serves both.
    out = Value::floating(o.via.f64);
  } else if (unpackBytes(o, s)) {
    // msgpack has no number wider than 64 bits, so decimal text is accepted too, as a string or as
    // binary.
    auto n = parseNumber(s);
    if (!n) return "invalid number \"" + s + "\"";
    out = Value::number(*n);
  } else {
    return "expected a number";
  }
  return std::nullopt;
}

Decoded unpackString(const msgpack::object& o, Value& out) {
  std::string s;
  if (!unpackBytes(o, s)) return "expected a string";
  out = Value::string(std::move(s));
  return std::nullopt;
}

Decoded unpackList(const msgpack::object& o, const Type& t, Value& out, int depth) {
  if (o.type != msgpack::type::ARRAY) return "expected an array";
  Value::List items;
  // The library has already unpacked the whole array, so this is the real number of elements and
  // not just a claim from a header.
  items.reserve(o.via.array.size);
  for (uint32_t i = 0; i < o.via.array.size; ++i) {
    Value e;
    if (auto err = unpack(o.via.array.ptr[i], *t.elem, e, depth + 1)) return err;
    items.push_back(std::move(e));
  }
  out = collection(t, std::move(items));
  return std::nullopt;
}

Decoded unpackFields(const msgpack::object& o, const Type& t, Value& out, int depth) {
  if (o.type != msgpack::type::MAP) return "expected a map";
  Value::Fields fields;
  for (uint32_t i = 0; i < o.via.map.size; ++i) {
    const auto& kv = o.via.map.ptr[i];
    // Keys must be msgpack strings; binary, which passes for a string value, is refused here.
    if (kv.key.type != msgpack::type::STR) return "expected string keys";
    std::string key(kv.key.via.str.ptr, kv.key.via.str.size);
    const Type* et = entryType(t, key);
    // The value of a dropped attribute is not converted, so a wrong kind under it raises no error.
    if (!et) continue;
    Value e;
    // Each level puts its key in front as the error passes up, giving for example "server: port:
    // expected a number". List positions are not added.
    if (auto err = unpack(kv.val, *et, e, depth + 1)) return key + ": " + *err;
    // emplace keeps the first of two equal keys and discards the later value.
    fields.emplace(std::move(key), std::move(e));
  }
  out = structure(t, std::move(fields));
  return std::nullopt;
}

// [type JSON, value]: decode the value without its type.
Decoded unpackDynamic(const msgpack::object& o, Value& out) {
  if (o.type != msgpack::type::ARRAY || o.via.array.size != 2) return "unsupported dynamic value";
  out = Value::null();
  return std::nullopt;
}

Decoded unpack(const msgpack::object& o, const Type& t, Value& out, int depth) {
  // The outermost value has depth 0, so 65 levels pass and the next is refused.
  if (depth > 64) return "value nested too deeply";
  // Any extension counts as unknown, whatever its type number or body, and under every expected
  // type.
  if (o.type == msgpack::type::EXT) {
    out = Value::unknown();
    return std::nullopt;
  }
  if (o.type == msgpack::type::NIL) {
    out = Value::null();
    return std::nullopt;
  }
  switch (t.kind) {
    case Type::Kind::Bool:
      return unpackBool(o, out);
    case Type::Kind::Number:
      return unpackNumber(o, out);
    case Type::Kind::String:
      return unpackString(o, out);
    case Type::Kind::List:
    case Type::Kind::Set:
      return unpackList(o, t, out, depth);
    case Type::Kind::Map:
    case Type::Kind::Object:
      return unpackFields(o, t, out, depth);
    case Type::Kind::Dynamic:
      return unpackDynamic(o, out);
  }
  return "unsupported type";
}

// The JSON side mirrors the msgpack one, with the same depth limit and the same key prefixes on
// errors, but it never yields an unknown value.
Decoded fromJson(const nlohmann::json& j, const Type& t, Value& out, int depth);

Decoded boolFromJson(const nlohmann::json& j, Value& out) {
  if (!j.is_boolean()) return "expected a bool";
  out = Value::boolean(j.get<bool>());
  return std::nullopt;
}

Decoded numberFromJson(const nlohmann::json& j, Value& out) {
  // The unsigned test must come first, because is_number_integer is true for unsigned values as
  // well. Read as signed, 18446744073709551615 would become -1.
  if (j.is_number_unsigned()) {
    uint64_t u = j.get<uint64_t>();
    out = u <= static_cast<uint64_t>(INT64_MAX) ? Value::integer(static_cast<int64_t>(u))
                                                : Value::floating(static_cast<double>(u));
  } else if (j.is_number_integer()) {
    out = Value::integer(j.get<int64_t>());
  } else if (j.is_number()) {
    out = Value::floating(j.get<double>());
  } else if (j.is_string()) {
    auto n = parseNumber(j.get<std::string>());
    if (!n) return "invalid number";
    out = Value::number(*n);
  } else {
    return "expected a number";
  }
  return std::nullopt;
}

Decoded stringFromJson(const nlohmann::json& j, Value& out) {
  // Numbers and booleans under a string type become their JSON text, 80 giving "80" and true
  // giving "true", so a state that stored the attribute as one of these still loads.
  if (j.is_string())
    out = Value::string(j.get<std::string>());
  else if (j.is_number() || j.is_boolean())
    out = Value::string(j.dump());
  else
    return "expected a string";
  return std::nullopt;
}

Decoded listFromJson(const nlohmann::json& j, const Type& t, Value& out, int depth) {
  if (!j.is_array()) return "expected an array";
  Value::List items;
  for (const auto& e : j) {
    Value v;
    if (auto err = fromJson(e, *t.elem, v, depth + 1)) return err;
    items.push_back(std::move(v));
  }
  out = collection(t, std::move(items));
  return std::nullopt;
}

Decoded fieldsFromJson(const nlohmann::json& j, const Type& t, Value& out, int depth) {
  if (!j.is_object()) return "expected an object";
  Value::Fields fields;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const Type* et = entryType(t, it.key());
    if (!et) continue;
    Value v;
    if (auto err = fromJson(it.value(), *et, v, depth + 1)) return it.key() + ": " + *err;
    fields.emplace(it.key(), std::move(v));
  }
  out = structure(t, std::move(fields));
  return std::nullopt;
}

Decoded fromJson(const nlohmann::json& j, const Type& t, Value& out, int depth) {
  if (depth > 64) return "value nested too deeply";
  if (j.is_null()) {
    out = Value::null();
    return std::nullopt;
  }
  switch (t.kind) {
    case Type::Kind::Bool:
      return boolFromJson(j, out);
    case Type::Kind::Number:
      return numberFromJson(j, out);
    case Type::Kind::String:
      return stringFromJson(j, out);
    case Type::Kind::List:
    case Type::Kind::Set:
      return listFromJson(j, t, out, depth);
    case Type::Kind::Map:
    case Type::Kind::Object:
      return fieldsFromJson(j, t, out, depth);
    case Type::Kind::Dynamic:
      out = Value::null();
      return std::nullopt;
  }
  return "unsupported type";
}

nlohmann::json toJson(const Value& v, const Type& t) {
  // JSON has no form for an unknown, so it is written as null and reads back as null.
  if (v.isNull() || v.isUnknown()) return nullptr;
  switch (t.kind) {
    case Type::Kind::Bool:
      return v.asBool();
    case Type::Kind::Number:
      // Both branches are wrapped in json explicitly; left bare, they would share the common type
      // double and large integers would lose digits.
      return v.asNumber().isInt ? nlohmann::json(v.asNumber().i) : nlohmann::json(v.asNumber().f);
    case Type::Kind::String:
      return v.asString();
    case Type::Kind::List:
    case Type::Kind::Set: {
      auto a = nlohmann::json::array();
      for (const auto& e : v.asList()) a.push_back(toJson(e, *t.elem));
      return a;
    }
    case Type::Kind::Map: {
      auto o = nlohmann::json::object();
      for (const auto& [k, e] : v.asMap()) o[k] = toJson(e, *t.elem);
      return o;
    }
    case Type::Kind::Object: {
      auto o = nlohmann::json::object();
      // Fields of the value that the type does not name are left out, as in pack.
      for (const auto& [name, at] : *t.attrs) o[name] = toJson(v.get(name), at);
      return o;
    }
    case Type::Kind::Dynamic:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string encodeMsgpack(const Value& v, const Type& t) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(&buf);
  pack(pk, v, t);
  return std::string(buf.data(), buf.size());
}

std::optional<std::string> decodeMsgpack(const std::string& bytes, const Type& t, Value& out) {
  // The library throws on truncated or invalid bytes, empty input included, and on an exceeded
  // limit; the catch turns that into an error text.
  try {
    size_t offset = 0;
    // The unpacker reserves room for as many elements as a header claims; every element takes at
    // least one byte, so no honest header claims more elements than there are bytes. Without this
    // bound a few bytes claiming billions of entries exhaust memory.
    const size_t n = bytes.size();
    // The limits are, in order, for arrays, maps, strings, binaries, extensions and depth. A map
    // entry needs at least two bytes, one for the key and one for the value, hence n / 2: ten
    // bytes can never hold more than five entries.
    const msgpack::unpack_limit limit(n, n / 2, n, n, n, 128);
    msgpack::object_handle oh = msgpack::unpack(bytes.data(), n, offset, nullptr, nullptr, limit);
    // Unpacking stops after one complete value and leaves `offset` at its end, so a difference
    // means more bytes follow it.
    if (offset != bytes.size()) return "trailing bytes after the value";
    // `oh` owns the memory the nodes live in and must outlast this call; the converters copy what
    // they keep.
    return unpack(oh.get(), t, out, 0);
  } catch (const std::exception& e) {
    return std::string("malformed msgpack: ") + e.what();
  }
}

std::optional<std::string> decodeJson(const std::string& bytes, const Type& t, Value& out) {
  // The last argument turns the parser's exceptions off, so a failure comes back as a discarded
  // value.
  auto j = nlohmann::json::parse(bytes, nullptr, false);
  if (j.is_discarded()) return "malformed JSON";
  return fromJson(j, t, out, 0);
}

// Strings carry bytes as the host sent them; invalid UTF-8 is written as U+FFFD rather than
// failing the whole state.
std::string encodeJson(const Value& v, const Type& t) {
  return toJson(v, t).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace plugin
