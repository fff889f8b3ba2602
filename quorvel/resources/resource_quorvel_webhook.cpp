#include "quorvel/resources/resource_quorvel_webhook.h"

#include <optional>
#include <string>
#include <vector>

#include "api-client/gofmt.h"
#include "api-client/json_text.h"
#include "api-client/logger.h"
#include "plugin/framework/registration.h"
#include "quorvel/blocks/policy_statements_helper.h"
#include "quorvel/blocks/tags_helper.h"
#include "quorvel/helper.h"
#include "quorvel/lost_create_helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

namespace {

plugin::Error resourceWebhookCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceWebhookRead(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceWebhookUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceWebhookDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceWebhookExists(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceWebhookImport(plugin::ResourceData& d, const plugin::Meta& meta);

plugin::Error resolveUnconfirmedWebhook(plugin::ResourceData& d, const Client& c);

}  // namespace

using plugin::Schema;
using plugin::ValueType;

// The secret travels only in request bodies and the state: no log line or message below holds
// it, nor any record that carries it.

plugin::Resource resourceWebhook() {
  plugin::Resource r;
  r.description = "A webhook of the Quorvel account.";
  r.schema["url"] = Schema{.type = ValueType::String,
                           .required = true,
                           .description = "The URL the webhook posts events to: an absolute http or https URL.",
                           .validateFunc = plugin::httpUrlRule()};
  r.schema["secret"] = Schema{.type = ValueType::String,
                              .optional = true,
                              .sensitive = true,
                              .description =
                                  "The secret that signs the webhook's payloads, kept in the state; "
                                  "`secret_wo` keeps it out. Leave both out for an unsigned webhook. "
                                  "Adding or removing it signs or unsigns the webhook.",
                              .conflictsWith = {"secret_wo"}};
  r.schema["secret_wo"] = Schema{.type = ValueType::String,
                                 .optional = true,
                                 .sensitive = true,
                                 .description =
                                     "The signing secret as a write-only value, never stored in the plan "
                                     "or the state. Sent on create, and on update only when "
                                     "`secret_wo_version` changes.",
                                 .writeOnly = true,
                                 .conflictsWith = {"secret"}};
  r.schema["secret_wo_version"] = Schema{.type = ValueType::Int,
                                         .optional = true,
                                         .description =
                                             "Change it to send `secret_wo` again: the way to rotate the "
                                             "write-only secret."};
  r.schema["enabled"] = Schema{.type = ValueType::Bool, .required = true, .description = "Whether the webhook is on."};
  r.schema["name"] = Schema{.type = ValueType::String, .optional = true, .description = "The webhook name."};
  Schema statements = policyStatementsSchema();
  statements.description =
      "Policy statements that select the resources whose changes the webhook reports; removing them all removes "
      "them from the webhook.";
  r.schema["policy_statements"] = statements;
  Schema tags = tagsSchema();
  tags.description = "Tags of the webhook.";
  r.schema["tags"] = tags;
  r.create = resourceWebhookCreate;
  r.read = resourceWebhookRead;
  r.update = resourceWebhookUpdate;
  r.del = resourceWebhookDelete;
  r.exists = resourceWebhookExists;
  r.identity = {.attributes = {{"id", "The webhook's ID on the service (24 hexadecimal digits)", false, validateID()}}};
  r.importer = resourceWebhookImport;
  r.validateResource = [](const plugin::Value& config) {
    return policyStatementsDiagnostics(config, "policy_statements");
  };
  return r;
}

namespace {

plugin::Error resourceWebhookCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string name = d.getString("name");
  auto [statements, statementsErr] = policyStatementsFromResourceData(d);
  if (statementsErr) return statementsErr;

  qvapi::WebhookBody body;
  body.Url = d.getString("url");
  const plugin::Value secretWo = d.getWriteOnly("secret_wo");
  body.Secret = secretWo.isNull() ? d.getString("secret") : secretWo.asString();
  body.Sign = !body.Secret.empty();
  body.On = d.getBool("enabled");
  body.Name = name;
  body.Statements = std::move(statements);
  qvapi::logLine(qvapi::Sprintf("[DEBUG] creating webhook with name %q", name));
  auto [webhook, resp, err] = c.qv->WebhooksApi.PostWebhook(c.ctx, body);
  if (err) {
    const std::string failed = qvapi::Sprintf("failed to create webhook with name %q: %s", name, handleQvapiErr(err));
    // A webhook has no key that would make a second POST meet 409: a create that may have landed
    // stays in the state, so the next refresh finds it instead of a second create making another.
    if (!createMayHaveLanded(resp, err)) return failed;
    keepUnconfirmed(d, std::string(kUnconfirmedId), "webhook", failed);
    return std::nullopt;
  }
  d.setId(webhook.Id);
  // The tags travel in the follow-up patch only; the update reads the webhook back.
  // A failed patch leaves the webhook in the state (its ID is set), so it is tracked, not orphaned.
  if (auto updateErr = resourceWebhookUpdate(d, meta)) {
    return qvapi::Sprintf("error updating after webhook creation. Webhook name: %q: %s", name, *updateErr);
  }
  return std::nullopt;
}

plugin::Error resourceWebhookRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  if (isUnconfirmedId(d.id())) {
    if (auto err = resolveUnconfirmedWebhook(d, c); err || d.id().empty()) return err;
  }
  const std::string id = d.id();
  auto [webhook, resp, err] = fetchForRead(d, [&] { return c.qv->WebhooksApi.GetWebhook(c.ctx, id); });
  if (isNotFound(err))
    return goneOnRead(d, qvapi::Sprintf("failed to find webhook with id %q, removing from state", id));
  if (err) return qvapi::Sprintf("failed to get webhook with id %q: %s", id, handleQvapiErr(err));

  // A webhook whose secret is write-only keeps none in the state; an import (no URL yet) reads it,
  // and an unsigned one reads as no secret at all, as after an apply that configured none.
  const bool hadSecret = !d.getString("secret").empty();
  const bool importing = d.getString("url").empty();
  d.set("url", webhook.Url);
  if (hadSecret || (importing && !webhook.Secret.empty())) d.set("secret", webhook.Secret);
  d.set("enabled", webhook.On);
  d.set("name", webhook.Name);
  d.set("policy_statements", policyStatementsToResourceData(webhook.Statements));
  d.set("tags", webhook.Tags);
  return std::nullopt;
}

plugin::Error resourceWebhookUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  // A webhook whose create was not confirmed got only what the create sent: its state is no
  // record of the service, so every field goes.
  const bool unconfirmed = isUnconfirmedId(d.id());
  if (unconfirmed) {
    if (auto err = resolveUnconfirmedWebhook(d, c)) return err;
    if (d.id().empty())
      return "the webhook whose create was not confirmed is not on the service; apply again to create it";
  }
  const std::string id = d.id();
  if (auto statementsErr = policyStatementsFromResourceData(d).second) return statementsErr;
  // The host cannot tell a changed write-only secret: it is sent again only with a new version.
  // `/secret` and `/sign` travel together (the service signs by `sign`, not by the secret), so
  // they stay out of the comparison and go when the secret or its version changed.
  const plugin::Value secretWo = d.getWriteOnly("secret_wo");
  const bool fresh = unconfirmed || d.priorState().isNull();
  std::optional<std::string> secret;
  if (secretWo.isNull()) {
    if (fresh || d.hasChange("secret") || d.hasChange("secret_wo_version")) secret = d.getString("secret");
  } else if (d.hasChange("secret_wo_version")) {
    secret = secretWo.asString();
  }
  // Every field but the secret; an unchanged one (the statements too) is what the service holds.
  auto fields = [](const plugin::ResourceData& d) {
    return std::vector<qvapi::PatchOperation>{
        patchReplace("/url", d.getString("url")),
        patchReplace("/on", d.getBool("enabled")),
        patchReplace("/name", d.getString("name")),
        patchReplace("/tags", stringsFromResourceData(d, "tags")),
        patchReplace("/statements", policyStatementsFromResourceData(d).first),
    };
  };
  std::vector<qvapi::PatchOperation> patch = unconfirmed ? fields(d) : changedOperations(d, fields);
  if (secret) {
    // After the URL, where the list has always carried them.
    auto at = patch.begin();
    if (at != patch.end() && at->Path == "/url") ++at;
    patch.insert(at, {patchReplace("/secret", *secret), patchReplace("/sign", !secret->empty())});
  }
  if (patch.empty()) return resourceWebhookRead(d, meta);  // nothing the service holds changed

  qvapi::logLine(qvapi::Sprintf("[DEBUG] updating webhook with id %q", id));
  auto result = repeatUntilNoConflict([&] { return c.qv->WebhooksApi.PatchWebhook(c.ctx, id, patch); }, c.ctx);
  if (result.err) return qvapi::Sprintf("failed to update webhook with id %q: %s", id, handleQvapiErr(result.err));
  return resourceWebhookRead(d, meta);
}

plugin::Error resourceWebhookDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  if (isUnconfirmedId(d.id())) {
    if (auto err = resolveUnconfirmedWebhook(d, c); err || d.id().empty()) return err;
  }
  const std::string id = d.id();
  qvapi::logLine(qvapi::Sprintf("[DEBUG] deleting webhook with id %q", id));
  auto [resp, err] = c.qv->WebhooksApi.DeleteWebhook(c.ctx, id);
  if (deleteGone(d, resp, qvapi::Sprintf("webhook %q", id))) return std::nullopt;
  if (err) return qvapi::Sprintf("failed to delete webhook with id %q: %s", id, handleQvapiErr(err));
  return std::nullopt;
}

// Checks the form only, with no request. The URL is still empty after this, and that is how the
// read recognises an import and takes over the secret.
plugin::Error resourceWebhookImport(plugin::ResourceData& d, const plugin::Meta&) {
  const std::string id = d.id();
  if (!isHexId(id)) {
    return qvapi::Sprintf(
        "found unexpected webhook id format: %q expected format: 'webhook_id' (the webhook's 24 "
        "hexadecimal digits, as in its URL on the service)",
        id);
  }
  return std::nullopt;
}

std::pair<bool, plugin::Error> resourceWebhookExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  if (isUnconfirmedId(d.id())) {
    if (auto err = resolveUnconfirmedWebhook(d, c)) return {false, err};
    if (d.id().empty()) return {false, std::nullopt};
  }
  const std::string id = d.id();
  return foundOnService(c.qv->WebhooksApi.GetWebhook(c.ctx, id), &d, [&](const qvapi::error& err) {
    return qvapi::Sprintf("failed to get webhook with id %q: %s", id, err);
  });
}

// The webhooks that match what the unconfirmed create sent (the POST carries no tags), by a walk of
// the whole list: once, in the refresh after a create whose reply was lost.
plugin::Error resolveUnconfirmedWebhook(plugin::ResourceData& d, const Client& c) {
  const std::string url = d.getString("url"), name = d.getString("name");
  const bool on = d.getBool("enabled");
  auto [statements, statementsErr] = policyStatementsFromResourceData(d);
  if (statementsErr) return statementsErr;
  std::string sent;
  qvapi::appendJsonAny(sent, qvapi::toAny(statements));
  qvapi::logLine(
      qvapi::Sprintf("[DEBUG] looking for the webhook with the name %q whose create was not confirmed", name));
  std::vector<std::string> ids;
  auto why = walkListPages<qvapi::GetWebhooksOpts>(
      "webhook", [&](const qvapi::GetWebhooksOpts* page) { return c.qv->WebhooksApi.GetWebhooks(c.ctx, page); },
      [&](const qvapi::Webhook& w) -> std::optional<std::string> {
        if (w.Id.empty() || w.Url != url || w.Name != name || w.On != on || !w.Tags.empty()) return std::nullopt;
        std::string got;
        qvapi::appendJsonAny(got, qvapi::toAny(w.Statements));
        if (got == sent) ids.push_back(w.Id);
        return std::nullopt;
      });
  if (why)
    return qvapi::Sprintf("failed to find the webhook with name %q whose create was not confirmed: %s", name, *why);
  return resolveUnconfirmed(d, ids, "webhook", "webhooks", "quorvel_webhook");
}

// Ties the type name to the builder function during static initialisation; nothing else refers to
// this constant.
const plugin::TypeRegistration kRegistration{"quorvel_webhook", resourceWebhook};
}  // namespace

}  // namespace quorvel
