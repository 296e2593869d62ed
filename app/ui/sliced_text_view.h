#pragma once
// A paragraph too long to lay out within a frame, shown read-only: only the
// slices the painted part covers are laid out, the rest estimated, so that
// showing it costs what is shown. Its height follows the paragraph's, and the
// owner is told when laying out a slice changed it.
#include <QWidget>
#include <functional>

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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QTextOption option() const;
  void useWidth(qreal width) const;

  mutable SlicedParagraph paragraph_;
  mutable qreal width_ = -1;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  QTextOption::WrapMode wrap_ = QTextOption::WrapAtWordBoundaryOrAnywhere;
  QColor ink_;
};

}  // namespace ui
