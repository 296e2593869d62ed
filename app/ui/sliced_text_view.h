#pragma once
// A paragraph too long to lay out within a frame, shown read-only: only the
// slices the painted part covers are laid out, the rest estimated, so that
// showing it costs what is shown. Its height follows the paragraph's, and the
// owner is told when laying out a slice changed it. It can be made selectable
// with the mouse, as a label is: a press and drag selects, a double-click a
// word, and a drag from it whole words.
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "ui/sliced_paragraph.h"

namespace ui {

class SlicedTextView : public QWidget {
 public:
  explicit SlicedTextView(QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return paragraph_.text(); }
  void setAlignment(Qt::Alignment alignment);
  void setInk(const QColor& ink);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  const SlicedParagraph& paragraph() const { return paragraph_; }
  // The height changed as painting laid out slices.
  std::function<void()> onHeightChanged;

  void setSelectable(bool selectable);
  bool hasSelectedText() const { return anchor_ != extent_; }
  QString selectedText() const;
  int selectionStart() const { return std::min(anchor_, extent_); }
  int selectionEnd() const { return std::max(anchor_, extent_); }
  void setSelection(int start, int length);
  void clearSelection() { setSelection(0, 0); }
  // The selection changed through the mouse or setSelection.
  std::function<void()> onSelectionChanged;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QTextOption option() const;
  void useWidth(qreal width) const;
  int positionAt(QPointF point);
  void select(int anchor, int extent);
  // The start and end of the word at a position.
  std::pair<int, int> wordAt(int at) const;
  void extendByWords(int at);

  mutable SlicedParagraph paragraph_;
  mutable qreal width_ = -1;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  QTextOption::WrapMode wrap_ = QTextOption::WrapAtWordBoundaryOrAnywhere;
  QColor ink_;
  bool selectable_ = false;
  int anchor_ = 0;
  int extent_ = 0;
  std::optional<std::pair<int, int>> word_;  // the double-clicked word while its drag lasts
};

}  // namespace ui
