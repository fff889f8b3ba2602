/*
 * Serves the webhook routes over the "webhooks" array of the store. A new or loaded webhook goes
 * through completeWebhook, which fills in defaults, validates and assigns generated values, while
 * a patch is validated on a copy that replaces the stored object last. Replies are rendered from
 * copies, so links never enter the state. The handlers take no lock themselves and rely on the
 * caller holding it.
 */
#include "emulator/families.h"
#include "emulator/fields.h"
#include "emulator/paging.h"
#include "emulator/patch.h"

namespace emulator {
namespace {

const Fields& webhookFields() {
  static const Fields fields = {
      {"_id", Type::String, "", false},
      {"url", Type::String, ""},
      {"secret", Type::String, ""},
      {"sign", Type::Bool, false},
      {"on", Type::Bool, false},
      {"name", Type::String, ""},
      {"statements", Type::Array, Json::array()},
      {"tags", Type::StringList, Json::array()},
  };
  return fields;
}

// "_id" is left out because completeWebhook assigns it for a posted webhook.
const std::vector<std::string> kPostFields = {"url", "secret", "sign", "on", "name", "statements", "tags"};

void checkWebhook(const Json& webhook) {
  const std::string url = webhook["url"].get<std::string>();
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
    throw badRequest("field \"url\" must be an http or https URL");
  checkStatements(webhook["statements"], "webhook statements");
}

// The reference points into the stored array and holds only until a webhook is added or erased.
Json& requireWebhook(Call& call) {
  Json* w = findBy(call.store->data()["webhooks"], "_id", call.param(0));
  if (w == nullptr) throw notFound("webhook \"" + call.param(0) + "\" not found");
  return *w;
}

Json render(const Json& webhook) {
  Json out = webhook;
  out["_links"] = selfLinks("/webhooks/" + webhook["_id"].get<std::string>());
  return out;
}

Reply postWebhook(Call& call) {
  Json body = call.body();
  checkBody(body, webhookFields(), kPostFields, "webhook");
  // Without this test a missing url would take its default "" and fail later with the message
  // about the scheme.
  if (!body.contains("url") || !body["url"].is_string()) throw badRequest("field \"url\" is required");
  Json webhook = Json::object();
  for (const auto& [name, value] : body.items())
    if (!value.is_null()) webhook[name] = value;
  completeWebhook(*call.store, webhook);
  // The push comes after everything that validates, so a refused webhook is never stored.
  call.store->data()["webhooks"].push_back(webhook);
  return created(render(webhook));
}

Reply listWebhooks(Call& call) {
  Json items = Json::array();
  for (const auto& w : call.store->data()["webhooks"]) items.push_back(render(w));
  return ok(page(call, items));
}

Reply getWebhook(Call& call) { return ok(render(requireWebhook(call))); }

Reply patchWebhook(Call& call) {
  Json& webhook = requireWebhook(call);
  Json patched = applyPatch(webhook, call.body());
  checkPatched(webhook, patched, webhookFields(), "webhook");
  complete(patched, webhookFields());
  checkWebhook(patched);
  // Assigning only after the checks leaves the stored webhook unchanged when one of them throws.
  webhook = std::move(patched);
  return ok(render(webhook));
}

Reply deleteWebhook(Call& call) {
  // Called only for its 404 on an unknown id; the reference is not used.
  requireWebhook(call);
  eraseBy(call.store->data()["webhooks"], "_id", call.param(0));
  return deleted();
}

}  // namespace

void completeWebhook(Store& store, Json& webhook) {
  if (!webhook.is_object()) throw badRequest("a webhook must be a JSON object");
  complete(webhook, webhookFields());
  checkWebhook(webhook);
  // An id that is already set is kept, so reloading a saved state does not renumber its webhooks.
  // Validation comes first, so a refused webhook draws nothing from the sequence.
  if (webhook["_id"] == "") webhook["_id"] = store.newId();
  // A signed webhook always has a secret: the service makes one when none was given.
  if (webhook["sign"] == true && webhook["secret"] == "") webhook["secret"] = store.newHex(32);
}

void addWebhookRoutes(Router& router) {
  router.add("GET", "/webhooks", listWebhooks);
  router.add("POST", "/webhooks", postWebhook);
  router.add("GET", "/webhooks/{}", getWebhook);
  router.add("PATCH", "/webhooks/{}", patchWebhook);
  router.add("DELETE", "/webhooks/{}", deleteWebhook);
}

}  // namespace emulator
