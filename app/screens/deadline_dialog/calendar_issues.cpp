// After a schedule change that reaches the calendar: the sync pass, then the
// calendar's setup issue or its missing permission, told in a dialog.
#include <QtWidgets/QPlainTextEdit>
#include <algorithm>

#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "platform/storage_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "ui/controls.h"
#include "ui/popups.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

// The setup issue as text the owner can select and copy, as tall as its lines up to a limit, scrolling
// when longer.
class IssueText : public QPlainTextEdit {
 public:
  explicit IssueText(const QString& text) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setPlainText(text);
  }
  QSize sizeHint() const override {
    const int lines = int(document()->size().height());
    return {0, std::clamp(lines * fontMetrics().lineSpacing() + 12, 60, 360)};
  }

 protected:
  // The dialog is made before it is placed: the text takes the theme of the place it is shown in.
  void showEvent(QShowEvent* event) override {
    ui::styleEditor(this, this);
    QPlainTextEdit::showEvent(event);
  }
};

// The dialog of the setup issue, 420 wide, with its OK.
ui::DialogScaffold* setupIssueDialog(const QString& text) {
  auto* dialog = new ui::DialogScaffold(QStringLiteral("Google Calendar setup needed"));
  dialog->setObjectName(QStringLiteral("calendar-setup-issue"));
  dialog->setWidth(420);
  dialog->setBody(new IssueText(text));
  ui::Button* ok =
      dialog->addAction(QStringLiteral("OK"), ui::Button::Variant::Text, [dialog] { dialog->close(); });
  ok->setAccessibleName(QStringLiteral("OK"));
  return dialog;
}

}  // namespace

namespace deadline_dialog {

QCoro::Task<> _showSetupIssue(QWidget* context, QString text) {
  auto* card = setupIssueDialog(text);
  const ui::RouteFuture shown = ui::openModalCard(context, card);
  const QRect window = context->window()->rect();
  const QSize size = card->sizeHint().boundedTo(window.size() - QSize(48, 48));
  card->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  co_await shown;
}

QCoro::Task<> offerCalendarReconsent(QWidget* context) {
  const ui::RouteFuture asked = ui::showDialog(
      context, QStringLiteral("Allow Google Calendar access"),
      QStringLiteral(
          "Your Google sign-in doesn't include Calendar access yet, so tasks can't reach your calendar.\n\n"
          "Grant it once and syncing starts — you'll briefly visit Google's consent page and come straight "
          "back to the app."),
      {QStringLiteral("Not now"), QStringLiteral("Grant access")});
  const QVariant answer = co_await asked;
  if (!answer.isValid() || answer.toInt() != 1) co_return;
  const std::optional<DriveAccount> account = storage_io::loadDriveAccount();
  uncaught::launch(Repo::beginDriveSignIn(account && !account->email.isEmpty() ? std::optional(account->email)
                                                                               : std::nullopt));
}

QCoro::Task<bool> surfaceCalendarIssues(QWidget* context) {
  if (const std::optional<QString> issue = CalendarSync::setupIssue.value()) {
    auto showing = _showSetupIssue(context, *issue);
    co_await showing;
    co_return true;
  }
  if (CalendarSync::needsReconnect.value()) {
    auto offering = offerCalendarReconsent(context);
    co_await offering;
    co_return true;
  }
  co_return false;
}

QCoro::Task<> syncDeadlineToCalendar(QWidget* context, QString docId) {
  if (!Repo::driveConnected()) co_return;
  QPointer<QWidget> guard(context);
  auto syncing = CalendarSync::syncNow(docId);
  co_await syncing;
  if (!guard) co_return;
  auto surfacing = surfaceCalendarIssues(guard);
  co_await surfacing;
}

}  // namespace deadline_dialog
