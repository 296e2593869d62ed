#pragma once
// What the pen will do, shown under a pen hovering over the pages: the tip of
// the current pen (or of the eraser, with its ring), or the icon of the
// current shape or of the lasso. It shows only after a tool change, until the
// tool has been used once, and takes no pointers.
#include <QtCore/QPointF>
#include <QtGui/QImage>
#include <optional>

#include "sketch_model/sketch_model_tools.h"
#include "ui/animation.h"
#include "ui/view.h"

class SketchHoverPreview : public ui::View {
 public:
  static constexpr int kBox = 120;
  static constexpr qint64 kColorMs = 260;
  // The shape and lasso icon: its size, where its box stands in the preview, and its blur.
  static constexpr int kIconSize = 26;
  static constexpr QPointF kIconAt{56.88, 37.12};
  static constexpr double kIconBlur = 1.1;
  static constexpr double kIconBlurPad = 4;  // past 3 sigma: the blur fades out inside the picture

  explicit SketchHoverPreview(QWidget* parent = nullptr);

  // What the tools show under the pen; none once the chosen tool has been used.
  struct Look {
    QString mode;             // "pen", "eraser", "shape" or "lasso"
    QString penId;            // the pen's, "eraser" in eraser mode
    QColor ink;               // the pen's colour
    char16_t icon = 0;        // shape and lasso modes
    double ringDiameter = 0;  // eraser mode
  };
  // pageWidth: the on-screen width of the active page, for the pixel eraser.
  static std::optional<Look> lookOf(const SketchToolController& tools, double pageWidth);
  static double ringDiameter(const SketchToolController& tools, double pageWidth);

  // Centres the preview on the point of its parent, or hides it (none).
  void showAt(std::optional<QPointF> point, std::optional<Look> look, bool dark);
  const std::optional<Look>& look() const { return look_; }
  // The icon as drawn: kIconSize plus kIconBlurPad on each side, in logical pixels.
  static QImage blurredIcon(char16_t glyph, const QColor& color, double dpr);
  bool dark() const { return dark_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Look> look_;
  bool dark_ = false;
  ui::AnimationController darkness_{kColorMs};
  Subscription darknessSub_;
};
