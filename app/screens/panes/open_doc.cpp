/*
 * Builds the page for a document and follows it from opening to closing. Factories registered by
 * kind make the screens, and screenForDoc wraps each in its clearance, escape and surface layers.
 * openDoc pushes that page, notes it in the resume state, waits until the route is popped and then
 * discarded, and finally resets a demo document or deletes a new one left blank. The ids of just
 * created documents are shared state, set before the push and cleared after the pop.
 */
#include "screens/panes/open_doc.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QPainter>

#include "base/doc_kinds.h"
#include "base/service_resets.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_surface.h"
#include "screens/panes/pane_scope.h"
#include "screens/panes/tile_bar_clearance.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_prefs.h"
#include "theme/slide_over_route.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

// A static local is built on first use, so a screen can register during static initialisation,
// whatever the order of the source files.
QHash<QString, open_doc::ScreenFactory>& screens() {
  static QHash<QString, open_doc::ScreenFactory> registry;
  return registry;
}

QSet<QString> _justCreated;

using doc_kinds::kFolder;
using doc_kinds::kNote;
using doc_kinds::kSketchpad;

// The widget may have been deleted while the document was open, hence the guarded pointer. Without
// a widget or a messenger the notice is dropped silently.
void showAfterCloseToast(const QPointer<QWidget>& context, const QString& text) {
  if (!context) return;
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(context);
  if (!messenger) return;
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.durationMs = 2000;
  toast.persist = false;
  toast.behavior = ui::ToastBehavior::Floating;
  messenger->showToast(std::move(toast), context);
}

}  // namespace

namespace open_doc {

// Registering a kind again replaces its factory; an empty factory removes it.
void registerScreen(const QString& kind, ScreenFactory factory) {
  if (factory) {
    screens().insert(kind, std::move(factory));
  } else {
    screens().remove(kind);
  }
}

void resetScreensForTests() { screens().clear(); }

QWidget* _screenOf(const DocScreenArgs& args) {
  const QString& kind = args.doc.kind;
  // A kind of its own whose screen is missing says so: the note screen would write note text into it.
  static const QSet<QString> ownKinds{kFolder, doc_kinds::kTaskList, kSketchpad, doc_kinds::kFlashcards};
  // A kind with neither a factory nor a place in ownKinds opens in the note screen. A folder
  // without a factory is looked up as a folder, isn't found and gets the page that says so.
  const auto found = screens().constFind(screens().contains(kind) || ownKinds.contains(kind) ? kind : kNote);
  if (found != screens().cend()) return (*found)(args);
  return new MissingScreenPage(args.doc);
}

QWidget* _escapable(QWidget* screen) {
  return new TileBarClearance(new EscapeBoundary(screen, KeyboardInset::softKeyboard()));
}

QWidget* screenForDoc(DocScreenArgs args) {
  // A page asked for directly wins over the one in the reveal target.
  if (!args.sketchPage && args.reveal) args.sketchPage = args.reveal->sketchPage;
  QWidget* wrapped = _escapable(_screenOf(args));
  if (args.doc.kind == kFolder) return new FolderSurface(args.doc.id, args.themeKey, wrapped);
  return new DocSurface(args.doc.id, args.themeKey, wrapped);
}

void markJustCreated(const QString& id) { _justCreated.insert(id); }

// True once per mark: taking it removes it, so a second call gives false. _isJustCreated looks
// without taking.
bool takeJustCreated(const QString& id) { return _justCreated.remove(id); }

bool _isJustCreated(const QString& id) { return _justCreated.contains(id); }

// openDoc also uses this to decide what may be discarded: a kind without a label, such as a
// folder, is never deleted for being blank. Adding a label here makes new blank documents of that
// kind deletable.
std::optional<QString> kindLabel(const QString& kind) {
  if (kind == doc_kinds::kNote) return QStringLiteral("Note");
  if (kind == doc_kinds::kTaskList) return QStringLiteral("Task list");
  if (kind == doc_kinds::kFlashcards) return QStringLiteral("Flashcard");
  if (kind == doc_kinds::kSketchpad) return QStringLiteral("Sketchpad");
  return std::nullopt;
}

QCoro::Task<> openDoc(QWidget* context, DocSummary doc, AppThemeKey key, OpenDocOptions options) {
  ui::Navigator* navigator = context ? ui::Navigator::maybeOf(context) : nullptr;
  if (!navigator) co_return;
  const QPointer<QWidget> caller(context);
  DocScreenArgs args;
  args.doc = doc;
  args.themeKey = key;
  args.folderTrail = options.folderTrail;
  args.reveal = options.reveal;
  const DocCloseGuard::ConfirmClose confirm = options.confirmClose;
  auto route = std::make_unique<SlideOverRoute>(
      [args, confirm] {
        QWidget* page = screenForDoc(args);
        if (confirm) DocCloseGuard::provide(page, confirm);
        return page;
      },
      options.instant);
  // Both futures must be fetched before the push, which moves the route away and leaves this
  // pointer null.
  const ui::RouteFuture popped = route->popped();
  const ui::RouteFuture discarded = route->discarded();

  // Read now, while the context is known to exist; the same index closes the resume entry after
  // the wait.
  const int pane = PaneScope::indexOf(context);
  ResumeState::notePush(doc.id, doc.kind, options.folderTrail, pane);
  // Marked before the push, so the mark is in place however early the screen is built.
  if (options.justCreated) markJustCreated(doc.id);
  navigator->push(std::move(route));
  co_await popped;

  // Clears a mark that no screen took; otherwise the next opening would still count as just
  // created.
  _justCreated.remove(doc.id);
  ResumeState::notePop(doc.id, pane);
  if (options.onClosing) options.onClosing();
  // The steps below change or delete the stored document, so they wait for the route to be
  // discarded, not merely popped.
  co_await discarded;

  // A demo document ends here and never reaches the check for blank ones.
  if (doc.kind != kFolder && Repo::isDemoDoc(doc.id)) {
    co_await Repo::resetDemoDoc(doc.id);
    showAfterCloseToast(caller, QStringLiteral("Demo file not saved"));
    co_return;
  }
  const std::optional<QString> label = kindLabel(doc.kind);
  // Only a document created for this opening can be discarded; an older one that has been emptied
  // is kept.
  if (!options.justCreated || !label) co_return;
  if (!co_await Repo::isBlankFreshDoc(doc.id, doc.kind)) co_return;
  showAfterCloseToast(caller, QStringLiteral("Empty ") + *label + QStringLiteral(" discarded"));
  co_await Repo::deleteForever(doc.id);
}

QCoro::Task<> seedNewDocDefaults(QString id, QString kind, AppThemeKey key) {
  // Other kinds need no first page. For a sketchpad the saved grid defaults win, and the theme's
  // paper colour is used only when there are none.
  if (kind != kSketchpad) co_return;
  PageSettings settings;
  if (const std::optional<SketchGridDefaults> saved = SketchGridDefaults::load()) {
    saved->applyTo(settings);
  } else {
    settings.bg = AppTheme::defaultSketchPaperHex(key);
  }
  // The settings are stored under the page number that adding the page returns, so the page comes
  // first.
  const int page = co_await Repo::sketchAddPage(id);
  co_await Repo::sketchSetPageSettings(id, page, settings.toJson());
}

}  // namespace open_doc

MissingScreenPage::MissingScreenPage(const DocSummary& doc, QWidget* parent)
    : View(parent),
      title_(doc_kinds::shownTitle(doc.title)),
      message_(QStringLiteral("The screen for this kind of document (%1) is not part of this build yet.")
                   .arg(doc.kind)),
      back_(new DocBackButton(std::nullopt, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void MissingScreenPage::layoutChildren() {
  // As in a document's header: the way back, whenever there is one.
  const ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  back_->setVisible(navigator && navigator->canPop());
  back_->setGeometry(0, 0, 44, int(doc_header::kBarHeight));
}

void MissingScreenPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ui::Theme& theme = ui::Theme::of(this);
  QFont font = ui::fontOf(this, 20, QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(theme.colors.onSurface);
  const QRect area = rect().adjusted(24, 68, -24, -24);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title_);
  font.setPixelSize(14);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  painter.setPen(theme.colors.onSurfaceVariant);
  // The message starts 36 px below the top of the title, at y = 104, and wraps within the same
  // side margins.
  painter.drawText(area.adjusted(0, 36, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message_);
}

namespace {
// The constant exists for its initialiser, which joins the reset at program start; its value is
// not read.
[[maybe_unused]] const bool joinedOpenDocResets =
    ServiceResets::join("open_doc", &open_doc::resetScreensForTests);
}  // namespace
