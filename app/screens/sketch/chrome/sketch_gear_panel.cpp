/*
 * Builds the settings card from four two-way choices, each with a caption and a hint for the
 * option now in force, above three navigation rows. A choice is never stored here: it leaves
 * through onChanged_ as a function that edits whatever preferences the receiver passes in, so
 * control and hint keep the state they were built with. sectionBoxes is the one source of section
 * geometry, read by height measuring, child layout and painting alike. segs_ and sections_ grow
 * together in addSection, and their shared index is what ties a control to its caption, hint and
 * box.
 */
#include "screens/sketch/chrome/sketch_gear_panel.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "screens/sketch/chrome/sketch_panels.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// Above a section's hint: its caption and its control.
constexpr double kHintTop = 8 + 22 + sketch_panels::kSegHeight + 6;
constexpr double kHintMinHeight = 34;  // two lines
constexpr double kGearPad = 10;

}  // namespace

// prefs is only read during construction, to pick the selected options and the gesture summary; no
// reference to it is kept. onChanged is moved out of actions first, and the other callbacks are
// moved later one by one, so each member is used once.
SketchGearPanel::SketchGearPanel(const SketchPrefs& prefs, Actions actions,
                                 std::optional<QString> pageSummary, QWidget* parent)
    : ui::View(parent), onChanged_(std::move(actions.onChanged)) {
  // Only the exact text "horizontal" selects the second option; any other stored value shows as
  // Vertical. Page view treats "spread" the same way, with Single as the fallback.
  addSection(QStringLiteral("Scroll direction"),
             {{QStringLiteral("Vertical"), icons::swapVertical},
              {QStringLiteral("Horizontal"), icons::swapHorizontal}},
             prefs.scrollDir == u"horizontal" ? 1 : 0,
             {QStringLiteral("Pages follow one another down the screen."),
              QStringLiteral("Swipe sideways to turn the page.")},
             [](SketchPrefs& p, int i) {
               p.scrollDir = i == 1 ? QStringLiteral("horizontal") : QStringLiteral("vertical");
             });
  addSection(
      QStringLiteral("Page view"),
      {{QStringLiteral("Single"), icons::singlePage}, {QStringLiteral("Two pages"), icons::twoPages}},
      prefs.viewMode == u"spread" ? 1 : 0,
      {QStringLiteral("One page at a time."), QStringLiteral("Two pages side by side, like an open book.")},
      [](SketchPrefs& p, int i) {
        p.viewMode = i == 1 ? QStringLiteral("spread") : QStringLiteral("single");
      });
  addSection(QStringLiteral("Drawing input"),
             {{QStringLiteral("Pen / Stylus"), icons::pen}, {QStringLiteral("Finger"), icons::finger}},
             prefs.fingerMode ? 1 : 0,
             {QStringLiteral("The stylus or mouse draws. Your finger scrolls and zooms."),
              QStringLiteral("One finger draws. Two fingers scroll and zoom.")},
             [](SketchPrefs& p, int i) { p.fingerMode = i == 1; });
  addSection(QStringLiteral("Writing hand"),
             {{QStringLiteral("Right-handed"), icons::arrowForward},
              {QStringLiteral("Left-handed"), icons::arrowBack}},
             prefs.leftHanded ? 1 : 0,
             {QStringLiteral("Writing runs left to right, with the margin line on the left."),
              QStringLiteral("Writing runs right to left: the page follows it leftward, and the margin line "
                             "sits on the right.")},
             [](SketchPrefs& p, int i) { p.leftHanded = i == 1; });
  // The rows are made after the sections, but their place on the card comes from the order in
  // rows_, not from the order of creation.
  gestures_ = new SketchNavRow(icons::gesture, QStringLiteral("Touch gestures"),
                               std::move(actions.onGestures), gesturesSummary(prefs), this);
  pageSetup_ = new SketchNavRow(icons::pageSetup, QStringLiteral("Page setup"),
                                std::move(actions.onPageSetup), pageSummary.value_or(QString()), this);
  delete_ = new SketchNavRow(icons::remove, QStringLiteral("Delete Sketchpad"), std::move(actions.onDelete),
                             {}, this);
  delete_->setDanger(true);
  rows_ = {gestures_, pageSetup_, delete_};
}

// Each flag adds 0 or 1. With twoFingerUndo and holdPrevTool on and the other two off, the sum is
// 2 and the text "2 of 4 on". A fifth counted gesture would need the 4 changed in the comparison
// and in the text.
QString SketchGearPanel::gesturesSummary(const SketchPrefs& prefs) {
  // Write-along is a pen gesture and is not counted.
  const int on = int(prefs.twoFingerUndo) + int(prefs.threeFingerRedo) + int(prefs.doubleTapEraser) +
                 int(prefs.holdPrevTool);
  if (on == 0) return QStringLiteral("Off");
  if (on == 4) return QStringLiteral("All on");
  return QString::number(on) + QStringLiteral(" of 4 on");
}

// items, hints and the index given to assign share one order: index 1 means the second label, the
// second hint and the second stored value. Only the hint of the selected option is kept, so the
// other text appears only in a panel built anew.
void SketchGearPanel::addSection(QString caption, QList<QPair<QString, char16_t>> items, int selected,
                                 QStringList hints, std::function<void(SketchPrefs&, int)> assign) {
  QList<SketchSeg::Item> segItems;
  for (const auto& [label, icon] : items) segItems.append({label, icon});
  auto* seg = new SketchSeg(
      segItems, selected,
      [this, assign](int index) {
        // The change captures assign and index by value and not the panel, so the receiver may
        // keep or run it after this panel is gone.
        if (onChanged_) onChanged_([assign, index](SketchPrefs& p) { assign(p, index); });
      },
      this);
  segs_ << seg;
  sections_.append({std::move(caption), hints.value(selected)});
}

bool SketchGearPanel::twoColumns() const { return width() >= sketch_panels::kTwoColumns; }

int SketchGearPanel::widthIn(int available) { return sketch_panels::cardWidth(available); }

QFont SketchGearPanel::hintFont() const { return ui::fontOf(this, 12); }

// Takes the width as an argument instead of reading width(), so heightFor can measure a width the
// panel does not have yet.
QList<QRectF> SketchGearPanel::sectionBoxes(int width) const {
  QList<QRectF> boxes;
  const bool two = width >= sketch_panels::kTwoColumns;
  const double column = two ? width / 2.0 : width;
  const QFontMetricsF hint(hintFont());
  // Two columns: scroll direction over page view on the left; drawing input over writing hand on the right.
  // Each section is as tall as its hint wraps at the column's width.
  double top = kGearPad;
  for (int i = 0; i < sections_.size(); ++i) {
    // In two columns, sections 0 and 1 give column 0, and 2 and 3 give column 1; top starts again
    // at each even index. With a column of 400, section 3 begins at x 416, is 368 wide and lies
    // under section 2.
    const int col = two ? i / 2 : 0;
    if (two && i % 2 == 0) top = kGearPad;
    const double w = column - 32;
    // The height of 1e6 stands for no limit, so only the width decides the wrapping. The font must
    // be the one paintEvent draws the hints with, or the reserved height would not fit the text.
    const double lines =
        hint.boundingRect(QRectF(0, 0, w, 1e6), Qt::AlignLeft | Qt::TextWordWrap, sections_[i].hint).height();
    const double h = kHintTop + std::max(kHintMinHeight, std::ceil(lines));
    boxes << QRectF(col * column + 16, top, w, h);
    top += h;
  }
  return boxes;
}

QRectF SketchGearPanel::hintBox(int section) const {
  const QRectF b = sectionBoxes(width()).value(section);
  return QRectF(b.left(), b.top() + kHintTop, b.width(), b.height() - kHintTop);
}

// The columns can end at different heights, so the lower end counts. The 4 + 17 below it is the
// gap that layoutChildren leaves before the rows; both must change together, or the last row would
// no longer fit the height.
int SketchGearPanel::heightFor(int width) const {
  const QList<QRectF> boxes = sectionBoxes(width);
  double bottom = 0;
  for (const QRectF& b : boxes) bottom = std::max(bottom, b.bottom());
  return int(bottom + 4 + 17 + rows_.size() * sketch_panels::kRowHeight + kGearPad);
}

void SketchGearPanel::layoutChildren() {
  const QList<QRectF> boxes = sectionBoxes(width());
  double bottom = 0;
  for (int i = 0; i < segs_.size(); ++i) {
    const QRectF& b = boxes[i];
    // The 30 is the caption's band, 8 above it plus its 22, the same sum that opens kHintTop.
    // Rounding outward to whole pixels keeps the control from being narrower than its box when a
    // column has a fractional width.
    segs_[i]->setGeometry(
        QRectF(b.left(), b.top() + 30, b.width(), sketch_panels::kSegHeight).toAlignedRect());
    bottom = std::max(bottom, b.bottom());
  }
  double y = bottom + 4 + 17;
  for (SketchNavRow* row : std::as_const(rows_)) {
    row->setGeometry(0, int(y), width(), sketch_panels::kRowHeight);
    y += sketch_panels::kRowHeight;
  }
}

void SketchGearPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(Qt::NoPen);
  p.setBrush(colors.surface);
  p.drawRoundedRect(QRectF(rect()), 24, 24);
  QColor muted = colors.onSurface;
  muted.setAlphaF(0.6);
  const QFont caption = ui::fontOf(this, 12, QFont::DemiBold);
  const QFont hint = hintFont();
  const QList<QRectF> boxes = sectionBoxes(width());
  for (int i = 0; i < sections_.size(); ++i) {
    const QRectF& b = boxes[i];
    p.setFont(caption);
    p.setPen(muted);
    p.drawText(QRectF(b.left(), b.top() + 8, b.width(), 22), Qt::AlignVCenter | Qt::AlignLeft,
               sections_[i].caption.toUpper());
    p.setFont(hint);
    p.drawText(hintBox(i), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, sections_[i].hint);
  }
  QColor rule = colors.onSurface;
  rule.setAlphaF(0.12);
  p.setPen(QPen(rule, 1));
  // Half of the 17 gap above the first row. Row tops are whole numbers, so y ends in .5 and the
  // 1-wide line fills one pixel row instead of blurring over two. It reads the geometry set by
  // layoutChildren and needs rows_ to hold at least one row.
  const double y = rows_.front()->geometry().top() - 8.5;
  p.drawLine(QPointF(14, y), QPointF(width() - 14, y));
}
