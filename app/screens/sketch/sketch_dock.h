#pragma once
// The tool dock of the sketchpad: one strip over the pages with the writing
// pens, the eraser, the shapes, the lasso and the colour dots, and one panel
// at a time below it (the pen's size, the eraser, the shapes, the palette).
// Every control works on the sketchpad's live tool state, which the dock
// shares with every page canvas.
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "ui/pressable.h"
#include "ui/view.h"

class SketchToolController;
namespace ui {
class Slider;
}

// A square control of the dock: a glyph of the icon font, or a painting of its own.
class SketchDockButton : public ui::Pressable {
 public:
  using Painter = std::function<void(QPainter& p, const QRectF& box, const SketchDockButton& button)>;
  SketchDockButton(QString tooltip, Painter painter, QSize size = {34, 34}, QWidget* parent = nullptr);
  static Painter glyph(char16_t codePoint, double pixels = 19);

  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  void setTip(const QString& tooltip);
  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Painter painter_;
  QSize size_;
  bool selected_ = false;
};

class SketchDock : public ui::View {
 public:
  // onPrefsChanged: after every change that must be saved.
  SketchDock(SketchToolController& tools, std::function<void()> onPrefsChanged, QWidget* parent = nullptr);

  // "size", "shapes", "palette" or "eraser"; none without an open panel.
  const std::optional<QString>& panel() const { return panel_; }
  void closePanel();
  QSize sizeHint() const override;

  // The controls, by their tooltip's first words, for tests and the screen.
  SketchDockButton* penButton(const QString& penId) const;
  SketchDockButton* eraserButton() const { return eraser_; }
  SketchDockButton* shapesButton() const { return shapes_; }
  SketchDockButton* lassoButton() const { return lasso_; }
  QList<SketchDockButton*> colorDots() const { return dots_; }
  ui::Slider* sizeSlider() const { return slider_; }
  QList<SketchDockButton*> panelButtons() const { return panelButtons_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void onTools();
  QString structureKey() const;
  static void retire(QWidget* w);
  void buildStrip();
  void buildPanel();
  void togglePanel(const QString& id);
  void tapPen(const QString& penId);
  void tapDot(int slot);
  void save();
  // The slider's range and value for the open panel.
  struct SliderRange {
    double min, max, value;
    std::function<void(double)> set;
  };
  std::optional<SliderRange> sliderRange() const;

  SketchToolController& tools_;
  std::function<void()> onPrefsChanged_;
  std::optional<QString> panel_;
  QString builtKey_;

  QList<std::pair<QString, SketchDockButton*>> pens_;
  SketchDockButton* eraser_ = nullptr;
  SketchDockButton* shapes_ = nullptr;
  SketchDockButton* lasso_ = nullptr;
  SketchDockButton* addColor_ = nullptr;
  QList<SketchDockButton*> dots_;
  QList<QWidget*> strip_;  // in order, with the group gaps after the marked ones
  QList<int> groupEnds_;

  QList<SketchDockButton*> panelButtons_;
  ui::Slider* slider_ = nullptr;
  QString panelTitle_;
  Subscription toolsSub_;
};
