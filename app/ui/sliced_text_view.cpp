#include "ui/sliced_text_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "ui/bounded_wrap.h"

namespace ui {

SlicedTextView::SlicedTextView(QWidget* parent)
    : QWidget(parent),
      paragraph_(
          [this](QTextLayout& layout, int) {
            layout.setFont(font());
            layout.setTextOption(option());
          },
          [this](QTextLayout&, QTextLine& line, qreal y, bool) {
            line.setLineWidth(width_);
            line.setPosition(QPointF(0, y));
            return y + line.height();
          },
          [this](int chars) {
            const QFontMetricsF metrics(font());
            const qreal lines = std::ceil(chars * metrics.averageCharWidth() / std::max<qreal>(1, width_));
            return lines * metrics.height();
          }) {
  ink_ = palette().color(QPalette::WindowText);
}

QTextOption SlicedTextView::option() const {
  QTextOption option(alignment_);
  option.setWrapMode(wrap_);
  return option;
}

void SlicedTextView::setText(const QString& text) {
  wrap_ = boundedWrapMode(text, QTextOption::WrapAtWordBoundaryOrAnywhere);
  paragraph_.setText(text);
  updateGeometry();
  update();
}

void SlicedTextView::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  paragraph_.relayout();
  update();
}

void SlicedTextView::setInk(const QColor& ink) {
  ink_ = ink;
  update();
}

void SlicedTextView::useWidth(qreal width) const {
  if (width == width_) return;
  width_ = width;
  paragraph_.relayout();
}

int SlicedTextView::heightForWidth(int width) const {
  useWidth(width);
  return int(std::ceil(paragraph_.height()));
}

void SlicedTextView::paintEvent(QPaintEvent* event) {
  useWidth(width());
  const int before = int(std::ceil(paragraph_.height()));
  QPainter painter(this);
  painter.setPen(ink_);
  paragraph_.draw(&painter, QPointF(0, 0), {}, event->rect());
  if (int(std::ceil(paragraph_.height())) != before && onHeightChanged) onHeightChanged();
}

void SlicedTextView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    paragraph_.relayout();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace ui
