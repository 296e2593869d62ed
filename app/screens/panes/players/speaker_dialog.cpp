/*
 * Builds the speaker popup, runs it as a coroutine and turns the tap into a SpeakerChoice. ask()
 * shows a card made by speakerCard() and waits; a chip or a finished rename calls choose(), which
 * packs the choice into a QVariant and closes the card, and choiceOf() unpacks it for the caller.
 * Measuring and placing share layoutFlow(), so the hinted height and the real rows agree. Placing
 * also stores the texts and dividers that paintEvent() draws, so layout has to come before
 * painting.
 */
#include "screens/panes/players/speaker_dialog.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>

#include "base/uncaught.h"
#include "screens/panes/pane_popup.h"
#include "screens/panes/text_prompt.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

constexpr double kSpeakerPad = 24;
constexpr double kChipHeight = 32;

// A speaker (dot and name) or "New speaker" (a plus) to choose.
class SpeakerChip : public ui::Pressable {
 public:
  SpeakerChip(QString text, std::optional<QColor> dot, std::function<void()> onTap, QWidget* parent)
      : Pressable(parent), text_(std::move(text)), dot_(dot), onTap_(std::move(onTap)) {
    setAccessibleName(text_);
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(ui::Theme::of(this).text.labelLarge.font());
    // 12 before the mark, 14 from the mark's left edge to the text, 12 after: a text 50 wide makes
    // a chip 88 wide. paintEvent() starts the text at 26 and gives it width() - 38, so these
    // numbers change together.
    return {metrics.horizontalAdvance(text_) + 12 + 14 + 12, int(kChipHeight)};
  }

 protected:
  void activate() override {
    if (onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.colors.onSurface;
    fill.setAlphaF(0.06f + 0.08f * float(stateLayer()));
    p.setPen(QPen(theme.colors.outlineVariant, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kChipHeight / 2, kChipHeight / 2);
    const QRectF mark(12, height() / 2.0 - 4, 8, 8);
    if (dot_) {
      p.setPen(Qt::NoPen);
      p.setBrush(*dot_);
      p.drawEllipse(mark);
    } else {
      p.setPen(QPen(theme.colors.onSurface, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(mark.center().x(), mark.top() - 1), QPointF(mark.center().x(), mark.bottom() + 1));
      p.drawLine(QPointF(mark.left() - 1, mark.center().y()), QPointF(mark.right() + 1, mark.center().y()));
    }
    p.setPen(theme.colors.onSurface);
    p.setFont(theme.text.labelLarge.font());
    p.drawText(QRectF(26, 0, width() - 26 - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
  std::optional<QColor> dot_;
  std::function<void()> onTap_;
};

// The rename row: its title over a subtitle.
class RenameRow : public ui::Pressable {
 public:
  RenameRow(std::function<void()> onTap, QWidget* parent) : Pressable(parent), onTap_(std::move(onTap)) {
    setAccessibleName(QStringLiteral("Rename…"));
  }

 protected:
  void activate() override {
    if (onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    if (stateLayer() > 0) {
      QColor layer = theme.colors.onSurface;
      layer.setAlphaF(0.08f * float(stateLayer()));
      p.fillRect(rect(), layer);
    }
    p.setPen(theme.colors.onSurface);
    p.setFont(theme.text.bodyLarge.font());
    p.drawText(QRectF(0, 4, width(), 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Rename…"));
    p.setPen(theme.colors.onSurfaceVariant);
    p.setFont(theme.text.bodySmall.font());
    p.drawText(QRectF(0, 26, width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Changes the name everywhere"));
  }

 private:
  std::function<void()> onTap_;
};

// An optional goes in only when set, since choiceOf() tells set from unset by whether the key is
// there: a move to speaker 3 becomes moveTo = 3 and newSpeaker = false, with no mergeInto or
// rename.
QVariant choiceValue(const SpeakerChoice& choice) {
  QVariantMap map;
  if (choice.mergeInto) map.insert(QStringLiteral("mergeInto"), *choice.mergeInto);
  if (choice.moveTo) map.insert(QStringLiteral("moveTo"), *choice.moveTo);
  map.insert(QStringLiteral("newSpeaker"), choice.newSpeaker);
  if (choice.rename) map.insert(QStringLiteral("rename"), *choice.rename);
  return map;
}

// Reverses choiceValue(), so the keys must match on both sides. The contains() tests matter
// because toInt() on a missing value gives 0, which would pass for a speaker number.
SpeakerChoice choiceOf(const QVariantMap& map) {
  SpeakerChoice choice;
  if (map.contains(QStringLiteral("mergeInto")))
    choice.mergeInto = map.value(QStringLiteral("mergeInto")).toInt();
  if (map.contains(QStringLiteral("moveTo"))) choice.moveTo = map.value(QStringLiteral("moveTo")).toInt();
  choice.newSpeaker = map.value(QStringLiteral("newSpeaker")).toBool();
  if (map.contains(QStringLiteral("rename"))) choice.rename = map.value(QStringLiteral("rename")).toString();
  return choice;
}

std::function<ui::PopupCard*()> speakerCard(const Transcript& transcript, int speaker, int sentences,
                                            bool single) {
  return [transcript, speaker, sentences, single] {
    return new SpeakerDialog(transcript, speaker, sentences, single);
  };
}

}  // namespace

SpeakerDialog::SpeakerDialog(const Transcript& transcript, int speaker, int sentences, bool single,
                             QWidget* parent)
    : PopupCard(parent), transcript_(transcript), speaker_(speaker), sentences_(sentences), single_(single) {
  for (const int s : transcript_.speakers())
    if (s != speaker_) others_.push_back(s);
  // Renaming concerns the speaker as a whole, so one sentence doesn't offer it. renameRow_ then
  // stays null, and layoutFlow() must test single_ before using it.
  if (!single_) renameRow_ = new RenameRow([this] { uncaught::launch(_rename()); }, this);
  for (const int other : others_) {
    // SpeakerChoice is filled by position: mergeInto, moveTo, newSpeaker, rename. Here the second
    // slot is set, in the merge chips below the first; swapping them would turn a move into a
    // merge. The lambda copies other, which ends with the loop pass.
    moveChips_.push_back(new SpeakerChip(
        transcript_.speakerName(other), speaker_dialog::speakerColor(other),
        [this, other] {
          choose(SpeakerChoice{{}, other, false, {}});
        },
        this));
  }
  moveChips_.push_back(new SpeakerChip(
      QStringLiteral("New speaker"), std::nullopt,
      [this] {
        choose(SpeakerChoice{{}, {}, true, {}});
      },
      this));
  if (!single_)
    for (const int other : others_)
      mergeChips_.push_back(new SpeakerChip(
          transcript_.speakerName(other), speaker_dialog::speakerColor(other),
          [this, other] {
            choose(SpeakerChoice{other, {}, false, {}});
          },
          this));
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  cancel_->onPressed = [this] { close(); };
}

void SpeakerDialog::choose(const SpeakerChoice& choice) { close(choiceValue(choice)); }

QCoro::Task<> SpeakerDialog::_rename() {
  // The card can be destroyed while the prompt is open, and a coroutine doesn't keep its object
  // alive. The QPointer turns null in that case and is tested before any member is used again.
  const QPointer<SpeakerDialog> self(this);
  const auto stored = transcript_.names.find(speaker_);
  // Only a stored name is put in the field. A speaker without one starts with an empty field, and
  // the hint shows "Speaker 3", say, instead.
  const QString initial = stored != transcript_.names.end() ? stored->second : QString();
  auto asking =
      pane_popup::promptTrimmed(this, TextPromptOptions{.title = QStringLiteral("Rename speaker"),
                                                        .hint = QStringLiteral("Speaker %1").arg(speaker_),
                                                        .initial = initial,
                                                        .confirm = QStringLiteral("Rename"),
                                                        .caption = transcript_.speakerName(speaker_),
                                                        .multiline = false,
                                                        .deleteLabel = std::nullopt,
                                                        .width = 460});
  const std::optional<QString> name = co_await asking;
  // Without a name the dialog stays open for another choice.
  if (!self || !name) co_return;
  self->choose(
      SpeakerChoice{.mergeInto = std::nullopt, .moveTo = std::nullopt, .newSpeaker = false, .rename = *name});
}

QSize SpeakerDialog::sizeHint() const {
  // layoutFlow() writes to members and children only when place is true, so measuring from a const
  // method changes nothing.
  return {kWidth, int(const_cast<SpeakerDialog*>(this)->layoutFlow(kWidth, false))};
}

// Lays the rows from the top, placing the children when asked; gives the height.
double SpeakerDialog::layoutFlow(double width, bool place) {
  std::vector<Line> lines;
  std::vector<double> dividers;
  // y runs down the card, each block adding its height and gap. For a paragraph: title at 24,
  // count line at 56, rename row at 80, divider at 132, caption at 144, chips from 170. For one
  // sentence the caption follows the title at 56 and the chips start at 82.
  double y = kSpeakerPad;
  const double inner = width - 2 * kSpeakerPad;
  lines.push_back(
      Line{single_ ? QStringLiteral("Who said this?") : transcript_.speakerName(speaker_), y, true});
  y += 32;
  if (!single_) {
    lines.push_back(Line{speaker_dialog::countLine(transcript_, speaker_), y, false});
    y += 24;
    if (place) renameRow_->setGeometry(QRectF(kSpeakerPad, y, inner, 48).toRect());
    y += 52;
    dividers.push_back(y);
    y += 12;
  }
  auto flowChips = [&](const std::vector<QWidget*>& chips) {
    double x = kSpeakerPad;
    for (QWidget* chip : chips) {
      const QSize hint = chip->sizeHint();
      // The first test keeps the first chip of a row from wrapping, so a chip wider than the card
      // is cut to inner instead of leaving an empty row. At width 400 the limit is 376: chips of
      // 150, 120 and 100 start at 24 and 182, and the third, which would end at 410, goes to 24 on
      // the next row, 40 lower.
      if (x > kSpeakerPad && x + hint.width() > width - kSpeakerPad) {
        x = kSpeakerPad;
        y += kChipHeight + 8;
      }
      if (place) chip->setGeometry(QRectF(x, y, std::min<double>(hint.width(), inner), kChipHeight).toRect());
      x += hint.width() + 8;
    }
    // Moves past the last row, and does so for an empty list too, so the merge part is skipped as
    // a whole when it has no chips.
    y += kChipHeight + 12;
  };
  lines.push_back(Line{speaker_dialog::caption(sentences_, single_), y, false});
  y += 26;
  flowChips(moveChips_);
  if (!mergeChips_.empty()) {
    dividers.push_back(y);
    y += 12;
    lines.push_back(Line{QStringLiteral("Same person as… (merges all ") + transcript_.speakerName(speaker_) +
                             QStringLiteral("'s sentences)"),
                         y, false});
    y += 26;
    flowChips(mergeChips_);
  }
  const QSize cancel = cancel_->sizeHint();
  if (place)
    cancel_->setGeometry(QRectF(width - 16 - cancel.width(), y, cancel.width(), cancel.height()).toRect());
  // Measuring leaves what is drawn alone.
  if (place) {
    lines_ = std::move(lines);
    dividers_ = std::move(dividers);
  }
  return y + cancel.height() + 12;
}

void SpeakerDialog::layoutChildren() { layoutFlow(width(), true); }

void SpeakerDialog::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (const Line& line : lines_) {
    double left = kSpeakerPad;
    if (line.title) {
      p.setPen(Qt::NoPen);
      p.setBrush(speaker_dialog::speakerColor(speaker_));
      p.drawEllipse(QRectF(left, line.top + 12, 8, 8));
      left += 16;
      p.setFont(theme.text.titleLarge.font());
    } else {
      p.setFont(theme.text.bodyMedium.font());
    }
    p.setPen(line.title ? theme.colors.onSurface : theme.colors.onSurfaceVariant);
    p.drawText(QRectF(left, line.top, width() - kSpeakerPad - left, line.title ? 32 : 22),
               Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(line.text, Qt::ElideRight, int(width() - kSpeakerPad - left)));
  }
  for (const double y : dividers_)
    p.fillRect(QRectF(kSpeakerPad, y, width() - 2 * kSpeakerPad, 1), theme.divider);
}

namespace speaker_dialog {

QColor speakerColor(int speaker) {
  static const QColor colours[] = {QColor(0x3B82F6), QColor(0xF97316), QColor(0x10B981), QColor(0xA855F7),
                                   QColor(0xEF4444), QColor(0x14B8A6), QColor(0xEAB308), QColor(0xEC4899)};
  // In C++ the remainder of a negative number is negative, so 8 is added before the second modulo:
  // speaker 0 gives -1, then 7, a valid index. Speakers 1 and 9 both give 0 and share a colour.
  const int index = ((speaker - 1) % 8 + 8) % 8;
  return colours[index];
}

QString countLine(const Transcript& transcript, int speaker) {
  int count = 0;
  for (const TranscriptSegment& s : transcript.segments)
    if (s.speaker == speaker) ++count;
  return QString::number(count) + (count == 1 ? QStringLiteral(" sentence") : QStringLiteral(" sentences")) +
         QStringLiteral(" in this transcript");
}

QString caption(int sentences, bool single) {
  if (single) return QStringLiteral("This sentence was said by");
  if (sentences == 1) return QStringLiteral("This paragraph was said by");
  return QStringLiteral("This paragraph (") + QString::number(sentences) +
         QStringLiteral(" sentences) was said by");
}

// transcript is taken by value, so the coroutine holds its own copy while it waits for the popup;
// a reference could dangle by then.
QCoro::Task<std::optional<SpeakerChoice>> ask(QWidget* context, Transcript transcript, int speaker,
                                              int sentences, bool single) {
  const auto card = speakerCard(transcript, speaker, sentences, single);
  const QVariant answer = co_await pane_popup::show(context, card);
  // Closing without choose(), as Cancel does, leaves no valid answer.
  if (!answer.isValid()) co_return std::nullopt;
  co_return choiceOf(answer.toMap());
}

}  // namespace speaker_dialog
