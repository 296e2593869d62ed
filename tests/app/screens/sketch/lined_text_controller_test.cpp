// The editor of page text boxes: markup in and out, the style picked at a
// caret, headings over whole lines, and the dock's formatting commands.
#include <gtest/gtest.h>

#include "screens/sketch/canvas/lined_text_controller.h"

namespace {

// Types (or pastes) text at the caret, leaving the caret after it.
void type(LinedTextController& c, const QString& typed) {
  // Hands over the whole new text and caret, as an edit in a field does, so the controller has to
  // find out by itself what was inserted. The selection should be collapsed: selected text would
  // not be replaced.
  const int at = c.value().selection.start();
  QString text = c.text();
  text.insert(at, typed);
  c.setValue({text, ui::TextSelection::collapsed(at + int(typed.size())), {}});
}

void backspace(LinedTextController& c) {
  // Needs a caret past 0, as the character before it is removed.
  const int at = c.value().selection.start();
  QString text = c.text();
  text.remove(at - 1, 1);
  c.setValue({text, ui::TextSelection::collapsed(at - 1), {}});
}

void caretAt(LinedTextController& c, int at) { c.setSelection(ui::TextSelection::collapsed(at)); }

void select(LinedTextController& c, int from, int to) { c.setSelection({from, to}); }

// The attributes of the character at position at.
StyleSpan at(const LinedTextController& c, int position) {
  // Runs are half open: a run from 0 to 4 covers positions 0 to 3. A position outside the runs
  // gets a default span, which is plain.
  for (const StyleSpan& run : c.spans)
    if (run.s <= position && position < run.e) return run;
  return StyleSpan();
}

TEST(LinedTextController, APickAtTheCaretStylesWhatIsTypedNext) {
  // Each case plays its steps on a fresh controller and then looks at a single character, so probe
  // must lie in the text that was typed last.
  struct Case {
    const char* why;
    std::function<void(LinedTextController&)> steps;
    QString text;
    int probe;  // a position of the typed text
    bool bold;
    bool italic;
    std::optional<QString> color;
  };
  const Case cases[] = {
      {"bold, then typing",
       [](auto& c) {
         c.toggle(u"b");
         type(c, "ab");
       },
       "ab",
       1,
       true,
       false,
       {}},
      {"bold twice: off again",
       [](auto& c) {
         c.toggle(u"b");
         c.toggle(u"b");
         type(c, "ab");
       },
       "ab",
       0,
       false,
       false,
       {}},
      {"bold, italic and a colour add up",
       [](auto& c) {
         c.toggle(u"b");
         c.toggle(u"i");
         c.setTextColor(QStringLiteral("E5484D"));
         type(c, "x");
       },
       "x", 0, true, true, QStringLiteral("E5484D")},
      {"bold, a click elsewhere, typing: plain",
       [](auto& c) {
         // Typing leaves the caret at 5. Bold is picked there but nothing is typed, and the move
         // to 2 drops the pick, so the Z goes in plain.
         type(c, "hello");
         caretAt(c, 5);
         c.toggle(u"b");
         caretAt(c, 2);
         type(c, "Z");
       },
       "heZllo",
       2,
       false,
       false,
       {}},
      {"a paste takes the pending style",
       [](auto& c) {
         c.setTextColor(QStringLiteral("0047AB"));
         type(c, "pasted words");
       },
       "pasted words", 7, false, false, QStringLiteral("0047AB")},
  };
  for (const Case& c : cases) {
    LinedTextController controller;
    // An empty text with the caret at 0, because the steps insert at the start of the selection
    // and need a valid one.
    controller.setValue({QString(), ui::TextSelection::collapsed(0), {}});
    c.steps(controller);
    EXPECT_EQ(controller.text(), c.text) << c.why;
    const StyleSpan got = at(controller, c.probe);
    EXPECT_EQ(got.b, c.bold) << c.why;
    EXPECT_EQ(got.i, c.italic) << c.why;
    EXPECT_EQ(got.col, c.color) << c.why;
  }
}

TEST(LinedTextController, APickStartsFromTheRunBeforeTheCaretUnlessCleared) {
  LinedTextController c;
  c.loadMarkdown(u"**bold**");
  // The caret stands just after the bold run, which ends at 4. The pending style begins as a copy
  // of that run, so the colour is added to the bold instead of replacing it.
  caretAt(c, 4);
  c.setTextColor(QStringLiteral("E5484D"));
  EXPECT_TRUE(c.currentAttrs().b);
  type(c, "er");
  EXPECT_TRUE(at(c, 5).b);
  EXPECT_EQ(at(c, 5).col, QStringLiteral("E5484D"));

  LinedTextController cleared;
  cleared.loadMarkdown(u"**bold**");
  caretAt(cleared, 4);
  // Here the pending style is empty but present, and that is different from none: without it the
  // typed text could take on the bold of the run before it.
  cleared.clearAll();
  type(cleared, "er");
  EXPECT_TRUE(at(cleared, 3).b);
  EXPECT_FALSE(at(cleared, 4).b) << "cleared at the caret, though the bold run ends there";
  EXPECT_TRUE(at(cleared, 4).isPlain());
}

TEST(LinedTextController, OnlyAPureInsertionAtTheCaretTakesThePendingStyle) {
  LinedTextController c;
  c.loadMarkdown(u"abc");
  caretAt(c, 3);
  c.toggle(u"b");
  // With only a caret, a toggle changes no span; it waits as a pending style for the next edit.
  ASSERT_TRUE(c.pendingStyle());
  backspace(c);
  EXPECT_FALSE(c.pendingStyle()) << "a deletion drops it";
  EXPECT_TRUE(c.spans.empty()) << "and styles nothing";

  // A replacement of a range is no insertion at the caret either.
  caretAt(c, 1);
  c.toggle(u"i");
  // The text was "ab" with the caret at 1. The b has gone and XYZ has come, so although the text
  // grew behind the caret this is not a pure insertion.
  c.setValue({QStringLiteral("aXYZ"), ui::TextSelection::collapsed(4), {}});
  EXPECT_FALSE(c.pendingStyle());
  EXPECT_TRUE(c.spans.empty());

  // The caret moving away drops it; staying keeps it.
  caretAt(c, 2);
  c.toggle(u"u");
  // Setting the same caret again must count as no move; otherwise a repeated selection notice
  // would lose the pick.
  caretAt(c, 2);
  EXPECT_TRUE(c.pendingStyle());
  caretAt(c, 3);
  EXPECT_FALSE(c.pendingStyle());
}

TEST(LinedTextController, HeadingsCoverWholeLines) {
  struct Case {
    const char* why;
    QString markup;
    ui::TextSelection selection;
    QStringList keys;  // pressed in order
    QString written;
  };
  // A heading is a size together with bold, over the whole line whatever the selection covers.
  // That is why the second press also removes bold set by hand: the runs do not tell the two
  // apart. A selection that is only partly a heading is completed, not cleared.
  const Case cases[] = {
      {"the caret inside a line", "one\ntwo", {5, 5}, {"l"}, "one\n{{l|**two**}}"},
      {"pressed again: cleared", "one\ntwo", {5, 5}, {"l", "l"}, "one\ntwo"},
      {"clearing also takes hand-set bold", "**one**", {1, 1}, {"l", "l"}, "one"},
      {"another size replaces it", "{{l|**one**}}", {1, 1}, {"m"}, "{{m|**one**}}"},
      {"a selection over two lines, one a heading",
       "{{l|**one**}}\ntwo",
       {1, 5},
       {"l"},
       "{{l|**one**}}\n{{l|**two**}}"},
  };
  for (const Case& c : cases) {
    LinedTextController controller;
    controller.loadMarkdown(c.markup);
    controller.setSelection(c.selection);
    // The selection is set once, so each key press must leave it usable for the next.
    for (const QString& key : c.keys) controller.heading(key);
    EXPECT_EQ(controller.toMarkdown(), c.written) << c.why;
  }

  // On an empty line the heading waits for what is typed, and pressing it
  // again there keeps it.
  LinedTextController c;
  c.loadMarkdown(u"one\n");
  // Position 4 is behind the line break, on an empty line with no characters to carry a span, so
  // the heading can only be held as a pending style.
  caretAt(c, 4);
  c.heading(QStringLiteral("m"));
  c.heading(QStringLiteral("m"));
  type(c, "Sub");
  EXPECT_EQ(c.toMarkdown(), QStringLiteral("one\n{{m|**Sub**}}"));
}

TEST(LinedTextController, DockCommandsOnARange) {
  LinedTextController c;
  // Only positions 2 and 3 are bold, so the range is mixed. A toggle turns an attribute off only
  // when the whole range already has it.
  c.loadMarkdown(u"ab**cd**");
  select(c, 0, 4);
  c.toggle(u"b");
  EXPECT_EQ(c.toMarkdown(), QStringLiteral("**abcd**")) << "partly bold turns fully bold";
  c.toggle(u"b");
  EXPECT_EQ(c.toMarkdown(), QStringLiteral("abcd")) << "fully bold turns plain";
  c.toggle(u"u");
  // Undoes the underline set by the line before, which shows that both keys act on one attribute.
  c.toggle(u"x");
  EXPECT_EQ(c.toMarkdown(), QStringLiteral("abcd")) << "u and any other key both toggle underline";
  c.toggle(u"x");
  EXPECT_EQ(c.toMarkdown(), QStringLiteral("__abcd__"));
  c.setFont(QStringLiteral("kalam"));
  c.setSize(QStringLiteral("l"));
  // The size is written before the font, whichever was set first.
  EXPECT_EQ(c.toMarkdown(), QStringLiteral("{{l,kalam|__abcd__}}"));
  // These two are the defaults, so they leave no markup behind and the braces disappear.
  c.setFont(QStringLiteral("sans"));
  c.setSize(QStringLiteral("s"));
  EXPECT_EQ(c.toMarkdown(), QStringLiteral("__abcd__"));
  c.setHighlight(QStringLiteral("FFD60A"));
  // Takes away the highlight and the underline together, leaving only the text.
  c.clearAll();
  EXPECT_EQ(c.toMarkdown(), QStringLiteral("abcd"));

  // With no selection at all nothing is styled, and clearing makes a plain
  // pending style at the end.
  c.setSelection({-1, -1});
  c.toggle(u"b");
  c.heading(QStringLiteral("l"));
  EXPECT_TRUE(c.spans.empty());
  EXPECT_FALSE(c.pendingStyle());
  c.clearAll();
  ASSERT_TRUE(c.pendingStyle());
  EXPECT_TRUE(c.pendingStyle()->isPlain());
}

TEST(LinedTextController, MarkupRoundTripsAndRendersByTheLinedRules) {
  LinedTextController c;
  // Other spellings are accepted on reading than are written: ## comes back as size l with bold,
  // and kalam,m comes back as m,kalam.
  c.loadMarkdown(u"## Title\n- a *b* {{c=E5484D|c}}\n{{kalam,m|d}}");
  EXPECT_EQ(c.text(), QStringLiteral("Title\n- a b c\nd"));
  EXPECT_EQ(c.toMarkdown(), QStringLiteral("{{l|**Title**}}\n- a *b* {{c=E5484D|c}}\n{{m,kalam|d}}"));
  LinedTextController again;
  // What was written must read back to the same text and runs, so saving a box again does not
  // change it.
  again.loadMarkdown(c.toMarkdown());
  EXPECT_EQ(again.text(), c.text());
  EXPECT_EQ(again.spans.size(), c.spans.size());
  for (size_t k = 0; k < c.spans.size(); ++k) EXPECT_TRUE(again.spans[k].sameAttrs(c.spans[k]));

  c.configure(QColor(0x112233), 50);
  const ui::RichSpan span = c.buildTextSpan({}, false);
  // The hyphen is only drawn as a bullet. One character stands for one, so positions in the shown
  // text still match those in the edited text.
  EXPECT_EQ(span.plainText(), QStringLiteral("Title\n\u2022 a b c\nd"));
  // The base style holds the colour and the size of plain text; the runs below it override these
  // where they differ, as the title does with 46 instead of 31.
  ASSERT_TRUE(span.style && span.style->color && span.style->size);
  EXPECT_EQ(*span.style->color, QColor(0x112233));
  EXPECT_EQ(*span.style->size, 31);  // 0.62 × 50
  ASSERT_FALSE(span.children.empty());
  EXPECT_EQ(span.children[0].text, QStringLiteral("Title"));
  EXPECT_EQ(span.children[0].style->weight, QFont::Bold);
  EXPECT_EQ(span.children[0].style->size, 46);  // 0.92 × 50
  const LinedSpan lined = c.linedSpan();
  // The last run is the d, whose key kalam has become the name of the font family.
  EXPECT_EQ(lined.formats.last().format.fontFamilies().toStringList(), QStringList{QStringLiteral("Kalam")});
}

}  // namespace
