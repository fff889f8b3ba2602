// Archiving of `quorvel_feature_flag`: the `archived` patch, the destroy that archives instead of
// deleting (`archive_on_destroy`), and the message for a create whose key an archived flag holds.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api-client/call.h"
#include "api-client/records.h"
#include "plugin/framework/resource_data.h"
#include "quorvel/config.h"

namespace quorvel {

// "replace /archived" when the plan changes `archived` (on create: when it is true), else nothing.
std::optional<qvapi::PatchOperation> archivedPatch(const plugin::ResourceData& d);

// Destroy with `archive_on_destroy`: archives the flag, warns that it was kept and how to restore
// it. A flag already gone is no failure.
plugin::Error archiveOnDestroy(plugin::ResourceData& d, const Client& c, const std::string& projectKey,
                               const std::string& key);

// At plan: a replacement that keeps the key while the state says archive_on_destroy would archive
// the old flag, which keeps the key, so the new one could not be created. An error at
// `variation_type`, the one force-new attribute such a replacement changes.
plugin::Diagnostics archivedReplacementCheck(const plugin::Value& prior, const plugin::Value& planned);

// After a 409 on create: when the flag holding the key is archived, `failed` followed by how to
// bring it back; otherwise nothing (the caller gives its usual message).
std::optional<std::string> archivedKeyMessage(const Client& c, const std::string& projectKey, const std::string& key,
                                              const std::shared_ptr<qvapi::Response>& resp, const std::string& failed);

}  // namespace quorvel
