#pragma once
// The pieces the schedule dialog's sections are made of: a card of rows, a
// row with its leading icon slot, a painted text line, a compact chip and an
// action row in the primary colour.
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "ui/animation.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/view.h"

namespace ui {
class Button;
}

namespace deadline_rows {

constexpr int kPad = 12;
constexpr int kIconSlot = 22;
constexpr int kRowHeight = 44;

// One group of rows on a rounded card, stacked at their hinted heights. One
// section of it (a run of its rows) can be marked and pointed out with a glow.
class SectionCard : public ui::View {
 public:
  static constexpr qint64 kGlowMs = 1400;
  explicit SectionCard(QWidget* parent = nullptr);
  void add(QWidget* row);
  int heightFor(int width) const;
  int rowCount() const { return int(rows_.size()); }

  // The rows from `first` up to `end` are the section that the glow lies over.
  void markSection(int first, int end);
  // The marked section's box: the whole card when it holds every row, else its
  // rows with a 6-pixel inset at the left and right.
  QRectF sectionBox() const;
  // Plays the glow once over the marked section.
  void glow();
  bool glowing() const { return glow_.isAnimating(); }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool wholeCard() const;

  QList<QWidget*> rows_;
  int sectionFirst_ = 0;
  int sectionEnd_ = 0;
  ui::AnimationController glow_{kGlowMs};
};

// A text painted in the dialog's style: wrapped to its width, or on one line cut with an ellipsis.
class TextLine : public ui::View {
 public:
  enum class Tone { body, muted, primary, error };
  TextLine(QString text, double pixelSize, Tone tone, QWidget* parent = nullptr, int maxLines = 0);
  const QString& text() const { return text_; }
  int heightFor(int width) const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(width); }
  bool semibold = false;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font() const;
  QString text_;
  double pixelSize_;
  Tone tone_;
  int maxLines_;
};

// A row: the leading icon slot, then its children from left to right; one of
// them may take the remaining width. A row with an action is pressable.
class Row : public ui::Pressable {
 public:
  Row(std::optional<char16_t> icon, QWidget* parent = nullptr);
  // Adds a child; a stretching child takes the width the others leave.
  template <typename W>
  W* add(W* child, bool stretch = false) {
    child->setParent(this);
    items_.push_back({child, stretch});
    return child;
  }
  // A small close button at the row's end.
  ui::Button* addClose(const QString& tooltip, std::function<void()> action);
  int rowHeight = kRowHeight;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  std::optional<QColor> iconColor;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Item {
    QWidget* widget;
    bool stretch;
  };
  int contentLeft() const { return kPad + kIconSlot + 10; }
  std::optional<char16_t> icon_;
  QList<Item> items_;
};

// A compact text button in the body style, with a tinted background while active.
class Chip : public ui::Pressable {
 public:
  Chip(QString text, bool active, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool active_;
};

// The icon and a text in the primary colour, the whole row pressable.
Row* actionRow(char16_t icon, const QString& text, std::function<void()> action, QWidget* parent = nullptr);

}  // namespace deadline_rows

namespace deadline_rows {

// A full-width row with a radio mark and its text; a press runs its action.
class RadioRow : public ui::Pressable {
 public:
  RadioRow(QString text, bool selected, std::function<void()> action, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  bool selected() const { return selected_; }
  QSize sizeHint() const override { return {320, 46}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool selected_;
};

}  // namespace deadline_rows
