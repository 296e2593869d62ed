#pragma once
// One speaker paragraph of the transcript window: a heading with the
// speaker's colour, name and start time when the transcript has several
// speakers, then the sentences as one wrapped text. The playing sentence
// and word are marked, and so are the search hits; a click on a word plays
// from it.
#include <QtGui/QTextLayout>
#include <functional>
#include <memory>
#include <optional>

#include "ui/view.h"

class TranscriptWindowState;

class TranscriptParagraphView : public ui::View {
 public:
  static constexpr double kHeadingHeight = 24;
  static constexpr double kBottomGap = 14;

  TranscriptParagraphView(TranscriptWindowState& state, int paragraph, QWidget* parent = nullptr);

  int paragraph() const { return paragraph_; }
  // The paragraph at this position after a regroup.
  void setParagraph(int paragraph);
  // Sentence and word (-1: none) under a point of this view.
  std::pair<int, int> wordAt(QPointF point) const;
  // The box of a word of a sentence in this view; empty when not laid out.
  QRectF wordBox(int sentence, int word) const;
  // The laid-out text, or none before the first layout.
  const QTextLayout* textLayout() const;
  // The text starts this far down.
  double textTop() const;
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

  // A click on a sentence, at its word (-1 for none).
  std::function<void(int sentence, int word)> onWordTap;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool showsHeading() const;
  QFont textFont() const;
  void relayoutText(double width) const;
  // Sentence index and character range of a word in the paragraph text.
  std::optional<std::pair<int, int>> wordRange(int sentence, int word) const;
  void paintRange(QPainter& painter, int from, int to, const QColor& color) const;

  TranscriptWindowState& state_;
  int paragraph_;
  mutable std::unique_ptr<QTextLayout> layout_;
  mutable double laidWidth_ = -1;
  mutable QString laidText_;
};
