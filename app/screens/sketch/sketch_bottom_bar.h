#pragma once
// The sketchpad's bottom bar, in three zones: the zoom on the left and the
// "Sketch tools" chip in the centre; and the page island above the bar's left
// end that shows the page being read.
#include <QtCore/QString>
#include <functional>

#include "ui/view.h"

class SketchDockButton;
class ThreeZoneBar;

class SketchBottomBar : public ui::View {
 public:
  struct Actions {
    std::function<void()> onTools;
  };
  // viewOnly: the bar has no centre zone.
  SketchBottomBar(Actions actions, bool viewOnly, QWidget* parent = nullptr);

  void setZoom(double zoom, bool locked);
  void setToolsOpen(bool open);
  SketchDockButton* toolsChip() const { return tools_; }
  const QString& zoomText() const { return zoomText_; }
  QSize sizeHint() const override { return {400, 44}; }

 protected:
  void layoutChildren() override;

 private:
  ThreeZoneBar* bar_ = nullptr;
  SketchDockButton* zoom_ = nullptr;
  SketchDockButton* tools_ = nullptr;
  QString zoomText_ = QStringLiteral("100%");
};

// "p.3/12", over a reserved width so that the island keeps its size as the number changes.
class SketchPageIsland : public ui::View {
 public:
  explicit SketchPageIsland(QWidget* parent = nullptr);
  void setPage(int page, int count);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QString placeholder_;
};
