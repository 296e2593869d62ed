#pragma once
// One speaker paragraph of the transcript window: a heading with the
// speaker's colour and name (a click asks who said it) and its start time (a
// click moves the playhead there), then the sentences as one wrapped text.
// The playing sentence and word, the selection and the search hits are
// marked; a click on a sentence, a click and hold and a drag report it.
#include <QtGui/QTextLayout>
#include <functional>
#include <memory>
#include <optional>

#include "ui/view.h"

class TranscriptWindowState;

class TranscriptParagraphView : public ui::View {
 public:
  static constexpr double kHeadingHeight = 26;
  static constexpr double kHeadingGap = 2;
  static constexpr double kBottomGap = 18;
  static constexpr double kTextSize = 14;
  static constexpr double kLineHeight = 1.55;

  TranscriptParagraphView(TranscriptWindowState& state, int paragraph, QWidget* parent = nullptr);

  int paragraph() const { return paragraph_; }
  // The paragraph at this position after a regroup.
  void setParagraph(int paragraph);
  // The sentence at a point of this view: past the text's end its last one; -1 before any layout.
  int segAt(QPointF point) const;
  // The box of a word of a sentence in this view; empty when not laid out.
  QRectF wordBox(int sentence, int word) const;
  // The box of a sentence's first character in this view; empty when not laid out.
  QRectF sentenceBox(int sentence) const;
  // The heading's name and start time, as clicked.
  QRectF nameBox() const;
  QRectF stampBox() const;
  // The laid-out text, or none before the first layout.
  const QTextLayout* textLayout() const;
  // The text starts this far down.
  double textTop() const;
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

  std::function<void(int sentence)> onTapSentence;
  std::function<void(int sentence)> onStartSelect;
  // The pointer of a click and hold moved, in global coordinates.
  std::function<void(QPointF global)> onDrag;
  std::function<void()> onEndDrag;
  std::function<void()> onSpeaker;
  std::function<void(int sentence)> onStamp;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;
  void relayoutText(double width) const;
  std::optional<std::pair<int, int>> wordRange(int sentence, int word) const;
  std::vector<QTextLayout::FormatRange> marks() const;
  void onPlay();

  TranscriptWindowState& state_;
  int paragraph_;
  int playingSentence_ = -1;
  int playingWord_ = -1;
  mutable std::unique_ptr<QTextLayout> layout_;
  mutable double laidWidth_ = -1;
  mutable QString laidText_;
};
