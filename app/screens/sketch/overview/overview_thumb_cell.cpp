/*
 * Shows one page in layers: the cell paints the shadow and the page number, the thumbnail child
 * lies over that, and a decor child calls back into the cell to paint the ring and the selection
 * marks on top. The layers, the buttons and the taps all take their place from pageBox(). New
 * fields rebuild the ribbon, the actions button and the gestures, which then have to be laid out
 * again. Tap, hold and menu callbacks are copied before they run, since they may replace the
 * fields or the cell.
 */
#include "screens/sketch/overview/overview_thumb_cell.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>

#include "kit/glass_buttons.h"
#include "screens/sketch/overview/overview.h"
#include "screens/sketch/overview/overview_model.h"
#include "screens/sketch/overview/overview_page_menu.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

constexpr char16_t kMoreGlyph = icons::more;
constexpr char16_t kCheckGlyph = icons::check;

QFont labelFont(const QWidget* w, bool bold) { return ui::fontOf(w, 12, bold ? QFont::Bold : QFont::Normal); }

// Paints for the cell over its thumbnail and lets every pointer through.
class CellDecor : public QWidget {
 public:
  CellDecor(std::function<void(QPainter&)> paint, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

// The red ribbon of a bookmarked page, hanging over the box's top edge.
class BookmarkRibbon : public ui::Pressable {
 public:
  using ui::Pressable::Pressable;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    QPainterPath ribbon;
    ribbon.moveTo(w * 0.25, 1);
    ribbon.lineTo(w * 0.75, 1);
    ribbon.lineTo(w * 0.75, h - 2);
    // The notch between the tails: in a ribbon 24 high the tails reach 22 and the middle ends at
    // about 17.
    ribbon.lineTo(w * 0.5, h * 0.72);
    ribbon.lineTo(w * 0.25, h - 2);
    ribbon.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawPath(ribbon.translated(0, 1));
    p.setBrush(QColor::fromRgba(OverviewThumbCell::kRibbonRed));
    p.drawPath(ribbon);
  }
};

}  // namespace

OverviewThumbCell::OverviewThumbCell(Fields fields, QWidget* parent)
    : ui::View(parent), fields_(std::move(fields)) {
  thumb_ = new PageThumb(PageThumb::Fields{fields_.docId, fields_.index, fields_.settings}, this);
  // Presses on the picture pass through to the cell, whose gesture detector handles them.
  thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
  decor_ = new CellDecor([this](QPainter& p) { paintDecor(p); }, this);
  // Set without animation, so that a cell built for a page already selected shows its check mark
  // at once.
  check_.setValue(fields_.selected ? 1 : 0);
  keep(check_.listen([this] { decor_->update(); }));
  buildControls();
}

void OverviewThumbCell::setFields(Fields fields) {
  // Read before the fields are replaced, so that only a change of selection starts the check
  // animation.
  const bool wasSelected = fields_.selected;
  fields_ = std::move(fields);
  if (fields_.selected != wasSelected) check_.animateTo(fields_.selected ? 1 : 0);
  thumb_->setFields(PageThumb::Fields{fields_.docId, fields_.index, fields_.settings});
  buildControls();
  // Called directly because the cell's size has not changed, while the controls just built have no
  // geometry yet.
  layoutChildren();
  update();
  decor_->update();
}

// The ribbon, the actions button and the gestures follow the fields; a hold is only taken where it
// selects, so that elsewhere it starts the grid's drag.
void OverviewThumbCell::buildControls() {
  // The controls are deleted at once, so this must not run from inside one of their own handlers;
  // the grid puts its refresh off to the end of the turn. The ribbon and the button are set to
  // null because the conditions below may not build them again, and layoutChildren() tests for
  // that.
  delete ribbon_;
  ribbon_ = nullptr;
  delete actions_;
  actions_ = nullptr;
  delete gestures_;
  if (fields_.settings.bookmarked) {
    ribbon_ = new BookmarkRibbon(this);
    ribbon_->setToolTip(QStringLiteral("Remove bookmark"));
    ribbon_->onPressed = fields_.onToggleBookmark;
    // Without a callback the press falls through to the cell and counts as a tap on the page.
    if (!fields_.onToggleBookmark) ribbon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent that is already visible stays hidden until it is shown.
    ribbon_->show();
  }
  // In multi-select mode the selection circle takes this corner of the box.
  if (!fields_.selecting && !fields_.readOnly) {
    actions_ = new BarChipButton({}, QStringLiteral("Page actions"), false, this);
    actions_->size = QSize(30, 30);
    actions_->fill = actions_->border = QColor(Qt::transparent);
    actions_->ink = QColor(Qt::white);
    // The white glyph stands on a dark shadow, so that it shows on white paper too.
    actions_->setIconPainter([](QPainter& p, const QRectF& box, const QColor& ink) {
      const QString glyph = QString(QChar(kMoreGlyph));
      p.setFont(icons::font(17));
      p.setPen(QColor(0, 0, 0, 70));
      // Twelve faint copies, reaching 1 px up and to each side but 2 px down, build up the shadow.
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 2; ++dy) p.drawText(box.translated(dx, dy), Qt::AlignCenter, glyph);
      p.setPen(ink);
      p.drawText(box, Qt::AlignCenter, glyph);
    });
    actions_->onPressed = [this] { openMenu(); };
    actions_->show();
  }
  auto* detector = new ui::GestureDetector(this);
  gestures_ = detector;
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& e) { onTap(e.localPosition(this)); };
  if (fields_.onHold) {
    auto* hold = detector->add(std::make_unique<ui::LongPressGestureRecognizer>());
    hold->onLongPressStart = [this](const ui::PointerEvent& e) {
      if (pageBox().contains(e.localPosition(this)) && fields_.onHold)
        std::function<void()>(fields_.onHold)();
    };
  }
}

// Measured in bold for every cell, so that the box keeps its size when the page becomes the
// current one.
double OverviewThumbCell::labelHeight() const { return QFontMetricsF(labelFont(this, true)).height(); }

// Inset so that the ring and the selection border outside the box stay inside the cell.
QRectF OverviewThumbCell::pageBox() const {
  // A cell of 150 by 200 with a label 15 high leaves an area of 138 by 168. At an aspect of 1.4
  // the full width would need a height of 193.2, so the height is cut to 168 and the width becomes
  // 120, centred from 15 to 135. The lower bounds keep the size positive in a cell too small for
  // its margins.
  const QRectF area(kOutside, kOutside, std::max(1.0, width() - 2 * kOutside),
                    std::max(1.0, height() - kLabelGap - labelHeight() - 2 * kOutside));
  const double ratio = 1 / std::max(fields_.settings.aspect(), 0.01);  // width over height
  double w = area.width(), h = w / ratio;
  if (h > area.height()) {
    h = area.height();
    w = h * ratio;
  }
  return QRectF(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
}

void OverviewThumbCell::layoutChildren() {
  const QRectF box = pageBox();
  // Rounded outwards to whole pixels, so that the thumbnail covers the whole box.
  thumb_->setGeometry(box.toAlignedRect());
  decor_->setGeometry(rect());
  // The order of the raises is the stacking order: marks over the thumbnail, then the ribbon and
  // the button over the marks.
  decor_->raise();
  if (ribbon_) {
    ribbon_->setGeometry(int(box.left() + 8), int(box.top() - 2), 24, 24);
    ribbon_->raise();
  }
  if (actions_) {
    actions_->setGeometry(int(box.right() - 32), int(box.top() + 2), 30, 30);
    actions_->raise();
  }
}

void OverviewThumbCell::onTap(QPointF at) {
  // Taps on the page number or the margin do nothing.
  if (!pageBox().contains(at)) return;
  if (fields_.selecting) {
    const std::function<void()> select = fields_.onToggleSelect;
    if (select) select();
    return;
  }
  const std::function<void()> open = fields_.onOpen;
  if (open) open();
}

void OverviewThumbCell::openMenu() {
  const std::vector<overview_model::MenuItem> items = overview_model::pageMenu(
      bool(fields_.onToggleSelect), bool(fields_.onToggleBookmark), fields_.settings.bookmarked);
  // The cell may be gone by the time the menu completes; the choice is then dropped.
  QPointer<OverviewThumbCell> self(this);
  overview_page_menu::show(actions_, items).then([self](const QVariant& chosen) {
    if (self && chosen.isValid()) self->choose(chosen.toString());
  });
}

void OverviewThumbCell::choose(const QString& id) {
  const std::function<void()>* action = nullptr;
  if (id == u"sel") action = &fields_.onToggleSelect;
  if (id == u"bm") action = &fields_.onToggleBookmark;
  if (id == u"add") action = &fields_.onAddAfter;
  if (id == u"dup") action = &fields_.onDuplicate;
  if (id == u"del") action = &fields_.onDelete;
  // The callback may rebuild the grid and delete this cell: run a copy.
  if (!action || !*action) return;
  const std::function<void()> run = *action;
  run();
}

void OverviewThumbCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF box = pageBox();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 28));
  // Shifted 2 px down and grown by 1 px, the shadow shows 3 px below the thumbnail and 1 px at
  // each side.
  p.drawRoundedRect(box.translated(0, 2).adjusted(-1, -1, 1, 1), kRadius + 1, kRadius + 1);

  const QFont font = labelFont(this, fields_.isCurrent);
  p.setFont(font);
  const QFontMetricsF fm(font);
  // The label stands on the cell's bottom edge, in the height that pageBox() leaves free for it.
  const double top = height() - labelHeight();
  if (fields_.isCurrent) {
    const double w = fm.horizontalAdvance(label()) + 14;
    const QRectF pill((width() - w) / 2, top, w, labelHeight());
    p.setBrush(colors.primary);
    p.drawRoundedRect(pill, 8, 8);
    p.setPen(colors.onPrimary);
  } else {
    p.setPen(colors.onSurfaceVariant);
  }
  p.drawText(QRectF(0, top, width(), labelHeight()), Qt::AlignCenter, label());
}

void OverviewThumbCell::paintDecor(QPainter& p) const {
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF box = pageBox();
  // With the 3 px selection pen the frame reaches 5.5 px beyond the box, which fits the 6 px of
  // kOutside.
  const QRectF outer = box.adjusted(-4, -4, 4, 4);
  if (fields_.isCurrent) {
    p.setPen(QPen(colors.primary, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer, 14, 14);
  }
  // Leaving the mode removes the marks at once, without a fade.
  if (!fields_.selecting) return;
  if (fields_.selected) {
    p.setPen(QPen(colors.primary, 3));
    p.setBrush(ui::atOpacity(colors.primary, 0.16));
    p.drawRoundedRect(outer, 14, 14);
  }
  const QRectF circle(box.right() - 5 - 22, box.top() + 5, 22, 22);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 40));
  p.drawEllipse(circle.translated(0, 1));
  // The circle fills with the primary colour and the check mark fades in as the page is selected.
  const double shown = check_.value();
  const QColor empty(0, 0, 0, 46);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(ui::alphaBlend(ui::withOpacity(colors.primary, shown), ui::withOpacity(empty, 1 - shown)));
  p.drawEllipse(circle);
  if (shown > 0) {
    QFont glyphs(icons::family());
    glyphs.setPixelSize(14);
    p.setFont(glyphs);
    p.setPen(ui::withOpacity(colors.onPrimary, shown));
    p.drawText(circle, Qt::AlignCenter, QString(QChar(kCheckGlyph)));
  }
}
