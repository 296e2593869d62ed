/*
 * Holds the transcript with everything derived from it: paragraphs, text offsets, search hits,
 * selection and the sentence being played. Edits pass through _change(), which saves a snapshot
 * for undo, applies the edit, regroups, matches the player's position again, stores and reports.
 * It knows no widgets: the owner sets callbacks such as regrouped, reveal and store, and an unset
 * one is skipped. Sentences are addressed by their index in the segments, with -1 for none, so
 * stored indexes must be checked or reset whenever the segments change.
 */
#include "screens/panes/players/transcript_window_state.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <cmath>

void TranscriptPlayState::set(int sentence, int word) {
  // Positions arrive often but mostly within the same word; staying silent then spares the
  // listeners.
  if (sentence == sentence_ && word == word_) return;
  sentence_ = sentence;
  word_ = word;
  changed_.notify();
}

TranscriptWindowState::TranscriptWindowState(Transcript transcript) : _t(std::move(transcript)) {
  _regroup();
}

// The single space between sentences must match the 1 that _regroup() adds per sentence, or the
// offsets would point at the wrong characters.
QString TranscriptWindowState::paragraphText(int paragraph) const {
  QStringList texts;
  for (const int s : paragraphs_.at(size_t(paragraph)).segments) texts.append(_t.segments[size_t(s)].text);
  return texts.join(u' ');
}

// Joins neighbouring sentences of one speaker: speakers 1, 1, 2, 1 give the paragraphs {0, 1}, {2}
// and {3}. With texts of 5 and 7 characters, the first two sentences start at 0 and 6. Must run
// after each change to the segments.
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
    offset += int(segment.text.size()) + 1;
  }
  // Keys stay at their positions; new positions get new keys (0 is never one).
  keys_.resize(paragraphs_.size());
  // Going from 5 paragraphs to 3 drops two keys, and growing again hands out fresh ones, since
  // nextKey_ only counts up.
  for (int& key : keys_)
    if (key == 0) key = ++nextKey_;
  if (cued >= count) cued = -1;
  // When either end lies past the last sentence, the whole selection goes, so that no half of it
  // remains.
  if (selectionStart >= count || selectionEnd >= count) selectionStart = selectionEnd = -1;
  if (searching) {
    hits_ = _findHits();
    // Keeps the place in the list where it can: hit 4 of a list that shrinks to 3 becomes 2, and
    // -1 becomes 0 once there are hits.
    currentHit_ = hits_.empty() ? -1 : std::clamp(std::max(currentHit_, 0), 0, int(hits_.size()) - 1);
  }
  // Called last, when paragraphs, offsets, keys and hits agree, because the listener reads them at
  // once.
  if (regrouped) regrouped();
}

std::vector<TranscriptHit> TranscriptWindowState::_findHits() const {
  std::vector<TranscriptHit> found;
  const QString needle = query.trimmed().toLower();
  // An empty needle would match everywhere without moving on, and the loop below would never end.
  if (needle.isEmpty()) return found;
  for (int i = 0; i < int(_t.segments.size()); ++i) {
    const QString text = _t.segments[size_t(i)].text.toLower();
    // Continues after each hit, so hits do not overlap: "aa" is found in "aaaa" at 0 and 2. A
    // phrase that runs across two sentences is not found.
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

void TranscriptWindowState::stepHit(int direction) {
  const int n = int(hits_.size());
  if (n == 0) return;
  // The remainder of a negative number is negative in C++, hence the added n: from hit 0 of 3, a
  // step of -1 gives 2.
  currentHit_ = ((currentHit_ + direction) % n + n) % n;
}

void TranscriptWindowState::_onPosition() {
  if (!position || !_t.timed) return;
  const qint64 ms = std::llround(position() * 1000);
  int active = _t.activeIndex(ms);
  if (cued >= 0 && cued < int(_t.segments.size())) {
    const TranscriptSegment& c = _t.segments[size_t(cued)];
    // The cued sentence wins from kCueLeadMs before its start up to its end, so a seek that lands
    // slightly early, or a neighbour sharing that moment, does not move the mark off it.
    if (ms >= c.start - kCueLeadMs && ms <= c.end) active = cued;
  }
  const int word = active >= 0 ? _t.segments[size_t(active)].wordAt(ms) : -1;
  const int before = play_.sentence();
  play_.set(active, word);
  // Reveals on entering another sentence, not at each word, and a pause between sentences does not
  // scroll.
  if (active != before && active != -1 && follow && reveal) reveal(active);
}

// The snapshot must be taken before the edit runs. Beyond kUndoDepth the oldest one is dropped.
// Regrouping comes next, as the steps after it may lead the owner to read paragraphs.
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
  // These indexes belong to the edited transcript and may mean other sentences in the earlier one.
  // They are reset without selectionChanged; the owner learns of it through regrouped.
  cued = selectionStart = selectionEnd = -1;
  _regroup();
  _onPosition();
  _store();
  _say(QStringLiteral("Undone"));
}

// Takes no snapshot and shows no notice, so this replacement cannot be undone as a step of its
// own.
void TranscriptWindowState::replaceTranscript(Transcript transcript) {
  _t = std::move(transcript);
  _regroup();
  _onPosition();
  _store();
}

void TranscriptWindowState::_store() {
  if (store) store(_t);
}

void TranscriptWindowState::_say(const QString& text, bool undoable) {
  // Undo is offered only when there is a snapshot to return to.
  if (say) say(text, undoable && !undo_.empty());
}

// The start is the fixed end and may be the larger one; selecting upwards from 5 to 2 is kept as
// 5, 2.
void TranscriptWindowState::setSelection(int start, int end) {
  if (start == selectionStart && end == selectionEnd) return;
  selectionStart = start;
  selectionEnd = end;
  if (selectionChanged) selectionChanged();
}

void TranscriptWindowState::tapSentence(int sentence, bool shift) {
  if (sentence < 0) return;
  if (!hasSelection() && !shift) {
    cue(sentence);
    return;
  }
  // Extends from the selection's fixed end, else from the cued sentence, else from the tapped one
  // itself. With 2 cued, a shift tap on 6 selects 2 to 6.
  const int anchor = hasSelection() ? selectionStart : (cued >= 0 ? cued : sentence);
  setSelection(anchor, sentence);
}

bool TranscriptWindowState::startSelect(int sentence) {
  if (sentence < 0) return false;
  // Following stops, or playback could scroll the text away during the selection.
  follow = false;
  setSelection(sentence, sentence);
  return true;
}

void TranscriptWindowState::extendTo(int sentence) {
  if (hasSelection() && sentence >= 0 && sentence != selectionEnd) setSelection(selectionStart, sentence);
}

void TranscriptWindowState::deselect() { setSelection(-1, -1); }

void TranscriptWindowState::selectAll() {
  if (!_t.segments.empty()) setSelection(0, int(_t.segments.size()) - 1);
}

void TranscriptWindowState::cue(int sentence) {
  if (sentence < 0 || sentence >= int(_t.segments.size())) return;
  cued = sentence;
  follow = true;
  // Marks the sentence at once, even without timings or a player. As play_ already names it, the
  // position change that follows does not count as a new sentence and does not scroll.
  play_.set(sentence, -1);
  if (seekPaused && _t.timed) seekPaused(double(_t.segments[size_t(sentence)].start) / 1000.0);
}

// Speaker and Edit need exactly one sentence, and All is left out when everything is selected
// already. Just Done is flagged as primary.
std::vector<SentenceActionEntry> TranscriptWindowState::sentenceActions() const {
  std::vector<SentenceActionEntry> actions;
  if (!hasSelection()) return actions;
  const int lo = selectionLow(), hi = selectionHigh();
  const int n = hi - lo + 1;
  const bool whole = lo == 0 && hi == int(_t.segments.size()) - 1;
  if (n == 1) {
    actions.push_back({SentenceActionKind::speaker, QStringLiteral("Speaker"),
                       QStringLiteral("Who said this sentence"), false});
    actions.push_back(
        {SentenceActionKind::edit, QStringLiteral("Edit"), QStringLiteral("Edit the words"), false});
  }
  actions.push_back({SentenceActionKind::copy, QStringLiteral("Copy"),
                     n == 1 ? QStringLiteral("Copy this sentence, with who said it")
                            : QStringLiteral("Copy these ") + QString::number(n) +
                                  QStringLiteral(" sentences, with who said them"),
                     false});
  if (!whole)
    actions.push_back({SentenceActionKind::all, QStringLiteral("All"),
                       QStringLiteral("Select the whole transcript"), false});
  actions.push_back(
      {SentenceActionKind::done, QStringLiteral("Done"), QStringLiteral("Done with the selection"), true});
  return actions;
}

QString TranscriptWindowState::selectionText() const {
  return hasSelection() ? _t.toPlainText(selectionLow(), selectionHigh()) : QString();
}

QString TranscriptWindowState::copiedMessage() const {
  const int lo = selectionLow(), hi = selectionHigh();
  if (lo == 0 && hi == int(_t.segments.size()) - 1) return QStringLiteral("Transcript copied");
  if (hi > lo) return QString::number(hi - lo + 1) + QStringLiteral(" sentences copied");
  return QStringLiteral("Sentence copied");
}

QString TranscriptWindowState::editCaption(int sentence) const {
  const TranscriptSegment& segment = _t.segments.at(size_t(sentence));
  QString caption = _t.speakerName(segment.speaker);
  if (_t.timed) caption += QStringLiteral(" · ") + transcript::fmtStamp(segment.start);
  return caption;
}

// Returns true only if something changed. White space at the ends is ignored, and a text of
// nothing else counts as a deletion.
bool TranscriptWindowState::applyEdit(const TranscriptSegment& original, const QString& answer) {
  const QString words = transcript::trimmed(answer);
  if (words == original.text) return false;
  // The sentence may have moved while the editor was open.
  int at = -1;
  for (int i = 0; i < int(_t.segments.size()) && at < 0; ++i) {
    const TranscriptSegment& s = _t.segments[size_t(i)];
    // Compares speaker, times and text together; among identical sentences the first is taken, and
    // if none is left the edit is dropped.
    if (s.speaker == original.speaker && s.start == original.start && s.end == original.end &&
        s.text == original.text)
      at = i;
  }
  if (at < 0) return false;
  const bool deleting = words.isEmpty();
  _change(deleting ? QStringLiteral("Sentence deleted") : QStringLiteral("Sentence edited"),
          [at, words](Transcript& t) { t.setText(at, words); });
  if (deleting)
    deselect();
  else
    setSelection(at, at);
  return true;
}

// Handles one kind of choice per call, in this order: rename, merge, then move to a new or
// existing speaker. Returns false without an undo step when nothing would change.
bool TranscriptWindowState::applyPick(const SpeakerChoice& choice, int speaker,
                                      const std::vector<int>& sentences,
                                      const std::optional<QString>& newName) {
  const QString name = _t.speakerName(speaker);
  if (choice.rename) {
    const QString rename = transcript::trimmed(*choice.rename);
    const auto own = _t.names.find(speaker);
    // A speaker with a name of its own is unchanged if the new one is equal; one without is
    // unchanged if the new one is empty.
    if (own != _t.names.end() ? own->second == rename : rename.isEmpty()) return false;
    const QString message = !rename.isEmpty() ? QStringLiteral("Renamed ") + name + QStringLiteral(" to ") +
                                                    rename + QStringLiteral(" everywhere")
                                              : name + QStringLiteral(" is \"Speaker ") +
                                                    QString::number(speaker) + QStringLiteral("\" again");
    _change(message, [speaker, rename](Transcript& t) { t.renameSpeaker(speaker, rename); });
    return true;
  }
  if (choice.mergeInto) {
    const int into = *choice.mergeInto;
    if (into == speaker) return false;
    // Counted before the merge, because afterwards no sentence carries the old speaker any more.
    const auto k = std::count_if(_t.segments.begin(), _t.segments.end(),
                                 [speaker](const TranscriptSegment& s) { return s.speaker == speaker; });
    _change(QStringLiteral("Merged ") + name + QStringLiteral(" into ") + _t.speakerName(into) +
                QStringLiteral(" (") + QString::number(k) +
                (k == 1 ? QStringLiteral(" line)") : QStringLiteral(" lines)")),
            [speaker, into](Transcript& t) { t.mergeSpeaker(speaker, into); });
    return true;
  }
  const std::optional<int> target = choice.newSpeaker ? std::optional<int>(_t.nextSpeaker()) : choice.moveTo;
  if (!target || *target == speaker || sentences.empty()) return false;
  const QString given = choice.newSpeaker ? transcript::trimmed(newName.value_or(QString())) : QString();
  const QString shown = !given.isEmpty() ? given : _t.speakerName(*target);
  const QString message = sentences.size() == 1
                              ? QStringLiteral("Moved this sentence to ") + shown
                              : QStringLiteral("Moved ") + QString::number(sentences.size()) +
                                    QStringLiteral(" sentences to ") + shown;
  const bool naming = choice.newSpeaker;
  const int to = *target;
  _change(message, [sentences, to, naming, given](Transcript& t) {
    if (naming) t.renameSpeaker(to, given);
    // The indexes were gathered before the dialogs opened, so each is checked against the present
    // number of sentences.
    for (const int s : sentences)
      if (s >= 0 && s < int(t.segments.size())) t.segments[size_t(s)].speaker = to;
  });
  return true;
}
