/*
 * Lets the user pick a study clock: off, a stopwatch or a timer with a length. Chips and the
 * custom dialog change only the sheet's mode and seconds, and sync then brings every control in
 * line with those two. "Done" closes the menu with both joined as text, such as "timer:1500",
 * which showTimerConfigSheet splits again into a pair. A menu closed without a value gives
 * nullopt.
 */
#include "screens/cards/timer_sheet.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include "base/uncaught.h"
#include "screens/cards/deck_settings.h"
#include "screens/panes/doc_menus.h"
#include "ui/controls.h"
#include "ui/popups.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

// Matched by index with kModeLabels and with the sheet's mode chips, so all three must keep the
// same order. These strings are also what the sheet returns.
const QStringList kModes = {QStringLiteral("off"), QStringLiteral("stopwatch"), QStringLiteral("timer")};
const QStringList kModeLabels = {QStringLiteral("Off"), QStringLiteral("Stopwatch"), QStringLiteral("Timer")};
constexpr int kWidth = 340;

// "Custom timer": minutes and seconds; "Set" gives the length in seconds.
class CustomTimerDialog : public ui::PopupCard {
 public:
  // Splits the length into whole minutes and the rest: 90 becomes 1 and 30. Minutes are not cut at
  // an hour, so 3700 shows as 61 and 40.
  explicit CustomTimerDialog(int secs) {
    const auto field = [this](int value, const QString& hint) {
      auto* f = new QLineEdit(QString::number(value), this);
      f->setPlaceholderText(hint);
      f->setAlignment(Qt::AlignCenter);
      f->setAccessibleName(hint);
      ui::styleEditor(f, this);
      return f;
    };
    minutes = field(secs / 60, QStringLiteral("min"));
    seconds = field(secs % 60, QStringLiteral("sec"));
    auto* cancel = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->onPressed = [this] { close(); };
    auto* set = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Set"), {}, this);
    set->setAccessibleName(QStringLiteral("Set"));
    set->onPressed = [this] {
      // Input that yields no length closes the dialog with an invalid value, just as "Cancel"
      // does, and the sheet then keeps its former length.
      const std::optional<int> total = deck_settings::customTimerSecs(minutes->text(), seconds->text());
      close(total ? QVariant(*total) : QVariant());
    };
    // Fixed places within the 280 by 160 hint. The gap from 124 to 156 between the fields is where
    // paintEvent draws the colon.
    minutes->setGeometry(60, 56, 64, 34);
    seconds->setGeometry(156, 56, 64, 34);
    cancel->setGeometry(60, 110, 80, 36);
    set->setGeometry(150, 110, 80, 36);
    minutes->setFocus();
  }
  QSize sizeHint() const override { return {280, 160}; }
  QLineEdit* minutes;
  QLineEdit* seconds;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ui::PopupCard::paintEvent(event);
    QPainter p(this);
    const auto& colors = ui::Theme::of(this).colors;
    QFont f = ui::fontOf(this, 17, QFont::DemiBold);
    p.setFont(f);
    p.setPen(colors.onSurface);
    p.drawText(QRectF(20, 14, 240, 30), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Custom timer"));
    p.drawText(QRectF(124, 56, 32, 34), Qt::AlignCenter, QStringLiteral(":"));
  }
};

}  // namespace

TimerSheet::TimerSheet(QString timerMode, int timerSecs, QWidget* parent)
    : ui::View(parent), _mode(std::move(timerMode)), _secs(timerSecs) {
  for (int i = 0; i < kModes.size(); ++i) {
    auto* chip = new ui::Chip(kModeLabels[i], this);
    chip->setAccessibleName(kModeLabels[i]);
    // The chip's own new state is ignored. setMode runs sync, which sets the selection from _mode,
    // so pressing the selected chip again leaves it selected and exactly one mode stays chosen.
    chip->onChanged = [this, i](bool) { setMode(kModes[i]); };
    modes_.append(chip);
  }
  for (const int secs : deck_settings::kTimerPresets) {
    auto* chip = new ui::Chip(deck_settings::timerLabel(secs), this);
    chip->setAccessibleName(deck_settings::timerLabel(secs));
    chip->onChanged = [this, secs](bool) { setSecs(secs); };
    presets_.append(chip);
  }
  custom_ = new ui::Button(ui::Button::Variant::Outlined, customLabel(), {}, this);
  // A press handler can't wait for a coroutine, so the task is handed to launch.
  custom_->onPressed = [this] { uncaught::launch(_askCustom()); };
  done_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Done"), {}, this);
  done_->setAccessibleName(QStringLiteral("Done"));
  // The seconds are sent in every mode, so a chosen length is still returned with "off" or
  // "stopwatch".
  done_->onPressed = [this] { doc_header::closeMenu(this, _mode + u':' + QString::number(_secs)); };
  // Needs all the chips and buttons to exist, so it comes last.
  sync();
}

// Shows the length only when it matches no preset; otherwise the preset's own chip already tells
// it.
QString TimerSheet::customLabel() const {
  for (const int secs : deck_settings::kTimerPresets)
    if (secs == _secs) return QStringLiteral("Custom…");
  return QStringLiteral("Custom: ") + deck_settings::timerLabel(_secs);
}

// The mode is not checked: a string outside kModes selects no chip and hides the timer controls.
void TimerSheet::setMode(const QString& mode) {
  _mode = mode;
  sync();
}

void TimerSheet::setSecs(int secs) {
  _secs = secs;
  sync();
}

// The one place where the controls take their look from _mode and _secs, so every change of either
// must end here.
void TimerSheet::sync() {
  for (int i = 0; i < modes_.size(); ++i) modes_[i]->setSelected(kModes[i] == _mode);
  const bool timer = _mode == QStringLiteral("timer");
  for (int i = 0; i < presets_.size(); ++i) {
    presets_[i]->setVisible(timer);
    // presets_ was filled in the order of kTimerPresets, so the same index means the same length.
    presets_[i]->setSelected(deck_settings::kTimerPresets[size_t(i)] == _secs);
  }
  custom_->setVisible(timer);
  custom_->setText(customLabel());
  custom_->setAccessibleName(customLabel());
  requestLayout();
}

QSize TimerSheet::sizeHint() const { return {kWidth, _mode == QStringLiteral("timer") ? 230 : 150}; }

void TimerSheet::layoutChildren() {
  int x = 16;
  for (ui::Chip* chip : modes_) {
    const QSize s = chip->sizeHint();
    chip->setGeometry(x, 52, s.width(), s.height());
    x += s.width() + 8;
  }
  x = 16;
  int y = 100;
  for (ui::Chip* chip : presets_) {
    const QSize s = chip->sizeHint();
    // Wraps to a new row when a chip would pass 324: one of width 80 at x 250 would end at 330, so
    // it moves to x 16 below.
    if (x + s.width() > kWidth - 16) {
      x = 16;
      y += s.height() + 8;
    }
    chip->setGeometry(x, y, s.width(), s.height());
    x += s.width() + 8;
  }
  const QSize c = custom_->sizeHint();
  // y is the top of the last preset row, so the button moves down as the presets wrap.
  custom_->setGeometry(16, y + 44, c.width(), c.height());
  const QSize d = done_->sizeHint();
  done_->setGeometry(width() - 16 - d.width(), height() - d.height() - 10, d.width(), d.height());
}

void TimerSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = ui::fontOf(this, 17, QFont::DemiBold);
  p.setFont(f);
  p.setPen(ui::Theme::of(this).colors.onSurface);
  p.drawText(QRectF(16, 10, width() - 32, 32), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Session clock"));
}

// Opens the custom length dialog on the current length and applies what it returns.
QCoro::Task<> TimerSheet::_askCustom() {
  // The sheet can be destroyed while the dialog is open. The guard turns null then, and the code
  // after the wait must test it before touching any member.
  QPointer<TimerSheet> self(this);
  auto* dialog = new CustomTimerDialog(_secs);
  const ui::RouteFuture closed = ui::openModalCard(this, dialog);
  const QRect area = window()->rect();
  const QSize size = dialog->sizeHint();
  dialog->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
  const QVariant value = co_await closed;
  if (!self || !value.isValid()) co_return;
  // A typed length equal to a preset selects that preset's chip, and the button goes back to its
  // plain label.
  setSecs(value.toInt());
}

namespace deck_settings {

QCoro::Task<std::optional<std::pair<QString, int>>> showTimerConfigSheet(QWidget* context, QString timerMode,
                                                                         int timerSecs) {
  // Captures the mode and length by value, so the function that builds the sheet doesn't depend on
  // the caller's variables.
  const doc_header::MenuContent content = [timerMode, timerSecs](QWidget*) -> QWidget* {
    auto* sheet = new TimerSheet(timerMode, timerSecs);
    sheet->resize(sheet->sizeHint());
    sheet->setMinimumSize(sheet->sizeHint());
    return sheet;
  };
  const QVariant value = co_await doc_header::showDockedMenu(context, content, std::nullopt, 360);
  if (!value.isValid()) co_return std::nullopt;
  const QString text = value.toString();
  // Splits at the last colon, since only digits follow it: "timer:1500" gives "timer" and 1500.
  const qsizetype colon = text.lastIndexOf(u':');
  co_return std::pair<QString, int>(text.left(colon), text.mid(colon + 1).toInt());
}

}  // namespace deck_settings
