// Declared members of each service object: their JSON types, defaults and whether a client
// may set them. Used to reject unknown or mistyped members and to complete stored objects.
#pragma once

#include "emulator/common.h"

#include <string>
#include <vector>

namespace emulator {

enum class Type { String, Bool, Number, Integer, StringList, Array, Object, Any };

struct Field {
  std::string name;
  Type type;
  Json fallback;         // value a stored object gets when the member is missing
  bool writable = true;  // false: set by the service, never changed by a client
};

using Fields = std::vector<Field>;

// Throws 400 unless body is an object whose members are all among `allowed` (names of
// `fields`) with the declared types; null counts as absent.
void checkBody(const Json& body, const Fields& fields, const std::vector<std::string>& allowed,
               const std::string& what);

// Fills members missing from obj with their fallback; obj must be an object.
void complete(Json& obj, const Fields& fields);

// Throws 400 when a patched object has members that are not declared, members of the wrong
// type, or a read-only member that differs from the object before the patch.
void checkPatched(const Json& before, const Json& after, const Fields& fields, const std::string& what);

// Throws 400 unless value has the given type; `where` names it in the message.
void checkType(const Json& value, Type type, const std::string& where);

// Throws 400 unless key is a non-empty key of letters, digits, '.', '_' and '-'.
void checkKey(const Json& key, const std::string& what);

}  // namespace emulator

namespace emulator {

// Throws 400 unless statements is an array of policy statements: objects with only
// resources, notResources, actions, notActions (string arrays) and effect ("allow"/"deny").
void checkStatements(const Json& statements, const std::string& where);

}  // namespace emulator
