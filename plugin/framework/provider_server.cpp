/*
 * Answers the host's calls for one declared provider. A typical handler looks up the named type,
 * decodes the host's values against it, fits them to the schema, runs the provider's function over
 * a ResourceData and encodes what that leaves behind. Problems travel back as diagnostics in the
 * reply, and exceptions from the provider's functions are turned into errors on the way. The
 * constructor derives schemas and host types once, and the handlers read them from then on. The
 * session made by configure is shared between threads under metaMutex_, and handlers that need it
 * are refused until configure has succeeded.
 */
#include "plugin/framework/provider_server.h"

#include <cstdio>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/plan.h"
#include "plugin/framework/resource_data.h"
#include "plugin/framework/validate.h"
#include "plugin/framework/write_only.h"

namespace plugin {

namespace {

// Decodes a host value; a malformed one becomes an error diagnostic.
bool decode(const DynamicValue& dv, const Type& t, const char* what, Value& out, Diagnostics& diags) {
  std::optional<std::string> err;
  // MessagePack wins when both encodings are filled. When both are empty the value is null, not an
  // error, which callers rely on for an absent object.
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

// Replaces `v` with the form the schema asks for. The result is built in `out` first, so on
// failure `v` keeps what it held and the caller gets false plus one error.
bool conform(const SchemaMap& schema, Value& v, const char* what, Diagnostics& diags) {
  Value out;
  if (auto err = conformObject(schema, v, out)) {
    diags.push_back(errorDiag(std::string("Invalid ") + what + ": " + *err));
    return false;
  }
  v = std::move(out);
  return true;
}

}  // namespace

// Builds the derived maps under the same names as the declarations. The lookups below depend on
// that: once a name is found in provider_, the matching `.at` cannot miss. The maps must not
// change afterwards, since Target hands out pointers into them.
ProviderServer::ProviderServer(Provider provider) : provider_(std::move(provider)) {
  providerSchema_ = provider_.schema;
  for (const auto& [name, r] : provider_.resourcesMap) {
    resourceSchemas_[name] = withImplicitId(r.schema);
    resourceTypes_[name] = impliedType(resourceSchemas_[name]);
  }
  for (const auto& [name, r] : provider_.dataSourcesMap) {
    dataSourceSchemas_[name] = withImplicitId(r.schema);
    dataSourceTypes_[name] = impliedType(dataSourceSchemas_[name]);
  }
  for (const auto& [name, r] : provider_.ephemeralResourcesMap) {
    // An ephemeral resource gets two views: the host's type follows the schema as declared, while
    // the data schema adds an ID because ResourceData works with one. openEphemeralResource has to
    // remove that ID again before it encodes for the host.
    ephemeralTypes_[name] = impliedType(r.schema);
    ephemeralDataSchemas_[name] = withImplicitId(r.schema);
  }
  // Mistakes in the declarations are collected here instead of thrown, so constructing the server
  // still succeeds.
  declarationErrors_ = writeOnlyDeclarationErrors(provider_);
  for (auto& e : identityDeclarationErrors(provider_)) declarationErrors_.push_back(std::move(e));
  for (const auto& [name, r] : provider_.resourcesMap)
    if (r.identity.declared()) identities_[name] = r.identity;
}

std::optional<ProviderServer::Target> ProviderServer::resource(const std::string& type, Diagnostics& diags) const {
  auto it = provider_.resourcesMap.find(type);
  if (it == provider_.resourcesMap.end()) {
    diags.push_back(errorDiag("unknown resource type: " + type));
    return std::nullopt;
  }
  // Target points at the declaration and its schema and doesn't own them; it is good for as long
  // as this server lives.
  return Target{&it->second, &resourceSchemas_.at(type), resourceTypes_.at(type)};
}

// Data sources have their own maps, so one name can be both a resource and a data source with
// different schemas.
std::optional<ProviderServer::Target> ProviderServer::dataSource(const std::string& type, Diagnostics& diags) const {
  auto it = provider_.dataSourcesMap.find(type);
  if (it == provider_.dataSourcesMap.end()) {
    diags.push_back(errorDiag("unknown data source: " + type));
    return std::nullopt;
  }
  return Target{&it->second, &dataSourceSchemas_.at(type), dataSourceTypes_.at(type)};
}

// Returns the session by value, so the caller uses it after the lock is released. It doesn't check
// that configure has run; configuredMeta is the variant that does.
Meta ProviderServer::meta() const {
  qvsync::ReaderLock lock(metaMutex_);
  return meta_;
}

void ProviderServer::stop() const {
  // Uses the unchecked session on purpose: a stop that arrives before configuration still reaches
  // the hook.
  if (provider_.stopFunc) provider_.stopFunc(meta());
}

// Reads the flag and the session under one lock, so a caller can't see one without the other. A
// provider without a configure hook has nothing to wait for and passes at once with the session as
// it stands. `call` only names the host's request in the error.
std::optional<Meta> ProviderServer::configuredMeta(const char* call, Diagnostics& diags) const {
  qvsync::ReaderLock lock(metaMutex_);
  if (configured_ || !provider_.configureFunc) return meta_;
  diags.push_back(errorDiag(std::string("provider is not configured: ") + call +
                            " was called before the provider's configuration was accepted (ConfigureProvider)"));
  return std::nullopt;
}

namespace {

// Runs provider code: an exception it lets out becomes an error, not a failed gRPC call.
Error guarded(const char* what, const std::function<Error()>& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    return std::string("internal error in the provider's ") + what + " function: " + e.what();
  } catch (...) {
    // Something thrown that isn't a std::exception has no text to show, so the message can name
    // only the function.
    return std::string("internal error in the provider's ") + what + " function";
  }
}

// Runs a lifecycle function over `d`: what it added to `d` and its Error shorthand join `diags`.
// True when the call failed (the shorthand, or any error it added, a failed `set` included).
bool failedCall(const char* what, const ResourceData& d, const std::function<Error()>& fn, Diagnostics& diags) {
  // One ResourceData may pass through two calls, as with exists and then read in readResource. If
  // exists left one warning, read starts with before = 1 and copies from index 1, so that warning
  // isn't reported twice.
  const size_t before = d.diagnostics().size();
  Diagnostics notices;  // warnings from below the provider code, such as long retries
  Error err;
  {
    // The inner block ends the collector's life before `notices` is read, and limits the
    // collecting to this one call.
    CallWarnings collect(notices);
    err = guarded(what, fn);
  }
  diags.insert(diags.end(), notices.begin(), notices.end());
  bool failed = err.has_value();
  for (size_t i = before; i < d.diagnostics().size(); ++i) {
    diags.push_back(d.diagnostics()[i]);
    // A warning alone doesn't fail the call. An error added to `d` does, even when the function
    // itself returned no Error.
    failed = failed || diags.back().severity == Diagnostic::Severity::Error;
  }
  if (err) diags.push_back(errorDiag(*err));
  return failed;
}

// The host shows a refreshed object that is gone only as one to create; this says why.
Diagnostic goneWarning(const std::string& type, const std::string& id) {
  Diagnostic w = warningDiag(type + " " + quote(id) + " no longer exists on the service");
  w.detail =
      "It was deleted outside this configuration and is removed from the state; a plan that still "
      "declares it creates it again.";
  return w;
}

}  // namespace

// Checks and reports only: no session is made and nothing is stored, so it works before configure.
Diagnostics ProviderServer::prepareProviderConfig(const DynamicValue& config) const {
  Diagnostics diags;
  Value v;
  if (!decode(config, impliedType(providerSchema_), "provider configuration", v, diags)) return diags;
  return validateConfig(providerSchema_, v);
}

// Runs the provider's configure hook and publishes the session it returns. A failure at any step
// returns early, which leaves an earlier session and the configured flag as they were.
Diagnostics ProviderServer::configure(const DynamicValue& config) {
  Diagnostics diags;
  Value v;
  if (!decode(config, impliedType(providerSchema_), "provider configuration", v, diags)) return diags;
  if (!conform(providerSchema_, v, "provider configuration", diags)) return diags;
  Value withDefaults = applyDefaults(providerSchema_, v);
  ResourceData d(&providerSchema_, Value::null(), withDefaults);
  // Without a hook configured_ stays false; configuredMeta allows for that by testing the hook as
  // well.
  if (!provider_.configureFunc) return diags;
  Meta m;
  if (failedCall(
          "configure", d,
          [&]() -> Error {
            auto [made, failed] = provider_.configureFunc(d);
            // The session is held in a local until the call is known to have succeeded; on failure
            // it is simply dropped.
            m = std::move(made);
            return failed;
          },
          diags))
    return diags;
  // The lock covers just the swap. The hook ran before it, so a slow configure doesn't hold up
  // handlers that read the session, and those that already copied the old one finish with it.
  qvsync::WriterLock lock(metaMutex_);
  meta_ = std::move(m);
  configured_ = true;
  return diags;
}

Diagnostics ProviderServer::validateResourceConfig(const std::string& type, const DynamicValue& config,
                                                   bool writeOnlyAllowed) const {
  Diagnostics diags;
  auto t = resource(type, diags);
  Value v;
  if (!t || !decode(config, t->type, "configuration", v, diags)) return diags;
  // Overwriting `diags` loses nothing: both the lookup and the decoding return above whenever they
  // add something.
  diags = validateConfig(*t->schema, v);
  // Both hosts validate a resource twice per plan: in the validate walk, on a provider not yet
  // configured, and again in the plan walk after ConfigureProvider. A deprecation is a fact of the
  // configuration alone, so only the first warns: the host prints it once per plan.
  if (qvsync::ReaderLock lock(metaMutex_); configured_) {
    // Recognises deprecations by their text, as in "\"name\": [DEPRECATED] use key". If
    // validateConfig words them differently, this filter stops matching and the warning appears
    // twice per plan.
    std::erase_if(diags, [](const Diagnostic& d) {
      return d.severity == Diagnostic::Severity::Warning && d.summary.find(": [DEPRECATED] ") != std::string::npos;
    });
  }
  if (!writeOnlyAllowed) {
    Diagnostics refused = writeOnlyNotAllowed(*t->schema, v);
    diags.insert(diags.end(), refused.begin(), refused.end());
  }
  // The resource's own check sees the decoded configuration as a whole, so it is skipped when
  // there is no object to look into. Single attributes inside may still be unknown, and the check
  // must cope with that.
  if (t->resource->validateResource && !v.isNull() && !v.isUnknown()) {
    Diagnostics more;
    if (auto err = guarded("validation", [&]() -> Error {
          more = t->resource->validateResource(v);
          return std::nullopt;
        }))
      more.push_back(errorDiag(*err));
    diags.insert(diags.end(), more.begin(), more.end());
  }
  return diags;
}

Diagnostics ProviderServer::validateDataSourceConfig(const std::string& type, const DynamicValue& config) const {
  Diagnostics diags;
  auto t = dataSource(type, diags);
  Value v;
  if (!t || !decode(config, t->type, "configuration", v, diags)) return diags;
  return validateConfig(*t->schema, v);
}

namespace {

// `version` is the version an upgrader starts from, not the one it produces. Returns null when
// there is none; the pointer refers into the resource's declaration.
const StateUpgrader* upgraderFor(const Resource& r, int64_t version) {
  for (const auto& u : r.stateUpgraders)
    if (u.version == version) return &u;
  return nullptr;
}

// Attributes an upgrader left behind that the current schema no longer has are dropped, as
// decoding a stored state drops them.
Value withoutUnknownAttributes(const SchemaMap& schema, const Value& v) {
  if (v.kind() != Value::Kind::Object) return v;
  // Walks `v` while erasing from the copy, so the iteration isn't disturbed. Only names at the top
  // level are compared, and the schema passed in must include `id` or the ID would be dropped too.
  Value out = v;
  for (const auto& [name, e] : v.asMap())
    if (!schema.count(name)) out.mutableFields().erase(name);
  return out;
}

}  // namespace

// Brings stored JSON to the current schema version. A state at version 1 with the provider at 3 is
// decoded with the schema of version 1, then goes through the upgraders for 1 and 2 in turn. A gap
// in that chain fails the whole call, and no state is returned.
ProviderServer::StateResult ProviderServer::upgradeResourceState(const std::string& type, int64_t version,
                                                                 const std::string& json) const {
  StateResult res;
  auto t = resource(type, res.diags);
  if (!t) return res;
  const Resource& r = *t->resource;
  auto fail = [&](const std::string& why) {
    res.diags.push_back(errorDiag("Stored state of " + type + " " + why));
    return res;
  };
  if (json.empty()) return fail("is in a format this provider cannot read (no JSON)");
  if (version > r.schemaVersion)
    return fail("is at schema version " + std::to_string(version) + ", newer than this provider's " +
                std::to_string(r.schemaVersion) + "; use a newer provider");
  Value v;
  if (version == r.schemaVersion) {
    if (auto err = decodeJson(json, t->type, v)) return fail("cannot be read: " + *err);
  } else {
    // Read with the stored version's schema, then upgrade one version at a time.
    const StateUpgrader* first = upgraderFor(r, version);
    if (!first) return fail("is at schema version " + std::to_string(version) + ", which this provider cannot upgrade");
    // The upgrader's schema is declared without the implicit ID, but the stored object has one, so
    // it is added before the type is derived.
    if (auto err = decodeJson(json, impliedType(withImplicitId(first->schema)), v))
      return fail("cannot be read at schema version " + std::to_string(version) + ": " + *err);
    Meta m = meta();  // upgrades may run before configure: the session may be empty
    for (int64_t from = version; from < r.schemaVersion; ++from) {
      const StateUpgrader* u = upgraderFor(r, from);
      if (!u || !u->upgrade) return fail("cannot be upgraded from schema version " + std::to_string(from));
      Value next;
      Error err = guarded("state upgrade", [&]() -> Error {
        auto [upgraded, e] = u->upgrade(v, m);
        next = std::move(upgraded);
        return e;
      });
      if (err) return fail("cannot be upgraded from schema version " + std::to_string(from) + ": " + *err);
      // The output of one step is the input of the next, so each upgrader sees exactly the shape
      // its predecessor left.
      v = std::move(next);
    }
    v = withoutUnknownAttributes(*t->schema, v);
  }
  if (!conform(*t->schema, v, "stored state", res.diags)) return res;
  // Earlier releases kept null where the service holds an optional attribute's zero value; in the
  // state's own form the stored object reads as apply and read write it, so no drift shows once.
  v = normalizedObject(Form::State, *t->schema, v);
  res.state = encodeMsgpack(withoutWriteOnly(*t->schema, v), t->type);
  return res;
}

// Refreshes one object. Three outcomes matter: the refreshed state, a null state when the object
// is gone, or the state as it was, together with an error.
ProviderServer::StateResult ProviderServer::readResource(const std::string& type, const DynamicValue& current,
                                                         const DynamicValue& identity) const {
  StateResult res;
  auto t = resource(type, res.diags);
  Value cur;
  if (!t || !decode(current, t->type, "current state", cur, res.diags)) return res;
  if (!conform(*t->schema, cur, "current state", res.diags)) return res;
  // Set before anything can fail further down: a refresh that ends in an error then returns the
  // current state, and the host doesn't take the object for deleted.
  res.state = encodeMsgpack(cur, t->type);
  if (cur.isNull()) return res;
  auto m = configuredMeta("ReadResource", res.diags);
  if (!m) return res;
  // The same value serves as prior and planned, so the read starts from an object without changes.
  ResourceData d(t->schema, cur, cur);
  // Copied now because a read that finds the object gone clears the ID, and the warning still has
  // to name it.
  const std::string id = d.id();
  if (t->resource->exists) {
    bool exists = true;
    if (failedCall(
            "exists", d,
            [&]() -> Error {
              auto [found, e] = t->resource->exists(d, *m);
              exists = found;
              return e;
            },
            res.diags))
      return res;
    if (!exists) {
      std::fprintf(stderr, "[WARN] %s %s no longer exists on the service; removing it from the state\n", type.c_str(),
                   quote(id).c_str());
      std::fflush(stderr);
      // A resource that warned of its own why (e.g. a create that never landed) needs no guess.
      if (d.diagnostics().empty()) res.diags.push_back(goneWarning(type, id));
      res.state = encodeMsgpack(Value::null(), t->type);
      return res;
    }
  }
  // The read reuses what exists fetched (ResourceData::keepFetched), so a refresh sends one GET.
  if (t->resource->read && failedCall(
                               "read", d, [&] { return t->resource->read(d, *m); }, res.diags))
    return res;
  // A read that found the object gone cleared the ID (its own log line says so).
  if (d.id().empty() && d.diagnostics().empty()) res.diags.push_back(goneWarning(type, id));
  // With the ID cleared, state() is null, so this encodes a removal, and identityReply returns
  // nothing for it.
  const Value read = withoutWriteOnly(*t->schema, d.state());
  res.state = encodeMsgpack(read, t->type);
  res.identity = identityReply(type, *t, identity, cur, read, res.diags);
  return res;
}

// Plans from the prior state and the configuration with the framework's own planner. The host's
// proposed state is used for one thing, to tell a destroy, which is why it is decoded but not
// fitted to the schema.
ProviderServer::PlanResult ProviderServer::planResourceChange(const std::string& type, const DynamicValue& prior,
                                                              const DynamicValue& proposed, const DynamicValue& config,
                                                              const DynamicValue& priorIdentity) const {
  PlanResult res;
  auto t = resource(type, res.diags);
  Value p, prop, c;
  if (!t || !decode(prior, t->type, "prior state", p, res.diags) ||
      !decode(proposed, t->type, "proposed state", prop, res.diags) ||
      !decode(config, t->type, "configuration", c, res.diags))
    return res;
  if (!conform(*t->schema, p, "prior state", res.diags) || !conform(*t->schema, c, "configuration", res.diags))
    return res;
  if (prop.isNull()) {
    res.planned = encodeMsgpack(Value::null(), t->type);
    // The destroy check runs only if there was an object; null to null has nothing to destroy.
    if (!p.isNull() && t->resource->destroyCheck) planCheck(t->resource->destroyCheck, p, Value::null(), res.diags);
    return res;
  }
  // Write-only values are nulled before planning, so computed attributes and the no-op check
  // never see them.
  const Value configured = withoutWriteOnly(*t->schema, c);
  // The namespace is spelled out because this method has the same name and would hide the free
  // function. When nothing changed the planner returns a value equal to the prior state, and the
  // exact comparison before the plan check depends on that.
  Plan plan = plugin::planResourceChange(*t->schema, p, configured);
  res.planned = encodeMsgpack(plan.planned, t->type);
  // A new object's identity is not known yet; OpenTofu keeps the planned one in the plan, which
  // cannot hold unknown values, so such a plan carries none.
  if (!plan.planned.get("id").isUnknown())
    res.identity = identityReply(type, *t, priorIdentity, p, plan.planned, res.diags);
  res.requiresReplace = std::move(plan.requiresReplace);
  // A plan that changes nothing sends nothing, so there is nothing to check (and no reason to ask
  // the service).
  if (t->resource->planCheck && plan.planned != p)
    planCheck(t->resource->planCheck, p, leftOutAsNull(*t->schema, configured, plan.planned), res.diags);
  return res;
}

void ProviderServer::planCheck(const PlanCheckFunc& check, const Value& prior, const Value& planned,
                               Diagnostics& diags) const {
  Meta m;
  {
    // The host configures before it plans; without a session there is nothing to check against.
    qvsync::ReaderLock lock(metaMutex_);
    // Returns without an error, unlike configuredMeta: a skipped check must not fail the plan.
    if (!configured_ && provider_.configureFunc) return;
    // Copied so that the check, which may ask the service, runs after the lock is released.
    m = meta_;
  }
  Diagnostics found;
  if (auto err = guarded("plan check", [&]() -> Error {
        found = check(prior, planned, m);
        return std::nullopt;
      })) {
    diags.push_back(errorDiag(*err));
    return;
  }
  diags.insert(diags.end(), found.begin(), found.end());
}

// Chooses the operation from which side is null: a null planned value is a delete, a null prior
// state a create, and two objects are an update. A replacement therefore arrives as two calls, a
// delete and a create.
ProviderServer::StateResult ProviderServer::applyResourceChange(const std::string& type, const DynamicValue& prior,
                                                                const DynamicValue& planned, const DynamicValue& config,
                                                                const DynamicValue& plannedIdentity) const {
  StateResult res;
  auto t = resource(type, res.diags);
  Value p, n, c;
  if (!t || !decode(prior, t->type, "prior state", p, res.diags) ||
      !decode(planned, t->type, "planned state", n, res.diags) ||
      !decode(config, t->type, "configuration", c, res.diags))
    return res;
  if (!conform(*t->schema, p, "prior state", res.diags) || !conform(*t->schema, n, "planned state", res.diags))
    return res;
  // The configuration may be null, as on a delete, and is fitted to the schema only when it is
  // there.
  if (!c.isNull() && !conform(*t->schema, c, "configuration", res.diags)) return res;
  const Resource& r = *t->resource;
  auto m = configuredMeta("ApplyResourceChange", res.diags);
  if (!m) return res;
  if (n.isNull()) {
    ResourceData d(t->schema, p, p);
    if (r.del && failedCall(
                     "delete", d, [&] { return r.del(d, *m); }, res.diags)) {
      // A failed delete returns the prior state, so the host goes on tracking an object that may
      // still exist.
      res.state = encodeMsgpack(p, t->type);
      return res;
    }
    res.state = encodeMsgpack(Value::null(), t->type);
    return res;
  }
  ResourceData d(t->schema, p, n);
  // Planning nulls the write-only values, so the planned state doesn't have them. The
  // configuration is where a create or update function finds them.
  d.setConfig(c);
  bool failed = false;
  if (p.isNull()) {
    // The planned ID of a create is unknown. Emptying it means that state() stays null until the
    // function sets a real ID, and that is what tells a create that made something from one that
    // didn't.
    d.setId("");
    if (r.create)
      failed = failedCall(
          "create", d, [&] { return r.create(d, *m); }, res.diags);
  } else if (r.update) {
    failed = failedCall(
        "update", d, [&] { return r.update(d, *m); }, res.diags);
  }
  // The planned identity of a create is unknown: only an update's names the object it had.
  auto appliedIdentity = [&](const Value& out) {
    // A create passes no held identity, so a replacement can end with a new one without being
    // taken for a change of identity.
    return identityReply(type, *t, p.isNull() ? DynamicValue{} : plannedIdentity, p, out, res.diags);
  };
  if (!failed) {
    res.state = encodeMsgpack(withoutWriteOnly(*t->schema, d.state()), t->type);
    res.identity = appliedIdentity(d.state());
    return res;
  }
  // A failed create keeps what it left when it set an ID (the object exists). A failed update
  // did not apply the plan: the prior state plus only what the function set.
  res.state = encodeMsgpack(withoutWriteOnly(*t->schema, p.isNull() ? d.state() : d.stateFromPrior()), t->type);
  // Makes the same choice between the two states as the line above, so state and identity describe
  // the same object.
  res.identity = appliedIdentity(p.isNull() ? d.state() : d.stateFromPrior());
  return res;
}

// Turns an import ID, or an identity that names one, into a full state by running the resource's
// importer.
ProviderServer::ImportResult ProviderServer::importResourceState(const std::string& type, const std::string& importId,
                                                                 const DynamicValue& identity) const {
  ImportResult res;
  auto t = resource(type, res.diags);
  if (!t) return res;
  if (!t->resource->importer) {
    res.diags.push_back(errorDiag("resource " + type + " doesn't support import"));
    return res;
  }
  std::string id = importId;
  // The identity counts only when the ID is empty; if the host sends both, the ID decides.
  const bool byIdentity = id.empty() && (!identity.msgpack.empty() || !identity.json.empty());
  if (byIdentity && !t->resource->identity.declared()) {
    res.diags.push_back(errorDiag("resource " + type + " cannot be imported by identity: it has none; use its ID"));
    return res;
  }
  if (byIdentity) {
    // The identity names the import ID, which then meets the importer's own checks.
    Value given;
    if (!decode(identity, identityType(t->resource->identity), "identity", given, res.diags)) return res;
    auto [named, refused] = importIdOf(t->resource->identity, *t->schema, given);
    res.diags.insert(res.diags.end(), refused.begin(), refused.end());
    // Warnings from the conversion are passed on and the import continues; an error stops it
    // before the importer runs.
    if (hasError(refused)) return res;
    id = std::move(named);
  }
  auto m = configuredMeta("ImportResourceState", res.diags);
  if (!m) return res;
  // The importer starts from an empty object that has nothing but the ID, and has to fill in the
  // rest.
  ResourceData d(t->schema, Value::null(), Value::null());
  d.setId(id);
  if (failedCall(
          "import", d, [&] { return t->resource->importer(d, *m); }, res.diags))
    return res;
  Value state = withoutWriteOnly(*t->schema, d.state());
  // An importer that clears the ID leaves a null state. That is reported as an error here, since a
  // reply without an object would otherwise look like success.
  if (state.isNull()) {
    res.diags.push_back(errorDiag("import of " + type + " produced no object for ID " + quote(id)));
    return res;
  }
  res.states.push_back(encodeMsgpack(state, t->type));
  // An identity given by the user is passed as the held one, so an importer that ends up with a
  // different object is reported as an error instead of being accepted.
  const std::string given =
      identityReply(type, *t, byIdentity ? identity : DynamicValue{}, Value::null(), state, res.diags);
  if (!given.empty()) res.identities.push_back(given);
  // identityReply can add errors after the state was already queued, so both lists are emptied: a
  // failed import returns no object.
  if (hasError(res.diags)) {
    res.states.clear();
    res.identities.clear();
  }
  return res;
}

// Works out the identity to send along with `state`. `held` is the identity the host already has,
// `heldState` the object to derive it from when that is missing or incomplete. Returns an empty
// string when the type declares no identity, the state is null or the held identity can't be
// decoded.
std::string ProviderServer::identityReply(const std::string& type, const Target& t, const DynamicValue& held,
                                          const Value& heldState, const Value& state, Diagnostics& diags) const {
  const Identity& declared = t.resource->identity;
  if (!declared.declared() || state.isNull()) return {};
  const Type idType = identityType(declared);
  for (const auto& e : identityDisagreements(declared, *t.schema, state))
    diags.push_back(errorDiag("Provider bug: the identity of " + type + " does not follow its state: " + e));
  Value before;
  if ((!held.msgpack.empty() || !held.json.empty()) && !decode(held, idType, "identity", before, diags)) return {};
  if (!identityComplete(before)) before = identityOf(declared, heldState);
  Value now = identityOf(declared, state);
  if (identityComplete(before)) {
    // Both must be complete before they are compared, so a partly filled identity isn't mistaken
    // for a change. The error doesn't end the method: the new identity is still encoded.
    if (identityComplete(now) && now != before) {
      Diagnostic e =
          errorDiag(type + ": the object's identity changed from " + before.debugString() + " to " + now.debugString());
      e.detail = "Only a replacement may change what names an object; this is a bug in the provider.";
      diags.push_back(std::move(e));
    } else if (!now.containsUnknown() && !identityComplete(now)) {
      now = before;  // the state names no object yet (no ID of that form): the one held stands
    }
  }
  return encodeMsgpack(now, idType);
}

// Reads a stored identity back from JSON and re-encodes it for the host. The version has to match
// exactly, so an older one is refused just like a newer one. No session is needed.
ProviderServer::IdentityResult ProviderServer::upgradeResourceIdentity(const std::string& type, int64_t version,
                                                                       const std::string& json) const {
  IdentityResult res;
  auto t = resource(type, res.diags);
  if (!t) return res;
  const Identity& declared = t->resource->identity;
  auto fail = [&](const std::string& why) {
    res.diags.push_back(errorDiag("Stored identity of " + type + " " + why));
    return res;
  };
  if (!declared.declared()) return fail("cannot be read: this provider declares no identity for the type");
  if (version != declared.version)
    return fail("is at version " + std::to_string(version) + ", this provider's is " +
                std::to_string(declared.version) + "; it cannot be upgraded");
  Value v;
  if (json.empty()) return fail("is in a format this provider cannot read (no JSON)");
  if (auto err = decodeJson(json, identityType(declared), v)) return fail("cannot be read: " + *err);
  res.identity = encodeMsgpack(v, identityType(declared));
  return res;
}

ProviderServer::StateResult ProviderServer::readDataSource(const std::string& type, const DynamicValue& config) const {
  StateResult res;
  auto t = dataSource(type, res.diags);
  Value c;
  if (!t || !decode(config, t->type, "configuration", c, res.diags)) return res;
  if (!conform(*t->schema, c, "configuration", res.diags)) return res;
  auto m = configuredMeta("ReadDataSource", res.diags);
  if (!m) return res;
  // A data source has no prior state; its configuration, with defaults filled in, takes the place
  // of the planned value.
  ResourceData d(t->schema, Value::null(), applyDefaults(*t->schema, c));
  // Starts from an empty ID so that the test after the read can tell whether the read set one.
  d.setId("");
  if (t->resource->read && failedCall(
                               "read", d, [&] { return t->resource->read(d, *m); }, res.diags))
    return res;
  // state() is null without an ID. The dash lets a data source whose read sets none still return
  // its values.
  if (d.id().empty()) d.setId("-");
  res.state = encodeMsgpack(d.state(), t->type);
  return res;
}

Diagnostics ProviderServer::validateEphemeralResourceConfig(const std::string& type, const DynamicValue& config) const {
  Diagnostics diags;
  auto it = provider_.ephemeralResourcesMap.find(type);
  if (it == provider_.ephemeralResourcesMap.end()) {
    diags.push_back(errorDiag("unknown ephemeral resource type: " + type));
    return diags;
  }
  Value v;
  if (!decode(config, ephemeralTypes_.at(type), "configuration", v, diags)) return diags;
  return validateConfig(it->second.schema, v);
}

// Opens a short-lived object and returns its values with the private data and renewal time of its
// session. The server keeps no record of the session: whatever renew and close need must be in the
// private data.
ProviderServer::EphemeralResult ProviderServer::openEphemeralResource(const std::string& type,
                                                                      const DynamicValue& config) const {
  EphemeralResult res;
  auto it = provider_.ephemeralResourcesMap.find(type);
  if (it == provider_.ephemeralResourcesMap.end()) {
    res.diags.push_back(errorDiag("unknown ephemeral resource type: " + type));
    return res;
  }
  const EphemeralResource& r = it->second;
  const Type& hostType = ephemeralTypes_.at(type);
  const SchemaMap& dataSchema = ephemeralDataSchemas_.at(type);
  Value c;
  if (!decode(config, hostType, "configuration", c, res.diags)) return res;
  if (!conform(r.schema, c, "configuration", res.diags)) return res;
  Value start = applyDefaults(dataSchema, c);
  // A configuration not yet known opens nothing: the computed values stay unknown until apply.
  if (c.containsUnknown()) {
    start.mutableFields().erase("id");
    res.result = encodeMsgpack(start, hostType);
    return res;
  }
  auto m = configuredMeta("OpenEphemeralResource", res.diags);
  if (!m) return res;
  ResourceData d(&dataSchema, Value::null(), start);
  d.setId("-");
  EphemeralSession session;
  if (r.open && failedCall(
                    "open", d, [&] { return r.open(d, *m, session); }, res.diags))
    return res;
  Value out = d.state();
  if (out.isNull()) out = start;
  // The host's type has an ID only if the resource declares one itself, so the added ID must go
  // before encoding.
  if (!r.schema.count("id")) out.mutableFields().erase("id");
  res.result = encodeMsgpack(out, hostType);
  res.privateData = std::move(session.privateData);
  res.renewAt = session.renewAt;
  return res;
}

ProviderServer::EphemeralResult ProviderServer::renewEphemeralResource(const std::string& type,
                                                                       const std::string& privateData) const {
  EphemeralResult res;
  auto it = provider_.ephemeralResourcesMap.find(type);
  if (it == provider_.ephemeralResourcesMap.end()) {
    res.diags.push_back(errorDiag("unknown ephemeral resource type: " + type));
    return res;
  }
  // Starts from the private data as received, so a renew function that leaves it alone, or a type
  // without one, returns it unchanged. The renewal time starts empty: unless renew sets a new one,
  // the reply asks for no further renewal.
  EphemeralSession session{privateData, std::nullopt};
  if (it->second.renew) {
    auto m = configuredMeta("RenewEphemeralResource", res.diags);
    if (!m) return res;
    // Calls guarded directly, since there is no ResourceData here whose diagnostics would have to
    // be collected.
    if (auto err = guarded("renew", [&] { return it->second.renew(session, *m); })) {
      res.diags.push_back(errorDiag(*err));
      return res;
    }
  }
  res.privateData = std::move(session.privateData);
  res.renewAt = session.renewAt;
  return res;
}

Diagnostics ProviderServer::closeEphemeralResource(const std::string& type, const std::string& privateData) const {
  Diagnostics diags;
  auto it = provider_.ephemeralResourcesMap.find(type);
  if (it == provider_.ephemeralResourcesMap.end()) {
    diags.push_back(errorDiag("unknown ephemeral resource type: " + type));
    return diags;
  }
  // Comes before the session is asked for, so a type with nothing to close succeeds even on a
  // provider that isn't configured.
  if (!it->second.close) return diags;
  auto m = configuredMeta("CloseEphemeralResource", diags);
  if (!m) return diags;
  if (auto err = guarded("close", [&] { return it->second.close(privateData, *m); })) diags.push_back(errorDiag(*err));
  return diags;
}

// Checks the arguments, runs the function and encodes its result. It takes no session, so
// functions work before configure.
ProviderServer::CallResult ProviderServer::callFunction(const std::string& name,
                                                        const std::vector<DynamicValue>& args) const {
  CallResult res;
  auto it = provider_.functions.find(name);
  if (it == provider_.functions.end()) {
    res.error = FunctionError{"unknown function: " + name, std::nullopt};
    return res;
  }
  const Function& f = it->second;
  size_t fixed = f.parameters.size();
  // With two fixed parameters, exactly two arguments are accepted, or two and more if there is a
  // variadic one.
  if (args.size() < fixed || (!f.variadic && args.size() > fixed)) {
    res.error = FunctionError{name + " takes " + std::to_string(fixed) + (f.variadic ? " or more" : "") +
                                  " arguments, got " + std::to_string(args.size()),
                              std::nullopt};
    return res;
  }
  std::vector<Value> values;
  bool unknown = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // Arguments past the fixed ones share the variadic parameter. Dereferencing it is sound
    // because the count check above has refused extra arguments when there is none.
    const FunctionParameter& p = i < fixed ? f.parameters[i] : *f.variadic;
    Diagnostics diags;
    Value v;
    if (!decode(args[i], p.type, "argument", v, diags)) {
      // The zero-based position tells the host which argument to point at. `front` has an element
      // because decode adds an error whenever it returns false.
      res.error = FunctionError{diags.front().summary, static_cast<int64_t>(i)};
      return res;
    }
    if (v.isNull() && !p.allowNull) {
      res.error = FunctionError{"argument " + quote(p.name) + " must not be null", static_cast<int64_t>(i)};
      return res;
    }
    // Only noted here, so that the remaining arguments are still checked for type and null before
    // the call is answered.
    if (v.containsUnknown() && !p.allowUnknown) unknown = true;
    values.push_back(std::move(v));
  }
  // The function isn't run on values it hasn't agreed to take; the result is unknown as well until
  // they are known.
  if (unknown) {
    res.result = encodeMsgpack(Value::unknown(), f.returnType);
    return res;
  }
  FunctionResult out;
  Error failed = guarded(name.c_str(), [&]() -> Error {
    out = f.impl(values);
    return std::nullopt;
  });
  if (failed) {
    res.error = FunctionError{*failed, std::nullopt};
    return res;
  }
  // The function's own refusal is passed on whole, unlike an exception above, which becomes an
  // error without a position.
  if (out.error) {
    res.error = std::move(out.error);
    return res;
  }
  res.result = encodeMsgpack(out.value, f.returnType);
  return res;
}

}  // namespace plugin
