// Links from a service's reply open only as web addresses.
#include "platform/open_external.h"

#include <gtest/gtest.h>

#include <QtCore/QList>

namespace {

// Records what would be opened instead of opening it. The opener captures this, so TearDown
// replaces it before the fixture is gone.
class OpenExternalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    open_external::setOpener([this](const QUrl& url) { opened.append(url); });
  }
  void TearDown() override { open_external::setOpener({}); }
  QList<QUrl> opened;
};

TEST_F(OpenExternalTest, OnlyWebAddressesFromAReplyAreOpened) {
  struct Case {
    const char* link;
    bool opens;
  };
  const Case cases[] = {
      {"https://calendar.google.com/calendar/event?eid=abc", true},
      {"http://meet.example.com/abc-defg-hij", true},
      {"HTTPS://meet.google.com/abc", true},
      {"file:///home/user/.ssh/id_rsa", false},
      {"javascript:alert(1)", false},
      {"ms-settings:defaultapps", false},
      {"smb://server/share/run.exe", false},
      {"https:///no-host", false},
      {"meet.google.com/abc", false},
      {"", false},
  };
  for (const Case& c : cases) {
    opened.clear();
    // The return value and the opener must agree: a refused link returns false and never reaches
    // the opener.
    EXPECT_EQ(open_external::openWebLink(QString::fromUtf8(c.link)), c.opens) << c.link;
    EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.link;
  }
}

}  // namespace
