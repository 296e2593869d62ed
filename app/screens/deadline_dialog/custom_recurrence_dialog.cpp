// The custom recurrence editor: the interval and unit, the weekdays of a
// weekly rule, the monthly kind, and how the repeat ends.
#include <QtGui/QPainter>
#include <QtWidgets/QCalendarWidget>

#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "screens/deadline_dialog/sub_dialog_state.h"
#include "tasks/schedule_format.h"
#include "ui/controls.h"
#include "ui/theme.h"

using namespace deadline_rows;

namespace {

// A round toggle of one weekday, lettered with its initial.
class WeekdayToggle : public ui::Pressable {
 public:
  // The toggle doesn't flip itself when pressed. The owner changes its state and makes a new
  // toggle with the new selection.
  WeekdayToggle(int weekday, bool selected, QWidget* parent)
      : ui::Pressable(parent), weekday_(weekday), selected_(selected) {
    setToolTip(schedule::weekdayName(weekday));
    setAccessibleName(schedule::weekdayName(weekday));
    setCursor(Qt::PointingHandCursor);
  }
  bool selected() const { return selected_; }
  QSize sizeHint() const override { return {34, 34}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? colors.primary : colors.surfaceContainer);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    QFont f = ui::fontOf(this, 13, QFont::DemiBold);
    p.setFont(f);
    p.setPen(selected_ ? colors.onPrimary : colors.onSurface);
    // Two days may share an initial, so the tooltip and the accessible name carry the whole name.
    p.drawText(rect(), Qt::AlignCenter, schedule::weekdayName(weekday_).left(1));
  }

 private:
  int weekday_;
  bool selected_;
};

// "−", the value in a 30-px box, "+".
class Stepper : public ui::View {
 public:
  // Made for one value and never updated: each press reports value - 1 or value + 1, and the owner
  // is expected to build a new stepper. The range 1 to maximum is kept by disabling the button at
  // either end.
  Stepper(const QString& name, int value, int maximum, std::function<void(int)> onChange, QWidget* parent)
      : ui::View(parent), value_(value) {
    setObjectName(name);
    less_ = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("−"), this);
    less_->setAccessibleName(QStringLiteral("Less"));
    less_->setEnabled(value > 1);
    less_->onPressed = [onChange, value] { onChange(value - 1); };
    more_ = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("+"), this);
    more_->setAccessibleName(QStringLiteral("More"));
    more_->setEnabled(value < maximum);
    more_->onPressed = [onChange, value] { onChange(value + 1); };
  }
  // The width is 36 for each button, 30 for the value and 4 on either side of it.
  QSize sizeHint() const override { return {110, 40}; }
  int value() const { return value_; }

 protected:
  void layoutChildren() override {
    less_->setGeometry(0, 2, 36, 36);
    more_->setGeometry(74, 2, 36, 36);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont f = ui::fontOf(this, 15, QFont::DemiBold);
    p.setFont(f);
    p.setPen(ui::Theme::of(this).colors.onSurface);
    p.drawText(QRect(40, 0, 30, height()), Qt::AlignCenter, QString::number(value_));
  }

 private:
  int value_;
  ui::Button* less_;
  ui::Button* more_;
};

// Edits a repeat rule held in state_. The rows are only a picture of that state: each control's
// handler goes through change, which edits the state and has build make all the rows anew. "Done"
// closes with the text the state produces, and "Cancel" closes with nothing.
class CustomRecurrenceDialog : public ui::PopupCard {
 public:
  CustomRecurrenceDialog(const QString& repeat, const QDateTime& start) : state_(repeat, start) {
    setObjectName(QStringLiteral("custom-recurrence"));
    cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->onPressed = [this] { close(); };
    done_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Done"), {}, this);
    done_->setAccessibleName(QStringLiteral("Done"));
    done_->onPressed = [this] { close(state_.done()); };
    // Must follow the two buttons, because build ends by laying out the dialog and that places
    // them too.
    build();
  }
  CustomRecurrenceState& state() { return state_; }
  QSize sizeHint() const override { return {400, 84 + contentH_ + 64}; }

 protected:
  void layoutChildren() override {
    int y = 64;
    for (QWidget* row : rows_) {
      // A row whose height depends on its width is measured at the dialog's width; the others use
      // their hint.
      const int h = row->hasHeightForWidth() ? row->heightForWidth(width()) : row->sizeHint().height();
      row->setGeometry(0, y, width(), h);
      y += h;
    }
    cancel_->setGeometry(width() - 210, height() - 52, 90, 40);
    done_->setGeometry(width() - 110, height() - 52, 94, 40);
  }
  void paintEvent(QPaintEvent* event) override {
    ui::PopupCard::paintEvent(event);
    QPainter p(this);
    QFont f = ui::fontOf(this, 18);
    p.setFont(f);
    p.setPen(ui::Theme::of(this).colors.onSurface);
    p.drawText(QRect(24, 16, width() - 48, 36), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Custom recurrence"));
  }

 private:
  // Applies the edit at once but queues the rebuild. The call usually comes from a handler owned
  // by a control in one of the rows, so replacing the rows here would pull them from under running
  // code. With this as the context object, Qt drops the queued call if the dialog is destroyed
  // first.
  void change(const std::function<void(CustomRecurrenceState&)>& edit) {
    edit(state_);
    QMetaObject::invokeMethod(
        this, [this] { build(); }, Qt::QueuedConnection);
  }

  // Makes the rows from the state, so parts that depend on it, such as the weekdays of a weekly
  // rule, appear and vanish without separate show and hide code.
  void build() {
    for (QWidget* row : rows_) row->deleteLater();
    rows_.clear();
    const auto add = [this](QWidget* row) {
      // Qt hides a widget when its parent is set, so the row has to be shown again after this.
      row->setParent(this);
      row->show();
      rows_.push_back(row);
    };
    auto* every = new Row(std::nullopt);
    every->add(new TextLine(QStringLiteral("Repeat every"), 14, TextLine::Tone::body, nullptr, 1));
    every->add(new Stepper(
        QStringLiteral("interval"), state_._interval, CustomRecurrenceState::kMaxInterval,
        [this](int v) { change([v](CustomRecurrenceState& s) { s.setInterval(v); }); }, nullptr));
    const auto units = state_.unitItems();
    QStringList unitTexts;
    // Stays -1 when the state's unit is not among the items, and the drop-down's index is then
    // left alone.
    int unitIndex = -1;
    for (int i = 0; i < units.size(); ++i) {
      unitTexts.push_back(units[i].second);
      if (units[i].first == state_._freq) unitIndex = i;
    }
    auto* unit = every->add(new ui::DropDown(unitTexts), true);
    unit->setObjectName(QStringLiteral("unit"));
    // Set before onChanged is attached, so filling in the current unit can't be taken for a choice
    // by the user and start another rebuild.
    if (unitIndex >= 0) unit->setCurrentIndex(unitIndex);
    // The items are captured by value because the handler runs long after build has returned.
    unit->onChanged = [this, units](int i) {
      if (i >= 0 && i < units.size())
        change([freq = units[i].first](CustomRecurrenceState& s) { s._freq = freq; });
    };
    add(every);

    if (state_._freq == u"WEEKLY") {
      auto* on = new Row(std::nullopt);
      on->add(new TextLine(QStringLiteral("Repeat on"), 14, TextLine::Tone::body, nullptr, 1));
      add(on);
      auto* days = new Row(std::nullopt);
      // Days are numbered 1 to 7, the same numbers that _weekdays holds and toggleWeekday takes.
      for (int d = 1; d <= 7; ++d) {
        auto* day = days->add(new WeekdayToggle(d, state_._weekdays.contains(d), nullptr));
        day->onPressed = [this, d] { change([d](CustomRecurrenceState& s) { s.toggleWeekday(d); }); };
      }
      add(days);
    }
    if (state_._freq == u"MONTHLY") {
      const auto items = state_.monthlyItems();
      QStringList texts;
      int index = 0;
      for (int i = 0; i < items.size(); ++i) {
        texts.push_back(items[i].second);
        if (items[i].first == state_._monthly) index = i;
      }
      auto* row = new Row(std::nullopt);
      auto* monthly = row->add(new ui::DropDown(texts), true);
      monthly->setObjectName(QStringLiteral("monthly"));
      monthly->setCurrentIndex(index);
      // The index is checked before use, so a report of no selection, such as -1, changes nothing.
      monthly->onChanged = [this, items](int i) {
        if (i >= 0 && i < items.size())
          change([m = items[i].first](CustomRecurrenceState& s) { s._monthly = m; });
      };
      add(row);
    }

    auto* ends = new Row(std::nullopt);
    ends->add(new TextLine(QStringLiteral("Ends"), 14, TextLine::Tone::body, nullptr, 1));
    add(ends);
    // The three end choices are separate radio rows with no group. They exclude each other because
    // each is drawn from _ends, which holds one value, and a press rebuilds them all.
    add(new RadioRow(QStringLiteral("Never"), state_._ends == u"never", [this] {
      change([](CustomRecurrenceState& s) { s._ends = QStringLiteral("never"); });
    }));
    auto* onRow = new Row(std::nullopt);
    onRow
        ->add(new RadioRow(
            QStringLiteral("On"), state_._ends == u"on",
            [this] { change([](CustomRecurrenceState& s) { s._ends = QStringLiteral("on"); }); }))
        ->setFixedWidth(120);
    auto* date = onRow->add(
        new Chip(schedule_format::fmtDayLong(schedule::localDateTime(state_._until)), calendarOpen_));
    date->setObjectName(QStringLiteral("until"));
    // The edit leaves the rule alone and only flips the flag; going through change gives the
    // queued rebuild that adds or drops the calendar row.
    date->onPressed = [this] { change([this](CustomRecurrenceState&) { calendarOpen_ = !calendarOpen_; }); };
    add(onRow);
    if (calendarOpen_) {
      auto* calendar = new QCalendarWidget;
      // Days before the start can't be picked. The range ends on 1 January thirty years on: a
      // start in June 2025 allows dates up to 1 January 2055.
      calendar->setDateRange(state_.start.date(), QDate(state_.start.date().year() + 30, 1, 1));
      // An end date earlier than the start would fall outside the range, so the start is selected
      // instead. The state's own date is not changed by this.
      calendar->setSelectedDate(std::max(state_._until, state_.start.date()));
      calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
      calendar->setFirstDayOfWeek(Qt::Monday);
      calendar->setFixedHeight(230);
      // Picking a day stores it and folds the calendar away in the same edit, so a single rebuild
      // shows both. The calendar being clicked is itself one of the rows replaced.
      QObject::connect(calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
        change([this, d](CustomRecurrenceState& s) {
          s.setUntil(d);
          calendarOpen_ = false;
        });
      });
      add(calendar);
    }
    auto* after = new Row(std::nullopt);
    after
        ->add(new RadioRow(
            QStringLiteral("After"), state_._ends == u"after",
            [this] { change([](CustomRecurrenceState& s) { s._ends = QStringLiteral("after"); }); }))
        ->setFixedWidth(120);
    // Shown whichever end is chosen, so the count can be set before or after picking "After".
    after->add(new Stepper(
        QStringLiteral("count"), state_._count, CustomRecurrenceState::kMaxCount,
        [this](int v) { change([v](CustomRecurrenceState& s) { s.setCount(v); }); }, nullptr));
    after->add(new TextLine(state_.countWord(), 14, TextLine::Tone::body, nullptr, 1), true);
    add(after);

    // Summed again on each build, as the number of rows changes with the unit and the calendar;
    // sizeHint depends on it.
    contentH_ = 0;
    for (QWidget* row : rows_) contentH_ += row->sizeHint().height();
    requestLayout();
    // Places the new rows right away, since they are already shown and have no position of their
    // own yet.
    layoutChildren();
  }

  CustomRecurrenceState state_;
  QList<QWidget*> rows_;
  ui::Button* cancel_;
  ui::Button* done_;
  // Kept in the dialog and not in a row, because the rows don't survive a rebuild.
  bool calendarOpen_ = false;
  int contentH_ = 0;
};

}  // namespace

namespace deadline_dialog {

// Gives nullopt when the dialog closes without "Done", so the caller can tell that from a finished
// rule. The arguments are taken by value, as the coroutine goes on after the caller's expression
// has ended.
QCoro::Task<std::optional<QString>> showCustomRecurrence(QWidget* context, QString repeat, QDateTime start) {
  auto* dialog = new CustomRecurrenceDialog(repeat, start);
  const ui::RouteFuture closed = ui::openModalCard(context, dialog);
  const QRect window = context->window()->rect();
  // Uses a fixed 400 by 600 and not the size hint, so the dialog keeps its size while rows come
  // and go. A small window shrinks it, leaving at least 12 px on each side.
  const QSize size = QSize(400, 600).boundedTo(window.size() - QSize(24, 24));
  dialog->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  const QVariant value = co_await closed;
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

}  // namespace deadline_dialog
