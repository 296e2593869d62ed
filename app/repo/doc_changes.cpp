/*
 * Merges marks into pending_ and hands them out through one queued call: mark adds the flags and
 * asks schedule for a flush, and flush tells each document's own listeners before those of all
 * documents. A direct flush leaves the queued one to run later on whatever was marked since.
 * scheduled_ keeps a second call from being queued while one is due, and generation_ voids calls
 * queued before a reset.
 */
#include "repo/doc_changes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace doc_change {

bool reaches(DocChangeFlags flags, DocChangeFlags kinds) {
  // A text change without remote stops here for kinds of kRemote, while text with remote still
  // reaches a listener of plain text.
  if (kinds.testFlag(DocChange::remote) && !flags.testFlag(DocChange::remote)) return false;
  return bool(flags & kinds & kAnyKind);
}

}  // namespace doc_change

void DocChanges::mark(const QString& id, DocChangeFlags flags) {
  if (id.isEmpty() || !(flags & doc_change::kAnyKind)) return;
  pending_[id] |= flags;
  ++marks_;
  schedule();
}

Subscription DocChanges::listen(const QString& id, DocChangeFlags kinds,
                                std::function<void(DocChangeFlags)> listener) {
  return byDoc_[id].add([kinds, listener = std::move(listener)](const DocChangeFlags& flags) {
    if (doc_change::reaches(flags, kinds)) listener(flags);
  });
}

Subscription DocChanges::listenAll(DocChangeFlags kinds,
                                   std::function<void(const DocChangeBatch&)> listener) {
  return all_.add([kinds, listener = std::move(listener)](const DocChangeBatch& batch) {
    DocChangeBatch reached;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
      if (doc_change::reaches(it.value(), kinds)) reached.insert(it.key(), it.value());
    if (!reached.isEmpty()) listener(reached);
  });
}

void DocChanges::schedule() {
  if (scheduled_) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // without an event loop, flush tells
  scheduled_ = true;
  const quint64 generation = generation_;
  QMetaObject::invokeMethod(
      app,
      [this, generation] {
        if (generation != generation_) return;
        scheduled_ = false;
        flush();
      },
      Qt::QueuedConnection);
}

void DocChanges::flush() {
  const DocChangeBatch batch = std::exchange(pending_, {});
  for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
    const auto listeners = byDoc_.constFind(it.key());
    if (listeners == byDoc_.cend()) continue;
    // Tables whose listeners have all gone are removed here, at the next notice for their
    // document.
    if (listeners->count() == 0) {
      byDoc_.remove(it.key());
      continue;
    }
    // A copy: a listener may subscribe to another document and so grow the table.
    const observable_detail::Listeners<DocChangeFlags> call = *listeners;
    call.call(it.value());
  }
  if (!batch.isEmpty()) all_.call(batch);
}

void DocChanges::resetForTests() {
  pending_.clear();
  marks_ = 0;
  // A call still in the event queue holds the old number and returns without touching scheduled_,
  // which may by then belong to a newer call.
  ++generation_;
  scheduled_ = false;
}
