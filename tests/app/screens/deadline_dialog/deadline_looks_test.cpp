// The schedule dialog's looks in the light and dark themes, captured and
// checked by their pixels: the glow over the section revealed on opening and
// the shades over the body's scrolled-away edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "built_paths.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "theme/app_theme.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

int channelDistance(const QColor& a, const QColor& b) {
  return std::max(
      {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

std::string argb(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

class DeadlineLooksTest : public ::testing::TestWithParam<AppThemeKey> {
 protected:
  DeadlineLooksTest() : theme(AppTheme::data(GetParam())) { ui::Theme::provide(window.widget(), theme); }

  DeadlineDialog* show(const QHash<QString, QString>& fields, std::optional<DeadlineFocus> focus,
                       int height) {
    DeadlineEnv e;
    e.connected = [] { return false; };
    e.account = [] { return std::optional<QString>(); };
    e.noEmailFor = [](const QString&, const QString&) { return false; };
    e.setNoEmailFor = [](const QString&, const QString&) {};
    e.calendarDefaults = [] { return std::optional<QList<ReminderSpec>>(); };
    e.calendarLink = [](const QString&, const QString&, bool) { return std::optional<QString>(); };
    dialog = new DeadlineDialog({"doc", "t1", fields, false}, focus, e);
    closed.emplace(ui::openModalCard(window.widget(), dialog));
    dialog->setGeometry(100, 10, DeadlineDialog::kMaxWidth, height);
    dialog->revealFocus();
    return dialog;
  }
  QString themeName() const { return GetParam() == AppThemeKey::standardDark ? "dark" : "light"; }
  // The colour at a point of a widget, in a capture of the window.
  QColor at(const QImage& image, const QWidget* on, QPointF point) const {
    const QPointF p = on->mapTo(window.widget(), point.toPoint()) * image.devicePixelRatio();
    return image.pixelColor(int(p.x()), int(p.y()));
  }

  ui::test_kit::UiEnvironment env;
  std::shared_ptr<const ui::Theme> theme;
  ui::test_kit::TestWindow window{QSize(700, 1000)};
  DeadlineDialog* dialog = nullptr;
  std::optional<ui::RouteFuture> closed;
};

// The glow lies over the whole card when the section is all of the card, else
// over the section's rows inset 6 px; it holds at full strength from 15 % to
// 55 % of its 1400 ms and is gone when they end.
TEST_P(DeadlineLooksTest, TheRevealedSectionGlowsInThePrimaryColour) {
  struct Case {
    const char* name;
    DeadlineFocus focus;
    bool wholeCard;
  };
  const QList<Case> cases = {
      {"when", DeadlineFocus::when, false},
      {"repeat", DeadlineFocus::repeat, false},
      {"reminders", DeadlineFocus::reminders, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show({{"deadline", "2026-03-05T09:00"}, {"dur", "30"}, {"repeat", "weekly"}, {"reminder", "10"}}, c.focus,
         980);
    env.pump(400);
    deadline_rows::SectionCard* card = dialog->revealedCard();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->glowing());
    const QImage during = window.grab();
    EXPECT_TRUE(window.savePng(built_paths::of(QEN_CAPTURE_DIR) + "/schedule_glow_" + c.name + "_" +
                               themeName() + ".png"));
    env.pump(1400);
    EXPECT_FALSE(card->glowing());
    const QImage after = window.grab();

    const QRectF box = card->sectionBox();
    EXPECT_EQ(box == QRectF(card->rect()), c.wholeCard);
    const QColor primary = theme->colors.primary;
    // Inside the glow's box, at its left edge where no row draws.
    const QPointF inside(box.left() + 3, box.center().y());
    const QColor bare = at(after, card, inside);
    const QColor glowing = ui::alphaBlend(ui::atOpacity(primary, 0.14), bare);
    EXPECT_LE(channelDistance(at(during, card, inside), glowing), 2)
        << argb(at(during, card, inside)) << " want " << argb(glowing);
    if (!c.wholeCard) {
      // The card's margin beside the inset, and the card's other rows, stay bare.
      const QPointF margin(2, box.center().y());
      EXPECT_LE(channelDistance(at(during, card, margin), at(after, card, margin)), 1);
      const QPointF otherRow(box.left() + 3, box.top() > 8 ? box.top() - 6 : box.bottom() + 6);
      EXPECT_LE(channelDistance(at(during, card, otherRow), at(after, card, otherRow)), 1);
    }
    dialog->close();
    env.pump(400);
  }
}

// A section below the visible part is first scrolled to the middle, and glows once it is there.
TEST_P(DeadlineLooksTest, ASectionOutOfSightIsScrolledInBeforeItGlows) {
  show({{"deadline", "2026-03-05T09:00"}, {"dur", "30"}, {"reminder", "10,60"}}, DeadlineFocus::reminders,
       360);
  env.pump(600);
  deadline_rows::SectionCard* card = dialog->revealedCard();
  ASSERT_TRUE(card);
  ui::ScrollView* scroll = dialog->body();
  ASSERT_GT(scroll->pixels(), 0);
  const double top = card->y() - scroll->pixels();
  EXPECT_GE(top, 0);
  EXPECT_LE(top + card->height(), scroll->height());
  EXPECT_TRUE(card->glowing());
  EXPECT_TRUE(dialog->shadeTop());
}

// A shade darkens the body's top only once it is scrolled away from the top,
// and its bottom only while more lies below.
TEST_P(DeadlineLooksTest, ShadesLieOverTheScrolledAwayEdges) {
  show({{"deadline", "2026-03-05T09:00"}, {"dur", "30"}, {"reminder", "10,60"}}, std::nullopt, 420);
  env.pump(400);
  ui::ScrollView* scroll = dialog->body();
  ASSERT_GT(scroll->metrics().maxExtent, 40) << "the body must scroll " << scroll->height() << " "
                                             << dialog->height() << " " << scroll->content()->height();
  const auto look = [&](const QImage& image) {
    // In the margin left of the cards: the dialog's own fill, shaded or not.
    const QColor bare = at(image, scroll, {6, scroll->height() / 2.0});
    // 12 % at the edge, fading over 10 px: the edge row's centre lies half a pixel in.
    const QColor shaded = ui::alphaBlend(ui::atOpacity(theme->colors.shadow, 0.12 * 0.95), bare);
    const QColor top = at(image, scroll, {6, 0});
    const QColor bottom = at(image, scroll, {6, scroll->height() - 1.0});
    return std::tuple{bare, shaded, top, bottom};
  };

  EXPECT_FALSE(dialog->shadeTop());
  EXPECT_TRUE(dialog->shadeBottom());
  const QImage atTop = window.grab();
  EXPECT_TRUE(
      window.savePng(built_paths::of(QEN_CAPTURE_DIR) + "/schedule_shades_top_" + themeName() + ".png"));
  {
    const auto [bare, shaded, top, bottom] = look(atTop);
    ASSERT_GE(channelDistance(bare, shaded), 2) << "the shade must show against " << argb(bare);
    EXPECT_LE(channelDistance(top, bare), 1) << argb(top);
    EXPECT_LE(channelDistance(bottom, shaded), 1) << argb(bottom) << " want " << argb(shaded);
  }

  scroll->jumpTo(scroll->metrics().maxExtent);
  env.pump(400);
  EXPECT_TRUE(dialog->shadeTop());
  EXPECT_FALSE(dialog->shadeBottom());
  const QImage atEnd = window.grab();
  EXPECT_TRUE(
      window.savePng(built_paths::of(QEN_CAPTURE_DIR) + "/schedule_shades_end_" + themeName() + ".png"));
  {
    const auto [bare, shaded, top, bottom] = look(atEnd);
    EXPECT_LE(channelDistance(top, shaded), 1) << argb(top) << " want " << argb(shaded);
    EXPECT_LE(channelDistance(bottom, bare), 1) << argb(bottom);
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, DeadlineLooksTest,
                         ::testing::Values(AppThemeKey::standardLight, AppThemeKey::standardDark),
                         [](const auto& info) {
                           return std::string(info.param == AppThemeKey::standardDark ? "Dark" : "Light");
                         });

}  // namespace
