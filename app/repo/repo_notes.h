#pragma once
// Repo's notes and sketchpads: a note's text, properties and recordings, a
// sketchpad's pages, strokes, settings and recordings.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace Repo {

// ---- notes and sketchpads (repo_notes.cpp) ----
QCoro::Task<QString> noteText(QString id);
QCoro::Task<> noteSetText(QString id, QString text);
// Writes `text` over `base`, the text last written: as the one changed stretch between them while the
// note's change stamp is still `stamp` (read after that write), the whole text otherwise.
QCoro::Task<> noteWriteOver(QString id, QString stamp, QString base, QString text);
// A stretch of a text replaced: `removed` characters at `at` of the old text became the `inserted` ones of
// the new there.
struct TextEdit {
  qsizetype at = 0;
  qsizetype removed = 0;
  qsizetype inserted = 0;
};
// The same where the edit that turned `base` into `text` is known: only its stretch is compared. An edit
// that does not fit the two texts is not trusted, and the texts are compared whole.
QCoro::Task<> noteWriteOver(QString id, QString stamp, QString base, QString text, TextEdit edit);
// A text that changes whenever the document does; empty for none.
QString noteChangeStamp(const QString& id);
QCoro::Task<QString> noteProp(QString id, QString name);
QCoro::Task<> noteSetProp(QString id, QString name, QString value);
QCoro::Task<QString> noteRecordings(QString id);
QCoro::Task<> noteSetRecordings(QString id, QString recordings);
// Shared with the page-stroke cache: read only.
QCoro::Task<QStringList> sketchStrokes(QString id, int page);
// The same, read from the core in ranges with a pause between slices of a few ms; a change of the
// document between two ranges starts the read again.
QCoro::Task<QStringList> sketchStrokesInSlices(QString id, int page);
QCoro::Task<> sketchAddStroke(QString id, int page, QString stroke);
QCoro::Task<> sketchRemoveStrokes(QString id, int page, QList<qint64> indexes);
QCoro::Task<> sketchReplaceStrokes(QString id, int page, QList<qint64> remove, QStringList add);
// Removes the strokes at `remove` (places as the page stood), then puts add[k] at place at[k] of the page it
// leaves, the places ascending, as one change.
QCoro::Task<> sketchSpliceStrokes(QString id, int page, QList<qint64> remove, QList<qint64> at,
                                  QStringList add);
QCoro::Task<int> sketchPageCount(QString id);
QCoro::Task<int> sketchAddPage(QString id);
QCoro::Task<int> sketchInsertPage(QString id, int index);
QCoro::Task<bool> sketchRemovePage(QString id, int index);
QCoro::Task<bool> sketchDuplicatePage(QString id, int index);
QCoro::Task<bool> sketchMovePage(QString id, int from, int to);
QCoro::Task<std::optional<QString>> sketchPageSettings(QString id, int page);
QCoro::Task<> sketchSetPageSettings(QString id, int page, QString settings);
QCoro::Task<QString> sketchPageText(QString id, int page);
// A text that changes whenever the page's strokes do; it begins with "0:" for a page without strokes.
QCoro::Task<QString> sketchPageStamp(QString id, int page);
QCoro::Task<> sketchSetPageText(QString id, int page, QString text);
QCoro::Task<QString> sketchPaper(QString id);
QCoro::Task<QString> sketchToolPrefs(QString id);
QCoro::Task<> sketchSetToolPrefs(QString id, QString prefs);
QCoro::Task<QString> sketchRecordings(QString id);
QCoro::Task<> sketchSetRecordings(QString id, QString recordings);
QStringList sketchDocIds();

}  // namespace Repo
