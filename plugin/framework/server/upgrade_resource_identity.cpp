// UpgradeResourceIdentity: a stored identity read at this provider's identity version (there are
// no identity upgraders: any other version is refused).
#include "plugin/framework/codec.h"
#include "plugin/framework/identity.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource.h"

namespace plugin {

// Looks the type up, then refuses in turn a type without a declared identity, another version and
// an empty JSON text, so the decoder runs only on input that fits the declaration.
ProviderServer::IdentityResult ProviderServer::upgradeResourceIdentity(const std::string& type, int64_t version,
                                                                       const std::string& json) const {
  IdentityResult res;
  auto t = resource(type, res.diags);
  if (!t) return res;
  const Identity& declared = t->resource->identity;
  // Adds one error and returns a copy of res, so each refusal leaves with the identity unset.
  auto fail = [&](const std::string& why) {
    res.diags.push_back(errorDiag("Stored identity of " + type + " " + why));
    return res;
  };
  if (!declared.declared()) return fail("cannot be read: this provider declares no identity for the type");
  // Any difference is refused, older or newer: a stored 1 against a declared 2 fails, and so does
  // 2 against 1.
  if (version != declared.version)
    return fail("is at version " + std::to_string(version) + ", this provider's is " +
                std::to_string(declared.version) + "; it cannot be upgraded");
  Value v;
  if (json.empty()) return fail("is in a format this provider cannot read (no JSON)");
  if (auto err = decodeJson(json, identityType(declared), v)) return fail("cannot be read: " + *err);
  res.identity = encodeMsgpack(v, identityType(declared));
  return res;
}

}  // namespace plugin
