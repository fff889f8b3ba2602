// ValidateResourceTypeConfig: a resource's configuration against its schema, the host's consent to
// write-only attributes, and the resource's own check of the whole object.
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/server/helpers.h"
#include "plugin/framework/validate.h"
#include "plugin/framework/write_only.h"

namespace plugin {

namespace {

// Both hosts validate a resource twice per plan: in the validate walk, on a provider not yet
// configured, and again in the plan walk after ConfigureProvider. A deprecation is a fact of the
// configuration alone, so only the first warns: the host prints it once per plan.
void dropDeprecations(Diagnostics& diags) {
  std::erase_if(diags, [](const Diagnostic& d) {
    return d.severity == Diagnostic::Severity::Warning && d.summary.find(": [DEPRECATED] ") != std::string::npos;
  });
}

// The resource's own look at a known configuration; what it throws becomes an error.
Diagnostics resourceCheck(const Resource& r, const Value& config) {
  Diagnostics found;
  if (auto err = server::guarded("validation", [&]() -> Error {
        found = r.validateResource(config);
        return std::nullopt;
      }))
    found.push_back(errorDiag(*err));
  return found;
}

}  // namespace

Diagnostics ProviderServer::validateResourceConfig(const std::string& type, const DynamicValue& config,
                                                   bool writeOnlyAllowed) const {
  Diagnostics diags;
  auto t = resource(type, diags);
  Value v;
  if (!t || !server::decode(config, t->type, "configuration", v, diags)) return diags;
  diags = validateConfig(*t->schema, v);
  if (qvsync::ReaderLock lock(metaMutex_); configured_) dropDeprecations(diags);
  if (!writeOnlyAllowed) server::append(diags, writeOnlyNotAllowed(*t->schema, v));
  if (t->resource->validateResource && !v.isNull() && !v.isUnknown())
    server::append(diags, resourceCheck(*t->resource, v));
  return diags;
}

}  // namespace plugin
