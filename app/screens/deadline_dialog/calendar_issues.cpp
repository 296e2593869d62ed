// After a schedule change that reaches the calendar: the sync pass, then the
// calendar's setup issue or its missing permission, told in a dialog.
#include <QtGui/QPainter>
#include <QtWidgets/QPlainTextEdit>

#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "platform/storage_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "ui/controls.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

// The setup issue as text the owner can select and copy, scrolling when long.
class SetupIssueCard : public ui::PopupCard {
 public:
  explicit SetupIssueCard(const QString& text) {
    setObjectName(QStringLiteral("calendar-setup-issue"));
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setPlainText(text);
    ui::styleEditor(text_, this);
    ok_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("OK"), {}, this);
    ok_->setAccessibleName(QStringLiteral("OK"));
    ok_->onPressed = [this] { close(); };
  }
  QSize sizeHint() const override {
    const int lines = int(text_->document()->size().height());
    return {420, 24 + 32 + std::clamp(lines * text_->fontMetrics().lineSpacing() + 12, 60, 360) + 60};
  }

 protected:
  void layoutChildren() override {
    text_->setGeometry(20, 24 + 32, width() - 40, height() - 24 - 32 - 60);
    ok_->setGeometry(width() - 20 - 80, height() - 52, 80, 40);
  }
  void paintEvent(QPaintEvent* event) override {
    ui::PopupCard::paintEvent(event);
    QPainter p(this);
    QFont title = font();
    title.setPixelSize(20);
    p.setFont(title);
    p.setPen(ui::Theme::of(this).colors.onSurface);
    p.drawText(QRect(20, 20, width() - 40, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Google Calendar setup needed"));
  }

 private:
  QPlainTextEdit* text_;
  ui::Button* ok_;
};

}  // namespace

namespace deadline_dialog {

QCoro::Task<> _showSetupIssue(QWidget* context, QString text) {
  auto* card = new SetupIssueCard(text);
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
