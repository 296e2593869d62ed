#pragma once
// The speaker-attributed text of one recording in sentence segments, with
// times in ms from the recording's start; its stored forms (JSON version 2,
// or 3 with an engine name; the legacy line form; the no-speech marker), and
// building, aligning and joining transcripts from raw results.
#include <QtCore/QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/stored_json.h"

struct TranscriptSegment {
  int speaker = 1;
  qint64 start = 0;
  qint64 end = 0;
  QString text;
  // The speaker-flip mend never changes this segment's speaker.
  bool speakerFixed = false;
  // Four values per word: start ms, end ms, first character, end character
  // (UTF-16 indexes into text); absolute times. Null: no word timings.
  std::shared_ptr<const std::vector<qint64>> words;

  // The word (counted in words) at a position, or -1.
  int wordAt(qint64 ms) const;
};

using TranscriptSegments = std::vector<TranscriptSegment>;
using SpeakerTexts = std::map<int, QString>;

class Transcript {
 public:
  // Stored under a transcript key when a recording holds no speech.
  static inline const QString kNoSpeech = QStringLiteral(R"({"v":2,"nospeech":true,"segments":[]})");

  Transcript() = default;
  Transcript(TranscriptSegments segments, bool timed, bool aligned = false,
             std::optional<QString> engine = std::nullopt, SpeakerTexts names = {}, SpeakerTexts voices = {});

  TranscriptSegments segments;
  SpeakerTexts names;
  SpeakerTexts voices;
  bool timed = true;
  bool aligned = false;
  std::optional<QString> engine;

  // The distinct speaker numbers, ascending.
  std::vector<int> speakers() const;
  QString speakerName(int speaker) const;
  // The segment to highlight at a playback position, or -1.
  int activeIndex(qint64 ms) const;
  QString encode() const;
  // Stored bytes as text, or a reply of the AI service; none for nothing readable. Never throws.
  static std::optional<Transcript> parse(const QString& text, bool renumber = true);
  // Any text holding "nospeech":true is the no-speech marker.
  static bool isNoSpeech(const QString& text);

  static Transcript _finish(TranscriptSegments segments, bool timed = true, const SpeakerTexts& names = {},
                            const SpeakerTexts& voices = {}, bool renumber = true,
                            std::optional<QString> engine = std::nullopt);
  Transcript _withAligned() const;
  // Throws std::invalid_argument for a segment list that is not a list.
  static std::optional<Transcript> _fromJson(const stored_json::Value& value, bool renumber);
  static std::optional<Transcript> _fromLegacyText(const QString& text);
  static std::shared_ptr<const std::vector<qint64>> _words(const stored_json::Value* value, qint64 start,
                                                           qsizetype textLength);
  static std::optional<qint64> _secs(const stored_json::Value& value);
  static std::optional<qint64> _secs(const QString& text);

  // ---- building, aligning and joining (transcript_build.cpp) ----
  // Word entries [start ms, end ms, speaker, text, ...] into sentence segments.
  static std::optional<Transcript> fromWords(const stored_json::Array& entries, const QString& engine);
  static bool _endsSentence(const QString& text);
  static bool _startsLower(const QString& text);
  // Mends this transcript's segments in place; how many changed.
  int mendSpeakerFlips();
  Transcript mended() const;
  Transcript alignTo(qint64 durationMs, std::vector<qint64> onsets, std::vector<qint64> pausesMs = {}) const;
  static void _fixLocalDrift(std::vector<double>& starts, std::vector<double>& ends,
                             std::vector<qint64> pauses);
  // Next-part speaker → accumulated speaker, by shared time in [fromMs, toMs].
  static std::map<int, int> linkSpeakers(const TranscriptSegments& accumulated,
                                         const TranscriptSegments& next, qint64 fromMs, qint64 toMs);
  // Joins the next part to the accumulated segments in place; the part's speaker map.
  static std::map<int, int> stitch(TranscriptSegments& accumulated, const TranscriptSegments& next,
                                   qint64 splitMs, qint64 overlapMs);
  static std::optional<Transcript> combine(const TranscriptSegments& segments, const SpeakerTexts& voices);

  // ---- editing (transcript_edit.cpp) ----
  // Sentences from..to (inclusive, clamped) as paragraphs by speaker, labelled
  // by name when the transcript has several speakers, with their start times when timed.
  QString toPlainText(int from = 0, int to = -1) const;
  // Replaces the words of a sentence (its word timings go), or removes it for blank text.
  void setText(int sentence, const QString& text);
  // A number no sentence uses yet: one past the largest.
  int nextSpeaker() const;
  // A blank name clears the speaker's own name.
  void renameSpeaker(int speaker, const QString& name);
  // Every sentence of `from` goes to `into`; from's name and voice are dropped.
  void mergeSpeaker(int from, int into);
};

namespace transcript {

// M:SS under an hour, H:MM:SS from an hour on; seconds truncated.
QString fmtStamp(qint64 ms);

// The Unicode white space the transcript rules trim, with the zero-width no-break space.
bool isSpace(char32_t c);
QString trimmed(const QString& text);
// Half away from zero, as the stored forms round.
qint64 roundMs(double value);
// A finite number, or text that reads as one; none for anything else.
std::optional<double> numberOf(const stored_json::Value* value);
// Speaker links from the time each (next, accumulated) pair of speakers shares: the pairs sharing most
// first, each speaker linked once on either side, pairs sharing under leastMs left out.
std::map<int, int> linkByShared(const std::map<std::pair<int, int>, qint64>& shared, qint64 leastMs);

}  // namespace transcript
