#pragma once
// Which documents are open in which pane, with the folder trail that led to
// each and the page last shown, and how the screen is split: written to
// qen:resume after every change, and read once at start-up (only when it
// belongs to the current store owner) to reopen the same place.
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/stored_json.h"

struct ResumeEntry {
  QString id;
  QString kind;
  QStringList trail;  // folder ids, outermost first
  int pane = 0;
  std::optional<qint64> page;

  bool operator==(const ResumeEntry&) const = default;

  void toJson(stored_json::Writer& writer) const;
  // None when a member has the wrong kind.
  static std::optional<ResumeEntry> fromJson(const stored_json::Value& json);
};

struct SplitLayout {
  std::optional<QString> axis;  // "horizontal" or "vertical"
  double ratio = 0.5;
  bool swapped = false;

  bool operator==(const SplitLayout&) const = default;
};

struct TrailFolder {
  QString id;
  QString title;
};

class ResumeState {
 public:
  static void notePush(const QString& docId, const QString& kind, const QList<TrailFolder>& trail, int pane);
  static void notePop(const QString& docId, int pane);
  static void noteDocPage(const QString& docId, qint64 page, int pane);
  static void movePane();
  static void clearPane(int pane);
  static void noteSplit(const std::optional<QString>& axis, double ratio, bool swapped);
  // The split of the previous run, at most once per run.
  static std::optional<SplitLayout> takeSplit();
  // The pane's documents of the previous run to reopen, at most once per
  // pane per run: the folders of its trail, then the document.
  static std::optional<QList<ResumeEntry>> takeRestoreChain(int pane);

  // Documents never recorded while they are in the set.
  static QSet<QString> transient;

  // The repository's test for its demo-sandbox documents, which are never
  // resumed; until it is set, no document is one.
  static void setDemoDocCheck(std::function<bool(const QString&)> isDemoDoc);

  static void resetForTests();

  static const QList<ResumeEntry>& _openEntries() { return _open; }
  static void _persist();
  static const stored_json::Value* _bootData();

 private:
  static int _lastIndex(const QString& docId, int pane);

  static QList<ResumeEntry> _open;
  static SplitLayout _split;
  static QSet<int> _consumedPanes;
  static std::optional<std::optional<stored_json::Value>> _boot;  // outer: read yet
  static bool _splitTaken;
  static std::function<bool(const QString&)> _isDemoDoc;
};
