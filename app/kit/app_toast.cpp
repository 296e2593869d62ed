/*
 * Shows plain toasts through a replaceable presenter or, when none is set, through the messenger
 * found from a widget. show() picks the path at the moment of the call, while hostOf() picks it
 * once and returns a function that keeps to it, whatever setPresenter() does later.
 */
#include "kit/app_toast.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "ui/toast.h"

namespace app_toast {

namespace {
std::function<void(QWidget*, const QString&)>& presenter() {
  static std::function<void(QWidget*, const QString&)> current;
  return current;
}

ui::Toast plainToast(const QString& text) {
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.durationMs = kDurationMs;
  return toast;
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
  messenger->showToast(plainToast(text), context);
}

std::function<void(const QString&)> hostOf(QWidget* context) {
  if (presenter()) {
    // The widget is held weakly, so the copied presenter receives null once it has been destroyed.
    const QPointer<QWidget> at(context);
    return [at, shown = presenter()](const QString& text) { shown(at.data(), text); };
  }
  // Also weak: without a messenger, or after it has gone, the text is dropped silently.
  const QPointer<ui::ToastMessenger> messenger(context ? ui::ToastMessenger::maybeOf(context) : nullptr);
  return [messenger](const QString& text) {
    if (messenger) messenger->showToast(plainToast(text));
  };
}

void setPresenter(std::function<void(QWidget*, const QString&)> replacement) {
  presenter() = std::move(replacement);
}

}  // namespace app_toast
