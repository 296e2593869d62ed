#include "ink/ink.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/service_resets.h"
#include "base/stored_json.h"

namespace {

// Work between two yields of a sliced parse.
constexpr qint64 kSliceUs = 3000;

// Decimal places of the stored numbers.
constexpr int kPointDecimals = 4;
// One step of the last place is 0.00001 of the page width, about 0.008 px on the 794 px reference
// page; for points it is 0.0001, about 0.08 px.
constexpr int kWidthDecimals = 5;
constexpr int kOpacityDecimals = 3;
constexpr int kPressureDecimals = 2;

bool finitePoint(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// One stroke-text list whose strokes were parsed, held while some other copy
// of it lives; the copy kept here keeps its shared data from being reused.
struct ParsedList {
  QStringList texts;
  InkStrokeList strokes;
};

// Keyed by the address of the list's data, not by its content: copies that still share their data
// hit, while an equal list built separately misses and is parsed again.
QHash<const QString*, ParsedList>& parseCache() {
  static QHash<const QString*, ParsedList> cache;
  return cache;
}

const InkStrokeList* cachedParse(const QStringList& texts) {
  const auto it = parseCache().constFind(texts.constData());
  return it == parseCache().cend() ? nullptr : &it->strokes;
}

void storeParse(const QStringList& texts, const InkStrokeList& strokes) {
  // The sweep runs on storing, so the entry of a dropped list stays until the next list is stored.
  auto& cache = parseCache();
  // Lists that nobody else holds any more are gone: their entries go too.
  cache.removeIf([](const auto& entry) { return entry.value().texts.isDetached(); });
  cache.insert(texts.constData(), {texts, strokes});
}

// The strokes of a long page read ahead on pool threads while a sliced parse goes through it: the pool
// takes chunks from the end, the parse goes from the start and takes each chunk the pool has done, and
// reads any other itself, so that what it gives never depends on how far the pool got.
class ReadAhead {
 public:
  static constexpr qsizetype kFrom = 1024;  // texts on a page worth reading ahead
  static constexpr qsizetype kChunk = 128;
  static constexpr int kWorkers = 3;

  // Reading ahead of a parse of texts, on as many pool threads as there are to spare.
  static std::shared_ptr<ReadAhead> start(const QStringList& texts) {
    const int workers = std::min(kWorkers, QThread::idealThreadCount() - 1);
    if (texts.size() < kFrom || workers < 1) return nullptr;
    auto ahead = std::shared_ptr<ReadAhead>(new ReadAhead(texts));
    for (int w = 0; w < workers; ++w) QThreadPool::globalInstance()->start([ahead] { ahead->work(); });
    return ahead;
  }

  // Whether the chunk of text i is done; else it is the caller's to read (a chunk under way is read twice).
  bool take(qsizetype i) {
    std::atomic<int>& state = states_[size_t(i / kChunk)];
    int free = kFree;
    if (state.compare_exchange_strong(free, kTaken, std::memory_order_acquire)) return false;
    return free == kDone;
  }
  // Text i as read, once take() said its chunk is done.
  std::optional<InkStroke>& read(qsizetype i) { return read_[size_t(i)]; }
  void stop() { stopped_ = true; }

 private:
  enum : int { kFree, kTaken, kDone };

  explicit ReadAhead(const QStringList& texts)
      : texts_(texts),
        read_(size_t(texts.size())),
        states_(size_t((texts.size() + kChunk - 1) / kChunk)),
        next_(qsizetype(states_.size()) - 1) {}

  void work() {
    for (qsizetype k = next_--; k >= 0 && !stopped_; k = next_--) {
      int free = kFree;
      // The parse got here first: the rest is its own.
      if (!states_[size_t(k)].compare_exchange_strong(free, kTaken, std::memory_order_relaxed)) return;
      const qsizetype end = std::min(texts_.size(), (k + 1) * kChunk);
      for (qsizetype i = k * kChunk; i < end; ++i) {
        if (stopped_) return;
        read_[size_t(i)] = InkStroke::tryParse(texts_[i]);
      }
      states_[size_t(k)].store(kDone, std::memory_order_release);
    }
  }

  const QStringList texts_;
  std::vector<std::optional<InkStroke>> read_;
  std::vector<std::atomic<int>> states_;  // per chunk, all kFree at first
  std::atomic<qsizetype> next_;           // the chunk the pool takes next
  std::atomic<bool> stopped_ = false;
};

using InternTables = std::vector<std::pair<QString, std::shared_ptr<StrokeIntern>>>;  // least recent first

InternTables& internTables() {
  static InternTables tables;
  return tables;
}

}  // namespace

bool InkStroke::translucent() const {
  return highlighter || (opacity < 1 && !pressures && !brush && !shape && !nib);
}

QString InkStroke::toJson() const {
  using stored_json::roundTo;
  stored_json::Writer w;
  w.beginObject();
  w.key(u"c").string(ink::hexOf(color));
  w.key(u"w").signedNumberPointZero(roundTo(width, kWidthDecimals));
  // Optional keys are left out at their default, and a NaN opacity, which compares false here, is
  // left out too.
  if (opacity < 1) w.key(u"o").signedNumberPointZero(roundTo(opacity, kOpacityDecimals));
  if (shape) w.key(u"s").string(*shape);
  if (brush) w.key(u"b").string(*brush);
  if (highlighter) w.key(u"h").integer(1);
  if (nib) w.key(u"n").string(*nib);
  if (rec) w.key(u"rec").string(*rec);
  if (rt) w.key(u"rt").integer(*rt);
  // A point or pressure that JSON cannot hold would make the whole text
  // unreadable: such a point is left out with its pressure, and such a
  // pressure is written as the neutral factor 1.
  if (pressures) {
    // With unequal lengths, index i would not name the same point and could run past pts, so no
    // pressure is dropped then. With equal lengths, pressures 0.2, 0.5, 0.8 and a NaN second point
    // give 0.2, 0.8 and two points.
    const bool perPoint = pressures->size() == pts.size();
    w.key(u"pr").beginArray();
    for (qsizetype i = 0; i < pressures->size(); ++i) {
      if (perPoint && !finitePoint(pts[i])) continue;
      const double pressure = (*pressures)[i];
      w.signedNumberPointZero(std::isfinite(pressure) ? roundTo(pressure, kPressureDecimals) : 1.0);
    }
    w.endArray();
  }
  w.key(u"p").beginArray();
  for (const QPointF& p : pts) {
    if (!finitePoint(p)) continue;
    w.beginArray()
        .signedNumberPointZero(roundTo(p.x(), kPointDecimals))
        .signedNumberPointZero(roundTo(p.y(), kPointDecimals))
        .endArray();
  }
  w.endArray();
  w.endObject();
  return w.text();
}

InkStroke InkStroke::copyWith(const Changes& changes) const {
  InkStroke copy = *this;
  if (changes.color) copy.color = *changes.color;
  if (changes.opacity) copy.opacity = *changes.opacity;
  // Absent means keep, so pressures can be replaced here, even by an empty list, but not removed.
  if (changes.pressures) copy.pressures = *changes.pressures;
  if (changes.pts) copy.pts = *changes.pts;
  if (changes.width) copy.width = *changes.width;
  if (changes.unlinked) {
    copy.rec.reset();
    copy.rt.reset();
  }
  return copy;
}

InkStrokeList InkStroke::parseAll(const QStringList& texts) {
  if (texts.isEmpty()) return {};
  if (const InkStrokeList* hit = cachedParse(texts)) return *hit;
  // Unreadable texts are skipped, so the result can be shorter than texts and its indexes need not
  // match.
  InkStrokeList strokes;
  strokes.reserve(texts.size());
  for (const QString& text : texts)
    if (auto stroke = tryParse(text)) strokes.append(std::make_shared<const InkStroke>(std::move(*stroke)));
  storeParse(texts, strokes);
  return strokes;
}

QCoro::Task<std::optional<InkStrokeList>> InkStroke::parseSliced(QStringList texts, YieldSlice yieldSlice,
                                                                 std::function<bool()> keepGoing,
                                                                 std::shared_ptr<StrokeIntern> intern) {
  if (texts.isEmpty()) co_return InkStrokeList();
  if (const InkStrokeList* hit = cachedParse(texts)) co_return *hit;
  const std::shared_ptr<ReadAhead> ahead = intern->readBefore(texts) ? nullptr : ReadAhead::start(texts);
  const auto stopAhead = qScopeGuard([&] {
    if (ahead) ahead->stop();
  });
  qint64 sliceStart = Clock::monotonicUs();
  InkStrokeList strokes;
  strokes.reserve(texts.size());
  std::unordered_set<const InkStroke*> used;
  // Grown once: each growth of the table would hash every text it holds again.
  used.reserve(size_t(texts.size()));
  intern->byText_.reserve(intern->byText_.size() + texts.size());
  bool chunkRead = false;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    if (ahead && i % ReadAhead::kChunk == 0) chunkRead = ahead->take(i);
    // Read through a const view: a write access would detach the list from
    // the caller's, and the result would be cached under a copy nobody holds.
    const QString& text = std::as_const(texts)[i];
    if (auto stroke = intern->parse(text, used, chunkRead ? &ahead->read(i) : nullptr))
      strokes.append(std::move(stroke));
    if (Clock::monotonicUs() - sliceStart > kSliceUs && i + 1 < texts.size()) {
      co_await yieldSlice();
      if (!keepGoing || !keepGoing()) co_return std::nullopt;
      sliceStart = Clock::monotonicUs();
    }
  }
  storeParse(texts, strokes);
  co_return strokes;
}

void InkStroke::resetCaches() { parseCache().clear(); }

std::shared_ptr<StrokeIntern> StrokeIntern::of(const QString& docId) {
  auto& tables = internTables();
  std::shared_ptr<StrokeIntern> table;
  const auto it =
      std::find_if(tables.begin(), tables.end(), [&](const auto& entry) { return entry.first == docId; });
  if (it != tables.end()) {
    table = it->second;
    tables.erase(it);
  } else {
    table = std::make_shared<StrokeIntern>();
  }
  // Re-adding at the back marks the table as most recent. With two places, asking for A, B, A, C
  // drops B.
  tables.emplace_back(docId, table);
  while (tables.size() > kDocs) tables.erase(tables.begin());
  return table;
}

bool StrokeIntern::holds(const QString& docId) {
  const auto& tables = internTables();
  return std::any_of(tables.begin(), tables.end(), [&](const auto& entry) { return entry.first == docId; });
}

void StrokeIntern::reset() { internTables().clear(); }

bool StrokeIntern::readBefore(const QStringList& texts) const {
  constexpr qsizetype kSamples = 16;
  for (qsizetype k = 0; k < kSamples && k < texts.size(); ++k)
    if (!byText_.contains(texts[k * texts.size() / std::min(kSamples, texts.size())])) return false;
  return true;
}

InkStrokePtr StrokeIntern::parse(const QString& text, std::unordered_set<const InkStroke*>& used,
                                 std::optional<InkStroke>* read) {
  auto it = byText_.find(text);
  if (it != byText_.end())
    for (const InkStrokePtr& stroke : *it)
      if (used.insert(stroke.get()).second) return stroke;
  std::optional<InkStroke> parsed = read ? std::move(*read) : InkStroke::tryParse(text);
  if (!parsed) return {};
  if (it == byText_.end()) {
    if (chars_ + text.size() > kLimitChars) {
      byText_.clear();
      chars_ = 0;
    }
    it = byText_.insert(text, {});
    chars_ += text.size();
  }
  auto stroke = std::make_shared<const InkStroke>(std::move(*parsed));
  it->append(stroke);
  used.insert(stroke.get());
  return stroke;
}

namespace ink {

QColor colorOf(std::optional<QStringView> text) {
  if (!text) return QColor(kDefaultInk);
  QString digits = text->toString();
  const qsizetype hash = digits.indexOf(u'#');
  if (hash >= 0) digits.remove(hash, 1);
  QStringView rest = QStringView(digits).trimmed();
  bool negative = false;
  if (!rest.isEmpty() && (rest[0] == u'+' || rest[0] == u'-')) {
    negative = rest[0] == u'-';
    rest = rest.sliced(1);
  }
  if (rest.isEmpty()) return QColor(kDefaultInk);
  quint64 value = 0;
  for (const QChar c : rest) {
    const int digit = ascii::hexValue(c);
    // Beyond 64 bits the text is no colour at all.
    if (digit < 0 || (value >> 60) != 0) return QColor(kDefaultInk);
    value = value * 16 + quint64(digit);
  }
  // Two's complement in 64 bits: "-1" becomes all ones, and its low 24 bits are white.
  if (negative) value = ~value + 1;
  // Alpha digits fall away, so "#80ff0000" is opaque red. Short forms are not expanded: "#f00" is
  // 0x000F00.
  return QColor(QRgb(0xFF000000u | (value & 0xFFFFFFu)));
}

QString hexOf(const QColor& color) { return stored_json::colorHex(color.rgb()); }

}  // namespace ink

namespace {
// The variable exists for its initializer, which registers the reset at start-up; that reset
// clears the intern tables, not the parse cache.
[[maybe_unused]] const bool joinedStrokeInternResets =
    ServiceResets::join("StrokeIntern", &StrokeIntern::reset);
}  // namespace
