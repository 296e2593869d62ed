/*
 * Lays out one paragraph as a single QTextLayout and translates between points, characters and
 * words. The window state supplies the text, the offset of a sentence within it, the playing
 * position and the search hits. Word and hit positions count from the start of their sentence, so
 * that offset is added before they are used on the layout. Painting and hit testing first refresh
 * the cached layout for the current width, then shift by textTop() to leave room for the heading.
 */
#include "screens/panes/transcript_paragraph_view.h"

#include <QtGui/QPainter>
#include <cmath>

#include "screens/panes/sketch_audio.h"
#include "screens/panes/speaker_dialog.h"
#include "screens/panes/transcript_window_state.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

// The state is kept by reference and has to outlive the view. The height-for-width policy makes a
// parent layout ask heightForWidth(), as the wrapped text grows taller when narrower. A change of
// the play state repaints without a new layout.
TranscriptParagraphView::TranscriptParagraphView(TranscriptWindowState& state, int paragraph, QWidget* parent)
    : View(parent), state_(state), paragraph_(paragraph) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  keep(state_.playState().listen([this] { update(); }));
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& event) {
    const auto [sentence, word] = wordAt(event.localPosition(this));
    // A tap past a line's end or on the heading yields sentence -1 and is dropped; a sentence with
    // word -1 is still reported.
    if (sentence >= 0 && onWordTap) onWordTap(sentence, word);
  };
}

void TranscriptParagraphView::setParagraph(int paragraph) {
  paragraph_ = paragraph;
  // A width of -1 matches no real width, so the next relayoutText() rebuilds the text; until then
  // textLayout() returns none.
  laidWidth_ = -1;
  updateGeometry();
  update();
}

// Depends on the speakers of the whole transcript, so all paragraphs agree on having a heading.
bool TranscriptParagraphView::showsHeading() const { return state_.transcript().speakers().size() > 1; }

QFont TranscriptParagraphView::textFont() const { return ui::Theme::of(this).text.bodyLarge.font(); }

double TranscriptParagraphView::textTop() const { return showsHeading() ? kHeadingHeight + 4 : 0; }

// Does nothing while width and text match the last run, so callers may call it freely. A height
// query for another width leaves the layout at that width, which is why painting and hit testing
// call it again with the real one.
void TranscriptParagraphView::relayoutText(double width) const {
  const QString text = state_.paragraphText(paragraph_);
  if (layout_ && width == laidWidth_ && text == laidText_) return;
  layout_ = std::make_unique<QTextLayout>(text, textFont());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_->setTextOption(option);
  layout_->beginLayout();
  double y = 0;
  for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, y));
    // The 2 px between lines are counted again in wordAt(), so a click in the gap belongs to the
    // line above; change both together.
    y += line.height() + 2;
  }
  layout_->endLayout();
  laidWidth_ = width;
  laidText_ = text;
}

// Two lines of 20 px under a heading give 28 + 42 + 14 = 84; the gap after the last line is not
// part of the bounding box.
int TranscriptParagraphView::heightForWidth(int width) const {
  relayoutText(width);
  return int(std::ceil(textTop() + layout_->boundingRect().height() + kBottomGap));
}

void TranscriptParagraphView::layoutChildren() { relayoutText(width()); }

const QTextLayout* TranscriptParagraphView::textLayout() const {
  return layout_ && laidWidth_ >= 0 && isVisible() ? layout_.get() : nullptr;
}

std::optional<std::pair<int, int>> TranscriptParagraphView::wordRange(int sentence, int word) const {
  const TranscriptSegment& segment = state_.transcript().segments.at(size_t(sentence));
  // Words lie flat in one array, four numbers to a word, with the character start and end at
  // places 2 and 3. Word 2 reads up to index 11, so an array of 11 entries or fewer gives none.
  if (!segment.words || word < 0 || size_t(word) * 4 + 3 >= segment.words->size()) return std::nullopt;
  const int base = state_.offsetOf(sentence);
  return std::make_pair(base + int((*segment.words)[size_t(word) * 4 + 2]),
                        base + int((*segment.words)[size_t(word) * 4 + 3]));
}

// Finds the line by height, the character by x, then the sentence and word that hold it. A point
// above or below the text, or right of a line's last character, gives -1 for both.
std::pair<int, int> TranscriptParagraphView::wordAt(QPointF point) const {
  relayoutText(width());
  const QPointF at = point - QPointF(0, textTop());
  int position = -1;
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    if (at.y() >= line.y() && at.y() < line.y() + line.height() + 2) {
      if (at.x() > line.naturalTextWidth()) return {-1, -1};
      position = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
      break;
    }
  }
  if (position < 0) return {-1, -1};
  for (const int s : state_.paragraphs().at(size_t(paragraph_)).segments) {
    const int start = state_.offsetOf(s);
    const int end = start + int(state_.transcript().segments[size_t(s)].text.size());
    // A position equal to the sentence's end still counts as inside, so a click on a blank
    // following it finds this sentence, with word -1.
    if (position < start || position > end) continue;
    const TranscriptSegment& segment = state_.transcript().segments[size_t(s)];
    const int words = segment.words ? int(segment.words->size() / 4) : 0;
    for (int w = 0; w < words; ++w) {
      const auto range = wordRange(s, w);
      if (range && position >= range->first && position < range->second) return {s, w};
    }
    return {s, -1};
  }
  return {-1, -1};
}

QRectF TranscriptParagraphView::wordBox(int sentence, int word) const {
  const auto range = wordRange(sentence, word);
  if (!range || !layout_) return {};
  // The line of the word's first character decides the box, which never spans several lines.
  const QTextLine line = layout_->lineForTextPosition(range->first);
  if (!line.isValid()) return {};
  const double left = line.cursorToX(range->first);
  const double right = line.cursorToX(range->second);
  return QRectF(left, textTop() + line.y(), right - left, line.height());
}

void TranscriptParagraphView::paintRange(QPainter& painter, int from, int to, const QColor& color) const {
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    const int lineEnd = line.textStart() + line.textLength();
    const int a = std::max(from, line.textStart());
    const int b = std::min(to, lineEnd);
    if (a >= b) continue;
    const double left = line.cursorToX(a);
    const double right = line.cursorToX(b);
    painter.fillRect(QRectF(left - 1, textTop() + line.y(), right - left + 2, line.height()), color);
  }
}

void TranscriptParagraphView::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  relayoutText(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TranscriptPara& para = state_.paragraphs().at(size_t(paragraph_));
  const Transcript& t = state_.transcript();
  if (showsHeading()) {
    p.setPen(Qt::NoPen);
    p.setBrush(speaker_dialog::speakerColor(para.speaker));
    p.drawEllipse(QRectF(0, kHeadingHeight / 2 - 4, 8, 8));
    const QFont heading = theme.text.labelLarge.font();
    p.setFont(heading);
    p.setPen(theme.colors.onSurface);
    QString title = t.speakerName(para.speaker);
    if (t.timed && !para.segments.empty())
      title += QStringLiteral("  ") +
               sketch_audio::formatClock(double(t.segments[size_t(para.segments.front())].start) / 1000.0);
    p.drawText(QRectF(14, 0, width() - 14, kHeadingHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
  }
  // What plays, then the search hits over it.
  const int playing = state_.playState().sentence();
  // The bounds are tested before the index is used, since a negative sentence means that nothing
  // plays.
  if (playing >= 0 && playing < int(t.segments.size()) && state_.paragraphOf(playing) == paragraph_) {
    QColor sentence = theme.colors.primary;
    sentence.setAlphaF(0.12f);
    const int start = state_.offsetOf(playing);
    paintRange(p, start, start + int(t.segments[size_t(playing)].text.size()), sentence);
    if (const auto word = wordRange(playing, state_.playState().word())) {
      QColor mark = theme.colors.primary;
      mark.setAlphaF(0.32f);
      paintRange(p, word->first, word->second, mark);
    }
  }
  // The index, not the hit itself, tells which one is current, and that one gets the stronger
  // tint. Hits of other paragraphs are skipped.
  for (int i = 0; i < int(state_.hits().size()); ++i) {
    const TranscriptHit& hit = state_.hits()[size_t(i)];
    if (state_.paragraphOf(hit.sentence) != paragraph_) continue;
    QColor mark = theme.colors.tertiary;
    mark.setAlphaF(i == state_.currentHit() ? 0.45f : 0.2f);
    const int base = state_.offsetOf(hit.sentence);
    paintRange(p, base + hit.start, base + hit.end, mark);
  }
  // The text is drawn last so that the translucent marks lie behind the letters.
  p.setPen(theme.colors.onSurface);
  layout_->draw(&p, QPointF(0, textTop()));
}
