/*
 * Builds the short notices and the docked popup menus of document screens. A menu starts in
 * showDockedMenu, which converts window coordinates into the navigator's own and pushes a route;
 * on each frame of the transition the route works out the panel's place, growth and tilt, and a
 * row ends the menu by popping a value that completes the returned future. Notices take two paths:
 * ordinary ones go through the toast messenger with extra closers tied to a unique key, while the
 * schedule notice is an overlay entry held in one shared slot, so a new one replaces the old.
 */
#include "screens/panes/doc_menus.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsEffect>
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/clock.h"
#include "kit/glass.h"
#include "kit/pop_out.h"
#include "theme/app_theme.h"
#include "ui/controls.h"
#include "ui/curves.h"
#include "ui/navigator.h"
#include "ui/overlay.h"
#include "ui/popups.h"
#include "ui/pressable.h"
#include "ui/theme.h"

namespace doc_header {

namespace {

// Raised before each use, so no two notices share a key; the closers in showDocToast rely on that
// to remove their own notice and not a later one.
int toastSerial = 0;

// The body of a failure notice: the message and its "Dismiss" button below it on the right.
class DocToastBody : public ui::View {
 public:
  // The button hides the notice before it runs the action, so a notice opened by the action is not
  // the one being hidden. A null action is allowed and leaves a button that only dismisses.
  DocToastBody(QString message, QString actionLabel, std::function<void()> action)
      : message_(std::move(message)),
        button_(new ui::Button(ui::Button::Variant::Text, std::move(actionLabel))) {
    setAccessibleName(message_);  // read out as the notice
    button_->setParent(this);
    button_->onPressed = [this, action] {
      // Looked up at press time because the body is built without a parent and has no messenger
      // above it until it is placed.
      if (auto* messenger = ui::ToastMessenger::maybeOf(this))
        messenger->hideCurrent(ui::ToastClosedReason::action);
      if (action) action();
    };
  }
  QString message() const { return message_; }
  QSize sizeHint() const override { return {320, 64}; }
  bool hasHeightForWidth() const override { return true; }
  // Must use the same font, wrapping and 6 px gap as paintEvent, or the text is cut. Text 40 px
  // high over a 36 px button gives 40 + 6 + 36 = 82. The 10000 is just a height no message
  // reaches.
  int heightForWidth(int width) const override {
    QFont font = ui::fontOf(this, 14);
    const QRect text = QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, message_);
    return text.height() + 6 + button_->sizeHint().height();
  }

 protected:
  void layoutChildren() override {
    const QSize hint = button_->sizeHint();
    button_->setGeometry(width() - hint.width(), height() - hint.height(), hint.width(), hint.height());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QFont font = ui::fontOf(this, 14);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText).isValid() ? palette().color(QPalette::WindowText)
                                                                   : QColor(Qt::white));
    painter.drawText(rect().adjusted(0, 0, 0, -button_->height() - 6), Qt::TextWordWrap, message_);
  }

 private:
  QString message_;
  ui::Button* button_;
};

// The schedule notice in the overlay: fades in sliding up, leaves after 4 s or a tap.
class PopupToast : public ui::View {
 public:
  static constexpr qint64 kShowMs = 4000;
  // `closed` runs once the exit animation has ended, not when close() is called, so the owner can
  // drop the view without cutting the fade short.
  PopupToast(QString message, std::function<void()> closed)
      : message_(std::move(message)), closed_(std::move(closed)) {
    setObjectName(QStringLiteral("popupToast"));
    entrance_.setDurationMs(220);
    watch(entrance_);
    // closing_ is tested so that a Dismissed status counts as the end only after close().
    keep(entrance_.listenStatus([this](ui::AnimationStatus status) {
      if (status == ui::AnimationStatus::Dismissed && closing_ && closed_) closed_();
    }));
    entrance_.forward();
    timer_.setCallback([this] { close(); });
    timer_.start(kShowMs);
  }
  ~PopupToast() override { timer_.stop(); }
  QString message() const { return message_; }
  // Reached from the timer and from a tap. The flag is set before the animation reverses, since
  // the status listener reads it.
  void close() {
    timer_.stop();
    closing_ = true;
    entrance_.reverse();
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { close(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const double t = ui::curves::easeOutCubic(entrance_.value());
    painter.setOpacity(t);
    QFont font = ui::fontOf(this, 14);
    // At most 480 px wide, otherwise 15 px from each side: a 400 px view gives a box of 370. The
    // 32 and 28 taken into the text measure and the height are the 16 and 14 px insets of drawText
    // below, and must change with them.
    const double width = std::min(480.0, this->width() - 30.0);
    const QRect text =
        QFontMetrics(font).boundingRect(QRect(0, 0, int(width) - 32, 10000), Qt::TextWordWrap, message_);
    const double height = text.height() + 28;
    const double bottom = this->height() - 52;
    // Starts a quarter of its height too low and rises as t reaches 1. A 48 px box is 12 px low at
    // t = 0, 3 px low at t = 0.75, and rests with its bottom 52 px above the view's.
    QRectF box((this->width() - width) / 2, bottom - height + height / 4 * (1 - t), width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.colors.inverseSurface.isValid() ? theme.colors.inverseSurface
                                                           : theme.colors.onSurface);
    painter.drawRoundedRect(box, 8, 8);
    painter.setFont(font);
    painter.setPen(theme.colors.inverseOnSurface.isValid() ? theme.colors.inverseOnSurface
                                                           : theme.colors.surface);
    painter.drawText(box.adjusted(16, 14, -16, -14), Qt::TextWordWrap, message_);
  }

 private:
  QString message_;
  std::function<void()> closed_;
  ui::AnimationController entrance_;
  Timer timer_;
  bool closing_ = false;
};

// The entry of the current schedule notice, one for the whole application whichever window shows
// it; null before the first and after one has closed by itself.
std::shared_ptr<ui::OverlayEntry>& popupToastSlot() {
  static std::shared_ptr<ui::OverlayEntry> slot;
  return slot;
}

// Draws a menu's panel in the perspective of its tilt.
class SheetTiltEffect : public QGraphicsEffect {
 public:
  const QTransform& tilt() const { return tilt_; }
  void setTilt(const QTransform& tilt) {
    if (tilt == tilt_) return;
    tilt_ = tilt;
    update();
  }

 protected:
  // A flat panel is drawn directly, which spares the detour through a pixmap. Otherwise the source
  // is captured unscaled and the tilt is multiplied on the left of the world transform, so it acts
  // in the panel's own coordinates before the painter's placement.
  void draw(QPainter* painter) override {
    if (tilt_.isIdentity()) return drawSource(painter);
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setWorldTransform(tilt_ * painter->worldTransform());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  QTransform tilt_;
};

// The panel of a docked menu on its barrier: placed by the anchor, grown from the pop point.
class DockedMenuRoute : public ui::PopupRoute {
 public:
  // `below` and `popFrom` are already in the navigator's coordinates here. Without `popFrom` the
  // menu does not grow, and its transition is shorter.
  DockedMenuRoute(std::function<QWidget*()> builder, std::optional<QRectF> below, double maxWidth,
                  std::optional<QPointF> popFrom)
      : PopupRoute(std::move(builder), QColor(0, 0, 0, int(0.32 * 255)), true),
        below_(below),
        maxWidth_(maxWidth),
        popFrom_(popFrom) {}
  qint64 transitionDurationMs() const override { return popFrom_ ? 320 : 150; }

  // Works out the resting rectangle afresh on each call, so a resized area is followed. With no
  // anchor, an 800 x 600 area, a 280 px limit and a page hint of 200 px: the height is 216, x is
  // 12 + (800 - 24 - 280) / 2 = 260 and y is 600 - 56 - 216 = 328.
  void applyTransition(QWidget* page, const QRect& area, double value, double) override {
    const DockedPlacement place = dockedPlacement(area.size(), below_);
    const double width = std::min(maxWidth_, area.width() - place.margins.left() - place.margins.right());
    const double height = std::min<double>(page->sizeHint().height() + 16,
                                           area.height() - place.margins.top() - place.margins.bottom());
    double x = place.right ? area.width() - place.margins.right() - width : place.margins.left();
    double y = area.height() - place.margins.bottom() - height;
    if (!place.top)
      x = place.margins.left() + (area.width() - place.margins.left() - place.margins.right() - width) / 2;
    if (place.top) y = place.margins.top();
    const QRectF full(area.x() + x, area.y() + y, width, height);
    if (!popFrom_) {
      page->setGeometry(full.toRect());
      page->setWindowOpacity(value);
      return;
    }
    // The control value 1.28 carries the curve slightly past 1, so the panel swells a little over
    // its final size before it settles. The scale starts at 0.04, not 0, so the panel never has an
    // empty size.
    static const ui::Curve grow = ui::curves::cubic(0.3, 1.28, 0.6, 1.0);
    const double scale = 0.04 + (1 - 0.04) * std::max(0.0, grow(value));
    // The panel grows from the spot that lies in it as the pop point lies in the area, not from
    // the pop point itself: a point at 75% of the area's width gives an origin at 75% of the
    // panel's width. That origin stays fixed while the rest scales around it.
    const QPointF align = popAlignment(area.size(), *popFrom_);
    const QPointF origin(full.left() + (align.x() + 1) / 2 * full.width(),
                         full.top() + (align.y() + 1) / 2 * full.height());
    const QRectF scaled(origin + (full.topLeft() - origin) * scale, full.size() * scale);
    page->setGeometry(scaled.toRect());
    // Only a menu without an anchor tilts, and only in a theme with this extension. The geometry
    // must be set first, as the tilt pivots on the page's current size.
    if (!below_ && ui::Theme::of(page).extension<GlimmerStyle>()) tilt(page, grow(value));
  }

 private:
  static void tilt(QWidget* page, double t) {
    // At exactly 1 the effect is removed, and Qt deletes it, so a settled menu paints without one.
    // Before that a single effect is kept and updated from frame to frame; the page owns it.
    if (t == 1) return page->setGraphicsEffect(nullptr);
    auto* effect = dynamic_cast<SheetTiltEffect*>(page->graphicsEffect());
    if (!effect) {
      effect = new SheetTiltEffect;
      page->setGraphicsEffect(effect);
    }
    effect->setTilt(doc_header::sheetTilt(page->size(), t));
  }

  std::optional<QRectF> below_;
  double maxWidth_;
  std::optional<QPointF> popFrom_;
};

// A column of menu rows on the popup surface, with 8 px above and below.
class MenuPanel : public ui::PopupCard {
 public:
  void setContent(QWidget* content) {
    content_ = content;
    content_->setParent(this);
    requestLayout();
  }
  // The 16 is the 8 px above and below that layoutChildren leaves around the content.
  QSize sizeHint() const override {
    const QSize inner = content_ ? content_->sizeHint() : QSize();
    return {inner.width(), inner.height() + 16};
  }

 protected:
  void layoutChildren() override {
    if (content_) content_->setGeometry(0, 8, width(), height() - 16);
  }

 private:
  QWidget* content_ = nullptr;
};

// A column of the given rows.
class MenuColumn : public ui::View {
 public:
  // The column becomes the row's parent and so its owner; rows stand in the order they were added.
  void add(QWidget* row) {
    row->setParent(this);
    rows_.push_back(row);
  }
  QSize sizeHint() const override {
    int h = 0;
    for (QWidget* row : rows_) h += row->sizeHint().height();
    return {280, h};
  }

 protected:
  void layoutChildren() override {
    int y = 0;
    for (QWidget* row : rows_) {
      const int h = row->sizeHint().height();
      row->setGeometry(0, y, width(), h);
      y += h;
    }
  }

 private:
  std::vector<QWidget*> rows_;
};

// One pressable menu line, painted whole in paintEvent without child widgets. It does nothing by
// itself when pressed: its creator sets onPressed.
class MenuRow : public ui::Pressable {
 public:
  MenuRow(QString label, MenuItemOptions options) : label_(std::move(label)), options_(options) {}
  QString label() const { return label_; }
  bool selected() const { return options_.selected; }
  QSize sizeHint() const override { return {280, 48}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    // A given colour replaces both tones, so the icon, label and check all take it. Without one
    // the icon and selection use the primary colour and the label the on-surface colour.
    const QColor accent = options_.color.value_or(theme.colors.primary);
    const QColor ink = options_.color.value_or(theme.colors.onSurface);
    const QRectF row = QRectF(rect()).adjusted(6, 1, -6, -1);
    if (options_.selected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(ui::withOpacity(accent, 0.12));
      painter.drawRoundedRect(row, 14, 14);
    }
    if (stateLayer() > 0) {
      QPainterPath path;
      path.addRoundedRect(row, 14, 14);
      painter.fillPath(path, ui::withOpacity(ink, 0.08 * stateLayer()));
    }
    // The icon's square is reserved even for a plain row or one without an icon, so labels line up
    // down the menu. In a 280 px row it spans 16 to 48 and the label starts at 60.
    const QRectF mark(row.left() + 10, row.center().y() - 16, 32, 32);
    if (!options_.plain) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(ui::withOpacity(accent, 0.14));
      painter.drawRoundedRect(mark, 10, 10);
    }
    if (options_.icon) {
      const double s = options_.plain ? 19 : 18;
      icons::paint(painter, *options_.icon, QRectF(mark.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                   options_.plain ? ink : accent);
    }
    QFont font = ui::fontOf(this, 15, QFont::Medium);
    painter.setFont(font);
    painter.setPen(ink);
    // The 90 px kept back leave room for the check, selected or not: in a 280 px row the label
    // ends at 238 and the check begins at 253.
    painter.drawText(QRectF(mark.right() + 12, row.top(), row.width() - 90, row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label_);
    if (options_.selected) {
      painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF c(row.right() - 14, row.center().y());
      QPainterPath check;
      check.moveTo(c + QPointF(-7, 0));
      check.lineTo(c + QPointF(-2, 5));
      check.lineTo(c + QPointF(7, -5));
      painter.drawPath(check);
    }
  }

 private:
  QString label_;
  MenuItemOptions options_;
};

// A heading among the rows. It is a plain widget, so it takes no press and shows no state layer.
class MenuCaption : public QWidget {
 public:
  explicit MenuCaption(QString caption) : caption_(caption.toUpper()) {}
  QSize sizeHint() const override { return {280, 34}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const ui::Theme& theme = ui::Theme::of(this);
    QFont font = ui::fontOf(this, 12, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    painter.setFont(font);
    painter.setPen(ui::variantInk(theme.colors));
    painter.drawText(rect().adjusted(16, 6, -16, -8), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     caption_);
  }

 private:
  QString caption_;
};

}  // namespace

// An explicit `critical` wins; otherwise the message text decides. Critical notices persist until
// dismissed, the others are timed.
ui::Toast docToast(const QString& message, const DocToastOptions& options) {
  const bool critical = options.critical.value_or(glass::isCriticalToast(message));
  ui::Toast toast;
  toast.key = QStringLiteral("doc-toast-%1").arg(++toastSerial);
  // A critical notice needs a way out, so without an action of its own it gets the body with
  // "Dismiss".
  if (critical && !options.actionLabel) {
    toast.content = ui::ToastContent::custom(
        [message] { return new DocToastBody(message, QStringLiteral("Dismiss"), nullptr); });
  } else if (options.critical == false) {
    toast.content = glass::nonCriticalContent(message);
  } else {
    toast.content = ui::ToastContent::plain(message);
  }
  if (options.actionLabel) toast.action = ui::ToastAction{*options.actionLabel, options.onAction};
  toast.behavior = ui::ToastBehavior::Floating;
  toast.margin = QMarginsF(15, 5, 15, options.aboveBar ? 52 : 10);
  // With its own action a critical notice has no "Dismiss" button, so the close icon takes that
  // part.
  toast.showCloseIcon = critical && options.actionLabel.has_value();
  toast.persist = critical;
  toast.durationMs = options.durationMs;
  return toast;
}

// Does nothing without a context or a messenger above it. Notices already shown or waiting are
// cleared first, so the new one does not queue behind them.
void showDocToast(QWidget* context, const QString& message, DocToastOptions options) {
  ui::ToastMessenger* found = context ? ui::ToastMessenger::maybeOf(context) : nullptr;
  if (!found) return;
  const QPointer<ui::ToastMessenger> messenger(found);
  messenger->clear();
  ui::Toast toast = docToast(message, options);
  // Both values are read before the toast is moved into the messenger.
  const bool timed = !toast.persists();
  const QString key = toast.key;
  messenger->showToast(std::move(toast), context);
  if (!timed) return;
  // Safety closers: a timed notice never outlives its time by more than 600 ms, nor its route.
  auto removeIfShown = [messenger, key] {
    // May run long after this call, by timer or by route: the messenger can be gone by then, or be
    // showing another notice, which the key comparison leaves alone.
    if (!messenger) return;
    if (const ui::Toast* current = messenger->current(); current && current->key == key)
      messenger->removeCurrent();
  };
  auto timer = std::make_shared<Timer>();
  // The callback holds the timer itself, which keeps it alive after this function returns.
  // Clearing the callback once it has fired breaks that cycle and lets the timer go.
  timer->setCallback([removeIfShown, timer]() mutable {
    removeIfShown();
    timer->setCallback({});
  });
  timer->start(options.durationMs + kToastSafetyMs);
  if (ui::Route* route = ui::Navigator::routeOf(context))
    route->popped().then([removeIfShown](const QVariant&) { removeIfShown(); });
}

void showPopupToast(QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) {
    DocToastOptions options;
    options.durationMs = PopupToast::kShowMs;
    showDocToast(context, kScheduleFirst, options);
    return;
  }
  std::shared_ptr<ui::OverlayEntry>& slot = popupToastSlot();
  // The earlier notice is taken out at once, without its exit animation, so two never overlap.
  if (slot && slot->widget() && slot->isMounted()) slot->remove();  // a closed window leaves no widget
  // The toast's callback needs the entry, but the entry exists only after the toast is inserted;
  // this shared box is filled afterwards. It holds a weak pointer, so the callback does not keep
  // the entry alive.
  auto entry = std::make_shared<std::weak_ptr<ui::OverlayEntry>>();
  // The toast tells of its end from inside its animation: it is taken out on the next turn.
  auto* toast = new PopupToast(kScheduleFirst, [entry] {
    QMetaObject::invokeMethod(
        qApp,
        [entry] {
          const std::shared_ptr<ui::OverlayEntry> mine = entry->lock();
          if (!mine) return;
          // By this turn a newer notice may hold the slot; only the entry's own slot is emptied.
          if (popupToastSlot() == mine) popupToastSlot().reset();
          if (mine->isMounted()) mine->remove();
        },
        Qt::QueuedConnection);
  });
  slot = ui::Overlay::of(window).insert(toast, true);
  *entry = slot;
}

// Without an anchor, or in an empty area, the menu sits centred 56 px above the bottom. With one
// it opens 4 px under the control, on the side where the control's middle lies. In an 800 px area
// a control from x 700 to 740, bottom at 50, gives top 54 and right margin 60, which aligns the
// right edges; margins never fall below 12.
DockedPlacement dockedPlacement(QSizeF area, std::optional<QRectF> below) {
  if (!below || area.isEmpty()) return {false, false, QMarginsF(12, 0, 12, 56)};
  DockedPlacement place;
  place.top = true;
  place.right = below->center().x() > area.width() / 2;
  const double top = below->bottom() + 4;
  if (place.right) {
    place.margins = QMarginsF(12, top, std::max(12.0, area.width() - below->right()), 12);
  } else {
    place.margins = QMarginsF(std::max(12.0, below->left()), top, 12, 12);
  }
  return place;
}

// Leans the sheet back by 0.45 radians at t = 0 and leaves it flat at t = 1; a t past 1 leans it
// slightly the other way. For a 300 px high sheet at t = 0 the top edge is divided by about 1.157:
// it lands some 234 px above the bottom and shrinks to about 86% of its width.
QTransform sheetTilt(QSizeF size, double t) {
  constexpr double kProjection = 0.0012;
  const double angle = -0.45 * (1 - t);
  // An exact identity lets the effect and sheetTiltOf recognise a flat panel.
  if (angle == 0) return QTransform();
  // About the bottom centre: y' = y cos a, and the depth y sin a shrinks what lies further away.
  const QTransform perspective(1, 0, 0, 0, std::cos(angle), kProjection * std::sin(angle), 0, 0, 1);
  // The bottom centre is moved to the origin, tilted about it and moved back, so the bottom edge
  // stays in place.
  const QPointF pivot(size.width() / 2, size.height());
  return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * perspective *
         QTransform::fromTranslate(pivot.x(), pivot.y());
}

// None both for a panel without the effect and for one whose tilt is flat. `panel` must not be
// null.
std::optional<QTransform> sheetTiltOf(const QWidget* panel) {
  const auto* effect = dynamic_cast<const SheetTiltEffect*>(panel->graphicsEffect());
  if (!effect || effect->tilt().isIdentity()) return std::nullopt;
  return effect->tilt();
}

// Maps a point to -1..1 on each axis, with 0 in the middle: (600, 150) in an 800 x 600 area gives
// (0.5, -0.5). Points outside are clamped to the edge, and an empty area gives the bottom centre.
QPointF popAlignment(QSizeF area, QPointF point) {
  if (area.isEmpty()) return {0, 1};
  return {std::clamp(2 * point.x() / area.width() - 1, -1.0, 1.0),
          std::clamp(2 * point.y() / area.height() - 1, -1.0, 1.0)};
}

// `below` and `popFrom` are in window coordinates. The future completes with the value given to
// closeMenu; without a navigator it is already complete with an empty value, so a caller waiting
// on it does not hang.
ui::RouteFuture showDockedMenu(QWidget* context, MenuContent content, std::optional<QRectF> below,
                               double maxWidth, std::optional<QPointF> popFrom) {
  ui::Navigator* navigator = ui::Navigator::maybeOf(context);
  if (!navigator) {
    auto none = std::make_shared<ui::RouteFuture::State>();
    ui::RouteFuture::complete(none, {});
    return ui::RouteFuture(none);
  }
  // Window coordinates into the navigator's own.
  std::optional<QRectF> local;
  if (below) {
    const QPoint topLeft = navigator->mapFrom(navigator->window(), below->topLeft().toPoint());
    local = QRectF(topLeft, below->size());
  }
  std::optional<QPointF> point = popFrom;
  if (!point) {
    // The tap is in global coordinates, unlike `popFrom`, hence the other mapping. With no recent
    // tap the point stays empty and the menu appears without growing.
    if (const std::optional<QPointF> tap = LastTap::recent())
      point = QPointF(navigator->mapFromGlobal(tap->toPoint()));
  } else {
    point = QPointF(navigator->mapFrom(navigator->window(), point->toPoint()));
  }
  auto route = std::make_unique<DockedMenuRoute>(
      [content]() -> QWidget* {
        // The panel is made before its content, so the builder can use it as context.
        auto* panel = new MenuPanel;
        panel->setContent(content(panel));
        return panel;
      },
      local, maxWidth, point);
  return navigator->push(std::move(route));
}

// `onTap` is the row's whole press action: it has to call closeMenu itself if the tap should end
// the menu.
QWidget* dockedMenuItem(const QString& label, std::function<void()> onTap, MenuItemOptions options) {
  auto* row = new MenuRow(label, options);
  row->onPressed = std::move(onTap);
  row->setAccessibleName(label);
  return row;
}

QWidget* dockedMenuCaption(const QString& caption) { return new MenuCaption(caption); }

QWidget* dockedMenuColumn(const QList<QWidget*>& rows) {
  auto* column = new MenuColumn;
  for (QWidget* row : rows) column->add(row);
  return column;
}

// Returned as a column of its own, so it can be added to a menu as a single row. The fixed red
// colours the label as well as the icon, whatever the theme.
QWidget* dockedMenuDeleteItem(const QString& label, std::function<void()> onTap) {
  auto* column = new MenuColumn;
  auto* divider = new QWidget;
  divider->setFixedHeight(9);
  column->add(divider);
  MenuItemOptions options;
  options.icon = icons::close;
  options.color = QColor(0xB3, 0x26, 0x1E);
  column->add(dockedMenuItem(label, std::move(onTap), options));
  return column;
}

// `row` may be any widget inside the menu, since the navigator is found from it. The value
// completes the future that showDockedMenu returned.
void closeMenu(QWidget* row, const QVariant& value) {
  if (ui::Navigator* navigator = ui::Navigator::maybeOf(row)) navigator->pop(value);
}

namespace {

// The caption and the three orders, the current one selected. Made outside
// the coroutine below: GCC mishandles lambdas that copy a coroutine's parameters.
MenuContent tileOrderContent(const QString& current) {
  return [current](QWidget*) -> QWidget* {
    auto* column = new MenuColumn;
    column->add(dockedMenuCaption(QStringLiteral("Tile order")));
    struct Row {
      const char* key;
      const char* label;
      char16_t icon;
    };
    for (const Row row :
         {Row{"updated", "Recently updated", icons::history}, Row{"name", "Name (A–Z)", icons::edit},
          Row{"manual", "Manual (drag)", icons::swapHorizontal}}) {
      // The key is both what is compared with `current` and what the menu returns; a `current`
      // that matches none leaves no row selected.
      const QString key = QString::fromLatin1(row.key);
      MenuItemOptions options;
      options.icon = row.icon;
      options.selected = key == current;
      QWidget* item = dockedMenuItem(QString::fromUtf8(row.label), nullptr, options);
      // Set after creation because the callback needs the item to close the menu from. The cast
      // holds because dockedMenuItem makes a MenuRow, which is a Pressable.
      static_cast<ui::Pressable*>(item)->onPressed = [key, item] { closeMenu(item, key); };
      column->add(item);
    }
    return column;
  };
}

// Gives window coordinates, as showDockedMenu expects. A hidden control gives none, which sends
// the menu to the bottom centre.
std::optional<QRectF> anchorOf(const QWidget* control) {
  if (!control || !control->isVisible()) return std::nullopt;
  return QRectF(QPointF(control->mapTo(control->window(), QPoint(0, 0))), QSizeF(control->size()));
}

}  // namespace

// `control` is used only before the wait, so it may go away while the menu is open.
QCoro::Task<std::optional<QString>> showTileOrderMenu(QWidget* control, QString current) {
  const QVariant chosen = co_await showDockedMenu(control, tileOrderContent(current), anchorOf(control), 280);
  // An invalid value means the menu ended without a choice; the caller should keep the present
  // order.
  if (!chosen.isValid()) co_return std::nullopt;
  co_return chosen.toString();
}

}  // namespace doc_header
