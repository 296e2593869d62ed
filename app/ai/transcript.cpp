/*
 * Reads transcripts from JSON or plain lines, writes them back as compact JSON and finds the
 * segment or word at a playback time. Transcript::parse tries JSON first and falls back to
 * line-based text; both paths end in _finish, which orders timed segments, fills in missing ends
 * and settles speaker numbers. The binary searches in activeIndex and wordAt depend on ascending
 * start times. Word times are absolute in memory but relative to their segment in the JSON, so
 * encode and _words must change together.
 */
#include "ai/transcript.h"

#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Length given to a last segment that has no usable end.
constexpr qint64 kDefaultLengthMs = 4000;
// A segment stays active this long after its end, whatever follows.
constexpr qint64 kActiveAfterEndMs = 1500;
// Largest pause to the next segment that the current one bridges by staying active.
constexpr qint64 kActiveGapMs = 6000;

// A null under the first name counts as missing. The result can still be null or a JSON null from
// the second name, which callers have to handle.
const stored_json::Value* firstOf(const stored_json::Value& object, QStringView a, QStringView b) {
  const stored_json::Value* value = object.member(a);
  return value && !value->isNull() ? value : object.member(b);
}

// Keys that are not whole numbers and values that are not strings are skipped, so one bad entry
// does not lose the others.
void readSpeakerTexts(const stored_json::Value* value, SpeakerTexts& into) {
  if (!value || !value->asObject()) return;
  for (const auto& [key, text] : *value->asObject()) {
    bool ok = false;
    const int speaker = key.trimmed().toInt(&ok);
    if (ok && text.asString()) into[speaker] = *text.asString();
  }
}

void writeSpeakerTexts(stored_json::Writer& out, QStringView name, const SpeakerTexts& texts) {
  if (texts.empty()) return;
  out.key(name).beginObject();
  for (const auto& [speaker, text] : texts) out.key(QString::number(speaker)).string(text);
  out.endObject();
}

// The content of a text that is one code fence, or none.
std::optional<QString> insideFence(const QString& text) {
  // The size test makes sure that the opening and closing fences are separate characters; three
  // backticks alone would otherwise satisfy both tests.
  if (!text.startsWith(u"```") || !text.endsWith(u"```") || text.size() < 6) return std::nullopt;
  QString inner = text.mid(3, text.size() - 6);
  if (inner.startsWith(u"json")) inner = inner.mid(4);
  return transcript::trimmed(inner);
}

}  // namespace

// Includes U+FEFF, so a byte order mark in front of a text is trimmed and does not hide the
// opening brace from parse.
bool transcript::isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000 || c == 0xfeff;
}

// Testing single UTF-16 units is enough, since each character in isSpace fits in one. Text made up
// of white space gives an empty string.
QString transcript::trimmed(const QString& text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && isSpace(text[from].unicode())) ++from;
  while (to > from && isSpace(text[to - 1].unicode())) --to;
  return text.mid(from, to - from);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The value must be finite and fit a
// qint64, as the result is unspecified otherwise.
qint64 transcript::roundMs(double value) { return std::llround(value); }

std::optional<double> transcript::numberOf(const stored_json::Value* value) {
  if (!value) return std::nullopt;
  if (const double* number = value->asNumber())
    return std::isfinite(*number) ? std::optional(*number) : std::nullopt;
  if (const QString* text = value->asString()) {
    bool ok = false;
    const double number = trimmed(*text).toDouble(&ok);
    if (ok && std::isfinite(number)) return number;
  }
  return std::nullopt;
}

// Finds the last word that starts at or before the time, or -1 before the first. Each word takes
// four entries, its start time first, and the starts must ascend. Word ends are not consulted, so
// a word stays current through the pause after it.
int TranscriptSegment::wordAt(qint64 ms) const {
  if (!words || words->size() < 4 || ms < (*words)[0]) return -1;
  const qsizetype count = qsizetype(words->size() / 4);
  qsizetype low = 0;
  qsizetype high = count - 1;
  while (low < high) {
    // Rounding up is needed because low moves to mid itself; rounding down would loop forever once
    // high is low + 1. With starts 0, 500 and 900 at 600 ms, mid 1 sets low to 1, mid 2 sets high
    // to 1, and the answer is 1.
    const qsizetype mid = (low + high + 1) / 2;
    if ((*words)[size_t(mid * 4)] <= ms)
      low = mid;
    else
      high = mid - 1;
  }
  return int(low);
}

Transcript::Transcript(TranscriptSegments segments, bool timed, bool aligned, std::optional<QString> engine,
                       SpeakerTexts names, SpeakerTexts voices)
    : segments(std::move(segments)),
      names(std::move(names)),
      voices(std::move(voices)),
      timed(timed),
      aligned(aligned),
      engine(std::move(engine)) {}

std::vector<int> Transcript::speakers() const {
  std::vector<int> out;
  for (const TranscriptSegment& segment : segments) out.push_back(segment.speaker);
  // unique removes only neighbouring duplicates, so the sort must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

QString Transcript::speakerName(int speaker) const {
  const auto found = names.find(speaker);
  return found != names.end() ? found->second : QStringLiteral("Speaker %1").arg(speaker);
}

// Returns -1 for an untimed transcript, before the first segment and in long pauses. The search
// needs the ascending starts that _finish gives timed segments.
int Transcript::activeIndex(qint64 ms) const {
  if (!timed || segments.empty() || ms < segments.front().start) return -1;
  size_t low = 0;
  size_t high = segments.size() - 1;
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (segments[mid].start <= ms)
      low = mid;
    else
      high = mid - 1;
  }
  const TranscriptSegment& segment = segments[low];
  // For a segment ending at 10000, times up to 11500 are active in any case. Later times count
  // only if the next segment starts by 16000, which keeps the highlight through a short pause.
  if (ms <= segment.end + kActiveAfterEndMs) return int(low);
  if (low + 1 < segments.size() && segments[low + 1].start <= segment.end + kActiveGapMs) return int(low);
  return -1;
}

QString Transcript::encode() const {
  stored_json::Writer out;
  // The version follows from whether an engine is recorded. _fromJson does not read it and goes by
  // the engine key itself.
  out.beginObject().key(u"v").integer(engine ? 3 : 2);
  if (engine) out.key(u"engine").string(*engine);
  out.key(u"segments").beginArray();
  for (const TranscriptSegment& segment : segments) {
    out.beginObject().key(u"s").integer(segment.speaker).key(u"a").integer(segment.start);
    out.key(u"b").integer(segment.end).key(u"t").string(segment.text);
    if (segment.speakerFixed) out.key(u"u").integer(1);
    if (segment.words) {
      out.key(u"w").beginArray();
      // In each group of four the first two are times, stored relative to the segment, and the
      // last two are text positions, stored as they are. With a start of 5000, 5200, 5600, 0, 4 is
      // written as 200, 600, 0, 4.
      for (size_t i = 0; i < segment.words->size(); ++i)
        out.integer((*segment.words)[i] - (i % 4 < 2 ? segment.start : 0));
      out.endArray();
    }
    out.endObject();
  }
  out.endArray();
  writeSpeakerTexts(out, u"names", names);
  writeSpeakerTexts(out, u"voices", voices);
  // Flags are written only when they differ from what _fromJson assumes for a missing key.
  if (!timed) out.key(u"untimed").boolean(true);
  if (aligned) out.key(u"al").integer(2);
  out.endObject();
  return out.text();
}

// A plain text search for this exact spelling; the same member written with a space after the
// colon is not found.
bool Transcript::isNoSpeech(const QString& text) { return text.contains(u"\"nospeech\":true"); }

// None means that there is no transcript in the text. Text that looks like JSON but does not
// parse, or whose segment list has the wrong type, is read as plain lines instead.
std::optional<Transcript> Transcript::parse(const QString& text, bool renumber) {
  const QString given = transcript::trimmed(text);
  if (given.isEmpty()) return std::nullopt;
  QString body = given;
  if (const std::optional<QString> inner = insideFence(given)) body = *inner;
  if (body.startsWith(u'{') || body.startsWith(u'[')) {
    if (const std::optional<stored_json::Value> value = stored_json::parse(body)) {
      try {
        // JSON without a usable segment (an AI reply with empty lists) is no transcript, not a line of text.
        return _fromJson(*value, renumber);
      } catch (const std::invalid_argument&) {
      }
    }
  }
  return _fromLegacyText(given);
}

std::optional<Transcript> Transcript::_fromJson(const stored_json::Value& value, bool renumber) {
  const stored_json::Value* list = &value;
  SpeakerTexts names;
  SpeakerTexts voices;
  bool timed = true;
  bool aligned = false;
  std::optional<QString> engine;
  if (value.asObject()) {
    list = firstOf(value, u"segments", u"transcript");
    // Returning none here ends the parse, while the exception on the next check sends parse on to
    // the plain-text reading. The two outcomes must stay distinct.
    if (!list || list->isNull()) return std::nullopt;
    if (!list->asArray()) throw std::invalid_argument("the segment list is not a list");
    readSpeakerTexts(value.member(u"names"), names);
    readSpeakerTexts(value.member(u"voices"), voices);
    // Read after "voices", so a description given here replaces one already stored for the same
    // speaker number.
    if (const stored_json::Value* speakers = value.member(u"speakers"); speakers && speakers->asArray()) {
      for (const stored_json::Value& entry : *speakers->asArray()) {
        if (!entry.asObject()) continue;
        const std::optional<double> number = transcript::numberOf(firstOf(entry, u"speaker", u"s"));
        const QString description =
            transcript::trimmed(stored_json::textForm(firstOf(entry, u"voice", u"description")));
        if (number && !description.isEmpty()) voices[int(transcript::roundMs(*number))] = description;
      }
    }
    const stored_json::Value* untimed = value.member(u"untimed");
    timed = !(untimed && untimed->asBool() && *untimed->asBool());
    const stored_json::Value* al = value.member(u"al");
    aligned = al && al->asNumber() && *al->asNumber() == 2;
    if (const stored_json::Value* name = value.member(u"engine");
        name && name->asString() && !name->asString()->isEmpty())
      engine = *name->asString();
    // Speaker numbers stored together with an engine are kept as they are, even if the caller
    // asked for renumbering.
    if (engine) renumber = false;
  } else if (!value.asArray()) {
    return std::nullopt;
  }
  TranscriptSegments segments;
  for (const stored_json::Value& entry : *list->asArray()) {
    if (!entry.asObject()) continue;
    TranscriptSegment segment;
    segment.text = transcript::trimmed(stored_json::textForm(firstOf(entry, u"t", u"text")));
    if (segment.text.isEmpty()) continue;
    const std::optional<double> speaker = transcript::numberOf(firstOf(entry, u"s", u"speaker"));
    // A missing or unreadable speaker becomes 1, and so does any number below 1.
    segment.speaker = speaker ? int(std::max<qint64>(1, transcript::roundMs(*speaker))) : 1;
    // The millisecond key decides by its mere presence: if its value is unusable the time is 0 and
    // the seconds key is not tried. "a": 1500 gives 1500, and "start": "1:30" gives 90000.
    const auto timeOf = [&entry](QStringView ms, QStringView seconds) -> qint64 {
      if (entry.member(ms)) {
        const std::optional<double> number = transcript::numberOf(entry.member(ms));
        return number ? transcript::roundMs(*number) : 0;
      }
      const stored_json::Value* value = entry.member(seconds);
      return value ? _secs(*value).value_or(0) : 0;
    };
    segment.start = timeOf(u"a", u"start");
    segment.end = timeOf(u"b", u"end");
    const stored_json::Value* fixed = entry.member(u"u");
    segment.speakerFixed =
        fixed && ((fixed->asNumber() && *fixed->asNumber() == 1) || (fixed->asBool() && *fixed->asBool()));
    // Needs the segment's start and its trimmed text first, because word times are relative to the
    // one and positions are checked against the other.
    segment.words = _words(entry.member(u"w"), segment.start, segment.text.size());
    segments.push_back(std::move(segment));
  }
  if (segments.empty()) return std::nullopt;
  Transcript result = _finish(std::move(segments), timed, names, voices, renumber, engine);
  // _finish returns transcripts as not aligned, so the mark is set again here. One with an engine
  // counts as aligned even without the "al" member.
  return aligned || engine ? result._withAligned() : result;
}

// Takes the list whole or not at all: one bad entry gives null, and the segment is kept without
// word times.
std::shared_ptr<const std::vector<qint64>> Transcript::_words(const stored_json::Value* value, qint64 start,
                                                              qsizetype textLength) {
  if (!value || !value->asArray()) return nullptr;
  const stored_json::Array& list = *value->asArray();
  if (list.empty() || list.size() % 4 != 0) return nullptr;
  auto words = std::make_shared<std::vector<qint64>>();
  words->reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const double* number = list[i].asNumber();
    if (!number || !std::isfinite(*number)) return nullptr;
    const qint64 rounded = transcript::roundMs(*number);
    // A position equal to the text length is allowed, since a word's end may lie just past the
    // last character.
    if (i % 4 >= 2 && (rounded < 0 || rounded > textLength)) return nullptr;
    words->push_back(i % 4 < 2 ? rounded + start : rounded);
  }
  return words;
}

// Bare numbers are seconds, so 1.5 gives 1500; strings go through the clock reading below.
std::optional<qint64> Transcript::_secs(const stored_json::Value& value) {
  if (const double* number = value.asNumber())
    return std::isfinite(*number) ? std::optional(transcript::roundMs(*number * 1000)) : std::nullopt;
  if (const QString* text = value.asString()) return _secs(*text);
  return std::nullopt;
}

std::optional<qint64> Transcript::_secs(const QString& text) {
  const QStringList parts = transcript::trimmed(text).split(u':');
  if (parts.size() > 3) return std::nullopt;
  double seconds = 0;
  for (const QString& part : parts) {
    bool ok = false;
    const double value = part.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    // Each further part shifts the total by a factor of 60: "1:02:03.5" runs 1, 62, 3723.5 and
    // gives 3723500 ms. A single part is plain seconds.
    seconds = seconds * 60 + value;
  }
  return transcript::roundMs(seconds * 1000);
}

// Reads one line at a time with an optional [time] stamp and an optional speaker label. "[00:12]
// **Speaker 2**: Hello" gives 12000 ms, speaker 2 and "Hello".
std::optional<Transcript> Transcript::_fromLegacyText(const QString& text) {
  static const QRegularExpression line(
      QStringLiteral(
          R"(^\s*(?:\[(\d+(?::\d{1,2}){1,2}(?:\.\d+)?)\])?\s*(?:\*{0,2}Speaker\s*(\d+)\*{0,2}\s*:\s*)?(.*)$)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
  TranscriptSegments segments;
  // Carried from line to line, so a stamped line without a label belongs to the speaker named
  // last.
  int speaker = 1;
  bool timed = false;
  for (QString raw : text.split(lineBreak)) {
    if (transcript::trimmed(raw).isEmpty()) continue;
    // Breaks the pattern's "." cannot cross read as spaces.
    for (QChar& c : raw)
      if (c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85)) c = u' ';
    const QRegularExpressionMatch match = line.match(raw);
    if (!match.hasMatch()) continue;
    const QString stamp = match.captured(1);
    const QString number = match.captured(2);
    const QString words = transcript::trimmed(match.captured(3));
    // toInt gives 0 for a number too large for an int, so that too becomes speaker 1.
    if (!number.isEmpty()) speaker = std::max(1, number.toInt());
    std::optional<qint64> start;
    if (!stamp.isEmpty()) {
      start = _secs(stamp);
      // One stamp anywhere makes the whole transcript timed.
      timed = true;
    }
    // A line with neither stamp nor label continues the segment before it, joined with a space.
    // Only when no segment exists yet does it start one.
    if (stamp.isEmpty() && number.isEmpty() && !segments.empty()) {
      if (!words.isEmpty()) segments.back().text += u' ' + words;
      continue;
    }
    if (words.isEmpty()) continue;
    TranscriptSegment segment;
    segment.speaker = speaker;
    // Without a stamp the previous start is reused; the stable sort in _finish then keeps such
    // lines in their written order.
    segment.start = start.value_or(segments.empty() ? 0 : segments.back().start);
    segment.text = words;
    segments.push_back(std::move(segment));
  }
  if (segments.empty()) return std::nullopt;
  return _finish(std::move(segments), timed);
}

Transcript Transcript::_finish(TranscriptSegments segments, bool timed, const SpeakerTexts& names,
                               const SpeakerTexts& voices, bool renumber, std::optional<QString> engine) {
  // Untimed segments keep the order they came in. Sorting has to precede the steps below, as both
  // the filled-in ends and the new speaker numbers depend on the final order.
  if (timed)
    std::stable_sort(
        segments.begin(), segments.end(),
        [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start < b.start; });
  for (size_t i = 0; i < segments.size(); ++i) {
    TranscriptSegment& segment = segments[i];
    // An end that is missing or not after the start is replaced by the next segment's start. A
    // last segment starting at 8000 ends at 12000.
    if (segment.end <= segment.start)
      segment.end = i + 1 < segments.size() ? segments[i + 1].start : segment.start + kDefaultLengthMs;
  }
  // Maps old speaker numbers to new ones by first appearance: 3, 1, 3 becomes 1, 2, 1. The size is
  // read before the new key is inserted, since C++17 evaluates the right side of an assignment
  // first. Without renumbering each number maps to itself.
  std::map<int, int> map;
  for (const TranscriptSegment& segment : segments)
    if (!map.count(segment.speaker)) map[segment.speaker] = renumber ? int(map.size()) + 1 : segment.speaker;
  for (TranscriptSegment& segment : segments) segment.speaker = map[segment.speaker];
  // Names and voices move with their speaker's new number, and those of speakers without any
  // segment are dropped.
  const auto remap = [&map](const SpeakerTexts& texts) {
    SpeakerTexts out;
    for (const auto& [speaker, text] : texts)
      if (const auto found = map.find(speaker); found != map.end()) out[found->second] = text;
    return out;
  };
  return Transcript(std::move(segments), timed, false, std::move(engine), remap(names), remap(voices));
}

// Marks a copy and leaves this transcript unchanged.
Transcript Transcript::_withAligned() const {
  Transcript copy = *this;
  copy.aligned = true;
  return copy;
}
