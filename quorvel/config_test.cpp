#include "quorvel/config.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Session, StopCancelsTheSessionContext) {
  providerStop(plugin::Meta{});  // before configure: nothing to cancel
  for (bool oauth : {false, true}) {
    auto [client, err] = newClient("secret", "http://127.0.0.1:9", oauth);
    ASSERT_FALSE(err);
    plugin::Meta meta{std::shared_ptr<const Client>(client)};
    const Client& c = clientOf(meta);
    EXPECT_FALSE(c.ctx.Cancelled());
    providerStop(meta);
    EXPECT_TRUE(c.ctx.Cancelled());
    auto [p, resp, getErr] = c.qv->ProjectsApi.GetProject(c.ctx, "web");
    EXPECT_EQ(resp, nullptr);
    EXPECT_EQ(getErr.Error(), "GET http://127.0.0.1:9/api/v2/projects/web: context canceled");
  }
}

}  // namespace
}  // namespace quorvel
