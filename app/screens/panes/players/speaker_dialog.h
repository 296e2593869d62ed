#pragma once
// "Who said this?": the dialog that moves a paragraph or a sentence to
// another speaker or a new one, merges a speaker into another, or renames
// one; and the colours of the speakers.
#include <QCoro/QCoroTask>
#include <QtGui/QColor>
#include <optional>
#include <vector>

#include "ai/transcript.h"
#include "screens/panes/players/transcript_window_state.h"
#include "ui/popups.h"

namespace ui {
class Button;
}

class SpeakerDialog : public ui::PopupCard {
 public:
  static constexpr int kWidth = 400;
  SpeakerDialog(const Transcript& transcript, int speaker, int sentences, bool single,
                QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // The speakers offered: all but the current one, in the transcript's order.
  const std::vector<int>& others() const { return others_; }
  void choose(const SpeakerChoice& choice);
  // Asks for the new name; closes with it unless the prompt is cancelled.
  QCoro::Task<> _rename();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Line {
    QString text;
    double top = 0;
    bool title = false;
  };
  double layoutFlow(double width, bool place);

  Transcript transcript_;
  int speaker_;
  int sentences_;
  bool single_;
  std::vector<int> others_;
  QWidget* renameRow_ = nullptr;
  std::vector<QWidget*> moveChips_;
  std::vector<QWidget*> mergeChips_;
  ui::Button* cancel_ = nullptr;
  std::vector<Line> lines_;
  std::vector<double> dividers_;
};

namespace speaker_dialog {
// By (speaker − 1) modulo 8, never negative.
QColor speakerColor(int speaker);
QString countLine(const Transcript& transcript, int speaker);
QString caption(int sentences, bool single);
// The choice, or none when cancelled.
QCoro::Task<std::optional<SpeakerChoice>> ask(QWidget* context, Transcript transcript, int speaker,
                                              int sentences, bool single);
}  // namespace speaker_dialog
