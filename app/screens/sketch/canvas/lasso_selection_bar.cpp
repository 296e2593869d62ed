// The bar above a page's lasso selection and its actions: copy, cut and
// delete, neatening, and the turns and flips. Every change goes through the
// selection's commit, so it is one undo step and the changed strokes stay
// selected; delete and cut take the strokes away with a step of their own.
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>
#include <numbers>

#include "base/uncaught.h"
#include "ink/ink_neaten.h"
#include "kit/selection_bar.h"
#include "screens/panes/doc_menus.h"
#include "screens/sketch/canvas/ink_clipboard.h"
#include "screens/sketch/canvas/lasso_selection.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/canvas/sketch_bar_host.h"
#include "screens/sketch/canvas/sketch_handles.h"
#include "ui/blur.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

QString icon(char16_t code) { return QString(QChar(code)); }

constexpr QRgb kSelBlue = 0xFF1E88E5;
constexpr double kKnobDot = 13;
constexpr double kCornerDot = 9;
constexpr double kShadowSigma = 3;

// The soft shadow of a handle dot of radius r: a circle of radius r + 1 blurred, drawn at the
// painter's resolution, kept per radius and resolution.
const QImage& dotShadow(double r, qreal ratio) {
  static QHash<QString, QImage> shadows;
  // The resolution is part of the key because the picture is made in device pixels: a window moved
  // to a screen with another ratio gets a shadow of its own instead of a stretched one.
  const QString key = QString::number(r) + u'|' + QString::number(ratio);
  auto found = shadows.find(key);
  if (found != shadows.end()) return *found;
  // Three sigmas of margin let the blur fade out before the picture's edge. A corner dot of radius
  // 9 gives 9 + 1 + 9 = 19, so the picture is 38 pixels wide at ratio 1 and 76 at ratio 2.
  const double half = r + 1 + 3 * kShadowSigma;
  const int side = int(std::ceil(2 * half * ratio));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter c(&image);
    c.setRenderHint(QPainter::Antialiasing);
    c.setPen(Qt::NoPen);
    c.setBrush(QColor::fromRgba(0x40000000));
    c.drawEllipse(QPointF(side, side) / 2, (r + 1) * ratio, (r + 1) * ratio);
  }
  blur::gaussianBlur(image, kShadowSigma * ratio, blur::EdgeMode::Decal);
  // Set after the drawing and the blur, which both count in raw pixels; set earlier, the painter
  // would scale by the ratio a second time.
  image.setDevicePixelRatio(ratio);
  // The reference points into the hash, and a later insert may move its entries, so a caller has
  // to finish with one shadow before asking for another.
  return *shadows.insert(key, image);
}

// The shadow sits one pixel lower than the dot. The white ring is 2 wide on radius r - 1, so it
// covers r - 2 to r and does not widen the dot. Pen and brush are left changed; the caller saves
// and restores the painter.
void paintDot(QPainter& p, QPointF c, double r) {
  const QImage& shadow = dotShadow(r, p.device() ? p.device()->devicePixelRatioF() : 1);
  const QSizeF size = shadow.deviceIndependentSize();
  p.drawImage(QRectF(c + QPointF(0, 1) - QPointF(size.width(), size.height()) / 2, size), shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kSelBlue));
  p.drawEllipse(c, r, r);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, r - 1, r - 1);
}

// A circular arrow, open at the top, turning clockwise.
void paintRotateGlyph(QPainter& p, QPointF c) {
  constexpr double kRadius = 5.5;
  // Angles here are radians from the right, growing clockwise because y points down. The arc
  // starts 0.6 past the top and sweeps a full turn less 1.2, which leaves a gap of 0.6 on either
  // side of the top.
  constexpr double kStart = -std::numbers::pi / 2 + 0.6;
  constexpr double kSweep = 2 * std::numbers::pi - 1.2;
  constexpr double kDeg = 180 / std::numbers::pi;
  QPen pen(Qt::white, 2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Qt's angles turn counter-clockwise on screen: the clockwise arc runs to negative angles.
  const QRectF circle(c - QPointF(kRadius, kRadius), QSizeF(2 * kRadius, 2 * kRadius));
  QPainterPath arc;
  arc.arcMoveTo(circle, -kStart * kDeg);
  arc.arcTo(circle, -kStart * kDeg, -kSweep * kDeg);
  p.drawPath(arc);
  const double e = kStart + kSweep;
  // At the arc's end u points outwards from the centre and t along the clockwise travel. The
  // head's two arms therefore go 3.5 back against t and 3 to either side along u, meeting at the
  // tip.
  const QPointF u(std::cos(e), std::sin(e));
  const QPointF t(-std::sin(e), std::cos(e));
  const QPointF tip = c + kRadius * u;
  QPainterPath head;
  head.moveTo(tip - 3.5 * t + 3 * u);
  head.lineTo(tip);
  head.lineTo(tip - 3.5 * t - 3 * u);
  p.drawPath(head);
}

// The pill is sized from the text, with 9 px left and right and 4 px above and below, and half its
// height as corner radius makes the ends round. The angle is shown in whole degrees, 44.6 as 45.
void paintAngleBadge(QPainter& p, const QWidget* widget, QPointF c, double degrees) {
  const QString text = QString::number(qRound(degrees)) + QChar(0x00B0);
  const QFont font = ui::fontOf(widget, 13, QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
  const QSizeF pill(textSize.width() + 18, textSize.height() + 8);
  const QRectF r(c - QPointF(pill.width(), pill.height()) / 2, pill);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(0xE6202124));
  p.drawRoundedRect(r, pill.height() / 2, pill.height() / 2);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, text);
}

}  // namespace

namespace page_canvas {

// The knob stands 32 px right of the frame, else 32 px left of it, else inside. The margin of 14
// keeps the dot of radius 13 on the page. On a page 400 wide, a frame from 100 to 380 would put it
// at 412, past 386, so it goes to 68; a frame from 20 to 390 fails on both sides (422, then -12)
// and gets 366.
QPointF selRotateKnob(const QRectF& frame, double pageWidth) {
  const double y = frame.center().y();
  double x = frame.right() + 32;
  if (x > pageWidth - 14) x = frame.left() - 32;
  if (x < 14) x = frame.right() - 24;
  return {x, y};
}

QPen selDashPen() {
  QPen pen(QColor::fromRgba(kSelBlue), 1.5);
  pen.setCapStyle(Qt::FlatCap);
  // Qt multiplies the pattern by the pen's width, so this gives dashes of 6 px and gaps of 4. A
  // change of the 1.5 above has to be made here too. The flat cap keeps the dashes from growing
  // into the gaps.
  pen.setDashPattern({6 / 1.5, 4 / 1.5});  // in pen widths
  return pen;
}

}  // namespace page_canvas

void LassoSelection::_paintFrame(QPainter& p, const QRectF& f) {
  p.save();
  if (turnAngle_) {
    p.save();
    p.translate(f.center());
    // QPainter turns by degrees, so turnAngle_ is in degrees, unlike the radians
    // lasso_geometry::turn takes.
    p.rotate(*turnAngle_);
    p.translate(-f.center());
    p.setPen(page_canvas::selDashPen());
    p.setBrush(Qt::NoBrush);
    p.drawRect(f);
    p.restore();
    // Drawn after the inner restore, so the badge stays upright while the frame turns. Its centre
    // is held at 18 px or lower: a frame with its top at 40 would put it at 10 and gets 18.
    paintAngleBadge(p, &canvas_, QPointF(f.center().x(), std::max(f.top() - 30, 18.0)), *turnAngle_);
    p.restore();
    return;
  }
  p.setPen(page_canvas::selDashPen());
  p.setBrush(Qt::NoBrush);
  p.drawRect(f);
  const QPointF knob = page_canvas::selRotateKnob(f, params_.pageWidth);
  const double edge = knob.x() > f.right() ? f.right() : f.left();
  p.setPen(QPen(QColor::fromRgba(kSelBlue), 1.5));
  // The connector comes before the dot, which then covers its end.
  p.drawLine(QPointF(edge, f.center().y()), knob);
  paintDot(p, knob, kKnobDot);
  paintRotateGlyph(p, knob);
  for (int i = 0; i < 4; ++i) paintDot(p, lasso_geometry::corner(f, i), kCornerDot);
  p.restore();
}

QWidget* LassoSelection::bar() const { return bar_ && bar_->isVisible() ? bar_ : nullptr; }

void LassoSelection::keepBarClear() {
  if (sketch_handles::barUnderObstacle(bar(), params_.barObstacles)) _showBar();
}

// Brings the bar in line with selected_, gesture_, bounds_ and turnBar_, so it has to run after a
// change to one of them. A bar to be shown is built anew, which also finds it a new place.
void LassoSelection::_showBar() {
  const bool shown = !selected_.isEmpty() && gesture_.isEmpty() && bounds_;
  if (!shown) {
    if (bar_) {
      bar_->hide();
      // Deletion waits for the event loop because this can run from a press on one of the bar's
      // own buttons, whose handler is still on the stack.
      bar_->deleteLater();
      bar_ = nullptr;
    }
    return;
  }
  QPointer<QWidget> self(&canvas_);
  const auto button = [self, this](char16_t code, const QString& text,
                                   std::function<void(LassoSelection&)> act, bool destructive = false) {
    auto* b = new SelectionBarButton(icon(code), text, false, destructive);
    // The keys stay with the sketchpad: Ctrl+Z after the bar's delete undoes it.
    b->setFocusPolicy(Qt::NoFocus);
    // The guarded canvas pointer answers for the raw this: once the canvas is gone, a press does
    // nothing. That relies on the selection living as long as its canvas.
    b->onPressed = [self, this, act] {
      if (self) act(*this);
    };
    return b;
  };
  std::vector<QWidget*> items;
  if (!turnBar_) {
    items = {
        button(icons::copy, QStringLiteral("Copy"), [](LassoSelection& c) { c.copy(); }),
        button(icons::cut, QStringLiteral("Cut"),
               [](LassoSelection& c) { uncaught::launch(c.remove(true)); }),
        button(
            icons::remove, QStringLiteral("Delete"), [](LassoSelection& c) { uncaught::launch(c.remove()); },
            true),
        new SelectionBarDivider,
        button(icons::handwritingToText, QStringLiteral("Convert to text"),
               [](LassoSelection& c) {
                 if (c.hooks_.convertToText) c.hooks_.convertToText();
               }),
        button(icons::neaten, QStringLiteral("Neaten handwriting"), [](LassoSelection& c) { c._neaten(); }),
        button(icons::flip, QStringLiteral("Rotate & flip"), [](LassoSelection& c) {
          // _showBar chooses the set of buttons by this flag, so it is set first.
          c.turnBar_ = true;
          c._showBar();
        })};
  } else {
    const auto turn = [](double angle) {
      return [angle](LassoSelection& c) {
        // The button carries just the angle; _xform supplies the centre at the press, so it fits
        // the selection as it is then.
        c._xform([angle](QPointF centre) { return lasso_geometry::turn(centre, angle); });
      };
    };
    const auto flip = [](bool horizontal) {
      return [horizontal](LassoSelection& c) {
        // Mirrors about the selection's centre: with the centre at x = 0.5, a point at 0.3 lands
        // on 0.7 and keeps its y. The return type is spelled out because the two lambdas are of
        // different types.
        c._xform([horizontal](QPointF m) -> std::function<QPointF(QPointF)> {
          if (horizontal) return [m](QPointF r) { return QPointF(2 * m.x() - r.x(), r.y()); };
          return [m](QPointF r) { return QPointF(r.x(), 2 * m.y() - r.y()); };
        });
      };
    };
    items = {button(icons::back, QStringLiteral("Back"),
                    [](LassoSelection& c) {
                      c.turnBar_ = false;
                      c._showBar();
                    }),
             new SelectionBarDivider,
             button(icons::rotateLeft, QStringLiteral("Rotate left 90°"), turn(-std::numbers::pi / 2)),
             button(icons::rotateRight, QStringLiteral("Rotate right 90°"), turn(std::numbers::pi / 2)),
             button(icons::swapHorizontal, QStringLiteral("Flip horizontally"), flip(true)),
             button(icons::swapVertical, QStringLiteral("Flip vertically"), flip(false))};
  }
  // Every bar has one divider among its items.
  const int width = SelectionBar::widthFor(int(items.size()) - 1, 1);
  const QPointF origin =
      sketch_handles::sketchBarOriginClear(_frame(), page_canvas::pageSizeOf(params_), width,
                                           sketch_handles::obstaclesIn(&canvas_, params_.barObstacles));
  // The bar it replaces goes at once, not when it is deleted.
  if (bar_) {
    bar_->hide();
    bar_->deleteLater();
  }
  bar_ = new SketchBarHost(width, &canvas_);
  bar_->set(std::move(items));
  bar_->move(origin.toPoint());
  bar_->show();
  bar_->raise();
}

void LassoSelection::copy(bool quiet) {
  const InkStrokeList strokes = _strokesAt(_indexes());
  if (strokes.isEmpty()) return;
  QList<InkStroke> copies;
  // The strokes are copied by value, so the clipboard does not share them with the page.
  for (const InkStrokePtr& s : strokes) copies.append(*s);
  InkClipboard::copy(copies, ink_neaten::inkBounds(strokes));
  if (!quiet) doc_header::showDocToast(&canvas_, QStringLiteral("Copied · right-click any page to paste"));
}

QCoro::Task<> LassoSelection::remove(bool cut) {
  const QList<int> indexes = _indexes();
  if (indexes.isEmpty()) co_return;
  // Copying reads the selection, so it comes before clear(). It is quiet because a cut shows its
  // own message once the change is stored.
  if (cut) copy(true);
  PageInkChange change = ink_.stored(ink_.textsAt(indexes), {});
  // The selection holds indexes into the page's strokes, which would point at others once these
  // are gone and the page is read again. The change was built from them beforehand.
  clear();
  // The store stands left of the && so that it runs for a plain delete too. The message needs the
  // page to be still there, as it is shown on the canvas.
  if (co_await hooks_.store(std::move(change)) && cut)
    doc_header::showDocToast(&canvas_, QStringLiteral("Cut · right-click any page to paste"));
}

void LassoSelection::_xform(const std::function<std::function<QPointF(QPointF)>(QPointF)>& mapMaker) {
  if (!bounds_ || selected_.isEmpty()) return;
  const InkStrokeList strokes = _strokesAt(_indexes());
  const std::function<QPointF(QPointF)> m = mapMaker(bounds_->center());
  // The true fits the maps the bar makes, which are quarter turns and flips.
  uncaught::launch(_commit(lasso_geometry::mapStrokes(strokes, m, true)));
}

void LassoSelection::_neaten() {
  const QList<int> indexes = _indexes();
  if (indexes.isEmpty()) return;
  const InkStrokeList strokes = _strokesAt(indexes);
  // Starting from the old strokes keeps number and order, and a stroke that belongs to no line
  // stays as it was.
  InkStrokeList result = strokes;
  for (const QList<qsizetype>& line : ink_neaten::inkLines(strokes)) {
    InkStrokeList words;
    for (qsizetype k : line) words.append(strokes[k]);
    const NeatResult neat = ink_neaten::neatenWord(words, page_canvas::neatRules(params_.settings));
    // The line's numbers index strokes, not the page. For a line {2, 0} the first neatened stroke
    // replaces result[2] and the second result[0]; if fewer come back than went in, the rest stay
    // unchanged.
    for (qsizetype k = 0; k < line.size() && k < neat.strokes.size(); ++k) result[line[k]] = neat.strokes[k];
  }
  uncaught::launch(_commit(result));
}

void LassoSelection::restyleColor(const QColor& color) {
  const InkStrokeList strokes = _strokesAt(_indexes());
  if (strokes.isEmpty()) return;
  InkStrokeList next;
  for (const InkStrokePtr& s : strokes) {
    // Strokes are held by shared pointers, so the colour goes on a copy, and the page's own stroke
    // stays as it is until the commit.
    auto copy = std::make_shared<InkStroke>(*s);
    copy->color = color;
    next.append(copy);
  }
  uncaught::launch(_commit(next));
}

void LassoSelection::restylePen(const PenTool& pen, double size, double opacity) {
  const InkStrokeList strokes = _strokesAt(_indexes());
  if (strokes.isEmpty()) return;
  InkStrokeList next;
  for (const InkStrokePtr& s : strokes) {
    auto copy = std::make_shared<InkStroke>(*s);
    // Stroke widths are kept relative to the reference width, so the pen's size is divided by it.
    copy->width = size / PageCanvas::kRefWidth;
    // A pen without adjustable opacity makes the strokes fully opaque, whatever opacity was
    // passed. The colour stays the stroke's own.
    copy->opacity = pen.opacityAdjustable ? opacity : 1;
    next.append(copy);
  }
  uncaught::launch(_commit(next));
}
