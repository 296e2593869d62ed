#pragma once
// The touch gestures panel, reached from the sketchpad settings: a switch for
// each of the global gesture shortcuts (two- and three-finger taps, write-along
// scrolling, the double tap for the eraser and the hold that swaps the last
// two pens). Stateless like the settings panel: a switch hands the screen a
// change of the preferences and the screen builds the panel anew. The two
// one-finger shortcuts cannot be switched while one finger draws.
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

#include "sketch_model/sketch_prefs.h"
#include "ui/pressable.h"
#include "ui/view.h"

namespace ui {
class Toggle;
}

// A badge with the gesture's icon, its title over a hint, and a switch at the end. Without a change
// callback the row is disabled: drawn faded, its switch showing the stored value.
class SketchGestureRow : public ui::Pressable {
 public:
  SketchGestureRow(char16_t icon, QString title, QString hint, bool value, std::function<void(bool)> onChange,
                   QWidget* parent = nullptr);
  const QString& title() const { return title_; }
  bool value() const { return value_; }
  bool enabledRow() const { return bool(onChange_); }
  ui::Toggle* toggle() const { return toggle_; }
  int heightFor(int width) const;
  // Where the title and, below it, the hint stand at a width, as high as their wrapped lines.
  QRectF titleBox(int width) const;
  QRectF hintBox(int width) const;

 protected:
  void activate() override;
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  char16_t icon_;
  QString title_;
  QString hint_;
  bool value_;
  std::function<void(bool)> onChange_;
  ui::Toggle* toggle_ = nullptr;
};

class SketchGesturesPanel : public ui::View {
 public:
  using Change = std::function<void(SketchPrefs&)>;
  struct Actions {
    std::function<void(Change)> onChanged;
    std::function<void()> onBack;
    std::function<void()> onClose;
  };
  SketchGesturesPanel(const SketchPrefs& prefs, Actions actions, QWidget* parent = nullptr);

  // "Undo", "Redo", "Write-along scrolling", "Switch to eraser", "Swap last two pens", in this order.
  const QList<SketchGestureRow*>& rows() const { return rows_; }
  ui::Pressable* backButton() const { return back_; }
  ui::Pressable* closeButton() const { return close_; }
  // The note shown while one finger draws.
  bool fingerNoteShown() const { return fingerNote_; }
  bool twoColumns() const;
  static int widthIn(int available);
  int heightFor(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(width); }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Box {
    QString caption;
    int column = 0;
    QList<SketchGestureRow*> rows;
    bool note = false;
  };
  struct Placed {
    QRectF box;
    QRectF caption;
    QRectF note;
    QList<QRectF> rows;
  };
  QList<Placed> place(int width) const;

  QList<Box> boxes_;
  QList<SketchGestureRow*> rows_;
  ui::Pressable* back_ = nullptr;
  ui::Pressable* close_ = nullptr;
  bool fingerNote_ = false;
};
