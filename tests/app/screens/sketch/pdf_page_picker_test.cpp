// The PDF page picker in a real window over a ten-page PDF: the selection by
// taps, by the buttons and by typed ranges, the answer it closes with, the
// thumbnails from the render cache; and the reading and writing of ranges.
#include "screens/sketch/pdf/pdf_page_picker.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLineEdit>

#include "pdf_maker.h"
#include "service_test.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/test_kit/ui_test_kit.h"
#include "until.h"

namespace {

using pdf_page_picker::formatPageRanges;
using pdf_page_picker::parsePageRanges;

QSet<int> pagesOf(std::initializer_list<int> pages) { return QSet<int>(pages); }

// Every text is read against a ten-page document. Two kinds of result must stay apart: a readable
// text that names no existing page gives an empty set, while an unreadable one gives nullopt.
TEST(PdfPageRanges, TextsReadAsPagesTable) {
  struct Case {
    const char* text;
    std::optional<QSet<int>> expected;
  };
  // A reversed range is put in order, a missing end means the first or the last page, and an end
  // past the document is cut to it, so 5-200 gives 5 to 10. A number too big to convert makes the
  // whole text unreadable, even as a range's end.
  const std::vector<Case> cases{
      {"8, 3-1", pagesOf({1, 2, 3, 8})},
      {"1 - 3", pagesOf({1, 2, 3})},
      {"1;2 3", pagesOf({1, 2, 3})},
      {"\u20134", pagesOf({1, 2, 3, 4})},
      {"7-", pagesOf({7, 8, 9, 10})},
      {"-", pagesOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
      {"5-200", pagesOf({5, 6, 7, 8, 9, 10})},
      {"0x3, +4", pagesOf({3, 4})},
      {"0", QSet<int>()},
      {"99", QSet<int>()},
      {"abc", std::nullopt},
      {"2, x", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1-99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePageRanges(QString::fromUtf8(c.text), 10), c.expected) << c.text;
  // A QSet has no order, so the pages must be sorted before runs are joined: 8, 1, 3, 2 becomes
  // 1-3, 8. Two neighbours already count as a run.
  EXPECT_EQ(formatPageRanges(pagesOf({8, 1, 3, 2})), "1-3, 8");
  EXPECT_EQ(formatPageRanges(pagesOf({4, 5})), "4-5");
  EXPECT_EQ(formatPageRanges(QSet<int>()), "");
}

class PdfPagePickerTest : public ServiceTest {
 protected:
  PdfPagePickerTest() {
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 900));
    QList<QSizeF> pages;
    // Index 4 is page 5, the one landscape page, which the thumbnail test compares with page 1.
    for (int i = 0; i < 10; ++i) pages.append(i == 4 ? QSizeF(842, 595) : QSizeF(595, 842));
    auto opened = settle(pdf_js_io::openPdf(pdf_maker::makePdf(pages)));
    EXPECT_TRUE(opened->succeeded());
    doc = opened->value.value_or(PdfJsDocPtr());
    // The key must be the one open() hands to the picker, kMedia.
    PdfCache::adopt(kMedia, doc);
  }
  ~PdfPagePickerTest() override {
    // Members are destroyed only after this body, so the window is reset by hand to take its
    // widgets down before the cache is cleared.
    window.reset();
    PdfCache::resetForTests();
  }

  void open() {
    // Watched, not settled: the task ends only when the dialog closes, and the tests act in
    // between.
    answer = watch(pdf_page_picker::pickPdfPages(window->widget(), doc, kMedia));
    env.settle();
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* p = dynamic_cast<PdfPagePicker*>(w)) picker = p;
    ASSERT_TRUE(picker);
  }
  // The click goes to a window position, so the widget has to be in view and uncovered.
  void press(QWidget* widget) {
    window->click(widget->mapTo(window->widget(), widget->rect().center()));
    env.settle();
  }
  // Takes a page number from 1, and gives null when the picker has no cell for that page.
  PdfPageCell* cell(int page) const {
    for (PdfPageCell* c : picker->cells())
      if (c->page() == page) return c;
    return nullptr;
  }
  void type(const QString& text) {
    picker->rangesField()->selectAll();
    picker->rangesField()->setFocus();
    // The old text is selected by now, so typing replaces it; with nothing to type, Backspace
    // deletes it.
    if (text.isEmpty())
      window->key(Qt::Key_Backspace);
    else
      window->type(text);
    env.settle();
  }
  // Renders run on a worker thread: this waits up to 10 s of real time.
  bool until(const std::function<bool()>& done) {
    // The leading :: is needed because this member hides the free function of the same name.
    return ::until(done, 10'000, [this] {
      advance(0);
      env.pump(16);
      eventsTurn();
    });
  }
  QString importLabel() const { return picker->importButton()->text(); }

  static inline const QString kMedia = QStringLiteral("pdf-ten");
  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  PdfJsDocPtr doc;
  PdfPagePicker* picker = nullptr;
  // The outer result tells whether the picker has closed; the inner optional is nullopt for a
  // cancel and otherwise holds the chosen pages.
  std::shared_ptr<TaskOutcome<std::optional<QList<int>>>> answer;
};

TEST_F(PdfPagePickerTest, ClearThenTapsWriteTheRangesAndImportAnswersThePagesInOrder) {
  open();
  EXPECT_EQ(picker->statusText(), "10 pages · 10 selected");
  // The field is empty both with all pages selected and with none, so the labels are checked too.
  EXPECT_EQ(picker->rangesField()->text(), "");
  EXPECT_EQ(importLabel(), "Import all");
  EXPECT_EQ(picker->allButton()->text(), "Clear");
  EXPECT_EQ(picker->allButton()->look().iconFamily, icons::family()) << "its check box is of the icon face";

  press(picker->allButton());
  EXPECT_TRUE(picker->selection().isEmpty());
  EXPECT_FALSE(picker->importButton()->isEnabled());
  EXPECT_EQ(importLabel(), "Import");
  EXPECT_EQ(picker->rangesField()->text(), "");
  EXPECT_EQ(picker->allButton()->text(), "Select all");

  // Page 8 is tapped first so that the answer 1, 2, 3, 8 proves page order, not tap order.
  for (const int page : {8, 1, 2, 3}) {
    ASSERT_TRUE(cell(page)) << "every row of ten pages is in view";
    press(cell(page));
  }
  EXPECT_EQ(picker->rangesField()->text(), "1-3, 8");
  EXPECT_EQ(importLabel(), "Import 4 pages");
  EXPECT_TRUE(cell(2)->selected());
  EXPECT_FALSE(cell(4)->selected());
  press(cell(2));
  EXPECT_EQ(picker->rangesField()->text(), "1, 3, 8") << "a second tap takes the page out";
  press(cell(2));

  press(picker->importButton());
  ASSERT_TRUE(answer->succeeded());
  EXPECT_EQ(*answer->value, std::optional<QList<int>>(QList<int>{1, 2, 3, 8}));
}

TEST_F(PdfPagePickerTest, TypedRangesSelectAndUnreadableOnesKeepTheSelection) {
  open();
  type("8, 3-1");
  EXPECT_EQ(picker->selection(), pagesOf({1, 2, 3, 8}));
  EXPECT_FALSE(picker->invalid());
  EXPECT_EQ(picker->rangesField()->text(), "8, 3-1") << "the field keeps what was typed";
  type("abc");
  EXPECT_TRUE(picker->invalid());
  EXPECT_EQ(picker->selection(), pagesOf({1, 2, 3, 8}));
  type("");
  EXPECT_FALSE(picker->invalid()) << "an emptied field hides the error";
  EXPECT_EQ(picker->selection(), pagesOf({1, 2, 3, 8}));
  type("2, x");
  EXPECT_TRUE(picker->invalid());
  EXPECT_EQ(picker->selection(), pagesOf({2})) << "each keystroke reads the field: \"2,\" came before the x";
  // The first 9 selects page 9; the second makes 99, which is readable but past the end, so the
  // selection empties without an error.
  type("99");
  EXPECT_TRUE(picker->selection().isEmpty());
  EXPECT_FALSE(picker->invalid());
  EXPECT_FALSE(picker->importButton()->isEnabled());
  press(picker->importButton());
  EXPECT_FALSE(answer->done) << "a disabled import answers nothing";
  window->click({3, 3});
  env.settle();
  ASSERT_TRUE(answer->succeeded());
  EXPECT_EQ(*answer->value, std::nullopt) << "a tap beside the dialog cancels";
}

TEST_F(PdfPagePickerTest, CellsShowTheirThumbnailsOnSheetsOfThePagesProportions) {
  open();
  // Checked first, as the wait below dereferences both cells on each turn.
  ASSERT_TRUE(cell(5) && cell(1));
  EXPECT_TRUE(until([&] { return cell(1)->hasThumbnail() && cell(5)->hasThumbnail(); }));
  // The aspect is height over width: about 1.415 for a portrait page and 0.707 for the landscape
  // one.
  EXPECT_NEAR(cell(1)->aspect(), 842.0 / 595, 0.01);
  EXPECT_NEAR(cell(5)->aspect(), 595.0 / 842, 0.01) << "the landscape page";
}

}  // namespace
