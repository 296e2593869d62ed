/*
 * Swaps the note's screen for that of a task list, whether the conversion is asked for in the
 * settings menu or was found already stored. Both ways end in replaceWith(), which replaces the
 * route and sets replaced_, so that later document updates leave this screen alone. They differ in
 * the unwritten edits: convertToTaskList() writes them first, follow() drops them. The coroutines
 * watch the screen through a QPointer, as it may close while they wait.
 */
#include "screens/note/note_conversion.h"

#include <QPointer>
#include <QVBoxLayout>

#include "base/doc_kinds.h"
#include "repo/repo_docs.h"
#include "repo/repo_tasks.h"
#include "screens/note/note_body_writes.h"
#include "screens/note/note_context.h"
#include "screens/note/note_document.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/open_doc.h"
#include "theme/slide_over_route.h"
#include "theme/theme_controller.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "ui/view.h"

namespace {

// The rows of the note settings menu; each closes it with its value.
doc_header::MenuContent noteSettingsContent(bool viewOnly) {
  return [viewOnly](QWidget*) -> QWidget* {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(doc_header::dockedMenuCaption(QStringLiteral("Note settings")));
    // A view-only note gets the caption alone, with neither conversion nor deletion on offer.
    if (viewOnly) return column;
    doc_header::MenuItemOptions convert;
    convert.icon = icons::taskList;
    layout->addWidget(doc_header::dockedMenuItem(
        QStringLiteral("Convert to Task List"),
        [column] { doc_header::closeMenu(column, QStringLiteral("convert")); }, convert));
    layout->addWidget(doc_header::dockedMenuDeleteItem(QStringLiteral("Delete Note"), [column] {
      doc_header::closeMenu(column, QStringLiteral("delete"));
    }));
    return column;
  };
}

}  // namespace

NoteConversion::NoteConversion(NoteContext& c, std::optional<DocSummary> convertedFrom)
    : c_(c), convertedFrom_(std::move(convertedFrom)) {}

void NoteConversion::replaceWith(DocSummary doc, std::optional<DocSummary> convertedFrom) {
  ui::Navigator* navigator = ui::Navigator::maybeOf(c_.screen);
  ui::Route* route = ui::Navigator::routeOf(c_.screen);
  // Without a navigator or a route nothing happens and replaced_ stays false.
  if (!navigator || !route) return;
  replaced_ = true;
  DocScreenArgs args;
  args.doc = std::move(doc);
  args.themeKey = ThemeController::notifier().value();
  args.convertedFrom = std::move(convertedFrom);
  // The builder holds its own copy of args, so it needs nothing of this object or its screen when
  // it runs.
  navigator->replace(*route,
                     std::make_unique<SlideOverRoute>([args] { return open_doc::screenForDoc(args); }));
}

bool NoteConversion::follow() {
  // A document with no identity is treated like one that is still a note: the screen stays.
  const std::optional<DocIdentity> identity = Repo::docIdentity(c_.docId);
  if (!identity || identity->kind == doc_kinds::kNote) return false;
  ui::Navigator* navigator = ui::Navigator::maybeOf(c_.screen);
  ui::Route* route = ui::Navigator::routeOf(c_.screen);
  // Under another route the screen is left as it is; since nothing has been dropped yet, a later
  // update can try again.
  if (!navigator || !route || navigator->top() != route) return false;
  // No longer a note: what was not written yet is dropped.
  c_.writes->cancel();
  // writeItems() goes by these flags, so clearing them keeps note items from being written into
  // what is now a task list.
  c_.lines.imagesDirty = false;
  c_.lines.recsDirty = false;
  // Looked up while the screen is still in place, because the toast is shown after it has been
  // replaced.
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(c_.screen);
  replaceWith({c_.docId, identity->kind, Repo::docTitleOf(c_.docId)}, std::nullopt);
  if (messenger) {
    ui::Toast t;
    t.content = ui::ToastContent::plain(QStringLiteral("This note was converted to a task list"));
    t.durationMs = kConvertedToastMs;
    t.persist = false;
    messenger->showToast(std::move(t), navigator);
  }
  return true;
}

QCoro::Task<> NoteConversion::convertToTaskList() {
  if (c_.viewOnly()) co_return;
  QPointer<QWidget> self(c_.screen);
  // The conversion is given only the id and works on the stored note, so the edits still in the
  // pause must be written before it.
  co_await c_.document->flushAll();
  if (!self) co_return;
  // A local copy, because the screen is not checked after the title is read: from here to the next
  // check the coroutine must not touch c_. The conversion therefore goes through even if the
  // screen closes meanwhile.
  const QString id = c_.docId;
  const QString title = co_await Repo::docTitle(id);
  const DocSummary note{id, doc_kinds::kNote, title};
  const DocSummary converted = co_await Repo::convertNoteToTaskList(id);
  if (!self) co_return;
  // The old note's summary goes along, so the task list's screen knows what it was converted from.
  replaceWith(converted, note);
}

QCoro::Task<> NoteConversion::openSettingsMenu() {
  QPointer<QWidget> self(c_.screen);
  const ui::RouteFuture closed = doc_header::showDockedMenu(c_.screen, noteSettingsContent(c_.viewOnly()));
  const QVariant value = co_await closed;
  if (!self) co_return;
  // The values are those the menu rows close with; a menu closed with neither does nothing.
  if (value == QStringLiteral("convert")) {
    co_await convertToTaskList();
  } else if (value == QStringLiteral("delete")) {
    co_await doc_header::deleteOpenDoc(c_.screen, c_.docId, QStringLiteral("note"));
  }
}
