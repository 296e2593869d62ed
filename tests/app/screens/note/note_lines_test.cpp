// The lines that images and pinned chips own in a note body: how edits carry
// them, how typed text is moved off them, where the caret may stand, and the
// undo history of attachment changes; with the stored forms of images and
// pin lines.
#include <gtest/gtest.h>

#include "screens/note/note_lines.h"

using namespace Qt::StringLiterals;

namespace {

// Line breaks separate lines, so a body of n empty lines needs n - 1 of them: `lines(10)` is nine
// breaks.
QString lines(int n) { return QString(n - 1, u'\n'); }

NoteImage image(const QString& id, int line, int count) {
  NoteImage i;
  i.id = id;
  i.line = line;
  i.lines = count;
  return i;
}

// Without a line the recording is still a pin but shows no chip in the body.
SketchRecording recording(const QString& id, std::optional<qint64> line) {
  SketchRecording r;
  r.id = id;
  r.line = line;
  return r;
}

// A note body without a screen: real controller and model, with the model's callbacks replaced by
// counters. The controller is declared first because the model is built on it. The callbacks
// capture `this`, so a Body must stay where it was constructed.
struct Body {
  StyledTextController ctrl;
  NoteLines model{ctrl};
  Subscription sub;
  int saves = 0;
  std::vector<int> caretChecks;

  // The listener is attached last, after the model has taken the loaded text, so that loading does
  // not reach `onBodyChanged` as if the user had typed it. Tests fill `images` and `recordings`
  // afterwards, straight into the model.
  explicit Body(const QString& text) {
    ctrl.setContent(text, {});
    model.takeCurrentText();
    model.save = [this] { ++saves; };
    model.queueCaretCheck = [this](int line) { caretChecks.push_back(line); };
    sub = ctrl.listen([this] { model.onBodyChanged(); });
  }
  // An edit of the user: the text with the caret after it.
  void type(int at, int removed, const QString& inserted) {
    // Text and caret go to the controller in one value, so the model never sees the new text with
    // the old caret.
    QString t = ctrl.text();
    t.replace(at, removed, inserted);
    ctrl.setValue({t, ui::TextSelection::collapsed(at + int(inserted.size())), {}});
  }
  void caret(int offset) { ctrl.setSelection(ui::TextSelection::collapsed(offset)); }
  int line(int offset) const { return NoteLines::lineOfOffset(ctrl.text(), offset); }
};

TEST(NoteImageJson, ReadsDefaultsClampsAndWritesKeysInOrder) {
  EXPECT_EQ(NoteImage::encodeList({}), QString());
  // Only the id is given; the values checked below are what the parser fills in for the rest.
  const QList<NoteImage> bare = NoteImage::parseList(uR"([{"id":"a"}])");
  ASSERT_EQ(bare.size(), 1);
  EXPECT_EQ(bare[0].line, 0);
  EXPECT_EQ(bare[0].lines, 4);
  EXPECT_EQ(bare[0].ar, 0.75);
  EXPECT_EQ(bare[0].name, u"Image");
  EXPECT_EQ(bare[0].mime, u"image/*");
  EXPECT_FALSE(bare[0].len);
  EXPECT_FALSE(bare[0].wrap);
  // The unset `len` and `wrap` are left out of the stored form, while the other fields are written
  // even at their defaults.
  EXPECT_EQ(NoteImage::encodeList(bare),
            uR"([{"id":"a","line":0,"lines":4,"ar":0.75,"name":"Image","mime":"image/*"}])");

  NoteImage full = image("b", 3, 6);
  full.ar = 1;
  full.len = 12;
  full.wrap = true;
  EXPECT_EQ(
      NoteImage::encodeList({full}),
      uR"([{"id":"b","line":3,"lines":6,"ar":1.0,"name":"Image","mime":"image/*","len":12,"wrap":true}])");
  EXPECT_EQ(NoteImage::parseList(NoteImage::encodeList({full})), QList<NoteImage>{full});

  struct Case {
    QString json;
    int lines;
    double ar;
  };
  // Out-of-range values are pulled to the nearest limit instead of rejected: lines to 2 and 40,
  // the ratio to 0.05 and 8. Fractions are cut, not rounded, so 5.7 lines read as 5.
  for (const Case& c :
       {Case{uR"([{"id":"a","lines":1}])"_s, 2, 0.75}, Case{uR"([{"id":"a","lines":99}])"_s, 40, 0.75},
        Case{uR"([{"id":"a","ar":20}])"_s, 4, 8.0}, Case{uR"([{"id":"a","ar":0.001}])"_s, 4, 0.05},
        Case{uR"([{"id":"a","line":2.9,"lines":5.7}])"_s, 5, 0.75}}) {
    const QList<NoteImage> read = NoteImage::parseList(c.json);
    ASSERT_EQ(read.size(), 1) << c.json.toStdString();
    EXPECT_EQ(read[0].lines, c.lines) << c.json.toStdString();
    EXPECT_EQ(read[0].ar, c.ar) << c.json.toStdString();
  }
}

// A field of the wrong type discards the whole list, even the valid image before it. An element
// that is no object, or an object whose id is missing or null, costs only itself.
TEST(NoteImageJson, WrongTypesEmptyTheListWhileStrayElementsAreDropped) {
  EXPECT_TRUE(NoteImage::parseList(uR"([{"id":5}])").isEmpty());
  EXPECT_TRUE(NoteImage::parseList(uR"([{"id":"a"},{"id":"b","line":"3"}])").isEmpty());
  EXPECT_TRUE(NoteImage::parseList(u"not json").isEmpty());
  EXPECT_TRUE(NoteImage::parseList(uR"({"id":"a"})").isEmpty());
  const QList<NoteImage> kept = NoteImage::parseList(uR"([5,{"id":"a"},{"line":3},{"id":null}])");
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0].id, u"a");
}

// Setting a known id again changes its line but keeps its place in the order, so "b" is still
// written first with 5. Setting no line removes the entry. One value that is not an integer
// empties the whole map on reading.
TEST(AttLinesJson, RoundTripsAndRejectsAnythingButIntegers) {
  AttLines map;
  EXPECT_EQ(map.encode(), QString());
  EXPECT_TRUE(AttLines::parse(map.encode()).isEmpty());
  map.set("b", 4);
  map.set("a", 1);
  map.set("b", 5);
  EXPECT_EQ(map.encode(), uR"({"b":5,"a":1})");
  EXPECT_EQ(AttLines::parse(map.encode()), map);
  map.set("b", std::nullopt);
  EXPECT_EQ(map.encode(), uR"({"a":1})");
  for (const QString& bad : {uR"([1,2])"_s, uR"({"a":1.5})"_s, uR"({"a":"3"})"_s, u"{"_s})
    EXPECT_TRUE(AttLines::parse(bad).isEmpty()) << bad.toStdString();
}

TEST(NoteLinesBookkeeping, EnterAboveAChipMovesItAndTypingOnTheLineDoesNot) {
  Body b("l0\nl1\nl2\nl3\n\nl5");
  b.model.recordings = {recording("r", 4)};
  const int endOf3 = NoteLines::lineStartOffset(b.ctrl.text(), 3) + 2;
  b.caret(endOf3);
  b.type(endOf3, 0, "x");
  EXPECT_EQ(b.model.recordings[0].line, 4);
  EXPECT_FALSE(b.model.recsDirty);
  b.type(endOf3 + 1, 0, "\n");
  EXPECT_EQ(b.model.recordings[0].line, 5);
  EXPECT_TRUE(b.model.recsDirty);
}

TEST(NoteLinesBookkeeping, ARemovalSpanningItemsMovesThemToWhereItEnds) {
  // A chip on line 4 inside the removed lines 2..6, an image on line 9 below them.
  Body b("a\nb\n\nd\n\nf\ng\n\ni\n\n\n\n\nn");
  b.model.recordings = {recording("r", 4)};
  b.model.images = {image("img", 9, 4)};
  const QString& t = b.ctrl.text();
  const int from = NoteLines::lineStartOffset(t, 2), to = NoteLines::lineStartOffset(t, 7);
  b.caret(from);
  b.type(from, to - from, "");
  EXPECT_EQ(b.model.recordings[0].line, 2);
  EXPECT_EQ(b.model.images[0].line, 4);
  EXPECT_TRUE(b.model.imagesDirty);
}

TEST(NoteLinesBookkeeping, SameLineCountOrSelectionAloneMovesNothing) {
  Body b("a\nbb\n\n\nd");
  b.model.images = {image("img", 2, 2)};
  // State that a mere caret move has to leave alone: no text edit noted since the last attachment
  // change, and one step waiting to be redone. The real edit further down must alter both.
  b.model.textEditedSinceAtt = false;
  b.model.attRedo.push_back({});
  b.caret(3);
  EXPECT_FALSE(b.model.textEditedSinceAtt);
  EXPECT_EQ(b.model.attRedo.size(), 1u);
  // The replaced text holds the image's lines, and as many line breaks as before.
  b.type(2, 4, "x\n\n");
  EXPECT_EQ(b.ctrl.text(), u"a\nx\n\n\nd");
  EXPECT_EQ(b.model.images[0].line, 2);
  EXPECT_FALSE(b.model.imagesDirty);
  EXPECT_TRUE(b.model.textEditedSinceAtt);
  EXPECT_TRUE(b.model.attRedo.empty());
}

TEST(NoteLinesReserved, BlankLineRepairMovesTypedTextOrTheBlock) {
  // A 4-line image on lines 3..6 and a chip on line 8.
  const QString start = "0\n1\n2\n\n\n\n\n7\n\n9";
  {
    Body b(start);
    b.model.images = {image("img", 3, 4)};
    b.model.recordings = {recording("r", 8)};
    // The first line of the image is a boundary: text typed there keeps its line, and the whole
    // block moves below it. That adds one line, so the chip goes from 8 to 9.
    const int at = NoteLines::lineStartOffset(start, 3);
    b.caret(at);
    b.type(at, 0, "x");
    EXPECT_EQ(NoteLines::lineText(b.ctrl.text(), 3), u"x");
    EXPECT_EQ(b.model.images[0].line, 4);
    EXPECT_EQ(b.model.recordings[0].line, 9);
    EXPECT_EQ(b.line(b.ctrl.value().selection.start()), 3);
  }
  {
    Body b(start);
    b.model.images = {image("img", 3, 4)};
    b.model.recordings = {recording("r", 8)};
    const int at = NoteLines::lineStartOffset(start, 5);
    b.caret(at);
    b.type(at, 0, "xy");
    const QString& t = b.ctrl.text();
    EXPECT_EQ(NoteLines::lineText(t, 5), QString());
    EXPECT_EQ(NoteLines::lineText(t, 7), u"xy");
    EXPECT_EQ(b.model.images[0].line, 3);
    EXPECT_EQ(b.model.recordings[0].line, 9);
    const int caret = b.ctrl.value().selection.start();
    EXPECT_EQ(b.line(caret), 7);
    EXPECT_EQ(caret - NoteLines::lineStartOffset(t, 7), 2);
    // All four lines of the image must be blank again once the text has left.
    for (int line = 3; line < 7; ++line) EXPECT_TRUE(NoteLines::lineText(t, line).isEmpty()) << line;
  }
}

// A wrapped image reserves nothing: text typed at its line stays, and the caret has no block to
// leave, which is why the call returns false.
TEST(NoteLinesReserved, AWrappedImageOwnsNoLines) {
  Body b("0\n\n\n\n4");
  NoteImage wrapped = image("img", 1, 3);
  wrapped.wrap = true;
  b.model.images = {wrapped};
  b.caret(2);
  b.type(2, 0, "x");
  EXPECT_EQ(NoteLines::lineText(b.ctrl.text(), 1), u"x");
  EXPECT_FALSE(b.model.lineOwned(1));
  EXPECT_FALSE(b.model.caretOutOfAttachments(-1));
}

TEST(NoteLinesReserved, CaretLeavesABlockByTheWayItCame) {
  struct Case {
    int first, count, caretLine, previous, expectLine;
    bool atLineEnd;
  };
  // Lines 0..11, with text on every line outside the block.
  for (const Case& c : {Case{4, 6, 5, 3, 10, false}, Case{4, 6, 5, 10, 3, true}, Case{4, 6, 8, -1, 10, false},
                        Case{4, 6, 5, -1, 3, true}, Case{0, 3, 0, 4, 3, false}, Case{0, 3, 2, 3, 3, false}}) {
    QStringList text;
    for (int i = 0; i < 12; ++i) text.append(i >= c.first && i < c.first + c.count ? QString() : "t");
    Body b(text.join('\n'));
    b.model.images = {image("img", c.first, c.count)};
    b.caret(NoteLines::lineStartOffset(b.ctrl.text(), c.caretLine));
    EXPECT_TRUE(b.model.caretOutOfAttachments(c.previous));
    const int caret = b.ctrl.value().selection.start();
    EXPECT_EQ(b.line(caret), c.expectLine) << c.first << " " << c.caretLine << " from " << c.previous;
    const int lineStart = NoteLines::lineStartOffset(b.ctrl.text(), c.expectLine);
    EXPECT_EQ(caret - lineStart, c.atLineEnd ? 1 : 0);
  }
}

TEST(NoteLinesReserved, APinOnTheLastLineSendsTheCaretToANewLine) {
  Body b("a\n");
  b.model.recordings = {recording("r", 1)};
  b.caret(2);
  EXPECT_TRUE(b.model.caretOutOfAttachments(0));
  EXPECT_EQ(b.ctrl.text(), u"a\n\n");
  EXPECT_EQ(b.ctrl.value().selection, ui::TextSelection::collapsed(3));
  EXPECT_EQ(b.model.recordings[0].line, 1);
}

TEST(NoteLinesReserved, RemovingKeepsTextAndTheLastLine) {
  Body b("a\n\nb\n\n");
  EXPECT_EQ(b.model.removeReservedLines(0, 3), 1);
  EXPECT_EQ(b.ctrl.text(), u"a\nb\n\n");
  EXPECT_EQ(b.model.removeReservedLines(0, 1), 0);
  EXPECT_EQ(b.ctrl.text(), u"a\nb\n\n");
  // Line 3 is empty but last; only line 2 goes.
  EXPECT_EQ(b.model.removeReservedLines(2, 5), 1);
  EXPECT_EQ(b.ctrl.text(), u"a\nb\n");
  EXPECT_EQ(b.model.removeReservedLines(2, 1), 0);
}

TEST(NoteLinesReserved, ReservingSnapsOutOfImagesToTheNearerEdge) {
  Body b(lines(10) + "\n\n\n\n\n\n");  // lines 0..15, all empty
  b.model.images = {image("img", 10, 4)};
  EXPECT_EQ(b.model.snapOutOfBlocks(11), 10);
  EXPECT_EQ(b.model.snapOutOfBlocks(12), 10);
  EXPECT_EQ(b.model.snapOutOfBlocks(13), 14);
  EXPECT_EQ(b.model.snapOutOfBlocks(10), 10);
  EXPECT_EQ(b.model.reserveLineAt(14), 14);
  EXPECT_EQ(b.model.images[0].line, 10);
  const int before = NoteLines::lineCount(b.ctrl.text());
  EXPECT_EQ(b.model.reserveLineAt(12), 10);
  EXPECT_EQ(b.model.images[0].line, 11);
  EXPECT_EQ(NoteLines::lineCount(b.ctrl.text()), before + 1);
}

TEST(NoteLinesReserved, InsertingPastTheEndMakesTheLine) {
  Body b("a");
  b.model.images = {image("img", 0, 2)};
  EXPECT_EQ(b.model.insertBlankLines(3, 2), 3);
  EXPECT_EQ(b.ctrl.text(), u"a\n\n\n\n\n");
  EXPECT_EQ(b.model.images[0].line, 0);
  EXPECT_FALSE(b.model.editAnchor);
  EXPECT_GT(b.saves, 0);
}

TEST(NoteLinesReserved, UnwrappingWorksFromTheLastLineUp) {
  Body b("0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  NoteImage first = image("a", 2, 4), second = image("b", 8, 4);
  first.wrap = second.wrap = true;
  b.model.images = {first, second};
  EXPECT_TRUE(b.model.unwrapImages());
  ASSERT_EQ(b.model.images.size(), 2);
  // Looked up by id, so the test does not depend on the order of the list after unwrapping.
  const NoteImage& a = b.model.images[b.model.imageIndex("a")];
  const NoteImage& c = b.model.images[b.model.imageIndex("b")];
  EXPECT_EQ(a.line, 2);
  EXPECT_EQ(c.line, 12);
  EXPECT_FALSE(a.wrap || c.wrap);
  EXPECT_EQ(NoteLines::lineText(b.ctrl.text(), 6), u"2");
  EXPECT_EQ(NoteLines::lineText(b.ctrl.text(), 16), u"8");
  EXPECT_FALSE(b.model.unwrapImages());
}

TEST(NoteLinesHistory, AnEditIsOneStepAndTypingHandsUndoToTheText) {
  Body b("a\nb");
  b.model.attachmentEdit([&] {
    b.model.insertBlankLines(1, 2);
    b.model.images.append(image("one", 1, 2));
  });
  EXPECT_TRUE(b.model.canAttUndo());
  EXPECT_EQ(b.ctrl.text(), u"a\n\n\nb");
  b.type(0, 0, "z");  // typing after the edit
  // Typing is now the latest change, so undo belongs to the text and the attachment step is held
  // back, not dropped.
  EXPECT_FALSE(b.model.canAttUndo());
  EXPECT_FALSE(b.model.attachmentUndo());
  // A new attachment edit makes attachment undo available again, and the older step with it.
  b.model.attachmentEdit([&] { b.model.images[0].lines = 3; });
  ASSERT_TRUE(b.model.attachmentUndo());
  EXPECT_EQ(b.model.images[0].lines, 2);
  EXPECT_EQ(b.ctrl.text(), u"za\n\n\nb");
  // The second undo goes back before the first edit: its image and lines go, the typing since stays.
  ASSERT_TRUE(b.model.attachmentUndo());
  EXPECT_TRUE(b.model.images.isEmpty());
  EXPECT_EQ(b.ctrl.text(), u"za\nb");
  ASSERT_TRUE(b.model.attachmentRedo());
  EXPECT_EQ(b.model.images.size(), 1);
  EXPECT_EQ(b.ctrl.text(), u"za\n\n\nb");
}

// A resize reports many changes but must be one undo step: the first call takes the snapshot and
// the rest find it taken.
TEST(NoteLinesHistory, ResizeSnapshotsOnceAndTheStackIsBounded) {
  Body b("a");
  b.model.resizeSnapped = false;
  for (int i = 0; i < 5; ++i) b.model.ensureResizeSnapshot();
  EXPECT_EQ(b.model.attUndo.size(), 1u);
  b.model.attUndo.clear();
  // A snapshot holds the state before its edit, so edit k stores the image of edit k - 1. With 51
  // edits and room for 50, one has to go.
  for (int i = 0; i < 51; ++i)
    b.model.attachmentEdit([&] { b.model.images = {image(QString::number(i), 0, 2)}; });
  ASSERT_EQ(b.model.attUndo.size(), 50u);
  // The first snapshot (no images) was dropped: the oldest holds edit 0's image.
  ASSERT_EQ(b.model.attUndo.front().images.size(), 1);
  EXPECT_EQ(b.model.attUndo.front().images[0].id, u"0");
}

TEST(NoteLinesHistory, RestoreBringsBackEntriesAndPinLines) {
  Body b("a\n\nb");
  TaskAtt file;
  file.id = "f";
  file.mime = "application/pdf";
  b.model.atts.entries = {file};
  int attsWrites = 0;
  b.model.attsRestored = [&] { ++attsWrites; };
  // With no recordings the file is the first pin. Its line is kept in `attLines` under its id,
  // apart from the entry itself, so undo has to restore both.
  b.model.attachmentEdit([&] { b.model.setPinLine(b.model.pins()[0], 1); });
  EXPECT_EQ(b.model.attLines.lineOf("f"), 1);
  b.model.attachmentEdit([&] { b.model.atts.entries.clear(); });
  ASSERT_TRUE(b.model.attachmentUndo());
  EXPECT_EQ(b.model.atts.entries.size(), 1);
  EXPECT_EQ(attsWrites, 1);
  ASSERT_TRUE(b.model.attachmentUndo());
  EXPECT_FALSE(b.model.attLines.lineOf("f"));
  EXPECT_TRUE(b.model.recsDirty);
}

// The image type is matched whatever its case, so "IMAGE/png" is left out. Recordings come first,
// then the entries in their order, a link under the id of its document.
TEST(NoteLinesPins, ImageFilesAreNoPins) {
  Body b("");
  TaskAtt picture, doc;
  picture.id = "p";
  picture.mime = "IMAGE/png";
  doc.id = "d";
  DocLink link;
  link.docId = "n1";
  b.model.atts.entries = {picture, doc, link};
  b.model.recordings = {recording("r", std::nullopt)};
  const std::vector<NotePin> pins = b.model.pins();
  ASSERT_EQ(pins.size(), 3u);
  EXPECT_EQ(pins[0].id, u"r");
  EXPECT_EQ(pins[1].id, u"d");
  EXPECT_EQ(pins[2].id, u"n1");
  EXPECT_FALSE(b.model.hasChips());
  b.model.setPinLine(pins[2], 0);
  EXPECT_TRUE(b.model.hasChips());
  EXPECT_EQ(b.model.attLines.lineOf("n1"), 0);
}

}  // namespace
