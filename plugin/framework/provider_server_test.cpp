/*
 * Runs a ProviderServer in-process against small fake providers and checks the values and
 * diagnostics it answers with. Each test builds a Provider out of lambdas, hands it to the Server
 * helper, passes in values encoded to msgpack, and decodes the returned state where it matters.
 * Providers without a configureFunc answer right away; those with one must go through configure
 * before a read, apply or import succeeds. Several lambdas record what they saw through references
 * or pointers to locals of the test, so those locals are declared before the server and outlive
 * it.
 */
#include "plugin/framework/provider_server.h"

#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/resource_data.h"

namespace plugin {
namespace {

// A resource whose update writes `name`, then fails; `label` is never read back.
Provider failingProvider() {
  Provider p;
  Resource r;
  r.schema["name"] = Schema{.type = ValueType::String, .optional = true};
  r.schema["label"] = Schema{.type = ValueType::String, .optional = true};
  r.create = [](ResourceData& d, const Meta&) -> Error {
    d.setId("x");
    return std::nullopt;
  };
  // The getString sees the planned value, and the set marks `name` as written before the error is
  // returned. That split is what the failed-apply test needs: one attribute written, one planned
  // but never confirmed.
  r.update = [](ResourceData& d, const Meta&) -> Error {
    d.set("name", d.getString("name"));
    return "update failed";
  };
  p.resourcesMap["t"] = r;
  return p;
}

// Pairs a server with the object type implied by one resource's schema, so tests can work with
// Values instead of bytes. `server` must stay declared before `type`: members initialise in
// declaration order, and `type` is computed from the server's schemas.
struct Server {
  ProviderServer server;
  Type type;
  // The schemas come from the constructed server, not from the Provider, so the type includes the
  // implicit `id`. `at` throws when no resource has this name.
  explicit Server(Provider p, const std::string& name = "t")
      : server(std::move(p)), type(impliedType(server.resourceSchemas().at(name))) {}
  // Encodes against the resource type, whatever the value is for. The tests also use it for
  // provider configurations, passed as an empty object, and for data source configurations, where
  // the data source has the same attributes as the resource.
  DynamicValue wire(const Value& v) const { return {encodeMsgpack(v, type), ""}; }
  // Decoding reports an error through its return value, hence EXPECT_FALSE. The failure is not
  // fatal: the test goes on with whatever `out` holds.
  Value value(const std::string& msgpack) const {
    Value out;
    EXPECT_FALSE(decodeMsgpack(msgpack, type, out));
    return out;
  }
};

// Builds a complete object for the schema of failingProvider, with the ID fixed to "x", so that
// two such things count as the same object before and after a change.
Value thing(const char* name, const char* label) {
  return Value::object({{"id", Value::string("x")}, {"name", Value::string(name)}, {"label", Value::string(label)}});
}

TEST(ProviderServerApply, FailedUpdateReturnsPriorPlusWhatTheFunctionSet) {
  Server s(failingProvider());
  Value prior = thing("old", "first");
  Value planned = thing("new", "second");
  // The prior is not null and neither is the plan, so this runs the update function. The planned
  // object doubles as the configuration.
  auto res = s.server.applyResourceChange("t", s.wire(prior), s.wire(planned), s.wire(planned));
  ASSERT_EQ(res.diags.size(), 1u);
  EXPECT_EQ(res.diags[0].summary, "update failed");
  Value state = s.value(res.state);
  // The update set `name` before failing, so the new value is kept: the service may already hold
  // it.
  EXPECT_EQ(state.get("name").asString(), "new");
  // The update never set `label`, so the reply falls back to the prior "first". Answering with the
  // planned "second" would record a change that nobody confirmed, and the next plan would not show
  // it.
  EXPECT_EQ(state.get("label").asString(), "first");
}

// Version 2 of a resource: `size` was a decimal string until version 1, `owners` a comma-separated
// string in version 0. Version 0 states pass through both upgraders.
Provider versionedProvider() {
  Provider p;
  Resource r;
  r.schemaVersion = 2;
  r.schema["size"] = Schema{.type = ValueType::Int, .optional = true};
  r.schema["owners"] = Schema{.type = ValueType::List, .optional = true, .elem = elemOf(Schema{})};
  // Each upgrader declares the schema of the state it takes in, and its result is the input of the
  // next one. A default Schema{} is a string attribute here, which is why asString works on both
  // fields.
  r.stateUpgraders.push_back({.version = 0,
                              .schema = {{"size", Schema{}}, {"owners", Schema{}}},
                              .upgrade = [](const Value& v, const Meta&) -> std::pair<Value, Error> {
                                // An error returned here ends the upgrade, and its text becomes
                                // the tail of the diagnostic that names the resource type and the
                                // stored version.
                                if (v.get("owners").asString() == "bad") return {Value(), "owners unreadable"};
                                Value next = v;
                                // The string becomes a one-element list, so "ann" turns into
                                // ["ann"], the form that the version 1 schema declares.
                                next.setField("owners", Value::strings({v.get("owners").asString()}));
                                return {next, std::nullopt};
                              }});
  r.stateUpgraders.push_back({.version = 1,
                              .schema = {{"size", Schema{}}, {"owners", Schema{.type = ValueType::List}}},
                              .upgrade = [](const Value& v, const Meta&) -> std::pair<Value, Error> {
                                Value next = v;
                                // The stored "2" becomes 2 * 1024 = 2048, the size that the
                                // successful cases expect. A state that already is at version 2
                                // must not pass through here, or it would be scaled a second time.
                                next.setField("size", Value::integer(std::stoll(v.get("size").asString()) * 1024));
                                // No schema has this field. The upgrade must still succeed, which
                                // shows that leftovers of an upgrader are dropped and do not break
                                // the encoding of the state.
                                next.setField("gone", Value::string("dropped"));
                                return {next, std::nullopt};
                              }});
  p.resourcesMap["t"] = r;
  return p;
}

TEST(ProviderServerUpgrade, RunsEachUpgraderFromTheStoredVersion) {
  Server s(versionedProvider());
  // The first three cases reach the same state from different starting points: version 0 runs both
  // upgraders, version 1 only the second, version 2 none. The others cover a failing upgrader,
  // versions above and below the known range, and a current-version state whose value does not fit
  // its type.
  struct Case {
    int64_t version;
    std::string json;
    std::string error;  // empty: upgrades to size 2048, owners ["ann"]
  } cases[] = {
      {0, R"({"id":"x","size":"2","owners":"ann"})", ""},
      {1, R"({"id":"x","size":"2","owners":["ann"]})", ""},
      {2, R"({"id":"x","size":2048,"owners":["ann"]})", ""},
      {0, R"({"id":"x","size":"2","owners":"bad"})",
       "Stored state of t cannot be upgraded from schema version 0: owners unreadable"},
      {3, R"({"id":"x"})",
       "Stored state of t is at schema version 3, newer than this provider's 2; use a newer provider"},
      {-1, R"({"id":"x"})", "Stored state of t is at schema version -1, which this provider cannot upgrade"},
      {2, R"({"id":"x","size":"2kb"})", "Stored state of t cannot be read: size: invalid number"},
  };
  for (const auto& c : cases) {
    auto res = s.server.upgradeResourceState("t", c.version, c.json);
    // Error cases stop here, since there is no upgraded state to compare. The whole summary is
    // matched, so a change of wording in the server has to be made here too.
    if (!c.error.empty()) {
      ASSERT_EQ(res.diags.size(), 1u) << c.json;
      EXPECT_EQ(res.diags[0].summary, c.error);
      continue;
    }
    // The text after << is evaluated only when the assertion fails, so diags[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(res.diags.empty()) << c.json << ": " << res.diags[0].summary;
    Value v = s.value(res.state);
    EXPECT_EQ(v.get("size"), Value::integer(2048)) << c.version;
    EXPECT_EQ(v.get("owners"), Value::strings({"ann"})) << c.version;
  }
}

// States written by 1.2.1 kept null where the service held an optional attribute's zero value;
// at the same schema version they upgrade to what apply and read now write (block members too), so the first refresh
// after the update shows nothing changed outside.
TEST(ProviderServerUpgrade, NullsOfEarlierStatesBecomeTheZeroValuesReadWrites) {
  Provider p;
  Resource r;
  r.schema["name"] = Schema{.type = ValueType::String, .required = true};
  r.schema["note"] = Schema{.type = ValueType::String, .optional = true};
  r.schema["on"] = Schema{.type = ValueType::Bool, .optional = true};
  r.schema["tags"] = Schema{.type = ValueType::Set, .optional = true, .elem = elemOf(Schema{})};
  // Computed and not optional: no configuration can set it, so a null is not an unset option and
  // has to stay null.
  r.schema["made"] = Schema{.type = ValueType::String, .computed = true};
  // Write-only values are not kept in the state, so null is the right stored form even though the
  // attribute is optional. Turning it into "" would look like a stored value.
  r.schema["secret_wo"] = Schema{.type = ValueType::String, .optional = true, .sensitive = true, .writeOnly = true};
  r.schema["rules"] = Schema{.type = ValueType::List,
                             .optional = true,
                             .elemResource = blockOf({{"k", Schema{.type = ValueType::String, .required = true}},
                                                      {"weight", Schema{.type = ValueType::Int, .optional = true}}})};
  p.resourcesMap["t"] = r;
  Server s(std::move(p));
  // The resource declares no schemaVersion and the state is sent as version 0, so no upgrader
  // runs. The nulls are replaced by the server itself.
  auto res = s.server.upgradeResourceState(
      "t", 0,
      R"({"id":"x","name":"n","note":null,"on":null,"tags":null,"made":null,"secret_wo":null,)"
      R"("rules":[{"k":"a","weight":null}]})");
  ASSERT_TRUE(res.diags.empty()) << res.diags[0].summary;
  Value v = s.value(res.state);
  EXPECT_EQ(v.get("note"), Value::string(""));
  EXPECT_EQ(v.get("on"), Value::boolean(false));
  // A null collection becomes an empty set, not a set holding an empty string.
  EXPECT_EQ(v.get("tags"), Value::set({}));
  // The replacement also descends into the elements of a block list: the null `weight` of the one
  // rule becomes 0.
  EXPECT_EQ(v.get("rules").asList()[0].get("weight"), Value::integer(0));
  EXPECT_TRUE(v.get("made").isNull());
  EXPECT_TRUE(v.get("secret_wo").isNull());
}

// A provider whose functions take the session as a string; configure makes one.
Provider sessionProvider(Meta session) {
  // The session is whatever the caller passes in, so a test can also hand over one of the wrong
  // type and see how the calls cope.
  Provider p;
  p.configureFunc = [session](ResourceData&) -> std::pair<Meta, Error> { return {session, std::nullopt}; };
  Resource r;
  r.schema["name"] = Schema{.type = ValueType::String, .optional = true};
  // any_cast throws std::bad_any_cast when the session is empty or not a string. Setting the ID
  // also keeps it non-empty, because a read that clears the ID reports the object as gone.
  auto useSession = [](ResourceData& d, const Meta& m) -> Error {
    d.setId(std::any_cast<std::string>(m));
    return std::nullopt;
  };
  r.create = r.read = r.update = r.del = useSession;
  r.importer = useSession;
  p.resourcesMap["t"] = r;
  Resource ds;
  // Same attributes as the resource, so that a configuration encoded by Server::wire fits the data
  // source as well.
  ds.schema["name"] = Schema{.type = ValueType::String, .optional = true};
  ds.read = useSession;
  p.dataSourcesMap["t"] = ds;
  return p;
}

// Every call that needs the session, by its protocol name.
std::map<std::string, Diagnostics> callEverything(Server& s) {
  // Both objects have the ID "x" and differ in `name`, so the apply is an update, neither a create
  // nor a delete.
  Value prior = Value::object({{"id", Value::string("x")}, {"name", Value::string("a")}});
  Value planned = Value::object({{"id", Value::string("x")}, {"name", Value::string("b")}});
  return {
      {"ReadResource", s.server.readResource("t", s.wire(prior)).diags},
      {"ApplyResourceChange", s.server.applyResourceChange("t", s.wire(prior), s.wire(planned), s.wire(planned)).diags},
      {"ImportResourceState", s.server.importResourceState("t", "x").diags},
      {"ReadDataSource", s.server.readDataSource("t", s.wire(Value::object({}))).diags},
  };
}

TEST(ProviderServerConfigure, CallsBeforeConfigureGetAnErrorDiagnostic) {
  Server s(sessionProvider(std::string("session")));
  // The map key is the protocol name that the server puts in its message, so it serves both as the
  // label of a failure and as part of the expected text.
  for (const auto& [call, diags] : callEverything(s)) {
    ASSERT_EQ(diags.size(), 1u) << call;
    EXPECT_EQ(diags[0].summary, "provider is not configured: " + call +
                                    " was called before the provider's configuration was accepted (ConfigureProvider)");
  }
  EXPECT_TRUE(s.server.configure(s.wire(Value::object({}))).empty());
  // The same calls on the same server succeed once configure has been accepted, so the earlier
  // refusals leave nothing behind.
  for (const auto& [call, diags] : callEverything(s)) EXPECT_TRUE(diags.empty()) << call << ": " << diags[0].summary;
}

TEST(ProviderServerConfigure, AnExceptionFromProviderCodeIsAnErrorDiagnostic) {
  Server s(sessionProvider(42));  // not the string the functions expect
  // configure succeeds because it only stores the session. The mismatch shows when a provider
  // function casts it.
  EXPECT_TRUE(s.server.configure(s.wire(Value::object({}))).empty());
  for (const auto& [call, diags] : callEverything(s)) {
    ASSERT_EQ(diags.size(), 1u) << call;
    EXPECT_NE(diags[0].summary.find("internal error in the provider's"), std::string::npos) << diags[0].summary;
    // The exception's own what() text must survive into the diagnostic. That text comes from the
    // standard library, so this check depends on the library's wording.
    EXPECT_NE(diags[0].summary.find("bad any_cast"), std::string::npos) << diags[0].summary;
  }
}

TEST(ProviderServerStop, HandsTheSessionToTheStopHook) {
  std::vector<std::string> seen;
  Provider p = sessionProvider(std::string("session"));
  p.stopFunc = [&seen](const Meta& m) { seen.push_back(m.has_value() ? std::any_cast<std::string>(m) : "<none>"); };
  Server s(std::move(p));
  // A stop before configure still runs the hook, with an empty Meta. Hooks must therefore test
  // has_value before casting.
  s.server.stop();
  EXPECT_TRUE(s.server.configure(s.wire(Value::object({}))).empty());
  s.server.stop();
  EXPECT_EQ(seen, (std::vector<std::string>{"<none>", "session"}));
  Server withoutHook(sessionProvider(std::string("session")));
  withoutHook.server.stop();  // nothing to call
}

// A resource whose plan check refuses a `name` of "bad" at its path, warns about "odd", and
// records what it was given.
struct PlanCheckSeen {
  std::vector<std::string> calls;
};

Provider checkingProvider(PlanCheckSeen& seen) {
  // The failing update of the base provider does not matter here: these tests only plan, so
  // neither create nor update runs.
  Provider p = failingProvider();
  p.resourcesMap["t"].planCheck = [&seen](const Value& prior, const Value& planned, const Meta& meta) {
    const std::string name = planned.get("name").isUnknown() ? "<unknown>" : planned.get("name").asString();
    // A null prior is what marks a create. The entry is added before the throw below, so the
    // exception case is still seen as a call.
    seen.calls.push_back((prior.isNull() ? std::string("create") : "update:" + prior.get("name").asString()) + ":" +
                         name + ":" + std::any_cast<std::string>(meta));
    Diagnostics d;
    if (name == "bad") d.push_back(errorDiag("name is bad", AttributePath{PathStep::attr("name")}));
    if (name == "odd") d.push_back(warningDiag("name is odd", AttributePath{PathStep::attr("name")}));
    if (name == "throw") throw std::runtime_error("boom");
    return d;
  };
  p.configureFunc = [](ResourceData&) -> std::pair<Meta, Error> { return {std::string("session"), std::nullopt}; };
  return p;
}

TEST(ProviderServerPlanCheck, SeesPriorPlannedAndSessionAndItsDiagnosticsJoinThePlan) {
  PlanCheckSeen seen;
  Server s(checkingProvider(seen));
  Value config = thing("ok", "l");
  // Before configure there is no session: the check is not run.
  EXPECT_TRUE(s.server.planResourceChange("t", s.wire(Value::null()), s.wire(config), s.wire(config)).diags.empty());
  EXPECT_TRUE(seen.calls.empty());
  ASSERT_TRUE(s.server.configure(s.wire(Value::object({}))).empty());

  // `name` labels the case in failure messages; the attribute `name` under test sits inside
  // `prior` and `config`. `diags` is the exact list expected, in order.
  struct Case {
    const char* name;
    Value prior;
    Value config;
    std::string call;
    std::vector<std::pair<Diagnostic::Severity, std::string>> diags;
  };
  const Value unknownName =
      Value::object({{"id", Value::null()}, {"name", Value::unknown()}, {"label", Value::null()}});
  std::vector<Case> cases = {
      {"create", Value::null(), thing("ok", "l"), "create:ok:session", {}},
      {"update",
       thing("old", "l"),
       thing("bad", "l"),
       "update:old:bad:session",
       {{Diagnostic::Severity::Error, "name is bad"}}},
      {"warning",
       thing("old", "l"),
       thing("odd", "l"),
       "update:old:odd:session",
       {{Diagnostic::Severity::Warning, "name is odd"}}},
      {"unknown reaches the check as unknown", Value::null(), unknownName, "create:<unknown>:session", {}},
      {"exception",
       thing("old", "l"),
       thing("throw", "l"),
       "update:old:throw:session",
       {{Diagnostic::Severity::Error, "internal error in the provider's plan check function: boom"}}},
  };
  for (const auto& c : cases) {
    seen.calls.clear();
    // The configuration is passed as the proposed state too, so the planned name is the one
    // written in the case.
    auto res = s.server.planResourceChange("t", s.wire(c.prior), s.wire(c.config), s.wire(c.config));
    EXPECT_EQ(seen.calls, std::vector<std::string>{c.call}) << c.name;
    // Fatal on purpose: the loop below indexes res.diags by the expected count.
    ASSERT_EQ(res.diags.size(), c.diags.size()) << c.name;
    for (size_t i = 0; i < c.diags.size(); ++i) {
      EXPECT_EQ(res.diags[i].severity, c.diags[i].first) << c.name;
      EXPECT_EQ(res.diags[i].summary, c.diags[i].second) << c.name;
    }
    if (std::string(c.name) == "update") {
      EXPECT_EQ(res.diags[0].attribute, (AttributePath{PathStep::attr("name")}));
    }
    // A plan is returned even when the check reports an error or throws; the diagnostics come
    // beside it and do not replace it.
    EXPECT_FALSE(res.planned.empty()) << c.name;
  }
  // A destroy plans null without asking the check.
  seen.calls.clear();
  // The prior is named "bad" and the planned value is null, which is how the host asks for a
  // destroy. A check that refuses a configuration must not stand in the way of removing the
  // object.
  auto destroy =
      s.server.planResourceChange("t", s.wire(thing("bad", "l")), s.wire(Value::null()), s.wire(Value::null()));
  EXPECT_TRUE(destroy.diags.empty());
  EXPECT_TRUE(seen.calls.empty());
}

// A resource whose `low` must not exceed `high`, checked by the resource-level hook.
Provider rangeProvider() {
  Provider p;
  Resource r;
  r.schema["low"] = Schema{.type = ValueType::Int, .optional = true};
  r.schema["high"] = Schema{.type = ValueType::Int, .optional = true};
  r.schema["on"] = Schema{.type = ValueType::Bool, .optional = true};
  r.validateResource = [](const Value& config) {
    Diagnostics out;
    const Value& low = config.get("low");
    const Value& high = config.get("high");
    // Only two known, non-null numbers can be compared. An unknown value may still turn out to be
    // in range and a null one is not set, so both pass without a diagnostic.
    if (!low.isKnown() || !high.isKnown() || low.isNull() || high.isNull()) return out;
    if (low.asInt() > high.asInt()) out.push_back(errorDiag("low: above high", AttributePath{PathStep::attr("low")}));
    return out;
  };
  // Writes `on` and `low` as explicit zero values and leaves `high` alone, so the import test
  // covers both attributes set to zero and one never set.
  r.read = [](ResourceData& d, const Meta&) -> Error {
    d.set("on", false);
    d.set("low", 0);
    return std::nullopt;
  };
  p.resourcesMap["t"] = r;
  return p;
}

TEST(ProviderServerValidate, ResourceHookRunsWithPathsAndLetsUnknownsPass) {
  Server s(rangeProvider());
  // The `id` and `on` attributes are null in each configuration, so only the two bounds decide the
  // outcome.
  auto config = [](Value low, Value high) {
    return Value::object(
        {{"id", Value::null()}, {"low", std::move(low)}, {"high", std::move(high)}, {"on", Value::null()}});
  };
  auto bad = s.server.validateResourceConfig("t", s.wire(config(Value::integer(5), Value::integer(1))));
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].summary, "low: above high");
  EXPECT_EQ(bad[0].attribute, (AttributePath{PathStep::attr("low")}));
  EXPECT_TRUE(s.server.validateResourceConfig("t", s.wire(config(Value::integer(1), Value::integer(5)))).empty());
  // 5 against an unknown `high` passes, whereas 5 against 1 above was refused.
  EXPECT_TRUE(s.server.validateResourceConfig("t", s.wire(config(Value::integer(5), Value::unknown()))).empty());
}

TEST(ProviderServerValidate, ResourceHookExceptionBecomesAnError) {
  Provider p = rangeProvider();
  p.resourcesMap["t"].validateResource = [](const Value&) -> Diagnostics { throw std::runtime_error("boom"); };
  Server s(std::move(p));
  // The hook throws without looking at its argument, so an empty configuration is enough.
  auto diags = s.server.validateResourceConfig("t", s.wire(Value::object({})));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_NE(diags[0].summary.find("boom"), std::string::npos);
}

// The read that completes an import starts from the ID alone: false and 0 the service holds are
// kept, and what the read does not write is the zero value an apply would leave.
TEST(ProviderServerRead, ReadAfterImportKeepsFalseAndZero) {
  Server s(rangeProvider());
  // Only the ID is given, with no other attributes to fall back on, so what comes back is from the
  // read or is a filled-in zero.
  auto res = s.server.readResource("t", s.wire(Value::object({{"id", Value::string("x")}})));
  ASSERT_TRUE(res.diags.empty());
  Value state = s.value(res.state);
  EXPECT_EQ(state.get("on"), Value::boolean(false));
  EXPECT_EQ(state.get("low"), Value::integer(0));
  EXPECT_EQ(state.get("high"), Value::integer(0));
}

// Exists and read as a refresh uses them: "fetches" counts the GETs a remote object would cost.
struct Remote {
  int fetches = 0;
};

// The lambdas keep the raw pointer, so the Remote has to outlive the provider and the server built
// from it.
Provider refreshProvider(Remote* remote) {
  Provider p;
  Resource r;
  r.schema["name"] = Schema{.type = ValueType::String, .optional = true};
  r.schema["count"] = Schema{.type = ValueType::Int, .optional = true};
  r.exists = [remote](ResourceData& d, const Meta&) -> std::pair<bool, Error> {
    ++remote->fetches;
    // The early returns come before keepFetched, so a read that ran after one of them would find
    // no record and count a second fetch.
    if (d.id() == "exists-gone") return {false, std::nullopt};
    if (d.id() == "exists-fails") return {false, "cannot tell"};
    // Returns true together with a not-found error. The error decides: the object is treated as
    // gone.
    if (d.id() == "exists-not-found") return {true, Error("GET /things/exists-not-found: 404", ErrorKind::NotFound)};
    d.keepFetched(std::string("fetched by exists"));
    return {true, std::nullopt};
  };
  r.read = [remote](ResourceData& d, const Meta&) -> Error {
    // Takes the record that exists left behind. When there is none, the read counts a fetch of its
    // own and writes a different text, so a lost handover shows both in the count and in `name`.
    auto kept = d.takeFetched<std::string>();
    if (!kept) ++remote->fetches;
    d.set("name", kept.value_or("fetched by read"));
    // Clearing the ID is the other way for a read to say that the object is gone, without
    // returning an error.
    if (d.id() == "read-gone") d.setId("");
    // A string for an Int attribute. The result of set is not looked at and the function returns
    // no error, yet the read must fail: the data object remembers the failed set.
    if (d.id() == "bad-set") d.set("count", Value::string("many"));
    if (d.id() == "warns") d.addWarning("careful", "why", attributePath("name"));
    // The text of a not-found error does not reach the host; the server answers with its own "no
    // longer exists" warning.
    if (d.id() == "read-not-found")
      return Error("thing \"read-not-found\" not found, removing it", ErrorKind::NotFound);
    if (d.id() == "read-conflict") return Error("409 Conflict", ErrorKind::Conflict);
    if (d.id() == "fails-at") return Error("name is taken", ErrorKind::Refused, attributePath("name"));
    return std::nullopt;
  };
  r.del = [](ResourceData& d, const Meta&) -> Error {
    d.addWarning("already gone");
    return std::nullopt;
  };
  p.resourcesMap["t"] = r;
  return p;
}

// Provider code speaks in diagnostics: a gone object warns, a failed set is one error at its path
// and fails the read, added warnings keep their path; exists hands its record to the read.
TEST(ProviderServerRead, RefreshDiagnosticsAndOneFetchPerObject) {
  using Sev = Diagnostic::Severity;
  struct Case {
    const char* id;
    bool gone;
    std::vector<std::pair<Sev, std::string>> diags;
    // Where the first diagnostic must point. Without a value the path is not checked.
    std::optional<AttributePath> path;
  };
  const std::vector<Case> cases = {
      {"plain", false, {}, std::nullopt},
      {"exists-gone", true, {{Sev::Warning, "t \"exists-gone\" no longer exists on the service"}}, std::nullopt},
      {"read-gone", true, {{Sev::Warning, "t \"read-gone\" no longer exists on the service"}}, std::nullopt},
      {"exists-fails", false, {{Sev::Error, "cannot tell"}}, std::nullopt},
      {"bad-set", false, {{Sev::Error, "Cannot set \"count\" in the state"}}, AttributePath{PathStep::attr("count")}},
      {"warns", false, {{Sev::Warning, "careful"}}, AttributePath{PathStep::attr("name")}},
      // A not-found error is gone, as a cleared ID is; other kinds fail, at their path if any.
      {"exists-not-found",
       true,
       {{Sev::Warning, "t \"exists-not-found\" no longer exists on the service"}},
       std::nullopt},
      {"read-not-found", true, {{Sev::Warning, "t \"read-not-found\" no longer exists on the service"}}, std::nullopt},
      {"read-conflict", false, {{Sev::Error, "409 Conflict"}}, std::nullopt},
      {"fails-at", false, {{Sev::Error, "name is taken"}}, AttributePath{PathStep::attr("name")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Remote remote;
    Server s(refreshProvider(&remote));
    const Value prior = Value::object({{"id", Value::string(c.id)}, {"name", Value::string("old")}});
    auto res = s.server.readResource("t", s.wire(prior));
    // One fetch in every case: exists does it and the read reuses the record, or exists reports
    // the object gone or fails and the read is not run. A second fetch would mean double the
    // requests on each refresh.
    EXPECT_EQ(remote.fetches, 1);
    std::vector<std::pair<Sev, std::string>> got;
    for (const auto& d : res.diags) got.push_back({d.severity, d.summary});
    EXPECT_EQ(got, c.diags);
    if (c.path) {
      EXPECT_EQ(res.diags.at(0).attribute, c.path);
    }
    Value state = s.value(res.state);
    if (c.gone) {
      EXPECT_TRUE(state.isNull());
    } else if (hasError(res.diags)) {
      // In the cases where the read itself fails, it had already set `name` to the fetched text,
      // so "old" shows that partial writes are thrown away. This differs from a failed update,
      // which keeps what was set.
      EXPECT_EQ(state.get("name"), Value::string("old"));  // a failed read leaves the state as it was
    } else {
      // This text rather than "fetched by read" shows that the value came from the record of
      // exists.
      EXPECT_EQ(state.get("name"), Value::string("fetched by exists"));
    }
  }
}

TEST(ProviderServerApply, WarningsOfADeleteReachTheHost) {
  Remote remote;
  Server s(refreshProvider(&remote));
  const Value prior = Value::object({{"id", Value::string("x")}});
  // A null plan asks for a delete, which runs the del function.
  auto res = s.server.applyResourceChange("t", s.wire(prior), s.wire(Value::null()), s.wire(Value::null()));
  ASSERT_EQ(res.diags.size(), 1u);
  EXPECT_EQ(res.diags[0].severity, Diagnostic::Severity::Warning);
  EXPECT_EQ(res.diags[0].summary, "already gone");
  // A warning does not count as failure: the object is still reported as deleted, by a null state.
  EXPECT_TRUE(s.value(res.state).isNull());
}

}  // namespace
}  // namespace plugin
