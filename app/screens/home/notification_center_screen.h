#pragma once
// The page "Tasks Notification Center": the Due tab lists the feed of
// reminders that came due, newest first, to be read, marked and cleared; the
// Upcoming tab lists what falls due in the look-ahead window, by day. Either
// opens the task list at the entry's task.
#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "calendar/notification_center.h"
#include "repo/repo_docs.h"
#include "repo/repo_tasks.h"
#include "theme/app_theme.h"
#include "ui/animation.h"
#include "ui/box_decoration.h"
#include "ui/popups.h"
#include "ui/pressable.h"
#include "ui/theme.h"
#include "ui/view.h"

class PageHeaderBar;
class PageSearch;
class PageSegmentedTabs;
class QLineEdit;
namespace ui {
class ScrollView;
}

namespace notification_center_screen {

// The end of the look-ahead window from now: days of 24 hours, or calendar
// months with the day kept inside the month.
QDateTime upcomingUntil(const QDateTime& now, const NotifHorizon& window);
// "just now", "5m ago", "3h ago", "2d ago".
QString _relTime(qint64 atMs, qint64 nowMs);
// "next day", "next 7 days", "next 3 months".
QString _horizonLabel(const NotifHorizon& window);
// "Today", "Yesterday", "Tomorrow" or "Mon, Jan 5" (", 2027" in another year).
QString _dayLabel(const QDateTime& t, const QDateTime& now);
// The due moment a reminder's text points at; the entry's own time otherwise.
qint64 _dueMs(const NotificationEntry& entry);
QString _dueText(const NotificationEntry& entry, const QDateTime& now);
// The date an all-day entry's text names, in the year nearest its time.
std::optional<QDate> _allDayOf(const NotificationEntry& entry);
// "Ends …" for a task that spans time.
std::optional<QString> _endText(const NotificationEntry& entry, const QDateTime& now);

struct CardLook {
  QColor hairline;
  std::optional<QColor> fill;
  std::optional<ui::LinearGradient> gradient;
};
struct CardStyle {
  bool blurs = false;
  QColor ink;
  AppThemeKey key = AppThemeKey::standardLight;
  CardLook read;
  CardLook unread;
};
CardStyle _cardStyleFor(AppThemeKey key, const ui::Theme& theme);

// The tab after a swipe over the tab content with its end velocity (px/s) and distance.
int _tabAfterSwipe(int tab, double velocity, double distance);
// Where a swiped card comes to rest: 0, or the actions' width to either side.
double _revealRest(double dx, double velocity);

}  // namespace notification_center_screen

// One entry: its icon, name, list and due time, the age or clock time, the
// unread dot and, when the texts do not fit, an expand button.
class NotificationCard : public ui::View {
 public:
  NotificationCard(NotificationEntry entry, notification_center_screen::CardStyle style, QColor accent,
                   QString timeText, std::function<void()> onTap, QWidget* parent = nullptr);
  const NotificationEntry& entry() const { return entry_; }
  bool canExpand() const { return canExpand_; }
  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  QString detailText(bool full) const;
  QSize sizeHint() const override;
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QWidget* expandButton() const { return expand_; }
  // How far the expand button's chevron has turned: 0 pointing down, 1 half a turn (expanded).
  double chevronTurn() const;

 protected:
  void layoutChildren() override;

 private:
  class Content;
  NotificationEntry entry_;
  notification_center_screen::CardStyle style_;
  QColor accent_;
  QString timeText_;
  QString endText_;
  bool expanded_ = false;
  bool canExpand_ = false;
  Content* content_;
  QWidget* box_;
  QWidget* expand_;
};

// A Due card that slides aside to reveal Read (or Unread) and Clear.
class SwipeToReveal : public ui::View {
 public:
  static constexpr double kPanel = 156;
  SwipeToReveal(NotificationCard* card, bool read, std::function<void()> onClear,
                std::function<void()> onToggleRead, QWidget* parent = nullptr);
  double dx() const { return dx_.value(); }
  void settleTo(double x);
  QWidget* readButton() const { return readButton_; }
  QWidget* clearButton() const { return clearButton_; }
  NotificationCard* card() const { return card_; }
  int heightForWidth(int width) const override { return card_->heightForWidth(width); }
  bool hasHeightForWidth() const override { return true; }

 protected:
  void layoutChildren() override;

 private:
  NotificationCard* card_;
  QWidget* panel_;
  QWidget* readButton_;
  QWidget* clearButton_;
  ui::AnimationController dx_{220, -kPanel, kPanel};
  Timer autoClose_;
};

// Opens the document of a pending "open this" request (the recording and
// playback pills make them) once the repository is ready. Has no face.
class NotificationTapConsumer : public QWidget {
 public:
  explicit NotificationTapConsumer(QWidget* parent = nullptr);
  bool busy() const { return busy_; }

 private:
  QCoro::Task<> maybeOpen();
  bool busy_ = false;
  std::vector<Subscription> listeners_;
};

namespace upcoming_window {
// 365 days or 24 months.
int maxAmount(const QString& unit);
// The amount when the text reads as a whole number from 1 to the largest of the unit.
std::optional<int> validAmount(const QString& text, const QString& unit);
// "Mon, 5 Jan", with the year when it is not now's.
QString endDateText(const QDateTime& end, const QDateTime& now);
}  // namespace upcoming_window

// The look-ahead window of the Upcoming tab: a preset or a number of days
// or months, with the last day it reaches. Closes with the window chosen.
class UpcomingWindowDialog : public ui::PopupCard {
 public:
  struct Preset {
    QString label;
    int amount;
    QString unit;
  };
  static const QList<Preset>& presets();

  explicit UpcomingWindowDialog(NotifHorizon current, QWidget* parent = nullptr);
  QString unit() const { return unit_; }
  std::optional<int> amount() const;
  // "Shows everything due from now through …." or the error text.
  QString summary() const;
  // The last day the window reaches, as the summary names it; empty while the entry is not valid.
  QString endDate() const;
  QLineEdit* field() const { return field_; }
  ui::Pressable* preset(int index) const { return presets_.at(index); }
  bool presetSelected(int index) const;
  ui::Pressable* fewer() const { return fewer_; }
  ui::Pressable* more() const { return more_; }
  ui::Pressable* save() const { return save_; }
  void chooseUnit(const QString& unit);
  void setAmount(int amount);
  void trySave();
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  QString unit_;
  QLineEdit* field_;
  QList<ui::Pressable*> presets_;
  ui::Pressable* fewer_;
  ui::Pressable* more_;
  ui::Pressable* save_;
  ui::Pressable* cancel_;
  ui::Pressable* close_;
  PageSegmentedTabs* units_ = nullptr;
};

class NotificationCenterScreen : public ui::View {
 public:
  static constexpr int kMaxUpcoming = 500;
  explicit NotificationCenterScreen(AppThemeKey key, QWidget* parent = nullptr);
  ~NotificationCenterScreen() override;

  int tab() const { return tab_; }
  void setTab(int tab);
  // The message shown instead of a list, or empty.
  QString message() const { return message_; }
  PageSearch& search() { return *search_; }
  PageHeaderBar* header() const { return header_; }
  PageSegmentedTabs* tabs() const { return tabs_; }
  // The items of the list in order: cards, swipe wrappers and day labels.
  QList<QWidget*> items() const { return items_; }
  QCoro::Task<> open(NotificationEntry entry);
  QCoro::Task<> confirmMarkAllRead();
  QCoro::Task<> showHorizonSettings();
  void onSwipeEnd(double velocity);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void rebuildHeader();
  void rebuildTabs();
  void fillDue(QWidget* list, const QDateTime& now);
  void fillUpcoming(QWidget* list, const QDateTime& now);
  void toast(const QString& text);

  AppThemeKey key_;
  int tab_ = 0;
  double swipe_ = 0;
  std::unique_ptr<PageSearch> search_;
  PageHeaderBar* header_ = nullptr;
  PageSegmentedTabs* tabs_ = nullptr;
  QWidget* body_ = nullptr;
  ui::ScrollView* scroll_ = nullptr;
  QList<QWidget*> items_;
  QString message_;
  Timer refresh_;
};
