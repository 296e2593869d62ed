#pragma once
// The app's toast path as the shell's screens use it: a plain toast of 3 s in
// the pane's messenger above the context.
#include <QtCore/QString>
#include <functional>

class QWidget;

namespace app_toast {

inline constexpr qint64 kDurationMs = 3000;

void show(QWidget* context, const QString& text);
// The toast path of context as it is now: what it is given shows even after context has gone.
std::function<void(const QString& text)> hostOf(QWidget* context);
// Replaces the presenter; an empty one restores the messenger.
void setPresenter(std::function<void(QWidget* context, const QString& text)> presenter);

}  // namespace app_toast
