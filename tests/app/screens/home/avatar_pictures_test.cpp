// Account avatars fetch their pictures from the loopback profile-picture
// fake: one request per address, the picture drawn over the letter, and the
// letter kept on every kind of failure.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "fake_profile_pictures.h"
#include "kit/avatar_pictures.h"
#include "screens/home/account_menu.h"
#include "service_test.h"
#include "ui/test_kit/ui_test_kit.h"
#include "until.h"

namespace {

class AvatarPicturesTest : public ServiceTest {
 protected:
  AvatarPicturesTest() { avatar_pictures::resetForTests(); }
  ~AvatarPicturesTest() override { avatar_pictures::resetForTests(); }

  // Real sockets: waits for the event loop until the check holds (at most 2 min, against a hang).
  template <typename F>
  bool waitFor(F done) {
    until(done);
    QCoreApplication::processEvents();
    return done();
  }
  QColor centre(ui::test_kit::TestWindow& window, QWidget* avatar) {
    const QImage shot = window.grab();
    const QPoint c = avatar->mapTo(window.widget(), avatar->rect().center());
    return shot.pixelColor(int(c.x() * shot.devicePixelRatio()), int(c.y() * shot.devicePixelRatio()));
  }

  FakeProfilePictures pictures;
};

TEST_F(AvatarPicturesTest, APictureIsFetchedOnceAndDrawnOverTheLetter) {
  pictures.servePng(QStringLiteral("ada"), QColor(0x10, 0xa0, 0x30));
  auto* host = new QWidget;
  auto* first = new AccountAvatar(QStringLiteral("Ada"), pictures.url("ada"), 20, false, host);
  auto* second = new AccountAvatar(QStringLiteral("Ada"), pictures.url("ada"), 13, false, host);
  second->move(50, 0);
  ui::test_kit::TestWindow window(QSize(100, 50), host);
  EXPECT_FALSE(first->showsPicture()) << "the letter until the picture arrives";
  ASSERT_TRUE(waitFor([&] { return first->showsPicture() && second->showsPicture(); }));
  EXPECT_EQ(pictures.requests().size(), 1) << "one request for both avatars";
  EXPECT_EQ(avatar_pictures::requests(), 1);
  EXPECT_EQ(ui::test_kit::hex(centre(window, first)), "ff10a030");

  // A later avatar of the same address draws it at once, without asking again.
  auto* third = new AccountAvatar(QStringLiteral("Ada"), pictures.url("ada"), 20, false, host);
  EXPECT_TRUE(third->showsPicture());
  EXPECT_EQ(pictures.requests().size(), 1);
}

TEST_F(AvatarPicturesTest, EveryFailureKeepsTheLetterAndIsNotAskedAgain) {
  FakeResponse notImage;
  notImage.body = "<html>sign in</html>";
  pictures.answers.insert(QStringLiteral("html"), notImage);
  FakeResponse huge;
  huge.body = QByteArray(avatar_pictures::kMaxBytes + 1, 'x');
  pictures.answers.insert(QStringLiteral("huge"), huge);
  pictures.answers.insert(QStringLiteral("dropped"), FakeResponse::dropped());
  FakeResponse moved;
  moved.status = 302;
  moved.headers.append({QByteArray("Location"), QByteArray("http://127.0.0.1:1/elsewhere")});
  pictures.answers.insert(QStringLiteral("moved"), moved);
  struct Case {
    const char* name;
    QString address;
    int requests;  // what the fake sees
  };
  const Case cases[] = {
      {"missing picture (404)", pictures.url("nobody"), 1},
      {"bytes that are no image", pictures.url("html"), 1},
      {"a reply larger than a picture", pictures.url("huge"), 1},
      // Qt's client sends a GET once more when the connection closes unanswered.
      {"the connection dropped", pictures.url("dropped"), 2},
      {"a redirect is not followed", pictures.url("moved"), 1},
      {"not a web address", QStringLiteral("file:///etc/passwd"), 0},
      {"no address at all", QStringLiteral("not a url at all"), 0},
  };
  for (const Case& c : cases) {
    const qsizetype before = pictures.requests().size();
    auto* host = new QWidget;
    auto* avatar = new AccountAvatar(QStringLiteral("bea"), c.address, 20, false, host);
    ui::test_kit::TestWindow window(QSize(50, 50), host);
    waitFor([&] { return avatar_pictures::failed(c.address); });
    EXPECT_TRUE(avatar_pictures::failed(c.address)) << c.name;
    EXPECT_FALSE(avatar->showsPicture()) << c.name;
    EXPECT_EQ(avatar->letter(), "B") << c.name;
    EXPECT_EQ(pictures.requests().size() - before, c.requests) << c.name;
    // A new avatar of a failed address asks nothing.
    auto* again = new AccountAvatar(QStringLiteral("bea"), c.address, 20, false, host);
    QCoreApplication::processEvents();
    EXPECT_FALSE(again->showsPicture()) << c.name;
    EXPECT_EQ(pictures.requests().size() - before, c.requests) << c.name;
  }
}

}  // namespace
