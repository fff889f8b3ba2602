// Creates of objects without a key of their own (webhooks, destinations): a create whose reply was
// lost may still have made the object, so it stays in the state under a placeholder ID until the
// next refresh looks for it once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api-client/gofmt.h"
#include "api-client/http_client.h"
#include "api-client/records.h"
#include "plugin/framework/resource_data.h"
#include "quorvel/helper.h"

namespace quorvel {

// The ID (or the ID's last segment) of a create whose reply was lost. No service ID has this form.
inline constexpr std::string_view kUnconfirmedId = "unconfirmed-create";
bool isUnconfirmedId(const std::string& id);

// Whether a failed create may still have made its object: its request went out and no reply came,
// or a 2xx reply could not be read. Only the service's own refusal says it made nothing.
bool createMayHaveLanded(const std::shared_ptr<qvapi::Response>& resp, const qvapi::error& err);

// Keeps such a create in the state under `id` (ending in kUnconfirmedId) with what it sent, and
// warns with `failed` (the create's error) and what the next refresh does about it.
void keepUnconfirmed(plugin::ResourceData& d, const std::string& id, const std::string& thing,
                     const std::string& failed);

// Resolves an unconfirmed create from the import IDs of the objects that match what it sent: one
// is adopted (it becomes the ID), none drops the resource (empty ID: the plan creates it again),
// several are an error naming them. `thing` / `things` name the kind, as alreadyOnServiceError.
plugin::Error resolveUnconfirmed(plugin::ResourceData& d, const std::vector<std::string>& found,
                                 const std::string& thing, const std::string& things, const std::string& resourceType);

// A list that links on for longer than this is taken as broken, not walked to its end.
inline constexpr int kMaxListPages = 1000;

struct PagePosition {
  std::optional<int64_t> limit;
  int64_t offset = 0;
};
// The position a list reply's next link names. Only limit and offset are taken from it: the link
// comes from the reply and must not steer the request anywhere else.
std::optional<PagePosition> nextPagePosition(const std::optional<qvapi::Links>& links);

// Walks a paged list from its first page: `fetch(const Opts*)` (null for the first page) returns
// the REST result of one page, `visit(item)` sees each item and may return an error text. Ends on
// the last page, or with an error text: a failed request (rendered), or a list that links on from
// an empty page, back to a page already read, or past kMaxListPages.
template <class Opts, class Fetch, class Visit>
std::optional<std::string> walkListPages(const std::string& list, Fetch fetch, Visit visit) {
  std::set<int64_t> seenOffsets{0};
  Opts opts;
  const Opts* page = nullptr;
  for (int pages = 1;; ++pages) {
    auto [items, resp, err] = fetch(page);
    if (err) return handleQvapiErr(err).Error();
    for (const auto& item : items.Items)
      if (auto why = visit(item)) return why;
    auto next = nextPagePosition(items.Links);
    if (!next) return std::nullopt;
    if (items.Items.empty())
      return qvapi::Sprintf("the %s list returned an empty page that links to another (offset %d)", list, next->offset);
    if (!seenOffsets.insert(next->offset).second)
      return qvapi::Sprintf("the %s list links back to offset %d, which was already read", list, next->offset);
    if (pages >= kMaxListPages)
      return qvapi::Sprintf("the %s list goes on for more than %d pages", list, kMaxListPages);
    opts = {};
    opts.Limit = next->limit;
    opts.Offset = next->offset;
    page = &opts;
  }
}

// What a create says when it finds objects it would duplicate (`importIds`, at least one): that
// it sends nothing, which objects they are and how to import one, and `otherwise` (how to create
// a further object deliberately). `message` begins the text; `thing` names the kind of object,
// e.g. "webhook with this URL and name"; `things` its plural.
std::string alreadyOnServiceError(const std::string& message, const std::string& thing, const std::string& things,
                                  const std::string& resourceType, const std::vector<std::string>& importIds,
                                  const std::string& otherwise);

}  // namespace quorvel
