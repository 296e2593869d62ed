// The host window's side of the launch channel and of the hand-over.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include "host_window.h"
#include "platform/method_channel.h"

namespace {

// The expected form of a PDF entry, with the same three keys that launchEntryOf gives.
MethodValue entry(const QString& path, const QString& name) {
  return MethodMap{{"type", QStringLiteral("pdf")}, {"path", path}, {"name", name}};
}

// The application's end of the link: what it is told and what "take" gives.
struct AppEnd {
  // The link is a member and is built before this body runs, so its host end exists when the
  // window is attached.
  explicit AppEnd(HostWindow& window) { window.attach(link.hostEnd()); }
  // The callback writes to a local variable, so this works only because the link delivers the
  // reply before send returns. If no reply came, the result would be a default MethodValue, which
  // differs from the empty list the tests expect of a drained queue.
  MethodValue take() {
    MethodValue result;
    link.appEnd().send(HostWindow::kChannel,
                       method_codec::encodeCall({QStringLiteral("take"), MethodValue()}),
                       [&](const QByteArray& reply) { result = method_codec::decodeReply(reply); });
    return result;
  }
  HostLink link;
};

// Taking empties the queue: the first call gets both files in order, the second an empty list.
TEST(HostWindow, CommandLineFilesWaitForTheFirstTake) {
  HostWindow window({"/home/ada/a.pdf", "C:\\docs\\b.pdf"});
  AppEnd app(window);
  EXPECT_EQ(app.take(),
            (MethodValue(MethodList{entry("/home/ada/a.pdf", "a.pdf"), entry("C:\\docs\\b.pdf", "b.pdf")})));
  EXPECT_EQ(app.take(), MethodValue(MethodList{}));
}

// Both '/' and '\\' separate on every platform, and the last of either kind counts:
// "C:\\a/b\\c.pdf" gives "c.pdf". Without a separator the whole text is the name.
TEST(HostWindow, EntryNamesAreTheTextAfterTheLastSeparator) {
  EXPECT_EQ(MethodValue(HostWindow::launchEntryOf("C:/docs/b.pdf")), entry("C:/docs/b.pdf", "b.pdf"));
  EXPECT_EQ(MethodValue(HostWindow::launchEntryOf("C:\\a/b\\c.pdf")), entry("C:\\a/b\\c.pdf", "c.pdf"));
  EXPECT_EQ(MethodValue(HostWindow::launchEntryOf("plain.pdf")), entry("plain.pdf", "plain.pdf"));
}

TEST(HostWindow, OtherMethodsAreNotImplemented) {
  HostWindow window({});
  HostLink link;
  window.attach(link.hostEnd());
  QByteArray reply;
  link.appEnd().send(HostWindow::kChannel,
                     method_codec::encodeCall({QStringLiteral("widgets"), MethodValue()}),
                     [&](const QByteArray& r) { reply = r; });
  // decodeReply throws for an error reply, so the line after it is reached only if the call
  // wrongly succeeded.
  try {
    method_codec::decodeReply(reply);
    ADD_FAILURE() << "an error reply was expected";
  } catch (const MethodCallError& error) {
    EXPECT_EQ(error.code, "not-implemented");
  }
}

// receiveHandOver returns 1 for an accepted payload and 0 for a refused one. Only accepted ones
// may be queued and announced, so four calls lead to two "pending" messages.
TEST(HostWindow, EachAcceptedHandOverIsQueuedAndAnnouncedOnce) {
  HostWindow window({});
  AppEnd app(window);
  int pendings = 0;
  // This handler counts and acknowledges but does not take, so both entries are still queued when
  // take is called at the end.
  app.link.appEnd().setHandler(HostWindow::kChannel,
                               [&](const QByteArray& message, HostMessenger::Reply reply) {
                                 EXPECT_EQ(method_codec::decodeCall(message).method, "pending");
                                 ++pendings;
                                 reply(method_codec::encodeSuccess(MethodValue()));
                               });
  // The payload already ends in one NUL of two bytes; two more bytes make a second. The path must
  // still arrive without either.
  QByteArray twoNuls =
      single_instance::handOverPayload("C:\\docs\\a.pdf").bytes.value() + QByteArray(2, '\0');
  EXPECT_EQ(window.receiveHandOver({single_instance::kHandOverTag, twoNuls}), 1);
  EXPECT_EQ(window.receiveHandOver(single_instance::handOverPayload("/x/b.pdf")), 1);
  // One byte holds no whole UTF-16 unit, and the payload after it has no data at all; neither may
  // leave an entry behind.
  EXPECT_EQ(window.receiveHandOver({single_instance::kHandOverTag, QByteArray(1, 'a')}), 0);
  EXPECT_EQ(window.receiveHandOver({single_instance::kHandOverTag, std::nullopt}), 0);
  EXPECT_EQ(pendings, 2);
  app.link.appEnd().setHandler(HostWindow::kChannel, {});
  EXPECT_EQ(app.take(),
            (MethodValue(MethodList{entry("C:\\docs\\a.pdf", "a.pdf"), entry("/x/b.pdf", "b.pdf")})));
  EXPECT_EQ(app.take(), MethodValue(MethodList{}));
}

// Links wait as link entries between the PDFs, in arrival order, from the command line and the hand-over.
TEST(HostWindow, ShareLinksWaitAsLinkEntriesInArrivalOrder) {
  // A link entry carries its text under "link" and has neither path nor name.
  const auto link = [](const QString& text) {
    return MethodValue(MethodMap{{"type", QStringLiteral("shareLink")}, {"link", text}});
  };
  HostWindow window({"marrowleaf://share#/s/sh1/sec", "/home/ada/a.pdf"});
  AppEnd app(window);
  EXPECT_EQ(window.receiveHandOver(single_instance::handOverPayload("MARROWLEAF:anything")), 1);
  // The scheme counts only at the start of the text. Here it follows "/x/", so this is a PDF whose
  // name, after the last slash, is "marrowleaf:b.pdf".
  EXPECT_EQ(window.receiveHandOver(single_instance::handOverPayload("/x/marrowleaf:b.pdf")), 1);
  EXPECT_EQ(app.take(), (MethodValue(MethodList{
                            link("marrowleaf://share#/s/sh1/sec"), entry("/home/ada/a.pdf", "a.pdf"),
                            link("MARROWLEAF:anything"), entry("/x/marrowleaf:b.pdf", "marrowleaf:b.pdf")})));
}

TEST(HostWindow, AHandOverRestoresAMinimisedWindow) {
  HostWindow window({});
  window.showMinimized();
  // Asserted first, since the final check would pass without any restoring if the window had never
  // been minimised.
  ASSERT_TRUE(window.isMinimized());
  EXPECT_EQ(window.receiveHandOver(single_instance::handOverPayload("/x/b.pdf")), 1);
  EXPECT_FALSE(window.isMinimized());
}

}  // namespace

namespace {

TEST(HostWindow, ANewWindowHasItsSizeAndIsPlacedByThePlatform) {
  HostWindow window({});
  EXPECT_EQ(window.size(), HostWindow::kSize);
#ifndef _WIN32
  // Qt sets WA_Moved once a position is given explicitly, so an unset attribute shows that the
  // constructor chose none.
  EXPECT_FALSE(window.testAttribute(Qt::WA_Moved)) << "the window manager places a new window";
#endif
}

// Closing a window stores its placement in the given file, and the next window built with that
// file reads it back. The first window finds no file and starts at kSize.
TEST(HostWindow, TheNextWindowTakesTheSizeAndPlaceOfTheLastOneClosed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("window.ini"));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Half the screen's size with a small offset differs from a default placement, and is meant to
  // fit the screen so that restoring need not move or shrink it.
  const QRect placed(screen.topLeft() + QPoint(40, 30), QSize(screen.width() / 2, screen.height() / 2));
  {
    HostWindow window({}, file);
    EXPECT_EQ(window.size(), HostWindow::kSize) << "nothing kept yet";
    window.show();
    window.setGeometry(placed);
    window.close();
  }
  HostWindow again({}, file);
  EXPECT_EQ(again.geometry(), placed);

  // A file that holds no placement gives the first start's size.
  QFile broken(dir.filePath(QStringLiteral("broken.ini")));
  // Unlike the missing file above, this one exists and has the expected key, but its bytes are no
  // saved geometry.
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("[window]\ngeometry=@ByteArray(nonsense)\n");
  // Closing flushes the text to disk before the next window reads it.
  broken.close();
  HostWindow fresh({}, broken.fileName());
  EXPECT_EQ(fresh.size(), HostWindow::kSize);
}

}  // namespace
