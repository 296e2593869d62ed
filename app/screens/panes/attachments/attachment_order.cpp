/*
 * Merges the entries on display with the id list saved in a document's note property, and writes
 * the list back when it changes. The free functions work on plain lists and touch no storage; the
 * class methods read and write the property and keep the current list in ids_. Once a document is
 * loaded view-only, neither save path writes, though ids_ may still change in memory.
 */
#include "screens/panes/attachments/attachment_order.h"

#include <QtCore/QHash>
#include <algorithm>

#include "base/stored_json.h"
#include "base/uncaught.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "ui/frame_scheduler.h"

namespace attachment_order {

QString idOf(const QString& key) {
  const qsizetype colon = key.indexOf(u':');
  return colon < 0 ? key : key.mid(colon + 1);
}

// With keys f:b, f:n, f:a and stored a, x, b, only n is new: the order is 1, 2, 0 (n, a, b) and
// the stored list becomes n, a, x, b. The id x stays although nothing displays it.
Arranged arrange(const QStringList& keys, const QStringList& stored) {
  QHash<QString, int> place;
  for (int i = 0; i < stored.size(); ++i) place.insert(stored[i], i);
  Arranged out;
  QList<int> known;
  QStringList fresh;
  for (int i = 0; i < keys.size(); ++i) {
    const QString id = idOf(keys[i]);
    if (place.contains(id)) {
      known.append(i);
    } else {
      out.order.append(i);
      fresh.append(id);
    }
  }
  std::stable_sort(known.begin(), known.end(),
                   [&](int a, int b) { return place.value(idOf(keys[a])) < place.value(idOf(keys[b])); });
  out.order += known;
  out.changed = !fresh.isEmpty();
  out.stored = fresh + stored;
  return out;
}

QStringList moved(const QStringList& displayedKeys, const QStringList& stored, int from, int to) {
  QStringList ids;
  for (const QString& key : displayedKeys) ids.append(idOf(key));
  if (from >= 0 && from < ids.size()) {
    const QString id = ids.takeAt(from);
    // The target counts positions after the removal: moving 0 to 2 in a, b, c gives b, c, a.
    ids.insert(std::clamp<qsizetype>(to, 0, ids.size()), id);
  }
  for (const QString& id : stored)
    if (!ids.contains(id)) ids.append(id);
  return ids;
}

std::optional<QStringList> decode(const QString& text) {
  const auto parsed = stored_json::parse(text);
  const stored_json::Array* list = parsed ? parsed->asArray() : nullptr;
  if (!list) return std::nullopt;
  QStringList ids;
  for (const stored_json::Value& value : *list)
    if (const QString* id = value.asString()) ids.append(*id);
  return ids;
}

QString encode(const QStringList& ids) {
  stored_json::Writer writer;
  writer.beginArray();
  for (const QString& id : ids) writer.string(id);
  writer.endArray();
  return writer.text();
}

}  // namespace attachment_order

QCoro::Task<> AttachmentOrder::load(bool viewOnly) {
  readOnly_ = viewOnly;
  QString text;
  try {
    text = co_await Repo::noteProp(docId_, QStringLiteral("attOrder"));
  } catch (const std::exception&) {
    text.clear();  // an unreadable order is an empty one
  }
  if (text.trimmed().isEmpty()) {
    ids_.clear();
  } else if (const std::optional<QStringList> ids = attachment_order::decode(text)) {
    ids_ = *ids;
  } else if (!stored_json::parse(text)) {
    ids_.clear();  // unreadable: start afresh
  }
  // Set last: until then apply() returns its items untouched, so entries are not taken for new and
  // saved over the stored order.
  loaded_ = true;
}

void AttachmentOrder::saveAfterFrame() {
  if (readOnly_) return;
  // Copies, because the callback runs after the frame and must not depend on this object.
  const QString docId = docId_;
  const QStringList ids = ids_;
  ui::FrameScheduler::addPostFrameCallback([docId, ids](qint64) {
    uncaught::launch(Repo::noteSetProp(docId, QStringLiteral("attOrder"), attachment_order::encode(ids)));
  });
  ui::FrameScheduler::scheduleFrame();
}

void AttachmentOrder::saveNow() { uncaught::launch(_save()); }

QCoro::Task<> AttachmentOrder::_save() {
  if (readOnly_) co_return;
  co_await Repo::noteSetProp(docId_, QStringLiteral("attOrder"), attachment_order::encode(ids_));
}
