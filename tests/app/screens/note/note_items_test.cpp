// Inline images and pinned attachments on the note screen, on the real
// repository and core, driven through the window's input: an image added at
// the caret, moved and resized with the mouse, undone, and still there after
// a close and reopen; pictures refused before decoding; an attachment pinned
// from the panel and back after a reopen.
#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <memory>

#include "kit/glass.h"
#include "kit/selection_bar.h"
#include "note_screen_fixture.h"
#include "platform/media_store_io.h"
#include "repo_media_drive_test.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachments/attachments_window.h"
#include "sketch_model/page_image_cache.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"
#include "until.h"

namespace {

const QString kItemsId = QStringLiteral("1700000000000002");

QCoro::Task<QByteArray> bytesTask(QByteArray bytes) { co_return bytes; }

PickedFile picked(const QString& name, const QString& mime, QByteArray bytes) {
  PickedFile f;
  f.name = name;
  f.mime = mime;
  f.size = bytes.size();
  f.readBytes = [bytes] { return bytesTask(bytes); };
  return f;
}

QByteArray png(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

quint32 crc32(const QByteArray& bytes) {
  quint32 c = 0xffffffffu;
  for (const char ch : bytes) {
    c ^= quint8(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// The start of a PNG that claims a picture of w × h pixels: its header and an empty first data chunk.
QByteArray pngHeader(quint32 w, quint32 h) {
  const auto be32 = [](quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xff);
    return b;
  };
  const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
  };
  const QByteArray ihdr = be32(w) + be32(h) + QByteArray("\x08\x02\x00\x00\x00", 5);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", {});
}

QString bodyLines(int n) {
  QStringList lines{QStringLiteral("Title")};
  for (int i = 1; i <= n; ++i) lines.append(QStringLiteral("L%1").arg(i));
  return lines.join(u'\n');
}

class NoteItemsTest : public NoteScreenFixture {
 protected:
  NoteItemsTest() : NoteScreenFixture(kItemsId, 2) {
    MediaStore::reset();
    SketchImageCache::reset();
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(420, 520), messenger);
  }
  ~NoteItemsTest() override {
    window.reset();
    Repo::resetForTests();
    NoteAttachments::pickFile = {};
  }

  QString toastText() const {
    return messenger->current() ? messenger->current()->content.text.value_or(QString()) : QString();
  }
  // A press, a move in steps and a release of the mouse.
  void drag(QPointF from, QPointF by, int steps = 8) {
    auto mouse = window->mouse();
    mouse.down(from);
    run();
    for (int i = 1; i <= steps; ++i) {
      mouse.moveTo(from + by * (double(i) / steps));
      run();
    }
    mouse.up();
    run();
  }
  static QList<NoteImage> storedImages() {
    return NoteImage::parseList(qen::noteProp(kItemsId, QStringLiteral("images")));
  }
  QWidget* named(QWidget* root, const QString& name) const {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->isVisible() && (w->toolTip() == name || w->accessibleName() == name)) return w;
    return nullptr;
  }
  // The note's one attachment, "att-1" (Report.pdf), pinned to the line when one is given.
  static void writeReport(std::optional<int> line = std::nullopt) {
    TaskAtt pdf;
    pdf.id = QStringLiteral("att-1");
    pdf.name = QStringLiteral("Report.pdf");
    pdf.mime = QStringLiteral("application/pdf");
    TaskCellMedia atts;
    atts.entries = {pdf};
    qen::noteSetProp(kItemsId, QStringLiteral("atts"), TaskCellMedia::encode(atts), repo::nowMs());
    if (line)
      qen::noteSetProp(kItemsId, QStringLiteral("attLines"), QStringLiteral(R"({"att-1":%1})").arg(*line),
                       repo::nowMs());
  }
  // The note "a", a blank line and "b", with Report.pdf's chip on the blank line.
  QPointer<NotePinChip> openWithAChip() {
    writeNote(kItemsId, QStringLiteral("a\n\nb"));
    writeReport(1);
    open();
    return screen->items().pinChip(QStringLiteral("att-1"));
  }
  // The chip pressed and moved down past the slop: dragged from here on.
  void startDragging(ui::test_kit::TestWindow::Pointer& mouse, const QWidget* chip) {
    const QPointF from = centreOf(chip);
    mouse.down(from);
    run();
    mouse.moveTo(from + QPointF(0, NoteItemGestures::kSlop + 2));
  }
  void caretAtEndOfLine(int line) {
    const QString& t = screen->controller().text();
    screen->controller().setSelection(ui::TextSelection::collapsed(NoteLines::lineStartOffset(t, line) +
                                                                   int(NoteLines::lineText(t, line).size())));
    run();
  }
};

TEST_F(NoteItemsTest, AnImageIsInsertedMovedResizedUndoneAndStillThereAfterAReopen) {
  const QString text = bodyLines(30);
  writeNote(kItemsId, text);
  open();
  caretAtEndOfLine(0);
  // The caret's line in sight, under the header.
  screen->bodyEditor()->field()->verticalScrollBar()->setValue(0);
  run();
  // 200 × 100: 360 px wide in this column, 180 high, 9 lines of 21 px.
  ASSERT_TRUE(settle(screen->imageEdits().insertImage(picked(" Sunset.png ", "image/png", png(200, 100))))
                  ->succeeded());
  run(450);
  ASSERT_EQ(screen->lines().images.size(), 1);
  const QString id = screen->lines().images[0].id;
  EXPECT_TRUE(id.startsWith(u"img-"));
  EXPECT_EQ(screen->lines().images[0].line, 1);  // below the caret's non-empty line
  EXPECT_EQ(screen->lines().images[0].lines, 9);
  EXPECT_EQ(screen->lines().images[0].name, u"Sunset.png");
  EXPECT_EQ(screen->items().held.selected, id);
  for (int line = 1; line <= 9; ++line)
    EXPECT_TRUE(NoteLines::lineText(screen->controller().text(), line).isEmpty());
  EXPECT_EQ(NoteLines::lineText(screen->controller().text(), 10), u"L1");
  EXPECT_EQ(storedImages(), screen->lines().images);
  EXPECT_TRUE(settle(MediaStore::contains(id))->value.value_or(false));

  // The frame lies over its first blank line and shows the picture.
  NoteImageFrame* frame = screen->items().imageFrame(id);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->isVisible());
  const std::optional<double> top =
      screen->editorHandle()->topOfOffset(NoteLines::lineStartOffset(screen->controller().text(), 1));
  ASSERT_TRUE(top);
  EXPECT_NEAR(frame->y(), *top + 2 - screen->bodyEditor()->scrollOffset(), 1);
  EXPECT_NEAR(frame->height(), 185, 1);
  for (int i = 0; i < 10 && !frame->hasPicture(); ++i) run(50);
  EXPECT_TRUE(frame->hasPicture());
  ASSERT_NE(screen->items().resizeHandle(), nullptr);
  EXPECT_TRUE(screen->items().resizeHandle()->isVisible());
  ASSERT_NE(screen->items().imageBar(), nullptr);
  EXPECT_TRUE(screen->items().imageBar()->isVisible());

  // The selected image moves with a drag: ten lines down, its 9 blank lines leave first, so it lands on
  // line 11, between L10 and L11.
  {
    auto mouse = window->mouse();
    const QPointF from = centreOf(frame);
    mouse.down(from);
    run();
    for (int i = 1; i <= 10; ++i) {
      mouse.moveTo(from + QPointF(0, 21.0 * i));
      run();
    }
    ASSERT_NE(screen->items().dropBar(), nullptr);
    EXPECT_TRUE(screen->items().dropBar()->isVisible());
    EXPECT_FALSE(screen->items().resizeHandle()->isVisible());
    mouse.up();
    run(450);
  }
  EXPECT_EQ(screen->lines().images[0].line, 11);
  EXPECT_FALSE(screen->items().dropBar()->isVisible());
  EXPECT_EQ(NoteLines::lineText(screen->controller().text(), 1), u"L1");
  EXPECT_EQ(NoteLines::lineText(screen->controller().text(), 10), u"L10");
  EXPECT_EQ(NoteLines::lineText(screen->controller().text(), 20), u"L11");
  EXPECT_EQ(storedImages()[0].line, 11);

  // One undo puts it back, text included.
  screen->undo();
  run(450);
  EXPECT_EQ(screen->lines().images[0].line, 1);
  EXPECT_EQ(NoteLines::lineText(screen->controller().text(), 10), u"L1");
  EXPECT_EQ(storedImages()[0].line, 1);

  // The handle grows the block while it is dragged, up to the column's width…
  screen->items().selectImage(id);
  run();
  drag(centreOf(screen->items().resizeHandle()), QPointF(0, 100));
  run(450);
  EXPECT_EQ(screen->lines().images[0].lines, 10);  // 194 px high at most: (194 + 4) / 21 → 10 lines
  EXPECT_EQ(storedImages()[0].lines, 10);
  // …and gives spare blank lines back only at the release.
  {
    auto mouse = window->mouse();
    const QPointF from = centreOf(screen->items().resizeHandle());
    mouse.down(from);
    run();
    mouse.moveTo(from + QPointF(0, -40));
    run();
    mouse.moveTo(from + QPointF(0, -80));
    run();
    EXPECT_EQ(screen->lines().images[0].lines, 10);
    mouse.up();
    run(450);
  }
  EXPECT_EQ(screen->lines().images[0].lines, 6);  // 194 − 80 = 114 px: (114 + 4) / 21 → 6 lines
  EXPECT_EQ(NoteLines::lineText(screen->controller().text(), 7), u"L1");
  // The whole resize is one step.
  screen->undo();
  run();
  EXPECT_EQ(screen->lines().images[0].lines, 10);
  screen->redo();
  run(450);
  EXPECT_EQ(screen->lines().images[0].lines, 6);

  close();
  EXPECT_EQ(storedImages().size(), 1);
  open();
  ASSERT_EQ(screen->lines().images.size(), 1);
  EXPECT_EQ(screen->lines().images[0].line, 1);
  EXPECT_EQ(screen->lines().images[0].lines, 6);
  EXPECT_EQ(screen->lines().images[0].ar, 0.5);
  EXPECT_EQ(NoteLines::lineText(screen->controller().text(), 7), u"L1");
  ASSERT_NE(screen->items().imageFrame(id), nullptr);
  EXPECT_TRUE(screen->items().imageFrame(id)->isVisible());
  EXPECT_FALSE(screen->items().held.selected);
}

TEST_F(NoteItemsTest, PicturesAreRefusedBeforeAnythingIsDecodedOrStored) {
  writeNote(kItemsId, QStringLiteral("a"));
  open();
  bool read = false;
  PickedFile huge = picked("big.png", "image/png", {});
  huge.size = NoteScreen::kMaxImageBytes + 1;
  huge.readBytes = [&read] {
    read = true;
    return bytesTask({});
  };
  struct Case {
    PickedFile file;
    QString toast;
  };
  const std::vector<Case> cases = {
      {huge, QStringLiteral("That image is larger than 50 MB — please pick a smaller one.")},
      {picked("giant.png", "image/png", pngHeader(30000, 30000)),
       QStringLiteral("That image is too large to show (30000 × 30000 pixels).")},
      {picked("notes.png", "image/png", QByteArray("not a picture at all")),
       QStringLiteral("That file could not be read as an image.")},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(settle(screen->imageEdits().insertImage(c.file))->succeeded());
    run(450);
    EXPECT_EQ(toastText(), c.toast);
    EXPECT_TRUE(screen->lines().images.isEmpty());
    messenger->clear();
  }
  EXPECT_FALSE(read);
  EXPECT_TRUE(settle(MediaStore::list())->value.value_or(QStringList{"?"}).isEmpty());
  EXPECT_EQ(qen::noteProp(kItemsId, QStringLiteral("images")), QString());
  EXPECT_EQ(screen->controller().text(), u"a");
}

TEST_F(NoteItemsTest, AWrappedImageGetsItsOwnLinesAndTheUserIsToldWhy) {
  writeNote(kItemsId, QStringLiteral("Title\nbeside"));
  NoteImage image;
  image.id = QStringLiteral("img-1");
  image.line = 1;
  image.lines = 3;
  image.wrap = true;
  qen::noteSetProp(kItemsId, QStringLiteral("images"), NoteImage::encodeList({image}), repo::nowMs());
  open();
  run(450);
  EXPECT_EQ(toastText(),
            QStringLiteral("Text doesn't wrap around images here — they now sit on their own lines."));
  ASSERT_EQ(storedImages().size(), 1);
  EXPECT_FALSE(storedImages()[0].wrap);
}

TEST_F(NoteItemsTest, AnAttachmentPinnedFromThePanelKeepsItsLineAcrossAReopen) {
  writeNote(kItemsId, QStringLiteral("a\nb"));
  writeReport();
  open();
  ASSERT_NE(screen->bottomBar()->attachChip(), nullptr);
  window->click(centreOf(screen->bottomBar()->attachChip()));
  run(300);
  ASSERT_NE(screen->panel().window(), nullptr);
  QWidget* pin = named(screen->panel().window(), QStringLiteral("Pin here"));
  ASSERT_NE(pin, nullptr);
  window->click(centreOf(pin));
  run(450);
  EXPECT_EQ(toastText(), QStringLiteral("Pinned here — drag the chip to move it"));
  // No caret: the first visible line, which holds text, so a blank line is made there.
  EXPECT_EQ(screen->controller().text(), u"\na\nb");
  EXPECT_EQ(qen::noteProp(kItemsId, QStringLiteral("attLines")), uR"({"att-1":0})");
  NotePinChip* chip = screen->items().pinChip(QStringLiteral("att-1"));
  ASSERT_NE(chip, nullptr);
  EXPECT_TRUE(chip->isVisible());
  EXPECT_EQ(chip->title(), u"Report.pdf");
  // The panel shows it pinned now.
  EXPECT_NE(named(screen->panel().window(), QStringLiteral("Unpin from the text")), nullptr);

  // Dragged one line down, the chip gives its blank line back and takes one under the next line of text.
  drag(centreOf(chip), QPointF(0, 21));
  run(450);
  EXPECT_EQ(screen->controller().text(), u"a\n\nb");
  EXPECT_EQ(screen->lines().attLines.lineOf("att-1"), 1);

  close();
  EXPECT_EQ(qen::noteProp(kItemsId, QStringLiteral("attLines")), uR"({"att-1":1})");
  open();
  chip = screen->items().pinChip(QStringLiteral("att-1"));
  ASSERT_NE(chip, nullptr);
  EXPECT_TRUE(chip->isVisible());
  const std::optional<double> lineTop = screen->editorHandle()->topOfOffset(2);
  ASSERT_TRUE(lineTop);
  EXPECT_LE(chip->geometry().top(), *lineTop - screen->bodyEditor()->scrollOffset() + 21);
  EXPECT_GE(chip->geometry().bottom(), *lineTop - screen->bodyEditor()->scrollOffset());

  // Unpinning gives the blank line back.
  screen->attachments().togglePin(QStringLiteral("att-1"));
  run(450);
  EXPECT_EQ(screen->controller().text(), u"a\nb");
  EXPECT_EQ(qen::noteProp(kItemsId, QStringLiteral("attLines")), QString());
  EXPECT_EQ(TaskCellMedia::parse(qen::noteProp(kItemsId, QStringLiteral("atts"))).entries.size(), 1);
  EXPECT_EQ(screen->items().pinChip(QStringLiteral("att-1")), nullptr);
}

}  // namespace

// A dragged chip turns opaque and rises over 200 ms of the clock, and settles back as gradually when it is
// let go.
TEST_F(NoteItemsTest, ADraggedChipRisesAndSettlesOverTime) {
  QPointer<NotePinChip> chip = openWithAChip();
  ASSERT_TRUE(chip && chip->isVisible());
  EXPECT_DOUBLE_EQ(chip->fillOpacity(), 0.92);
  EXPECT_DOUBLE_EQ(chip->elevation(), 1.5);

  auto mouse = window->mouse();
  startDragging(mouse, chip);
  run(80);
  ASSERT_TRUE(chip);
  EXPECT_GT(chip->fillOpacity(), 0.92);
  EXPECT_LT(chip->fillOpacity(), 1);
  EXPECT_GT(chip->elevation(), 1.5);
  EXPECT_LT(chip->elevation(), 5);
  run(200);
  EXPECT_DOUBLE_EQ(chip->fillOpacity(), 1);
  EXPECT_DOUBLE_EQ(chip->elevation(), 5);

  mouse.up();
  run(80);
  ASSERT_TRUE(chip) << "let go on its own line, the chip stays";
  EXPECT_GT(chip->elevation(), 1.5);
  EXPECT_LT(chip->elevation(), 5);
  run(200);
  EXPECT_DOUBLE_EQ(chip->fillOpacity(), 0.92);
  EXPECT_DOUBLE_EQ(chip->elevation(), 1.5);
}

// Raised, the chip's shadow shows whole below it; a click where only the shadow lies goes past the chip.
TEST_F(NoteItemsTest, TheRaisedChipsShadowShowsWholeAndTakesNoClicks) {
  QPointer<NotePinChip> chip = openWithAChip();
  ASSERT_TRUE(chip && chip->isVisible());
  const QRect atRest = chip->geometry();

  auto mouse = window->mouse();
  startDragging(mouse, chip);
  run(300);
  ASSERT_TRUE(chip);
  ASSERT_DOUBLE_EQ(chip->elevation(), 5);
  // 3 px below the chip, under its middle and on the page beside it.
  const QRect raised(chip->mapTo(window->widget(), QPoint()), chip->size());
  const QImage shot = window->grab();
  const double dpr = shot.devicePixelRatio();
  const auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
  const QColor underChip = at(raised.center().x(), raised.bottom() + 3);
  const QColor page = at(raised.right() + 40, raised.bottom() + 3);
  EXPECT_LE(underChip.lightness(), page.lightness() - 6)
      << "under the chip " << ui::test_kit::hex(underChip) << ", the page " << ui::test_kit::hex(page);
  mouse.up();
  run(300);
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->geometry(), atRest) << "let go on its own line, it lies where it was laid out";

  int taps = 0;
  chip->gestures.onTap = [&taps] { ++taps; };
  const QRect shown(chip->mapTo(window->widget(), QPoint()), chip->size());
  window->click(QPointF(shown.center().x(), shown.bottom() + 2.5));
  run(450);
  EXPECT_EQ(taps, 0) << "a click on the shadow below";
  window->click(QPointF(shown.center().x(), shown.bottom() - 0.5));
  run(450);
  EXPECT_EQ(taps, 1) << "a click on the chip's last row";
}

TEST_F(NoteItemsTest, AChipHeldAtTheBottomEdgeScrollsTheBodyAndLandsFurtherDown) {
  QString text = QStringLiteral("a\n\n");
  for (int i = 0; i < 80; ++i) text += QStringLiteral("line %1\n").arg(i);
  writeNote(kItemsId, text);
  writeReport(1);
  open();
  screen->bodyEditor()->field()->verticalScrollBar()->setValue(0);
  run();
  NotePinChip* chip = screen->items().pinChip(QStringLiteral("att-1"));
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(chip->isVisible());
  const double before = screen->bodyEditor()->scrollOffset();
  auto mouse = window->mouse();
  const QPointF from = centreOf(chip);
  mouse.down(from);
  run();
  // Into the band above the bottom bar, at full depth.
  const double bottom = window->widget()->height() - NoteScreen::kBarHeight;
  mouse.moveTo(QPointF(from.x(), from.y() + 20));
  run();
  mouse.moveTo(QPointF(from.x(), bottom - 2));
  for (int i = 0; i < 10; ++i) run(16);
  const double scrolled = screen->bodyEditor()->scrollOffset() - before;
  EXPECT_GT(scrolled, 10 * 14);
  EXPECT_LE(scrolled, 12 * 16);
  mouse.up();
  run(450);
  const std::optional<int> line = screen->lines().attLines.lineOf("att-1");
  ASSERT_TRUE(line);
  // Where the pointer was let go: past the lines that showed when the drag began.
  EXPECT_GT(*line, int((bottom - 60) / 21));
  EXPECT_TRUE(NoteLines::lineText(screen->controller().text(), *line).isEmpty());
  EXPECT_EQ(qen::noteProp(kItemsId, QStringLiteral("attLines")),
            QStringLiteral(R"({"att-1":%1})").arg(*line));
}

// ---- images and changes from elsewhere ----

namespace {

// What a remote apply does: the stored body changes, and the repository tells the screens.
void remoteEdit(const QString& text) {
  qen::noteSetText(kItemsId, text, repo::nowMs());
  Repo::_notifyDocUpdates({kItemsId});
}

class NoteItemsHistoryTest : public NoteItemsTest {
 protected:
  // A 200 × 100 picture below the line (9 lines of it), written after the save pause.
  void placeBelow(int line, const char* name) {
    caretAtEndOfLine(line);
    ASSERT_TRUE(
        settle(screen->imageEdits().insertImage(picked(name, "image/png", png(200, 100))))->succeeded());
    run(450);
  }
  int lastLine() const { return NoteLines::lineCount(screen->controller().text()) - 1; }
};

}  // namespace

TEST_F(NoteItemsTest, AnImagePlacedJustBeforeAChangeFromElsewhereIsWrittenWithTheMerge) {
  writeNote(kItemsId, bodyLines(3));
  open();
  caretAtEndOfLine(0);
  ASSERT_TRUE(settle(screen->imageEdits().insertImage(picked("Sunset.png", "image/png", png(200, 100))))
                  ->succeeded());
  ASSERT_TRUE(screen->savePending());
  ASSERT_TRUE(storedImages().isEmpty());
  // The collaborator's edit arrives in the save pause, and the note closes soon after.
  remoteEdit(QStringLiteral("Title\nL1\nL2\nL3 from Bo"));
  run();
  const QList<NoteImage> placed = screen->lines().images;
  ASSERT_EQ(placed.size(), 1);
  close();
  EXPECT_EQ(storedImages(), placed);
  const QString text = qen::noteText(kItemsId);
  EXPECT_TRUE(text.endsWith(u"L3 from Bo")) << text.toStdString();
  for (int line = 1; line <= 9; ++line) EXPECT_TRUE(NoteLines::lineText(text, line).isEmpty()) << line;
}

TEST_F(NoteItemsHistoryTest, AnAttachmentUndoAfterAChangeFromElsewhereKeepsTheCollaboratorsEdit) {
  writeNote(kItemsId, bodyLines(3));
  open();
  placeBelow(0, "A.png");
  ASSERT_EQ(screen->lines().images.size(), 1);
  remoteEdit(qen::noteText(kItemsId).replace(QStringLiteral("L3"), QStringLiteral("L3 from Bo")));
  run();
  ASSERT_TRUE(screen->controller().text().endsWith(u"L3 from Bo"));
  // The merge starts the history anew: the image placed before it is no step to take back.
  placeBelow(lastLine(), "B.png");
  ASSERT_EQ(screen->lines().images.size(), 2);
  screen->undo();
  run(450);
  EXPECT_EQ(screen->lines().images.size(), 1);
  EXPECT_TRUE(screen->controller().text().endsWith(u"L3 from Bo"));
  // No further attachment step: the next undo is the body's own, not the note from before the merge.
  EXPECT_FALSE(screen->lines().canAttUndo());
  EXPECT_TRUE(screen->lines().attUndo.empty());
}

TEST_F(NoteItemsHistoryTest, AnOlderAttachmentUndoTakesBackItsImageButNotTheTypingSince) {
  writeNote(kItemsId, bodyLines(3));
  qen::noteSetProp(kItemsId, QStringLiteral("styles"), QStringLiteral(R"([{"s":6,"e":8,"b":1}])"),
                   repo::nowMs());
  open();
  placeBelow(0, "A.png");
  ASSERT_EQ(screen->lines().images.size(), 1);
  ASSERT_EQ(screen->lines().images[0].line, 1);
  // Typed at the end of L2, through the window.
  QTextEdit* field = screen->bodyEditor()->field();
  field->setFocus();
  QTextCursor cursor = field->textCursor();
  cursor.setPosition(int(screen->controller().text().indexOf(u"L2") + 2));
  field->setTextCursor(cursor);
  run();
  window->type(QStringLiteral(" and more"));
  run(450);
  ASSERT_TRUE(screen->controller().text().contains(u"L2 and more"));
  // A second image below L3, then both taken back.
  placeBelow(lastLine(), "B.png");
  ASSERT_EQ(screen->lines().images.size(), 2);
  screen->undo();
  run(450);
  ASSERT_EQ(screen->lines().images.size(), 1);
  screen->undo();
  run(450);
  EXPECT_TRUE(screen->lines().images.isEmpty());
  EXPECT_EQ(screen->controller().text(), QStringLiteral("Title\nL1\nL2 and more\nL3"));
  EXPECT_EQ(StyleSpan::encodeList(screen->controller().spans), QStringLiteral(R"([{"s":6,"e":8,"b":1}])"));
  EXPECT_EQ(qen::noteText(kItemsId), QStringLiteral("Title\nL1\nL2 and more\nL3"));
  // Redone, the image is back on its line above the typing.
  screen->redo();
  run(450);
  ASSERT_EQ(screen->lines().images.size(), 1);
  EXPECT_EQ(screen->lines().images[0].line, 1);
  EXPECT_EQ(NoteLines::lineText(screen->controller().text(), 10), u"L1");
  EXPECT_TRUE(screen->controller().text().contains(u"L2 and more"));
}

// ---- media that never reached Drive ----

namespace {

class NoteMediaUploadTest : public NoteItemsTest {
 protected:
  NoteMediaUploadTest() {
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = fake.host();
    signInToLoopbackDrive();
  }
  ~NoteMediaUploadTest() override { DriveStorage::apiHost() = savedHost; }

  bool onDrive(const QString& mediaId) const { return !mediaFilesOnDrive(fake, mediaId).isEmpty(); }

  FakeDrive fake;
  QString savedHost;
};

}  // namespace

TEST_F(NoteMediaUploadTest, APictureThatNeverReachedDriveGoesUpWhenItsNoteOpens) {
  writeNote(kItemsId, QStringLiteral("Title\n\n\nEnd"));
  qen::noteSetProp(
      kItemsId, QStringLiteral("images"),
      QStringLiteral(R"([{"id":"img-a","line":1,"lines":2,"ar":0.5,"name":"A.png","mime":"image/png"}])"),
      repo::nowMs());
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("img-a"), png(40, 20)))->succeeded());
  ASSERT_FALSE(onDrive(QStringLiteral("img-a")));
  open();
  EXPECT_TRUE(until([&] { return onDrive(QStringLiteral("img-a")); }, kUntilLimitMs, writesAndEventsTurn));
}
