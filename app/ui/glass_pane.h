// A frosted pane: what lies behind it, blurred and saturated, under a
// translucent fill with a light inner highlight and a thin rim. It never takes
// pointer events.
#pragma once

#include <QColor>
#include <QWidget>

#include "ui/backdrop.h"
#include "ui/color_matrix.h"
#include "ui/layer_cache.h"

namespace ui {

struct GlassPaneStyle {
  QColor fill = QColor(255, 255, 255, 0x52);
  QColor highlight = QColor(255, 255, 255, 0x8c);
  QColor rim = QColor(0, 0, 0, 0x0f);
  double blurSigma = 14;
  ColorMatrix matrix = ColorMatrix::saturation(1.8);
  double radius = -1;  // negative: half the shorter side (a stadium)
};

class GlassPane : public QWidget {
 public:
  explicit GlassPane(QWidget* parent = nullptr);
  ~GlassPane() override;
  // Pixels that `widget` moved in `region` (its coordinates) without drawing them, as a scroll does,
  // leave the panes whose blur reads them stale: those panes are drawn again in the first frame that
  // comes a frame after the last such move. Until then a pane drawn again where what lies behind it
  // has not changed (under a button above it that changed) shows its last blur.
  static void redrawReaching(const QWidget* widget, const QRegion& region);
  void setStyle(const GlassPaneStyle& style);
  const GlassPaneStyle& style() const { return style_; }
  // Where the capture stops going up; the window when unset.
  void setBackdropRoot(const QWidget* root) { root_ = root; }
  // How many times the backdrop under the pane was blurred.
  int backdropFilterRuns() const { return backdrop_.filterRuns(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static void catchUp(qint64 frameMs);

  GlassPaneStyle style_;
  bool stale_ = false;  // what lies behind moved since it was drawn
  const QWidget* root_ = nullptr;
  backdrop::FilteredBackdrop backdrop_;  // blurred again only when what lies behind changes
  LayerCache finish_;                    // the fill, highlight and rim over the backdrop
};

}  // namespace ui
