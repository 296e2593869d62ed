#pragma once
// The cells of a row that show a value at rest and are changed in an editor
// of their own: the schedule, notification, repeat, status, effort,
// creation and completion dates, the location and the media columns. Dates,
// summaries and choices show as rounded pills, a date with its badges.
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "tasks/task_store.h"
#include "ui/popups.h"
#include "ui/text_line.h"
#include "ui/view.h"

namespace display_cell {

// The text a display cell shows for the row's value of the column; empty for none.
QString textOf(const TaskRow& row, const QString& columnKey);

// The colour a badge is drawn in: the warning amber, onSurface at half, or primary.
enum class BadgeInk { amber, muted, primary };

// A small icon before a date pill's text, with its tooltip.
struct Badge {
  char16_t glyph = 0;
  BadgeInk ink = BadgeInk::muted;
  QString tooltip;
  bool operator==(const Badge&) const = default;
};

// How a display cell shows its value at rest.
struct Look {
  QString text;
  bool pill = false;
  std::optional<QColor> tint;  // a pill's colour; none: neutral
  QList<Badge> badges;         // a pill's leading icons
  double textSize = 13;        // text that is no pill
  double inkAlpha = 1;         // of onSurface, for text that is no pill
  bool italic = false;
  bool place = false;    // a place pin in primary before the text
  double extraFade = 1;  // on top of the row's fade
  QString tooltip;       // of the whole cell
  bool operator==(const Look&) const = default;
};

// What the looks read beyond the row.
struct Facts {
  QDateTime now;
  bool viewOnly = false;
  bool calendarDefault = false;    // the list mirrors its tasks to the calendar
  QHash<QString, QString> issues;  // calendar sync problems by document id + "/" + task id
  QString docId;
  std::optional<QString> blocker;  // why Notification and Repeat can't be edited; none: they can
  QColor lateRed;                  // the tint of a late schedule, readable on the theme's surface
};

// The pill colour of a status or effort value; none for the empty value and values outside the lists.
std::optional<QColor> choiceColour(const QString& value);
// The schedule or the completion date, as a pill with badges, or "Set…" without a date.
Look dateLook(const TaskRow& row, const QString& key, const Facts& facts);
// The notification or repeat rule as a pill, or a dash, or why the cell cannot work yet.
Look summaryLook(const TaskRow& row, const QString& key, const Facts& facts);
// Status or effort as a pill in the value's colour, or a dash.
Look choiceLook(const TaskRow& row, const QString& key);
Look locationLook(const TaskRow& row, bool viewOnly);
Look createdLook(const TaskRow& row);
// The look of the column's cell, by its key.
Look lookOf(const TaskRow& row, const QString& key, const Facts& facts);

struct PillColours {
  QColor background, text;
};
// A pill's colours: onSurface at 8 % and 85 % untinted, else the tint at 18 % (dark) or 14 % (light)
// and the tint mixed 35 % towards white (dark) or black (light); each alpha times fade.
PillColours pillColours(const QColor& onSurface, const std::optional<QColor>& tint, bool dark, double fade);

}  // namespace display_cell

class QPainter;

class DisplayCell : public ui::View {
 public:
  DisplayCell(display_cell::Look look, double fade, QWidget* parent = nullptr);

  // Shows another value: the look and fade given, no total or click. The shortened text is kept when
  // the text is the same.
  void rebind(display_cell::Look look, double fade);
  const QString& text() const { return look_.text; }
  const display_cell::Look& look() const { return look_; }
  QSize sizeHint() const override;
  // Shows the text as a parent's total of its sub-tasks: bold, at the right, on a tinted box.
  void setRollup(bool rollup);
  bool rollup() const { return rollup_; }
  // Runs on a click of the cell, or on Return or Space while it has the keys' focus; the cell takes no
  // clicks and no focus without it.
  void setOnClick(std::function<void()> onClick);
  bool clickable() const { return bool(onClick_); }
  // Where each badge lies, in the cell, as last painted.
  const QList<QRectF>& badgeBoxes() const { return badgeBoxes_; }
  // How long a mouse rests on the cell before the look's tooltip shows.
  static constexpr qint64 kTipWaitMs = 500;
  // The look's tooltip, once it has had one; none before.
  const ui::HoverTip* hoverTip() const { return hoverTip_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  const QString& elided(const QPainter& p, int width);
  void paintPill(QPainter& p);
  void paintFocusRing(QPainter& p);
  void paintText(QPainter& p);
  void paintRollup(QPainter& p);
  void takeTooltip();
  QColor badgeInk(display_cell::BadgeInk ink) const;

  display_cell::Look look_;
  QString elided_;
  int elidedWidth_ = -1;
  QFont elidedFont_;
  ui::TextLine pillText_;  // shaped once: a row repaints on every frame of a move
  double fade_;
  bool rollup_ = false;
  std::function<void()> onClick_;
  bool pressed_ = false;
  QList<QRectF> badgeBoxes_;
  ui::HoverTip* hoverTip_ = nullptr;  // made for the first look with a tooltip
};
