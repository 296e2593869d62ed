#pragma once
// Quick-add: where documents started from a widget, shortcut or Quick
// Settings go, and which kinds a quick-add widget offers.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quick_launch_ui {

// The quick-add kinds in their fixed order.
const QStringList& quickKinds();
// "note", "task list", …; "tile" for "any".
QString _kindName(const QString& kind);

// The ticks of the quick-add kinds dialog: never all cleared.
class QuickKindChoice {
 public:
  // An empty initial list ticks every kind.
  explicit QuickKindChoice(const QStringList& initial);
  bool ticked(const QString& kind) const { return ticked_.contains(kind); }
  // Refused (false) when it would clear the last tick.
  bool toggle(const QString& kind);
  // The ticked kinds in the fixed order.
  QStringList kinds() const;

 private:
  QStringList ticked_;
};

}  // namespace quick_launch_ui
