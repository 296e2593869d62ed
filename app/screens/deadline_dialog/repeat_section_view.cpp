// The time-zone row and the repeat row with its overlap notice.
#include <QtGui/QPainter>

#include "base/uncaught.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "ui/controls.h"
#include "ui/theme.h"

using namespace deadline_rows;

namespace {

// The warning that occurrences would overlap, with its two ways out.
class OverlapNotice : public ui::View {
 public:
  OverlapNotice(DeadlineDialog& dialog, const std::pair<int, int>& overlap, QWidget* parent = nullptr)
      : ui::View(parent) {
    const DeadlineDialogState& s = dialog.state();
    text_ = new TextLine(s._overlapNotice(overlap), 12.5, TextLine::Tone::body, this);
    text_->setObjectName(QStringLiteral("overlap-notice"));
    repair_ = new ui::Button(ui::Button::Variant::Outlined, s.overlapRepairLabel(), {}, this);
    repair_->setAccessibleName(s.overlapRepairLabel());
    // The two buttons resolve the overlap in opposite ways: this one keeps the repeat and changes
    // the schedule through _repeatUntilEnd(), the other gives up repeating through dontRepeat().
    repair_->onPressed = [&dialog] { dialog.update([](DeadlineDialogState& st) { st._repeatUntilEnd(); }); };
    keepOne_ =
        new ui::Button(ui::Button::Variant::Text, QStringLiteral("Don't repeat — keep one event"), {}, this);
    keepOne_->setAccessibleName(QStringLiteral("Don't repeat — keep one event"));
    keepOne_->onPressed = [&dialog] { dialog.update([](DeadlineDialogState& st) { st.dontRepeat(); }); };
  }
  bool hasHeightForWidth() const override { return true; }
  // Must wrap the text at the same inner width as layoutChildren(), or the buttons would not fit
  // below it. A text height of 34 gives 34 + 80 + 24 = 138; the buttons then take 46 to 82 and 86
  // to 122.
  int heightForWidth(int width) const override {
    return text_->heightFor(width - 2 * kPad - 24) + 2 * 40 + 24;
  }
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }

 protected:
  void layoutChildren() override {
    const int inner = width() - 2 * kPad - 24;
    const int h = text_->heightFor(inner);
    text_->setGeometry(kPad + 12, 10, inner, h);
    // A button keeps its natural width but is cut to the text column on a narrow card.
    repair_->setGeometry(kPad + 12, 12 + h, std::min(inner, repair_->sizeHint().width()), 36);
    keepOne_->setGeometry(kPad + 12, 52 + h, std::min(inner, keepOne_->sizeHint().width()), 36);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(ui::Theme::of(this).colors.error, 0.14));
    // The tinted box is inset by kPad at the sides, and the 12 that is added to kPad in
    // layoutChildren() is the space between its edge and the content.
    p.drawRoundedRect(QRectF(rect()).adjusted(kPad, 2, -kPad, -2), 10, 10);
  }

 private:
  TextLine* text_;
  ui::Button* repair_;
  ui::Button* keepOne_;
};

}  // namespace

namespace deadline_dialog {

void addTimeZoneRow(DeadlineDialog& dialog, SectionCard* card) {
  auto* row = new Row(icons::globe);
  row->setObjectName(QStringLiteral("time-zone"));
  // The accessible name is read back from the text line, so both show the same zone text.
  auto* text =
      row->add(new TextLine(dialog.state().timeZoneRowText(), 14, TextLine::Tone::body, nullptr, 1), true);
  row->setAccessibleName(text->text());
  row->setToolTip(QStringLiteral("Time zone"));
  row->setCursor(Qt::PointingHandCursor);
  row->onPressed = [&dialog] { uncaught::launch(dialog._pickTimeZone()); };
  card->add(row);
}

void addRepeatSection(DeadlineDialog& dialog, SectionCard* card) {
  const DeadlineDialogState& s = dialog.state();
  const QList<std::pair<QString, QString>> items = s.repeatItems();
  QStringList texts;
  // Stays 0 when no item matches the state's value, so the menu then shows its first entry.
  qsizetype selected = 0;
  for (qsizetype i = 0; i < items.size(); ++i) {
    texts.push_back(items[i].second);
    if (items[i].first == s.repeatSelected()) selected = i;
  }
  auto* row = new Row(icons::repeat);
  auto* menu = row->add(new ui::DropDown(texts), true);
  menu->setObjectName(QStringLiteral("repeat"));
  menu->setAccessibleName(QStringLiteral("Repeat"));
  // Set before onChanged is assigned, so showing the present choice cannot start _pickRepeat().
  menu->setCurrentIndex(int(selected));
  // The items are copied into the handler because it runs after this function has returned. The
  // menu reports an index, which is turned back into the repeat value here; an index outside the
  // list is ignored.
  menu->onChanged = [&dialog, items](int index) {
    if (index < 0 || index >= items.size()) return;
    uncaught::launch(dialog._pickRepeat(items[index].first));
  };
  card->add(row);
  // The overlap notice takes precedence: the hint about every occurrence appears only when there
  // is no overlap.
  if (const auto overlap = s._overlap()) {
    card->add(new OverlapNotice(dialog, *overlap));
  } else if (s.showsEveryOccurrenceHint()) {
    auto* hint = new Row(std::nullopt);
    hint->rowHeight = 26;
    hint->add(new TextLine(QStringLiteral("Changes apply to every occurrence."), 12, TextLine::Tone::muted,
                           nullptr, 1),
              true);
    card->add(hint);
  }
}

}  // namespace deadline_dialog
