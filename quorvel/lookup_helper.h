// Lookup data sources built from a resource type: the resource's attributes, all read-only except
// the keys that name the object, read by the resource's own read (so the two never drift apart).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

// Descriptions of the lookup's own, by dotted attribute path ("variations.value"), for attributes
// whose resource description speaks of configuring them ("Left out, ... is kept").
using LookupDescriptions = std::map<std::string, std::string>;

// The resource's attributes with `keys` required (keeping their validation) and every other one
// computed only: no defaults, rules, limits, force-new or deprecation, nested blocks alike.
// A path in `descriptions` that the schema lacks throws std::invalid_argument.
plugin::SchemaMap lookupSchema(const plugin::SchemaMap& resource, const std::vector<std::string>& keys,
                               const LookupDescriptions& descriptions = {});

// Runs the resource's read on a data source's resource data. A read that finds nothing (it
// clears the ID, or ends in a notFound error) becomes the error `notFound`; the ID is `id` when
// the read leaves none.
plugin::Error readLookup(plugin::ResourceData& d, const plugin::Meta& meta, const plugin::ReadFunc& read,
                         const std::string& id, const std::string& notFound);

}  // namespace quorvel
