/*
 * Helps a create find out whether a lost earlier attempt already made its object. nextPagePosition
 * turns a list reply's next link into the position walkListPages asks for next, and its nullopt
 * ends that walk. alreadyOnServiceError then words the refusal from the IDs that were found. Both
 * work on their arguments alone and send no request.
 */
#include "quorvel/lost_create_helper.h"

#include "plugin/framework/diagnostics.h"

namespace quorvel {

// Reads the query by hand: "/webhooks?limit=20&offset=40" gives limit 20 and offset 40. Other
// parameters and pairs without '=' are skipped, and a repeated key keeps its last valid value.
std::optional<PagePosition> nextPagePosition(const std::optional<qvapi::Links>& links) {
  if (!links || !links->Next || links->Next->Href.empty()) return std::nullopt;
  const std::string& href = links->Next->Href;
  auto q = href.find('?');
  if (q == std::string::npos) return std::nullopt;
  std::optional<int64_t> limit, offset;
  size_t pos = q + 1;
  while (pos <= href.size()) {
    size_t amp = href.find('&', pos);
    std::string pair = href.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = pair.find('=');
    if (eq != std::string::npos) {
      std::string k = pair.substr(0, eq), v = pair.substr(eq + 1);
      // At most 17 digits pass, so std::stoll can neither overflow nor throw; a sign, a space or a
      // percent escape fails the digit test.
      if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() < 18) {
        if (k == "limit") limit = std::stoll(v);
        if (k == "offset") offset = std::stoll(v);
      }
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  // The offset is required, the limit is not: "?limit=20" alone gives no position.
  if (!offset) return std::nullopt;
  return PagePosition{limit, *offset};
}

std::string alreadyOnServiceError(const std::string& message, const std::string& thing, const std::string& things,
                                  const std::string& resourceType, const std::vector<std::string>& importIds,
                                  const std::string& otherwise) {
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
