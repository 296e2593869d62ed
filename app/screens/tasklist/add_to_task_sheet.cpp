/*
 * Builds the sheet's widgets once, in the constructor, and lays the tiles out three to a row.
 * Pressing a tile closes the menu with the tile's key, which showAddToTask awaits and hands back.
 * Whether the "More" part is open lives in the flag AddToTask::moreOpen, while open_ runs between
 * 0 and 1 and scales the part's height. Each tick of it asks for a new layout and resizes the
 * panel around the sheet, so sizeHint and layoutChildren have to agree on the heights.
 */
#include "screens/tasklist/add_to_task_sheet.h"

#include <QPointer>
#include <cmath>

#include "screens/panes/doc_menus.h"
#include "screens/tasklist/column_dialog_parts.h"
#include "screens/tasklist/column_dialogs_model.h"
#include "ui/curves.h"
#include "ui/popups.h"

namespace {

constexpr int kSheetPad = 10;
constexpr int kTileH = 72;
constexpr int kGap = 8;
constexpr int kGroupTitleH = 30;
constexpr int kMoreRowH = 40;

// Rounds up to full rows of three: 3 tiles give 1 row, 4 give (4 + 2) / 3 = 2, and none give 0.
int rowsOf(qsizetype tiles) { return int((tiles + 2) / 3); }

}  // namespace

AddToTaskSheet::AddToTaskSheet(AddSheet sheet, bool withFiles, QWidget* parent)
    : ui::View(parent), sheet_(std::move(sheet)), withFiles_(withFiles) {
  // Has to come before build(), which makes a button for each tile it finds. A group emptied here
  // gets no title either, as build() skips it.
  if (!withFiles_) {
    for (AddSheetGroup& group : sheet_.groups)
      group.tiles.removeIf([](const AddSheetTile& tile) { return tile.key == u":files"; });
  }
  heading_ =
      new DialogText(QStringLiteral("Add to this task"), 16, QFont::DemiBold, DialogText::Role::Plain, this);
  if (!sheet_.titleLine.isEmpty())
    titleLine_ = new DialogText(sheet_.titleLine, 13, QFont::Normal, DialogText::Role::Muted, this);
  groups_ = build(sheet_.groups, this);
  morePart_ = new QWidget(this);
  moreGroups_ = build(sheet_.more, morePart_);
  more_ = new PlateButton(QString(), this);
  more_->setAccessibleName(QStringLiteral("More"));
  more_->onPressed = [this] { toggleMore(); };
  // A sheet opened with the flag set starts at its full height, without animation. The value is
  // set before listening, so it does not resize a panel from inside the constructor.
  open_.setValue(AddToTask::moreOpen ? 1 : 0);
  openTick_ = open_.listen([this] {
    requestLayout();
    growMenu();
  });
  more_->label = moreText();
  more_->trailing = AddToTask::moreOpen ? QStringLiteral("⌃") : QStringLiteral("⌄");
}

QList<AddToTaskSheet::GroupViews> AddToTaskSheet::build(const QList<AddSheetGroup>& groups, QWidget* parent) {
  QList<GroupViews> out;
  for (const AddSheetGroup& group : groups) {
    if (group.tiles.isEmpty()) continue;
    GroupViews views;
    views.title = new DialogText(group.title + QStringLiteral("   ") + group.caption, 12, QFont::DemiBold,
                                 DialogText::Role::Plain, parent);
    for (const AddSheetTile& t : group.tiles) {
      auto* button = new PlateButton(t.title, parent);
      button->tile = true;
      button->glyph = column_dialogs::kindGlyph(t.icon);
      button->badge = t.done ? QStringLiteral("✓") : QString();
      button->muted = t.muted;
      button->setToolTip(t.tooltip);
      button->setAccessibleName(t.title);
      new ui::HoverTip(button, PlateButton::kTileTipWaitMs);
      button->setObjectName(t.key);
      const QString key = t.key;
      QPointer<PlateButton> self(button);
      // The handler keeps its own copy of the key, since `t` ends with the loop, and a guarded
      // pointer that turns null once the button is deleted.
      button->onPressed = [self, key] {
        if (self) doc_header::closeMenu(self, key);
      };
      views.tiles.push_back(button);
      tiles_.push_back(button);
    }
    out.push_back(views);
  }
  return out;
}

PlateButton* AddToTaskSheet::tile(const QString& key) const {
  // Tests visibility relative to the sheet, so this also works before the sheet is on screen.
  // Tiles in a closed "More" part are not found, because their parent is hidden.
  for (PlateButton* t : tiles_)
    if (t->objectName() == key && t->isVisibleTo(this)) return t;
  return nullptr;
}

QString AddToTaskSheet::moreText() const {
  return AddToTask::moreOpen ? QStringLiteral("Fewer") : QStringLiteral("More   ") + sheet_.moreCaption;
}

void AddToTaskSheet::toggleMore() {
  // The flag flips first, because moreText() and the animation's target both read it.
  AddToTask::moreOpen = !AddToTask::moreOpen;
  more_->label = moreText();
  more_->trailing = AddToTask::moreOpen ? QStringLiteral("⌃") : QStringLiteral("⌄");
  more_->update();
  open_.animateTo(AddToTask::moreOpen ? 1 : 0, kMoreMs, ui::curves::easeOutCubic);
}

int AddToTaskSheet::headHeight() const { return 8 + 24 + (titleLine_ ? 20 : 0) + 4; }

// Has to add up the same steps as place(). A group of 4 tiles takes 30 + 2 * (72 + 8) + 6 = 196.
int AddToTaskSheet::heightOf(const QList<GroupViews>& groups) {
  int h = 0;
  for (const GroupViews& group : groups) h += kGroupTitleH + rowsOf(group.tiles.size()) * (kTileH + kGap) + 6;
  return h;
}

int AddToTaskSheet::place(const QList<GroupViews>& groups, int y, int width) {
  // Rounding down keeps three tiles inside the padding: at width 400, (400 - 20 - 16) / 3 gives
  // 121.
  const int tileW = int(std::floor((width - 2 * kSheetPad - 2 * kGap) / 3.0));
  for (const GroupViews& group : groups) {
    group.title->setGeometry(kSheetPad, y + 6, width - 2 * kSheetPad, 18);
    y += kGroupTitleH;
    for (int i = 0; i < group.tiles.size(); ++i)
      group.tiles[i]->setGeometry(kSheetPad + (i % 3) * (tileW + kGap), y + (i / 3) * (kTileH + kGap), tileW,
                                  kTileH);
    y += rowsOf(group.tiles.size()) * (kTileH + kGap) + 6;
  }
  return y;
}

QSize AddToTaskSheet::sizeHint() const {
  const int part = int(std::round(heightOf(moreGroups_) * open_.value()));
  return {kMaxWidth, headHeight() + heightOf(groups_) + part + kMoreRowH};
}

void AddToTaskSheet::layoutChildren() {
  const int w = width();
  heading_->setGeometry(kSheetPad, 8, w - 2 * kSheetPad, 24);
  if (titleLine_) titleLine_->setGeometry(kSheetPad, 32, w - 2 * kSheetPad, 20);
  int y = place(groups_, headHeight(), w);
  const int part = int(std::round(heightOf(moreGroups_) * open_.value()));
  morePart_->setGeometry(0, y, w, part);
  morePart_->setVisible(part > 0);
  // Placed at full size whatever the height of morePart_, which clips its children. The tiles are
  // uncovered as the part grows and are not squeezed.
  place(moreGroups_, 0, w);
  y += part;
  more_->setGeometry(kSheetPad, y, w - 2 * kSheetPad, kMoreRowH - 4);
}

void AddToTaskSheet::growMenu() {
  QWidget* panel = parentWidget();
  QWidget* area = panel ? panel->parentWidget() : nullptr;
  if (!panel || !area) return;
  // Allows 16 px around the sheet, but keeps the panel 16 px lower than the area it sits in.
  const int wanted = std::min(sizeHint().height() + 16, area->height() - 16);
  const QRect now = panel->geometry();
  // QRect::bottom() is the last row inside, hence the + 1. A panel at y 300, 300 high, has bottom
  // 599; growing to 400 moves its top to 200, and it still ends at 600.
  panel->setGeometry(now.x(), now.bottom() + 1 - wanted, now.width(), wanted);
}

namespace add_to_task {

namespace {

// Made outside the coroutine that shows it: GCC mishandles lambdas that copy a coroutine's parameters.
doc_header::MenuContent sheetContent(const AddSheet& sheet, bool withFiles) {
  return [sheet, withFiles](QWidget*) -> QWidget* { return new AddToTaskSheet(sheet, withFiles); };
}

}  // namespace

QCoro::Task<std::optional<QString>> showAddToTask(QWidget* context, AddSheet sheet, bool withFiles,
                                                  std::optional<QPointF> popFrom) {
  const doc_header::MenuContent content = sheetContent(sheet, withFiles);
  const ui::RouteFuture chosen =
      doc_header::showDockedMenu(context, content, std::nullopt, AddToTaskSheet::kMaxWidth, popFrom);
  const QVariant key = co_await chosen;
  // An invalid value means the menu closed without a tile's key.
  if (!key.isValid()) co_return std::nullopt;
  co_return key.toString();
}

}  // namespace add_to_task
