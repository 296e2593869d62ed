/*
 * Shows a short text to the user from any widget. A presenter, when set, takes over the call;
 * otherwise the text goes to the messenger found from the widget, or to the log when there is
 * none.
 */
#include "screens/app_toast.h"

#include <QtCore/QDebug>
#include <QtWidgets/QWidget>

#include "ui/toast.h"

namespace app_toast {

namespace {
std::function<void(QWidget*, const QString&)>& presenter() {
  static std::function<void(QWidget*, const QString&)> current;
  return current;
}
}  // namespace

void show(QWidget* context, const QString& text) {
  if (!context) return;
  if (presenter()) return presenter()(context, text);
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(context);
  if (!messenger) {
    qWarning().noquote() << "toast without a messenger: " + text;
    return;
  }
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.durationMs = kDurationMs;
  messenger->showToast(std::move(toast), context);
}

void setPresenter(std::function<void(QWidget*, const QString&)> replacement) {
  // An empty function brings back the messenger path.
  presenter() = std::move(replacement);
}

}  // namespace app_toast
