#pragma once
// The sketchpad's dock for text boxes: "Insert text box", and for the box
// being edited the font and size lists, bold, italic and underline, the text
// and highlight colour palettes, heading and subheading, bulleted and
// numbered lines and clearing the formatting. It keeps no formatting of its
// own: what it shows comes from the attributes at the editor's caret, and
// every choice goes to the screen as an action text. While no box is edited
// every control but "Insert text box" is disabled.
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "ui/view.h"

class DockButton;
class DockScroll;
class EscapeLayer;
class LinedTextController;
namespace ui {
class Pressable;
}

namespace text_dock {

// A size as a percentage of Normal: "80%", "100%", "120%", "150%".
QString percent(double scale);

// Where a drop-down list goes in an overlay of that size, under or over its
// anchor: its left edge, its top (below) or bottom (above), and the height it
// may take.
struct DropPlace {
  bool below = true;
  double left = 0;
  double top = 0;     // below: the list's top
  double bottom = 0;  // above: the list's bottom edge, from the overlay's top
  double maxHeight = 0;
};
DropPlace dropPlace(const QRectF& anchor, const QSizeF& overlay, double listWidth);
inline constexpr double kFontListWidth = 252;
inline constexpr double kSizeListWidth = 228;

}  // namespace text_dock

class TextDock : public ui::View {
 public:
  TextDock(LinedTextController& controller, std::function<void(const QString& action)> onAction,
           QWidget* parent = nullptr);
  ~TextDock() override;

  // Ending the edit closes an open list.
  void setEditing(bool editing);
  bool editing() const { return editing_; }
  void setOrientation(bool vertical, bool leftEdge);
  // The area the dock floats in; it bounds the rail.
  void setArea(const QRectF& area);

  // "col" or "hl"; "font" or "size".
  const std::optional<QString>& openPalette() const { return palette_; }
  const std::optional<QString>& openList() const { return drop_; }
  // The control with that tooltip ("Bold", "Font: Inter", "Red", …); none when not shown.
  DockButton* button(const QString& tooltip) const;
  DockButton* fontChip() const { return fontChip_; }
  DockButton* sizeChip() const { return sizeChip_; }
  // The open list and its rows (one per font or size, in order); none while closed.
  QWidget* dropList() const { return dropList_; }
  const QList<ui::Pressable*>& dropRows() const { return rows_; }
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  QList<QWidget*> buttons();
  void toggleDrop(const QString& name);
  void closeDrop();
  void pick(const QString& action);
  void toggleOpen(const QString& key);
  void showDrop();
  QWidget* buildList(QWidget* parent);

  LinedTextController& controller_;
  std::function<void(const QString&)> onAction_;
  bool editing_ = false;
  bool vertical_ = false;
  bool leftEdge_ = false;
  QRectF area_;
  std::optional<QString> palette_;
  std::optional<QString> drop_;
  DockScroll* rail_ = nullptr;
  QList<DockButton*> buttons_;
  DockButton* fontChip_ = nullptr;
  DockButton* sizeChip_ = nullptr;
  QPointer<QWidget> dropList_;
  QList<ui::Pressable*> rows_;
  EscapeLayer* escape_ = nullptr;
  Subscription controllerSub_;
};
