// Type registration: each resource, data source or ephemeral resource declares itself in its own
// file with one static TypeRegistration; the provider takes them all with addRegisteredTypes.
#pragma once

#include <string>

#include "plugin/framework/provider.h"

namespace plugin {

enum class TypeKind { Resource, DataSource };

// Holds the type's factory until the provider is built, so no schema is made before main. Made at
// static initialization (one thread); two registrations of one kind and name end the program.
struct TypeRegistration {
  TypeRegistration(const char* name, Resource (*make)(), TypeKind kind = TypeKind::Resource);
  TypeRegistration(const char* name, EphemeralResource (*make)());
};

// Adds every registered type to `p`, each built by its factory.
void addRegisteredTypes(Provider& p);

}  // namespace plugin
