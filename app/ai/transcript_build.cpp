// Building segments from timed words, mending speaker flips, aligning
// AI-written times to the audio, and joining the transcripts of parts.
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>
#include <set>

#include "ai/transcript.h"

namespace {

// Turns timed words into sentence segments, corrects speaker numbers, fits written times to the
// audio and joins the segments of successive parts. fromWords yields a transcript that carries an
// engine name, and alignTo hands such a transcript back unchanged; the others have their times
// repaired, scaled, shifted and snapped in that order. stitch changes the accumulated list in
// place and returns how the part's speakers were renumbered, and combine makes the finished
// transcript from such a list. Times are whole milliseconds in segments and doubles while they are
// being fitted.
constexpr qint64 kPauseMs = 1200;
constexpr qint64 kLongestSegmentMs = 30'000;
constexpr qint64 kLongAfterCommaMs = 18'000;
constexpr qint64 kFlipGapMs = 700;
constexpr double kNearOnsetMs = 400;
constexpr double kSnapMs = 1500;
constexpr qint64 kLinkMs = 500;
constexpr qint64 kCutWindowMs = 1500;

struct Word {
  qint64 start = 0;
  qint64 end = 0;
  int speaker = -1;
  QString text;
};

// None when the value is neither a number nor text that reads as one, so the caller can tell a
// missing field from zero.
std::optional<qint64> roundedOf(const stored_json::Value& value) {
  const std::optional<double> number = transcript::numberOf(&value);
  return number ? std::optional(transcript::roundMs(*number)) : std::nullopt;
}

qsizetype leadingSpace(const QString& text) {
  qsizetype at = 0;
  while (at < text.size() && transcript::isSpace(text[at].unicode())) ++at;
  return at;
}

bool endsWithPause(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && transcript::isSpace(text[end - 1].unicode())) --end;
  return end > 0 && (text[end - 1] == u',' || text[end - 1] == u';' || text[end - 1] == u':');
}

// The onset nearest x; the earlier of two equally near. onsets is sorted and not empty.
double nearestOnset(const std::vector<double>& onsets, double x) {
  // The first onset not before x; the nearest is either this one or the one just before it, so two
  // comparisons are enough.
  const auto after = std::lower_bound(onsets.begin(), onsets.end(), x);
  if (after == onsets.end()) return onsets.back();
  if (after == onsets.begin()) return *after;
  const double before = *(after - 1);
  return x - before <= *after - x ? before : *after;
}

// Takes a copy because it sorts; values must not be empty. An even count gives the mean of the
// middle two.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Scale factors in search order: 1, 0.995, 1.005, 0.990, 1.010 ...
double scaleCandidate(int j) {
  // Odd j goes below 1 and even j above: j = 3 gives k = 2 and 0.990, j = 4 gives k = 2 and 1.010.
  const int k = (j + 1) / 2;
  return j % 2 == 0 ? 1 + 0.005 * k : 1 - 0.005 * k;
}

// Mends times written as minutes.seconds but read as decimal seconds: 1.30, meant as 1 min 30 s,
// arrives as 1300 ms and becomes (1 * 60 + 0.30 * 100) * 1000 = 90000 ms. Starts and ends are
// changed together or not at all. ends must not be empty.
void repairMinutesSeconds(std::vector<double>& starts, std::vector<double>& ends, double duration) {
  const double largest = *std::max_element(ends.begin(), ends.end());
  // Times that already reach a quarter of the recording are taken as real seconds.
  if (largest >= 0.25 * duration) return;
  const auto looksLikeSeconds = [](double x) {
    const double seconds = x / 1000;
    // A seconds part cannot exceed 60, so one time such as 1750 ms (.75) rules the reading out.
    // The small excess over 0.6 absorbs floating-point error.
    return seconds - std::floor(seconds) < 0.600001;
  };
  if (!std::all_of(starts.begin(), starts.end(), looksLikeSeconds) ||
      !std::all_of(ends.begin(), ends.end(), looksLikeSeconds))
    return;
  const auto convert = [](double x) {
    const double seconds = x / 1000;
    const double whole = std::floor(seconds);
    return (whole * 60 + (seconds - whole) * 100) * 1000;
  };
  // The converted last end must also fit the recording: for 100000 ms it has to lie between 40000
  // and 110000, so 1300 (90000) is accepted.
  const double converted = convert(largest);
  if (converted < 0.4 * duration || converted > 1.1 * duration) return;
  for (double& x : starts) x = convert(x);
  for (double& x : ends) x = convert(x);
}

// Tries each factor and counts the starts that land within kNearOnsetMs of an onset while staying
// inside the recording; the factor with the highest count wins.
double bestScale(const std::vector<double>& starts, const std::vector<double>& onsets, double duration) {
  int bestCount = -1;
  double best = 1;
  for (int j = 0; j <= 90; ++j) {
    const double factor = scaleCandidate(j);
    if (factor < 0.8 || factor > 1.25) continue;
    int count = 0;
    for (const double s : starts) {
      const double x = s * factor;
      if (x <= duration && std::abs(nearestOnset(onsets, x) - x) <= kNearOnsetMs) ++count;
    }
    // Strictly greater, so a tie keeps the factor tried earlier, which is the one closer to 1.
    // When no factor brings a start near an onset, the result is 1.
    if (count > bestCount) {
      bestCount = count;
      best = factor;
    }
  }
  return best;
}

}  // namespace

// Sorts the usable words by start, then grows one open segment until a split rule closes it.
// Entries with fewer than four fields, unreadable times or blank text are skipped; none is
// returned when no word remains.
std::optional<Transcript> Transcript::fromWords(const stored_json::Array& entries, const QString& engine) {
  std::vector<Word> words;
  for (const stored_json::Value& entry : entries) {
    const stored_json::Array* fields = entry.asArray();
    if (!fields || fields->size() < 4) continue;
    const std::optional<qint64> start = roundedOf((*fields)[0]);
    const std::optional<qint64> end = roundedOf((*fields)[1]);
    if (!start || !end) continue;
    const QString text = stored_json::textForm(&(*fields)[3]);
    if (transcript::trimmed(text).isEmpty()) continue;
    const std::optional<qint64> speaker = roundedOf((*fields)[2]);
    // An end before its start is raised to the start. Speaker -1 means unknown, and such a word
    // later takes the speaker of the word before it.
    words.push_back({*start, std::max(*start, *end), speaker && *speaker >= 0 ? int(*speaker) : -1, text});
  }
  if (words.empty()) return std::nullopt;
  // Stable, so words that start together keep the order they were given in.
  std::stable_sort(words.begin(), words.end(),
                   [](const Word& a, const Word& b) { return a.start < b.start; });

  // Unknown words at the very beginning take the first known speaker. If no word has one, raw
  // stays -1 and is numbered 1 like any other value.
  int raw = -1;
  for (const Word& word : words)
    if (word.speaker >= 0) {
      raw = word.speaker;
      break;
    }
  // Raw speaker to transcript speaker, numbered from 1 in order of first appearance: raw 5 then
  // raw 2 become 1 and 2.
  std::map<int, int> numbers;
  TranscriptSegments segments;
  TranscriptSegment open;
  auto openWords = std::make_shared<std::vector<qint64>>();
  bool isOpen = false;
  // The latest end of all words so far, so a short word inside a longer one neither pulls a
  // segment's end back nor makes a false pause.
  qint64 latestEnd = 0;
  const Word* previous = nullptr;
  const auto close = [&] {
    open.end = latestEnd;
    open.words = openWords;
    segments.push_back(open);
    // The pushed segment now shares the old list, so the next segment needs a list of its own.
    openWords = std::make_shared<std::vector<qint64>>();
  };
  for (const Word& word : words) {
    if (word.speaker >= 0) raw = word.speaker;
    // The right side is evaluated before the key is inserted, so the size still excludes it and
    // the first speaker gets 1.
    if (!numbers.count(raw)) numbers[raw] = int(numbers.size()) + 1;
    const int speaker = numbers[raw];
    // isOpen must be tested first: previous is null until a word has been taken. A word ending at
    // 5000 followed by one at 6200 splits on the pause. From 18 s into a segment a comma,
    // semicolon or colon is enough, and from 30 s any word starts a new one.
    const bool split = !isOpen || speaker != open.speaker || word.start - latestEnd >= kPauseMs ||
                       _endsSentence(previous->text) || word.start - open.start >= kLongestSegmentMs ||
                       (word.start - open.start >= kLongAfterCommaMs && endsWithPause(previous->text));
    if (split) {
      if (isOpen) close();
      open = TranscriptSegment();
      open.speaker = speaker;
      open.start = word.start;
      isOpen = true;
    }
    // Words bring their own separating spaces, so only a segment's first word loses its leading
    // space. " Hello" and " world" give "Hello world" with character ranges 0-5 and 6-11: first
    // skips the space, and the end is the text size after appending.
    const QString piece = open.text.isEmpty() ? word.text.mid(leadingSpace(word.text)) : word.text;
    const qsizetype first = open.text.size() + leadingSpace(piece);
    open.text += piece;
    openWords->insert(openWords->end(), {word.start, word.end, first, open.text.size()});
    latestEnd = std::max(latestEnd, word.end);
    previous = &word;
  }
  // words is not empty, so a segment is open here and still has to be pushed.
  close();
  return Transcript(std::move(segments), true, true, engine);
}

// Looks behind trailing spaces and then closing quotes and brackets, so a full stop inside quotes
// counts. Dashes and an ellipsis end a sentence too, and so does text with nothing left after the
// stripping.
bool Transcript::_endsSentence(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && transcript::isSpace(text[end - 1].unicode())) --end;
  if (end == 0) return true;
  static const QString closing = QStringLiteral("\"'\u201d\u2019\u00bb)]");
  while (end > 0 && closing.contains(text[end - 1])) --end;
  if (end == 0) return true;
  static const QString enders = QStringLiteral(".?!\u2026-\u2013\u2014");
  return enders.contains(text[end - 1]);
}

// Reads a whole code point, so a letter outside the basic plane is not judged by half a surrogate
// pair. Digits and scripts without case give false, because their upper case equals themselves.
bool Transcript::_startsLower(const QString& text) {
  const qsizetype at = leadingSpace(text);
  if (at >= text.size()) return false;
  const char32_t c = QStringView(text).mid(at).toUcs4().value(0);
  return QChar::toLower(c) == c && QChar::toUpper(c) != c;
}

int Transcript::mendSpeakerFlips() {
  int changed = 0;
  for (size_t i = 1; i < segments.size(); ++i) {
    const TranscriptSegment& before = segments[i - 1];
    TranscriptSegment& segment = segments[i];
    if (segment.speaker == before.speaker || segment.speakerFixed || _endsSentence(before.text) ||
        !_startsLower(segment.text) || (timed && segment.start > before.end + kFlipGapMs))
      continue;
    segment.speaker = before.speaker;
    ++changed;
  }
  return changed;
}

Transcript Transcript::mended() const {
  Transcript copy = *this;
  if (copy.mendSpeakerFlips() == 0) return *this;
  // A mend can leave a speaker without segments, so the result is rebuilt with renumbering on.
  // _finish is not told about alignment, which is why the next line restores it.
  Transcript result = _finish(copy.segments, timed, names, voices, true);
  return aligned ? result._withAligned() : result;
}

// Fits the times in order: minutes.seconds repair, shrinking to the duration, then, if there are
// onsets, one overall scale, local shifts and snapping. The coarse steps come first because
// snapping reaches only kSnapMs. Without usable times or a duration nothing is fitted.
Transcript Transcript::alignTo(qint64 durationMs, std::vector<qint64> onsets,
                               std::vector<qint64> pausesMs) const {
  if (engine) return *this;
  if (!timed || segments.empty() || durationMs <= 0) return _withAligned();
  const double duration = double(durationMs);
  std::vector<double> starts;
  std::vector<double> ends;
  for (const TranscriptSegment& segment : segments) {
    starts.push_back(double(segment.start));
    ends.push_back(double(segment.end));
  }
  repairMinutesSeconds(starts, ends, duration);
  const double largest = *std::max_element(ends.begin(), ends.end());
  // A small overrun is tolerated: for 100000 ms the limit is 103000, so a last end of 110000
  // scales everything by 100000 / 110000 and lands on 100000.
  if (largest > 1.02 * duration + 1000) {
    for (double& x : starts) x *= duration / largest;
    for (double& x : ends) x *= duration / largest;
  }
  if (!onsets.empty()) {
    // nearestOnset searches by halving and needs sorted input.
    std::vector<double> sorted(onsets.begin(), onsets.end());
    std::sort(sorted.begin(), sorted.end());
    const double factor = bestScale(starts, sorted, duration);
    if (factor != 1) {
      for (double& x : starts) x *= factor;
      for (double& x : ends) x *= factor;
    }
    _fixLocalDrift(starts, ends, pausesMs);
    double previous = -1;
    for (double& s : starts) {
      const double onset = nearestOnset(sorted, s);
      // An onset is taken only if it is later than the previous start, so two sentences cannot
      // snap to the same one. The next line keeps starts rising: after 5000, a start of 4900
      // becomes 5001.
      if (std::abs(onset - s) <= kSnapMs && onset > previous) s = onset;
      if (s <= previous) s = previous + 1;
      previous = s;
    }
  }
  TranscriptSegments out;
  for (size_t i = 0; i < segments.size(); ++i) {
    const TranscriptSegment& old = segments[i];
    const qint64 a = transcript::roundMs(std::clamp(starts[i], 0.0, duration));
    const qint64 next = i + 1 < segments.size() ? transcript::roundMs(starts[i + 1]) : durationMs;
    // The end is cut at the next start. If that leaves no length, the sentence gets up to 4 s:
    // start 10000, end 9000 and next 20000 give 14000. The segment lasts at least 1 ms even when
    // next leaves no room.
    qint64 c = transcript::roundMs(ends[i]);
    if (next < c) c = next;
    if (a >= c) c = std::min(next, a + 4000);
    TranscriptSegment segment;
    segment.speaker = old.speaker;
    segment.start = a;
    segment.end = a < c ? c : a + 1;
    segment.text = old.text;
    segment.speakerFixed = old.speakerFixed;
    // Word times are absolute, so they stay valid only when the start did not move; otherwise the
    // segment has no word timings.
    if (a == old.start) segment.words = old.words;
    out.push_back(std::move(segment));
  }
  return Transcript(std::move(out), true, true, std::nullopt, names, voices);
}

// Shifts stretches of sentences that are all off by about the same amount. Each start is compared
// with its nearest pause, and a start moves by the median offset of its neighbourhood when those
// offsets agree. Offsets of 1900, 2000, 2100, 2000 and 2050 have median 2000 and median spread 50,
// so the start moves by 2000 ms.
void Transcript::_fixLocalDrift(std::vector<double>& starts, std::vector<double>& ends,
                                std::vector<qint64> pauses) {
  constexpr double kReachMs = 4000;
  constexpr size_t kNeighbours = 4;
  constexpr size_t kEnough = 5;
  // With fewer than five starts no window could reach kEnough; the check also keeps starts.size()
  // - 1 below from wrapping.
  if (pauses.empty() || starts.size() < kEnough) return;
  std::sort(pauses.begin(), pauses.end());
  std::vector<std::optional<double>> offsets;
  for (const double s : starts) {
    const auto after =
        std::lower_bound(pauses.begin(), pauses.end(), s, [](qint64 p, double x) { return double(p) < x; });
    std::optional<double> best;
    const auto consider = [&](std::vector<qint64>::const_iterator at) {
      const double offset = double(*at) - s;
      if (std::abs(offset) > kReachMs) return;
      // Strictly smaller, so of two equally near pauses the earlier one, considered first, stays.
      if (!best || std::abs(offset) < std::abs(*best)) best = offset;
    };
    if (after != pauses.begin()) consider(after - 1);
    if (after != pauses.end()) consider(after);
    offsets.push_back(best);
  }
  std::vector<double> shifts(starts.size(), 0);
  for (size_t j = 0; j < starts.size(); ++j) {
    std::vector<double> near;
    // Up to four neighbours on either side, cut off at the list's ends; the test avoids unsigned
    // wrap below zero.
    const size_t from = j >= kNeighbours ? j - kNeighbours : 0;
    const size_t to = std::min(starts.size() - 1, j + kNeighbours);
    for (size_t i = from; i <= to; ++i)
      if (offsets[i]) near.push_back(*offsets[i]);
    if (near.size() < kEnough) continue;
    const double m = median(near);
    std::vector<double> spreads;
    for (const double offset : near) spreads.push_back(std::abs(offset - m));
    // The neighbours must agree to within 600 ms and the shift must exceed 700 ms; smaller errors
    // are left to the snapping in alignTo.
    if (median(spreads) < 600 && std::abs(m) > 700) shifts[j] = m;
  }
  for (size_t j = 0; j < starts.size(); ++j) {
    starts[j] += shifts[j];
    ends[j] += shifts[j];
  }
}

// Greedy by shared time. With (1,1) = 4000, (2,1) = 3000, (2,2) = 800 and leastMs 500, 1 links to
// 1, the second pair is skipped because 1 is taken, and 2 links to 2.
std::map<int, int> transcript::linkByShared(const std::map<std::pair<int, int>, qint64>& shared,
                                            qint64 leastMs) {
  std::vector<std::pair<std::pair<int, int>, qint64>> pairs(shared.begin(), shared.end());
  // The map delivers pairs in number order and the sort is stable, so equal times are settled the
  // same way on each run.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::map<int, int> links;
  std::set<int> taken;
  for (const auto& [pair, total] : pairs) {
    if (total < leastMs) break;
    if (links.count(pair.first) || taken.count(pair.second)) continue;
    links[pair.first] = pair.second;
    taken.insert(pair.second);
  }
  return links;
}

std::map<int, int> Transcript::linkSpeakers(const TranscriptSegments& accumulated,
                                            const TranscriptSegments& next, qint64 fromMs, qint64 toMs) {
  std::map<std::pair<int, int>, qint64> totals;
  for (const TranscriptSegment& n : next)
    for (const TranscriptSegment& p : accumulated) {
      // The common part of both segments and the window: 8000-12000 and 9000-15000 in 5000-11000
      // share 11000 - 9000 = 2000 ms. Zero or less means no overlap.
      const qint64 shared = std::min({n.end, p.end, toMs}) - std::max({n.start, p.start, fromMs});
      if (shared > 0) totals[{n.speaker, p.speaker}] += shared;
    }
  return transcript::linkByShared(totals, kLinkMs);
}

// Both lists must use the same clock, with the overlap lying in [splitMs - overlapMs, splitMs].
// Speakers are matched first, on the untouched lists, because the cut removes the very segments
// that show who spoke at the same time.
std::map<int, int> Transcript::stitch(TranscriptSegments& accumulated, const TranscriptSegments& next,
                                      qint64 splitMs, qint64 overlapMs) {
  const qint64 c = splitMs;
  const qint64 d = overlapMs;
  std::map<int, int> map = linkSpeakers(accumulated, next, c - d, c);
  std::set<int> known;
  int k = 1;
  for (const TranscriptSegment& segment : accumulated) {
    known.insert(segment.speaker);
    k = std::max(k, segment.speaker + 1);
  }
  std::set<int> given;
  for (const auto& [from, to] : map) given.insert(to);
  std::set<int> nextSpeakers;
  for (const TranscriptSegment& segment : next) nextSpeakers.insert(segment.speaker);
  for (const int speaker : nextSpeakers) {
    if (map.count(speaker)) continue;
    // An unlinked speaker keeps its number if the accumulated part has that number and nobody has
    // been given it; otherwise it gets a fresh one. With accumulated speakers 1 and 2, next
    // speakers 1 to 3 and the link 1 to 2, speaker 2 becomes 3 and speaker 3 becomes 4.
    const int number = known.count(speaker) && !given.count(speaker) ? speaker : k++;
    map[speaker] = number;
    given.insert(number);
  }

  // Possible cuts are sentence starts inside the overlap, leaving out its first kCutWindowMs.
  const auto candidates = [&](const TranscriptSegments& list) {
    std::vector<qint64> out;
    for (const TranscriptSegment& segment : list)
      if (segment.start >= c - d + kCutWindowMs && segment.start <= c) out.push_back(segment.start);
    return out;
  };
  const std::vector<qint64> ours = candidates(accumulated);
  const std::vector<qint64> theirs = candidates(next);
  const qint64 mid = c - d / 2;
  qint64 cutOurs = c;
  qint64 cutTheirs = c;
  std::optional<double> best;
  for (const qint64 l : ours)
    for (const qint64 m : theirs) {
      if (std::abs(l - m) > kCutWindowMs) continue;
      // Agreement between the two starts counts most, nearness to the middle a tenth as much. With
      // split 60000 and overlap 10000, the pair 54000/54200 scores 200 + 80 = 280 and beats
      // 58000/58000 with 0 + 300.
      const double score = double(std::abs(l - m)) + 0.1 * double(std::abs(m - mid));
      if (!best || score < *best) {
        best = score;
        cutOurs = l;
        cutTheirs = m;
      }
    }
  // No matching pair: cut both lists at the next part's start nearest the middle. Without such a
  // start both cuts stay at the split.
  if (!best && !theirs.empty()) {
    qint64 nearest = theirs.front();
    for (const qint64 m : theirs)
      if (std::abs(m - mid) < std::abs(nearest - mid)) nearest = m;
    cutOurs = cutTheirs = nearest;
  }
  // Each list is cut at its own time for the matched sentence: ours at 54000 is dropped and theirs
  // at 54200 kept, so it appears once. A segment that began before the cut stays whole.
  std::erase_if(accumulated,
                [cutOurs](const TranscriptSegment& segment) { return segment.start >= cutOurs; });
  for (const TranscriptSegment& segment : next) {
    if (segment.start < cutTheirs) continue;
    TranscriptSegment moved = segment;
    // map has an entry for each speaker of next by now, so this lookup adds nothing to the map
    // that is returned.
    moved.speaker = map[segment.speaker];
    accumulated.push_back(std::move(moved));
  }
  return map;
}

std::optional<Transcript> Transcript::combine(const TranscriptSegments& segments,
                                              const SpeakerTexts& voices) {
  if (segments.empty()) return std::nullopt;
  return _finish(segments, true, {}, voices, true)._withAligned();
}
