#pragma once
// The schedule dialog of a task: a header with the task's text, the Event and
// Birthday tabs, a scrolling body of section cards and a footer with Remove
// date and Save. It edits a DeadlineDialogState and hands back its result;
// it writes nothing itself. Its sections are built in their own files
// (when_section_view.cpp, repeat_section_view.cpp, reminders_section_view.cpp,
// location_section_view.cpp).
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTime>
#include <functional>
#include <memory>
#include <optional>

#include "base/observable.h"
#include "screens/deadline_dialog/deadline_state.h"
#include "ui/popups.h"

namespace ui {
class Button;
class ScrollView;
}  // namespace ui

namespace deadline_rows {
class SectionCard;
}

class DeadlineDialog : public ui::PopupCard {
 public:
  static constexpr int kMaxWidth = 480;
  DeadlineDialog(DeadlineDialogState::Args args, std::optional<DeadlineFocus> focus,
                 DeadlineEnv env = DeadlineEnv::live(), QWidget* parent = nullptr);
  ~DeadlineDialog() override;

  DeadlineDialogState& state() { return state_; }
  const DeadlineDialogState& state() const { return state_; }
  // Applies an edit of the state and rebuilds the body.
  void update(const std::function<void(DeadlineDialogState&)>& edit);
  void rebuild();
  QSize sizeHint() const override;

  // The dialog's answer once it closed with Save or Remove date.
  const std::optional<DeadlineResult>& answer() const { return *answer_; }
  std::shared_ptr<std::optional<DeadlineResult>> answerSlot() const { return answer_; }

  // ---- actions of the sections ----
  void _save();
  QCoro::Task<> _remove();
  QCoro::Task<> _pickRepeat(QString value);
  QCoro::Task<> _pickTimeZone();
  QCoro::Task<> _pickTime(bool end);
  QCoro::Task<> _addReminder();
  QCoro::Task<> _editReminder(qsizetype index);
  QCoro::Task<> _pickLocation();
  // Starts the opening's asynchronous steps: the reveal, calendar defaults, known locations, a sync pass.
  void startOpening();
  // After the next frame, scrolls the section named on opening into view and plays its glow.
  void revealFocus();

  // Asks for a time of day; none when cancelled. Set to the application's
  // clock dialog; tests may replace it.
  std::function<QCoro::Task<std::optional<QTime>>(QWidget*, QTime)> timePicker;

  // The card that holds the section revealed on opening; none without one.
  deadline_rows::SectionCard* revealedCard() const { return revealed_; }
  // The scrolling body of section cards.
  ui::ScrollView* body() const { return scroll_; }
  // Whether the body's top and bottom edge shades are showing.
  bool shadeTop() const { return shadeTop_; }
  bool shadeBottom() const { return shadeBottom_; }

  ui::Button* saveButton() const { return save_; }
  ui::Button* removeButton() const { return remove_; }
  // The open-in-Google button beside the tabs; none without a link.
  ui::Button* openInGoogleButton() const { return openInGoogle_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> loadKnownLocations();
  QCoro::Task<> loadDefaults();
  QCoro::Task<> reveal();
  // Builds the body unless a pop-up lies over the dialog; then again once that pop-up has gone.
  void runPendingRebuild();
  // The nearest modal layer open over the dialog: a menu, a picker or a small dialog; none without one.
  QWidget* popupAbove();
  void buildBody();
  // The card of the section that `focus_` names, with that section marked on it.
  void markRevealed(deadline_rows::SectionCard* card, DeadlineFocus section, int first);
  void updateShades();

  DeadlineDialogState state_;
  std::optional<DeadlineFocus> focus_;
  std::shared_ptr<std::optional<DeadlineResult>> answer_ = std::make_shared<std::optional<DeadlineResult>>();
  QWidget* header_ = nullptr;
  QWidget* tabs_ = nullptr;
  ui::ScrollView* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QList<deadline_rows::SectionCard*> cards_;
  deadline_rows::SectionCard* revealed_ = nullptr;
  QWidget* shades_ = nullptr;
  bool shadeTop_ = false;
  bool shadeBottom_ = false;
  Subscription scrolled_;
  QWidget* refusal_ = nullptr;
  ui::Button* close_ = nullptr;
  ui::Button* remove_ = nullptr;
  ui::Button* save_ = nullptr;
  ui::Button* openInGoogle_ = nullptr;
  Subscription links_;
  bool rebuildPending_ = false;
};

namespace deadline_dialog {

// Shows the dialog over the calling screen; the result of Save or Remove
// date, or none when it was closed in any other way.
QCoro::Task<std::optional<DeadlineResult>> showDeadlineDialog(QWidget* context, QString docId,
                                                              QHash<QString, QString> fields,
                                                              std::optional<DeadlineFocus> focus,
                                                              bool calendarCapable, QString taskId);

// Runs a calendar sync pass with the document first when an account is
// connected, then tells of a setup issue or a missing permission.
QCoro::Task<> syncDeadlineToCalendar(QWidget* context, QString docId);
// Shows the calendar's setup issue, or offers to grant its permission again;
// true when it showed something.
QCoro::Task<bool> surfaceCalendarIssues(QWidget* context);

// The sections; each adds its rows to the card.
void addWhenSection(DeadlineDialog& dialog, deadline_rows::SectionCard* card);
void addBirthdaySection(DeadlineDialog& dialog, deadline_rows::SectionCard* card);
void addTimeZoneRow(DeadlineDialog& dialog, deadline_rows::SectionCard* card);
void addRepeatSection(DeadlineDialog& dialog, deadline_rows::SectionCard* card);
void addRemindersSection(DeadlineDialog& dialog, deadline_rows::SectionCard* card);
void addLocationSection(DeadlineDialog& dialog, deadline_rows::SectionCard* card);
void addCalendarRow(DeadlineDialog& dialog, deadline_rows::SectionCard* card);
void addColorRow(DeadlineDialog& dialog, deadline_rows::SectionCard* card);
void addGuestsSection(DeadlineDialog& dialog, deadline_rows::SectionCard* card);
void addMeetSection(DeadlineDialog& dialog, deadline_rows::SectionCard* card);

// The small dialogs: their answer, or none when dismissed.
QCoro::Task<std::optional<QString>> showCustomRecurrence(QWidget* context, QString repeat, QDateTime start);
QCoro::Task<std::optional<QString>> showTimeZonePicker(QWidget* context, QStringList zones,
                                                       QString currentZone);
// The preset chooser; "custom" opens the custom notification dialog.
QCoro::Task<std::optional<ReminderSpec>> pickReminder(QWidget* context, QList<ReminderSpec> entries,
                                                      std::optional<ReminderSpec> current, bool allDayForm,
                                                      bool emailChoice);
QCoro::Task<std::optional<ReminderSpec>> showCustomReminder(QWidget* context,
                                                            std::optional<ReminderSpec> initial,
                                                            bool allDayForm, bool emailChoice);

}  // namespace deadline_dialog
