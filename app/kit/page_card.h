// The look of the application's list pages: the page palette of a theme or a
// tile window, the page background, cards, section headers, icon boxes, pills,
// result boxes, the list padding that centres a column, and the segmented tabs
// with their draggable thumb.
#pragma once

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "kit/glass.h"
#include "theme/app_theme.h"
#include "ui/animation.h"
#include "ui/box_decoration.h"
#include "ui/pressable.h"
#include "ui/theme.h"
#include "ui/view.h"

struct PagePalette {
  QColor hairline, page, card, ink;
  bool glass = false;
  QColor muted;
  std::vector<GlassShadow> shadows;
  bool operator==(const PagePalette& other) const {
    return hairline == other.hairline && page == other.page && card == other.card && ink == other.ink &&
           glass == other.glass && muted == other.muted;
  }
};

namespace page_card {

PagePalette pagePalette(AppThemeKey key);
PagePalette windowPagePalette(AppThemeKey key, std::optional<QColor> tile);
// max(12, (width − 760) / 2) at each side, 12 above and 32 below: a column at most 760 wide.
QMarginsF pageListPadding(double width);
// The glass gradient of cards and result boxes, top left to bottom right.
ui::LinearGradient glassGradient();

}  // namespace page_card

// A small label pill: 11 px bold text on a fill of radius 6.
class PagePill : public QWidget {
 public:
  PagePill(QString text, QColor ink, QColor fill, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor ink_, fill_;
};

// The page behind the cards: for a glass palette the frosted backdrop under the page colour. Without a
// child it is the bottom layer of a page that lays its own views over it.
class PageBackground : public ui::View {
 public:
  PageBackground(AppThemeKey key, PagePalette palette, QWidget* child, QWidget* parent = nullptr);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PagePalette palette_;
  QWidget* frost_ = nullptr;
  QWidget* fill_ = nullptr;
  QWidget* child_ = nullptr;
};

// A card of radius 24 with a hairline outline, filled with the card colour or frosted.
class PageCard : public ui::Pressable {
 public:
  static constexpr double kRadius = 24;
  PageCard(PagePalette palette, QWidget* child, QMarginsF padding = {16, 16, 16, 16},
           QWidget* parent = nullptr);
  std::function<void()> onLongPress;
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PagePalette palette_;
  QWidget* child_;
  QMarginsF padding_;
};

class PageSectionHeader : public ui::View {
 public:
  explicit PageSectionHeader(QString title, std::optional<int> count = std::nullopt,
                             QWidget* trailing = nullptr, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // The title as drawn: upper-cased in a theme with the style.
  QString shownTitle() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  std::optional<int> count_;
  QWidget* trailing_;
};

class PageIconBox : public QWidget {
 public:
  PageIconBox(QString icon, QColor color, double size, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
  QColor color_;
  double size_;
};

// The rounded box of search results and notification cards.
class ResultBox : public ui::View {
 public:
  static constexpr double kRadius = 18;
  ResultBox(AppThemeKey key, QWidget* child, bool blur, QWidget* parent = nullptr);
  std::optional<QColor> fill;
  std::optional<ui::LinearGradient> gradient;
  std::optional<QColor> hairlineColor;
  // Frosted in Glassy Sea, and in any theme while a wallpaper is set.
  static bool blurs(AppThemeKey key);
  static QColor hairline(const ui::Theme& theme);
  static QColor veil(const ui::Theme& theme);
  // The decoration as painted: glass when neither fill nor gradient is given in Glassy Sea.
  ui::BoxDecoration decoration() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AppThemeKey key_;
  QWidget* child_;
  QWidget* frost_ = nullptr;
  // The decoration as last painted, kept until the box's size or look changes: a list of boxes that
  // repaints whole (a scroll, rows added below) copies each instead of filling a rounded clip.
  QImage picture_;
  ui::BoxDecoration pictureLook_;
};

// The drag of the segmented tabs' thumb: where it stands, which tab it nears,
// and where a release or a fling lands.
class SegmentedDrag {
 public:
  static constexpr double kFlingVelocity = 350;  // px/s; faster is a fling
  SegmentedDrag(int count, int selected, double segmentWidth)
      : count_(count), selected_(selected), w_(segmentWidth) {}
  int nearest(double x) const;
  bool isDragging() const { return position_.has_value(); }
  std::optional<double> position() const { return position_; }
  void start();
  // True when the nearest tab changed (a selection click).
  bool update(double dx);
  // The tab to report, if it differs from the selected one.
  std::optional<int> end(double velocity);
  void cancel() { position_.reset(); }

 private:
  int count_, selected_;
  double w_;
  std::optional<double> position_;
};

class PageSegmentedTabs : public ui::View {
 public:
  struct Tab {
    QString label;
    int count = -1;  // negative: no number
  };
  PageSegmentedTabs(PagePalette palette, std::vector<Tab> tabs, int selected, QWidget* parent = nullptr);
  std::function<void(int)> onSelect;
  // Played on every selection click of a drag.
  std::function<void()> onHaptic;
  void setSelected(int selected);
  QSize sizeHint() const override;
  // The label a tab shows.
  QString labelOf(int index) const;
  double segmentWidth() const;
  double thumbLeft() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF inner() const;
  PagePalette palette_;
  std::vector<Tab> tabs_;
  int selected_;
  std::optional<SegmentedDrag> drag_;
  ui::AnimationController thumb_{280};
  double thumbFrom_ = 0, thumbTo_ = 0;
};
