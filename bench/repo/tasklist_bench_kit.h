#pragma once
// A task list for the task list's benchmarks: rows with a title, notes,
// priority, status and four columns of the list's own, two of them numbers;
// every fourth row a sub-task.
#include "base/stored_json.h"
#include "bridge/qen.h"
#include "repo/repo.h"

namespace repo_bench_kit {

inline QString makeTaskList(int rows, const QString& id = QStringLiteral("list")) {
  const double now = repo::nowMs();
  qen::createDoc(id, QStringLiteral("tasklist"), now);
  const QStringList own{"Cost", "Hours", "Owner", "Place"};
  for (const QString& column : own) qen::tasklistAddColumn(id, column, now);
  qen::tasklistSetSettings(id, R"({"colTypes":{"Cost":"number","Hours":"number"}})", now);
  for (int i = 0; i < rows; ++i) {
    const QString task = QString::number(1'700'000'000'000'000LL + i);
    qen::taskAdd(id, task, QStringLiteral("Task number %1 with some words").arg(i), now);
    qen::taskSetField(id, task, QStringLiteral("order"), stored_json::numberPointZero(60000.0 * (i + 1)),
                      now);
    qen::taskSetField(id, task, QStringLiteral("notes"), QStringLiteral("Heading %1").arg(i % 40), now);
    qen::taskSetField(id, task, QStringLiteral("priority"), QString::number(i % 5), now);
    qen::taskSetField(id, task, QStringLiteral("status"), QStringLiteral("In progress"), now);
    qen::taskSetField(id, task, QStringLiteral("Cost"), QString::number(i * 3), now);
    qen::taskSetField(id, task, QStringLiteral("Hours"), QStringLiteral("=2*%1").arg(i % 9), now);
    qen::taskSetField(id, task, QStringLiteral("Owner"), QStringLiteral("Ann"), now);
    // A sub-task is stored as the app leaves it: marked, and linked to its parent at its own order.
    if (i % 4 == 1) {
      qen::taskSetField(id, task, QStringLiteral("st"), QStringLiteral("1"), now);
      const QString parent = QString::number(1'700'000'000'000'000LL + i - 1);
      qen::taskSetField(id, task, QStringLiteral("sp"),
                        parent + u'@' + stored_json::numberPointZero(60000.0 * (i + 1)), now);
    }
  }
  return id;
}

}  // namespace repo_bench_kit
