// Resource identity: the few values that name an object on the service, which the host keeps beside
// the state and may import by. A type declares them as the "/"-separated parts of its resource ID.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/value.h"

namespace plugin {

struct Provider;

struct IdentityAttribute {
  std::string name;
  std::string description;
  bool optionalForImport = false;  // otherwise required for an import by identity
  // The form of a value, where the state has no attribute of this name whose rule says it (an
  // `id`): a part of another form is no identity yet (a create not confirmed holds a placeholder).
  ValidateFunc validate;
};

// The attributes in the order of the resource ID's parts: the ID joins their values with "/", so
// an identity import is an ID import, and every identity follows from the ID the state holds.
// Where the state has an attribute of the same name (other than `id`), the two must agree.
// Thread safety: a declaration, read-only once registered; `validate` runs on many threads at once.
struct Identity {
  int64_t version = 0;  // raised whenever the attributes change
  std::vector<IdentityAttribute> attributes;
  bool declared() const { return !attributes.empty(); }
};

// An object of strings, one per attribute.
Type identityType(const Identity& identity);

// The identity of a state (null for a null state): its ID's parts; unknown ones while the ID is
// unknown (a plan for a new object); null ones while the state holds no ID of that form yet, and
// for a part the attribute's `validate` refuses.
Value identityOf(const Identity& identity, const Value& state);

// True when every attribute holds a known, non-null value.
bool identityComplete(const Value& identity);

// The import ID an identity names. Each value goes through the attribute's `validate` or the rule
// of the state attribute of its name, if any, and may not hold the separator; errors name the
// attribute at fault.
std::pair<std::string, Diagnostics> importIdOf(const Identity& identity, const SchemaMap& schema, const Value& given);

// Where a state disagrees with the identity its ID gives: the declaration is wrong (for example
// its attributes are not in the ID's order). One text per attribute, empty when they agree.
std::vector<std::string> identityDisagreements(const Identity& identity, const SchemaMap& schema, const Value& state);

// What is wrong with the provider's identity declarations (names, duplicates, attributes of the
// same name that are not plain strings, identities on data sources). Empty when all is well.
std::vector<std::string> identityDeclarationErrors(const Provider& provider);

}  // namespace plugin
