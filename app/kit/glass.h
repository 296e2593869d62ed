// Frosted glass: the style of a pane over a surface, the filter that blurs and
// saturates what lies behind it, the pane views, the contract by which a pane
// lends its glass to a fading bar, the glass-bar marker, the colour helpers
// that keep chrome readable over its page, and the promotion of failure toasts.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegularExpression>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "ui/color_matrix.h"
#include "ui/glass_pane.h"
#include "ui/shape_border.h"
#include "ui/theme.h"
#include "ui/toast.h"

class QPainter;
class ChromeFade;

// The backdrop filter of glass: a Gaussian blur, then a colour matrix.
struct GlassFilter {
  double sigma = 14;
  ui::ColorMatrix matrix;
};

struct GlassShadow {
  QColor color;
  QPointF offset;
  double blurRadius = 0;
};

class GlassStyle {
 public:
  QColor fill, highlight, rim;
  QColor shadowColor = Qt::transparent;
  double blur = 14;

  // Glass over `surface`: tinted takes the surface's own colour as the fill.
  static GlassStyle pane(const QColor& surface, bool tinted);
  // The style for glass at `context`: over the tint, else the tile window's
  // colour (tinted), else the window's opaque bar colour or the theme's surface.
  static GlassStyle of(const QWidget* context, std::optional<QColor> tint = std::nullopt);

  // Blur 14, then saturation 1.8 around the luma; made once and shared.
  static const std::shared_ptr<const GlassFilter>& filter();
  // The filter at strength `t`: the shared one from 1 up, else a new one whose
  // alpha factor is t, so the filtered backdrop covers the plain one at opacity t.
  static std::shared_ptr<const GlassFilter> blurAt(double t);

  // The fill, a 1 px highlight 0.6 inside the edge and a 0.5 px rim 0.25 inside
  // it, every colour's opacity times `opacity`.
  void paintPane(QPainter& painter, const ui::RoundedRect& rect, double opacity = 1) const;
  GlassShadow boxShadow() const { return {shadowColor, QPointF(0, 1.5), 12}; }
  // The foundation pane's look for this style, a stadium.
  ui::GlassPaneStyle paneStyle() const;

  bool operator==(const GlassStyle& other) const;
  std::size_t hash() const;
};

// What GlassStyle::paintPane paints, kept as one image per step (fill,
// highlight, rim) while the rectangle, the style and the pixel ratio stay the
// same: a pane painted again, at any opacity, is three plain image draws.
class GlassPaneFinish {
 public:
  void paint(QPainter& painter, const ui::RoundedRect& rect, const GlassStyle& style, double opacity = 1);
  int repaintCount() const { return repaints_; }

 private:
  QImage steps_[3];
  QSize box_;       // of the pixel-aligned box around the rectangle
  QPointF offset_;  // the rectangle's place in that box
  QSizeF size_;
  ui::BorderRadius radius_;
  GlassStyle style_;
  qreal dpr_ = 0;
  int repaints_ = 0;
};

// A render box that draws glass and may sit in a fading bar: the fade paints
// its glass while lifted (fading), and the client paints none of its own.
class ChromeGlassClient {
 public:
  struct Area {
    ui::RoundedRect rect;  // in the client's coordinates
    GlassStyle style;
  };
  virtual ~ChromeGlassClient() = default;
  virtual QWidget* clientWidget() = 0;
  // The glass areas the client draws.
  virtual std::vector<Area> chromeGlass() const = 0;
  // The nearest fading bar above the client, or none.
  ChromeFade* fade();
  bool chromeGlassLifted();
};

// A glass pane: what lies behind it blurred and saturated under the style's
// fill and rims, a stadium that takes no pointer events.
class GlassPaneView : public ui::GlassPane, public ChromeGlassClient {
 public:
  explicit GlassPaneView(QWidget* parent = nullptr);
  void setGlassStyle(const GlassStyle& style);
  const GlassStyle& glassStyle() const { return glass_; }
  QWidget* clientWidget() override { return this; }
  std::vector<Area> chromeGlass() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GlassStyle glass_;
};

// Glass of the theme's surface, or of `tint` (then tinted).
class LiquidGlass : public GlassPaneView {
 public:
  explicit LiquidGlass(std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);
  // Takes its style anew from the theme around it (done each time it is shown).
  void restyle();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<QColor> tint_;
};

// Glass whose style follows the surrounding tile window.
class GlassBackground : public GlassPaneView {
 public:
  explicit GlassBackground(std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);
  // Takes its style anew from the window around it (done each time it is shown).
  void restyle();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<QColor> tint_;
};

// Marks a subtree as a glass bar, or, with `on` false, as no glass bar.
struct GlassBarScope {
  static void mark(QWidget* owner, bool on = true);
  static bool of(const QWidget* context);
};

// A toast message that opts out of promotion: at most two lines, then an ellipsis.
class NonCriticalToastText : public QWidget {
 public:
  explicit NonCriticalToastText(QString message, QWidget* parent = nullptr);
  QString message() const { return message_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message_;
};

// The toast messenger of a pane: every toast shown through it is promoted first.
class AppScaffoldMessenger : public ui::ToastMessenger {
 public:
  using ui::ToastMessenger::ToastMessenger;

 protected:
  ui::Toast prepare(ui::Toast toast) override;
};

namespace glass {

// The colour of the page behind chrome: the tile window's fill, else the theme's surface.
QColor pageColorOf(const QWidget* context);
// The opaque colour glass shows over the page.
QColor glassBackdropOf(const QWidget* context, std::optional<QColor> tint = std::nullopt);
// Readable ink on `color` when its brightness is not the wanted one; none keeps the normal ink.
std::optional<QColor> inkOn(const QColor& color, ui::Brightness wanted);

// The failure pattern, compiled once.
const QRegularExpression& _criticalToast();
bool isCriticalToast(const QString& text);
// The text promotion reads: a plain text content's text or its rich text's plain text.
std::optional<QString> _toastText(const ui::ToastContent& content);
// The toast as shown in a pane: unchanged, or persistent with a way to dismiss it when it reads like a
// failure.
ui::Toast promoteCriticalToast(const ui::Toast& toast);
// Floating toasts shown from `subtree` keep `clearance` + 8 px above the bottom and 15 px from the sides (a
// scope of its own: the subtree keeps the theme above it).
void toastClearance(QWidget* subtree, double clearance);
// Toast content showing `message` in a NonCriticalToastText.
ui::ToastContent nonCriticalContent(const QString& message);

}  // namespace glass
