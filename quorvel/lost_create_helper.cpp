/*
 * Handles creates whose outcome is unknown because the reply was lost. createMayHaveLanded tells
 * such a failure from a plain one, keepUnconfirmed stores a provisional ID with a warning, and
 * resolveUnconfirmed later settles that ID from the list of matching objects found on the service.
 * The remaining functions read the next page's position from a link and word the error for objects
 * that already exist.
 */
#include "quorvel/lost_create_helper.h"

#include "plugin/framework/diagnostics.h"

namespace quorvel {

// Matches the marker alone or as the last part after a slash: "p/" followed by the marker counts,
// "p" followed directly by it does not.
bool isUnconfirmedId(const std::string& id) {
  const std::string_view v(id);
  if (v == kUnconfirmedId) return true;
  // The strict size test comes first because the slash check reads the character just before the
  // marker, which must exist.
  return v.size() > kUnconfirmedId.size() && v.substr(v.size() - kUnconfirmedId.size()) == kUnconfirmedId &&
         v[v.size() - kUnconfirmedId.size() - 1] == '/';
}

// A response decides by its status alone: an error alongside a 201 means the create may have
// landed, one alongside a 409 means it did not. Without a response, only an error text containing
// kOutcomeUnknown counts.
bool createMayHaveLanded(const std::shared_ptr<qvapi::Response>& resp, const qvapi::error& err) {
  if (!err) return false;
  if (resp) return resp->StatusCode >= 200 && resp->StatusCode < 300;
  return err.Error().find(qvapi::kOutcomeUnknown) != std::string::npos;
}

void keepUnconfirmed(plugin::ResourceData& d, const std::string& id, const std::string& thing,
                     const std::string& failed) {
  qvapi::logLine("[WARN] " + failed + "; kept in the state as " + plugin::quote(id) + " until the next refresh");
  // A non-empty ID is what keeps the resource in the state, so a later refresh has something to
  // resolve.
  d.setId(id);
  d.addWarning("The " + thing + " may or may not have been created",
               failed + "\n\nIt is kept in the state with the ID " + plugin::quote(id) +
                   " and what was sent. The next refresh (plan or apply) looks for it once: it adopts the " + thing +
                   " the service made, or removes it from the state so that the plan creates it.");
}

plugin::Error resolveUnconfirmed(plugin::ResourceData& d, const std::vector<std::string>& found,
                                 const std::string& thing, const std::string& things, const std::string& resourceType) {
  const std::string was = d.id();
  // With several candidates the ID is left untouched, so the unconfirmed entry stays in the state
  // until the user sorts it out.
  if (found.size() > 1) {
    std::string ids;
    for (const auto& id : found) ids += (ids.empty() ? "" : ", ") + plugin::quote(id);
    return "cannot tell which of " + std::to_string(found.size()) + " " + things + " (IDs " + ids +
           ") the create kept as " + plugin::quote(was) +
           " made: its reply was lost.\n\nRemove it from the state "
           "(terraform state rm " +
           resourceType +
           ".<name>), import the one to manage with this resource (terraform "
           "import " +
           resourceType + ".<name> '" + found.front() + "', or an import block), and delete the others.";
  }
  if (found.empty()) {
    qvapi::logLine("[WARN] the create whose reply was lost made no " + thing + "; removing " + plugin::quote(was) +
                   " from the state");
    // Clearing the ID drops the resource from the state; returning no error lets the plan go on to
    // create it.
    d.setId("");
    d.addWarning("The " + thing + " whose create was not confirmed is not on the service",
                 "The create whose reply was lost made nothing; it leaves the state, and the plan creates it.");
    return std::nullopt;
  }
  // Exactly one match remains here, so it can be adopted without guessing.
  qvapi::logLine("[DEBUG] adopting " + plugin::quote(found.front()) + ", made by the create whose reply was lost");
  d.setId(found.front());
  d.addWarning("Adopted the " + thing + " " + plugin::quote(found.front()) + " whose create was not confirmed",
               "The create whose reply was lost had made it; the state now holds its ID.");
  return std::nullopt;
}

// A link such as "/items?limit=20&offset=40" gives limit 20 and offset 40. A missing link, an
// empty one or one without a query gives nullopt.
std::optional<PagePosition> nextPagePosition(const std::optional<qvapi::Links>& links) {
  if (!links || !links->Next || links->Next->Href.empty()) return std::nullopt;
  const std::string& href = links->Next->Href;
  auto q = href.find('?');
  if (q == std::string::npos) return std::nullopt;
  std::optional<int64_t> limit, offset;
  size_t pos = q + 1;
  // The bound includes the end of the string, so a link ending in "?" or "&" yields one empty
  // pair, which is skipped, and the loop stops.
  while (pos <= href.size()) {
    size_t amp = href.find('&', pos);
    std::string pair = href.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = pair.find('=');
    if (eq != std::string::npos) {
      std::string k = pair.substr(0, eq), v = pair.substr(eq + 1);
      // Digits only and at most 17 of them, so stoll can neither throw nor overflow; a value like
      // "-1" is ignored. If a parameter is repeated, the last valid value wins.
      if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() < 18) {
        if (k == "limit") limit = std::stoll(v);
        if (k == "offset") offset = std::stoll(v);
      }
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  // The limit may be absent, but without an offset there is no position to continue from.
  if (!offset) return std::nullopt;
  return PagePosition{limit, *offset};
}

std::string alreadyOnServiceError(const std::string& message, const std::string& thing, const std::string& things,
                                  const std::string& resourceType, const std::vector<std::string>& importIds,
                                  const std::string& otherwise) {
  // importIds must hold at least one ID, as front() on an empty vector is undefined.
  const std::string& first = importIds.front();
  if (importIds.size() == 1) {
    return message + ": a " + thing + " is already on the service (ID " + plugin::quote(first) +
           "), perhaps made by an earlier apply whose reply was lost, so nothing was created.\n\n" +
           importHint(resourceType, first) + "\n" + otherwise;
  }
  std::string ids;
  for (const auto& id : importIds) ids += (ids.empty() ? "" : ", ") + plugin::quote(id);
  return message + ": " + std::to_string(importIds.size()) + " " + things + " are already on the service (IDs " + ids +
         "), perhaps made by earlier applies whose replies were lost, so nothing was created.\n\n" +
         "Import the one to manage with this resource and delete the others; for example the first:\n  terraform "
         "import " +
         resourceType + ".<name> '" + first +
         "'\n(or tofu import, or an import block with id = " + plugin::quote(first) + ")\n" + otherwise;
}

}  // namespace quorvel
