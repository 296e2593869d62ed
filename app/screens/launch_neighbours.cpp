#include "screens/launch_neighbours.h"

#include <QtWidgets/QWidget>
#include <stdexcept>

#include "base/uncaught.h"
#include "kit/doc_close_guard.h"
#include "kit/escape_stack.h"
#include "platform/keyboard_inset_io.h"
#include "platform/quick_launch.h"
#include "repo/repo.h"
#include "screens/span_text.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/route.h"
#include "ui/theme.h"

std::shared_ptr<LaunchNeighbours> LaunchNeighbours::current = std::make_shared<LaunchNeighbours>();

namespace {

// A document's page until its kind's screen is part of the build: its title
// inside the screen's escape boundary, so that Esc and Back leave it
// through its close guard.
class DocumentPage : public ui::View {
 public:
  DocumentPage(const DocSummary& doc, const DocCloseGuard::ConfirmClose& confirmClose) {
    const QColor text = ui::Theme::of(this).colors.onSurface;
    auto* title = new SpanText({{doc.title.isEmpty() ? QStringLiteral("Untitled") : doc.title}},
                               {20, 1.3, 600, text, Qt::AlignLeft});
    boundary_ = new EscapeBoundary(title, KeyboardInset::softKeyboard(), this);
    if (confirmClose) DocCloseGuard::provide(this, confirmClose);
  }

 protected:
  void layoutChildren() override { boundary_->setGeometry(rect().adjusted(24, 24, -24, -24)); }

 private:
  EscapeBoundary* boundary_;
};

const QStringList kKindLabels{QStringLiteral("Note"), QStringLiteral("Tasklist"), QStringLiteral("Flashcard"),
                              QStringLiteral("Sketchpad")};

QString labelOf(const QString& kind) {
  if (kind == u"note") return kKindLabels[0];
  if (kind == u"tasklist") return kKindLabels[1];
  if (kind == u"flashcards") return kKindLabels[2];
  return kKindLabels[3];
}

}  // namespace

QCoro::Task<> LaunchNeighbours::openDoc(QWidget* context, OpenDocRequest request) {
  ui::Navigator* navigator = context ? ui::Navigator::maybeOf(context) : nullptr;
  if (!navigator) co_return;
  const DocSummary doc = request.doc;
  const DocCloseGuard::ConfirmClose confirm = request.confirmClose;
  auto route = std::make_unique<ui::PageRoute>([doc, confirm] { return new DocumentPage(doc, confirm); });
  const ui::RouteFuture discarded = route->discarded();
  navigator->push(std::move(route));
  co_await discarded;
}

QCoro::Task<> LaunchNeighbours::seedNewDocDefaults(QString id, QString kind, AppThemeKey) {
  if (kind == u"sketchpad" && co_await Repo::sketchPageCount(id) == 0) co_await Repo::sketchAddPage(id);
}

QCoro::Task<std::optional<QString>> LaunchNeighbours::showCreateTileSheet(QWidget* context,
                                                                          QStringList kinds) {
  // The labels keep the order of `kinds`, because the menu's answer is used as an index into it:
  // for a note and flashcards, 1 gives flashcards.
  QStringList labels;
  for (const QString& kind : kinds) labels.append(labelOf(kind));
  const QVariant chosen = co_await ui::showMenu(context, labels);
  // An invalid answer counts as dismissed. Without this check toInt() would turn it into 0, the
  // first kind.
  if (!chosen.isValid()) co_return std::nullopt;
  const int index = chosen.toInt();
  if (index < 0 || index >= kinds.size()) co_return std::nullopt;
  co_return kinds[index];
}

QCoro::Task<std::optional<QString>> LaunchNeighbours::ensureQuickAddFolder(QWidget*) {
  const std::optional<QString> folder = QuickLaunch::folder();
  if (folder && co_await usableFolder(*folder)) co_return *folder;
  // The empty id means Home, so a missing or unusable folder doesn't stop the creation; none would
  // read as cancelled.
  co_return QString();
}

QCoro::Task<bool> LaunchNeighbours::usableFolder(QString id) {
  if (id.isEmpty() || !Repo::ready.value() || !(co_await Repo::docExists(id))) co_return false;
  if (co_await Repo::docKind(id) != u"folder") co_return false;
  co_return !(co_await Repo::isTrashed(id)) && !(co_await Repo::isArchived(id)) && !Repo::isViewOnly(id);
}

QCoro::Task<std::optional<QString>> LaunchNeighbours::pickFolder(QWidget*, QString, QString, QString) {
  // No folder picker in this build: the target stays.
  co_return std::nullopt;
}

QCoro::Task<> LaunchNeighbours::configureQuickWidget(QWidget*, qint64) { co_return; }
QCoro::Task<> LaunchNeighbours::configureTilesWidget(QWidget*, qint64) { co_return; }

QCoro::Task<QString> LaunchNeighbours::createSketchpadFromPdf(QByteArray, QString, bool) {
  throw std::runtime_error("PDF sketchpads are not part of this build");
  co_return QString();
}

QCoro::Task<> LaunchNeighbours::keepPdfSketchpad(QString id) {
  Repo::releaseDocSync(id);
  co_return;
}

QCoro::Task<> LaunchNeighbours::discardPdfSketchpad(QString id) { co_await Repo::deleteForever(id); }

QCoro::Task<QString> LaunchNeighbours::sketchFingerprint(QString id) {
  const QChar nul(0);
  const int pages = co_await Repo::sketchPageCount(id);
  QString out = co_await Repo::docTitle(id) + nul + QString::number(pages);
  for (int page = 0; page < pages; ++page) {
    out += nul + (co_await Repo::sketchStrokes(id, page)).join(QChar(1));
    out += nul + co_await Repo::sketchPageText(id, page);
    out += nul + (co_await Repo::sketchPageSettings(id, page)).value_or(QString());
  }
  co_return out;
}
