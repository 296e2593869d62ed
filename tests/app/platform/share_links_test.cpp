// The share link saved before a restart, and the one an address given to the
// program carries.
#include <gtest/gtest.h>

#include "platform/kv_io.h"
#include "platform/share_links.h"
#include "service_test.h"

namespace {

class ShareLinksTest : public ServiceTest {
 protected:
  // The pending link is static and would carry over between tests, so it is cleared before each
  // test and again in the destructor. KV is started first because these tests read and write the
  // saved link through it.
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
  // The saved text must split into exactly two parts at the slash. Any other shape is erased from
  // KV as well as ignored, so the expected kept value is nullopt there and the bad text is not met
  // again at the next start.
  const Case cases[] = {
      {"share id and secret", QStringLiteral("s1/k2"), ShareLink{"s1", "k2"}, QStringLiteral("s1/k2")},
      {"three parts", QStringLiteral("a/b/c"), std::nullopt, std::nullopt},
      {"no slash", QStringLiteral("abc"), std::nullopt, std::nullopt},
      {"absent", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Without this reset the link of the first case would still be pending when the cases that
    // expect none are checked.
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

// Every link comes from outside: only the exact form is taken, nothing is decoded.
TEST_F(ShareLinksTest, AnAddressCarriesALinkOnlyInTheExactForm) {
  struct Case {
    const char* address;
    std::optional<ShareLink> link;
  };
  const std::optional<ShareLink> none;
  // The scheme and host are compared without regard to case, and a lone slash may stand before the
  // fragment. A user name, port, query or longer path is refused, as are percent escapes,
  // non-ASCII letters and surrounding white space, which is not trimmed. Both the id and the
  // secret must be non-empty.
  const Case cases[] = {
      {"marrowleaf://share#/s/sh1/k-2_Z", ShareLink{"sh1", "k-2_Z"}},
      {"marrowleaf://share/#/s/sh1/k2", ShareLink{"sh1", "k2"}},
      {"MarrowLeaf://SHARE#/s/sh1/k2", ShareLink{"sh1", "k2"}},
      {"marrowleaf://share#/s/sh1", none},
      {"marrowleaf://share#/s/sh1/k2/", none},
      {"marrowleaf://share#/s//k2", none},
      {"marrowleaf://share#/s/sh1/", none},
      {"marrowleaf://share#/x/sh1/k2", none},
      {"marrowleaf://share#s/sh1/k2", none},
      {"marrowleaf://share", none},
      {"marrowleaf://other#/s/sh1/k2", none},
      {"marrowleaf://share.evil.org#/s/sh1/k2", none},
      {"marrowleaf://ann@share#/s/sh1/k2", none},
      {"marrowleaf://share:8080#/s/sh1/k2", none},
      {"marrowleaf://share?x=1#/s/sh1/k2", none},
      {"marrowleaf://share/docs#/s/sh1/k2", none},
      {"https://share#/s/sh1/k2", none},
      {"#/s/sh1/k2", none},
      {"marrowleaf://share#/s/sh%2F1/k2", none},
      {"marrowleaf://share#/s/..%2F..%2Fx/k2", none},
      {"marrowleaf://share#/s/sh1/k2%00", none},
      {"marrowleaf://share#/s/sh"
       "\xc3\xa9"
       "1/k2",
       none},
      {" marrowleaf://share#/s/sh1/k2", none},
      {"marrowleaf://share#/s/sh1/k2\n", none},
      {"", none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShareLinks::fromAddress(QString::fromUtf8(c.address)), c.link) << c.address;
  // The secret alone is as long as the whole address may be, so the prefix takes it over the
  // limit. Its letters are acceptable ones, which leaves the length as the cause of the refusal.
  const QString longSecret(ShareLinks::kLongestAddress, u'k');
  EXPECT_FALSE(ShareLinks::fromAddress("marrowleaf://share#/s/sh1/" + longSecret));
}

// The copied link is an address of the program's scheme that reads back as the same link.
TEST_F(ShareLinksTest, ABuiltLinkIsAnAddressThatCarriesTheSameLink) {
  EXPECT_EQ(ShareLinks::buildUrl("sh1", "k-2_Z"), "marrowleaf://share#/s/sh1/k-2_Z");
  for (const ShareLink& link : {ShareLink{"sh1", "k-2_Z"}, ShareLink{"A9", "b"}})
    EXPECT_EQ(ShareLinks::fromAddress(ShareLinks::buildUrl(link.shareId, link.secret)), link)
        << link.shareId.toStdString();
}

TEST_F(ShareLinksTest, AnOpenedLinkIsPendingAndKeptForTheNextStart) {
  ShareLinks::open(ShareLink{"sh1", "k2"});
  EXPECT_EQ(ShareLinks::pending().value(), (ShareLink{"sh1", "k2"}));
  EXPECT_EQ(KV::get(ShareLinks::kPendingKey), QStringLiteral("sh1/k2"));
  // This drops the link in memory and leaves the saved one, so the pending value below can only
  // come from KV.
  ShareLinks::resetForTests();
  ShareLinks::_loadPersisted();
  EXPECT_EQ(ShareLinks::pending().value(), (ShareLink{"sh1", "k2"})) << "after a restart";
  // Consuming the link erases the saved copy too; otherwise the next start would offer the same
  // link again.
  ShareLinks::consume();
  EXPECT_FALSE(KV::get(ShareLinks::kPendingKey));
}

}  // namespace
