#pragma once
// The steady input of the kill test's child: which document each kind edits,
// what its edits write, and how the reloaded document shows how many landed.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>

#include "bridge/qen.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "repo/repo_tasks.h"

namespace steady_input {

inline constexpr qint64 kKillAtMs = 5000;
inline constexpr qint64 kStepMs = 50;
// What was finished this long before the kill is on disk.
inline constexpr qint64 kKeptBeforeKillMs = 1000;

struct Kind {
  QString name;
  QString docId;
  QString docKind;
  qint64 everyMs;
  bool strokes = false;
};

// A word every 250 ms, a stroke every 0.5 s, a word in a task's title or on a card's back every 300 ms.
inline const std::array<Kind, 4> kKinds{{
    {QStringLiteral("note"), QStringLiteral("steady-note"), QStringLiteral("note"), 250},
    {QStringLiteral("strokes"), QStringLiteral("steady-pad"), QStringLiteral("sketchpad"), 500, true},
    {QStringLiteral("cell"), QStringLiteral("steady-list"), QStringLiteral("tasklist"), 300},
    {QStringLiteral("card"), QStringLiteral("steady-deck"), QStringLiteral("deck"), 300},
}};

inline const QString kTaskId = QStringLiteral("steady-task");
inline const QString kCardId = QStringLiteral("steady-card");

inline const Kind* kindNamed(const QString& name) {
  for (const Kind& kind : kKinds)
    if (kind.name == name) return &kind;
  return nullptr;
}

// The text after edit k: the words "w0" to "wk".
inline QString textAfter(int k) {
  QStringList words;
  for (int i = 0; i <= k; ++i) words << QStringLiteral("w%1").arg(i);
  return words.join(u' ');
}

inline QString stroke(int k) { return QStringLiteral(R"({"p":[%1,1]})").arg(k); }

// The document before the first edit: the page, task or card the edits go to.
inline void prepare(const Kind& kind) {
  const double now = repo::nowMs();
  if (kind.docKind == QStringLiteral("sketchpad")) qen::sketchAddPage(kind.docId, now);
  if (kind.docKind == QStringLiteral("tasklist")) qen::taskAdd(kind.docId, kTaskId, QString(), now);
  if (kind.docKind == QStringLiteral("deck")) qen::cardAdd(kind.docId, kCardId, QString(), QString(), now);
}

inline QCoro::Task<> writeText(const Kind& kind, QString text) {
  if (kind.docKind == QStringLiteral("tasklist"))
    return Repo::taskSetField(kind.docId, kTaskId, QStringLiteral("title"), text);
  if (kind.docKind == QStringLiteral("deck")) return Repo::cardSetBack(kind.docId, kCardId, text);
  return Repo::noteSetText(kind.docId, text);
}

// How many edits the document holds, or -1 when it holds what no edit left.
inline int editsIn(const Kind& kind) {
  if (kind.strokes) {
    const QStringList strokes = qen::sketchStrokes(kind.docId, 0);
    for (int k = 0; k < strokes.size(); ++k)
      if (strokes[k] != stroke(k)) return -1;
    return int(strokes.size());
  }
  QString text;
  if (kind.docKind == QStringLiteral("tasklist"))
    text = qen::taskField(kind.docId, kTaskId, QStringLiteral("title")).value_or(QString());
  else if (kind.docKind == QStringLiteral("deck"))
    text = qen::cardBack(kind.docId, kCardId).value_or(QString());
  else
    text = qen::noteText(kind.docId);
  if (text.isEmpty()) return 0;
  const int words = int(text.count(u' ')) + 1;
  return text == textAfter(words - 1) ? words : -1;
}

}  // namespace steady_input
