/*
 * Keeps the open documents and the split in static members, rewrites the whole JSON record when
 * they change, and hands the previous run's record back in pieces. The methods that note a change
 * edit _open or _split and then call _persist. The take methods read _boot, a copy parsed once by
 * _bootData. Since _persist overwrites the same key, a take method has to run before the first
 * change is noted, or the previous run's record is lost.
 */
#include "platform/resume_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/doc_kinds.h"
#include "base/service_resets.h"
#include "platform/kv_io.h"
#include "platform/storage_io.h"

namespace {

const QString kResume = QStringLiteral("qen:resume");
const QString kHorizontal = QStringLiteral("horizontal");
const QString kVertical = QStringLiteral("vertical");
using doc_kinds::kFolder;
using doc_kinds::kNote;

// A JSON number truncated toward zero, within the range of the target.
template <typename T>
T truncated(double number) {
  const double bounded = std::clamp(std::trunc(number), double(std::numeric_limits<T>::min()),
                                    double(std::numeric_limits<T>::max()));
  return T(bounded);
}

// The member's number, the fallback when absent, none when of another kind.
std::optional<double> numberMember(const stored_json::Value& json, QStringView name, double fallback) {
  const stored_json::Value* member = json.member(name);
  if (!member) return fallback;
  if (const double* number = member->asNumber()) return *number;
  return std::nullopt;
}

}  // namespace

void ResumeEntry::toJson(stored_json::Writer& writer) const {
  writer.beginObject();
  writer.key(u"id").string(id);
  writer.key(u"kind").string(kind);
  writer.key(u"trail").beginArray();
  for (const QString& folder : trail) writer.string(folder);
  writer.endArray();
  writer.key(u"pane").integer(pane);
  // An unset page is left out, and fromJson reads the absent member back as no page.
  if (page) writer.key(u"page").integer(*page);
  writer.endObject();
}

// Only the id is required. A missing kind reads as a note, a missing trail as empty, a missing
// pane as 0 and a missing page as none; one folder of the wrong kind refuses the whole entry.
std::optional<ResumeEntry> ResumeEntry::fromJson(const stored_json::Value& json) {
  if (!json.asObject()) return std::nullopt;
  const QString* id = json.member(u"id") ? json.member(u"id")->asString() : nullptr;
  if (!id) return std::nullopt;
  ResumeEntry entry{*id, kNote, {}, 0, std::nullopt};
  if (const stored_json::Value* kind = json.member(u"kind")) {
    if (!kind->asString()) return std::nullopt;
    entry.kind = *kind->asString();
  }
  if (const stored_json::Value* trail = json.member(u"trail")) {
    if (!trail->asArray()) return std::nullopt;
    for (const stored_json::Value& folder : *trail->asArray()) {
      if (!folder.asString()) return std::nullopt;
      entry.trail.append(*folder.asString());
    }
  }
  const auto pane = numberMember(json, u"pane", 0);
  if (!pane) return std::nullopt;
  // A fraction is dropped, so a stored 1.9 reads as pane 1.
  entry.pane = truncated<int>(*pane);
  if (const stored_json::Value* page = json.member(u"page")) {
    if (!page->asNumber()) return std::nullopt;
    entry.page = truncated<qint64>(*page->asNumber());
  }
  return entry;
}

QSet<QString> ResumeState::transient;
QList<ResumeEntry> ResumeState::_open;
SplitLayout ResumeState::_split;
QSet<int> ResumeState::_consumedPanes;
std::optional<std::optional<stored_json::Value>> ResumeState::_boot;
bool ResumeState::_splitTaken = false;
std::function<bool(const QString&)> ResumeState::_isDemoDoc;

// Entries are appended, so _open stays in opening order and _lastIndex finds the newest. Only the
// folder ids of the trail are kept, not their titles.
void ResumeState::notePush(const QString& docId, const QString& kind, const QList<TrailFolder>& trail,
                           int pane) {
  if (transient.contains(docId) || (_isDemoDoc && _isDemoDoc(docId))) return;
  ResumeEntry entry{docId, kind, {}, pane, std::nullopt};
  for (const TrailFolder& folder : trail) entry.trail.append(folder.id);
  _open.append(entry);
  _persist();
}

// Removes one entry, the newest match: a document pushed twice in a pane keeps its older entry. A
// document that notePush passed over has no entry, and then nothing is written.
void ResumeState::notePop(const QString& docId, int pane) {
  const int index = _lastIndex(docId, pane);
  if (index < 0) return;
  _open.removeAt(index);
  _persist();
}

void ResumeState::noteDocPage(const QString& docId, qint64 page, int pane) {
  const int index = _lastIndex(docId, pane);
  // Showing the same page again must not cost another write of the record.
  if (index < 0 || _open[index].page == page) return;
  ResumeEntry changed = _open[index];
  changed.page = page;
  _open[index] = changed;
  _persist();
}

// Drops the entries of pane 0 and renumbers those of pane 1 to 0, keeping their order; any other
// pane number stays as it is.
void ResumeState::movePane() {
  QList<ResumeEntry> moved;
  for (const ResumeEntry& entry : std::as_const(_open)) {
    if (entry.pane == 0) continue;
    ResumeEntry copy = entry;
    if (copy.pane == 1) copy.pane = 0;
    moved.append(copy);
  }
  _open = moved;
  _persist();
}

void ResumeState::clearPane(int pane) {
  _open.removeIf([pane](const ResumeEntry& entry) { return entry.pane == pane; });
  _persist();
}

void ResumeState::noteSplit(const std::optional<QString>& axis, double ratio, bool swapped) {
  _split = SplitLayout{axis, ratio, swapped};
  _persist();
}

std::optional<SplitLayout> ResumeState::takeSplit() {
  if (_splitTaken) return std::nullopt;
  // Set before the record is looked at, so a run that finds no usable split has used up its one
  // call too.
  _splitTaken = true;
  std::optional<SplitLayout> result;
  const stored_json::Value* boot = _bootData();
  const stored_json::Value* split = boot ? boot->member(u"split") : nullptr;
  const stored_json::Value* axis = split ? split->member(u"axis") : nullptr;
  const QString* axisText = axis ? axis->asString() : nullptr;
  if (split && split->asObject() && axisText && (*axisText == kHorizontal || *axisText == kVertical)) {
    // A ratio that is missing or not a number reads as 0.5; a stored 1.7 is cut to 1 below.
    const double ratio = numberMember(*split, u"ratio", 0.5).value_or(0.5);
    const stored_json::Value* swapped = split->member(u"swapped");
    const bool isSwapped = swapped && swapped->asBool() && *swapped->asBool();
    _split = SplitLayout{*axisText, std::clamp(ratio, 0.0, 1.0), isSwapped};
    result = _split;
  }
  // Overwrites the saved record with this run's state. takeRestoreChain still works afterwards,
  // because _bootData has already put the old record in _boot.
  _persist();
  return result;
}

std::optional<QList<ResumeEntry>> ResumeState::takeRestoreChain(int pane) {
  if (_consumedPanes.contains(pane)) return std::nullopt;
  _consumedPanes.insert(pane);
  const stored_json::Value* boot = _bootData();
  const stored_json::Value* open = boot ? boot->member(u"open") : nullptr;
  if (!open || !open->asArray()) return std::nullopt;
  std::optional<ResumeEntry> winner;
  for (const stored_json::Value& element : *open->asArray()) {
    if (!element.asObject()) continue;
    const auto elementPane = numberMember(element, u"pane", 0);
    if (!elementPane || truncated<int>(*elementPane) != pane) continue;
    // The last readable entry of the pane wins; an unreadable one is passed over and leaves an
    // earlier winner standing.
    if (auto entry = ResumeEntry::fromJson(element)) winner = entry;
  }
  if (!winner) return std::nullopt;
  QList<ResumeEntry> chain;
  // A winner d with the trail a, b gives the chain a, b, d, with the folders as entries of their
  // own in the same pane.
  for (const QString& folder : winner->trail)
    chain.append(ResumeEntry{folder, kFolder, {}, pane, std::nullopt});
  chain.append(*winner);
  return chain;
}

void ResumeState::setDemoDocCheck(std::function<bool(const QString&)> isDemoDoc) {
  _isDemoDoc = std::move(isDemoDoc);
}

void ResumeState::_persist() {
  stored_json::Writer writer;
  writer.beginObject();
  // Stored so that _bootData can refuse the record once another account owns the store.
  writer.key(u"owner").string(storage_io::loadStoreOwner().value_or(QString()));
  writer.key(u"split").beginObject();
  writer.key(u"axis");
  if (_split.axis)
    writer.string(*_split.axis);
  else
    writer.null();
  writer.key(u"ratio").number(_split.ratio);
  writer.key(u"swapped").boolean(_split.swapped);
  writer.endObject();
  writer.key(u"open").beginArray();
  for (const ResumeEntry& entry : std::as_const(_open)) entry.toJson(writer);
  writer.endArray();
  writer.endObject();
  KV::set(kResume, writer.text());
}

const stored_json::Value* ResumeState::_bootData() {
  if (!_boot) {
    // Marks the record as read even if nothing usable follows, so that a later _persist cannot
    // change what the take methods see.
    _boot.emplace();
    const auto text = KV::get(kResume);
    auto json = text ? stored_json::parse(*text) : std::nullopt;
    if (json && json->asObject()) {
      const stored_json::Value* owner = json->member(u"owner");
      const QString current = storage_io::loadStoreOwner().value_or(QString());
      // An owner of the wrong kind refuses the record, as does one that differs from the current
      // owner.
      if ((!owner || owner->asString()) && stored_json::stringOr(owner) == current) *_boot = std::move(json);
    }
  }
  // Points into _boot, so it holds until resetForTests.
  return *_boot ? &**_boot : nullptr;
}

int ResumeState::_lastIndex(const QString& docId, int pane) {
  for (qsizetype i = _open.size() - 1; i >= 0; --i) {
    if (_open[i].id == docId && _open[i].pane == pane) return int(i);
  }
  return -1;
}

// Clears the memory only; what is saved under qen:resume stays.
void ResumeState::resetForTests() {
  transient.clear();
  _open.clear();
  _split = SplitLayout{};
  _consumedPanes.clear();
  _boot.reset();
  _splitTaken = false;
  _isDemoDoc = nullptr;
}

namespace {
[[maybe_unused]] const bool joinedResumeStateResets =
    ServiceResets::join("ResumeState", &ResumeState::resetForTests);
}  // namespace
