/*
 * Carries out the launch consumer's requests by passing them on to the document, menu, repository
 * and PDF modules. Callers reach it through the shared instance, whose virtual methods can be
 * replaced by installing another one. Folder picking and widget configuration do nothing here, and
 * an unusable quick-add folder turns into Home.
 */
#include "screens/launch/launch_neighbours.h"

#include <QtWidgets/QWidget>

#include "base/doc_kinds.h"
#include "platform/quick_launch.h"
#include "repo/repo_docs.h"
#include "screens/panes/open_doc.h"
#include "sketch_covers/pdf_sketchpad.h"
#include "ui/popups.h"

std::shared_ptr<LaunchNeighbours> LaunchNeighbours::current = std::make_shared<LaunchNeighbours>();

namespace {

// labelOf picks from this list by position, so the order of both must agree.
const QStringList kKindLabels{QStringLiteral("Note"), QStringLiteral("Task list"),
                              QStringLiteral("Flashcard"), QStringLiteral("Sketchpad")};

QString labelOf(const QString& kind) {
  if (kind == doc_kinds::kNote) return kKindLabels[0];
  if (kind == doc_kinds::kTaskList) return kKindLabels[1];
  if (kind == doc_kinds::kFlashcards) return kKindLabels[2];
  // Any kind not matched above is labelled as a sketchpad.
  return kKindLabels[3];
}

}  // namespace

QCoro::Task<> LaunchNeighbours::openDoc(QWidget* context, OpenDocRequest request) {
  OpenDocOptions options;
  options.confirmClose = request.confirmClose;
  options.folderTrail = request.folderTrail;
  options.instant = request.instant;
  options.justCreated = request.justCreated;
  co_await open_doc::openDoc(context, request.doc, request.theme, std::move(options));
}

QCoro::Task<> LaunchNeighbours::seedNewDocDefaults(QString id, QString kind, AppThemeKey key) {
  co_await open_doc::seedNewDocDefaults(id, kind, key);
}

QCoro::Task<std::optional<QString>> LaunchNeighbours::showCreateTileSheet(QWidget* context,
                                                                          QStringList kinds) {
  QStringList labels;
  for (const QString& kind : kinds) labels.append(labelOf(kind));
  // The menu answers with a position in labels, which has the same order as kinds, so the index
  // leads straight back to the kind. A dismissed menu gives an invalid value and an index outside
  // the list is refused.
  const QVariant chosen = co_await ui::showMenu(context, labels);
  if (!chosen.isValid()) co_return std::nullopt;
  const int index = chosen.toInt();
  if (index < 0 || index >= kinds.size()) co_return std::nullopt;
  co_return kinds[index];
}

QCoro::Task<std::optional<QString>> LaunchNeighbours::ensureQuickAddFolder(QWidget*) {
  const std::optional<QString> folder = QuickLaunch::folder();
  // A folder that is unset or no longer usable falls back to Home. This implementation never
  // returns none, so callers do not see a cancellation from it.
  if (folder && co_await usableFolder(*folder)) co_return *folder;
  co_return QString();
}

QCoro::Task<bool> LaunchNeighbours::usableFolder(QString id) {
  // The cheap checks come first, and the repository is not queried before it is ready. The kind
  // and state are asked only of a document that exists.
  if (id.isEmpty() || !Repo::ready.value() || !(co_await Repo::docExists(id))) co_return false;
  if (co_await Repo::docKind(id) != doc_kinds::kFolder) co_return false;
  co_return !(co_await Repo::isTrashed(id)) && !(co_await Repo::isArchived(id)) && !Repo::isViewOnly(id);
}

QCoro::Task<std::optional<QString>> LaunchNeighbours::pickFolder(QWidget*, QString, QString, QString) {
  // No folder picker in this build: the target stays.
  co_return std::nullopt;
}

QCoro::Task<> LaunchNeighbours::configureQuickWidget(QWidget*, qint64) { co_return; }
QCoro::Task<> LaunchNeighbours::configureTilesWidget(QWidget*, qint64) { co_return; }

QCoro::Task<QString> LaunchNeighbours::createSketchpadFromPdf(QByteArray bytes, QString title,
                                                              bool holdUpload) {
  // With holdUpload set, the sketchpad should stay undecided until keepPdfSketchpad or
  // discardPdfSketchpad is called for it.
  pdf_sketchpad::CreateOptions options;
  options.holdUpload = holdUpload;
  co_return co_await pdf_sketchpad::createSketchpadFromPdf(bytes, title, options);
}

QCoro::Task<> LaunchNeighbours::keepPdfSketchpad(QString id) { co_await pdf_sketchpad::keepPdfSketchpad(id); }

QCoro::Task<> LaunchNeighbours::discardPdfSketchpad(QString id) {
  co_await pdf_sketchpad::discardPdfSketchpad(id);
}

QCoro::Task<QString> LaunchNeighbours::sketchFingerprint(QString id) {
  co_return co_await pdf_sketchpad::sketchFingerprint(id);
}
