/*
 * Holds the transcript being shown and derives from it the speaker paragraphs, the search hits and
 * the playing sentence and word. An edit passes through _change(), which saves a snapshot, applies
 * the edit, regroups, finds the playing place again, stores and reports. Undo restores a snapshot
 * and takes the same later steps. The derived lists hold segment indexes, so _regroup() must run
 * after a change to the segments and before anything reads those lists. The owner is reached
 * through optional hooks, each tested before it is called.
 */
#include "screens/panes/transcript_window_state.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <cmath>

// Position ticks come far more often than words change, so an unchanged pair returns without
// waking the listeners.
void TranscriptPlayState::set(int sentence, int word) {
  if (sentence == sentence_ && word == word_) return;
  sentence_ = sentence;
  word_ = word;
  changed_.notify();
}

TranscriptWindowState::TranscriptWindowState(Transcript transcript) : _t(std::move(transcript)) {
  _regroup();
}

QString TranscriptWindowState::paragraphText(int paragraph) const {
  QStringList texts;
  for (const int s : paragraphs_.at(size_t(paragraph)).segments) texts.append(_t.segments[size_t(s)].text);
  return texts.join(u' ');
}

// Joins neighbouring segments of one speaker into a paragraph. Speakers A, A, B with texts "Hi",
// "there", "Yes" give paragraphs 0, 0, 1 and offsets 0, 3, 0.
void TranscriptWindowState::_regroup() {
  paragraphs_.clear();
  const int count = int(_t.segments.size());
  paraOf_.assign(size_t(count), 0);
  offsetOf_.assign(size_t(count), 0);
  int offset = 0;
  for (int i = 0; i < count; ++i) {
    const TranscriptSegment& segment = _t.segments[size_t(i)];
    if (paragraphs_.empty() || paragraphs_.back().speaker != segment.speaker) {
      paragraphs_.push_back(TranscriptPara{segment.speaker, {}});
      offset = 0;
    }
    paragraphs_.back().segments.push_back(i);
    paraOf_[size_t(i)] = int(paragraphs_.size()) - 1;
    offsetOf_[size_t(i)] = offset;
    // The extra 1 is the space that paragraphText() puts between sentences; if the two differ,
    // text positions drift further with each sentence.
    offset += int(segment.text.size()) + 1;
  }
  // Keys stay at their positions; new positions get new keys (0 is never one).
  keys_.resize(paragraphs_.size());
  // Slots added by resize() are 0, which marks them as needing a number. A paragraph that goes and
  // comes back gets a fresh key, not its old one.
  for (int& key : keys_)
    if (key == 0) key = ++nextKey_;
  if (cued >= count) cued = -1;
  if (selectionStart >= count || selectionEnd >= count) selectionStart = selectionEnd = -1;
  if (searching) {
    hits_ = _findHits();
    // Keeps the current hit where it can: index 4 with three hits left becomes 2, and -1 becomes
    // 0.
    currentHit_ = hits_.empty() ? -1 : std::clamp(std::max(currentHit_, 0), 0, int(hits_.size()) - 1);
  }
  // Comes last, because the receiver reads the paragraphs and keys built above.
  if (regrouped) regrouped();
}

std::vector<TranscriptHit> TranscriptWindowState::_findHits() const {
  std::vector<TranscriptHit> found;
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty()) return found;
  for (int i = 0; i < int(_t.segments.size()); ++i) {
    const QString text = _t.segments[size_t(i)].text.toLower();
    // Steps past the whole match, so hits do not overlap: "aa" in "aaaa" is found at 0 and 2.
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
      found.push_back(TranscriptHit{i, int(at), int(at + needle.size())});
  }
  return found;
}

void TranscriptWindowState::setQuery(const QString& text) {
  query = text;
  hits_ = searching ? _findHits() : std::vector<TranscriptHit>{};
  currentHit_ = hits_.empty() ? -1 : 0;
}

void TranscriptWindowState::_onPosition() {
  if (!position || !_t.timed) return;
  const qint64 ms = std::llround(position() * 1000);
  int active = _t.activeIndex(ms);
  if (cued >= 0 && cued < int(_t.segments.size())) {
    const TranscriptSegment& c = _t.segments[size_t(cued)];
    // The cued sentence wins from kCueLeadMs before its start to its end, which covers a seek that
    // lands slightly early. Outside that span the time alone decides.
    if (ms >= c.start - kCueLeadMs && ms <= c.end) active = cued;
  }
  const int word = active >= 0 ? _t.segments[size_t(active)].wordAt(ms) : -1;
  const int before = play_.sentence();
  play_.set(active, word);
  // Reveals on a change of sentence, not of word, so the body does not scroll again within a
  // sentence.
  if (active != before && active != -1 && follow && reveal) reveal(active);
}

void TranscriptWindowState::_change(const QString& message, const std::function<void(Transcript&)>& edit) {
  undo_.push_back(_t.encode());
  while (int(undo_.size()) > kUndoDepth) undo_.pop_front();
  edit(_t);
  _regroup();
  _onPosition();
  _store();
  _say(message, true);
}

void TranscriptWindowState::_undoLast() {
  if (undo_.empty()) return;
  const QString snapshot = undo_.back();
  undo_.pop_back();
  std::optional<Transcript> earlier = Transcript::parse(snapshot, false);
  if (!earlier) return;
  _t = std::move(*earlier);
  // These indexes belong to the version being left and could point at other sentences in the
  // restored one.
  cued = selectionStart = selectionEnd = -1;
  _regroup();
  _onPosition();
  _store();
  _say(QStringLiteral("Undone"));
}

void TranscriptWindowState::_store() {
  if (store) store(_t);
}

void TranscriptWindowState::_say(const QString& text, bool undoable) {
  // Undo is offered only while a snapshot is left to return to.
  if (say) say(text, undoable && !undo_.empty());
}
