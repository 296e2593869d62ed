/*
 * Edits a deck's rating levels on a working copy and gives back whole settings only on "Save". The
 * dialog's list of levels is the one source: each card is built from an entry, sends edits back by
 * index through _set or _remove, and is replaced by rebuildTiers when days, seen or the list
 * changes. Typing a name updates the list without a rebuild. The result leaves the dialog as
 * encoded text, which the awaiting coroutine at the end parses; a close without a value becomes
 * nullopt there.
 */
#include "screens/cards/srs_settings_dialog.h"

#include <QtCore/QDateTime>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <algorithm>

#include "base/clock.h"
#include "screens/cards/deck_settings.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

constexpr int kPad = 20;
constexpr int kTitle = 84;
constexpr int kActions = 60;
// The 34 px over kTier make room for the second stepper row, which only a level of 0 days has.
constexpr int kTierWithSeen = 118;
constexpr int kTier = 84;

// One level's card: the dot, the name field, the remove button and the steppers.
class TierCard : public ui::View {
 public:
  // The index is fixed for the card's life. It stays right because adding, removing and resetting
  // rebuild all the cards, so each new card gets its level's present place.
  TierCard(SrsSettingsDialog* dialog, int index, const Difficulty& level, int count, QWidget* parent)
      : ui::View(parent), level_(level), index_(index), count_(count) {
    // Object names come from the level's key, not its label, so lookups by key and the focus kept
    // across a rebuild still work after a rename.
    setObjectName(QStringLiteral("tier-") + level.key);
    name_ = new QLineEdit(level.label, this);
    name_->setObjectName(QStringLiteral("label-") + level.key);
    name_->setPlaceholderText(QStringLiteral("Rating name"));
    name_->setFrame(false);
    ui::styleEditor(name_, this);
    QObject::connect(name_, &QLineEdit::textEdited, name_, [dialog, index, this](const QString& text) {
      // Keeps the card's own copy in step, since _set makes no new card for a changed label. The
      // nullopt passed to copyWith leaves the days as they are.
      level_.label = text;
      dialog->_set(index, dialog->levels()[index].copyWith(std::nullopt, text));
    });
    const auto button = [this](const QString& glyph, const QString& tip, std::function<void()> action) {
      auto* b = new ui::Button(ui::Button::Variant::Icon, {}, glyph, this);
      b->setToolTip(tip);
      b->setAccessibleName(tip);
      b->onPressed = std::move(action);
      // An empty action means the button has nothing to do, such as "−" at 0 days, and disables
      // it. The test reads b->onPressed because action has already been moved from.
      b->setEnabled(bool(b->onPressed));
      buttons.append(b);
      return b;
    };
    // Built-in levels get no remove button, and remove_ stays null, which the layout checks.
    if (!deck_settings::isBuiltInLevel(level.key))
      remove_ = button(QStringLiteral("✕"), QStringLiteral("Remove this rating"),
                       [dialog, index] { dialog->_remove(index); });
    const auto stepDays = [dialog, index](int direction) {
      // Reads the dialog's entry at the time of the press, so a name typed since the card was made
      // is carried along and not overwritten by the old one.
      const Difficulty& l = dialog->levels()[index];
      dialog->_set(index, l.copyWith(deck_settings::stepScheduleDays(l.days, direction)));
    };
    daysLess_ = button(QStringLiteral("−"), QStringLiteral("Less"),
                       level.days > 0 ? std::function<void()>([=] { stepDays(-1); }) : nullptr);
    daysMore_ =
        button(QStringLiteral("+"), QStringLiteral("More"),
               level.days < deck_settings::kMaxDays ? std::function<void()>([=] { stepDays(+1); }) : nullptr);
    // Times per session matter only for a level that comes back at 0 days. Stepping the days to or
    // from 0 rebuilds the card, so this row comes and goes with it.
    if (level.days == 0) {
      const auto stepSeen = [dialog, index](int d) {
        const Difficulty& l = dialog->levels()[index];
        // Adds the step with no clamp of its own. The range 1 to kMaxSeen holds because the
        // buttons below get no action at its ends.
        dialog->_set(index, l.copyWith(std::nullopt, std::nullopt, l.seen + d));
      };
      seenLess_ = button(QStringLiteral("−"), QStringLiteral("Less"),
                         level.seen > 1 ? std::function<void()>([=] { stepSeen(-1); }) : nullptr);
      seenMore_ = button(
          QStringLiteral("+"), QStringLiteral("More"),
          level.seen < deck_settings::kMaxSeen ? std::function<void()>([=] { stepSeen(+1); }) : nullptr);
    }
  }

  QLineEdit* name() const { return name_; }
  // In order of creation: the remove button if there is one, then the days pair, then the seen
  // pair.
  QList<ui::Pressable*> buttons;
  QString text() const {
    QString t = QStringLiteral("Comes back: ") + deck_settings::comesBackLabel(level_.days);
    if (level_.days == 0) t += QStringLiteral(" · Times per session: ") + QString::number(level_.seen);
    return t;
  }

 protected:
  // Made before the dialog is in its window, the field takes the ink of the dialog's theme once shown.
  void showEvent(QShowEvent* event) override {
    ui::View::showEvent(event);
    ui::styleEditor(name_, this);
  }
  void layoutChildren() override {
    // The field ends short of the remove button: at a width of 440 it is 362 wide and ends at 396,
    // with the button starting at 400. Without the button it runs to 432.
    name_->setGeometry(34, 8, width() - 34 - (remove_ ? 44 : 8), 30);
    if (remove_) remove_->setGeometry(width() - 40, 6, 34, 34);
    daysLess_->setGeometry(12, 46, 30, 30);
    daysMore_->setGeometry(150, 46, 30, 30);
    // Both seen buttons are made together, so testing one is enough.
    if (seenLess_) {
      seenLess_->setGeometry(12, 82, 30, 30);
      seenMore_->setGeometry(150, 82, 30, 30);
    }
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.1), 1));
    p.setBrush(ui::atOpacity(colors.onSurface, 0.03));
    // The half-pixel inset keeps the 1 px outline wholly inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(Qt::NoPen);
    // The colour depends on the level's place and on how many there are, so a change of the list
    // can recolour the other cards too.
    p.setBrush(deck_settings::difficultyColor(index_, count_, colors.primary));
    p.drawEllipse(QPointF(18, 23), 6, 6);
    QFont f = ui::fontOf(this, 13);
    p.setFont(f);
    p.setPen(colors.onSurface);
    // The 108 px box fills the gap between the two buttons, from 42, where "−" ends, to 150, where
    // "+" starts.
    p.drawText(QRectF(42, 46, 108, 30), Qt::AlignCenter, deck_settings::comesBackLabel(level_.days));
    p.setPen(ui::atOpacity(colors.onSurface, 0.6));
    p.drawText(QRectF(190, 46, width() - 200, 30), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Comes back"));
    if (level_.days == 0) {
      p.setPen(colors.onSurface);
      p.drawText(QRectF(42, 82, 108, 30), Qt::AlignCenter, QString::number(level_.seen));
      p.setPen(ui::atOpacity(colors.onSurface, 0.6));
      p.drawText(QRectF(190, 82, width() - 200, 30), Qt::AlignVCenter | Qt::AlignLeft,
                 QStringLiteral("Times per session"));
    }
  }

 private:
  Difficulty level_;
  int index_, count_;
  QLineEdit* name_;
  ui::Pressable* remove_ = nullptr;
  ui::Pressable* daysLess_ = nullptr;
  ui::Pressable* daysMore_ = nullptr;
  ui::Pressable* seenLess_ = nullptr;
  ui::Pressable* seenMore_ = nullptr;
};

ui::Button* actionButton(ui::Button::Variant variant, const QString& label, QWidget* parent) {
  auto* b = new ui::Button(variant, label, {}, parent);
  b->setAccessibleName(label);
  return b;
}

}  // namespace

// The levels are copied from the member, as the parameter has been moved from by then. This relies
// on settings_ being declared before _levels.
SrsSettingsDialog::SrsSettingsDialog(DeckSettings settings, QWidget* parent)
    : ui::PopupCard(parent), settings_(std::move(settings)), _levels(settings_.levels) {
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  content_ = new QWidget;
  scroll_->setContent(content_);
  add_ = actionButton(ui::Button::Variant::Text, QStringLiteral("Add a rating"), content_);
  add_->onPressed = [this] { _addLevel(); };
  resetButton_ = actionButton(ui::Button::Variant::Text, QStringLiteral("Reset"), this);
  resetButton_->onPressed = [this] { _reset(); };
  cancel_ = actionButton(ui::Button::Variant::Text, QStringLiteral("Cancel"), this);
  // Closing with no value is what the awaiting coroutine reads as a cancel.
  cancel_->onPressed = [this] { close(); };
  saveButton_ = actionButton(ui::Button::Variant::Filled, QStringLiteral("Save"), this);
  saveButton_->onPressed = [this] { close(QVariant::fromValue(_save().encode())); };
  // Comes last because it shows, hides and places add_ and asks for a layout, which uses the other
  // buttons.
  rebuildTiers();
}

QSize SrsSettingsDialog::sizeHint() const { return {kWidth + 2 * kPad, 640}; }

// Makes all cards anew from _levels instead of patching them, so indexes, colours, heights and
// stepper limits agree with the list.
void SrsSettingsDialog::rebuildTiers() {
  // Name fields keep their text across a rebuild; a field is focused again after it.
  QWidget* focused = QApplication::focusWidget();
  const QString focusedName = focused ? focused->objectName() : QString();
  // Deletion is put off because a rebuild often starts in a press handler of one of these cards,
  // whose button must live until that handler returns.
  for (QWidget* t : tiers_) t->deleteLater();
  tiers_.clear();
  int y = 0;
  for (int i = 0; i < _levels.size(); ++i) {
    auto* tier = new TierCard(this, i, _levels[i], int(_levels.size()), content_);
    // Cards are stacked with a gap of 10: a first level of 0 days takes 0 to 118, and the next
    // starts at 128.
    const int h = _levels[i].days == 0 ? kTierWithSeen : kTier;
    tier->setGeometry(0, y, kWidth, h);
    // A child added to a parent that is already on screen stays hidden until it is shown.
    tier->show();
    // Only name fields can match, as their object names start with "label-". With no focus the
    // saved name is empty and matches none.
    if (tier->name()->objectName() == focusedName) tier->name()->setFocus();
    tiers_.append(tier);
    y += h + 10;
  }
  add_->setVisible(_levels.size() < deck_settings::kMaxLevels);
  add_->setGeometry(0, y, 160, 36);
  if (add_->isVisible()) y += 40;
  content_->resize(kWidth, y);
  requestLayout();
}

// Gives null for an unknown key. The field belongs to the present card, so ask again after a
// rebuild and don't keep the pointer. The cast holds because only rebuildTiers fills tiers_, with
// TierCards.
QLineEdit* SrsSettingsDialog::nameField(const QString& key) const {
  for (QWidget* t : tiers_)
    if (t->objectName() == QStringLiteral("tier-") + key) return static_cast<TierCard*>(t)->name();
  return nullptr;
}

QList<ui::Pressable*> SrsSettingsDialog::tierButtons(const QString& key) const {
  for (QWidget* t : tiers_)
    if (t->objectName() == QStringLiteral("tier-") + key) return static_cast<TierCard*>(t)->buttons;
  return {};
}

QString SrsSettingsDialog::tierText(const QString& key) const {
  for (QWidget* t : tiers_)
    if (t->objectName() == QStringLiteral("tier-") + key) return static_cast<TierCard*>(t)->text();
  return {};
}

void SrsSettingsDialog::_set(int index, const Difficulty& level) {
  if (index < 0 || index >= _levels.size()) return;
  // Compared before the entry is overwritten. A rebuild on each typed letter would replace the
  // very field being typed in.
  const bool relayout = _levels[index].days != level.days || _levels[index].seen != level.seen;
  _levels[index] = level;
  // Typing a name changes nothing on screen but the field.
  if (relayout) rebuildTiers();
}

// Takes any index in range. Whether a level may be removed is decided earlier, when its card gets
// or doesn't get the button.
void SrsSettingsDialog::_remove(int index) {
  if (index < 0 || index >= _levels.size()) return;
  _levels.removeAt(index);
  rebuildTiers();
}

void SrsSettingsDialog::_addLevel() {
  if (_levels.size() >= deck_settings::kMaxLevels) return;
  // The key is made once from the clock and doesn't follow the name. A new level starts at 1 day,
  // so its card has no seen stepper until the days are stepped down to 0.
  _levels.append(
      {QStringLiteral("custom_") + QString::number(Clock::nowMs()), QStringLiteral("New rating"), 1, 1});
  rebuildTiers();
}

// Replaces only the working list. settings_ is untouched, so "Cancel" after a reset still leaves
// the deck as it was.
void SrsSettingsDialog::_reset() {
  _levels = DeckSettings::defaultLevels();
  rebuildTiers();
}

// Starts from a copy of the settings received, so everything but the levels passes through
// unchanged. A label of only spaces becomes "Untitled", while " Hard " keeps its spaces, as the
// trimmed text is used just for the test.
DeckSettings SrsSettingsDialog::_save() const {
  DeckSettings out = settings_;
  out.levels.clear();
  for (Difficulty level : _levels) {
    if (level.label.trimmed().isEmpty()) level.label = QStringLiteral("Untitled");
    out.levels.append(level);
  }
  return out;
}

void SrsSettingsDialog::layoutChildren() {
  // The list takes what the title and the action row leave: 496 px of a height of 640.
  scroll_->setGeometry(kPad, kTitle, kWidth, height() - kTitle - kActions);
  const int y = height() - kActions + 12;
  // Each button as wide as its label needs.
  const auto widthOf = [](const ui::Button* b) { return std::max(b->sizeHint().width(), 80); };
  resetButton_->setGeometry(kPad, y, widthOf(resetButton_), 36);
  const int save = widthOf(saveButton_), cancel = widthOf(cancel_);
  // Placed from the right edge inwards: at a width of 480 with both buttons 80 wide, "Save" starts
  // at 380 and "Cancel" at 292.
  saveButton_->setGeometry(width() - kPad - save, y, save, 36);
  cancel_->setGeometry(width() - kPad - save - 8 - cancel, y, cancel, 36);
}

void SrsSettingsDialog::paintEvent(QPaintEvent* event) {
  // The base paints first, so the title and text land on top of the card.
  ui::PopupCard::paintEvent(event);
  QPainter p(this);
  const auto& colors = ui::Theme::of(this).colors;
  QFont title = ui::fontOf(this, 20, QFont::DemiBold);
  p.setFont(title);
  p.setPen(colors.onSurface);
  p.drawText(QRectF(kPad, 16, kWidth, 28), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Review schedule"));
  QFont body = ui::fontOf(this, 13);
  p.setFont(body);
  p.setPen(ui::atOpacity(colors.onSurface, 0.65));
  p.drawText(QRectF(kPad, 46, kWidth, 34), Qt::AlignLeft | Qt::TextWordWrap,
             QStringLiteral("When you rate a card while studying, it comes back on the schedule set for that "
                            "rating. Rename ratings or add your own."));
}

namespace deck_settings {

// Gives nullopt when the dialog closes without saving. The settings are taken by value because the
// coroutine outlives the caller's expression, and context is not used here after the wait.
QCoro::Task<std::optional<DeckSettings>> showSrsSettingsDialog(QWidget* context, DeckSettings settings) {
  auto* dialog = new SrsSettingsDialog(std::move(settings));
  const ui::RouteFuture closed = ui::openModalCard(context, dialog);
  const QRect window = context->window()->rect();
  // Leaves at least 16 px to the window's edge on each side: a window 600 high gives a dialog 568
  // high.
  const QSize size = dialog->sizeHint().boundedTo(window.size() - QSize(32, 32));
  dialog->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  const QVariant value = co_await closed;
  if (!value.isValid()) co_return std::nullopt;
  co_return DeckSettings::parse(value.toString());
}

}  // namespace deck_settings
