/*
 * Runs the member lookup against a local server that replays prepared pages, and checks both the
 * result and the number of requests it took. The count matters as much as the error text: it shows
 * that the walk stopped at the page where the trouble first appeared and not some pages later.
 */
#include "quorvel/resources/resource_quorvel_team_member.h"

#include <gtest/gtest.h>

#include "tests/support/recording_server.h"

namespace quorvel {
namespace {

// Builds one reply holding at most one member, whose ID is `m-` followed by the address; an empty
// `email` gives an empty list and an empty `next` leaves the link out. The arguments are pasted in
// without escaping, so they must not contain quotes or backslashes.
std::string page(const std::string& email, const std::string& next) {
  std::string body =
      R"({"items":[)" + (email.empty() ? "" : R"({"_id":"m-)" + email + R"(","email":")" + email + "\"}") + "]";
  if (!next.empty()) body += R"(,"_links":{"next":{"href":")" + next + "\"}}";
  return body + "}";
}

// The member lookup follows next links, and stops on the first sign of a list that never ends.
TEST(TeamMemberLookup, FollowsPagesAndStopsOnListsThatNeverEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // the last one repeats
    size_t requests;
    std::string error;  // empty: grace is found
  };
  const std::string pre = "failed to read team member with email: grace@example.com: ";
  // Page i links to offset i, so no offset repeats and no page is empty, which leaves the page
  // limit as the one rule that can end the walk. There are 1005 replies for a limit of 1000, and
  // the expected text below spells out 1000, so it has to change along with `kMaxMemberPages`.
  std::vector<std::string> endless;
  for (int i = 1; i <= kMaxMemberPages + 5; ++i)
    endless.push_back(
        page("m" + std::to_string(i) + "@example.com", "/api/v2/members?limit=1&offset=" + std::to_string(i)));
  // The two link-back cases differ by one request. Offset 0 counts as read from the start, so a
  // link to it fails after the first page; offset 5 is new on the first page and fails when the
  // second one names it again.
  const std::vector<Case> cases = {
      {"found on the third page",
       {page("a@example.com", "/api/v2/members?limit=1&offset=1"),
        page("b@example.com", "/api/v2/members?limit=1&offset=2"), page("grace@example.com", "")},
       3,
       ""},
      {"last page without a match",
       {page("a@example.com", "/api/v2/members?offset=1"), page("b@example.com", "")},
       2,
       "failed to find team member with email: grace@example.com"},
      {"empty page linking on",
       {page("", "/api/v2/members?offset=20")},
       1,
       pre + "the member list returned an empty page that links to another (offset 20)"},
      {"link back to the first page",
       {page("a@example.com", "/api/v2/members?limit=1&offset=0")},
       1,
       pre + "the member list links back to offset 0, which was already read"},
      {"link to the same page again",
       {page("a@example.com", "/api/v2/members?offset=5")},
       2,
       pre + "the member list links back to offset 5, which was already read"},
      {"a list that never ends", endless, static_cast<size_t>(kMaxMemberPages),
       pre + "the member list goes on for more than 1000 pages"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A fresh server for each case, so the request count starts at zero.
    qvtest::RecordingServer server;
    for (const auto& r : tc.replies) server.enqueue({200, r});
    // Keeps answering after the queue has run out, so a lookup that reads too far shows up as a
    // wrong count.
    server.setDefault({200, tc.replies.back()});
    auto [client, err] = newClient("token", server.baseURL(), false);
    ASSERT_FALSE(err);
    auto [member, lookupErr] = getTeamMemberByEmail(*client, "grace@example.com");
    EXPECT_EQ(server.requests().size(), tc.requests);
    if (tc.error.empty()) {
      EXPECT_FALSE(lookupErr) << *lookupErr;
      EXPECT_EQ(member.Id, "m-grace@example.com");
    } else {
      ASSERT_TRUE(lookupErr);
      EXPECT_EQ(*lookupErr, tc.error);
    }
  }
}

}  // namespace
}  // namespace quorvel
