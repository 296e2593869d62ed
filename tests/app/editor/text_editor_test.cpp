// The text editor in a window: typing reaches the caller's controller, undo
// and redo, Enter as a keyboard action with the owner's list continuation,
// find marks through the handle, tap-to-edit, dismissal by an outside tap,
// the focused editor, geometry and finger scrolling, and the text entry.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>

#include "editor/body_layout.h"
#include "editor/editor_focus.h"
#include "editor/text_entry.h"
#include "editor_test_kit.h"
#include "kit/clipped_handles.h"
#include "qt_printers.h"
#include "text/controllers/styled_text_controller.h"
#include "text/typing_rules.h"

namespace {

using editor_test::EditorWindow;

class TextEditorTest : public ::testing::Test {
 protected:
  TextEditorConfig body() {
    TextEditorConfig c;
    c.controller = &controller;
    c.handle = handle;
    c.fontSize = 15;
    c.lineHeight = 1.4;
    c.sidePadding = 12;
    c.topPadding = 30;
    c.onChanged = [this] { ++changes; };
    return c;
  }

  EditorWindow w;
  StyledTextController controller;
  std::shared_ptr<EditorHandle> handle = std::make_shared<EditorHandle>();
  int changes = 0;
};

TEST_F(TextEditorTest, TypingReachesTheControllerAndUndoRedoGoThroughTheHandle) {
  TextEditor* editor = w.add(body(), {0, 0, 360, 200});
  w.click(editor);
  ASSERT_TRUE(handle->hasFocus());
  w.type(QStringLiteral("hello"));
  EXPECT_EQ(controller.text(), QStringLiteral("hello"));
  EXPECT_EQ(changes, 5);
  w.key(Qt::Key_Return);
  w.type(QStringLiteral("x"));
  EXPECT_EQ(controller.text(), QStringLiteral("hello\nx"));
  handle->undo();
  EXPECT_EQ(controller.text(), QStringLiteral("hello\n"));
  handle->undo();
  handle->undo();
  EXPECT_EQ(controller.text(), QString());
  handle->redo();
  EXPECT_EQ(controller.text(), QStringLiteral("hello"));
  // A text the owner writes is not a change made through the field.
  const int before = changes;
  controller.setText(QStringLiteral("from the owner"));
  EXPECT_EQ(editor->field()->toPlainText(), QStringLiteral("from the owner"));
  EXPECT_EQ(changes, before);
  // Nor one of the same length, which only the changed middle tells apart.
  controller.setText(QStringLiteral("from the OWNER"));
  EXPECT_EQ(editor->field()->toPlainText(), QStringLiteral("from the OWNER"));
  EXPECT_EQ(changes, before);
  w.type(QStringLiteral("!"));
  EXPECT_EQ(changes, before + 1);
}

// The box of the pixels of `image` that differ from its top left pixel.
QRect inkBox(const QImage& image) {
  const QRgb paper = image.pixel(0, 0);
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != paper) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(TextEditorTest, ThePlaceholderStartsWhereTheFirstLineOfTextWould) {
  TextEditorConfig c = body();
  c.placeholder = QStringLiteral("Start writing…");
  c.topPadding = 44;  // a note's room under its floating header
  TextEditor* editor = w.add(c, {0, 0, 360, 200});
  const QRect hint = inkBox(editor->field()->viewport()->grab().toImage());
  ASSERT_TRUE(hint.isValid()) << "the placeholder shows";
  // Set by the owner, so that no caret shows in the pictures.
  controller.setText(QStringLiteral("Start writing"));
  w.env.pump(20);
  const QRect text = inkBox(editor->field()->viewport()->grab().toImage());
  ASSERT_TRUE(text.isValid());
  EXPECT_GE(hint.top(), 44) << "below the header's room";
  EXPECT_NEAR(hint.left(), text.left(), 1) << "at the text's side padding";
  EXPECT_NEAR(hint.top(), text.top(), 1) << "on the first line's place";
  controller.setText(QString());
  w.env.pump(20);
  EXPECT_EQ(inkBox(editor->field()->viewport()->grab().toImage()), hint) << "back when the text is gone";
}

TEST_F(TextEditorTest, EnterActionSubmitsKeepsFocusAndTheOwnerContinuesTheList) {
  TextEditorConfig c = body();
  c.growWithContent = true;
  c.action = QStringLiteral("enter");
  QStringList submitted;
  c.onSubmitted = [&](const QString& text) {
    submitted << text;
    // As a task cell does: continue the list, else a plain line break.
    const int caret = controller.value().selection.extent;
    if (auto next = typing_rules::listContinuationOnEnter(text, caret))
      controller.setValue({next->text, ui::TextSelection::collapsed(next->caret), {}});
    else
      controller.setValue(
          {text.left(caret) + u'\n' + text.mid(caret), ui::TextSelection::collapsed(caret + 1), {}});
  };
  TextEditor* editor = w.add(c, {0, 0, 360, 120});
  w.click(editor);
  w.type(QStringLiteral("- milk"));
  w.key(Qt::Key_Return);
  EXPECT_EQ(submitted, QStringList{QStringLiteral("- milk")});
  EXPECT_TRUE(handle->hasFocus());
  w.type(QStringLiteral("eggs"));
  EXPECT_EQ(controller.text(), QStringLiteral("- milk\n- eggs"));
  w.key(Qt::Key_Return);
  w.key(Qt::Key_Return);  // the empty item ends the list
  EXPECT_EQ(controller.text(), QStringLiteral("- milk\n- eggs\n"));
  EXPECT_EQ(editor->field()->textCursor().position(), 14);
}

TEST_F(TextEditorTest, SingleLineSubmitsEndsEditingAndTakesNoLineBreak) {
  TextEditorConfig c = body();
  c.singleLine = true;
  QString submitted;
  c.onSubmitted = [&](const QString& text) { submitted = text; };
  TextEditor* editor = w.add(c, {0, 0, 360, 30});
  w.click(editor);
  w.type(QStringLiteral("title"));
  editor->field()->insertPlainText(QStringLiteral(" one\ntwo"));
  EXPECT_EQ(controller.text(), QStringLiteral("title onetwo"));
  w.key(Qt::Key_Return);
  EXPECT_EQ(submitted, QStringLiteral("title onetwo"));
  EXPECT_FALSE(handle->hasFocus());
}

TEST_F(TextEditorTest, FindMarksThroughTheHandleColourTheLines) {
  controller.setContent(QStringLiteral("one two\ntwo"), {});
  w.add(body(), {0, 0, 360, 200});
  handle->setFindMarks({{4, 7}, {8, 11}}, 1);
  EXPECT_EQ(editor_test::formatsOf(handle->editor(), 0), (QStringList{"4+3 #73ffd60a"}));
  EXPECT_EQ(editor_test::formatsOf(handle->editor(), 1), (QStringList{"0+3 #e6ffb300"}));
  handle->clearFindMarks();
  EXPECT_TRUE(editor_test::formatsOf(handle->editor(), 0).isEmpty());
}

// While no formats are wanted a typed letter leaves its line's formats alone: highlighting it again would
// compare each of its characters' formats. Once some are wanted, an edited line is highlighted again.
TEST_F(TextEditorTest, AnEditedLineIsHighlightedAgainOnlyWhileFormatsAreWanted) {
  controller.setContent(QStringLiteral("one two\ntwo"), {});
  TextEditor* editor = w.add(body(), {0, 0, 360, 200});
  w.click(editor);
  const QTextDocument* doc = editor->field()->document();
  const auto highlights = [&] {
    std::vector<const QTextBlockUserData*> applied;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
      applied.push_back(block.userData());
    return applied;
  };
  const auto before = highlights();
  w.type(QStringLiteral("x"));
  ASSERT_NE(controller.text(), QStringLiteral("one two\ntwo"));
  EXPECT_EQ(highlights(), before);

  handle->setFindMarks({{0, 3}}, 0);
  const auto marked = highlights();
  w.type(QStringLiteral("y"));
  EXPECT_NE(highlights(), marked);

  handle->clearFindMarks();
  const auto cleared = highlights();
  w.type(QStringLiteral("z"));
  EXPECT_EQ(highlights(), cleared);
}

TEST_F(TextEditorTest, AnUnboundHandleDoesNothingAndASharedHandleFollowsTheNewestEditor) {
  auto loose = std::make_shared<EditorHandle>();
  loose->focus();
  loose->undo();
  loose->setFindMarks({{0, 1}}, 0);
  EXPECT_FALSE(loose->hasFocus());
  EXPECT_EQ(loose->topOfOffset(0), std::nullopt);
  EXPECT_EQ(loose->caretRect(), std::nullopt);

  TextEditor* first = w.add(body(), {0, 0, 360, 100});
  StyledTextController other;
  TextEditorConfig second = body();
  second.controller = &other;
  TextEditor* newest = w.add(second, {0, 100, 360, 100});
  EXPECT_EQ(handle->editor(), newest);
  delete first;
  EXPECT_EQ(handle->editor(), newest);
  delete newest;
  EXPECT_EQ(handle->editor(), nullptr);
}

TEST_F(TextEditorTest, TapToEditIgnoresTapsUntilBegunAndTurnsPassiveOnBlur) {
  controller.setText(QStringLiteral("cell"));
  TextEditorConfig c = body();
  c.tapToEdit = true;
  TextEditor* editor = w.add(c, {0, 0, 360, 60});
  w.click(editor);
  EXPECT_FALSE(handle->hasFocus());
  EXPECT_TRUE(editor->isPassive());
  handle->beginEditing();
  w.env.pump(20);
  EXPECT_TRUE(handle->hasFocus());
  w.type(QStringLiteral("s"));
  EXPECT_EQ(controller.text().size(), 5);
  handle->blur();
  w.env.pump(20);
  EXPECT_TRUE(editor->isPassive());

  StyledTextController fixed;
  TextEditorConfig ro = body();
  ro.controller = &fixed;
  ro.handle = std::make_shared<EditorHandle>();
  ro.tapToEdit = true;
  ro.readOnly = true;
  w.add(ro, {0, 100, 360, 60});
  ro.handle->beginEditing();
  w.env.pump(20);
  EXPECT_FALSE(ro.handle->hasFocus());
}

TEST_F(TextEditorTest, AShortMouseTapOutsideDismissesAfterTwoFrames) {
  TextEditorConfig c = body();
  c.dismissOnTapOutside = true;
  TextEditor* editor = w.add(c, {0, 0, 360, 100});
  w.click(editor);
  ASSERT_TRUE(handle->hasFocus());
  // A press that travels more than 18 is a drag, not a tap.
  auto mouse = w.window.mouse();
  mouse.down({100, 200});
  mouse.moveTo({130, 200});
  mouse.up();
  w.env.pump(100);
  EXPECT_TRUE(handle->hasFocus());
  // A touch tap outside counts only with dismissOnTouchOutside.
  auto finger = w.window.finger(1);
  finger.down({100, 200});
  finger.up();
  w.env.pump(100);
  EXPECT_TRUE(handle->hasFocus());
  w.window.click({100, 200});
  w.env.pump(100);
  EXPECT_FALSE(handle->hasFocus());
}

// A finger's tap on the text leaves the caret's handle under it; a key or a mouse press takes the handles
// away, and so does the field's losing the focus. A press on a handle that stands below an entry that
// ends on a tap outside is the entry's own.
TEST_F(TextEditorTest, AFingerShowsTheSelectionHandlesUntilAKeyAMouseOrTheFocusTakesThemAway) {
  controller.setText(QStringLiteral("one two three\nfour five"));
  TextEditorConfig c = body();
  c.dismissOnTapOutside = true;
  c.dismissOnTouchOutside = true;
  // The caret's handle hangs below the field's bottom edge.
  TextEditor* editor = w.add(c, {0, 0, 360, 60});
  SelectionHandleControls& controls = editor->selectionHandles()->controls();
  // A second tap soon after the first may select a word: any handle counts.
  const auto anyHandle = [&]() -> QWidget* {
    for (HandleType type : {HandleType::Collapsed, HandleType::Left, HandleType::Right})
      if (QWidget* drawn = controls.handle(type)) return drawn;
    return nullptr;
  };
  const auto fingerTap = [&](QPointF at) {
    auto finger = w.window.finger(1);
    finger.down(at);
    finger.up();
    w.env.pump(50);
  };
  fingerTap({60, 40});
  ASSERT_TRUE(handle->hasFocus());
  QWidget* caretHandle = controls.handle(HandleType::Collapsed);
  ASSERT_NE(caretHandle, nullptr) << "the caret's handle";
  const QPointF tip = w.root->mapFromGlobal(handle->caretRect()->bottomLeft());
  EXPECT_EQ(caretHandle->pos(), (tip - QPointF(24, -4)).toPoint()) << "centred under the caret";

  w.key(Qt::Key_Right);
  EXPECT_EQ(anyHandle(), nullptr) << "a key";
  fingerTap({60, 40});
  ASSERT_NE(anyHandle(), nullptr);
  auto finger = w.window.finger(2);
  finger.down(QPointF(anyHandle()->geometry().center()));
  finger.up();
  w.env.pump(100);
  EXPECT_TRUE(handle->hasFocus()) << "a tap on the handle is no tap outside";
  EXPECT_NE(anyHandle(), nullptr);
  w.click(editor);
  EXPECT_EQ(anyHandle(), nullptr) << "a mouse";
  fingerTap({200, 40});
  ASSERT_NE(anyHandle(), nullptr);
  handle->blur();
  w.env.pump(20);
  EXPECT_EQ(anyHandle(), nullptr) << "the focus went";
}

TEST_F(TextEditorTest, TheFocusedEditorIsPublishedAndClearedByItsOwnLossOrDisposal) {
  StyledTextController other;
  TextEditorConfig second = body();
  second.controller = &other;
  second.handle = std::make_shared<EditorHandle>();
  TextEditor* a = w.add(body(), {0, 0, 360, 100});
  TextEditor* b = w.add(second, {0, 100, 360, 100});
  w.click(a);
  EXPECT_EQ(EditorFocus::current().value(), a);
  w.click(b);
  EXPECT_EQ(EditorFocus::current().value(), b);
  EXPECT_EQ(EditorFocus::caretContext(), b);
  delete b;
  EXPECT_EQ(EditorFocus::current().value(), nullptr);

  // A plain Qt entry with the focus is still where the caret is.
  auto* line = new QLineEdit(w.root);
  line->setGeometry(0, 200, 200, 30);
  line->show();
  line->setFocus();
  w.env.pump(20);
  EXPECT_EQ(EditorFocus::caretContext(), line);
  line->clearFocus();
  w.env.pump(20);
  EXPECT_EQ(EditorFocus::caretContext(), nullptr);
}

TEST_F(TextEditorTest, EveryLineHasOneHeightSoOffsetsMeasureByLines) {
  controller.setContent(QStringLiteral("plain\nbig heading\nlast"),
                        StyleSpan::parseList(uR"([{"s":6,"e":17,"sz":"l"}])"));
  TextEditorConfig c = body();
  c.textColor = Qt::black;
  TextEditor* editor = w.add(c, {0, 0, 360, 200});
  const double line = 15 * 1.4;
  ASSERT_TRUE(handle->topOfOffset(0).has_value());
  EXPECT_NEAR(*handle->topOfOffset(0), 30, 0.5);  // the top padding
  EXPECT_NEAR(*handle->topOfOffset(6), 30 + line, 0.5);
  EXPECT_NEAR(*handle->topOfOffset(18), 30 + 2 * line, 0.5);
  const int length = int(controller.text().size());
  EXPECT_NEAR(*handle->topOfOffset(length), 30 + 2 * line, 0.5);
  EXPECT_EQ(handle->topOfOffset(length + 1), std::nullopt);
  EXPECT_EQ(handle->topOfOffset(-1), std::nullopt);
  // The painted ink of the heading stays inside its own line.
  const QImage shot = editor->grab().toImage();
  const auto inkIn = [&](double top, double bottom) {
    int dark = 0;
    for (int y = int(top); y < int(bottom); ++y)
      for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
    return dark;
  };
  EXPECT_GT(inkIn(30 + line, 30 + 2 * line), 0);
  EXPECT_EQ(inkIn(30 + 3 * line, 200), 0);
  // No focus, no caret rectangle, even with a selection shown.
  controller.setSelection({0, 3});
  EXPECT_EQ(handle->caretRect(), std::nullopt);
}

// A font given to the document lays all of its text out again: shown again, a body keeps what it has laid
// out, and only a font that differs reaches the document.
TEST_F(TextEditorTest, ShowingABodyAgainKeepsItsLayoutAndAChangedFontReachesTheDocument) {
  QString text;
  for (int k = 0; k < 2000; ++k)
    text += QStringLiteral("line %1 of a body too long to lay out at once\n").arg(k);
  controller.setContent(text, {});
  TextEditor* editor = w.add(body(), {0, 0, 360, 200});
  const auto* layout = dynamic_cast<const BodyLayout*>(editor->field()->document()->documentLayout());
  ASSERT_NE(layout, nullptr);
  const int laid = layout->laidOutBlocks();
  ASSERT_GT(laid, 0);
  ASSERT_FALSE(layout->isComplete());
  editor->hide();
  editor->show();
  EXPECT_EQ(layout->laidOutBlocks(), laid);
  TextEditorConfig bigger = body();
  bigger.fontSize = 20;
  editor->setConfig(bigger);
  EXPECT_EQ(editor->field()->document()->defaultFont().pixelSize(), 20);
  EXPECT_EQ(layout->laidOutBlocks(), 0) << "laid out again in the new font";
}

TEST_F(TextEditorTest, RevealAndFingerScrollingStayInsideTheExtent) {
  QString text;
  for (int k = 0; k < 80; ++k) text += QStringLiteral("line %1\n").arg(k);
  controller.setContent(text, {});
  std::vector<double> reports;
  TextEditorConfig c = body();
  c.onScrolled = [&](double y) { reports.push_back(y); };
  TextEditor* editor = w.add(c, {0, 0, 360, 200});
  const int offset = int(text.indexOf(QStringLiteral("line 40")));
  handle->revealOffset(offset);
  w.env.pump(400);
  const double viewport = editor->field()->viewport()->height();
  EXPECT_NEAR(editor->scrollOffset(), *handle->topOfOffset(offset) - 0.33 * viewport, 1.5);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), editor->scrollOffset());
  // A finger moving down shows earlier text and stops at the start.
  const double before = editor->scrollOffset();
  handle->dragScroll(50);
  EXPECT_NEAR(editor->scrollOffset(), before - 50, 1);
  handle->dragScroll(1e6);
  EXPECT_EQ(editor->scrollOffset(), 0);
  handle->dragScroll(-1e6);
  EXPECT_EQ(editor->scrollOffset(), editor->maxScrollExtent());
  // A fling upwards moves towards the start.
  handle->flingScroll(2000);
  w.env.pump(1000);
  EXPECT_LT(editor->scrollOffset(), editor->maxScrollExtent());
}

TEST_F(TextEditorTest, AGrowingEntryReportsItsHeightAndGrowsWithItsLines) {
  TextEntryConfig c;
  c.controller = &controller;
  c.minLines = 1;
  c.maxLines = 4;
  auto* entry = new TextEntry(c, w.root);
  entry->setGeometry(0, 0, 300, 100);
  entry->show();
  w.env.pump(50);
  const text_entry::Metrics m = text_entry::metricsOf({});
  EXPECT_NEAR(entry->boxHeight(), m.line() + 4, 1);  // one line (of a space) + 4
  w.click(entry->editor());
  w.type(QStringLiteral("a"));
  w.key(Qt::Key_Return);
  w.type(QStringLiteral("b"));
  w.key(Qt::Key_Return);
  w.type(QStringLiteral("c"));
  w.env.pump(50);
  EXPECT_NEAR(entry->boxHeight(), 3 * m.line() + 4, 3);
  for (int k = 0; k < 5; ++k) {
    w.key(Qt::Key_Return);
    w.type(QStringLiteral("d"));
  }
  w.env.pump(50);
  EXPECT_NEAR(entry->boxHeight(), 4 * m.line() + 4, 0.01);
}

TEST_F(TextEditorTest, ADecimalEntryDropsWhatIsNoNumber) {
  TextEntryConfig c;
  c.controller = &controller;
  c.decimal = true;
  QStringList seen;
  c.onChanged = [&](const QString& text) { seen << text; };
  auto* entry = new TextEntry(c, w.root);
  entry->setGeometry(0, 0, 200, 30);
  entry->show();
  w.env.pump(50);
  w.click(entry->editor());
  w.type(QStringLiteral("12a.5.1"));
  EXPECT_EQ(controller.text(), QStringLiteral("12.51"));
  EXPECT_EQ(entry->editor()->field()->toPlainText(), QStringLiteral("12.51"));
  EXPECT_EQ(entry->editor()->field()->textCursor().position(), 5);
  EXPECT_EQ(seen.back(), QStringLiteral("12.51"));
}

}  // namespace
