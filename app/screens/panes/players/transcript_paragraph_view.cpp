/*
 * Draws one paragraph of the transcript, a heading with speaker and time over its wrapped text,
 * and turns taps and holds into sentence numbers. relayoutText() lays out the text and keeps the
 * result until the width or the words change; measuring, painting and hit-testing share it.
 * Sentence, word and hit positions become offsets into the paragraph's joined text through
 * state_.offsetOf(). Playback changes arrive in onPlay(), and marks() turns them, the selection
 * and the search hits into coloured ranges at each paint.
 */
#include "screens/panes/players/transcript_paragraph_view.h"

#include <QtGui/QPainter>
#include <cmath>

#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/speaker_dialog.h"
#include "screens/panes/players/transcript_window_state.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

QTextLayout::FormatRange markRange(int start, int end, const QColor& background,
                                   std::optional<QColor> ink = std::nullopt) {
  QTextLayout::FormatRange range;
  // end is exclusive: 5 to 9 marks 4 characters. Without ink the text keeps the painter's pen.
  range.start = start;
  range.length = end - start;
  range.format.setBackground(background);
  if (ink) range.format.setForeground(*ink);
  return range;
}

}  // namespace

TranscriptParagraphView::TranscriptParagraphView(TranscriptWindowState& state, int paragraph, QWidget* parent)
    : View(parent), state_(state), paragraph_(paragraph) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Lets a parent layout ask heightForWidth(), as the height depends on how the text wraps.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  keep(state_.playState().listen([this] { onPlay(); }));
  onPlay();
  // For assistive tools the paragraph is one button read as its words.
  setAccessibleName(state_.paragraphText(paragraph_));
  auto* gestures = new ui::GestureDetector(this);
  auto* tap = gestures->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& event) {
    const QPointF at = event.localPosition(this);
    // The heading has two targets, and a tap beside them does nothing. Below it the sentence under
    // the tap is reported, or -1 when segAt() has no layout to search.
    if (at.y() < textTop()) {
      if (nameBox().contains(at) && onSpeaker) onSpeaker();
      if (stampBox().contains(at) && onStamp)
        onStamp(state_.paragraphs().at(size_t(paragraph_)).segments.front());
      return;
    }
    if (onTapSentence) onTapSentence(segAt(at));
  };
  auto* hold = gestures->add(std::make_unique<ui::LongPressGestureRecognizer>());
  hold->onLongPressStart = [this](const ui::PointerEvent& event) {
    if (onStartSelect) onStartSelect(segAt(event.localPosition(this)));
  };
  hold->onLongPressMoveUpdate = [this](const ui::PointerEvent& event) {
    // Passed in global coordinates, since a drag can leave this paragraph and go over another one.
    if (onDrag) onDrag(event.globalPosition);
  };
  hold->onLongPressEnd = [this](const ui::PointerEvent&) {
    if (onEndDrag) onEndDrag();
  };
  // A cancelled hold ends the drag just as a release does, so a selection drag isn't left open.
  hold->onLongPressCancel = [this] {
    if (onEndDrag) onEndDrag();
  };
}

void TranscriptParagraphView::setParagraph(int paragraph) {
  paragraph_ = paragraph;
  // No real width is -1, so the next relayoutText() builds anew, and until then textLayout() gives
  // null instead of the former paragraph's lines.
  laidWidth_ = -1;
  setAccessibleName(state_.paragraphText(paragraph_));
  onPlay();
  updateGeometry();
  update();
}

// Repaints only when this paragraph's own playing sentence or word changed.
void TranscriptParagraphView::onPlay() {
  const TranscriptPlayState& play = state_.playState();
  const auto& mine = state_.paragraphs().at(size_t(paragraph_)).segments;
  // Playback elsewhere counts as -1. With sentences 4 to 6 here, moving from 6 to 7 changes 6 to
  // -1 and repaints once; going on to 8 compares equal and returns.
  const bool here = std::find(mine.begin(), mine.end(), play.sentence()) != mine.end();
  const int sentence = here ? play.sentence() : -1;
  const int word = here ? play.word() : -1;
  if (sentence == playingSentence_ && word == playingWord_) return;
  playingSentence_ = sentence;
  playingWord_ = word;
  update();
}

QFont TranscriptParagraphView::textFont() const {
  const ui::TextStyle& body = ui::Theme::of(this).text.bodyLarge;
  return body.fontAt(kTextSize, body.weight);
}

double TranscriptParagraphView::textTop() const { return kHeadingHeight + kHeadingGap; }

QRectF TranscriptParagraphView::nameBox() const {
  const Transcript& t = state_.transcript();
  const QString name = t.speakerName(state_.paragraphs().at(size_t(paragraph_)).speaker);
  const double w = QFontMetricsF(ui::Theme::of(this).text.bodyMedium.fontAt(13, 600)).horizontalAdvance(name);
  // 2 before the dot, 8 for it, 8 of gap, then the name and 6 spare: a name 60 wide gives 84.
  // paintEvent() draws the dot at 2 and the name at 18 to match.
  return QRectF(0, 0, std::min(double(width()), 2 + 8 + 8 + w + 6), kHeadingHeight);
}

QRectF TranscriptParagraphView::stampBox() const {
  const Transcript& t = state_.transcript();
  if (!t.timed) return {};
  const int first = state_.paragraphs().at(size_t(paragraph_)).segments.front();
  const QString stamp = transcript::fmtStamp(t.segments[size_t(first)].start);
  const double w = sketch_audio::tabularWidth(ui::Theme::of(this).text.bodyMedium.fontAt(12, 400), stamp);
  return QRectF(nameBox().right(), 0, w + 12, kHeadingHeight);
}

void TranscriptParagraphView::relayoutText(double width) const {
  const QString text = state_.paragraphText(paragraph_);
  if (layout_ && width == laidWidth_ && text == laidText_) return;
  layout_ = std::make_unique<QTextLayout>(text, textFont());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_->setTextOption(option);
  layout_->beginLayout();
  const double step = QFontMetricsF(textFont()).height() * kLineHeight;
  double y = 0;
  for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, y + (step - line.height()) / 2));
    y += step;
  }
  layout_->endLayout();
  laidWidth_ = width;
  laidText_ = text;
}

int TranscriptParagraphView::heightForWidth(int width) const {
  // The asked width need not be the view's own; layoutChildren() and paintEvent() lay the text
  // again at width() if this left another one.
  relayoutText(width);
  const double step = QFontMetricsF(textFont()).height() * kLineHeight;
  return int(std::ceil(textTop() + layout_->lineCount() * step + kBottomGap));
}

void TranscriptParagraphView::layoutChildren() { relayoutText(width()); }

const QTextLayout* TranscriptParagraphView::textLayout() const {
  return layout_ && laidWidth_ >= 0 && isVisible() ? layout_.get() : nullptr;
}

int TranscriptParagraphView::segAt(QPointF point) const {
  if (!textLayout() || layout_->lineCount() == 0) return -1;
  const QPointF at = point - QPointF(0, textTop());
  const double step = QFontMetricsF(textFont()).height() * kLineHeight;
  // Clamped, so a point in the heading counts as the first line and one under the text as the
  // last.
  const int index = std::clamp(int(std::floor(at.y() / step)), 0, layout_->lineCount() - 1);
  const QTextLine line = layout_->lineAt(index);
  const int position = line.xToCursor(at.x(), QTextLine::CursorBetweenCharacters);
  const auto& mine = state_.paragraphs().at(size_t(paragraph_)).segments;
  // Walks the sentences' ends, each with one blank after it. Lengths 5 and 3 give ends 6 and 10:
  // position 5, the blank, still belongs to the first sentence and 6 starts the second.
  int end = 0;
  for (const int s : mine) {
    end += int(state_.transcript().segments[size_t(s)].text.size()) + 1;
    if (end > position) return s;
  }
  return mine.back();
}

std::optional<std::pair<int, int>> TranscriptParagraphView::wordRange(int sentence, int word) const {
  const TranscriptSegment& segment = state_.transcript().segments.at(size_t(sentence));
  // words is a flat list with four numbers for each word; the third and fourth are its start and
  // end within the sentence. Word 2 needs indexes 8 to 11, so the list must hold at least 12. With
  // the sentence at 40 and values 6 and 11, the range is 46 to 51.
  if (!segment.words || word < 0 || size_t(word) * 4 + 3 >= segment.words->size()) return std::nullopt;
  const int base = state_.offsetOf(sentence);
  return std::make_pair(base + int((*segment.words)[size_t(word) * 4 + 2]),
                        base + int((*segment.words)[size_t(word) * 4 + 3]));
}

QRectF TranscriptParagraphView::wordBox(int sentence, int word) const {
  const auto range = wordRange(sentence, word);
  if (!range || !layout_) return {};
  const QTextLine line = layout_->lineForTextPosition(range->first);
  if (!line.isValid()) return {};
  const double left = line.cursorToX(range->first);
  const double right = line.cursorToX(range->second);
  return QRectF(left, textTop() + line.y(), right - left, line.height());
}

QRectF TranscriptParagraphView::sentenceBox(int sentence) const {
  if (!layout_ || state_.paragraphOf(sentence) != paragraph_) return {};
  const int at = state_.offsetOf(sentence);
  const QTextLine line = layout_->lineForTextPosition(at);
  if (!line.isValid()) return {};
  const double left = line.cursorToX(at);
  // Covers only the sentence's first character, not its whole run: enough to find where it starts.
  return QRectF(left, textTop() + line.y(), line.cursorToX(at + 1) - left, line.height());
}

// Selection first, then what plays, then the search hits: later marks win.
std::vector<QTextLayout::FormatRange> TranscriptParagraphView::marks() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const Transcript& t = state_.transcript();
  const auto& mine = state_.paragraphs().at(size_t(paragraph_)).segments;
  std::vector<QTextLayout::FormatRange> out;
  if (state_.hasSelection()) {
    const QColor selected =
        ui::withAlpha(theme.colors.tertiary.isValid() ? theme.colors.tertiary : theme.colors.secondary, 0.16);
    const int lo = state_.selectionLow(), hi = state_.selectionHigh();
    for (const int s : mine) {
      if (s < lo || s > hi) continue;
      const int start = state_.offsetOf(s);
      // The blank after a selected sentence is marked when the next one is selected too.
      const int end = start + int(t.segments[size_t(s)].text.size()) + (s < hi && s != mine.back() ? 1 : 0);
      out.push_back(markRange(start, end, selected));
    }
  }
  if (playingSentence_ >= 0) {
    const int start = state_.offsetOf(playingSentence_);
    // The sentence goes in before its word, so the stronger word mark lies over it.
    out.push_back(markRange(start, start + int(t.segments[size_t(playingSentence_)].text.size()),
                            ui::withAlpha(theme.colors.primary, 0.11), theme.colors.onSurface));
    if (const auto word = wordRange(playingSentence_, playingWord_))
      out.push_back(markRange(word->first, word->second, ui::withAlpha(theme.colors.primary, 0.30)));
  }
  for (int i = 0; i < int(state_.hits().size()); ++i) {
    const TranscriptHit& hit = state_.hits()[size_t(i)];
    if (state_.paragraphOf(hit.sentence) != paragraph_) continue;
    // Hits count from the start of their sentence, so the sentence's offset is added to both ends.
    const int base = state_.offsetOf(hit.sentence);
    if (i == state_.currentHit())
      out.push_back(markRange(base + hit.start, base + hit.end, QColor(0xFF9800), QColor(Qt::black)));
    else
      out.push_back(markRange(base + hit.start, base + hit.end, QColor(0xFF, 0xD5, 0x4F, 140)));
  }
  return out;
}

void TranscriptParagraphView::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  // Makes sure layout_ exists and fits the present width and words before it is drawn, also when a
  // paint comes before layoutChildren().
  relayoutText(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TranscriptPara& para = state_.paragraphs().at(size_t(paragraph_));
  const Transcript& t = state_.transcript();
  const QColor colour = speaker_dialog::speakerColor(para.speaker);
  const QRectF name = nameBox();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QRectF(2, kHeadingHeight / 2 - 4, 8, 8));
  p.setFont(ui::Theme::of(this).text.bodyMedium.fontAt(13, 600));
  p.setPen(colour);
  p.drawText(QRectF(18, 0, name.width() - 18, kHeadingHeight), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(t.speakerName(para.speaker), Qt::ElideRight, int(name.width() - 18)));
  if (t.timed) {
    p.setFont(ui::Theme::of(this).text.bodyMedium.fontAt(12, 400));
    p.setPen(theme.colors.onSurfaceVariant);
    sketch_audio::drawTabular(p, stampBox(),
                              transcript::fmtStamp(t.segments[size_t(para.segments.front())].start),
                              Qt::AlignCenter);
  }
  p.setPen(ui::withAlpha(theme.colors.onSurface, 0.9));
  const auto ranges = marks();
  // The ranges carry colours only, no font, so new marks need a repaint but no new layout.
  layout_->draw(&p, QPointF(0, textTop()), QList<QTextLayout::FormatRange>(ranges.begin(), ranges.end()));
}
