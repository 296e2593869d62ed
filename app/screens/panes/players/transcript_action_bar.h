#pragma once
// The bar under the transcript while sentences are selected: who said the
// selection and when (or how many sentences), and its actions; compact
// buttons when the bar is narrow.
#include <functional>
#include <vector>

#include "screens/panes/players/transcript_window_state.h"
#include "ui/view.h"

class SentenceActionButton;

class TranscriptActionBar : public ui::View {
 public:
  static constexpr int kCompactBelow = 560;
  static constexpr int kCompactButtonWidth = 62;

  TranscriptActionBar(const TranscriptWindowState& state, QWidget* parent = nullptr);
  // The selection changed: the buttons again.
  void sync();
  int preferredHeight() const;
  const std::vector<SentenceActionButton*>& buttons() const { return buttons_; }
  // The info part: none for one sentence on a narrow bar.
  bool showsInfo() const;
  QString infoTitle() const;
  // Start and end of the selection, or empty when untimed.
  QString infoTimes() const;

  std::function<void(SentenceActionKind)> onAction;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool compact() const { return width() < kCompactBelow; }
  QRectF infoBox() const;

  const TranscriptWindowState& state_;
  std::vector<SentenceActionButton*> buttons_;
  bool builtCompact_ = false;
};
