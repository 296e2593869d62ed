#pragma once
// The small kit the sketchpad's panels are built from: the card that holds a
// panel, the segmented control and the menu row.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <functional>
#include <optional>

#include "ui/controls.h"
#include "ui/pressable.h"
#include "ui/view.h"

class QPainter;

namespace sketch_panels {

inline constexpr int kWideCard = 576;
inline constexpr int kNarrowCard = 288;
inline constexpr int kTwoColumns = 575;
inline constexpr int kSegHeight = 38;
inline constexpr int kRowHeight = 44;

// A wide card is 576 when the room allows it; otherwise the card is at most 288.
int cardWidth(int available, bool wide = true);

// The panels' icon font at a pixel size.
QFont iconFont(int pixels);

// Hides a panel and deletes it after the event that may be running inside it: a row's press can close its
// own panel.
void retire(QWidget* panel);

// The small pattern of a paper kind (0 blank .. 5 ruled grid) on a 9-unit grid centred in `size`.
void paintPaperThumb(QPainter& p, const QSizeF& size, int kind, const QColor& lines);

// A panel in a scroll view of its own over `screen`, so that a panel taller than the room it is given
// scrolls. The panel tells its height for a width (heightForWidth).
void holdScrolled(QWidget* panel, QWidget* screen);
// Places the scroll view of a held panel over `box`, in the screen's coordinates, above its siblings.
void placeScrolled(QWidget* panel, const QRect& box);
// Hides a held panel and lets it go with its scroll view once the event that may be running inside it
// is over: a row's press can close its own panel.
void retireScrolled(QWidget* panel);
// Deletes a held panel and its scroll view now.
void deleteScrolled(QWidget* panel);
// Grows a panel just opened (held or not) out of the last press.
void popOut(QWidget* panel);

}  // namespace sketch_panels

// A track of equal segments with a highlight on the selected one; a click on any segment, the selected one
// too, tells its index.
class SketchSeg : public ui::View {
 public:
  struct Item {
    QString label;
    std::optional<char16_t> icon;
  };
  SketchSeg(QList<Item> items, int selected, std::function<void(int)> onChanged, QWidget* parent = nullptr);
  int selected() const { return selected_; }
  void setSelected(int index);
  int count() const { return int(items_.size()); }
  // The segment's box in this view.
  QRectF segmentRect(int index) const;
  QSize sizeHint() const override { return {240, sketch_panels::kSegHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;

 private:
  QList<Item> items_;
  int selected_;
  QList<ui::Pressable*> hits_;
};

// A slider 32 high with a thin track from a minimum to a maximum. It shows its value clamped into the range,
// reports every move and, when let go, the end.
class SketchPanelSlider : public ui::View {
 public:
  SketchPanelSlider(double min, double max, double value, std::function<void(double)> onChanged,
                    std::function<void(double)> onChangeEnd = {}, QWidget* parent = nullptr);
  void setRange(double min, double max);
  void setValue(double value);
  double value() const { return value_; }
  double min() const { return min_; }
  double max() const { return max_; }
  // Where a value stands along the track, in this view's coordinates.
  double xOf(double value) const;
  QSize sizeHint() const override { return {200, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void report(double x);
  double min_, max_, value_;
  std::function<void(double)> onChanged_;
  std::function<void(double)> onChangeEnd_;
};

// The header row of a panel behind the settings: a back chevron and the title; a click on it goes back.
class SketchPanelHeaderRow : public ui::Pressable {
 public:
  SketchPanelHeaderRow(QString title, QString tooltip, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
};

// The round "Close" button at the end of a panel's header row.
class SketchPanelCloseButton : public ui::Button {
 public:
  explicit SketchPanelCloseButton(QWidget* parent = nullptr);

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override;
};

// A menu row: an icon, a label and, at its end, a muted value and a chevron.
class SketchNavRow : public ui::Pressable {
 public:
  SketchNavRow(char16_t icon, QString label, std::function<void()> onTap, QString value = {},
               QWidget* parent = nullptr);
  const QString& label() const { return label_; }
  const QString& value() const { return value_; }
  void setDanger(bool danger) { danger_ = danger; }
  // A plain menu row: no chevron at its end.
  void setChevron(bool shown) { chevron_ = shown; }
  QSize sizeHint() const override { return {280, sketch_panels::kRowHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char16_t icon_;
  QString label_;
  QString value_;
  bool danger_ = false;
  bool chevron_ = true;
};
