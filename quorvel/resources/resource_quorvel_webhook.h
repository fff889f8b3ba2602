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

}  // namespace quorvel
