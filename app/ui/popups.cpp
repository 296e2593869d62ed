/*
 * Builds dialogs, sheets, menus and tooltips and places them on the window's Overlay. A card goes
 * in through insertModal, which sets it on a barrier filling the window; a button or row then
 * calls PopupCard::close, whose onClose handler removes the overlay entry and completes the
 * RouteFuture that the caller holds. Dismissal by the barrier completes it with an invalid
 * QVariant, which tells it apart from a choice. Insertion comes before positioning, because the
 * card gets its parent there. Tooltips have neither barrier nor future: showTooltip takes its
 * bubble out after a time, HoverTip when the pointer leaves or acts.
 */
#include "ui/popups.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace ui {
namespace {

// Ties an overlay entry and its future together: closing removes the entry
// and completes the future once.
struct Popup {
  std::shared_ptr<OverlayEntry> entry;
  std::shared_ptr<RouteFuture::State> result = std::make_shared<RouteFuture::State>();
  // Often runs inside a handler of the card it closes. Removing the entry only hides the widget
  // and schedules its deletion, so the handler and this object, which it holds, last until the
  // future is completed. On a repeated call the entry no longer knows its overlay and its removal
  // does nothing.
  void close(const QVariant& value) {
    if (entry) entry->remove();
    RouteFuture::complete(result, value);
  }
};

// The card's onClose and the barrier's handler share the Popup, which keeps it alive as long as
// either handler exists. Without `dismissible` the barrier gets an empty handler: it still takes
// taps and Esc but nothing closes.
RouteFuture openModal(QWidget* anchor, PopupCard* card, QColor barrier, bool dismissible) {
  auto popup = std::make_shared<Popup>();
  card->onClose = [popup](const QVariant& v) { popup->close(v); };
  popup->entry = Overlay::of(anchor).insertModal(
      card, barrier,
      dismissible ? std::function<void()>([popup] { popup->close({}); }) : std::function<void()>());
  return RouteFuture(popup->result);
}

}  // namespace

PopupCard::PopupCard(QWidget* parent, SurfaceStyle Theme::*surface) : View(parent), surface_(surface) {}

// Without an onClose handler this does nothing; the card never removes itself from the overlay.
void PopupCard::close(const QVariant& result) {
  if (onClose) onClose(result);
}

// Runs with the painter of the parent, from ModalBarrier::paintEvent, so all coordinates here are
// the parent's and geometry() can be used as it stands.
void PopupCard::paintShadow(QPainter& p) const {
  const SurfaceStyle& s = surface();
  if (!s.elevation || *s.elevation <= 0 || !s.shadow.isValid() || s.shadow.alpha() == 0) return;
  const double e = *s.elevation;
  // The shadow falls below the card by 0.4 of the elevation: 4 px for an elevation of 10.
  const QRectF r = QRectF(geometry()).translated(0, e * 0.4);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Only around the card: a translucent card shows no shadow through itself.
  if (const QWidget* host = parentWidget()) {
    QPainterPath around;
    around.addRect(QRectF(host->rect()));
    QPainterPath card;
    card.addRect(QRectF(geometry()));
    p.setClipPath(around.subtracted(card));
  }
  // Rings growing out to the elevation, each fainter: a blur's fall-off without a blur pass.
  constexpr int kRings = 4;
  // With an elevation of 8 the rings reach out 8, 6, 4 and 2 px, each filled at a fifth of the
  // opacity. They overlap, so the shade is built from four layers close to the card and from one
  // at the outer rim.
  for (int i = kRings; i >= 1; --i) {
    const double spread = e * i / kRings;
    const QRectF ring = r.adjusted(-spread, -spread, spread, spread);
    const QPainterPath path = s.shape ? s.shape->outerPath(ring, layoutDirection()) : [&] {
      QPainterPath rounded;
      rounded.addRoundedRect(ring, s.radius + spread, s.radius + spread);
      return rounded;
    }();
    p.fillPath(path, withOpacity(s.shadow, 1.0 / (kRings + 1)));
  }
  p.restore();
}

void PopupCard::moveEvent(QMoveEvent* event) {
  View::moveEvent(event);
  // The shadow is painted by the parent, outside this widget's own area, so the parent has to
  // repaint or the old shadow would stay behind.
  if (surface().elevation && parentWidget()) parentWidget()->update();
}

void PopupCard::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  if (surface().elevation && parentWidget()) parentWidget()->update();
}

void PopupCard::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const SurfaceStyle& s = surface();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side, so that the outline, 1 px wide and centred on the path, stays
  // inside the widget instead of being cut off at its edge.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor fill = s.background.isValid() ? s.background : theme.colors.surfaceContainer;
  // A theme shape replaces the rounded rectangle altogether, outline included, hence the early
  // return.
  if (s.shape) {
    p.fillPath(s.shape->outerPath(r, layoutDirection()), fill);
    s.shape->paint(p, r, layoutDirection());
    return;
  }
  QPainterPath shape;
  shape.addRoundedRect(r, s.radius, s.radius);
  p.fillPath(shape, fill);
  p.strokePath(shape, QPen(theme.colors.outlineVariant, 1));
}

namespace {

// The text of `showDialog`, wrapped in the body style.
class DialogText : public View {
 public:
  // Read out as the dialog's words.
  explicit DialogText(QString text) : text_(std::move(text)) { setAccessibleName(text_); }
  bool hasHeightForWidth() const override { return true; }
  // Measures the text wrapped at `width` in a box of practically unlimited height, and rounds up
  // so that the last line is not cut. It must use the same font and wrap flag as paintEvent.
  int heightForWidth(int width) const override {
    if (text_.isEmpty()) return 0;
    return int(std::ceil(QFontMetricsF(Theme::of(this).text.bodyMedium.font())
                             .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text_)
                             .height()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    p.setPen(theme.colors.onSurfaceVariant);
    p.setFont(theme.text.bodyMedium.font());
    p.drawText(QRectF(rect()), Qt::TextWordWrap, text_);
  }

 private:
  QString text_;
};

// A card that slides in from one edge of its parent. Each tick of the slide animation calls
// place(), which works out the whole geometry again from the animation's value, so no position is
// stored between ticks.
class Sheet : public PopupCard {
 public:
  Sheet(QWidget* content, SheetSide side)
      : PopupCard(nullptr, &Theme::bottomSheet), side_(side), content_(content) {
    content->setParent(this);
    watch(slide_);
    keep(slide_.listen([this] { place(); }));
  }
  void open() { slide_.forward(); }
  // Does nothing until the sheet has a parent: it is constructed without one, and insertion into
  // the overlay provides the barrier.
  void place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const QRect area = host->rect();
    const double t = curves::easeOutCubic(slide_.value());
    const QMarginsF pad = surface().padding;
    const int radius = int(surface().radius);
    const QSize hint = content_->sizeHint().expandedTo(QSize(240, 160));
    // The sheet reaches `radius` past the window's edge so that only its inner corners round.
    QRect r;
    switch (side_) {
      case SheetSide::Bottom: {
        // The content's hint plus the padding, at most nine tenths of the parent. In an 800 px
        // high parent a hint of 300 with 20 px of padding above and below gives 340; with t at 0.5
        // the top lies at 800 - 170 = 630, with t at 1 at 460.
        const int h = std::min(int(hint.height() + pad.top() + pad.bottom()), area.height() * 9 / 10);
        r = QRect(0, area.height() - int(std::lround(h * t)), area.width(), h + radius);
        break;
      }
      case SheetSide::Left: {
        const int w = std::min(int(hint.width() + pad.left() + pad.right()), area.width() * 8 / 10);
        // With t at 0 the right edge touches the parent's left edge from outside; with t at 1 the
        // left edge lies at -radius and `w` pixels are visible.
        r = QRect(-radius - w + int(std::lround(w * t)), 0, w + radius, area.height());
        break;
      }
      case SheetSide::Right: {
        const int w = std::min(int(hint.width() + pad.left() + pad.right()), area.width() * 8 / 10);
        r = QRect(area.width() - int(std::lround(w * t)), 0, w + radius, area.height());
        break;
      }
    }
    setGeometry(r);
  }

 protected:
  // A theme with a drag handle shows it at the top of a bottom sheet, in the padding.
  void paintEvent(QPaintEvent* event) override {
    PopupCard::paintEvent(event);
    const QColor handle = Theme::of(this).dragHandle;
    if (side_ != SheetSide::Bottom || !handle.isValid()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(handle);
    const QSizeF size(kHandleWidth, kHandleHeight);
    // Centred in the top padding: a padding of 24 puts the 4 px handle at 10. A padding smaller
    // than the handle puts it at the very top.
    const double top = std::max(0.0, (surface().padding.top() - kHandleHeight) / 2);
    p.drawRoundedRect(QRectF(QPointF((width() - size.width()) / 2, top), size), 2, 2);
  }
  void layoutChildren() override {
    // Takes off the strip that place() adds beyond the window's edge; without this the content
    // would run out of view by `radius` pixels on that side.
    const int radius = int(surface().radius);
    QRect inner = QRectF(rect()).marginsRemoved(surface().padding).toRect();
    if (side_ == SheetSide::Bottom) inner.setBottom(inner.bottom() - radius);
    if (side_ == SheetSide::Left) inner.setLeft(inner.left() + radius);
    if (side_ == SheetSide::Right) inner.setRight(inner.right() - radius);
    content_->setGeometry(inner);
  }

 private:
  static constexpr double kHandleWidth = 32, kHandleHeight = 4;
  SheetSide side_;
  QWidget* content_;
  AnimationController slide_{250};
};

// What a dialog's body scrolls in: the body at its height for the width, at least as tall as the room.
class ScrolledBody : public View {
 public:
  explicit ScrolledBody(QWidget* body) : body_(body) { body_->setParent(this); }
  bool hasHeightForWidth() const override { return true; }
  // A body of 120 in a room of 300 is given 300 and fills it; a body of 500 keeps 500 and scrolls.
  // A body without height for width counts with its size hint.
  int heightForWidth(int width) const override {
    const int room = parentWidget() ? parentWidget()->height() : 0;
    const int own = body_->hasHeightForWidth() ? body_->heightForWidth(width) : body_->sizeHint().height();
    return std::max(own, room);
  }

 protected:
  void layoutChildren() override { body_->setGeometry(rect()); }

 private:
  QWidget* body_;
};

}  // namespace

DialogScaffold::DialogScaffold(QString title, QWidget* parent, SurfaceStyle Theme::*surface)
    : PopupCard(parent, surface), title_(std::move(title)) {}

void DialogScaffold::setTitle(QString title) {
  title_ = std::move(title);
  updateGeometry();
  update();
}

// The body is wrapped in a ScrolledBody inside a new scroll view; the previous scroll view is
// deleted later, from the event loop, so a body may be exchanged from one of its own handlers.
// Null leaves the dialog without a body.
void DialogScaffold::setBody(QWidget* body) {
  if (body_ == body) return;
  if (bodyScroll_) bodyScroll_->deleteLater();
  bodyScroll_ = nullptr;
  body_ = body;
  if (body_) {
    bodyScroll_ = new ScrollView(ScrollAxis::Vertical, this);
    // As everywhere in the app, the mouse scrolls it with the wheel and the scrollbar, not by dragging.
    bodyScroll_->setDragDevices(
        {PointerDevice::Touch, PointerDevice::Stylus, PointerDevice::Eraser, PointerDevice::Trackpad});
    bodyScroll_->setContent(new ScrolledBody(body_));
    // Qt hides a widget when it is given a new parent, so it has to be shown again explicitly.
    body_->show();
    bodyScroll_->show();
  }
  updateGeometry();
  requestLayout();
}

// Actions stand in the order they are added, the last one furthest right, or lowest when they are
// stacked. The button is a child of the dialog, so the returned pointer is valid only as long as
// the dialog is.
Button* DialogScaffold::addAction(QString label, Button::Variant variant, std::function<void()> onPressed) {
  auto* b = new Button(variant, std::move(label), {}, this);
  b->onPressed = std::move(onPressed);
  b->show();
  actions_.push_back(b);
  updateGeometry();
  requestLayout();
  return b;
}

// The colour is named by its role, a pointer to a member of ColorRoles, and looked up when
// painting, so the icon follows the theme in force then.
void DialogScaffold::setIcon(char16_t glyph, QColor ColorRoles::*color) {
  icon_ = glyph;
  iconColor_ = color;
  updateGeometry();
  requestLayout();
  update();
}

void DialogScaffold::setWidth(double width) {
  width_ = width;
  updateGeometry();
}

// The height of a single line, as the title is drawn without wrapping: 20 px at a line height of
// 1.25 gives 25. Zero for an empty title, which heightForWidth takes as a part that is absent.
double DialogScaffold::titleHeight() const {
  if (title_.isEmpty()) return 0;
  const TextStyle& t = Theme::of(this).text.titleLarge;
  return std::ceil(t.pixelSize * t.lineHeight);
}

double DialogScaffold::bodyHeight(double width) const {
  if (!body_) return 0;
  return body_->hasHeightForWidth() ? body_->heightForWidth(int(width)) : body_->sizeHint().height();
}

// The width of the actions side by side, with a gap before each one but the first: 80 and 100 give
// 180 plus one gap.
double DialogScaffold::actionsWidth() const {
  double w = 0;
  for (const Button* action : actions_) w += action->sizeHint().width() + (w > 0 ? kGap : 0);
  return w;
}

// In a row the first action's height stands for them all; stacked, the heights add up with a gap
// between them.
double DialogScaffold::actionsHeight(double inner) const {
  if (actions_.empty()) return 0;
  if (!actionsStacked(inner)) return actions_.front()->sizeHint().height();
  double h = 0;
  for (const Button* action : actions_) h += action->sizeHint().height() + (h > 0 ? kGap : 0);
  return h;
}

// Wide enough for the actions in one row even where that exceeds the preferred width. The height
// is worked out from the rounded width, the one the dialog will really get.
QSize DialogScaffold::sizeHint() const {
  const QMarginsF pad = surface().padding;
  const double width = std::max(preferredWidth(), actionsWidth() + pad.left() + pad.right());
  return QSize(int(std::ceil(width)), heightForWidth(int(std::ceil(width))));
}

// Has to count the same parts and gaps as layoutChildren, or the body ends up with too much or too
// little room.
int DialogScaffold::heightForWidth(int width) const {
  const SurfaceStyle& s = surface();
  const double inner = width - s.padding.left() - s.padding.right();
  double h = s.padding.top() + s.padding.bottom() + iconHeight();
  // Absent parts have height 0 and bring no gap. A title of 28, no body and actions of 40 give 28
  // + gap + 40; the icon's height was added before and does not count as a part here.
  const double parts[] = {titleHeight(), bodyHeight(inner), actionsHeight(inner)};
  int shown = 0;
  for (double part : parts)
    if (part > 0) h += part + (shown++ ? kGap : 0);
  return int(std::ceil(h));
}

void DialogScaffold::layoutChildren() {
  const QMarginsF pad = surface().padding;
  const QRectF inner = QRectF(rect()).marginsRemoved(pad);
  const bool stacked = actionsStacked(inner.width());
  double x = inner.right();
  double bottom = inner.bottom();
  double actionsTop = inner.bottom();
  // From the last action to the first, so that the row is built leftwards from the right edge.
  // Stacked, x goes back to the right edge for each action and `bottom` moves up by its height and
  // a gap.
  for (int i = int(actions_.size()) - 1; i >= 0; --i) {
    const QSize s = actions_[i]->sizeHint();
    const double w = std::min(double(s.width()), inner.width());
    if (stacked) x = inner.right();
    x -= w;
    // The highest top of the actions seen so far; the body ends a gap above it.
    actionsTop = std::min(actionsTop, bottom - s.height());
    actions_[i]->setGeometry(int(x), int(bottom - s.height()), int(w), s.height());
    x -= kGap;
    if (stacked) bottom -= s.height() + kGap;
  }
  if (!body_) return;
  const double top = inner.top() + iconHeight() + (title_.isEmpty() ? 0 : titleHeight() + kGap);
  const double bodyBottom = actions_.empty() ? inner.bottom() : actionsTop - kGap;
  // The body takes what the title and actions leave over. The height is held at 0 or more for a
  // dialog squeezed below its own height.
  bodyScroll_->setGeometry(
      QRectF(inner.left(), top, inner.width(), std::max(0.0, bodyBottom - top)).toRect());
}

void DialogScaffold::paintEvent(QPaintEvent* e) {
  PopupCard::paintEvent(e);
  const Theme& theme = Theme::of(this);
  const QRectF inner = QRectF(rect()).marginsRemoved(surface().padding);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (icon_)
    icons::paint(p, *icon_, QRectF(inner.center().x() - kIconSize / 2, inner.top(), kIconSize, kIconSize),
                 theme.colors.*iconColor_);
  if (title_.isEmpty()) return;
  p.setPen(theme.colors.onSurface);
  p.setFont(theme.text.titleLarge.font());
  p.drawText(QRectF(inner.left(), inner.top() + iconHeight(), inner.width(), titleHeight()),
             (icon_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, title_);
}

// The result of a menu is the index of the chosen row, captured by value for each button.
MenuCard::MenuCard(const QStringList& items, int current)
    : PopupCard(nullptr, &Theme::popupMenu), current_(current) {
  setMouseTracking(true);
  for (int i = 0; i < items.size(); ++i) {
    auto* row = new Button(Button::Variant::Text, items[i], {}, this);
    row->onPressed = [this, i] { close(i); };
    rows_.push_back(row);
  }
}

// Rows are text buttons, as tall as the theme's; the widest sets the width.
QSize MenuCard::sizeHint() const {
  const SurfaceStyle& s = surface();
  // The theme's width is the minimum; a wider row stretches the whole card.
  double w = s.width;
  for (const Button* row : rows_)
    w = std::max(w, row->sizeHint().width() + s.padding.left() + s.padding.right());
  return QSize(int(std::ceil(w)),
               int(std::ceil(rows_.size() * rowHeight() + s.padding.top() + s.padding.bottom())));
}

void MenuCard::layoutChildren() {
  const QMarginsF pad = surface().padding;
  const double h = rowHeight();
  // Each top is computed from the index, not from the rounded row before it, so fractions of a row
  // height do not add up down the list.
  for (size_t i = 0; i < rows_.size(); ++i)
    rows_[i]->setGeometry(
        QRectF(pad.left(), pad.top() + i * h, width() - pad.left() - pad.right(), h).toRect());
}

// Comes while insertModal is showing the barrier, before that checks where the focus is. The row
// therefore keeps the focus, and the arrow keys work from the current item at once.
void MenuCard::showEvent(QShowEvent* event) {
  PopupCard::showEvent(event);
  if (rows_.empty()) return;
  const bool known = current_ >= 0 && size_t(current_) < rows_.size();
  rows_[known ? size_t(current_) : 0]->setFocus(Qt::OtherFocusReason);
}

// `at` is the focused row, or negative for none; the ends wrap around. With 3 rows, Up from 0 or
// from -1 gives 2, and Down from 2 or from -1 gives 0. Needs at least one row, since Up and End
// would give -1 for a count of 0. Other keys give no value.
std::optional<int> rowAfterKey(int key, int at, int count) {
  switch (key) {
    case Qt::Key_Up:
      return at <= 0 ? count - 1 : at - 1;
    case Qt::Key_Down:
      return at < 0 || at == count - 1 ? 0 : at + 1;
    case Qt::Key_Home:
      return 0;
    case Qt::Key_End:
      return count - 1;
    default:
      return std::nullopt;
  }
}

void MenuCard::keyPressEvent(QKeyEvent* event) {
  // An accepted key stops here; a key that stays ignored goes on to the parent, the barrier, which
  // answers Esc.
  if (focusRowAfterKey(rows_, focusWidget(), event->key()))
    event->accept();
  else
    PopupCard::keyPressEvent(event);
}

namespace {

// Leaves at least 24 px free on each side. In a window 400 px wide a card that wants 600 gets 352,
// and its height is asked for at that width, because wrapped text grows taller when narrowed.
// Window and barrier coordinates agree, as the barrier fills the window.
void centreInWindow(PopupCard* card, const QRect& window) {
  const QSize room = window.size() - QSize(48, 48);
  const int width = std::min(card->sizeHint().width(), room.width());
  const int height = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
  const QSize size(width, std::min(height, room.height()));
  card->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

}  // namespace

RouteFuture openModalCard(QWidget* context, PopupCard* card, bool dismissible, CardPlacement placement) {
  auto result = std::make_shared<RouteFuture::State>();
  QPointer<PopupCard> live(card);
  std::function<void()> onBarrier;
  // The barrier's dismissal goes through the card's own close(), not straight to the overlay, so
  // all closing takes the one path through onClose.
  if (dismissible)
    onBarrier = [live] {
      if (live) live->close();
    };
  // Only a weak reference is kept: the overlay owns the entry, and once it has been taken out by
  // other means lock() gives null and there is nothing to remove.
  const std::weak_ptr<OverlayEntry> weak =
      Overlay::of(context).insertModal(card, Theme::of(context).colors.scrim, std::move(onBarrier));
  card->onClose = [result, weak](const QVariant& value) {
    if (const auto mounted = weak.lock()) mounted->remove();
    // A second close() finds the future done and leaves the first result standing.
    if (!result->done) RouteFuture::complete(result, value);
  };
  if (placement == CardPlacement::Centred) centreInWindow(card, context->window()->rect());
  return RouteFuture(result);
}

// The future gives the index of the pressed action: with "Cancel" and "Delete" 0 or 1, and an
// invalid value for Esc or a tap beside the dialog. The last action is the filled one. The buttons
// may hold `card` directly, being its children.
RouteFuture showDialog(QWidget* anchor, const QString& title, const QString& text,
                       const QStringList& actions) {
  auto* card = new DialogScaffold(title);
  if (!text.isEmpty()) card->setBody(new DialogText(text));
  for (int i = 0; i < actions.size(); ++i)
    card->addAction(actions[i], i == actions.size() - 1 ? Button::Variant::Filled : Button::Variant::Text,
                    [card, i] { card->close(i); });
  return openModalCard(anchor, card, true, CardPlacement::Centred);
}

RouteFuture showSheet(QWidget* anchor, QWidget* content, SheetSide side) {
  auto* sheet = new Sheet(content, side);
  // Insertion has to come first, since place() measures against the parent; the sheet then gets
  // its starting position before the slide begins.
  RouteFuture future = openModal(anchor, sheet, Theme::of(anchor).colors.scrim, true);
  sheet->place();
  sheet->open();
  return future;
}

RouteFuture showMenu(QWidget* anchor, const QStringList& items, int current) {
  return showBelow(anchor, new MenuCard(items, current));
}

RouteFuture showBelow(QWidget* anchor, PopupCard* card) {
  // The transparent barrier shades nothing but still takes the tap beside the card that closes it.
  RouteFuture future = openModal(anchor, card, Qt::transparent, true);
  const QWidget* window = anchor->window();
  const QSize size = card->sizeHint();
  QPoint at = anchor->mapTo(window, QPoint(0, anchor->height()));
  // Flips above the anchor when the window ends first. In a window 600 px high, an anchor at 560
  // with height 30 and a card of 200 would reach 790, so the card goes to 560 - 200 = 360.
  if (at.y() + size.height() > window->height()) at.setY(anchor->mapTo(window, QPoint()).y() - size.height());
  // The inner max keeps the upper bound from falling below 0 for a card wider than the window,
  // which std::clamp does not allow; such a card starts at the left edge.
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - size.width())));
  at.setY(std::max(0, at.y()));
  card->setGeometry(QRect(at, size));
  return future;
}

namespace {

class TooltipBubble : public QWidget {
 public:
  explicit TooltipBubble(QString text) : text_(std::move(text)) {
    // The bubble must not catch the pointer: the widget below would see it leave, and HoverTip
    // would take the tip away again.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Starts the bubble's own end. The entry is held weakly, so if it was removed earlier the timer
  // finds nothing to do. HoverTip does not call this and ends its bubble itself.
  void expire(std::shared_ptr<OverlayEntry> entry, qint64 ms) {
    entry_ = std::move(entry);
    timer_.start(ms);
  }
  QSize sizeHint() const override {
    const QFontMetricsF fm(Theme::of(this).text.bodySmall.font());
    // The text is centred, so the extra 16 px leave 8 on either side.
    return QSize(int(std::ceil(fm.horizontalAdvance(text_))) + 16, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.inverseSurface);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(theme.colors.inverseOnSurface);
    p.setFont(theme.text.bodySmall.font());
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  std::weak_ptr<OverlayEntry> entry_;
  Timer timer_{[this] {
    if (auto e = entry_.lock()) e->remove();
  }};
};

}  // namespace

DropDown::DropDown(QStringList items, QWidget* parent) : Pressable(parent), items_(std::move(items)) {}

// An index out of range or equal to the current one is ignored. onChanged is not called from here;
// only a choice in the menu reports a change.
void DropDown::setCurrentIndex(int index) {
  if (index < 0 || index >= items_.size() || index == index_) return;
  index_ = index;
  update();
}

void DropDown::activate() {
  // The menu may outlive this widget, so the handler checks that it still exists. It also ignores
  // a dismissed menu, whose value is invalid, and a repeated choice of the current item.
  QPointer<DropDown> guard(this);
  showMenu(this, items_, index_).then([guard](const QVariant& chosen) {
    if (!guard || !chosen.isValid() || chosen.toInt() == guard->index_) return;
    guard->setCurrentIndex(chosen.toInt());
    if (guard->onChanged) guard->onChanged(guard->index_);
  });
}

QSize DropDown::sizeHint() const {
  const Theme& theme = Theme::of(this);
  const QFontMetricsF fm(theme.text.bodyLarge.font());
  double w = 0;
  // Sized for the widest item, not the current one, so that a new choice does not change the
  // width.
  for (const QString& s : items_) w = std::max(w, fm.horizontalAdvance(s));
  return QSize(int(std::ceil(w + theme.input.fieldPadding.left() + theme.input.arrowWidth)),
               int(theme.input.dropDownHeight));
}

void DropDown::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const InputStyle& s = theme.input;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, s.radius);
  p.strokePath(shape,
               QPen(hasFocus() ? c.primary : c.outline, hasFocus() ? s.focusedOutlineWidth : s.outlineWidth));
  p.fillPath(shape, withOpacity(c.onSurface, theme.textButton.stateLayer * stateLayer()));
  p.setPen(isEnabled() ? c.onSurface : withOpacity(c.onSurface, theme.disabledOpacity));
  p.setFont(theme.text.bodyLarge.font());
  const QRectF r = rect();
  p.drawText(r.adjusted(s.fieldPadding.left(), 0, -s.arrowWidth, 0), Qt::AlignVCenter | Qt::AlignLeft,
             items_.value(index_));
  p.drawText(QRectF(r.right() - s.arrowWidth, 0, s.arrowWidth, r.height()), Qt::AlignCenter,
             QStringLiteral("▾"));
}

void showTooltip(QWidget* anchor, const QString& text, qint64 durationMs) {
  auto* bubble = new TooltipBubble(text);
  auto entry = Overlay::of(anchor).insert(bubble);
  const QWidget* window = anchor->window();
  const QSize size = bubble->sizeHint();
  // Centred under the anchor, 4 px below it: an anchor 100 px wide and a bubble of 60 put the
  // bubble 20 px in from the anchor's left edge.
  QPoint at = anchor->mapTo(window, QPoint(anchor->width() / 2 - size.width() / 2, anchor->height() + 4));
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - size.width())));
  bubble->setGeometry(QRect(at, size));
  bubble->expire(entry, durationMs);
}

HoverTip::HoverTip(QWidget* target, qint64 waitMs, TipAt tipAt)
    : QObject(target), target_(target), waitMs_(waitMs), tipAt_(std::move(tipAt)), timer_([this] {
        show();
      }) {
  // Hover events come without mouse tracking, so the widget's own move handling is untouched.
  target->setAttribute(Qt::WA_Hover);
  target->installEventFilter(this);
}

HoverTip::~HoverTip() { end(); }

// An entry taken out of the overlay by others stays held here but is not mounted, so it counts as
// not shown.
QString HoverTip::shown() const { return entry_ && entry_->isMounted() ? shown_ : QString(); }

QRect HoverTip::shownGeometry() const {
  return entry_ && entry_->isMounted() && entry_->widget() ? entry_->widget()->geometry() : QRect();
}

// With a tipAt function the text may differ from point to point within the target; otherwise the
// widget's tool tip holds for all of it.
QString HoverTip::textAt(QPoint at) const { return tipAt_ ? tipAt_(at) : target_->toolTip(); }

namespace {

// A pointer at rest holds no button. A finger reaches the widget as the mouse coming in and then pressing,
// so its press ends the wait its coming in started.
bool restingPointer(const QHoverEvent* hover) { return hover->buttons() == Qt::NoButton; }

}  // namespace

// Watches the target without taking its events. Only Qt's tool tip request is stopped, and only
// where there is a text to show.
bool HoverTip::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) return false;
  switch (event->type()) {
    case QEvent::ToolTip:
      // The wait is ours: Qt's own timing of this text is held back.
      return !textAt(static_cast<QHelpEvent*>(event)->pos()).isEmpty();
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
      const auto* hover = static_cast<QHoverEvent*>(event);
      if (restingPointer(hover)) rest(hover->position().toPoint());
      break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::Hide:
    case QEvent::EnabledChange:
      end();
      break;
    case QEvent::ToolTipChange:
      // Matters only for a tip on screen. During the wait shown_ is empty, and show() reads the
      // text afresh when the timer fires.
      if (!shown_.isEmpty() && textAt(at_) != shown_) {
        end();
        rest(at_);
      }
      break;
    default:
      break;
  }
  return false;
}

// The pointer rests at `at`: the wait starts again unless the text there is already shown.
void HoverTip::rest(QPoint at) {
  at_ = at;
  const QString text = textAt(at);
  // Moving within an area of the same text leaves its tip standing where it is. While nothing is
  // shown, each move restarts the wait, so the tip needs the pointer to be still for all of
  // waitMs_.
  if (!text.isEmpty() && text == shown()) return;
  end();
  if (!text.isEmpty() && target_->isVisible()) timer_.start(waitMs_);
}

void HoverTip::show() {
  const QString text = textAt(at_);
  // Asked again here because the text may have been cleared or the target hidden during the wait.
  if (text.isEmpty() || !target_->isVisible()) return;
  auto* bubble = new TooltipBubble(text);
  Overlay& overlay = Overlay::of(target_);
  overlay_ = &overlay;
  entry_ = overlay.insert(bubble);
  shown_ = text;
  // Below the pointer, as a desktop tooltip stands, above it when the window ends first; inside the window.
  const QWidget* window = target_->window();
  const QSize size = bubble->sizeHint();
  const QPoint pointer = target_->mapTo(window, at_);
  QPoint pos(pointer.x() - size.width() / 2, pointer.y() + 20);
  // In a window 600 px high with the pointer at 580, the 24 px bubble would end at 624, so it goes
  // to 580 - 8 - 24 = 548.
  if (pos.y() + size.height() > window->height()) pos.setY(pointer.y() - 8 - size.height());
  pos.setX(std::clamp(pos.x(), 0, std::max(0, window->width() - size.width())));
  pos.setY(std::clamp(pos.y(), 0, std::max(0, window->height() - size.height())));
  bubble->setGeometry(QRect(pos, size));
}

// Stops a running wait as well as taking away a shown tip, so it serves for either state and may
// be called in neither. Clearing shown_ lets the same text be shown again later.
void HoverTip::end() {
  timer_.stop();
  if (entry_ && overlay_) entry_->remove();
  entry_.reset();
  shown_.clear();
}

}  // namespace ui
