// ProviderServer: the provider's side of every host request, in terms of wire bytes and
// diagnostics. The gRPC layer only translates messages; all semantics live here.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/framework/diagnostics.h"
#include "plugin/framework/provider.h"
#include "sync/mutex.h"

namespace plugin {

// A value as the host sends it: msgpack, or JSON when msgpack is empty.
struct DynamicValue {
  std::string msgpack;
  std::string json;
};

// Thread safety: one per plug-in, called from every call thread at once. Schemas and types are
// fixed by the constructor; the session (meta_) is written by configure under metaMutex_ and
// copied out under it, so a call keeps the session it started with.
class ProviderServer {
 public:
  explicit ProviderServer(Provider provider);

  const Provider& provider() const { return provider_; }
  // Schemas as the host sees them (implicit `id` included).
  const std::map<std::string, SchemaMap>& resourceSchemas() const { return resourceSchemas_; }
  const std::map<std::string, SchemaMap>& dataSourceSchemas() const { return dataSourceSchemas_; }

  Diagnostics prepareProviderConfig(const DynamicValue& config) const;
  Diagnostics configure(const DynamicValue& config);
  // The host's Stop: hands the configured meta to the provider's stop hook, if it has one.
  void stop() const;
  // What is wrong with the provider's declarations; the schema reply carries it as errors.
  const std::vector<std::string>& declarationErrors() const { return declarationErrors_; }
  // `writeOnlyAllowed`: the host takes write-only attributes (client capability).
  Diagnostics validateResourceConfig(const std::string& type, const DynamicValue& config,
                                     bool writeOnlyAllowed = true) const;
  Diagnostics validateDataSourceConfig(const std::string& type, const DynamicValue& config) const;

  struct StateResult {
    std::string state;  // msgpack
    Diagnostics diags;
    std::string identity;  // msgpack; empty when the type has no identity or the object is gone
  };
  StateResult upgradeResourceState(const std::string& type, int64_t version, const std::string& json) const;
  // `identity`: what the host holds beside the state, if anything (a state from before identities
  // has none: the reply then carries the one the state gives).
  StateResult readResource(const std::string& type, const DynamicValue& current,
                           const DynamicValue& identity = {}) const;
  StateResult applyResourceChange(const std::string& type, const DynamicValue& prior, const DynamicValue& planned,
                                  const DynamicValue& config, const DynamicValue& plannedIdentity = {}) const;
  StateResult readDataSource(const std::string& type, const DynamicValue& config) const;

  struct PlanResult {
    std::string planned;  // msgpack
    std::vector<AttributePath> requiresReplace;
    Diagnostics diags;
    std::string identity;  // msgpack; unknown values for a new object
  };
  PlanResult planResourceChange(const std::string& type, const DynamicValue& prior, const DynamicValue& proposed,
                                const DynamicValue& config, const DynamicValue& priorIdentity = {}) const;

  struct ImportResult {
    std::vector<std::string> states;      // msgpack, one per imported object
    std::vector<std::string> identities;  // msgpack, beside each state (empty: the type has none)
    Diagnostics diags;
  };
  // By the import ID, or, when `id` is empty, by the identity (which names that ID).
  ImportResult importResourceState(const std::string& type, const std::string& id,
                                   const DynamicValue& identity = {}) const;

  // Identity schemas by resource type; types without one are absent.
  const std::map<std::string, Identity>& identities() const { return identities_; }
  struct IdentityResult {
    std::string identity;  // msgpack
    Diagnostics diags;
  };
  IdentityResult upgradeResourceIdentity(const std::string& type, int64_t version, const std::string& json) const;

  Diagnostics validateEphemeralResourceConfig(const std::string& type, const DynamicValue& config) const;
  struct EphemeralResult {
    std::string result;  // msgpack of the whole object (open only)
    std::string privateData;
    std::optional<std::chrono::system_clock::time_point> renewAt;
    Diagnostics diags;
  };
  EphemeralResult openEphemeralResource(const std::string& type, const DynamicValue& config) const;
  EphemeralResult renewEphemeralResource(const std::string& type, const std::string& privateData) const;
  Diagnostics closeEphemeralResource(const std::string& type, const std::string& privateData) const;

  struct CallResult {
    std::string result;  // msgpack of the return value; empty on error
    std::optional<FunctionError> error;
  };
  // Needs no configure: functions are pure.
  CallResult callFunction(const std::string& name, const std::vector<DynamicValue>& args) const;

 private:
  // Steps several handlers share, defined in server/helpers.cpp.
  struct Target {
    const Resource* resource = nullptr;
    const SchemaMap* schema = nullptr;
    Type type;
  };
  std::optional<Target> resource(const std::string& type, Diagnostics& diags) const;
  std::optional<Target> dataSource(const std::string& type, Diagnostics& diags) const;
  const EphemeralResource* ephemeral(const std::string& type, Diagnostics& diags) const;
  Meta meta() const;
  // The resource's own look at a plan; its diagnostics join the plan's.
  void planCheck(const PlanCheckFunc& check, const Value& prior, const Value& planned, Diagnostics& diags) const;
  // The session for a call that needs the configured provider; an error diagnostic before configure.
  std::optional<Meta> configuredMeta(const char* call, Diagnostics& diags) const;
  // The identity to answer with for `state`: the one its ID gives, checked against the one the host
  // holds (`held`, else the identity of `heldState`, the object before the call). Empty for a type
  // without identity or a null state.
  std::string identityReply(const std::string& type, const Target& t, const DynamicValue& held, const Value& heldState,
                            const Value& state, Diagnostics& diags) const;

  Provider provider_;
  SchemaMap providerSchema_;
  std::map<std::string, SchemaMap> resourceSchemas_;
  std::map<std::string, SchemaMap> dataSourceSchemas_;
  std::map<std::string, Type> resourceTypes_;
  std::map<std::string, Type> dataSourceTypes_;
  // Ephemeral resources as the host sees them, and with `id` for their resource data.
  std::map<std::string, Type> ephemeralTypes_;
  std::map<std::string, SchemaMap> ephemeralDataSchemas_;
  std::vector<std::string> declarationErrors_;
  std::map<std::string, Identity> identities_;
  mutable qvsync::SharedMutex metaMutex_;
  Meta meta_ ABSL_GUARDED_BY(metaMutex_);
  bool configured_ ABSL_GUARDED_BY(metaMutex_) = false;
};

}  // namespace plugin
