#pragma once
// How a task list shows: whether the completed section and its dates show, whether the list's tasks
// mirror to the calendar, and the spacing of its rows.
#include <QtCore/QString>

#include "base/stored_json.h"

class ListViewSettings {
 public:
  // The key of this device's line spacing of a list.
  static QString spacingKey(const QString& docId) { return QStringLiteral("qen:ls:") + docId; }

  bool showCompleted() const { return showCompleted_ || shownForVisit_; }
  // The switch as the list's settings keep it, without a showing for this visit only.
  bool storedShowCompleted() const { return showCompleted_; }
  bool showCompletedDate() const { return showCompletedDate_; }
  bool calendarSync() const { return calendarSync_; }
  double lineSpacing() const { return lineSpacing_; }

  // The switches of the list's settings ("showCompleted", "showCompletedDate", "gcalSync"); one that is
  // absent or not true or false takes its default.
  void readSwitches(const stored_json::Object& settings);
  // A choice of the user's, kept in the settings; it ends a showing for the visit.
  void setShowCompleted(bool shown) {
    showCompleted_ = shown;
    shownForVisit_ = false;
  }
  // Shows the completed section until the list closes, without changing the settings.
  void showCompletedForVisit() { shownForVisit_ = true; }
  void setShowCompletedDate(bool shown) { showCompletedDate_ = shown; }
  void setCalendarSync(bool on) { calendarSync_ = on; }
  void setLineSpacing(double spacing) { lineSpacing_ = spacing; }

 private:
  bool showCompleted_ = true;
  bool shownForVisit_ = false;
  bool showCompletedDate_ = true;
  bool calendarSync_ = false;
  double lineSpacing_ = 8;
};
