// The share link saved before a restart.
#include <gtest/gtest.h>

#include "platform/kv_io.h"
#include "platform/share_links.h"
#include "service_test.h"

namespace {

class ShareLinksTest : public ServiceTest {
 protected:
  ShareLinksTest() {
    EXPECT_TRUE(watch(KV::init())->succeeded());
    ShareLinks::resetForTests();
  }
  ~ShareLinksTest() override { ShareLinks::resetForTests(); }
};

TEST_F(ShareLinksTest, TwoPartsBecomeThePendingLinkAndOtherShapesAreRemoved) {
  struct Case {
    const char* name;
    std::optional<QString> saved;
    std::optional<ShareLink> pending;
    std::optional<QString> kept;
  };
  const Case cases[] = {
      {"share id and secret", QStringLiteral("s1/k2"), ShareLink{"s1", "k2"}, QStringLiteral("s1/k2")},
      {"three parts", QStringLiteral("a/b/c"), std::nullopt, std::nullopt},
      {"no slash", QStringLiteral("abc"), std::nullopt, std::nullopt},
      {"absent", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ShareLinks::resetForTests();
    if (c.saved)
      KV::set(ShareLinks::kPendingKey, *c.saved);
    else
      KV::remove(ShareLinks::kPendingKey);
    ShareLinks::_loadPersisted();
    EXPECT_EQ(ShareLinks::pending().value(), c.pending) << c.name;
    EXPECT_EQ(KV::get(ShareLinks::kPendingKey), c.kept) << c.name;
  }
}

}  // namespace
