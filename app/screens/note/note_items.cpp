/*
 * Paints the items laid over a note's body and turns mouse input on them into callbacks. The image
 * frame and the pin chip each feed presses, moves and releases to a gesture tracker of their own,
 * which settles whether the input is a tap, a hold, a drag of the item or a scroll. The resize
 * handle tracks its drag itself, because it can also be ended from outside by a key or by the
 * window. State is cleared before a closing callback runs, so that callback may hide or cancel the
 * view again. Callbacks are optional and tested before each call.
 */
#include "screens/note/note_items.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "screens/panes/attachments/attachment_entries.h"
#include "sketch_model/page_image_cache.h"
#include "ui/box_decoration.h"
#include "ui/theme.h"

namespace {

// The picture drawn to cover the box, centred, its overflow cut off.
QRectF coverSource(QSize image, QSizeF box) {
  // An empty size would divide by zero below, so the whole image is the source then.
  if (image.isEmpty() || box.isEmpty()) return QRectF(QPointF(), QSizeF(image));
  // The larger ratio fills both sides. An image of 400 x 200 in a box of 100 x 100 gives max(0.25,
  // 0.5) = 0.5, so 200 x 200 of the image is shown, starting at x = 100, y = 0.
  const double scale = std::max(box.width() / image.width(), box.height() / image.height());
  const QSizeF shown(box.width() / scale, box.height() / scale);
  return QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
}

}  // namespace

// ---- gestures ----

NoteItemGestures::NoteItemGestures() {
  // Acts only on a press that has neither moved past the slop nor ended. From here the item
  // follows the pointer without onDragStart being asked.
  hold_.setCallback([this] {
    if (mode_ != Mode::pressed) return;
    mode_ = Mode::moving;
    if (onHoldStart) onHoldStart();
  });
}

// The hold timer runs only when somebody listens for a hold. Without onHoldStart, a long still
// press stays a press and ends as a tap.
void NoteItemGestures::press(QPointF global) {
  mode_ = Mode::pressed;
  origin_ = last_ = global;
  if (onHoldStart) hold_.start(kLongPressMs);
}

// Waits until the pointer is 6 px from the press on either axis, then decides once between moving
// and scrolling; the choice stands until release or cancel. While idle, a move only records the
// position.
void NoteItemGestures::move(QPointF global) {
  const double delta = global.y() - last_.y();
  last_ = global;
  if (mode_ == Mode::pressed) {
    if (std::abs(global.y() - origin_.y()) < kSlop && std::abs(global.x() - origin_.x()) < kSlop) return;
    hold_.stop();
    // Without an onDragStart the drag scrolls. When it answers true, control falls through and
    // this same event already reports the first onMove.
    mode_ = onDragStart && onDragStart() ? Mode::moving : Mode::scrolling;
    if (mode_ == Mode::scrolling) {
      // The first scroll step covers the whole way from the press, so the slop is not lost.
      // Pressed at y = 100, a move to 104 reports nothing, 108 reports 8, and 111 then reports 3.
      if (onScroll) onScroll(global.y() - origin_.y());
      return;
    }
  }
  if (mode_ == Mode::moving) {
    // The full distance from the press, unlike the steps given to onScroll: a listener sets the
    // offset and must not add it up.
    if (onMove) onMove(global.y() - origin_.y());
  } else if (mode_ == Mode::scrolling) {
    if (onScroll) onScroll(delta);
  }
}

// Ends the gesture at the last position seen by move. The mode is idle before the callback runs,
// so a cancel made from inside it does nothing. A scroll ends silently.
void NoteItemGestures::release() {
  hold_.stop();
  const Mode was = std::exchange(mode_, Mode::idle);
  if (was == Mode::pressed) {
    if (onTap) onTap();
  } else if (was == Mode::moving) {
    if (onMoveEnd) onMoveEnd(last_.y() - origin_.y());
  }
}

// Reports only a move under way; a mere press or a scroll is dropped quietly. A release that still
// arrives afterwards finds the mode idle and neither taps nor drops.
void NoteItemGestures::cancel() {
  hold_.stop();
  if (std::exchange(mode_, Mode::idle) == Mode::moving && onCancel) onCancel();
}

// ---- the image frame ----

NoteImageFrame::NoteImageFrame(QString mediaId, QWidget* parent)
    : ui::View(parent), mediaId_(std::move(mediaId)) {
  setAccessibleName(QStringLiteral("Image"));
  setCursor(Qt::PointingHandCursor);
}

void NoteImageFrame::setLook(bool selected, bool moving) {
  if (selected_ == selected && moving_ == moving) return;
  selected_ = selected;
  moving_ = moving;
  update();
}

// Asks for the size in device pixels, just as painting does, so the answer matches what the next
// paint will find.
bool NoteImageFrame::hasPicture() const {
  return SketchImageCache::cached(mediaId_, size() * devicePixelRatioF()).has_value();
}

void NoteImageFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(box, 10, 10);
  if (moving_) {
    // Raised while moved: a soft shadow under the frame.
    p.fillPath(clip.translated(0, 3), ui::withAlpha(Qt::black, 0.18));
  }
  const std::optional<QImage> picture = SketchImageCache::cached(mediaId_, size() * devicePixelRatioF());
  p.save();
  p.setClipPath(clip);
  if (picture) {
    p.drawImage(box, *picture, coverSource(picture->size(), box.size()));
  } else {
    p.fillRect(box, ui::withAlpha(colors.onSurface, 0.06));
    const QColor ink = ui::variantInk(colors);
    icons::paint(p, icons::image, QRectF(box.center() - QPointF(13, 13), QSizeF(26, 26)), ink);
    // Called from inside painting, on each paint that finds no picture, so the listener has to
    // cope with repeated requests for the same image.
    if (onNeedPicture) onNeedPicture();
  }
  // The clip ends before the outline is drawn; otherwise the outer half of its stroke would be cut
  // away.
  p.restore();
  if (selected_)
    p.setPen(QPen(colors.primary, 2));
  else
    p.setPen(QPen(ui::withAlpha(colors.onSurface, 0.12), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(clip);
  pulse.paint(p, this, box, 10);
}

void NoteImageFrame::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Global positions keep the distances right even if the frame itself is moved during the drag.
  gestures.press(event->globalPosition());
  event->accept();
}

void NoteImageFrame::mouseMoveEvent(QMouseEvent* event) { gestures.move(event->globalPosition()); }

void NoteImageFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) gestures.release();
}

// ---- the resize handle ----

NoteResizeHandle::NoteResizeHandle(QWidget* parent) : ui::View(parent) {
  setToolTip(QStringLiteral("Resize"));
  setCursor(Qt::SizeFDiagCursor);
  resize(kArea, kArea);
}

void NoteResizeHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QPointF c(width() / 2.0, height() / 2.0);
  // Stacked translucent discs make a soft shadow, widest first: radius 22.5 at 0.0625, 21 at about
  // 0.083, 19.5 at 0.125. Where they overlap they add up, so it darkens towards the handle.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(Qt::black, 0.25 / (i + 1)));
    p.drawEllipse(c + QPointF(0, 1), 18.0 + i * 1.5, 18.0 + i * 1.5);
  }
  p.setBrush(colors.primary);
  p.setPen(QPen(colors.surface, 2));
  p.drawEllipse(c, 18, 18);
  // Two arrows apart along the diagonal: "open in full".
  p.setPen(QPen(colors.onPrimary, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double a = 6;
  p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
  p.drawPolyline(QPolygonF({c + QPointF(a - 4, -a), c + QPointF(a, -a), c + QPointF(a, -a + 4)}));
  p.drawPolyline(QPolygonF({c + QPointF(-a, a - 4), c + QPointF(-a, a), c + QPointF(-a + 4, a)}));
}

void NoteResizeHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = event->globalPosition();
  // While held: Escape and the window losing the pointer cancel the drag.
  qApp->installEventFilter(this);
  if (onStart) onStart();
}

// Sees the events of the whole application while the handle is held. Escape is swallowed so that
// it does not also act elsewhere; the deactivation events are passed on to their receivers.
bool NoteResizeHandle::eventFilter(QObject*, QEvent* event) {
  if (!pressed_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
      cancel();
      return true;
    case QEvent::ApplicationDeactivate:
    case QEvent::WindowDeactivate:
    case QEvent::TouchCancel:
      cancel();
      return false;
    default:
      return false;
  }
}

void NoteResizeHandle::hideEvent(QHideEvent* event) {
  cancel();
  ui::View::hideEvent(event);
}

void NoteResizeHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const double delta = event->globalPosition().y() - pressed_->y();
  // The reference point moves along, so each update carries only the step since the last. Pressed
  // at y = 200, moves to 210 and 207 report 10 and -3.
  pressed_ = event->globalPosition();
  if (delta != 0 && onUpdate) onUpdate(delta);
}

void NoteResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  // Cleared before onEnd: if that hides the handle, hideEvent calls cancel, which must find no
  // drag, or onCancel would follow a finished resize.
  pressed_.reset();
  qApp->removeEventFilter(this);
  if (onEnd) onEnd();
}

void NoteResizeHandle::cancel() {
  if (!pressed_) return;
  pressed_.reset();
  qApp->removeEventFilter(this);
  if (onCancel) onCancel();
}

// ---- the pin chip ----

class NotePinChip::Shadow : public QWidget {
 public:
  explicit Shadow(const NotePinChip* chip) : QWidget(chip->parentWidget()), chip_(chip) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow's origin lies kShadowReach up and left of the chip's, so the chip's box is
    // shifted by as much to line up.
    ui::paintRaisedShadow(p, chip_->fillBox().translated(kShadowReach, kShadowReach), 11, chip_->elevation());
  }

 private:
  const NotePinChip* chip_;  // deletes the shadow with itself
};

NotePinChip::NotePinChip(QString pinId, QWidget* parent) : ui::View(parent), pinId_(std::move(pinId)) {
  setCursor(Qt::PointingHandCursor);
  watch(raise_);
  // The shadow is a separate widget, so it needs its own repaint as the elevation changes.
  keep(raise_.listen([this] {
    if (shadow_) shadow_->update();
  }));
  if (parent) shadow_ = new Shadow(this);
}

NotePinChip::~NotePinChip() { delete shadow_; }

bool NotePinChip::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ParentChange:
      // The old shadow belongs to the former parent and could not be stacked under the chip in the
      // new one. With no new parent the pointer is null after this, and followShadow returns at
      // once.
      delete shadow_;
      if (parentWidget()) shadow_ = new Shadow(this);
      followShadow();
      break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
      followShadow();
      break;
    case QEvent::Hide:
      if (shadow_) shadow_->hide();
      break;
    default:
      break;
  }
  return View::event(e);
}

// Keeps the shadow around, directly beneath and as visible as the chip. A chip at (100, 40) of 120
// x 28 gets a shadow at (95, 35) of 130 x 38.
void NotePinChip::followShadow() {
  if (!shadow_) return;
  shadow_->setGeometry(
      geometry().marginsAdded(QMargins(kShadowReach, kShadowReach, kShadowReach, kShadowReach)));
  shadow_->stackUnder(this);
  shadow_->setVisible(isVisible());
}

void NotePinChip::setContent(Glyph glyph, char16_t icon, QString title, QString time, bool live, bool dragged,
                             double maxTitleWidth) {
  // Laid out on every keystroke: painted again only when what it shows changed.
  if (glyph_ == glyph && icon_ == icon && title_ == title && time_ == time && live_ == live &&
      dragged_ == dragged && maxTitleWidth_ == maxTitleWidth)
    return;
  // Has to compare before dragged_ is overwritten below. A change of title or time alone leaves
  // the raise as it is.
  if (dragged != dragged_) raise_.animateTo(dragged ? 1 : 0);
  glyph_ = glyph;
  icon_ = icon;
  title_ = std::move(title);
  time_ = std::move(time);
  live_ = live;
  dragged_ = dragged;
  maxTitleWidth_ = maxTitleWidth;
  setAccessibleName(title_);
  update();
}

// Must agree with the offsets in paintEvent, or titles are cut short. A title of 80 px without a
// time needs 123; a time of 35 px adds 43, making 166. Rounded up so that a fraction does not
// force an ellipsis.
int NotePinChip::preferredWidth() const {
  QFont f = ui::fontOf(this, 13);
  const QFontMetricsF m(f);
  // The fill is inset 1 px on either side: then 9 before the icon, the icon, 6, the title and 10.
  double w = 1 + 9 + 16 + 6 + std::min(m.horizontalAdvance(title_), maxTitleWidth_) + 10 + 1;
  if (!time_.isEmpty()) {
    f.setBold(true);
    w += 8 + QFontMetricsF(f).horizontalAdvance(time_);
  }
  return int(std::ceil(w));
}

void NotePinChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF box = fillBox();
  const QColor fill = live_ ? QColor(0xFFE53935) : ui::withAlpha(colors.primaryContainer, fillOpacity());
  const QColor ink = live_ ? QColor(Qt::white) : colors.onPrimaryContainer;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, 11, 11);
  const QRectF iconBox(box.left() + 9, box.center().y() - 8, 16, 16);
  switch (glyph_) {
    case Glyph::icon:
      icons::paint(p, icon_, iconBox, ink);
      break;
    case Glyph::recordDot:
      p.setBrush(ink);
      p.drawEllipse(iconBox.center(), 5, 5);
      break;
    case Glyph::pause:
      p.setBrush(ink);
      p.drawRect(QRectF(iconBox.center().x() - 4, iconBox.top() + 3, 3, 10));
      p.drawRect(QRectF(iconBox.center().x() + 1, iconBox.top() + 3, 3, 10));
      break;
    case Glyph::mic: {
      p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      const QPointF c = iconBox.center();
      p.drawRoundedRect(QRectF(c.x() - 3, c.y() - 7, 6, 10), 3, 3);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: 140
      // degrees from 200 pass through the bottom and form the cradle.
      p.drawArc(QRectF(c.x() - 5.5, c.y() - 4, 11, 10), 200 * 16, 140 * 16);
      p.drawLine(c + QPointF(0, 6), c + QPointF(0, 8));
      break;
    }
  }
  QFont f = ui::fontOf(this, 13);
  p.setFont(f);
  p.setPen(ink);
  const double titleX = iconBox.right() + 6;
  double timeW = 0;
  if (!time_.isEmpty()) {
    QFont bold = f;
    bold.setBold(true);
    timeW = QFontMetricsF(bold).horizontalAdvance(time_) + 8;
  }
  // The title gets what the time leaves. At a width of 166 with a time of 35 px: 165 - 10 - 43 -
  // 32 = 80. A chip that is too narrow gives 0, not a negative width.
  const double titleW = std::max(0.0, std::min(maxTitleWidth_, box.right() - 10 - timeW - titleX));
  p.drawText(QRectF(titleX, box.top(), titleW, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(f).elidedText(title_, Qt::ElideRight, titleW));
  if (!time_.isEmpty()) {
    QFont bold = f;
    bold.setBold(true);
    p.setFont(bold);
    // timeW includes the gap of 8 before the time, so the text starts 8 px into it and ends 10 px
    // before the fill's edge.
    p.drawText(QRectF(box.right() - 10 - timeW + 8, box.top(), timeW, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, time_);
  }
  pulse.paint(p, this, box, 11);
}

void NotePinChip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  gestures.press(event->globalPosition());
  event->accept();
}

void NotePinChip::mouseMoveEvent(QMouseEvent* event) { gestures.move(event->globalPosition()); }

void NotePinChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) gestures.release();
}

// ---- the drop bar ----

NoteDropBar::NoteDropBar(QWidget* parent) : QWidget(parent) {
  // Lets the pointer through to whatever lies beneath the bar.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NoteDropBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(ui::Theme::of(this).colors.primary, 0.85));
  p.drawRoundedRect(QRectF(rect()), 2, 2);
}

// ---- the busy spinner ----

NoteBusySpinner::NoteBusySpinner(QWidget* parent) : ui::View(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  watch(turn_);
  turn_.repeat();
}

void NoteBusySpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::Theme::of(this).colors.primary, 2.2, Qt::SolidLine, Qt::RoundCap));
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  // Positive angles run anticlockwise, so the negated start turns the arc clockwise. At a value of
  // 0.25 it starts at -90 degrees, the bottom; the span stays at 270 degrees.
  p.drawArc(box, int(-turn_.value() * 360 * 16), 270 * 16);
}
