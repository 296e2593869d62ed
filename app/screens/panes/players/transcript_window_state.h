#pragma once
// What the transcript window shows and does without its widgets: the
// transcript in speaker paragraphs, the sentence and word that play, the
// cued sentence and the selection ends, the search hits, and the undo stack
// of earlier stored forms. The window gives it the player's position and
// hooks to store the transcript and to tell the user.
#include <QtCore/QString>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ai/transcript.h"
#include "base/observable.h"

// One run of sentences by one speaker.
struct TranscriptPara {
  int speaker = 1;
  std::vector<int> segments;
};

// A match of the search in one sentence's text: [start, end).
struct TranscriptHit {
  int sentence = -1;
  int start = 0;
  int end = 0;
  bool operator==(const TranscriptHit&) const = default;
};

// What the speaker dialog answers: one of another speaker to move to, a new
// speaker, a rename (blank clears the name) or a speaker to merge into.
struct SpeakerChoice {
  std::optional<int> mergeInto;
  std::optional<int> moveTo;
  bool newSpeaker = false;
  std::optional<QString> rename;
};

// One button of the selection's action bar.
enum class SentenceActionKind { speaker, edit, copy, all, done };
struct SentenceActionEntry {
  SentenceActionKind kind = SentenceActionKind::done;
  QString label;
  QString tooltip;
  bool primary = false;
};

// The sentence and the word in it that play now; -1 for none.
class TranscriptPlayState {
 public:
  int sentence() const { return sentence_; }
  int word() const { return word_; }
  // Tells the listeners only when one of the two changed.
  void set(int sentence, int word);
  Subscription listen(std::function<void()> listener) { return changed_.listen(std::move(listener)); }

 private:
  int sentence_ = -1;
  int word_ = -1;
  Notifier changed_;
};

class TranscriptWindowState {
 public:
  static constexpr int kUndoDepth = 50;
  // A cued sentence counts as playing from this long before its start.
  static constexpr qint64 kCueLeadMs = 300;
  static constexpr qint64 kUndoableToastMs = 6000;
  static constexpr qint64 kToastMs = 3000;

  explicit TranscriptWindowState(Transcript transcript);

  const Transcript& transcript() const { return _t; }
  const std::vector<TranscriptPara>& paragraphs() const { return paragraphs_; }
  int paragraphOf(int sentence) const { return paraOf_.at(size_t(sentence)); }
  int offsetOf(int sentence) const { return offsetOf_.at(size_t(sentence)); }
  // One key per paragraph; a position keeps its key while the grouping changes around it.
  const std::vector<int>& paragraphKeys() const { return keys_; }
  // A paragraph's sentences joined by one space.
  QString paragraphText(int paragraph) const;
  TranscriptPlayState& playState() { return play_; }
  const std::deque<QString>& undoStack() const { return undo_; }

  int cued = -1;
  int selectionStart = -1;
  int selectionEnd = -1;
  bool follow = true;
  bool searching = false;
  QString query;
  const std::vector<TranscriptHit>& hits() const { return hits_; }
  int currentHit() const { return currentHit_; }

  // Stores the transcript after each change; a failure is for the log only.
  std::function<void(const Transcript&)> store;
  // A notice; undoable offers Undo while the stack is not empty.
  std::function<void(const QString& text, bool undoable)> say;
  // After every grouping of the sentences.
  std::function<void()> regrouped;
  // The player's position in seconds; unset without a player.
  std::function<double()> position;
  // After the playing sentence changed to one that is to be brought into view.
  std::function<void(int sentence)> reveal;

  void _regroup();
  std::vector<TranscriptHit> _findHits() const;
  void _onPosition();
  // Saves the current form for undo, applies the edit and follows it up.
  void _change(const QString& message, const std::function<void(Transcript&)>& edit);
  void _undoLast();
  // A new form of the same transcript (aligned to its audio), kept without an undo step.
  void replaceTranscript(Transcript transcript);
  // The search text changed: hits again, the first current.
  void setQuery(const QString& text);
  // The next (+1) or previous (-1) hit becomes current, round the list.
  void stepHit(int direction);

  // ---- selection, the playhead and sentence actions ----
  bool hasSelection() const { return selectionStart >= 0; }
  int selectionLow() const { return std::min(selectionStart, selectionEnd); }
  int selectionHigh() const { return std::max(selectionStart, selectionEnd); }
  // A click: moves the playhead, or the selection's free end; with Shift it
  // selects from the sentence last cued.
  void tapSentence(int sentence, bool shift);
  // Starts a selection at a sentence (click and hold); false for none.
  bool startSelect(int sentence);
  // The selection's free end follows a dragged pointer.
  void extendTo(int sentence);
  void deselect();
  void selectAll();
  // Marks a sentence as playing and moves the player there (paused) when timed.
  void cue(int sentence);
  std::vector<SentenceActionEntry> sentenceActions() const;
  // The selected sentences as plain text, and what the toast says after copying them.
  QString selectionText() const;
  QString copiedMessage() const;
  // The caption of the sentence editor: who said it, and when.
  QString editCaption(int sentence) const;
  // Applies the sentence editor's answer to the sentence as it was when the
  // editor opened; false when nothing changed or the sentence is gone.
  bool applyEdit(const TranscriptSegment& original, const QString& answer);
  // Applies a speaker dialog's choice to speaker `speaker` and its sentences;
  // `newName` is the name asked for a new speaker. False when nothing changed.
  bool applyPick(const SpeakerChoice& choice, int speaker, const std::vector<int>& sentences,
                 const std::optional<QString>& newName = std::nullopt);

  // Moves the player to a time in seconds, pausing it first.
  std::function<void(double seconds)> seekPaused;
  // After the selection changed.
  std::function<void()> selectionChanged;

 private:
  void _store();
  void _say(const QString& text, bool undoable = false);
  void setSelection(int start, int end);

  Transcript _t;
  std::vector<TranscriptPara> paragraphs_;
  std::vector<int> paraOf_;
  std::vector<int> offsetOf_;
  std::vector<int> keys_;
  int nextKey_ = 0;
  TranscriptPlayState play_;
  std::vector<TranscriptHit> hits_;
  int currentHit_ = -1;
  std::deque<QString> undo_;
};
