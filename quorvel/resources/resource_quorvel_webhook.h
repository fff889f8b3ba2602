// The `quorvel_webhook` resource: a webhook's URL, signing secret, on/off, name, policy statements
// and tags. The service assigns the ID; imports check its form and take it as is.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/framework/resource.h"
#include "quorvel/config.h"

namespace quorvel {

plugin::Resource resourceWebhook();

plugin::Error resourceWebhookCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceWebhookRead(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceWebhookUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceWebhookDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceWebhookExists(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceWebhookImport(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace quorvel
