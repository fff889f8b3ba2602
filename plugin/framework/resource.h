// Resource: a resource type or data source as provider code declares it: its attributes, its
// schema version with upgraders for older stored states, its identity and its lifecycle functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/identity.h"
#include "plugin/framework/lifecycle.h"

namespace plugin {

// Moves a stored state of `version` to version + 1. `schema` is that older version's attributes
// (without `id`), used to read the stored JSON; the function returns the next version's object.
struct StateUpgrader {
  int64_t version = 0;
  SchemaMap schema;
  std::function<std::pair<Value, Error>(const Value& state, const Meta& meta)> upgrade;
};

// Looks at a computed plan before the host gets it: the prior state (null on create), the planned
// values (unknowns included; what the configuration leaves out null) and the session. Errors
// refuse the plan; warnings reach the host.
using PlanCheckFunc = std::function<Diagnostics(const Value& prior, const Value& planned, const Meta& meta)>;

// Thread safety: a declaration, read-only once registered; its functions run concurrently for
// different objects, each on its own ResourceData, so they keep no state outside it and Meta.
struct Resource {
  SchemaMap schema;
  int64_t schemaVersion = 0;
  // One per older version still readable, from that version to the next.
  std::vector<StateUpgrader> stateUpgraders;
  CreateFunc create;
  ReadFunc read;
  UpdateFunc update;
  DeleteFunc del;
  ExistsFunc exists;
  ImportFunc importer;         // empty: the resource cannot be imported
  PlanCheckFunc planCheck;     // run on every plan that keeps the object (not on destroy)
  PlanCheckFunc destroyCheck;  // run on a plan that destroys the object (planned is null)
  // Rules across attributes, run at validation after the attribute rules; the configuration may
  // hold unknown values, which must pass. Diagnostics carry the attribute paths.
  std::function<Diagnostics(const Value& config)> validateResource;
  std::string description;
  // Managed resources only: what names the object, for identity imports (none declared: no identity).
  Identity identity;
};

// An importer that keeps the import ID as the resource ID.
ImportFunc importStatePassthrough();
// A nested block of attributes, for Schema::elemResource.
std::shared_ptr<const Resource> blockOf(SchemaMap schema);

}  // namespace plugin
