#pragma once
// The texts typed into cells' editors, for the model's tests; none unless a test types one.
#include <QtCore/QHash>
#include <QtCore/QPair>

#include "screens/tasklist/model/task_amounts.h"

// Editors' texts by task id and column key.
class TypedTexts final : public LiveCellTexts {
 public:
  bool any() const override { return !typed.isEmpty(); }
  std::optional<QString> text(const QString& taskId, const QString& columnKey) const override {
    const auto it = typed.constFind({taskId, columnKey});
    return it == typed.cend() ? std::nullopt : std::optional(*it);
  }
  QHash<QString, QString> columnTexts(const QString& columnKey) const override {
    QHash<QString, QString> out;
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
      if (it.key().second == columnKey) out.insert(it.key().first, it.value());
    return out;
  }
  QHash<QPair<QString, QString>, QString> typed;
};
