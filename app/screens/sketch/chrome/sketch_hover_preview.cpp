/*
 * Decides what a hovering pen shows and paints it in a small box centred on the pointer. lookOf
 * turns the state of the tools into a Look or into none; showAt stores it, moves the box and asks
 * for a repaint, and paintEvent draws the stored Look. A change between light and dark runs
 * through darkness_, whose value blends two translucent colours at each paint. Pen and eraser take
 * their tip picture from sketch_icons, while shapes and the lasso are blurred glyphs.
 */
#include "screens/sketch/chrome/sketch_hover_preview.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "screens/sketch/chrome/sketch_icons.h"
#include "ui/blur.h"
#include "ui/curves.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr char16_t kLassoIcon = icons::lasso;  // the lasso of the dock

char16_t shapeIcon(const QString& kind) {
  static const QList<std::pair<QString, char16_t>> icons{
      {QStringLiteral("line"), icons::line},       {QStringLiteral("rect"), icons::rectangle},
      {QStringLiteral("oval"), icons::ellipse},    {QStringLiteral("triangle"), icons::triangle},
      {QStringLiteral("diamond"), icons::diamond}, {QStringLiteral("star"), icons::star},
      {QStringLiteral("arrow"), icons::arrow},
  };
  for (const auto& [name, icon] : icons)
    if (name == kind) return icon;
  // An unknown kind falls back to the line, so a shape look has a glyph in any case.
  return icons::line;
}

}  // namespace

SketchHoverPreview::SketchHoverPreview(QWidget* parent) : ui::View(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(kBox, kBox);
  hide();
  darknessSub_ = darkness_.listen([this] { update(); });
}

// The pixel eraser's ring follows the page on screen: size 10 gives 20 on a page 794 wide and 10
// on one 397 wide. The clamp ends at 120, the side of the box, so that ring fits the preview.
double SketchHoverPreview::ringDiameter(const SketchToolController& tools, double pageWidth) {
  if (tools.eraserMode != u"pixel") return tools.eraserSize * 2;
  return std::clamp(tools.eraserSize * 2 * pageWidth / 794, 6.0, 120.0);
}

std::optional<SketchHoverPreview::Look> SketchHoverPreview::lookOf(const SketchToolController& tools,
                                                                   double pageWidth) {
  Look look;
  look.mode = tools.mode();
  if (look.mode == u"pen") {
    if (tools.lastStrokePen == tools.penId) return std::nullopt;
    look.penId = tools.penId;
    look.ink = tools.color();
  } else if (look.mode == u"eraser") {
    if (tools.eraserUsed) return std::nullopt;
    look.penId = QStringLiteral("eraser");
    look.ringDiameter = ringDiameter(tools, pageWidth);
  } else if (look.mode == u"shape") {
    look.icon = shapeIcon(tools.shape);
  } else {
    look.icon = kLassoIcon;
  }
  return look;
}

void SketchHoverPreview::showAt(std::optional<QPointF> point, std::optional<Look> look, bool dark) {
  if (!point || !look) {
    look_.reset();
    hide();
    return;
  }
  look_ = std::move(look);
  // Started only when the flag changes, so the repeated calls of a moving pen do not restart the
  // fade.
  if (dark != dark_) {
    dark_ = dark;
    darkness_.animateTo(dark ? 1 : 0, kColorMs, ui::curves::easeOut);
  }
  // Half the box is 60, so the point (200, 90) puts the corner at (140, 30) and the centre under
  // the pointer.
  move(int(point->x()) - kBox / 2, int(point->y()) - kBox / 2);
  show();
  raise();
  update();
}

void SketchHoverPreview::paintEvent(QPaintEvent*) {
  if (!look_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double t = darkness_.value();
  const QColor light(0, 0, 0, int(255 * 0.42));
  const QColor darkColor(255, 255, 255, int(255 * 0.5));
  const QColor color = QColor::fromRgbF(light.redF() + (darkColor.redF() - light.redF()) * t,
                                        light.greenF() + (darkColor.greenF() - light.greenF()) * t,
                                        light.blueF() + (darkColor.blueF() - light.blueF()) * t,
                                        light.alphaF() + (darkColor.alphaF() - light.alphaF()) * t);
  const QPointF centre(kBox / 2.0, kBox / 2.0);
  if (look_->mode == u"eraser") {
    QColor fill = ui::Theme::of(this).colors.onSurface;
    QColor border = fill;
    fill.setAlphaF(0.12);
    border.setAlphaF(0.6);
    const double r = look_->ringDiameter / 2;
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawEllipse(centre, r, r);
  }
  if (look_->mode == u"pen" || look_->mode == u"eraser") {
    // The tip lies on the pointer, the pen leaning back as a hand holds it.
    p.save();
    // These steps act on the picture in reverse: the tip moves to the origin, is scaled and turned
    // there, and lands on the centre. The turn is about 214 degrees, which sends the body up and
    // to the right.
    p.translate(centre);
    p.rotate((std::numbers::pi + 0.6) * 180 / std::numbers::pi);
    p.scale(1.7, 1.7);
    const QPointF tip = sketch_icons::tipPoint(0);
    p.translate(-tip);
    p.drawImage(QRectF(0, 0, sketch_icons::kWidth, sketch_icons::kHeight),
                sketch_icons::tipShadowImage(look_->penId, color, 2));
    p.restore();
    return;
  }
  const QImage icon = blurredIcon(look_->icon, color, devicePixelRatioF());
  const double pad = kIconBlurPad;
  p.drawImage(QRectF(kIconAt.x() - pad, kIconAt.y() - pad, kIconSize + 2 * pad, kIconSize + 2 * pad), icon);
}

// The glyph in its colour, softened by the blur, in a picture with room around it for the blur's spread.
QImage SketchHoverPreview::blurredIcon(char16_t glyph, const QColor& color, double dpr) {
  const double side = kIconSize + 2 * kIconBlurPad;
  // Sized in device pixels: 26 + 2 * 4 = 34 logical pixels make 51 at a ratio of 1.5. The blur
  // works on these pixels, so its sigma is multiplied by the ratio too.
  QImage image(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font(icons::family());
  font.setPixelSize(kIconSize);
  p.setFont(font);
  p.setPen(color);
  p.drawText(QRectF(kIconBlurPad, kIconBlurPad, kIconSize, kIconSize), Qt::AlignCenter,
             QString(QChar(glyph)));
  // The painter has to let go of the image before the blur rewrites its pixels.
  p.end();
  blur::gaussianBlur(image, kIconBlur * dpr, blur::EdgeMode::Decal);
  return image;
}
