/*
 * Turns what the host sends into schema-shaped values, and what provider code returns, reports or
 * throws into diagnostics. A handler looks up its type, decodes and conforms the host's values,
 * takes the session, then runs provider code through failedCall or guarded. Each step adds its
 * error to the caller's diagnostics and signals failure by its result, so the handler can return
 * at once. The session is shared between calls and is read under metaMutex_, which configure takes
 * as a writer.
 */
#include "plugin/framework/server/helpers.h"

#include "plugin/framework/codec.h"
#include "plugin/framework/ephemeral.h"
#include "plugin/framework/identity.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/resource.h"

namespace plugin {

namespace server {

bool present(const DynamicValue& dv) { return !dv.msgpack.empty() || !dv.json.empty(); }

bool decode(const DynamicValue& dv, const Type& t, const char* what, Value& out, Diagnostics& diags) {
  std::optional<std::string> err;
  // Msgpack wins when both forms are set. With neither, the value is null and decoding succeeds,
  // which is how an absent configuration or prior state reaches the handlers.
  if (!dv.msgpack.empty())
    err = decodeMsgpack(dv.msgpack, t, out);
  else if (!dv.json.empty())
    err = decodeJson(dv.json, t, out);
  else
    out = Value::null();
  if (err) {
    diags.push_back(errorDiag(std::string("Invalid ") + what + " received from the host: " + *err));
    return false;
  }
  return true;
}

bool conform(const SchemaMap& schema, Value& v, const char* what, Diagnostics& diags) {
  Value out;
  if (auto err = conformObject(schema, v, out)) {
    diags.push_back(errorDiag(std::string("Invalid ") + what + ": " + *err));
    return false;
  }
  // Replaced only on success, so a refused value never leaves a half-built one in `v`.
  v = std::move(out);
  return true;
}

void append(Diagnostics& diags, const Diagnostics& more) { diags.insert(diags.end(), more.begin(), more.end()); }

Error guarded(const char* what, const std::function<Error()>& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    return std::string("internal error in the provider's ") + what + " function: " + e.what();
  } catch (...) {
    return std::string("internal error in the provider's ") + what + " function";
  }
}

bool failedCall(const char* what, const ResourceData& d, const std::function<Error()>& fn, Diagnostics& diags) {
  // Diagnostics already on `d` are skipped: with two there before the call and one added by it,
  // the loop below copies index 2 only.
  const size_t before = d.diagnostics().size();
  Diagnostics notices;  // warnings from below the provider code, such as long retries
  Error err;
  {
    // The inner scope ends the collector before `notices` is read.
    CallWarnings collect(notices);
    err = guarded(what, fn);
  }
  append(diags, notices);
  bool failed = err.has_value();
  for (size_t i = before; i < d.diagnostics().size(); ++i) {
    diags.push_back(d.diagnostics()[i]);
    // A warning alone does not fail the call; one error does, even when the function returned no
    // Error.
    failed = failed || diags.back().severity == Diagnostic::Severity::Error;
  }
  if (err) diags.push_back(diagnosticOf(err));
  return failed;
}

Diagnostic goneWarning(const std::string& type, const std::string& id) {
  Diagnostic w = warningDiag(type + " " + quote(id) + " no longer exists on the service");
  w.detail =
      "It was deleted outside this configuration and is removed from the state; a plan that still "
      "declares it creates it again.";
  return w;
}

}  // namespace server

std::optional<ProviderServer::Target> ProviderServer::resource(const std::string& type, Diagnostics& diags) const {
  auto it = provider_.resourcesMap.find(type);
  if (it == provider_.resourcesMap.end()) {
    diags.push_back(errorDiag("unknown resource type: " + type));
    return std::nullopt;
  }
  // The schema and type tables must have an entry for every key of resourcesMap, since `at` throws
  // on a missing one. The target points into the server's own tables.
  return Target{&it->second, &resourceSchemas_.at(type), resourceTypes_.at(type)};
}

std::optional<ProviderServer::Target> ProviderServer::dataSource(const std::string& type, Diagnostics& diags) const {
  auto it = provider_.dataSourcesMap.find(type);
  if (it == provider_.dataSourcesMap.end()) {
    diags.push_back(errorDiag("unknown data source: " + type));
    return std::nullopt;
  }
  return Target{&it->second, &dataSourceSchemas_.at(type), dataSourceTypes_.at(type)};
}

const EphemeralResource* ProviderServer::ephemeral(const std::string& type, Diagnostics& diags) const {
  auto it = provider_.ephemeralResourcesMap.find(type);
  if (it == provider_.ephemeralResourcesMap.end()) {
    diags.push_back(errorDiag("unknown ephemeral resource type: " + type));
    return nullptr;
  }
  return &it->second;
}

Meta ProviderServer::meta() const {
  qvsync::ReaderLock lock(metaMutex_);
  return meta_;
}

std::optional<Meta> ProviderServer::configuredMeta(const char* call, Diagnostics& diags) const {
  qvsync::ReaderLock lock(metaMutex_);
  // A provider without a configure hook has nothing to wait for, so it gets the session as it
  // stands.
  if (configured_ || !provider_.configureFunc) return meta_;
  diags.push_back(errorDiag(std::string("provider is not configured: ") + call +
                            " was called before the provider's configuration was accepted (ConfigureProvider)"));
  return std::nullopt;
}

std::string ProviderServer::identityReply(const std::string& type, const Target& t, const DynamicValue& held,
                                          const Value& heldState, const Value& state, Diagnostics& diags) const {
  const Identity& declared = t.resource->identity;
  if (!declared.declared() || state.isNull()) return {};
  const Type idType = identityType(declared);
  for (const auto& e : identityDisagreements(declared, *t.schema, state))
    diags.push_back(errorDiag("Provider bug: the identity of " + type + " does not follow its state: " + e));
  Value before;
  if (server::present(held) && !server::decode(held, idType, "identity", before, diags)) return {};
  // A held identity that is absent or incomplete gives way to the one derived from the held state.
  if (!identityComplete(before)) before = identityOf(declared, heldState);
  Value now = identityOf(declared, state);
  if (identityComplete(before)) {
    // Two complete identities that differ are an error, yet the new one is still encoded below;
    // callers must look at `diags`.
    if (identityComplete(now) && now != before) {
      Diagnostic e =
          errorDiag(type + ": the object's identity changed from " + before.debugString() + " to " + now.debugString());
      e.detail = "Only a replacement may change what names an object; this is a bug in the provider.";
      diags.push_back(std::move(e));
    } else if (!now.containsUnknown() && !identityComplete(now)) {
      // Skipped when `now` has unknown parts, so those stay unknown in the reply.
      now = before;  // the state names no object yet (no ID of that form): the one held stands
    }
  }
  return encodeMsgpack(now, idType);
}

}  // namespace plugin
