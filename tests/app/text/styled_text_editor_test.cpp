// The styled text controller bound to a Qt editor: typed text reaches the
// controller through the formatters, code changes reach the editor, and the
// spans and find marks colour the editor's lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "qt_printers.h"
#include "text/controllers/sentence_case_formatter.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_edit_binding.h"

namespace {

using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

class StyledTextEditorTest : public ::testing::Test {
 protected:
  void bind(const char* text, const char* spans) {
    controller.setContent(QString::fromUtf8(text), StyleSpan::parseList(QString::fromUtf8(spans)));
    editor = new QPlainTextEdit;
    binding = new ui::TextEditBinding(editor, &controller);
    window = std::make_unique<TestWindow>(QSize(320, 200), editor);
    editor->setFocus();
  }

  void moveCursorTo(int position) {
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(position);
    editor->setTextCursor(cursor);
  }

  // The overlay formats of a line as (start, length, bold, background).
  QStringList formatsOf(int line) const {
    QStringList out;
    const QTextBlock block = editor->document()->findBlockByNumber(line);
    for (const auto& range : block.layout()->formats()) {
      out << QStringLiteral("%1+%2%3%4")
                 .arg(range.start)
                 .arg(range.length)
                 .arg(range.format.fontWeight() == QFont::Bold ? QStringLiteral(" bold") : QString())
                 .arg(range.format.hasProperty(QTextFormat::BackgroundBrush)
                          ? u' ' + range.format.background().color().name(QColor::HexArgb)
                          : QString());
    }
    return out;
  }

  UiEnvironment env;
  StyledTextController controller;  // outlives the editor, which the window owns
  QPlainTextEdit* editor = nullptr;
  ui::TextEditBinding* binding = nullptr;
  std::unique_ptr<TestWindow> window;
};

TEST_F(StyledTextEditorTest, TypedTextMovesTheSpansAndIsRendered) {
  bind("abc\nxyz", R"([{"s":0,"e":3,"b":1}])");
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("abc\nxyz"));
  EXPECT_EQ(formatsOf(0), (QStringList{"0+3 bold"}));
  moveCursorTo(3);
  window->type(QStringLiteral("d"));
  EXPECT_EQ(controller.text(), QStringLiteral("abcd\nxyz"));
  EXPECT_EQ(StyleSpan::encodeList(controller.spans), QStringLiteral(R"([{"s":0,"e":4,"b":1}])"));
  EXPECT_EQ(controller.value().selection, ui::TextSelection::collapsed(4));
  EXPECT_EQ(formatsOf(0), (QStringList{"0+4 bold"}));
  window->key(Qt::Key_Return);
  EXPECT_EQ(controller.text(), QStringLiteral("abcd\n\nxyz"));
}

TEST_F(StyledTextEditorTest, CommandsAndFindMarksReachTheEditorLines) {
  bind("one\ntwo", "");
  controller.toggleAttr({4, 7}, u"b");
  EXPECT_EQ(formatsOf(1), (QStringList{"0+3 bold"}));
  controller.setFindMarks({{0, 3}}, 0);
  EXPECT_EQ(formatsOf(0), (QStringList{"0+3 #e6ffb300"}));
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("one\ntwo"));
}

// Only lines whose formats changed are highlighted again: a line break moves
// the lines below, whose formats must move with them, and a span command on
// a far line reaches it.
TEST_F(StyledTextEditorTest, LinesMovedOrRestyledKeepTheirFormats) {
  bind("aa\nbold\ncc\ndd", R"([{"s":3,"e":7,"b":1}])");
  moveCursorTo(1);
  window->key(Qt::Key_Return);
  EXPECT_EQ(controller.text(), QStringLiteral("a\na\nbold\ncc\ndd"));
  EXPECT_TRUE(formatsOf(1).isEmpty());
  EXPECT_EQ(formatsOf(2), (QStringList{"0+4 bold"}));
  window->key(Qt::Key_Backspace);
  EXPECT_EQ(formatsOf(1), (QStringList{"0+4 bold"}));
  controller.toggleAttr({11, 13}, u"b");
  EXPECT_EQ(formatsOf(3), (QStringList{"0+2 bold"}));
  controller.clearStyle({0, 13});
  EXPECT_TRUE(formatsOf(1).isEmpty());
  EXPECT_TRUE(formatsOf(3).isEmpty());
}

// A listener that marks every "ab" again as the text changes, as find does while a note is typed in:
// the marks of every line, moved or not, are the ones of the text now, and each line holds its own.
TEST_F(StyledTextEditorTest, FindMarksSetFromWithinAChangeReachEveryLine) {
  QStringList lines;
  for (int i = 0; i < 20; ++i) lines << (i % 3 ? QStringLiteral("ab cd") : QStringLiteral("plain"));
  bind(lines.join(u'\n').toUtf8().constData(), R"([{"s":6,"e":8,"b":1}])");
  QString marked;
  const auto markAll = [this, &marked] {
    if (controller.text() == marked) return;
    marked = controller.text();
    std::vector<styled_text::FindRange> marks;
    for (qsizetype at = controller.text().indexOf(u"ab"); at >= 0;
         at = controller.text().indexOf(u"ab", at + 1))
      marks.push_back({int(at), int(at) + 2});
    controller.setFindMarks(std::move(marks), 0);
  };
  Subscription marking = controller.listen(markAll);
  markAll();
  const auto expectEveryLineMarked = [this](const char* step) {
    SCOPED_TRACE(step);
    for (int line = 0; line < editor->document()->blockCount(); ++line) {
      const QString text = editor->document()->findBlockByNumber(line).text();
      const qsizetype at = text.indexOf(u"ab");
      EXPECT_EQ(at >= 0, !formatsOf(line).isEmpty()) << "line " << line << ": " << text.toStdString();
      if (at >= 0) {
        EXPECT_TRUE(formatsOf(line).join(u' ').contains(QString::number(at) + u'+')) << "line " << line;
      }
    }
  };
  expectEveryLineMarked("at the start");
  moveCursorTo(0);
  window->type(QStringLiteral("ab"));
  expectEveryLineMarked("typed at the top");
  moveCursorTo(int(controller.text().size()));
  window->key(Qt::Key_Return);
  window->type(QStringLiteral("xab"));
  expectEveryLineMarked("typed at the end");
  moveCursorTo(8);
  window->key(Qt::Key_Backspace);
  expectEveryLineMarked("a letter of a mark deleted");
  moveCursorTo(int(editor->document()->findBlockByNumber(4).position()));
  window->type(QStringLiteral("z"));
  expectEveryLineMarked("typed before a mark on its line");
  // A bold span only moves with a letter typed before it on its line.
  marking.cancel();
  controller.clearFindMarks();
  controller.setContent(QStringLiteral("plain\nab cd\nplain"),
                        StyleSpan::parseList(QStringLiteral(R"([{"s":6,"e":8,"b":1}])")));
  EXPECT_EQ(formatsOf(1), (QStringList{"0+2 bold"}));
  moveCursorTo(6);
  window->type(QStringLiteral("q"));
  EXPECT_EQ(formatsOf(1), (QStringList{"1+2 bold"}));
}

// A letter typed next to the same letter is placed where it was typed, not where a compare of the texts
// would put it: typed before a bold "a" it stays outside the bold run, and typed at the start of a line
// before an "a" it opens the sentence.
TEST_F(StyledTextEditorTest, ALetterTypedBesideTheSameLetterIsPlacedWhereTyped) {
  bind("aab\nag", R"([{"s":1,"e":2,"b":1}])");
  binding->addFormatter(std::make_unique<OverridableSentenceCaseFormatter>());
  moveCursorTo(1);
  window->type(QStringLiteral("a"));
  EXPECT_EQ(controller.text(), QStringLiteral("aaab\nag"));
  EXPECT_EQ(StyleSpan::encodeList(controller.spans), QStringLiteral(R"([{"s":2,"e":3,"b":1}])"));
  EXPECT_EQ(formatsOf(0), (QStringList{"2+1 bold"}));
  moveCursorTo(5);
  window->type(QStringLiteral("a"));
  EXPECT_EQ(controller.text(), QStringLiteral("aaab\nAag"));
  EXPECT_EQ(editor->toPlainText(), controller.text());
  EXPECT_EQ(editor->textCursor().position(), 6);
  // The capital goes with its typing's undo step; the run stays on its letter.
  editor->undo();
  EXPECT_EQ(controller.text(), QStringLiteral("aaab\nag"));
  EXPECT_EQ(StyleSpan::encodeList(controller.spans), QStringLiteral(R"([{"s":2,"e":3,"b":1}])"));
}

// An input method's composing text reaches the controller when it is committed, and moves the spans
// after it; the composing text in between is the editor's own.
TEST_F(StyledTextEditorTest, ComposedTextIsCommittedIntoTheControllerAndMovesTheSpans) {
  bind("ab cd", R"([{"s":3,"e":5,"b":1}])");
  moveCursorTo(2);
  QInputMethodEvent composing(QStringLiteral("xy"), {});
  QApplication::sendEvent(editor, &composing);
  EXPECT_EQ(controller.text(), QStringLiteral("ab cd"));
  EXPECT_EQ(StyleSpan::encodeList(controller.spans), QStringLiteral(R"([{"s":3,"e":5,"b":1}])"));
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u00e9t\u00e9"));
  QApplication::sendEvent(editor, &commit);
  EXPECT_EQ(controller.text(), QStringLiteral("ab\u00e9t\u00e9 cd"));
  EXPECT_EQ(controller.value().selection, ui::TextSelection::collapsed(5));
  EXPECT_EQ(StyleSpan::encodeList(controller.spans), QStringLiteral(R"([{"s":6,"e":8,"b":1}])"));
  EXPECT_EQ(formatsOf(0), (QStringList{"6+2 bold"}));
  editor->undo();
  EXPECT_EQ(controller.text(), QStringLiteral("ab cd"));
  EXPECT_EQ(formatsOf(0), (QStringList{"3+2 bold"}));
}

// Typed letters, the capital that opens a sentence and a Backspace reach the controller as splices of its
// own buffer, not as a new copy of the text each; the editor and the controller agree after each, the spans
// move, the deleted capital is not put back, and undo takes the typing back.
TEST_F(StyledTextEditorTest, TypingAndBackspaceSpliceTheControllersOwnBuffer) {
  bind("one. two", R"([{"s":5,"e":8,"b":1}])");
  binding->addFormatter(std::make_unique<OverridableSentenceCaseFormatter>());
  moveCursorTo(8);
  window->type(QStringLiteral("s"));
  // The first letter may grow the buffer the loaded text came in; the typing after it fits.
  const QChar* buffer = controller.text().constData();
  struct Step {
    const char* why;
    int caret;  // -1: where the last step left it
    int key;    // 0: the letter
    const char* letter;
    const char* text;
    const char* spans;
  };
  const Step steps[] = {
      {"a letter in the bold word", 7, 0, "x", "one. twxos", R"([{"s":5,"e":10,"b":1}])"},
      {"a capital opening the sentence", 5, 0, "a", "one. Atwxos", R"([{"s":6,"e":11,"b":1}])"},
      {"the capital deleted", -1, Qt::Key_Backspace, "", "one. twxos", R"([{"s":5,"e":10,"b":1}])"},
      {"the letter typed again stays small", -1, 0, "a", "one. atwxos", R"([{"s":6,"e":11,"b":1}])"},
      {"a letter in the first word", 1, 0, "z", "ozne. atwxos", R"([{"s":7,"e":12,"b":1}])"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    if (step.caret >= 0) moveCursorTo(step.caret);
    if (step.key)
      window->key(Qt::Key(step.key));
    else
      window->type(QString::fromUtf8(step.letter));
    EXPECT_EQ(controller.text(), QString::fromUtf8(step.text));
    EXPECT_EQ(editor->toPlainText(), controller.text());
    EXPECT_EQ(StyleSpan::encodeList(controller.spans), QString::fromUtf8(step.spans));
    EXPECT_EQ(controller.text().constData(), buffer);
  }
  EXPECT_EQ(formatsOf(0), (QStringList{"7+5 bold"}));
  while (editor->document()->isUndoAvailable()) editor->undo();
  EXPECT_EQ(controller.text(), QStringLiteral("one. two"));
  EXPECT_EQ(StyleSpan::encodeList(controller.spans), QStringLiteral(R"([{"s":5,"e":8,"b":1}])"));
}

TEST_F(StyledTextEditorTest, TextSetInCodeIsWrittenIntoTheEditor) {
  bind("hello", R"([{"s":0,"e":5,"i":1}])");
  controller.setValue({QStringLiteral("hello world"), ui::TextSelection::collapsed(11), {}});
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("hello world"));
  EXPECT_EQ(editor->textCursor().position(), 11);
  EXPECT_EQ(StyleSpan::encodeList(controller.spans), QStringLiteral(R"([{"s":0,"e":11,"i":1}])"));
}

TEST_F(StyledTextEditorTest, SentenceCasingOfTypedTextIsUndoneWithTheTyping) {
  bind("", "");
  binding->addFormatter(std::make_unique<OverridableSentenceCaseFormatter>());
  window->type(QStringLiteral("hi. there"));
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hi. There"));
  EXPECT_EQ(controller.text(), QStringLiteral("Hi. There"));
  EXPECT_EQ(editor->textCursor().position(), 9);
  // The capitals are part of the typing's undo step: undo never shows a
  // small letter that was not on screen.
  editor->undo();
  EXPECT_EQ(editor->toPlainText(), QString());
  EXPECT_EQ(controller.text(), QString());
}

// Keys sent to the editor: a letter is typed, '<' and '>' move the caret, '{' selects a letter to the
// left, '|' breaks the line and '#' deletes back.
void play(QWidget* editor, const char* keys) {
  for (const char* k = keys; *k; ++k) {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
    switch (*k) {
      case '<':
        key = Qt::Key_Left;
        break;
      case '>':
        key = Qt::Key_Right;
        break;
      case '{':
        key = Qt::Key_Left, modifiers = Qt::ShiftModifier;
        break;
      case '|':
        key = Qt::Key_Return, text = QStringLiteral("\r");
        break;
      case '#':
        key = Qt::Key_Backspace;
        break;
      default:
        key = QChar(*k).toUpper().unicode(), text = QString(QChar(*k));
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(editor, &release);
  }
}

// The texts an editor shows as it is undone step by step, the last one first: the stretch around the
// typing and the length.
QStringList undoneTexts(QPlainTextEdit* editor) {
  const auto shown = [editor] {
    const QString text = editor->toPlainText();
    return QStringLiteral("%1 (%2)").arg(text.mid(9'995, 30)).arg(text.size());
  };
  QStringList texts{shown()};
  for (int k = 0; k < 50 && editor->document()->isUndoAvailable(); ++k) {
    editor->undo();
    texts << shown();
  }
  return texts;
}

// Typing in the middle of a long paragraph is undone in the steps the editor's own typing makes: letters
// typed one after another are one step, which ends where the caret left the typing, a line was broken,
// text was deleted or a selection typed over.
TEST_F(StyledTextEditorTest, TypingInALongParagraphIsUndoneInTheEditorsOwnSteps) {
  const QByteArray paragraph = ui::test_kit::unbrokenText(20'000).toUtf8();
  const char* const scripts[] = {
      "one two three", "ab<>cd", "ab<<cd", "ab|12", "abc#de", "abc{{x y", "a b|12#3<<4",
  };
  for (const char* keys : scripts) {
    bind(paragraph.constData(), "");
    binding->addFormatter(std::make_unique<OverridableSentenceCaseFormatter>());
    moveCursorTo(10'000);
    QPlainTextEdit own;
    own.setPlainText(QString::fromUtf8(paragraph));
    QTextCursor cursor = own.textCursor();
    cursor.setPosition(10'000);
    own.setTextCursor(cursor);
    play(editor, keys);
    play(&own, keys);
    ASSERT_TRUE(controller.text() == own.toPlainText()) << keys;
    EXPECT_EQ(undoneTexts(editor), undoneTexts(&own)) << keys;
    EXPECT_TRUE(controller.text() == QString::fromUtf8(paragraph)) << keys;
    window.reset();
  }
}

// Deletions reach the formatter too: a deleted capital is not put back.
TEST_F(StyledTextEditorTest, DeletedCapitalStaysSmallWhenRetyped) {
  bind("", "");
  binding->addFormatter(std::make_unique<OverridableSentenceCaseFormatter>());
  window->type(QStringLiteral("ok. w"));
  EXPECT_EQ(controller.text(), QStringLiteral("Ok. W"));
  window->key(Qt::Key_Backspace);
  window->type(QStringLiteral("w"));
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("Ok. w"));
  EXPECT_EQ(controller.text(), QStringLiteral("Ok. w"));
}

// A paste passes the formatters untouched and moves the spans like typing.
TEST_F(StyledTextEditorTest, PastedTextFollowsTheEditRule) {
  bind("ab", R"([{"s":0,"e":2,"u":1}])");
  binding->addFormatter(std::make_unique<SentenceCaseFormatter>());
  moveCursorTo(0);
  editor->insertPlainText(QStringLiteral("xy "));
  EXPECT_EQ(controller.text(), QStringLiteral("xy ab"));
  EXPECT_EQ(StyleSpan::encodeList(controller.spans), QStringLiteral(R"([{"s":3,"e":5,"u":1}])"));
}

}  // namespace
