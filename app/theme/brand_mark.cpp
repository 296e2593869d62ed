/*
 * Draws the word-mark image for the light or dark theme, and works out how far a layout has shrunk
 * it. The report widget wraps its child in a NaturalSize, lets a builder place that wrapper, and
 * is called back when the wrapper is resized. It derives a fit factor from the wrapper's size and
 * its own, and publishes the fitted size through one shared observable after the frame.
 */
#include "theme/brand_mark.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/service_resets.h"
#include "ui/frame_scheduler.h"
#include "ui/theme.h"

namespace {

// The images are 1085 × 256; the mark is drawn 15 % wider than that and sits
// lower by the descender room of its box.
constexpr double kAspect = 1085.0 / 256;
constexpr double kHeightOfSize = 0.9;
constexpr double kWiden = 1.15;
constexpr double kDrop = 0.0859375;
constexpr double kShownBase = 20;
constexpr double kShownTolerance = 0.01;

const QImage& wordmark(bool dark) {
  static const QImage darkImage(QStringLiteral(":/assets/images/wordmark_dark.png"));
  static const QImage lightImage(QStringLiteral(":/assets/images/wordmark_light.png"));
  return dark ? darkImage : lightImage;
}

// Made on first use and destroyed by the reset, so a reference taken from shownSize() must not be
// used after a reset.
std::unique_ptr<Observable<double>> shown;

// Passes layout through to its one child and reports its own size after every layout.
class NaturalSize : public QWidget {
 public:
  NaturalSize(QWidget* child, std::function<void(QSizeF)> onSize)
      : child_(child), onSize_(std::move(onSize)) {
    child_->setParent(this);
  }
  QSize sizeHint() const override { return child_->sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    child_->setGeometry(rect());
    onSize_(size());
  }

 private:
  QWidget* child_;
  std::function<void(QSizeF)> onSize_;
};

}  // namespace

Observable<double>& BrandMark::shownSize() {
  if (!shown) shown = std::make_unique<Observable<double>>(kShownBase);
  return *shown;
}

void BrandMark::resetForTests() { shown.reset(); }

BrandMark::BrandMark(double size, QWidget* parent) : QWidget(parent), size_(size) {
  setAccessibleName(QStringLiteral("Marrowleaf"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSizeF BrandMark::boxOf(double size) {
  const double height = kHeightOfSize * size;
  return {kAspect * height * kWiden, height};
}

QSize BrandMark::sizeHint() const { return boxOf(size_).toSize(); }

void BrandMark::paintEvent(QPaintEvent*) {
  const QImage& wanted = wordmark(ui::Theme::of(this).dark);
  // The last image that loaded stays on show when the wanted one is null.
  if (!wanted.isNull()) shown_ = wanted;
  if (shown_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF box = boxOf(size_);
  painter.drawImage(QRectF(QPointF(0, kDrop * box.height()), box), shown_);
}

BrandMarkScaleReport::BrandMarkScaleReport(double baseSize, Builder builder, QWidget* child, QWidget* parent)
    : QWidget(parent), baseSize_(baseSize) {
  natural_ = new NaturalSize(child, [this](QSizeF natural) { measured(natural); });
  view_ = builder ? builder(natural_) : natural_;
  view_->setParent(this);
}

QSize BrandMarkScaleReport::sizeHint() const { return view_->sizeHint(); }

void BrandMarkScaleReport::resizeEvent(QResizeEvent*) {
  // Without a scaling view the child takes its size hint even where that is larger than this
  // widget; measured() turns the overflow into the fit.
  if (view_ == natural_)
    view_->setGeometry(QRect(QPoint(0, 0), natural_->sizeHint()));
  else
    view_->setGeometry(rect());
}

void BrandMarkScaleReport::measured(QSizeF natural) {
  const double w = natural.width();
  const double h = natural.height();
  const double maxW = width();
  const double maxH = height();
  double fit = w > maxW && w > 0 ? maxW / w : 1;
  // The smaller fit wins. With a base of 20, a child of 200 × 40 in 150 × 20 fits at 0.75 by width
  // and 0.5 by height, so 10 is reported.
  if (h > maxH && h > 0) fit = std::clamp(fit, 0.0, maxH / h);
  const double next = baseSize_ * fit;
  if (std::abs(next - BrandMark::shownSize().value()) < kShownTolerance) return;
  // Setting the value after the frame keeps listeners from reacting in the middle of layout. The
  // callback holds only the number, so it stays valid if this widget is destroyed first.
  ui::FrameScheduler::addPostFrameCallback([next](qint64) { BrandMark::shownSize().set(next); });
  ui::FrameScheduler::scheduleFrame();
}

namespace {
[[maybe_unused]] const bool joinedBrandMarkResets =
    ServiceResets::join("BrandMark", &BrandMark::resetForTests);
}  // namespace
