// The screen's side of the field editors: the add-to-task sheet, the choice
// menu, the location picker, the date and time pickers and the one-field
// prompt that the list asks for through its view.
#include <QPointer>

#include "clock/clock_picker.h"
#include "screens/panes/location_view.h"
#include "screens/panes/text_prompt.h"
#include "screens/tasklist/add_to_task_sheet.h"
#include "screens/tasklist/choice_menu.h"
#include "screens/tasklist/date_picker_card.h"
#include "screens/tasklist/tasklist_screen_view.h"

// Each hook starts its dialog with this screen as context, awaits it and passes the optional
// answer on unchanged. After the await only locals of the coroutine are used, so nothing reads the
// screen once the dialog has answered. The lambdas hold a bare `this`, so the screen must be alive
// when a hook is called.
void TaskListScreen::addFieldEditors(TaskListView& v) {
  v.askAddToTask =
      [this](AddSheet sheet,
             std::function<std::optional<QPointF>()> origin) -> QCoro::Task<std::optional<QString>> {
    std::optional<QPointF> from;
    if (origin) {
      // The point is asked for only now, when the sheet opens. It comes in global coordinates, is
      // rounded to whole pixels, (100.6, 40.2) to (101, 40), and mapped into the window. With no
      // function or no point `from` stays empty.
      if (const std::optional<QPointF> global = origin())
        from = QPointF(window()->mapFromGlobal(global->toPoint()));
    }
    // The flag says whether the view has a media window hook at all; addMediaWindow sets that
    // hook.
    auto asked = add_to_task::showAddToTask(this, sheet, bool(state_->view().showMediaWindow), from);
    const std::optional<QString> key = co_await asked;
    co_return key;
  };
  v.askChoice = [this](ChoiceAsk ask) -> QCoro::Task<std::optional<QString>> {
    auto asked = choice_menu::showChoiceMenu(this, ask);
    const std::optional<QString> value = co_await asked;
    co_return value;
  };
  v.askLocation = [this](QString current, QStringList suggestions) -> QCoro::Task<std::optional<QString>> {
    auto asked = location_picker::showLocationPicker(this, current, suggestions);
    const std::optional<QString> place = co_await asked;
    co_return place;
  };
  v.askDate = [this](QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
    auto asked = date_picker::pickDate(this, initial, first, last);
    const std::optional<QDate> day = co_await asked;
    co_return day;
  };
  v.askTime = [this](QTime initial) -> QCoro::Task<std::optional<QTime>> {
    auto asked = clock_format::showClockPicker(this, initial);
    const std::optional<QTime> time = co_await asked;
    co_return time;
  };
  v.askText = [this](QString initial, QString title) -> QCoro::Task<std::optional<QString>> {
    auto asked = pane_popup::promptText(this, initial, title, title);
    const std::optional<QString> text = co_await asked;
    co_return text;
  };
}
