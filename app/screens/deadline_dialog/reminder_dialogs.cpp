// The notification chooser (the presets and "Custom…") and the custom
// notification dialog.
#include <QtGui/QIntValidator>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "screens/deadline_dialog/sub_dialog_state.h"
#include "tasks/clock_format.h"
#include "tasks/schedule_format.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"

using namespace deadline_rows;

namespace {

// Asks the user for one reminder through two coroutines. pickReminder() shows the given presets
// and a "Custom…" row, and goes on to showCustomReminder() when that row is pressed. Both open
// their card first, then size it with place(), then await its result. A choice travels as a
// QVariant made by encode() and read back by decode(); an invalid variant means nothing was chosen
// and becomes an empty optional. The custom dialog keeps its input in a CustomReminderState and
// rebuilds its rows from it after a change.
QString entryText(const ReminderSpec& r, bool allDayForm) {
  // The label is requested with the email flag off and the suffix is added here, so an email entry
  // reads like the plain one plus " as email".
  QString text = schedule_format::reminderLabel({r.minutes, false}, allDayForm);
  if (r.email) text += QStringLiteral(" as email");
  return text;
}

// Minutes come first, then the email flag; decode() reads them by position and expects exactly two
// elements.
QVariant encode(const ReminderSpec& r) { return QVariantList{r.minutes, r.email}; }

std::optional<ReminderSpec> decode(const QVariant& value) {
  const QVariantList list = value.toList();
  if (list.size() != 2) return std::nullopt;
  return ReminderSpec{list[0].toInt(), list[1].toBool()};
}

// Centres the card and keeps it at least 24 smaller than the window in both directions. In a 400 x
// 800 window a wanted 360 x 900 becomes 360 x 776, placed at x = 199 - 180 = 19 and y = 399 - 388
// = 11.
void place(QWidget* context, QWidget* card, QSize size) {
  const QRect window = context->window()->rect();
  size = size.boundedTo(window.size() - QSize(24, 24));
  card->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

// A column of rows on a pop-up card, under an optional title.
class RowsCard : public ui::PopupCard {
 public:
  explicit RowsCard(QString title) : title_(std::move(title)) {}
  void add(QWidget* row) {
    row->setParent(this);
    row->show();
    rows_.push_back(row);
  }
  void clearRows() {
    // deleteLater() postpones the deletion to the event loop, while rows_ is emptied at once, so
    // contentHeight() stops counting the old rows immediately.
    for (QWidget* row : rows_) row->deleteLater();
    rows_.clear();
  }
  // Must use the same top offset as layoutChildren(). Three rows of 40 need 12 + 120 + 12 = 144
  // without a title and 56 + 120 + 12 = 188 with one.
  int contentHeight() const {
    int h = title_.isEmpty() ? 12 : 56;
    for (const QWidget* row : rows_) h += row->sizeHint().height();
    return h + 12;
  }

 protected:
  void layoutChildren() override {
    int y = title_.isEmpty() ? 12 : 56;
    for (QWidget* row : rows_) {
      row->setGeometry(0, y, width(), row->sizeHint().height());
      y += row->sizeHint().height();
    }
  }
  void paintEvent(QPaintEvent* event) override {
    ui::PopupCard::paintEvent(event);
    if (title_.isEmpty()) return;
    QPainter p(this);
    QFont f = ui::fontOf(this, 16, QFont::Medium);
    p.setFont(f);
    p.setPen(ui::Theme::of(this).colors.onSurface);
    p.drawText(QRect(0, 12, width(), 36), Qt::AlignCenter, title_);
  }

 private:
  QString title_;
  QList<QWidget*> rows_;
};

class CustomReminderDialog : public RowsCard {
 public:
  CustomReminderDialog(const std::optional<ReminderSpec>& initial, bool allDayForm, bool emailChoice)
      : RowsCard(QStringLiteral("Custom notification")), state_(initial, allDayForm, emailChoice) {
    setObjectName(QStringLiteral("custom-reminder"));
    amount_ = new ui::TextField({}, this);
    amount_->setObjectName(QStringLiteral("amount"));
    amount_->editor()->setValidator(new QIntValidator(0, 999999, amount_->editor()));
    // Set before textChanged is connected: the handler calls refresh(), which uses done_, and that
    // button does not exist yet.
    amount_->setText(state_._amount);
    QObject::connect(amount_->editor(), &QLineEdit::textChanged, this, [this](const QString& text) {
      state_._amount = text;
      refresh();
    });
    done_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Done"), {}, this);
    done_->setAccessibleName(QStringLiteral("Done"));
    done_->onPressed = [this] {
      // The result is computed again at the press, so the dialog closes only with a complete
      // reminder.
      if (const auto r = state_._result()) close(encode(*r));
    };
    refresh();
  }
  CustomReminderState& state() { return state_; }
  // The rows start at 132 here instead of 56, and Done needs room below them. With 200 of rows,
  // contentHeight() is 268 and the hint 408: the rows end at 332 and Done starts at 356.
  QSize sizeHint() const override { return {360, contentHeight() + 140}; }

 protected:
  void showEvent(QShowEvent* event) override {
    RowsCard::showEvent(event);
    amount_->editor()->setFocus();
  }
  void layoutChildren() override {
    amount_->setGeometry(24, 56, width() - 48, 48);
    error_->setGeometry(24, 106, width() - 48, 24);
    // The rows below the field.
    int y = 132;
    for (QWidget* row : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!dynamic_cast<RadioRow*>(row) || row->isHidden()) continue;
      row->setGeometry(0, y, width(), row->sizeHint().height());
      y += row->sizeHint().height();
    }
    if (at_) at_->setGeometry(0, y, width(), at_->sizeHint().height());
    done_->setGeometry(width() - 118, height() - 52, 100, 40);
  }

 private:
  // Rebuilds the error line and the choice rows from state_, and sets whether Done is enabled. The
  // amount field is left in place, so typing keeps its focus and cursor.
  void refresh() {
    clearRows();
    if (error_) error_->deleteLater();
    error_ = new TextLine(state_.error(), 12, TextLine::Tone::error, this, 1);
    error_->setObjectName(QStringLiteral("amount-error"));
    error_->show();
    const QStringList units = state_._units();
    for (int i = 0; i < units.size(); ++i) {
      const QString unit = units[i];
      // The unit is captured by value because the list it comes from ends with this call.
      add(new RadioRow(state_.unitText(i), state_._unit == unit, [this, unit] {
        state_._unit = unit;
        later();
      }));
    }
    // This row is not in rows_, so clearRows() does not reach it. The pointer is reset because a
    // form that is not all-day creates no new one, and layoutChildren() tests it.
    if (at_) at_->deleteLater();
    at_ = nullptr;
    if (state_.allDayForm) {
      at_ = new Row(icons::clock, this);
      at_->add(new TextLine(
                   QStringLiteral("at ") + clock_format::fmtClock(QTime(0, 0).addSecs(60 * state_._atMinute)),
                   15, TextLine::Tone::body, nullptr, 1),
               true);
      at_->show();
    }
    if (state_.emailChoice) {
      add(new RadioRow(QStringLiteral("As notification"), !state_._email, [this] {
        state_._email = false;
        later();
      }));
      add(new RadioRow(QStringLiteral("As email"), state_._email, [this] {
        state_._email = true;
        later();
      }));
    }
    done_->setEnabled(bool(state_._result()));
    layoutChildren();
  }
  // Queues the rebuild so that it runs after the pressed row's handler has returned, since
  // refresh() discards that very row. With this as context, the call is dropped if the dialog is
  // destroyed first.
  void later() {
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
  }

  CustomReminderState state_;
  ui::TextField* amount_;
  TextLine* error_ = nullptr;
  Row* at_ = nullptr;
  ui::Button* done_;
};

}  // namespace

namespace deadline_dialog {

// The lists and optionals are taken by value, so the coroutine still owns them after it is
// suspended.
QCoro::Task<std::optional<ReminderSpec>> pickReminder(QWidget* context, QList<ReminderSpec> entries,
                                                      std::optional<ReminderSpec> current, bool allDayForm,
                                                      bool emailChoice) {
  auto* chooser = new RowsCard({});
  chooser->setObjectName(QStringLiteral("reminder-chooser"));
  for (const ReminderSpec& entry : entries)
    chooser->add(new RadioRow(entryText(entry, allDayForm), current == entry,
                              [chooser, entry] { chooser->close(encode(entry)); }));
  chooser->add(new RadioRow(QStringLiteral("Custom…"), false,
                            [chooser] { chooser->close(QStringLiteral("custom")); }));
  const ui::RouteFuture closed = ui::openModalCard(context, chooser);
  place(context, chooser, QSize(360, chooser->contentHeight()));
  // The context may be destroyed while the chooser is open; the custom dialog needs it as its own
  // context, so it is checked after the wait.
  QPointer<QWidget> guard(context);
  const QVariant value = co_await closed;
  if (!value.isValid() || !guard) co_return std::nullopt;
  if (value.toString() == u"custom") {
    auto custom = showCustomReminder(guard, current, allDayForm, emailChoice);
    const std::optional<ReminderSpec> chosen = co_await custom;
    // Leaving the custom dialog without a choice ends the whole request empty; the chooser is not
    // shown again.
    co_return chosen;
  }
  co_return decode(value);
}

QCoro::Task<std::optional<ReminderSpec>> showCustomReminder(QWidget* context,
                                                            std::optional<ReminderSpec> initial,
                                                            bool allDayForm, bool emailChoice) {
  auto* dialog = new CustomReminderDialog(initial, allDayForm, emailChoice);
  const ui::RouteFuture closed = ui::openModalCard(context, dialog);
  place(context, dialog, dialog->sizeHint());
  const QVariant value = co_await closed;
  if (!value.isValid()) co_return std::nullopt;
  co_return decode(value);
}

}  // namespace deadline_dialog
