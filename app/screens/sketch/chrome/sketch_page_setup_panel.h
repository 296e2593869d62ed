#pragma once
// The page setup panel: the paper of the active page (its colour, the paper
// kind, the line spacing of all pages, the line strength, the margin line,
// the page size and orientation), resetting it, copying it to all pages and
// keeping it for new sketchpads. It keeps no state: every choice hands the
// screen a change of the page's settings, and the screen shows the page's new
// settings in it again.
#include <QtCore/QList>
#include <functional>
#include <optional>

#include "sketch_model/sketch_model.h"
#include "ui/pressable.h"
#include "ui/view.h"

class SketchPanelSlider;
class SketchSeg;
namespace ui {
class Button;
class Toggle;
}  // namespace ui

class SketchPageSetupPanel : public ui::View {
 public:
  using Change = std::function<void(PageSettings&)>;
  struct Actions {
    std::function<void(Change)> onEdit;
    std::function<void(double)> onSpacingPreview;
    std::function<void(double)> onSpacingCommit;
    std::function<void()> onApplyToAll;
    std::function<void(bool)> onSetDefault;
    std::function<void()> onReset;
    std::function<void()> onBack;
    std::function<void()> onClose;
  };
  SketchPageSetupPanel(const PageSettings& settings, bool isDefault, Actions actions,
                       QWidget* parent = nullptr);

  // Shows other settings in the same controls (a drag in progress goes on).
  void setSettings(const PageSettings& settings, bool isDefault);
  const PageSettings& settings() const { return settings_; }

  static int widthIn(int available);
  int heightFor(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(width); }

  // The fourteen colour swatches and the six paper tiles, in display order.
  const QList<ui::Pressable*>& swatches() const { return swatches_; }
  const QList<ui::Pressable*>& tiles() const { return tiles_; }
  SketchPanelSlider* spacingSlider() const { return spacing_; }
  SketchSeg* strength() const { return strength_; }
  ui::Toggle* marginSwitch() const { return margin_; }
  SketchPanelSlider* marginSlider() const { return marginPos_; }
  SketchSeg* pageSize() const { return size_; }
  SketchSeg* orientation() const { return orientation_; }
  ui::Button* resetButton() const { return reset_; }
  ui::Button* applyButton() const { return apply_; }
  ui::Toggle* defaultSwitch() const { return default_; }
  ui::Pressable* backButton() const { return back_; }
  ui::Pressable* closeButton() const { return close_; }
  // The texts the panel shows now, for tests: the colour caption, the readouts and the hints.
  QString colorCaption() const;
  QString spacingReadout() const;
  QString marginReadout() const;
  bool pdfHintShown() const { return settings_.pdfId.has_value(); }
  // Where a text the panel paints stands, once laid out; none when it is not shown.
  std::optional<QRectF> textBox(const QString& text) const;
  bool darkHintShown() const;
  bool spacingShown() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Text {
    QRectF box;
    QString text;
    int pixels;
    bool muted;
    bool bold;
  };
  // Lays out (or only measures) the panel at a width; the texts to paint come back.
  double arrange(int width, bool apply, QList<Text>* texts) const;
  void edit(Change change);

  PageSettings settings_;
  bool isDefault_;
  Actions actions_;
  QList<ui::Pressable*> swatches_;
  QList<ui::Pressable*> tiles_;
  SketchPanelSlider* spacing_ = nullptr;
  SketchSeg* strength_ = nullptr;
  ui::Toggle* margin_ = nullptr;
  ui::Pressable* marginRow_ = nullptr;
  SketchPanelSlider* marginPos_ = nullptr;
  SketchSeg* size_ = nullptr;
  SketchSeg* orientation_ = nullptr;
  ui::Button* reset_ = nullptr;
  ui::Button* apply_ = nullptr;
  ui::Toggle* default_ = nullptr;
  ui::Pressable* defaultRow_ = nullptr;
  ui::Pressable* back_ = nullptr;
  ui::Pressable* close_ = nullptr;
  QList<Text> texts_;
};
