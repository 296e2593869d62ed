#pragma once
// The document store the start-up benchmarks open: count documents of every
// kind, one in ten a folder, four notes, two sketchpads, two task lists and a
// deck, written to the started repository's store and gone from the core.
// One-shot documents are made in few writes; documents with history are made
// as people make them, edit by edit (notes typed in 1,200 edits, task lists
// of 400 rows added, edited, reordered and ticked, sketchpads drawn and partly
// erased, decks written and corrected). History is made for a few templates
// per kind and each document starts from one of them, so a store of
// thousands is made in seconds.
#include <QtCore/QHash>
#include <QtCore/QString>

#include "base/stored_json.h"
#include "bridge/qen.h"
#include "repo/repo_internal.h"
#include "repo_bench_kit.h"

namespace store_maker {

enum class History { oneShot, edited };

inline QString docId(int i) { return QStringLiteral("doc%1").arg(i); }

// The kind of document i.
inline QString kindOf(int i) {
  switch (i % 10) {
    case 0:
      return QStringLiteral("folder");
    case 1:
    case 2:
    case 3:
    case 4:
      return QStringLiteral("note");
    case 5:
    case 6:
      return QStringLiteral("sketchpad");
    case 7:
    case 8:
      return QStringLiteral("tasklist");
    default:
      return QStringLiteral("flashcards");
  }
}

// About 100 KB of the kind in few writes.
inline void makeOneShot(const QString& id, const QString& kind, double now) {
  using repo_bench_kit::filler;
  qen::createDoc(id, kind, now);
  if (kind == u"note") {
    qen::noteSetText(id, filler(100'000), now);
  } else if (kind == u"sketchpad") {
    qen::sketchAddPage(id, now);
    for (int s = 0; s < 160; ++s) qen::sketchAddStroke(id, 0, repo_bench_kit::strokeText(s), now);
  } else if (kind == u"tasklist") {
    for (int t = 0; t < 400; ++t) {
      const QString task = QStringLiteral("t%1").arg(t);
      qen::taskAdd(id, task, filler(120), now);
      qen::taskSetField(id, task, QStringLiteral("notes"), filler(100), now);
    }
  } else if (kind == u"flashcards") {
    for (int c = 0; c < 300; ++c)
      qen::cardAdd(id, QStringLiteral("c%1").arg(c), filler(150), filler(150), now);
  }
}

inline const QStringList& words() {
  static const QStringList pool = {"garden", "plan",   "budget", "spring", "seeds", "water", "meeting",
                                   "notes",  "review", "call",   "order",  "paint", "fence", "tomatoes"};
  return pool;
}

// A note typed in 1,200 edits: words added at the end, some put in earlier,
// some runs deleted, as writing goes. Ends near 7,000 characters.
inline void typeNote(const QString& id, int seed, double now) {
  QString text;
  for (int e = 0; e < 1200; ++e) {
    const QString& word = words()[(seed + e * 7) % words().size()];
    if (e % 25 == 24 && text.size() > 40) {
      text.remove(text.size() / 3 + e % 17, 12);
    } else if (e % 10 == 9) {
      text.insert(text.size() / 2 - e % 13, word + u' ');
    } else {
      text += word + (e % 12 == 11 ? QStringLiteral(".\n") : QStringLiteral(" "));
    }
    qen::noteSetText(id, text, now + e);
  }
}

// 400 rows added one by one, titles corrected, notes, priorities and
// deadlines given to some, sub-tasks, 40 rows moved and every fourth ticked.
inline void writeTaskList(const QString& id, int seed, double now) {
  const QString sorted = seed % 3 == 0 ? QStringLiteral(R"({"sortMode":"number"})") : QStringLiteral("{}");
  qen::tasklistSetSettings(id, sorted, now);
  for (int t = 0; t < 400; ++t) {
    const QString task = QString::number(1'700'000'000'000'000LL + t);
    const double at = now + t * 10;
    const QString title = QStringLiteral("%1 the %2 for %3")
                              .arg(words()[(seed + t) % 14], words()[t % 14], words()[(t * 5) % 14]);
    qen::taskAdd(id, task, title.left(title.size() - 2), at);
    qen::taskSetField(id, task, QStringLiteral("title"), title, at + 1);
    qen::taskSetField(id, task, QStringLiteral("order"), stored_json::numberPointZero(60000.0 * (t + 1)),
                      at + 2);
    if (t % 3 == 0)
      qen::taskSetField(id, task, QStringLiteral("notes"), repo_bench_kit::filler(80 + t % 60), at + 3);
    if (t % 5 == 0) qen::taskSetField(id, task, QStringLiteral("priority"), QString::number(t % 4), at + 4);
    if (t % 10 == 3)
      qen::taskSetField(id, task, QStringLiteral("deadline"),
                        QStringLiteral("2026-%1-%2T09:00:00")
                            .arg(t % 12 + 1, 2, 10, QChar(u'0'))
                            .arg(t % 28 + 1, 2, 10, QChar(u'0')),
                        at + 5);
    if (t % 7 == 1) qen::taskSetField(id, task, QStringLiteral("st"), QStringLiteral("1"), at + 6);
  }
  for (int m = 0; m < 40; ++m) {
    const QString task = QString::number(1'700'000'000'000'000LL + (m * 37 + seed) % 400);
    qen::taskSetField(id, task, QStringLiteral("order"),
                      stored_json::numberPointZero(60000.0 * (m * 9 + 0.5)), now + 5000 + m);
  }
  for (int t = 0; t < 400; t += 4) {
    const QString task = QString::number(1'700'000'000'000'000LL + t);
    qen::taskSetCompleted(id, task, true, now + 6000 + t);
    qen::taskSetField(id, task, QStringLiteral("completed_date"),
                      QStringLiteral("2026-01-%1").arg(t % 28 + 1, 2, 10, QChar(u'0')), now + 6000 + t);
  }
}

// 330 strokes drawn, 30 erased.
inline void drawSketchpad(const QString& id, int seed, double now) {
  qen::sketchAddPage(id, now);
  for (int s = 0; s < 330; ++s)
    qen::sketchAddStroke(id, 0, repo_bench_kit::strokeText(seed * 331 + s), now + s);
  QList<qint64> erased;
  for (int e = 0; e < 30; ++e) erased.push_back(e * 9 + seed % 5);
  qen::sketchRemoveStrokes(id, 0, erased, now + 400);
}

// 300 cards written, 60 fronts and 30 backs corrected.
inline void writeDeck(const QString& id, int seed, double now) {
  for (int c = 0; c < 300; ++c) {
    const QString card = QString::number(1'700'000'000'000'000LL + c);
    qen::cardAdd(id, card, QStringLiteral("What is %1 %2?").arg(words()[(seed + c) % 14]).arg(c),
                 repo_bench_kit::filler(60 + c % 90), now + c);
  }
  for (int c = 0; c < 60; ++c) {
    const QString card = QString::number(1'700'000'000'000'000LL + c * 5);
    qen::cardSetFront(id, card, QStringLiteral("Which %1 comes after %2?").arg(words()[c % 14]).arg(c),
                      now + 400 + c);
    if (c % 2 == 0) qen::cardSetBack(id, card, repo_bench_kit::filler(70 + c), now + 500 + c);
  }
}

constexpr int kTemplatesPerKind = 8;

// The update of an edited document of the kind, from its template.
inline QByteArray editedTemplate(const QString& kind, int variant) {
  static QHash<QString, QByteArray> made;
  const QString key = kind + QString::number(variant);
  if (const auto it = made.constFind(key); it != made.cend()) return *it;
  const QString id = QStringLiteral("template-") + key;
  const double now = repo::nowMs();
  qen::createDoc(id, kind, now);
  if (kind == u"note") typeNote(id, variant, now);
  if (kind == u"tasklist") writeTaskList(id, variant, now);
  if (kind == u"sketchpad") drawSketchpad(id, variant, now);
  if (kind == u"flashcards") writeDeck(id, variant, now);
  const QByteArray bytes = qen::docExport(id).value();
  qen::docRemove(id);
  made.insert(key, bytes);
  return bytes;
}

// Document i in the core, titled, folders listing the document after them.
inline void makeDocument(int i, History history) {
  const QString id = docId(i);
  const QString kind = kindOf(i);
  const double now = repo::nowMs();
  if (kind == u"folder") {
    qen::createDoc(id, kind, now);
    qen::folderAddChild(id, docId(i + 1), now);
  } else if (history == History::oneShot) {
    makeOneShot(id, kind, now);
  } else {
    qen::docImport(id, editedTemplate(kind, (i / 10) % kTemplatesPerKind));
  }
  qen::setDocTitle(id, QStringLiteral("Document %1").arg(i), now);
}

// count documents in the started repository's store, none left in the core;
// gives the bytes stored.
inline qint64 makeStore(int count, History history) {
  qint64 bytes = 0;
  const auto store = Repo::_docStore();
  for (int i = 0; i < count; ++i) {
    makeDocument(i, history);
    const QString id = docId(i);
    const QByteArray update = qen::docExport(id).value();
    bytes += update.size();
    store->putDocNow(id, update);
    qen::docRemove(id);
  }
  return bytes;
}

}  // namespace store_maker
