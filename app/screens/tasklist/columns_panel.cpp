/*
 * Shows the list's columns on a card and turns presses, drags and menu choices into calls of the
 * config's callbacks. The columns themselves aren't kept here: rebuild() deletes the content's
 * widgets and makes them again from the config, so a change shows after the next rebuild. Because
 * that deletes the very widget that reported the action, the handlers of drops, renames, hide
 * buttons, tiles and the switch post their work to the event loop. Steps that wait in a coroutine
 * check alive_ before they touch the panel again. The key being renamed and the flash live in the
 * panel and so outlast a rebuild.
 */
#include "screens/tasklist/columns_panel.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "screens/tasklist/column_dialog_parts.h"
#include "screens/tasklist/column_dialogs_model.h"
#include "ui/controls.h"
#include "ui/pointer_event.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

constexpr int kPanelPad = 14;
constexpr int kPanelTitleH = 52;
constexpr int kRenamePriority = 200;

// The grip of a row: a press starts the drag at once; the release reports how far it went.
class DragHandle : public ui::View {
 public:
  explicit DragHandle(QWidget* parent) : ui::View(parent) { setCursor(Qt::OpenHandCursor); }
  std::function<void(double dy)> onMove;
  std::function<void(double dy)> onDrop;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::variantInk(ui::Theme::of(this).colors));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c)
        p.drawEllipse(QPointF(width() / 2.0 - 3 + c * 6, height() / 2.0 - 6 + r * 6), 1.6, 1.6);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // Measured on the screen and not in the grip, because the grip moves with the row it drags and
    // its own coordinates would shift under the pointer.
    down_ = event->globalPosition().y();
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Reports the whole travel since the press, not the step since the last move.
    if (dragging_ && onMove) onMove(event->globalPosition().y() - down_);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release without a left press before it, such as a right click's, reports nothing.
    if (!dragging_) return;
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    const double dy = event->globalPosition().y() - down_;
    if (onDrop) onDrop(dy);
  }

 private:
  double down_ = 0;
  bool dragging_ = false;
};

// A square tinted badge with the symbol of an accounting column or the kind glyph.
class KindBadge : public ui::View {
 public:
  KindBadge(QString text, double size, QWidget* parent)
      : ui::View(parent), text_(std::move(text)), size_(size) {
    // Presses on the badge go through to the row beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    const QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(colors.primary, 0.14));
    p.drawRoundedRect(box, size_ * 0.3, size_ * 0.3);
    QFont f = ui::fontOf(this, int(size_ * 0.45), QFont::Bold);
    // Scaled down to fit one line.
    const double w = QFontMetricsF(f).horizontalAdvance(text_);
    // In a badge of 32 the text starts at 14 pixels and has 26 to fit in. A text 40 wide gets 14.4
    // * 26 / 40, cut to 9. Below 7 it shrinks no further.
    if (w > size_ - 6) f.setPixelSize(std::max(7, int(size_ * 0.45 * (size_ - 6) / w)));
    p.setFont(column_dialogs::glyphFont(text_, f, size_ * 0.53));
    p.setPen(colors.primary);
    p.drawText(box, Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  double size_;
};

// A shown column's row; the tinted one shows the primary colour at 14 % times the tint's value.
class PanelRow : public ui::View {
 public:
  // The tint is borrowed from the panel and null for a row that isn't flashed, which then paints
  // nothing.
  PanelRow(ui::AnimationController* tint, QWidget* parent) : ui::View(parent), tint_(tint) {
    if (tint_) watch(*tint_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!tint_ || tint_->value() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(ui::Theme::of(this).colors.primary, 0.14 * tint_->value()));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }

 private:
  ui::AnimationController* tint_;
};

}  // namespace

ColumnsPanel::ColumnsPanel(ColumnsPanelConfig config, QWidget* parent)
    : ui::PopupCard(parent, &ui::Theme::bottomSheet), config_(std::move(config)) {
  close_ = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("×"), this);
  close_->setToolTip(QStringLiteral("Close"));
  close_->setAccessibleName(QStringLiteral("Close"));
  close_->onPressed = [this] { close(); };
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  // The wheel scrolls; a mouse drag is the handles' and the fields' own.
  scroll_->setDragDevices({ui::PointerDevice::Touch});
  content_ = new QWidget;
  scroll_->setContent(content_);
  // The layer's step keeps the typed name instead of dropping it. The column is looked up again,
  // since it may have gone from the list since the rename began.
  renameLayer_ = new EscapeLayer(
      this, kRenamePriority, QStringLiteral("column rename"),
      [this] {
        if (_renaming && renameField_)
          if (const auto col = columnOf(*_renaming)) _commitRename(*col, renameField_->text());
      },
      true);
  _flashTimer.setCallback([this] { _flashRow(std::nullopt); });
  // Comes last because it fills content_ and switches renameLayer_, which must both exist by then.
  rebuild();
}

// Waiting coroutines hold their own share of the flag, so they can still read it after the panel
// is gone and stop there.
ColumnsPanel::~ColumnsPanel() {
  *alive_ = false;
  _flashTimer.stop();
}

QSize ColumnsPanel::sizeHint() const { return {kWidth + 2 * kPanelPad, 640}; }

// Searches the hidden columns too and returns a copy, which stays valid when the list changes.
// None when the column no longer exists.
std::optional<ColDef> ColumnsPanel::columnOf(const QString& key) const {
  for (const ColDef& col : config_.allColumns())
    if (col.key == key) return col;
  return std::nullopt;
}

// The pointer is good until the next rebuild, which deletes the tiles.
PlateButton* ColumnsPanel::tile(const QString& label) const {
  for (PlateButton* t : tiles_)
    if (t->label == label) return t;
  return nullptr;
}

QString ColumnsPanel::hint() const { return hint_ ? hint_->text() : QString(); }

QStringList ColumnsPanel::rowNames() const {
  QStringList out;
  for (const ColDef& col : config_.shownColumns()) out.push_back(config_.displayName(col));
  return out;
}

// The callback runs before the rebuild, so that the new row reads the new name. The text is passed
// on as typed, even when empty. The rebuild deletes the name field, so a handler of the field's
// own signals must post this call.
void ColumnsPanel::_commitRename(const ColDef& col, const QString& text) {
  if (config_.onRename) config_.onRename(col, text);
  _renaming.reset();
  rebuild();
}

// Needs no rebuild of its own: _flashRow() does one, and by then the column is among the shown
// ones and has a row to flash.
void ColumnsPanel::_show(const ColDef& col) {
  if (config_.setShown) config_.setShown(col, true);
  _flashRow(col.key);
}

QCoro::Task<> ColumnsPanel::_create(QString kind) {
  const QString k = kind;
  if (!config_.onCreate) co_return;
  // Taken before the wait, because afterwards even reading alive_ through this would be wrong if
  // the panel had been closed.
  const std::shared_ptr<bool> alive = alive_;
  auto created = config_.onCreate(k);
  const std::optional<QString> key = co_await created;
  if (!*alive) co_return;
  // A cancelled creation gives no key; the call then ends a running flash and rebuilds.
  _flashRow(key);
}

// With a key, starts that row's flash and the timer that ends it; without one, lets the tint fade.
void ColumnsPanel::_flashRow(const std::optional<QString>& key) {
  _flashTimer.stop();
  _flashKey = key;
  // The row's tint eases in, stays and eases out; a flash of another row starts from none.
  if (key && key != tintKey_) flashTint_.setValue(0);
  // Kept when the flash ends, so that makeRow() still hands the tint to the same row while it
  // eases out. It must be set before the rebuild, which compares it with each row's key.
  if (key) tintKey_ = key;
  flashTint_.animateTo(key ? 1 : 0, kFlashTintMs, ui::curves::easeOut);
  rebuild();
  if (key) _flashTimer.start(kFlashMs);
}

void ColumnsPanel::_menuAction(const ColDef& col, const QString& action) {
  const std::shared_ptr<bool> alive = alive_;
  if (action == u"rename") {
    // The rebuild makes the name field in this row, so the key is set first and the field is
    // filled afterwards. The field starts with the column's own label, which may be empty, not
    // with its display name. A column without a row gets no field, hence the check.
    _renaming = col.key;
    rebuild();
    if (renameField_) {
      renameField_->setText(col.label);
      renameField_->selectAll();
      renameField_->setFocus();
    }
  } else if (action == u"format" && config_.onFormat) {
    // The panel, the flag and the column are parameters, not captures: a coroutine's parameters
    // are copied into its frame, while captures would die with the temporary lambda at its first
    // wait.
    uncaught::launch([](ColumnsPanel* self, std::shared_ptr<bool> live, ColDef c) -> QCoro::Task<> {
      auto format = self->config_.onFormat(c);
      co_await format;
      if (*live) self->rebuild();
    }(this, alive, col));
  } else if (action == u"delete" && config_.onDelete) {
    // Built like the format step, with no captures. The rebuild follows whether or not the user
    // went through with the deletion.
    uncaught::launch([](ColumnsPanel* self, std::shared_ptr<bool> live, ColDef c) -> QCoro::Task<> {
      auto removal = self->config_.onDelete(c);
      co_await removal;
      if (*live) self->rebuild();
    }(this, alive, col));
  }
}

// The column's place is looked up at the drop, since the list may have changed during the drag.
// With four columns, one at index 1 dropped five rows down gives 6, clamped to 3. A column no
// longer shown is left alone.
void ColumnsPanel::_dragEnded(const QString& key, int rows) {
  const QList<ColDef> shown = config_.shownColumns();
  const auto it = std::ranges::find(shown, key, &ColDef::key);
  if (it == shown.end()) return;
  const int from = int(it - shown.begin());
  const int to = std::clamp(from + rows, 0, int(shown.size()) - 1);
  if (to != from && config_.onReorder) config_.onReorder(from, to);
  // Runs even when the order stays the same, because the dragged row still lies where it was let
  // go.
  rebuild();
}

// Builds a row for the column and enters its parts in the maps by key. The caller places the row
// at index * kRowH, and the drag counts on that place.
QWidget* ColumnsPanel::makeRow(const ColDef& col, int index, QWidget* parent) {
  auto* row = new PanelRow(tintKey_ == col.key ? &flashTint_ : nullptr, parent);
  row->setObjectName(QStringLiteral("column-") + col.key);
  const int w = kWidth - 12;
  auto* grip = new DragHandle(row);
  grip->setGeometry(0, 0, 28, kRowH);
  grip->setToolTip(QStringLiteral("Drag to reorder"));
  const QString key = col.key;
  QPointer<QWidget> rowPtr(row);
  const int top = index * kRowH;
  // The row's place comes from its resting top plus the whole travel. Adding the travel to its
  // current place would count earlier moves again. Raising it keeps it above the rows it passes.
  grip->onMove = [rowPtr, top](double dy) {
    if (rowPtr) {
      rowPtr->move(rowPtr->x(), int(top + dy));
      rowPtr->raise();
    }
  };
  grip->onDrop = [this, key](double dy) {
    // Rounds to the nearest row: a travel of 1.6 rows moves the column by 2, one of 0.4 by none.
    const int rows = int(std::lround(dy / kRowH));
    // Posted because the rebuild deletes the grip, which is still inside its release handler here.
    // With the panel as context, Qt drops the call if the panel is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, key, rows] { _dragEnded(key, rows); }, Qt::QueuedConnection);
  };
  handles_.insert(key, grip);
  const QString symbol = config_.symbolOf ? config_.symbolOf(col.key) : QString();
  // An accounting column without a symbol falls back to its kind's glyph, like the other kinds.
  const QString badgeText = col.type == u"number" && !symbol.isEmpty()
                                ? symbol
                                : column_dialogs::kindGlyph(column_dialogs::colKindIcon(col.key, col.type));
  auto* badge = new KindBadge(badgeText, 32, row);
  badge->setGeometry(30, (kRowH - 36) / 2, 36, 36);
  // While renamed, the row has the field in place of its title, caption, hide button and menu, so
  // those two buttons aren't in the maps.
  const bool renaming = _renaming == col.key;
  if (renaming) {
    renameField_ = new QLineEdit(row);
    renameField_->setFrame(false);
    renameField_->setAccessibleName(QStringLiteral("Column name"));
    ui::styleEditor(renameField_, this);
    renameField_->setGeometry(74, 10, w - 80, kRowH - 20);
    QPointer<QLineEdit> field(renameField_);
    // Return emits both returnPressed and editingFinished. The first clears _renaming below, so
    // the second stops at the check and the name is committed once. Text and column are copied
    // now, as the field may be gone when the posted call runs.
    const auto commit = [this, key, field] {
      if (!_renaming || *_renaming != key || !field) return;
      const QString text = field->text();
      const auto c = columnOf(key);
      QMetaObject::invokeMethod(
          this,
          [this, c, text] {
            if (c) _commitRename(*c, text);
          },
          Qt::QueuedConnection);
      _renaming.reset();
    };
    QObject::connect(renameField_, &QLineEdit::returnPressed, this, commit);
    QObject::connect(renameField_, &QLineEdit::editingFinished, this, commit);
  } else {
    const QString name = config_.displayName(col);
    auto* title =
        new DialogText(name, 15, QFont::Medium,
                       col.label.isEmpty() ? DialogText::Role::Muted : DialogText::Role::Plain, row);
    title->setGeometry(74, 7, w - 74 - 80, 20);
    const int decimals = config_.decimalsOf ? config_.decimalsOf(col.key) : 2;
    auto* cap = new DialogText(column_dialogs::caption(col, symbol, decimals), 12, QFont::Normal,
                               DialogText::Role::Muted, row);
    cap->setGeometry(74, 27, w - 74 - 80, 18);
    auto* hide = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("◉"), row);
    hide->setGeometry(w - 78, (kRowH - 36) / 2, 36, 36);
    // The title's button is disabled and gets no handler, so this panel can't hide that column.
    if (col.key == u"title") {
      hide->setEnabled(false);
      hide->setToolTip(QStringLiteral("The Task column is always shown"));
      hide->setAccessibleName(QStringLiteral("The Task column is always shown"));
    } else {
      hide->setToolTip(QStringLiteral("Hide column"));
      hide->setAccessibleName(QStringLiteral("Hide column"));
      // Posted, since the rebuild deletes the button being pressed.
      hide->onPressed = [this, col] {
        QMetaObject::invokeMethod(
            this,
            [this, col] {
              if (config_.setShown) config_.setShown(col, false);
              rebuild();
            },
            Qt::QueuedConnection);
      };
    }
    hideButtons_.insert(key, hide);
    auto* menu = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("⋯"), row);
    menu->setGeometry(w - 40, (kRowH - 36) / 2, 36, 36);
    menu->setToolTip(QStringLiteral("Column options"));
    menu->setAccessibleName(QStringLiteral("Column options"));
    QPointer<ui::Button> anchor(menu);
    // The two lists run in parallel, so an item and its action must be added together. A custom
    // text column has Rename and Delete column, and index 1 gives "delete". An accounting column
    // changes its name in the format dialog, so it has no Rename.
    menu->onPressed = [this, col, anchor] {
      QStringList items;
      QStringList actions;
      if (col.type == u"number") {
        items << QStringLiteral("Name & format…");
        actions << QStringLiteral("format");
      } else {
        items << QStringLiteral("Rename");
        actions << QStringLiteral("rename");
      }
      if (col.custom) {
        items << QStringLiteral("Delete column");
        actions << QStringLiteral("delete");
      }
      if (!anchor) return;
      const std::shared_ptr<bool> alive = alive_;
      // The parameters are copied into the coroutine and outlast a rebuild that deletes the menu
      // button while the menu is open.
      uncaught::launch([](ColumnsPanel* self, std::shared_ptr<bool> live, QPointer<ui::Button> at, ColDef c,
                          QStringList items, QStringList actions) -> QCoro::Task<> {
        const ui::RouteFuture chosen = ui::showMenu(at, items);
        const QVariant index = co_await chosen;
        // The flag is tested first, since the panel may have been closed meanwhile. An invalid
        // index counts as no choice.
        if (!*live || !index.isValid()) co_return;
        const int i = index.toInt();
        if (i >= 0 && i < actions.size()) self->_menuAction(c, actions[i]);
      }(this, alive, anchor, col, items, actions));
    };
    menuButtons_.insert(key, menu);
  }
  return row;
}

// Deletes what the last build made, then lays the content out from top to bottom, with y as the
// top of the next part.
void ColumnsPanel::rebuild() {
  // Rows and their buttons aren't in built_; they go with the card that is their parent. The maps
  // and pointers below would dangle if they weren't emptied with them.
  qDeleteAll(built_);
  built_.clear();
  rows_.clear();
  hideButtons_.clear();
  menuButtons_.clear();
  handles_.clear();
  tiles_.clear();
  renameField_ = nullptr;
  switch_ = nullptr;
  hint_ = nullptr;
  const QList<ColDef> all = config_.allColumns();
  const QList<ColDef> shown = config_.shownColumns();
  const int w = kWidth;
  int y = 0;
  // Adds a heading and moves y past it. The hint shares the heading's line, aligned right.
  const auto heading = [&](const QString& text, const QString& hint = {}) {
    auto* h = new DialogText(text, 11, QFont::Bold, DialogText::Role::Muted, content_);
    h->setGeometry(4, y, w - 8, 22);
    built_.push_back(h);
    if (!hint.isEmpty()) {
      hint_ = new DialogText(hint, 11, QFont::Normal, DialogText::Role::Muted, content_);
      hint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      hint_->setGeometry(4, y, w - 8, 22);
      built_.push_back(hint_);
    }
    y += 26;
  };
  // Fewer than two columns can't be reordered, so the hint is left out then.
  heading(QStringLiteral("IN THIS LIST"), shown.size() >= 2 ? QStringLiteral("Drag to reorder") : QString());
  auto* card = new QWidget(content_);
  built_.push_back(card);
  if (shown.isEmpty()) {
    auto* empty = new DialogText(QStringLiteral("No columns shown — add one below."), 13, QFont::Normal,
                                 DialogText::Role::Muted, card);
    empty->setGeometry(12, 0, w - 24, kRowH);
    card->setGeometry(0, y, w, kRowH);
    y += kRowH + 12;
  } else {
    for (int i = 0; i < shown.size(); ++i) {
      QWidget* row = makeRow(shown[i], i, card);
      // Must match the top that makeRow() works out from the same index, or the row would jump
      // when a drag begins.
      row->setGeometry(6, i * kRowH, w - 12, kRowH);
      rows_.insert(shown[i].key, row);
    }
    card->setGeometry(0, y, w, int(shown.size()) * kRowH);
    y += int(shown.size()) * kRowH + 12;
  }

  heading(QStringLiteral("ADD A COLUMN"));
  // Three tiles share the width less a margin of 10 on each side and two gaps of 8. A width of 396
  // would give 120 each.
  const int tileW = int(std::floor((w - 20 - 16) / 3.0));
  for (const column_dialogs::AddGroup& group : column_dialogs::addGroups(all, config_.displayName)) {
    auto* title = new DialogText(group.title + QStringLiteral("   ") + group.subtitle, 12, QFont::DemiBold,
                                 DialogText::Role::Plain, content_);
    title->setGeometry(10, y + 6, w - 20, 18);
    built_.push_back(title);
    y += 30;
    for (int i = 0; i < group.tiles.size(); ++i) {
      const column_dialogs::AddTile& t = group.tiles[i];
      auto* button = new PlateButton(t.label, content_);
      button->tile = true;
      button->glyph = column_dialogs::kindGlyph(t.icon);
      button->badge = QStringLiteral("+");
      button->muted = t.muted;
      button->setToolTip(t.tooltip);
      button->setAccessibleName(t.label);
      new ui::HoverTip(button, PlateButton::kTileTipWaitMs);
      // Fills rows of three: tile 4 goes to the second column of the second row, 80 below the
      // first.
      button->setGeometry(10 + (i % 3) * (tileW + 8), y + (i / 3) * (72 + 8), tileW, 72);
      // Copied because t points into the loop's groups, which are gone when the button is pressed.
      const column_dialogs::AddTile copy = t;
      button->onPressed = [this, copy] {
        QMetaObject::invokeMethod(
            this,
            [this, copy] {
              using Kind = column_dialogs::AddTile::Kind;
              // Creation is tested first, so a muted tile of that kind would still create. Another
              // muted tile only asks for the toast. The rest show an existing column, looked up at
              // the press because it may have been deleted since the tile was made.
              if (copy.kind == Kind::Create) {
                uncaught::launch(_create(copy.key));
              } else if (copy.muted) {
                if (config_.onPopupToast) config_.onPopupToast();
              } else if (const auto col = columnOf(copy.key)) {
                _show(*col);
              }
            },
            Qt::QueuedConnection);
      };
      tiles_.push_back(button);
      built_.push_back(button);
    }
    // Rounds up to whole rows: four tiles take (4 + 2) / 3 = 2 rows, so 160 and the gap of 6.
    y += int((group.tiles.size() + 2) / 3) * 80 + 6;
  }

  heading(QStringLiteral("COMPLETED SECTION"));
  auto* title =
      new DialogText(QStringLiteral("Completed date"), 14, QFont::Medium, DialogText::Role::Plain, content_);
  title->setGeometry(12, y + 4, w - 90, 20);
  auto* line = new DialogText(QStringLiteral("When each finished task was done"), 12, QFont::Normal,
                              DialogText::Role::Muted, content_);
  line->setGeometry(12, y + 24, w - 90, 18);
  switch_ = new ui::Toggle(ui::Toggle::Kind::Switch, {}, content_);
  // Set before onChanged is assigned, so that setting the switch up can't toggle the list's
  // setting.
  switch_->setChecked(config_.completedDate ? config_.completedDate() : false);
  switch_->setAccessibleName(QStringLiteral("Completed date"));
  switch_->setGeometry(w - 70, y + 6, 60, 36);
  // The switch's new value isn't used: the callback toggles the setting, and the rebuild reads
  // back what it became.
  switch_->onChanged = [this](bool) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (config_.onToggleCompletedDate) config_.onToggleCompletedDate();
          rebuild();
        },
        Qt::QueuedConnection);
  };
  built_ << title << line << switch_;
  y += 56;
  content_->resize(w, y);
  // Qt leaves a widget hidden when it is added to a parent already on screen, so after the first
  // build they must be shown. Rows come with their card.
  for (QWidget* widget : std::as_const(built_)) widget->show();
  // The layer is active only while the column being renamed still exists.
  renameLayer_->setActive(_renaming && columnOf(*_renaming).has_value());
}

void ColumnsPanel::layoutChildren() {
  close_->setGeometry(width() - kPanelPad - 36, 10, 36, 36);
  // A card lower than the title band gives the view a height of 0, not a negative one.
  scroll_->setGeometry(kPanelPad, kPanelTitleH, kWidth, std::max(0, height() - kPanelTitleH - 10));
}

void ColumnsPanel::paintEvent(QPaintEvent* event) {
  // The card is painted first, or its background would cover the title.
  ui::PopupCard::paintEvent(event);
  QPainter p(this);
  QFont f = ui::fontOf(this, 18, QFont::DemiBold);
  p.setFont(f);
  p.setPen(ui::Theme::of(this).colors.onSurface);
  p.drawText(QRectF(kPanelPad + 4, 10, kWidth - 60, 36), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Columns"));
}

namespace columns_panel {

ui::RouteFuture showColumnsPanel(QWidget* context, ColumnsPanelConfig config) {
  auto* panel = new ColumnsPanel(std::move(config));
  ui::RouteFuture closed = ui::openModalCard(context, panel);
  const QRect window = context->window()->rect();
  // Above the screen's bottom bar, at most 86 % of the height left above it.
  const int free = window.height() - 56;
  // A window 700 high leaves 644, and 86 % of that is 553. One 1000 high would give 811, held at
  // 640.
  const int h = std::clamp(int(free * 0.86), 240, 640);
  const int w = std::min(panel->sizeHint().width(), window.width() - 16);
  // In a very low window the least height of 240 can exceed the free space. At 250 high, 194 are
  // free: the panel gets 194 and its top is held at 0.
  panel->setGeometry(window.center().x() - w / 2, std::max(0, window.height() - 56 - h), w,
                     std::min(h, free));
  return closed;
}

}  // namespace columns_panel
