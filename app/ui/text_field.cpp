/*
 * Wraps Qt's line and plain-text editors in views that paint the frame around them. Each view owns
 * one child editor, makes its background transparent and places it inside the theme's padding, so
 * the view's own painting shows around and behind the text. Focus goes to the editor by proxy; the
 * view watches the editor's focus events and repaints, since its outline colour depends on them.
 * Editor colours are copied from the theme, once at construction and again at each show.
 */
#include "ui/text_field.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/bounded_wrap.h"
#include "ui/theme.h"

namespace ui {

void styleEditor(QWidget* editor, const QWidget* themed) {
  const Theme& theme = Theme::of(themed);
  QPalette pal = editor->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Window, Qt::transparent);
  pal.setColor(QPalette::Text, theme.colors.onSurface);
  pal.setColor(QPalette::PlaceholderText, theme.colors.onSurfaceVariant);
  // The factor multiplies the alpha the primary colour already has, so a translucent primary gives
  // a fainter selection still.
  pal.setColor(QPalette::Highlight, withOpacity(theme.colors.primary, 0.35));
  pal.setColor(QPalette::HighlightedText, theme.colors.onSurface);
  editor->setPalette(pal);
  editor->setFont(theme.text.bodyLarge.font());
  editor->setAutoFillBackground(false);
}

TextField::TextField(QString label, QWidget* parent)
    : View(parent), label_(std::move(label)), editor_(new QLineEdit(this)) {
  editor_->setFrame(false);
  editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
  editor_->installEventFilter(this);
  setFocusProxy(editor_);
  styleEditor(editor_, this);
}

QSize TextField::sizeHint() const { return QSize(280, int(std::ceil(Theme::of(this).input.fieldHeight))); }

void TextField::layoutChildren() {
  // With the neutral theme's 56-high field, a label leaves the editor 56 - 20 - 4 = 32 pixels;
  // without one the room is 48, and an editor that asks for 24 starts at (56 - 24) / 2 = 16.
  QMarginsF padding = Theme::of(this).input.fieldPadding;
  // Without a label the top padding holds nothing: the text sits in the middle of the field.
  if (label_.isEmpty()) padding.setTop(padding.bottom());
  QRectF room = QRectF(rect()).marginsRemoved(padding);
  if (label_.isEmpty()) {
    const double h = std::min(room.height(), double(editor_->sizeHint().height()));
    room = QRectF(room.left(), (height() - h) / 2, room.width(), h);
  }
  editor_->setGeometry(room.toRect());
}

// The theme is the one of the place the field is shown in, known once it is placed.
void TextField::showEvent(QShowEvent* event) {
  styleEditor(editor_, this);
  View::showEvent(event);
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
  // Only asks for a repaint; the event is passed on, so the editor still handles its focus change.
  if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return View::eventFilter(watched, event);
}

void TextField::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const InputStyle& s = theme.input;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool focused = editor_->hasFocus();
  QPainterPath shape;
  // Pulled in by half a pixel so that a one-pixel pen, centred on the path, covers whole pixels
  // inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, s.radius);
  p.strokePath(shape,
               QPen(focused ? c.primary : c.outline, focused ? s.focusedOutlineWidth : s.outlineWidth));
  p.setPen(focused ? c.primary : c.onSurfaceVariant);
  p.setFont(theme.text.bodySmall.font());
  // The label fills the top padding below its first fifth.
  const double top = s.fieldPadding.top() / 5;
  // With a top padding of 20 the label's box runs from 4 to 20, ending where the editor begins.
  p.drawText(QRectF(s.fieldPadding.left(), top, width() - s.fieldPadding.left() - s.fieldPadding.right(),
                    s.fieldPadding.top() - top),
             Qt::AlignLeft | Qt::AlignVCenter, label_);
}

TextArea::TextArea(QWidget* parent) : View(parent), editor_(new QPlainTextEdit(this)) {
  editor_->setFrameShape(QFrame::NoFrame);
  // The viewport is a widget of its own inside the editor; if it filled its background it would
  // hide the container colour painted below.
  editor_->viewport()->setAutoFillBackground(false);
  editor_->installEventFilter(this);
  keepWrapBounded(editor_->document());
  setFocusProxy(editor_);
  styleEditor(editor_, this);
}

void TextArea::layoutChildren() {
  editor_->setGeometry(QRectF(rect()).marginsRemoved(Theme::of(this).input.areaPadding).toRect());
}

void TextArea::showEvent(QShowEvent* event) {
  styleEditor(editor_, this);
  View::showEvent(event);
}

bool TextArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return View::eventFilter(watched, event);
}

void TextArea::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const InputStyle& s = theme.input;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.areaRadius, s.areaRadius);
  // Filled before the outline is stroked, or the fill would cover the inner half of the line.
  p.fillPath(shape, c.surfaceContainer);
  p.strokePath(shape, QPen(editor_->hasFocus() ? c.primary : c.outlineVariant, s.outlineWidth));
}

}  // namespace ui
