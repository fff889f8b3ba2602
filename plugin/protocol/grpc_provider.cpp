/*
 * Answers the host's tfplugin5 calls by passing each to one ProviderServer and copying the result
 * into the protobuf reply. Request values go through fromProto into DynamicValue, and results come
 * back as msgpack bytes, diagnostics and paths that the toProto helpers write out. The
 * ProviderServer is built from the factory on first use and shared by all handlers, which gRPC may
 * run in parallel; the handlers take no lock around their calls to it. Trouble reported by the
 * provider travels inside the reply, as diagnostics or a function error, while the gRPC status
 * stays OK.
 */
#include "plugin/protocol/grpc_provider.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "plugin/framework/host_schema.h"
#include "plugin/framework/provider_server.h"
#include "plugin/protocol/serve.h"
#include "tfplugin5.grpc.pb.h"

namespace plugin {

namespace {

// Hands on both encodings without choosing between them. Protobuf reads an unset field as an empty
// string, so a value the host left out arrives with both parts empty.
DynamicValue fromProto(const tfplugin5::DynamicValue& v) { return {v.msgpack(), v.json()}; }
DynamicValue fromProto(const tfplugin5::ResourceIdentityData& v) { return fromProto(v.identity_data()); }

// The identity data of a reply; callers leave an empty one (no identity, a gone object) out.
void identityToProto(const std::string& msgpack, tfplugin5::ResourceIdentityData* out) {
  // Taking the mutable message marks the identity as present even when the bytes are empty, so a
  // test for an empty one has to come before this call.
  out->mutable_identity_data()->set_msgpack(msgpack);
}

// Steps keep their order from the outermost in. A path to "key" in the first "envs" block becomes
// attribute name "envs", integer key 0, attribute name "key". Attribute and KeyString steps both
// carry their text in name, so only the kind tells a field from a map key.
void toProto(const AttributePath& path, tfplugin5::AttributePath* out) {
  for (const auto& step : path) {
    auto* s = out->add_steps();
    switch (step.kind) {
      case PathStep::Kind::Attribute:
        s->set_attribute_name(step.name);
        break;
      case PathStep::Kind::KeyString:
        s->set_element_key_string(step.name);
        break;
      case PathStep::Kind::KeyInt:
        s->set_element_key_int(step.index);
        break;
    }
  }
}

// Appends to what the reply already holds. Whatever is not an Error goes out as a warning, so a
// further severity would need a case of its own here.
template <typename Repeated>
void toProto(const Diagnostics& diags, Repeated* out) {
  for (const auto& d : diags) {
    auto* p = out->Add();
    p->set_severity(d.severity == Diagnostic::Severity::Error ? tfplugin5::Diagnostic::ERROR
                                                              : tfplugin5::Diagnostic::WARNING);
    p->set_summary(d.summary);
    p->set_detail(d.detail);
    // The attribute stays unset when there is no path or an empty one. Calling mutable_attribute()
    // regardless would send a path without steps.
    if (d.attribute && !d.attribute->empty()) toProto(*d.attribute, p->mutable_attribute());
  }
}

// A description with inline code (`name`), emphasis or a link is Markdown, so the host and the
// docs render it as such; plain text is sent as plain.
tfplugin5::StringKind descriptionKind(const std::string& text) {
  // Looks for three marks only: a backtick, a double asterisk, or the middle of a link. Text with
  // single asterisks, such as "a *b* c", therefore goes out as plain.
  bool markdown = text.find('`') != std::string::npos || text.find("**") != std::string::npos ||
                  text.find("](") != std::string::npos;
  return markdown ? tfplugin5::MARKDOWN : tfplugin5::PLAIN;
}

// Sorts each schema entry into a nested block or an attribute and calls itself for the blocks. The
// schema has to be finite: a block that contained itself would recurse without end.
void blockToProto(const SchemaMap& schema, tfplugin5::Schema::Block* block) {
  for (const auto& [name, s] : schema) {
    // elemResource is dereferenced below without a test, so isBlock() must be true only for
    // entries that have one.
    if (s.isBlock()) {
      auto* nb = block->add_block_types();
      nb->set_type_name(name);
      // A block type other than Set is announced as a list.
      nb->set_nesting(s.type == ValueType::Set ? tfplugin5::Schema::NestedBlock::SET
                                               : tfplugin5::Schema::NestedBlock::LIST);
      // Optional blocks report their minimum through our own validation message.
      nb->set_min_items(s.required ? s.minItems : 0);
      nb->set_max_items(s.maxItems);
      auto* inner = nb->mutable_block();
      // The host reads a nested block's description and deprecation from the block itself.
      inner->set_description(!s.description.empty() ? s.description : s.elemResource->description);
      inner->set_description_kind(descriptionKind(inner->description()));
      // The flag is derived from the text, so a deprecation is seen only if it has a message.
      // Attributes below follow the same rule.
      inner->set_deprecated(!s.deprecated.empty());
      inner->set_deprecation_message(s.deprecated);
      blockToProto(s.elemResource->schema, inner);
      continue;
    }
    auto* a = block->add_attributes();
    a->set_name(name);
    a->set_type(s.hostType().json());
    a->set_description(s.description);
    a->set_description_kind(descriptionKind(s.description));
    a->set_required(s.required);
    // An entry with none of the three flags is sent as optional, so the host never gets an
    // attribute that is neither required, optional nor computed. A purely computed one stays
    // non-optional: required is false but computed is true, so the bracket is false.
    a->set_optional(s.optional || (!s.required && !s.computed));
    a->set_computed(s.computed);
    a->set_sensitive(hostSensitive(s));
    a->set_deprecated(!s.deprecated.empty());
    a->set_write_only(s.writeOnly);
    a->set_deprecation_message(s.deprecated);
  }
}

// Handles the root block only. Nested blocks get their description and its kind inside
// blockToProto, and no version is set for them.
void schemaToProto(const SchemaMap& schema, int64_t version, const std::string& description, tfplugin5::Schema* out) {
  out->set_version(version);
  auto* block = out->mutable_block();
  block->set_description(description);
  block->set_description_kind(descriptionKind(description));
  blockToProto(schema, block);
}

void parameterToProto(const FunctionParameter& p, tfplugin5::Function::Parameter* out) {
  out->set_name(p.name);
  out->set_type(p.type.json());
  out->set_allow_null_value(p.allowNull);
  out->set_allow_unknown_values(p.allowUnknown);
  out->set_description(p.description);
  out->set_description_kind(descriptionKind(p.description));
}

void functionToProto(const Function& f, tfplugin5::Function* out) {
  // Arguments are matched by position, so the parameters must be added in the order they were
  // declared.
  for (const auto& p : f.parameters) parameterToProto(p, out->add_parameters());
  // The presence of this message is what makes the function variadic for the host, so it may be
  // created only when there is such a parameter.
  if (f.variadic) parameterToProto(*f.variadic, out->mutable_variadic_parameter());
  // The protobuf compiler adds an underscore to names that are C++ keywords, hence return_ here
  // and private_ in the handlers.
  out->mutable_return_()->set_type(f.returnType.json());
  out->set_summary(f.summary);
  out->set_description(f.description);
  out->set_description_kind(descriptionKind(f.description));
}

// Used for both GetSchema and GetFunctions, so the two replies list the same functions. Indexing
// the map creates an empty message under the name, which is then filled in place.
template <typename Map>
void functionsToProto(const Provider& provider, Map* out) {
  for (const auto& [name, f] : provider.functions) functionToProto(f, &(*out)[name]);
}

// Splits the time into whole seconds and the rest in nanoseconds: 1.5 seconds after the epoch
// becomes 1 and 500000000.
void timestampToProto(std::chrono::system_clock::time_point t, tfplugin5::Timestamp* out) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  out->set_seconds(ns / 1000000000);
  out->set_nanos(static_cast<int32_t>(ns % 1000000000));
}

// Besides the generated service it implements two interfaces that let a caller build the provider
// and stop its work without a gRPC call.
class GrpcProvider final : public tfplugin5::Provider::Service, public PreparesAfterHandshake, public StopsWork {
 public:
  // Stores the factory without calling it, so constructing the service stays cheap and the cost of
  // building the provider falls on the first use of server().
  explicit GrpcProvider(std::function<Provider()> factory) : factory_(std::move(factory)) {}

  // Called for the side effect alone: server() builds the provider unless a call has already done
  // so.
  void prepare() override { server(); }
  void stopWork() override { server().stop(); }

  grpc::Status GetSchema(grpc::ServerContext*, const tfplugin5::GetProviderSchema::Request*,
                         tfplugin5::GetProviderSchema::Response* resp) override {
    // The provider's own block has no version or description to report, so 0 and an empty text
    // stand in their places.
    schemaToProto(server().provider().schema, 0, "", resp->mutable_provider());
    for (const auto& [name, schema] : server().resourceSchemas()) {
      // The schema comes from the ProviderServer, while version and description come from the
      // provider's map. at() throws for an absent name, so each name in resourceSchemas() must
      // also be in resourcesMap. Data sources below depend on the same match.
      const auto& r = server().provider().resourcesMap.at(name);
      schemaToProto(schema, r.schemaVersion, r.description, &(*resp->mutable_resource_schemas())[name]);
    }
    for (const auto& [name, schema] : server().dataSourceSchemas()) {
      const auto& r = server().provider().dataSourcesMap.at(name);
      schemaToProto(schema, r.schemaVersion, r.description, &(*resp->mutable_data_source_schemas())[name]);
    }
    // Ephemeral resources are not kept in the state, so there is no stored version to upgrade from
    // and 0 is sent.
    for (const auto& [name, r] : server().provider().ephemeralResourcesMap)
      schemaToProto(r.schema, 0, r.description, &(*resp->mutable_ephemeral_resource_schemas())[name]);
    functionsToProto(server().provider(), resp->mutable_functions());
    // Taking the mutable block is enough to mark it as present; it is sent without attributes.
    resp->mutable_provider_meta()->mutable_block();
    // The host may reuse a schema it has cached instead of asking each new plug-in process.
    resp->mutable_server_capabilities()->set_get_provider_schema_optional(true);
    // Destroys are planned here too, so a resource can warn what a destroy takes with it.
    resp->mutable_server_capabilities()->set_plan_destroy(true);
    // Declaration errors do not hold back the schemas written above; both go out in one reply. The
    // whole message sits in the summary, with no detail or attribute set.
    for (const auto& e : server().declarationErrors()) {
      auto* d = resp->add_diagnostics();
      d->set_severity(tfplugin5::Diagnostic::ERROR);
      d->set_summary("Invalid provider schema: " + e);
    }
    return grpc::Status::OK;
  }

  grpc::Status GetResourceIdentitySchemas(grpc::ServerContext*, const tfplugin5::GetResourceIdentitySchemas::Request*,
                                          tfplugin5::GetResourceIdentitySchemas::Response* resp) override {
    for (const auto& [name, identity] : server().identities()) {
      auto& schema = (*resp->mutable_identity_schemas())[name];
      schema.set_version(identity.version);
      for (const auto& a : identity.attributes) {
        auto* attr = schema.add_identity_attributes();
        attr->set_name(a.name);
        // Identity attributes are declared as strings without exception, so an identity part of
        // another type would need a type field and a change here.
        attr->set_type(Type::string().json());
        // The two import flags come from one boolean and are always opposite, so an attribute is
        // either required or optional for import, never both or neither.
        attr->set_required_for_import(!a.optionalForImport);
        attr->set_optional_for_import(a.optionalForImport);
        attr->set_description(a.description);
      }
    }
    return grpc::Status::OK;
  }

  grpc::Status UpgradeResourceIdentity(grpc::ServerContext*, const tfplugin5::UpgradeResourceIdentity::Request* req,
                                       tfplugin5::UpgradeResourceIdentity::Response* resp) override {
    auto res = server().upgradeResourceIdentity(req->type_name(), req->version(), req->raw_identity().json());
    // An empty identity leaves the field unset, so the host sees none rather than one with empty
    // bytes.
    if (!res.identity.empty()) identityToProto(res.identity, resp->mutable_upgraded_identity());
    toProto(res.diags, resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status GetFunctions(grpc::ServerContext*, const tfplugin5::GetFunctions::Request*,
                            tfplugin5::GetFunctions::Response* resp) override {
    functionsToProto(server().provider(), resp->mutable_functions());
    return grpc::Status::OK;
  }

  grpc::Status CallFunction(grpc::ServerContext*, const tfplugin5::CallFunction::Request* req,
                            tfplugin5::CallFunction::Response* resp) override {
    std::vector<DynamicValue> args;
    for (const auto& a : req->arguments()) args.push_back(fromProto(a));
    auto res = server().callFunction(req->name(), args);
    // The reply carries either an error or a result, never both. Function failures have their own
    // message and do not use diagnostics.
    if (res.error) {
      resp->mutable_error()->set_text(res.error->text);
      // Tests whether an index is there, not its value, since 0 is a valid index and means the
      // first argument. Without an index the error concerns the call as a whole.
      if (res.error->argument) resp->mutable_error()->set_function_argument(*res.error->argument);
    } else {
      resp->mutable_result()->set_msgpack(res.result);
    }
    return grpc::Status::OK;
  }

  grpc::Status ValidateEphemeralResourceConfig(grpc::ServerContext*,
                                               const tfplugin5::ValidateEphemeralResourceConfig::Request* req,
                                               tfplugin5::ValidateEphemeralResourceConfig::Response* resp) override {
    toProto(server().validateEphemeralResourceConfig(req->type_name(), fromProto(req->config())),
            resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status OpenEphemeralResource(grpc::ServerContext*, const tfplugin5::OpenEphemeralResource::Request* req,
                                     tfplugin5::OpenEphemeralResource::Response* resp) override {
    auto res = server().openEphemeralResource(req->type_name(), fromProto(req->config()));
    // Result, private data and renewal time are sent only when no diagnostic is an error; warnings
    // do not hold them back. The diagnostics follow in either case.
    if (!hasError(res.diags)) {
      resp->mutable_result()->set_msgpack(res.result);
      // The host hands these bytes back in the renew and close requests, which carry no
      // configuration, so whatever those calls need to find the opened object has to be in here.
      if (!res.privateData.empty()) resp->set_private_(res.privateData);
      // An unset time tells the host that no renewal is needed, so it must not be filled with a
      // default.
      if (res.renewAt) timestampToProto(*res.renewAt, resp->mutable_renew_at());
    }
    toProto(res.diags, resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status RenewEphemeralResource(grpc::ServerContext*, const tfplugin5::RenewEphemeralResource::Request* req,
                                      tfplugin5::RenewEphemeralResource::Response* resp) override {
    auto res = server().renewEphemeralResource(req->type_name(), req->private_());
    // Same rule as on opening, but without a result: a renewal can replace the private data and
    // set the next time, not change the values already handed out.
    if (!hasError(res.diags)) {
      if (!res.privateData.empty()) resp->set_private_(res.privateData);
      if (res.renewAt) timestampToProto(*res.renewAt, resp->mutable_renew_at());
    }
    toProto(res.diags, resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status CloseEphemeralResource(grpc::ServerContext*, const tfplugin5::CloseEphemeralResource::Request* req,
                                      tfplugin5::CloseEphemeralResource::Response* resp) override {
    toProto(server().closeEphemeralResource(req->type_name(), req->private_()), resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status PrepareProviderConfig(grpc::ServerContext*, const tfplugin5::PrepareProviderConfig::Request* req,
                                     tfplugin5::PrepareProviderConfig::Response* resp) override {
    toProto(server().prepareProviderConfig(fromProto(req->config())), resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status ValidateResourceTypeConfig(grpc::ServerContext*,
                                          const tfplugin5::ValidateResourceTypeConfig::Request* req,
                                          tfplugin5::ValidateResourceTypeConfig::Response* resp) override {
    // A host that does not say it takes write-only attributes would store them.
    bool writeOnly = req->has_client_capabilities() && req->client_capabilities().write_only_attributes_allowed();
    // The flag is false both when the host sends no capabilities at all and when it sends them
    // without this consent.
    toProto(server().validateResourceConfig(req->type_name(), fromProto(req->config()), writeOnly),
            resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status ValidateDataSourceConfig(grpc::ServerContext*, const tfplugin5::ValidateDataSourceConfig::Request* req,
                                        tfplugin5::ValidateDataSourceConfig::Response* resp) override {
    toProto(server().validateDataSourceConfig(req->type_name(), fromProto(req->config())), resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status UpgradeResourceState(grpc::ServerContext*, const tfplugin5::UpgradeResourceState::Request* req,
                                    tfplugin5::UpgradeResourceState::Response* resp) override {
    // The stored state comes as raw JSON with the version that wrote it, because it may not fit
    // the present schema and so cannot be decoded by it before the upgrade.
    auto res = server().upgradeResourceState(req->type_name(), req->version(), req->raw_state().json());
    resp->mutable_upgraded_state()->set_msgpack(res.state);
    toProto(res.diags, resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status Configure(grpc::ServerContext*, const tfplugin5::Configure::Request* req,
                         tfplugin5::Configure::Response* resp) override {
    toProto(server().configure(fromProto(req->config())), resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status ReadResource(grpc::ServerContext*, const tfplugin5::ReadResource::Request* req,
                            tfplugin5::ReadResource::Response* resp) override {
    auto res =
        server().readResource(req->type_name(), fromProto(req->current_state()), fromProto(req->current_identity()));
    resp->mutable_new_state()->set_msgpack(res.state);
    if (!res.identity.empty()) identityToProto(res.identity, resp->mutable_new_identity());
    // Returns the host's private bytes as they came. Left unset, the field would reach the host as
    // empty bytes.
    resp->set_private_(req->private_());
    toProto(res.diags, resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status PlanResourceChange(grpc::ServerContext*, const tfplugin5::PlanResourceChange::Request* req,
                                  tfplugin5::PlanResourceChange::Response* resp) override {
    // Destroys arrive here too, since GetSchema announces plan_destroy. The proposed new state is
    // then a null value, which planResourceChange has to accept.
    auto res = server().planResourceChange(req->type_name(), fromProto(req->prior_state()),
                                           fromProto(req->proposed_new_state()), fromProto(req->config()),
                                           fromProto(req->prior_identity()));
    resp->mutable_planned_state()->set_msgpack(res.planned);
    if (!res.identity.empty()) identityToProto(res.identity, resp->mutable_planned_identity());
    // Each path becomes an entry of its own, and a change at any of them makes the host replace
    // the object instead of updating it.
    for (const auto& path : res.requiresReplace) toProto(path, resp->add_requires_replace());
    resp->set_planned_private(req->prior_private());
    // Asks the host to tolerate small differences between configuration, plan and result that it
    // would otherwise reject as provider errors. Apply sets the flag as well, since the host
    // checks both replies.
    resp->set_legacy_type_system(true);
    toProto(res.diags, resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status ApplyResourceChange(grpc::ServerContext*, const tfplugin5::ApplyResourceChange::Request* req,
                                   tfplugin5::ApplyResourceChange::Response* resp) override {
    // The configuration is passed beside the planned state because write-only attributes are null
    // in the plan; their values can be read only from the configuration.
    auto res =
        server().applyResourceChange(req->type_name(), fromProto(req->prior_state()), fromProto(req->planned_state()),
                                     fromProto(req->config()), fromProto(req->planned_identity()));
    // Set with or without errors, because the host saves the state it gets: what a half-finished
    // apply reports is then not lost.
    resp->mutable_new_state()->set_msgpack(res.state);
    if (!res.identity.empty()) identityToProto(res.identity, resp->mutable_new_identity());
    resp->set_legacy_type_system(true);
    toProto(res.diags, resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status ImportResourceState(grpc::ServerContext*, const tfplugin5::ImportResourceState::Request* req,
                                   tfplugin5::ImportResourceState::Response* resp) override {
    // Both ways to name the object are passed on, the id and the identity; the one the host did
    // not use arrives empty.
    auto res = server().importResourceState(req->type_name(), req->id(), fromProto(req->identity()));
    for (size_t i = 0; i < res.states.size(); ++i) {
      auto* r = resp->add_imported_resources();
      r->set_type_name(req->type_name());
      r->mutable_state()->set_msgpack(res.states[i]);
      // There may be fewer identities than states, and they are paired by index. With two states
      // and one identity, the second resource goes out without an identity, and the test keeps the
      // index in range.
      if (i < res.identities.size()) identityToProto(res.identities[i], r->mutable_identity());
    }
    toProto(res.diags, resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  grpc::Status ReadDataSource(grpc::ServerContext*, const tfplugin5::ReadDataSource::Request* req,
                              tfplugin5::ReadDataSource::Response* resp) override {
    auto res = server().readDataSource(req->type_name(), fromProto(req->config()));
    resp->mutable_state()->set_msgpack(res.state);
    toProto(res.diags, resp->mutable_diagnostics());
    return grpc::Status::OK;
  }

  // Does the same as stopWork(), only asked for over gRPC. It runs while other handlers are still
  // busy, so ProviderServer::stop() must be callable from another thread during their work.
  grpc::Status Stop(grpc::ServerContext*, const tfplugin5::Stop::Request*, tfplugin5::Stop::Response*) override {
    server().stop();
    return grpc::Status::OK;
  }

 private:
  // Built once, by whichever comes first: prepare() right after the handshake line, or a call.
  ProviderServer& server() {
    // Callers that arrive during the build wait until it is done and then share the result. If the
    // factory throws, the flag stays unset, the exception reaches the caller and the next call
    // tries again.
    std::call_once(built_, [this] { server_.emplace(factory_()); });
    return *server_;
  }

  std::function<Provider()> factory_;
  std::once_flag built_;
  // Empty until server() fills it, so it must be reached through server() and not read directly.
  // It is never replaced afterwards, which keeps the references handed out valid as long as this
  // object lives.
  std::optional<ProviderServer> server_;
};

}  // namespace

// Callers see only the generated service type. The class is local to this file, so prepare() and
// stopWork() are reached by a dynamic cast to their interfaces.
std::unique_ptr<tfplugin5::Provider::Service> newGrpcProvider(const std::function<Provider()>& factory) {
  return std::make_unique<GrpcProvider>(factory);
}

}  // namespace plugin
