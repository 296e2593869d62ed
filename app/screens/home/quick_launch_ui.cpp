/*
 * Fixes the set and order of the quick-add kinds, names them, and tracks which are ticked, keeping
 * at least one.
 */
#include "screens/home/quick_launch_ui.h"

#include "base/doc_kinds.h"

const QStringList& quick_launch_ui::quickKinds() {
  static const QStringList kinds = {doc_kinds::kNote, doc_kinds::kSketchpad, doc_kinds::kFlashcards,
                                    doc_kinds::kTaskList};
  return kinds;
}

QString quick_launch_ui::_kindName(const QString& kind) {
  if (kind == doc_kinds::kTaskList) return QStringLiteral("task list");
  if (kind == doc_kinds::kFlashcards) return QStringLiteral("flashcards");
  if (kind == doc_kinds::kSketchpad) return QStringLiteral("sketchpad");
  if (kind == doc_kinds::kFolder) return QStringLiteral("folder");
  if (kind == QStringLiteral("any")) return QStringLiteral("tile");
  return QStringLiteral("note");
}

// Unknown kinds are dropped first, so a list holding nothing else also ticks every kind.
quick_launch_ui::QuickKindChoice::QuickKindChoice(const QStringList& initial) {
  for (const QString& kind : quickKinds())
    if (initial.contains(kind)) ticked_.append(kind);
  if (ticked_.isEmpty()) ticked_ = quickKinds();
}

// An unknown kind is refused too, so ticked_ holds only quick-add kinds.
bool quick_launch_ui::QuickKindChoice::toggle(const QString& kind) {
  if (!quickKinds().contains(kind)) return false;
  if (ticked_.contains(kind)) {
    if (ticked_.size() == 1) return false;
    ticked_.removeOne(kind);
    return true;
  }
  ticked_.append(kind);
  return true;
}

// Clearing and ticking a kind again moves it to the end of ticked_, hence the walk over
// quickKinds.
QStringList quick_launch_ui::QuickKindChoice::kinds() const {
  QStringList out;
  for (const QString& kind : quickKinds())
    if (ticked_.contains(kind)) out.append(kind);
  return out;
}
