/*
 * Holds the waits and questions of document screens as coroutines, beside a few fixed measures.
 * deleteOpenDoc puts the text of trashQuestion in a dialog and, on a yes, trashes the document,
 * shows a toast and pops the screen. The widgets it uses after a wait are held by QPointer, since
 * they may be gone by then.
 */
#include "screens/panes/doc_chrome.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "base/clock.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "repo/repo_docs.h"
#include "screens/panes/doc_menus.h"
#include "ui/navigator.h"
#include "ui/popups.h"

namespace doc_header {

double docHeaderExtent(const QWidget*) { return 44; }

double docFooterExtent(const QWidget*) { return 44; }

ui::TextStyle docBodyStyle(const QWidget* context) {
  ui::TextStyle style = ui::Theme::of(context).text.bodyLarge;
  if (style.pixelSize <= 0) style.pixelSize = 16;
  style.pixelSize = 15;
  style.lineHeight = 1.4;
  return style;
}

QCoro::Task<> putKeyboardAway() {
  if (!KeyboardInset::keyboardUp.value()) co_return;
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  // The listener and the timer share this state and either can end the wait, so a keyboard that
  // does not report being down cannot hold the caller for good.
  auto state = std::make_shared<ui::RouteFuture::State>();
  const Subscription down = KeyboardInset::keyboardUp.listen([state](bool up) {
    if (!up) ui::RouteFuture::complete(state, {});
  });
  Timer timeout([state] { ui::RouteFuture::complete(state, {}); });
  timeout.start(600);
  co_await ui::RouteFuture(state);
}

QString trashQuestion(const QString& kindLabel, bool inSharedFolder, bool shareRoot) {
  QString text = QStringLiteral("Move this ") + kindLabel +
                 QStringLiteral(" to the Trash? You can restore it from Trash later.");
  // A share root takes this branch even when inSharedFolder is set too.
  if (shareRoot) {
    text += QStringLiteral(
        "\n\nShared tiles are removed for you only — the people you shared it with keep their copy.");
  } else if (inSharedFolder) {
    text += QStringLiteral(
        "\n\nThis is inside a shared folder — it will be removed for everyone the folder is shared with.");
  }
  return text;
}

// The strings are taken by value because the coroutine still reads them after being suspended.
QCoro::Task<bool> deleteOpenDoc(QWidget* context, QString docId, QString kindLabel) {
  const QPointer<ui::Navigator> navigator(ui::Navigator::maybeOf(context));
  const QPointer<QWidget> caller(context);
  const bool shareRoot = Repo::shareRootOf(docId) == docId;
  const bool inShared = Repo::isInSharedShare(docId);
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Trash")};
  const QVariant answer = co_await ui::showDialog(context, QStringLiteral("Move to Trash?"),
                                                  trashQuestion(kindLabel, inShared, shareRoot), actions);
  // Cancel is 0 and Trash is 1; a dialog that ends without a valid answer counts as declined.
  if (!answer.isValid() || answer.toInt() != 1) co_return false;
  const QString title = Repo::docTitleOf(docId);
  co_await Repo::trashDoc(docId);
  if (shareRoot) {
    DocToastOptions options;
    options.critical = false;
    options.durationMs = 4000;
    if (caller) showDocToast(caller, kRemovedForYou, options);
  } else if (caller && showTrashedToast) {
    showTrashedToast(caller, docId, title);
  }
  if (navigator && navigator->canPop()) navigator->pop();
  co_return true;
}

}  // namespace doc_header
