// Notes and sketchpads: thin steps over the core with the edit time and the
// edit mark. Setters that compare write nothing when the value is unchanged,
// so a screen may save freely. Page strokes come from the page-stroke cache.
#include <algorithm>
#include <cstring>
#include <optional>

#include "base/doc_kinds.h"
#include "base/give_way.h"
#include "bridge/qen.h"
#include "repo/repo_internal.h"

namespace {

using doc_kinds::kSketchpad;

// The clock is checked only between ranges, so a slice may run past kStrokeSliceUs by the time one
// range of up to this many strokes takes.
constexpr quint32 kStrokeRange = 512;
constexpr qint64 kStrokeSliceUs = 6000;

// The count of stroke texts a page stamp begins with.
qsizetype strokeCountOf(const QString& stamp) {
  // A stamp "1200:ab" gives 1200. With no colon, nothing before it or no number there, the count
  // is 0, and the ranged read then ends at once with an empty list.
  const qsizetype colon = stamp.indexOf(u':');
  return colon > 0 ? QStringView(stamp).first(colon).toLongLong() : 0;
}

// The page's strokes read range after range, pausing between slices, the first of which began at
// `sliceStart`; none when the document changed between two ranges.
QCoro::Task<std::optional<QStringList>> readStrokesInRanges(QString id, int page, qsizetype count,
                                                            qint64 sliceStart) {
  // Taken before the first range and compared after every pause, since a pause is where this
  // coroutine gives way to other code.
  const QString changes = qen::docChangeStamp(id);
  QStringList strokes;
  strokes.reserve(count);
  while (strokes.size() < count) {
    // Tested before the first range too: the caller's clock already runs while it works out the
    // page stamp, so a slow stamp leads to a pause before anything is read.
    if (Clock::monotonicUs() - sliceStart > kStrokeSliceUs) {
      co_await pauseBetweenSlices();
      // Ranges go by index, so after a change the next one could skip or repeat strokes; what has
      // been read is dropped rather than joined to a different state.
      if (qen::docChangeStamp(id) != changes) co_return std::nullopt;
      sliceStart = Clock::monotonicUs();
    }
    // The next range starts at the number already read: for 1200 strokes at 0, 512 and 1024 when
    // the ranges come back full.
    const QStringList range = qen::sketchStrokesRange(id, page, quint32(strokes.size()), kStrokeRange);
    // Without this, a page with fewer strokes than `count` would keep the loop going forever, as
    // the list would no longer grow.
    if (range.isEmpty()) break;
    strokes.append(range);
  }
  co_return strokes;
}

// What a note property holds: the styles go with the text, the lists of images and attachments are
// its media, and the rest are its settings.
DocChangeFlags notePropChange(const QString& name) {
  // Only "styles" and "images" are matched whole; any name that begins with "att" counts as media,
  // so a new setting with such a name would be marked as media.
  if (name == u"styles") return DocChange::text;
  if (name == u"images" || name.startsWith(u"att")) return DocChange::media;
  return DocChange::settings;
}

// `inserted` is a view into the new text, which must outlive the splice.
struct TextSplice {
  qsizetype position = 0;
  qsizetype removed = 0;
  QStringView inserted;
};

// Whole blocks go through memcmp, which compares many units per step.
constexpr qsizetype kBlock = 32;

// `limit` must not exceed the length of either text. When a block differs, the loop below walks
// into it to find the exact unit: 40 equal units take one block and 8 single steps.
qsizetype commonPrefix(QStringView a, QStringView b, qsizetype limit) {
  qsizetype n = 0;
  while (n + kBlock <= limit && std::memcmp(a.data() + n, b.data() + n, kBlock * sizeof(QChar)) == 0)
    n += kBlock;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Counts back from both ends, so the texts may differ in length. The caller's `limit` keeps the
// suffix off the units already counted as prefix.
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit) {
  qsizetype n = 0;
  while (n + kBlock <= limit && std::memcmp(a.data() + a.size() - n - kBlock,
                                            b.data() + b.size() - n - kBlock, kBlock * sizeof(QChar)) == 0) {
    n += kBlock;
  }
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

// The one removal plus insertion that turns `from` into `to`, never splitting a surrogate pair.
TextSplice spliceOf(QStringView from, QStringView to) {
  const qsizetype shorter = std::min(from.size(), to.size());
  qsizetype prefix = commonPrefix(from, to, shorter);
  // Two emoji may share their high half: D83D DE00 against D83D DE01 has a prefix of 1, which goes
  // back to 0 so that both units are replaced together.
  if (prefix > 0 && from[prefix - 1].isHighSurrogate()) --prefix;
  // The limit leaves out the prefix, or repeated letters would count twice: "aa" to "aaa" has
  // prefix 2 and suffix 0, giving one "a" inserted at 2 and nothing removed.
  qsizetype suffix = commonSuffix(from, to, shorter - prefix);
  if (suffix > 0 && to[to.size() - suffix].isLowSurrogate()) --suffix;
  return {prefix, from.size() - prefix - suffix, to.sliced(prefix, to.size() - prefix - suffix)};
}

// The same within the edit's stretch, which is widened to whole surrogate pairs; none when the edit does
// not fit the texts.
std::optional<TextSplice> spliceWithin(QStringView from, QStringView to, Repo::TextEdit edit) {
  // Only lengths are compared: 10 units with 1 removed and 12 with 3 inserted both leave 9. That
  // the text outside the stretch is the same in both is the caller's part.
  const bool fits = edit.at >= 0 && edit.removed >= 0 && edit.inserted >= 0 &&
                    edit.at + edit.removed <= from.size() && edit.at + edit.inserted <= to.size() &&
                    from.size() - edit.removed == to.size() - edit.inserted;
  if (!fits) return std::nullopt;
  // The unit before the stretch belongs to both texts, so taking it in lengthens both sides by one
  // and the lengths still fit.
  if (edit.at > 0 && from[edit.at - 1].isHighSurrogate()) {
    --edit.at;
    ++edit.removed;
    ++edit.inserted;
  }
  // Here the start stays put. `to` also has a unit after its stretch, because the lengths left
  // outside were found equal.
  if (edit.at + edit.removed < from.size() && from[edit.at + edit.removed].isLowSurrogate()) {
    ++edit.removed;
    ++edit.inserted;
  }
  TextSplice splice = spliceOf(from.sliced(edit.at, edit.removed), to.sliced(edit.at, edit.inserted));
  // The splice was measured from the start of the stretch: with the edit at 100 and 3 equal units
  // inside it, the position becomes 103.
  splice.position += edit.at;
  return splice;
}

}  // namespace

// ---- notes ----

QCoro::Task<QString> Repo::noteText(QString id) { co_return qen::noteText(id); }

QCoro::Task<> Repo::noteSetText(QString id, QString text) {
  if (qen::noteText(id) == text) co_return;
  qen::noteSetText(id, text, repo::nowMs());
  _touch(id, DocChange::text);
}

namespace {

// `text` is the whole new text, needed only when the core refuses the splice.
QCoro::Task<> writeSplice(QString id, QString text, TextSplice splice) {
  if (splice.removed == 0 && splice.inserted.isEmpty()) co_return;
  if (!qen::noteSpliceText(id, quint32(splice.position), quint32(splice.removed), splice.inserted.toString(),
                           repo::nowMs())) {
    // noteSetText makes its own mark, hence the return before the _touch below.
    co_await Repo::noteSetText(std::move(id), std::move(text));
    co_return;
  }
  Repo::_touch(id, DocChange::text);
}

}  // namespace

// `base` is the text the caller holds from the time of `stamp`. The splice's positions count in
// `base`, so they are used only while the document still has that stamp; otherwise the whole text
// is written.
QCoro::Task<> Repo::noteWriteOver(QString id, QString stamp, QString base, QString text) {
  if (stamp.isEmpty() || qen::docChangeStamp(id) != stamp) {
    co_await noteSetText(std::move(id), std::move(text));
    co_return;
  }
  const TextSplice splice = spliceOf(base, text);
  // `text` is copied, not moved, because the splice looks into its characters.
  co_await writeSplice(std::move(id), text, splice);
}

QCoro::Task<> Repo::noteWriteOver(QString id, QString stamp, QString base, QString text, TextEdit edit) {
  const std::optional<TextSplice> splice = spliceWithin(base, text, edit);
  // An edit that does not fit is no error: the other form compares the whole texts and finds the
  // splice itself.
  if (!splice) {
    co_await noteWriteOver(std::move(id), std::move(stamp), std::move(base), std::move(text));
    co_return;
  }
  // Compared right before the write. A QCoro task runs at once up to its first real wait, so
  // nothing else on this thread comes between this check and the splice.
  if (stamp.isEmpty() || qen::docChangeStamp(id) != stamp) {
    co_await noteSetText(std::move(id), std::move(text));
    co_return;
  }
  co_await writeSplice(std::move(id), text, *splice);
}

// Must be read together with the text later passed to noteWriteOver as `base`, since a matching
// stamp is taken to mean that the document still holds it.
QString Repo::noteChangeStamp(const QString& id) { return qen::docChangeStamp(id); }

QCoro::Task<QString> Repo::noteProp(QString id, QString name) { co_return qen::noteProp(id, name); }

QCoro::Task<> Repo::noteSetProp(QString id, QString name, QString value) {
  if (qen::noteProp(id, name) == value) co_return;
  qen::noteSetProp(id, name, value, repo::nowMs());
  _touch(id, notePropChange(name));
}

QCoro::Task<QString> Repo::noteRecordings(QString id) { co_return qen::noteRecordings(id); }

QCoro::Task<> Repo::noteSetRecordings(QString id, QString recordings) {
  if (qen::noteRecordings(id) == recordings) co_return;
  qen::noteSetRecordings(id, recordings, repo::nowMs());
  _touch(id, DocChange::media);
}

// ---- sketch strokes ----

QCoro::Task<QStringList> Repo::sketchStrokes(QString id, int page) {
  // The key carries the page's stamp, so changed strokes lead to a new key and no edit below has
  // to clear the cache.
  const QString key = StrokeCache::keyOf(id, qen::sketchPageStamp(id, page));
  if (auto cached = _state._pageStrokes.get(key)) co_return *std::move(cached);
  const QStringList strokes = qen::sketchStrokes(id, page);
  _state._pageStrokes.put(key, strokes);
  co_return strokes;
}

// Gives the same list as sketchStrokes and shares its cache. When the document changes during a
// pause, it starts over with a fresh stamp, key and count, and returns only once a read has gone
// through undisturbed.
QCoro::Task<QStringList> Repo::sketchStrokesInSlices(QString id, int page) {
  while (true) {
    // The page's stamp hashes all its strokes: on a long page that takes as long as a slice of the
    // read, and counts as part of the first.
    const qint64 began = Clock::monotonicUs();
    const QString stamp = qen::sketchPageStamp(id, page);
    const QString key = StrokeCache::keyOf(id, stamp);
    if (auto cached = _state._pageStrokes.get(key)) co_return *std::move(cached);
    std::optional<QStringList> strokes = co_await readStrokesInRanges(id, page, strokeCountOf(stamp), began);
    if (!strokes) continue;
    _state._pageStrokes.put(key, *strokes);
    co_return *std::move(strokes);
  }
}

QCoro::Task<> Repo::sketchAddStroke(QString id, int page, QString stroke) {
  qen::sketchAddStroke(id, page, stroke, repo::nowMs());
  _touch(id, DocChange::text);
  co_return;
}

QCoro::Task<> Repo::sketchRemoveStrokes(QString id, int page, QList<qint64> indexes) {
  // Nothing to remove means no write and no edit mark.
  if (indexes.isEmpty()) co_return;
  qen::sketchRemoveStrokes(id, page, indexes, repo::nowMs());
  _touch(id, DocChange::text);
}

QCoro::Task<> Repo::sketchReplaceStrokes(QString id, int page, QList<qint64> remove, QStringList add) {
  // Removal goes first, so the indexes apply to the page as the caller saw it, before any stroke
  // is added.
  qen::sketchRemoveStrokes(id, page, remove, repo::nowMs());
  for (const QString& stroke : add) qen::sketchAddStroke(id, page, stroke, repo::nowMs());
  _touch(id, DocChange::text);
  co_return;
}

QCoro::Task<> Repo::sketchSpliceStrokes(QString id, int page, QList<qint64> remove, QList<qint64> at,
                                        QStringList add) {
  // Removal, positions and new strokes go over in one call with one edit time, whereas
  // sketchReplaceStrokes calls the core for each added stroke.
  qen::sketchSpliceStrokes(id, page, remove, at, add, repo::nowMs());
  _touch(id, DocChange::text);
  co_return;
}

// ---- sketch pages ----

QCoro::Task<int> Repo::sketchPageCount(QString id) { co_return int(qen::sketchPageCount(id)); }

QCoro::Task<int> Repo::sketchAddPage(QString id) {
  const qint64 index = qen::sketchAddPage(id, repo::nowMs());
  _touch(id, DocChange::structure);
  co_return int(index);
}

// Returns the index really used, which may differ from the one asked for: -1 becomes 0, and one
// that is too high is clamped by the core.
QCoro::Task<int> Repo::sketchInsertPage(QString id, int index) {
  // The core clamps only from above: it takes the index as unsigned.
  const qint64 used = qen::sketchInsertPage(id, std::max(index, 0), repo::nowMs());
  _touch(id, DocChange::structure);
  co_return int(used);
}

QCoro::Task<bool> Repo::sketchRemovePage(QString id, int index) {
  const bool removed = qen::sketchRemovePage(id, index, repo::nowMs());
  // The core reports whether it did anything; a refused removal leaves the edit mark alone, as do
  // a refused copy and move below.
  if (removed) _touch(id, DocChange::structure);
  co_return removed;
}

QCoro::Task<bool> Repo::sketchDuplicatePage(QString id, int index) {
  const bool duplicated = qen::sketchDuplicatePage(id, index, repo::nowMs());
  if (duplicated) _touch(id, DocChange::structure);
  co_return duplicated;
}

QCoro::Task<bool> Repo::sketchMovePage(QString id, int from, int to) {
  const bool moved = qen::sketchMovePage(id, from, to, repo::nowMs());
  if (moved) _touch(id, DocChange::structure);
  co_return moved;
}

QCoro::Task<std::optional<QString>> Repo::sketchPageSettings(QString id, int page) {
  co_return qen::sketchPageSettings(id, page);
}

QCoro::Task<> Repo::sketchSetPageSettings(QString id, int page, QString settings) {
  if (qen::sketchPageSettings(id, page) == settings) co_return;
  qen::sketchSetPageSettings(id, page, settings, repo::nowMs());
  _touch(id, DocChange::settings);
}

QCoro::Task<QString> Repo::sketchPageText(QString id, int page) { co_return qen::sketchPageText(id, page); }

// The stamp that also keys the stroke cache: the page's stroke count, a colon, then the rest.
QCoro::Task<QString> Repo::sketchPageStamp(QString id, int page) { co_return qen::sketchPageStamp(id, page); }

// Writes without comparing, unlike noteSetText, so saving the same text again still marks an edit.
QCoro::Task<> Repo::sketchSetPageText(QString id, int page, QString text) {
  qen::sketchSetPageText(id, page, text, repo::nowMs());
  _touch(id, DocChange::text);
  co_return;
}

// ---- sketchpad-wide values ----

QCoro::Task<QString> Repo::sketchPaper(QString id) { co_return qen::sketchPaper(id); }

QCoro::Task<QString> Repo::sketchToolPrefs(QString id) { co_return qen::sketchToolPrefs(id); }

QCoro::Task<> Repo::sketchSetToolPrefs(QString id, QString prefs) {
  qen::sketchSetToolPrefs(id, prefs, repo::nowMs());
  // The one _touch in these notes and sketch steps that passes a third argument; the others keep
  // its default.
  _touch(id, DocChange::settings, false);
  co_return;
}

QCoro::Task<QString> Repo::sketchRecordings(QString id) { co_return qen::sketchRecordings(id); }

QCoro::Task<> Repo::sketchSetRecordings(QString id, QString recordings) {
  if (qen::sketchRecordings(id) == recordings) co_return;
  qen::sketchSetRecordings(id, recordings, repo::nowMs());
  _touch(id, DocChange::media);
}

QStringList Repo::sketchDocIds() {
  // An empty list can therefore also mean that the repo is not ready yet, not that there are no
  // sketchpads.
  if (!ready.value()) return {};
  QStringList out;
  for (const QString& id : qen::listDocIds()) {
    if (qen::docKind(id) == kSketchpad && !qen::isTrashed(id)) out.push_back(id);
  }
  return out;
}
