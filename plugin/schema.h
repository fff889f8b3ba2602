// Attribute schemas, resource and provider definitions: what provider code declares.
// The framework derives the host's types, validation, plans and states from these.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/value.h"

namespace plugin {

class ResourceData;
struct Resource;

enum class ValueType { Bool, Int, Float, String, List, Set, Map };

// An error is its text; no value means success.
using Error = std::optional<std::string>;
// The provider's session handed to every lifecycle function.
using Meta = std::any;

struct ValidateResult {
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};
// Checks a configured value; `path` is the dotted attribute path (tags.0, environments.0.key).
using ValidateFunc = std::function<ValidateResult(const Value& value, const std::string& path)>;
// Turns a configured value into the text kept in the state and compared during planning.
using StateFunc = std::function<std::string(const Value& value)>;
// Keys a set element; elements with equal hashes count as one.
using SetHashFunc = std::function<int64_t(const Value& element)>;
// Yields a default computed at plan time; null means no default.
using DefaultFunc = std::function<Value()>;

struct Schema {
  ValueType type = ValueType::String;
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool forceNew = false;
  bool sensitive = false;
  Value defaultValue;  // null: none
  DefaultFunc defaultFunc;
  std::string description;
  std::string deprecated;
  ValidateFunc validateFunc;
  StateFunc stateFunc;
  SetHashFunc set;
  int minItems = 0;
  int maxItems = 0;
  std::shared_ptr<const Schema> elem;              // element of a list, set or map of values
  std::shared_ptr<const Resource> elemResource;    // element of a list or set of nested blocks

  // True when the host sees this attribute as a nested block rather than an attribute.
  bool isBlock() const;
  Type hostType() const;
};

using SchemaMap = std::map<std::string, Schema>;

using CreateFunc = std::function<Error(ResourceData& d, const Meta& meta)>;
using ReadFunc = CreateFunc;
using UpdateFunc = CreateFunc;
using DeleteFunc = CreateFunc;
using ExistsFunc = std::function<std::pair<bool, Error>(ResourceData& d, const Meta& meta)>;
// Prepares the resource data of an import; the host reads the resource afterwards.
using ImportFunc = std::function<Error(ResourceData& d, const Meta& meta)>;

struct Resource {
  SchemaMap schema;
  int64_t schemaVersion = 0;
  CreateFunc create;
  ReadFunc read;
  UpdateFunc update;
  DeleteFunc del;
  ExistsFunc exists;
  ImportFunc importer;  // empty: the resource cannot be imported
  std::string description;
};

// An importer that keeps the import ID as the resource ID.
ImportFunc importStatePassthrough();

using ConfigureFunc = std::function<std::pair<Meta, Error>(ResourceData& d)>;
// The host's Stop: end requests in flight and retry waits soon. Meta is empty before configure.
using StopFunc = std::function<void(const Meta& meta)>;

struct Provider {
  SchemaMap schema;
  std::map<std::string, Resource> resourcesMap;
  std::map<std::string, Resource> dataSourcesMap;
  ConfigureFunc configureFunc;
  StopFunc stopFunc;
};

// Builders that read like the declarations they make.
std::shared_ptr<const Schema> elemOf(Schema s);
std::shared_ptr<const Resource> blockOf(SchemaMap schema);
// An environment default: the variable's value when set and not empty, else `fallback`.
DefaultFunc envDefaultFunc(std::string variable, Value fallback = Value());

// The schema map as the host sees it: with the implicit `id` attribute.
SchemaMap withImplicitId(const SchemaMap& schema);
// The object type of a block of attributes (nested blocks included).
Type impliedType(const SchemaMap& schema);

// CRC-32 (IEEE) of the text's bytes, never negative.
int64_t hashString(const std::string& s);
// The hash of a set element under a set attribute's schema.
int64_t setElementHash(const Schema& s, const Value& element);
// A set in its listing order: deduplicated by hash (first kept), sorted by the hash's decimal text.
Value canonicalSet(const Schema& s, const Value& list);

// Converts a value to the attribute's schema: numbers to the declared kind, objects filled with
// every attribute, sets in listing order. Fails with a message when the shape does not fit.
std::optional<std::string> conformToSchema(const Schema& s, const Value& in, Value& out);
std::optional<std::string> conformObject(const SchemaMap& schema, const Value& in, Value& out);

// Applies state conversions and set ordering throughout an object, turns unknowns into nulls and
// absent nested blocks into empty lists: the shape kept in the state.
Value finalizeState(const SchemaMap& schema, const Value& object);

}  // namespace plugin
