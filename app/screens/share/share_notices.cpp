// Share notices as toasts, and the prompt that joins a pending share link.
#include "base/service_resets.h"
#include "base/uncaught.h"
#include "kit/glass.h"
#include "platform/share_links.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/share/share_chrome.h"
#include "share/share_client.h"
#include "ui/popups.h"
#include "ui/route.h"
#include "ui/toast.h"

namespace share_ui {

namespace {

// Callers may pass a widget that is gone by now: with a null context, or none of its ancestors
// offering a messenger, the text is dropped without an error.
void toastFrom(QWidget* context, const QString& text, qint64 durationMs) {
  ui::ToastMessenger* messenger = context ? ui::ToastMessenger::maybeOf(context) : nullptr;
  if (!messenger) return;
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.durationMs = durationMs;
  toast.persist = false;
  messenger->showToast(glass::promoteCriticalToast(toast), context);
}

// No answer, or no joiner left to ask from, keeps the local documents as separate copies.
QCoro::Task<std::optional<QString>> askFromJoiner(QPointer<QWidget> context, QStringList titles) {
  if (!context) co_return QStringLiteral("separate");
  auto asking = askDivergenceChoice(context, titles);
  co_return co_await std::move(asking);
}

}  // namespace

// ---- notices ----

ShareNoticeListener::ShareNoticeListener(QWidget* parent) : View(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  keep(ShareStore::notices.listen([this](const QStringList&) { _show(); }));
}

void ShareNoticeListener::showEvent(QShowEvent* event) {
  View::showEvent(event);
  // What arrived before the home screen was built shows once it is.
  QMetaObject::invokeMethod(
      this, [this] { _show(); }, Qt::QueuedConnection);
}

// The list is copied before the toasts go out and the store is emptied last. If the emptying calls
// the listener again, that call finds no notices and ends at the check.
void ShareNoticeListener::_show() {
  const QStringList notices = ShareStore::notices.value();
  if (!isVisible() || notices.isEmpty()) return;
  for (const QString& notice : notices) toastFrom(this, notice, 5000);
  ShareStore::clearNotices();
}

// ---- share links ----

ShareLinkJoiner::ShareLinkJoiner(FolderPicker pickFolder, QWidget* parent)
    : View(parent), pickFolder_(std::move(pickFolder)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // A prompt needs both a pending link and a connected Drive account. They can come in either
  // order, so a change of either one runs the same check.
  keep(ShareLinks::pending().listen([this](const std::optional<ShareLink>&) { _maybePrompt(); }));
  keep(Repo::notices.account.listen([this](const int&) { _maybePrompt(); }));
}

void ShareLinkJoiner::showEvent(QShowEvent* event) {
  View::showEvent(event);
  QMetaObject::invokeMethod(
      this, [this] { _maybePrompt(); }, Qt::QueuedConnection);
}

void ShareLinkJoiner::_maybePrompt() {
  // A screen over the home hides it, but the joiner is still there and asks over that screen.
  if (busy_ || prompting_ || !window()->isVisible()) return;
  if (!ShareLinks::pending().value() || !Repo::driveConnected()) return;
  // busy_ belongs to this joiner, while prompting_ is shared by all joiners. Both are set before
  // the coroutine starts, so a link or account change that arrives while the dialog is open
  // returns at the first check.
  busy_ = true;
  prompting_ = true;
  uncaught::launch(prompt(QPointer<ShareLinkJoiner>(this)));
}

// The coroutine takes a QPointer instead of using "this", because the joiner can be destroyed
// during each wait. After a wait, self has to be tested before a member is touched.
QCoro::Task<> ShareLinkJoiner::prompt(QPointer<ShareLinkJoiner> self) {
  // However the prompt ends, also with its joiner gone, another may ask again.
  struct PromptEnd {
    ~PromptEnd() { prompting_ = false; }
  } promptEnd;
  const QStringList buttons{QStringLiteral("Cancel"), QStringLiteral("Add")};
  const ui::RouteFuture asked = ui::showDialog(
      self, QStringLiteral("Open shared item?"),
      QStringLiteral("Someone shared a Marrowleaf doc with you via this link. Add it to your app?"), buttons);
  const QVariant answer = co_await asked;
  if (!self) co_return;
  // The answer is the index into buttons, so 1 is "Add". A dialog closed without a choice gives an
  // invalid value and counts as "Cancel": the link is consumed and not asked about again.
  if (!answer.isValid() || answer.toInt() != 1) {
    ShareLinks::consume();
    self->busy_ = false;
    co_return;
  }
  auto picking = pickPlacement(self, self->pickFolder_);
  const std::optional<QString> placement = co_await std::move(picking);
  if (!self || !placement) {
    // Leaving the folder choice frees the joiner but keeps the link pending, unlike "Cancel"
    // above.
    if (self) self->busy_ = false;
    co_return;
  }
  // The link is read only now, since it may have been replaced or consumed while the two dialogs
  // were open.
  const std::optional<ShareLink> link = ShareLinks::pending().value();
  if (!link) {
    self->busy_ = false;
    co_return;
  }
  const QPointer<QWidget> context(self.data());
  // An empty placement is an answer too and means no folder, while a missing one has already
  // returned above.
  const std::optional<QString> into = placement->isEmpty() ? std::nullopt : placement;
  // The lambda only forwards to a coroutine that takes its arguments by value, so the context and
  // titles live in that coroutine's frame and do not depend on the closure.
  const Repo::DivergenceAsk ask = [context](QStringList titles) { return askFromJoiner(context, titles); };
  std::optional<QString> failure;
  try {
    auto joining = Repo::joinShareLink(*link, into, ask);
    co_await std::move(joining);
  } catch (const ShareException& e) {
    ShareLinks::consume();
    failure = e.status() == 403 ? QStringLiteral("This link is no longer active.")
                                : QStringLiteral("Could not open the link — try again.");
  } catch (...) {
    // The rethrow skips the last line of the coroutine, so busy_ has to be cleared here or this
    // joiner would not prompt again.
    if (self) self->busy_ = false;
    throw;
  }
  toastFrom(context, failure.value_or(QStringLiteral("Shared item added")), 4000);
  if (self) self->busy_ = false;
}

}  // namespace share_ui

namespace {
// The constant exists for its initializer, which registers the reset when the program loads.
[[maybe_unused]] const bool joinedShareLinkJoinerResets =
    ServiceResets::join("ShareLinkJoiner", &share_ui::ShareLinkJoiner::resetForTests);
}  // namespace
