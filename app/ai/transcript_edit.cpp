/*
 * Writes a transcript as plain text and edits its sentences, speaker names and speaker numbers.
 * The edits change the object in memory only; encoding and storing are left to the caller.
 */
#include <algorithm>

#include "ai/transcript.h"

// 3725000 gives 1:02:05 and 65999 gives 1:05.
QString transcript::fmtStamp(qint64 ms) {
  const qint64 whole = ms / 1000;
  const qint64 hours = ms / 3600000;
  const qint64 minutes = (whole % 3600) / 60;
  const qint64 seconds = whole % 60;
  const QString ss = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
  if (hours < 1) return QString::number(minutes) + u':' + ss;
  return QString::number(hours) + u':' + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')) + u':' +
         ss;
}

// Neighbouring sentences of one speaker run on in a paragraph stamped with its first start. Labels
// depend on the speakers of the whole transcript, not just of the chosen range. An empty
// transcript gives empty text.
QString Transcript::toPlainText(int from, int to) const {
  const int last = int(segments.size()) - 1;
  if (to < 0 || to > last) to = last;
  from = std::max(from, 0);
  const bool labels = speakers().size() >= 2;
  QString out;
  std::optional<int> previous;
  for (int i = from; i <= to; ++i) {
    const TranscriptSegment& segment = segments[size_t(i)];
    if (previous && *previous == segment.speaker) {
      out += u' ' + segment.text;
      continue;
    }
    if (!out.isEmpty()) out += QStringLiteral("\n\n");
    if (labels) out += speakerName(segment.speaker);
    if (timed) {
      const QString stamp = transcript::fmtStamp(segment.start);
      out += labels ? QStringLiteral(" (") + stamp + u')' : u'[' + stamp + u']';
    }
    out += u'\n' + segment.text;
    previous = segment.speaker;
  }
  return out.trimmed();
}

// sentence must be a valid index. Removing a sentence moves the later ones down by one.
void Transcript::setText(int sentence, const QString& text) {
  const QString words = transcript::trimmed(text);
  if (words.isEmpty()) {
    segments.erase(segments.begin() + sentence);
    return;
  }
  TranscriptSegment& segment = segments[size_t(sentence)];
  // Unchanged text keeps its word timings, whose character indexes still fit.
  if (words == segment.text) return;
  segment.text = words;
  segment.words.reset();
}

int Transcript::nextSpeaker() const {
  int largest = 0;
  for (const TranscriptSegment& segment : segments) largest = std::max(largest, segment.speaker);
  return largest + 1;
}

void Transcript::renameSpeaker(int speaker, const QString& name) {
  const QString given = transcript::trimmed(name);
  if (given.isEmpty())
    names.erase(speaker);
  else
    names[speaker] = given;
}

void Transcript::mergeSpeaker(int from, int into) {
  // Without this, merging a speaker into itself would erase its name and voice.
  if (from == into) return;
  for (TranscriptSegment& segment : segments)
    if (segment.speaker == from) segment.speaker = into;
  names.erase(from);
  voices.erase(from);
}
