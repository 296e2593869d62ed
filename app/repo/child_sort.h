#pragma once
// The order of documents in a folder or at home. The repository reads each
// document's key once; the sort then compares keys only.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace child_sort {

enum class Mode { name, manual, updated };

// "name" and "manual"; every other mode text sorts by last edit.
Mode modeOf(QStringView mode);

struct Key {
  bool favorite = false;
  QString lowerTitle;  // read for Mode::name
  double order = 0;    // effective order, 0 replaced by the edit time; Mode::manual
  double updatedMs = 0;
};

// Favourites first; then titles as texts, orders ascending, or the newest
// edit first. Negative, zero or positive.
int compare(const Key& a, const Key& b, Mode mode);

// Sorts ids in place; keys[i] is the key of ids[i]. Ties in no fixed order.
void sortByKeys(QStringList& ids, const QList<Key>& keys, Mode mode);

}  // namespace child_sort
