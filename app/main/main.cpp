#include "main/main.h"

#include <QtCore/QDebug>

#include "base/clock.h"
#include "base/uncaught.h"
#include "main/startup_services.h"
#include "platform/kv_io.h"
#include "repo/repo.h"
#include "sketch_model/sketch_text.h"
#include "ui/pointer_router.h"

namespace app_main {

namespace {

// Every entry of start-up and of the error hooks goes here.
void debugLog(const QString& entry) { qWarning().noquote() << entry; }

// The UI foundation's binding: Qt's input reaches the pointer dispatcher,
// whose events are stamped with the clock's monotonic time, never the wall
// clock.
void installBinding() { ui::PointerRouter::install(); }

void onFrameworkError(const ui::FrameworkErrorDetails& details) {
  ui::FrameworkError::presentDefault(details);
  debugLog(frameworkErrorEntry(details));
}

// C++ exceptions carry no stack trace, so the entry ends with the line break.
bool onUncaughtError(const QString& error) {
  debugLog(QStringLiteral("Uncaught error: ") + error + u'\n');
  return true;
}

KeyboardRestHooks keyboardRestHooks() {
  return {[] { return KV::get(kKeyboardRestKey); },
          [](const QString& text) { KV::set(kKeyboardRestKey, text); }};
}

QCoro::Task<> initCore() {
  const std::shared_ptr<StartupServices> services = StartupServices::current;
  services->bindCovers();
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr failure;
    try {
      co_await services->initRepo();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) break;
    const QString error = uncaught::errorText(failure);
    debugLog(QStringLiteral("Repo.init failed (attempt %1): ").arg(attempt) + error + u'\n');
    if (attempt == kRepoAttempts) {
      Repo::storageError.set(QStringLiteral("The app engine failed to load (") +
                             uncaught::shownReason(error) + QStringLiteral("). Please restart Marrowleaf."));
      co_return;
    }
    co_await Clock::delay(attempt * kRetryStepMs);
  }
  services->startNotificationCenter();
  services->startCalendarSync();
  uncaught::launch(services->recoverRecordingDraft());
}

}  // namespace

QCoro::Task<> main(QWidget* window) {
  const std::shared_ptr<StartupServices> services = StartupServices::current;
  installBinding();
  co_await services->loadSettings();
  services->initTheme();
  sketch_text::installSketchFonts();
  services->probeRawInk();
  services->setKeyboardRestHooks(keyboardRestHooks());
  services->installKeyboardInset();
  services->installMouseBackButton();
  services->loadPersistedShareLink();
  services->installQuickLaunch();
  // Errors before this point went to the default handling.
  ui::FrameworkError::setHandler(onFrameworkError);
  uncaught::setHook(onUncaughtError);
  services->startRootView(window);
  services->installLastTap();
  uncaught::launch(initCore());
}

QString frameworkErrorEntry(const ui::FrameworkErrorDetails& details) {
  QString entry = kFrameworkErrorPrefix + details.exception + u'\n';
  if (!details.context.isEmpty()) entry += QStringLiteral("while: ") + details.context + u'\n';
  const QString information = details.information.join(u'\n');
  if (!information.isEmpty()) entry += information + u'\n';
  return entry + details.stack;
}

}  // namespace app_main
