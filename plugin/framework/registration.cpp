/*
 * Collects the factories of all registered types by name and runs them when a provider is built.
 * The TypeRegistration constructors store plain function pointers in one registry, separated by
 * kind; addRegisteredTypes later calls each factory and stores its result in the provider's
 * matching map.
 */
#include "plugin/framework/registration.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace plugin {

namespace {

struct Registry {
  std::map<std::string, Resource (*)()> resources, dataSources;
  std::map<std::string, EphemeralResource (*)()> ephemeralResources;
};

// A function-local static: registrations in other files may run before any global here is made.
Registry& registry() {
  static Registry r;
  return r;
}

template <typename Factory>
void add(std::map<std::string, Factory>& into, const char* kind, const char* name, Factory make) {
  // emplace keeps an existing entry and returns false in `second`, which is how a duplicate shows.
  if (!into.emplace(name, make).second) {
    std::fprintf(stderr, "%s %s is registered twice\n", kind, name);
    std::abort();
  }
}

}  // namespace

TypeRegistration::TypeRegistration(const char* name, Resource (*make)(), TypeKind kind) {
  if (kind == TypeKind::DataSource)
    add(registry().dataSources, "data source", name, make);
  else
    add(registry().resources, "resource", name, make);
}

TypeRegistration::TypeRegistration(const char* name, EphemeralResource (*make)()) {
  add(registry().ephemeralResources, "ephemeral resource", name, make);
}

void addRegisteredTypes(Provider& p) {
  // Assigns by name, so an entry `p` already has under a registered name is replaced.
  for (const auto& [name, make] : registry().resources) p.resourcesMap[name] = make();
  for (const auto& [name, make] : registry().dataSources) p.dataSourcesMap[name] = make();
  for (const auto& [name, make] : registry().ephemeralResources) p.ephemeralResourcesMap[name] = make();
}

}  // namespace plugin
