#pragma once
// The line spacing menu of the task list: the caption "Line spacing" and the
// four spacings, each with a glyph of three lines as far apart as the rows
// will be, the current one selected. Also the calendar strip over the table,
// shown while calendar sync cannot work for a list that uses it.
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

#include "ui/pressable.h"
#include "ui/view.h"

namespace spacing_glyph {
// The y of the three lines' centres in a glyph of `height` for the spacing; their gap is 1.6 + 0.32 ×
// spacing.
QList<double> lineYs(double spacing, double height);
}  // namespace spacing_glyph

class SpacingGlyph : public ui::View {
 public:
  SpacingGlyph(double spacing, QColor colour, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {16, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double spacing_;
  QColor colour_;
};

class SpacingRow : public ui::Pressable {
 public:
  SpacingRow(QString label, double spacing, bool selected, QWidget* parent = nullptr);
  bool selected() const { return selected_; }
  double spacing() const { return spacing_; }
  QSize sizeHint() const override { return {260, 44}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  double spacing_;
  bool selected_;
  SpacingGlyph* glyph_ = nullptr;
};

namespace line_spacing_menu {
// The spacing chosen, or none when dismissed.
QCoro::Task<std::optional<double>> showLineSpacingMenu(QWidget* context, std::optional<QPointF> popFrom,
                                                       double current);
}  // namespace line_spacing_menu

// The amber band "Google Calendar can't sync — click to fix".
class CalendarStrip : public ui::Pressable {
 public:
  static constexpr int kHeight = 30;
  explicit CalendarStrip(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {400, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
