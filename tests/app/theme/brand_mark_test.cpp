// The word-mark as painted in a dark and a light theme, and the shown size
// that the scale report publishes after the frame.
#include "theme/brand_mark.h"

#include <gtest/gtest.h>

#include "theme/app_theme.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

constexpr double kSize = 100;  // a box of 487 × 90, drawn 7.7 px down

// The theme's own background with one word-mark at the top left.
QWidget* markOn(AppThemeKey key) {
  auto* page = new Backdrop(*AppTheme::backgroundColor(key));
  ui::Theme::provide(page, AppTheme::data(key));
  auto* mark = new BrandMark(kSize, page);
  mark->setGeometry(QRect(QPoint(0, 0), mark->sizeHint()));
  return page;
}

// Pixels in `rows` of the image that differ clearly from the background.
int inkIn(const QImage& image, int fromRow, int toRow, QColor background) {
  int count = 0;
  for (int y = fromRow; y < toRow; ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.lightness() - background.lightness()) > 60) ++count;
    }
  return count;
}

TEST(BrandMarkTest, PaintsTheImageOfTheThemesBrightness) {
  UiEnvironment env;
  struct Row {
    AppThemeKey key;
    const char* png;
    bool lightInk;
  };
  for (const Row& row : {Row{AppThemeKey::standardDark, "brand_mark_dark.png", true},
                         Row{AppThemeKey::standardLight, "brand_mark_light.png", false}}) {
    SCOPED_TRACE(row.png);
    TestWindow window(QSize(500, 110), markOn(row.key));
    window.savePng(QString::fromLatin1(row.png));
    const QImage image = window.grab();
    const QColor background = *AppTheme::backgroundColor(row.key);
    // The mark is moved down: nothing above its drop, letters below it, nothing below the box.
    EXPECT_EQ(inkIn(image, 0, 7, background), 0);
    EXPECT_GT(inkIn(image, 8, 98, background), 2000);
    EXPECT_EQ(inkIn(image, 99, 110, background), 0);
    // Letters stand out the right way on the theme's background.
    const QColor centre = image.pixelColor(30, 50);
    int darker = 0, lighter = 0;
    for (int y = 8; y < 98; ++y)
      for (int x = 0; x < 490; ++x) {
        const int d = image.pixelColor(x, y).lightness() - background.lightness();
        if (d > 60) ++lighter;
        if (d < -60) ++darker;
      }
    EXPECT_EQ(lighter > 0, row.lightInk) << centre.name().toStdString();
    EXPECT_EQ(darker > 0, !row.lightInk);
  }
}

TEST(BrandMarkTest, BoxAndLabel) {
  BrandMark mark(20);
  EXPECT_EQ(BrandMark::boxOf(20), QSizeF(4.23828125 * 18 * 1.15, 18));
  EXPECT_EQ(mark.sizeHint(), QSize(88, 18));
  EXPECT_EQ(mark.accessibleName(), QStringLiteral("Marrowleaf"));
}

// A child of a fixed natural size.
class Sized : public QWidget {
 public:
  explicit Sized(QSize natural) : natural_(natural) {}
  QSize sizeHint() const override { return natural_; }

 private:
  QSize natural_;
};

TEST(BrandMarkTest, ScaleReportPublishesTheFitAfterTheFrame) {
  struct Row {
    QSize child;
    double shown;
    const char* why;
  };
  const Row rows[] = {
      {{400, 30}, 10.0, "twice as wide as the space"},
      {{150, 30}, 20.0, "fits"},
      {{100, 120}, 10.0, "twice as tall"},
      {{800, 120}, 5.0, "four times as wide and twice as tall: the width decides"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    UiEnvironment env;
    BrandMark::resetForTests();
    auto* report = new BrandMarkScaleReport(20, nullptr, new Sized(row.child));
    TestWindow window(QSize(200, 60), report);
    report->setGeometry(0, 0, 200, 60);
    EXPECT_EQ(BrandMark::shownSize().value(), 20.0);  // never during layout
    env.pump(50);
    EXPECT_DOUBLE_EQ(BrandMark::shownSize().value(), row.shown);
  }
  BrandMark::resetForTests();
}

}  // namespace
