#pragma once
// One cell of the page overview: the page's thumbnail in a rounded, shadowed
// box at the page's proportions, its number below (on a pill for the page
// being read), and over the box the current page's ring, the bookmark ribbon,
// the selection marks in multi-select mode and the page actions button.
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <functional>

#include "sketch_model/sketch_model.h"
#include "ui/animation.h"
#include "ui/view.h"

class BarChipButton;
class PageThumb;
namespace ui {
class Pressable;
}

class OverviewThumbCell : public ui::View {
 public:
  static constexpr QRgb kRibbonRed = 0xFFE53935;
  static constexpr double kLabelGap = 5;
  static constexpr double kRadius = 10;
  static constexpr double kOutside = 6;  // room for the marks drawn outside the box
  static constexpr qint64 kCheckMs = 140;

  struct Fields {
    QString docId;
    int index = 0;
    bool isCurrent = false;
    PageSettings settings;
    bool readOnly = false;
    bool selecting = false;
    bool selected = false;
    std::function<void()> onOpen, onDelete, onAddAfter, onDuplicate;
    // None: the ribbon does not react and the menu has no bookmark item.
    std::function<void()> onToggleBookmark;
    // None in a view-only sketchpad.
    std::function<void()> onToggleSelect;
    // A long press on the box; none where a hold does not select.
    std::function<void()> onHold;
  };

  explicit OverviewThumbCell(Fields fields, QWidget* parent = nullptr);
  const Fields& fields() const { return fields_; }
  // New flags and callbacks for the same page; the thumbnail keeps its picture.
  void setFields(Fields fields);
  // The page box, in the cell's coordinates.
  QRectF pageBox() const;
  PageThumb* thumb() const { return thumb_; }
  ui::Pressable* ribbon() const { return ribbon_; }
  BarChipButton* actionsButton() const { return actions_; }
  QString label() const { return QString::number(fields_.index + 1); }
  // How far the selection circle has filled: 0 unselected, 1 selected.
  double checkShown() const { return check_.value(); }
  // Runs the menu item of that id, as the actions menu does.
  void choose(const QString& id);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void openMenu();
  void onTap(QPointF at);
  void paintDecor(QPainter& p) const;
  void buildControls();
  double labelHeight() const;

  Fields fields_;
  PageThumb* thumb_ = nullptr;
  QWidget* decor_ = nullptr;
  QObject* gestures_ = nullptr;
  ui::Pressable* ribbon_ = nullptr;
  BarChipButton* actions_ = nullptr;
  ui::AnimationController check_{kCheckMs};
};
