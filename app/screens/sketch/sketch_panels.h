#pragma once
// The small kit the sketchpad's panels are built from: the card that holds a
// panel, the segmented control and the menu row.
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "ui/pressable.h"
#include "ui/view.h"

namespace sketch_panels {

inline constexpr int kWideCard = 576;
inline constexpr int kNarrowCard = 288;
inline constexpr int kTwoColumns = 575;
inline constexpr int kSegHeight = 38;
inline constexpr int kRowHeight = 44;

// A wide card is 576 when the room allows it; otherwise the card is at most 288.
int cardWidth(int available, bool wide = true);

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

// A menu row: an icon, a label and, at its end, a muted value and a chevron.
class SketchNavRow : public ui::Pressable {
 public:
  SketchNavRow(char16_t icon, QString label, std::function<void()> onTap, QString value = {},
               QWidget* parent = nullptr);
  const QString& label() const { return label_; }
  const QString& value() const { return value_; }
  void setDanger(bool danger) { danger_ = danger; }
  QSize sizeHint() const override { return {280, sketch_panels::kRowHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char16_t icon_;
  QString label_;
  QString value_;
  bool danger_ = false;
};
