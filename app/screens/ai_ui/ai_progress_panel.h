#pragma once
// The panel of a running AI job: a spinner around the sparkle beside the
// title and subtitle, the bar (running while the counts are unknown), the
// counts, the note, and Cancel, which reads "Stopping…" once pressed; the
// content scrolls when the panel is given less height than it asks for.
#include "ui/popups.h"

class AiProgress;
namespace ui {
class Button;
class ProgressIndicator;
class ScrollView;
}  // namespace ui

class AiProgressPanel : public ui::PopupCard {
 public:
  static constexpr int kMaxWidth = 380;
  explicit AiProgressPanel(AiProgress& progress, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const AiProgress& progress() const { return progress_; }
  ui::Button* cancelButton() const { return cancel_; }
  ui::ProgressIndicator* bar() const { return bar_; }
  ui::ScrollView* scroll() const { return scroll_; }
  // The counts line, empty while the fraction is unknown.
  QString countsText() const;

 protected:
  void layoutChildren() override;

 private:
  class Body;
  void sync();
  double noteHeight(double width) const;
  double contentHeight(double width) const;
  void paintBody(QWidget& body) const;

  AiProgress& progress_;
  ui::ScrollView* scroll_ = nullptr;
  Body* body_ = nullptr;
  ui::ProgressIndicator* spinner_ = nullptr;
  ui::ProgressIndicator* bar_ = nullptr;
  ui::Button* cancel_ = nullptr;
};
