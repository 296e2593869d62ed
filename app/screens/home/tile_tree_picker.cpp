/*
 * Shows the tile tree as a searchable list in a modal card and returns what the user picked. The
 * picker's state object decides which rows are visible and what a tap means; the widgets here
 * forward input to it and then call refresh(), which fetches the rows again and brings sizes,
 * labels and chevrons into line. A pick leaves through finish(), which wraps it in a QVariant for
 * the card to close with, and showTileTreePicker unwraps it for the caller. Creating a folder is a
 * coroutine that may outlast the picker.
 */
#include "screens/home/tile_tree_picker.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <map>
#include <memory>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "repo/repo_docs.h"
#include "screens/home/create_sheet.h"
#include "screens/home/tile_dialogs.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

// Layout and painting both add up these heights on their own, so a change to the vertical order
// has to be made in layoutChildren and paintEvent alike.
constexpr int kWidth = 440;
constexpr int kHeight = 580;
// Shared by painting, hit testing, rowRect and the height of the list; they agree only while each
// row has this height.
constexpr int kRowHeight = 36;
constexpr int kHeaderHeight = 48;
constexpr int kSwitchHeight = 40;
constexpr int kSearchHeight = 48;
constexpr int kFooterHeight = 56;

// A segment of the move/copy switch.
class Segment : public ui::Pressable {
 public:
  // The choice is asked for at each paint and not stored, so the segment needs an update()
  // whenever the copy flag changes.
  Segment(QString label, std::function<bool()> selected, QWidget* parent)
      : Pressable(parent), label_(std::move(label)), selected_(std::move(selected)) {
    setAccessibleName(label_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const bool on = selected_();
    p.setPen(QPen(theme.colors.outline, 1));
    p.setBrush(on ? theme.colors.secondaryContainer : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QFont f = ui::fontOf(this, 13, QFont::DemiBold);
    p.setFont(f);
    p.setPen(on ? theme.colors.onSecondaryContainer : theme.colors.onSurface);
    p.drawText(rect(), Qt::AlignCenter, label_);
  }

 private:
  QString label_;
  std::function<bool()> selected_;
};

}  // namespace

// The painted rows; a tap on the chevron opens, on the trailing mark picks
// (multi mode), anywhere else taps the row.
class TileTreePicker::Rows : public ui::View {
 public:
  static constexpr qint64 kTurnMs = 140;
  explicit Rows(TileTreePicker* picker) : View(picker), picker_(picker) { setMouseTracking(false); }
  QSize sizeHint() const override { return {kWidth, int(picker_->rows_.size()) * kRowHeight}; }
  // Each shown chevron turns a quarter while its row is open: a row that appears shows its state at once, one
  // already shown turns over 140 ms.
  void syncChevrons() {
    // Controllers of rows still shown move into this new map. Those left behind are destroyed when
    // it replaces the old one, so a row that comes back later starts at its state without turning.
    std::map<QString, std::unique_ptr<ui::AnimationController>> kept;
    for (const TileTreeRow& row : picker_->rows_) {
      if (!row.canOpen) continue;
      const double target = row.open ? 1 : 0;
      auto found = turns_.find(row.node->id);
      if (found == turns_.end()) {
        auto turn = std::make_unique<ui::AnimationController>(kTurnMs);
        turn->setValue(target);
        watch(*turn);
        kept.emplace(row.node->id, std::move(turn));
        continue;
      }
      // Also retargets a turn still under way, which may be heading for the old state; one at rest
      // on its target is left alone.
      if (found->second->isAnimating() || found->second->value() != target) found->second->animateTo(target);
      // The old entry stays in turns_ holding null, so ids must be unique among the rows that can
      // open.
      kept.emplace(row.node->id, std::move(found->second));
    }
    turns_ = std::move(kept);
  }
  // The chevron's turn of a shown row, 0 (closed) to 1 (a quarter turn, open).
  double chevronTurn(const QString& id) const {
    const auto found = turns_.find(id);
    return found == turns_.end() ? 0 : found->second->value();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    const int index = int(event->position().y()) / kRowHeight;
    if (index < 0 || index >= picker_->rows_.size()) return;
    const TileTreeRow row = picker_->rows_[index];
    TileTreePickerState& state = picker_->state_;
    const double x = event->position().x();
    // Repeats the geometry of paintEvent: 8 px margin, 16 px per level, 30 px for the chevron. At
    // depth 2 the chevron takes x from 40 up to 70.
    const double chevron = 8 + row.depth * 16;
    if (row.canOpen && x >= chevron && x < chevron + 30) {
      // The order of the tests matters: the chevron wins first, then the mark in the last 48 px. A
      // press on the mark area of a row that fails the filter falls through to a plain tap.
      state.toggleOpen(*row.node);
    } else if (state.options().mode == TileTreeMode::multi && state.passes(*row.node) && x >= width() - 48) {
      state.togglePick(*row.node);
    } else if (const std::optional<TileTreePick> done = state.tap(row)) {
      // The picker is closing, so the refresh below is skipped. An empty result means it stays
      // open and the rows must follow whatever the tap changed.
      picker_->finish(*done);
      return;
    }
    picker_->refresh();
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const TileTreePickerState& state = picker_->state_;
    QFont f(theme.fontFamily);
    for (qsizetype i = 0; i < picker_->rows_.size(); ++i) {
      const TileTreeRow& row = picker_->rows_[i];
      const QRectF r(8, i * kRowHeight, width() - 16, kRowHeight);
      const bool picked = state.picks().contains(row.node->id);
      const bool dim = state.dimmed(row);
      if (state.options().mode == TileTreeMode::destination && picked) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(theme.colors.primary, 0.14));
        p.drawRoundedRect(r, 10, 10);
      }
      double x = r.left() + row.depth * 16;
      if (row.canOpen) {
        p.save();
        const QPointF c(x + 15, r.center().y());
        p.translate(c);
        p.rotate(90 * chevronTurn(row.node->id));
        icons::paint(p, icons::forward, QRectF(-9, -9, 18, 18), theme.colors.onSurfaceVariant);
        p.restore();
      }
      // The chevron's space is kept on rows that cannot open, so icons and labels of one depth
      // line up.
      x += 30;
      // Fades only the icon and the label; the opacity is set back to 1 before the mark is drawn.
      p.setOpacity(dim ? 0.5 : 1);
      const bool root = row.node->id.isEmpty();
      icons::paint(p, root ? icons::home : icons::ofKind(row.node->kind),
                   QRectF(x, r.center().y() - 9, 18, 18),
                   root ? theme.colors.onSurface : create_sheet::kindTint(row.node->kind));
      x += 18 + 10;
      f.setPixelSize(13);
      f.setWeight(row.node->isFolder() ? QFont::DemiBold : QFont::Medium);
      p.setFont(f);
      p.setPen(theme.colors.onSurface);
      // Keeps the label clear of the mark. In a 440 px wide view at depth 1 the text starts at 82
      // and the row ends at 432, which leaves 302 px before the label is elided.
      const double trailing = 48;
      const QFontMetricsF m(f);
      p.drawText(QRectF(x, r.top(), r.right() - trailing - x, r.height()),
                 Qt::AlignVCenter | Qt::TextSingleLine,
                 m.elidedText(row.node->label(), Qt::ElideRight, r.right() - trailing - x));
      p.setOpacity(1);
      const QPointF mark(r.right() - 20, r.center().y());
      if (state.options().mode == TileTreeMode::multi && state.passes(*row.node)) {
        // The position in pick order, shown as a number from 1. Unpicked rows get an empty ring,
        // fainter once no more picks fit.
        const qsizetype at = state.picks().indexOf(row.node->id);
        if (at < 0) {
          p.setPen(QPen(ui::withOpacity(theme.colors.onSurface, state.full() ? 0.15 : 0.35), 1.6));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(mark, 10, 10);
        } else {
          p.setPen(Qt::NoPen);
          p.setBrush(theme.colors.primary);
          p.drawEllipse(mark, 11, 11);
          f.setPixelSize(11);
          f.setWeight(QFont::Bold);
          p.setFont(f);
          p.setPen(theme.colors.onPrimary);
          p.drawText(QRectF(mark.x() - 11, mark.y() - 11, 22, 22), Qt::AlignCenter, QString::number(at + 1));
        }
      } else if (state.options().mode == TileTreeMode::destination && picked) {
        icons::paint(p, icons::check, QRectF(mark.x() - 9, mark.y() - 9, 18, 18), theme.colors.primary);
      }
    }
  }

 private:
  TileTreePicker* picker_;
  std::map<QString, std::unique_ptr<ui::AnimationController>> turns_;  // by node id
};

// The state is built from args_, not from the parameter, which has been moved from. So args_ has
// to be initialised before state_, and that follows their order of declaration in the class.
TileTreePicker::TileTreePicker(TileTreePickerArgs args, QWidget* parent)
    : PopupCard(parent),
      args_(std::move(args)),
      state_({args_.mode, args_.filter, args_.tree, args_.allowMove, args_.moveCopy, args_.initial,
              args_.maxPicks}),
      search_(new ui::TextField(QString(), this)),
      scroll_(new ui::ScrollView(ui::ScrollAxis::Vertical, this)),
      rowsView_(new Rows(this)),
      close_(new TileIconButton(icons::close, QStringLiteral("Close"), this)) {
  scroll_->setContent(rowsView_);
  search_->editor()->setPlaceholderText(args_.searchHint);
  // textChanged also fires when code sets the text, so the filter follows the field either way.
  QObject::connect(search_->editor(), &QLineEdit::textChanged, search_, [this](const QString& text) {
    state_.search(text);
    refresh();
  });
  close_->onPressed = [this] { close(); };
  // The two segments exist together or not at all, which is why other methods test only
  // moveSegment_ before using both.
  if (args_.moveCopy && args_.allowMove) {
    moveSegment_ = new Segment(
        QStringLiteral("Move"), [this] { return !state_.copy(); }, this);
    copySegment_ = new Segment(
        QStringLiteral("Copy"), [this] { return state_.copy(); }, this);
    moveSegment_->onPressed = [this] {
      state_.setCopy(false);
      refresh();
    };
    copySegment_->onPressed = [this] {
      state_.setCopy(true);
      refresh();
    };
  }
  if (args_.onCreate) {
    create_ = new TileTextButton(args_.createLabel.value_or(QStringLiteral("New")), false, this);
    create_->onPressed = [this] { uncaught::launch(create()); };
  }
  // Single mode has no confirm button; there a row tap or a newly created node closes the picker.
  if (args_.mode != TileTreeMode::single) {
    confirm_ = new TileTextButton(QStringLiteral("Choose"), true, this);
    confirm_->onPressed = [this] {
      if (!state_.picks().isEmpty()) finish(state_.confirm());
    };
  }
  // Comes after the widgets are made, because it sizes the list and sets the confirm button's
  // label and enabled state.
  refresh();
  search_->editor()->setFocus();
}

TileTreePicker::~TileTreePicker() = default;

QSize TileTreePicker::sizeHint() const { return {kWidth, kHeight}; }

// Gives nothing for an invalid value, another type or a null pointer, so a card closed without a
// pick differs from a pick with an empty list.
std::optional<TileTreePick> TileTreePicker::resultOf(const QVariant& value) {
  if (!value.isValid() || !value.canConvert<std::shared_ptr<TileTreePick>>()) return std::nullopt;
  const auto pick = value.value<std::shared_ptr<TileTreePick>>();
  if (!pick) return std::nullopt;
  return *pick;
}

void TileTreePicker::finish(const TileTreePick& pick) {
  // The shared pointer type must be the one resultOf asks for; change both together.
  close(QVariant::fromValue(std::make_shared<TileTreePick>(pick)));
}

QString TileTreePicker::emptyMessage() const {
  if (!rows_.isEmpty()) return {};
  const QString typed = search_->text().trimmed();
  // The state's query decides which message applies, while the words quoted are those in the
  // field, trimmed.
  if (!state_.query().isEmpty()) return QStringLiteral("No matches for \"") + typed + u'"';
  return args_.emptyText;
}

// The rectangle is in the picker's coordinates and moves as the list scrolls, so it can lie
// outside the visible part. An id with no row gives an empty rectangle.
QRect TileTreePicker::rowRect(const QString& id) const {
  for (qsizetype i = 0; i < rows_.size(); ++i)
    if (rows_[i].node->id == id)
      return QRect(rowsView_->mapTo(this, QPoint(0, int(i) * kRowHeight)),
                   QSize(rowsView_->width(), kRowHeight));
  return {};
}

// Has to follow each change of the state. The rows are fetched first because the chevrons and the
// list's height are derived from them.
void TileTreePicker::refresh() {
  rows_ = state_.rows();
  rowsView_->syncChevrons();
  if (confirm_) {
    QString label;
    const qsizetype n = state_.picks().size();
    // With three picks the label reads "Done (3)"; in destination mode it may depend on the copy
    // flag, so it is worked out again here.
    if (args_.mode == TileTreeMode::multi)
      label = n == 0 ? QStringLiteral("Done") : QStringLiteral("Done (%1)").arg(n);
    else
      label = args_.confirmLabel ? args_.confirmLabel(state_.copy()) : QStringLiteral("Choose");
    confirm_->setText(label);
    confirm_->setEnabled(n > 0);
  }
  // The full height of the rows is what the scroll view moves over: 25 rows make 900 px. The
  // minimum of 1 keeps the size valid for an empty list.
  rowsView_->setFixedSize(std::max(1, width() - 2), std::max(1, int(rows_.size()) * kRowHeight));
  rowsView_->update();
  if (moveSegment_) moveSegment_->update(), copySegment_->update();
  requestLayout();
  update();
}

double TileTreePicker::chevronTurn(const QString& id) const { return rowsView_->chevronTurn(id); }

QCoro::Task<> TileTreePicker::create() {
  // A second press while the first is still waiting does nothing.
  if (creating_ || !args_.onCreate) co_return;
  creating_ = true;
  // The picker may be deleted during the wait. This pointer then turns null, and it must be tested
  // before any member is touched.
  QPointer<TileTreePicker> self(this);
  // The last pick is offered as the parent, or null with no picks or an id missing from the index.
  // The pointer is borrowed from the state, which owns the node.
  TileNode* parent = nullptr;
  if (!state_.picks().isEmpty())
    if (const TileNodePtr last = state_.node(state_.picks().last())) parent = last.get();
  const QString name = search_->text().trimmed();
  // The copy lives in the coroutine's frame, so the callable survives even if the picker and its
  // args_ are destroyed while it runs.
  const auto onCreate = args_.onCreate;
  TileNodePtr made = co_await onCreate(this, name, parent);
  if (!self) co_return;
  creating_ = false;
  // A null node leaves the picker open for another try. Otherwise it closes with the new node
  // alone; earlier picks are not included.
  if (made) finish(state_.closeWith({made}));
}

void TileTreePicker::layoutChildren() {
  const int w = width();
  int y = 0;
  close_->setGeometry(w - 48, 6, 40, 40);
  y += kHeaderHeight;
  if (args_.message) y += 36;
  // The row is reserved even when moving is not allowed, because paintEvent writes a notice there
  // in place of the segments.
  if (args_.moveCopy) {
    if (moveSegment_) {
      // At a width of 440 each half is 200: Move spans 16 to 216 and Copy 224 to 424.
      const int half = (w - 40) / 2;
      moveSegment_->setGeometry(16, y + 4, half, kSwitchHeight - 8);
      copySegment_->setGeometry(24 + half, y + 4, half, kSwitchHeight - 8);
    }
    y += kSwitchHeight;
  }
  search_->setGeometry(16, y + 4, w - 32, kSearchHeight - 8);
  y += kSearchHeight + 1;
  // paintEvent repeats this condition for the footer line. Without a message or switch the list
  // starts at 97; at a height of 580 with a footer it ends at 523.
  const bool footer = args_.mode != TileTreeMode::single || args_.onCreate;
  const int listBottom = height() - (footer ? kFooterHeight + 1 : 8);
  scroll_->setGeometry(0, y, w, std::max(0, listBottom - y));
  rowsView_->setFixedSize(std::max(1, w), std::max(1, int(rows_.size()) * kRowHeight));
  if (create_) {
    const QSize s = create_->sizeHint();
    // Capped at 196 px for a width of 440, so a long label stays in the left half, away from the
    // confirm button.
    create_->setGeometry(16, height() - kFooterHeight / 2 - s.height() / 2, std::min(s.width(), w / 2 - 24),
                         s.height());
  }
  if (confirm_) {
    const QSize s = confirm_->sizeHint();
    confirm_->setGeometry(w - 16 - s.width(), height() - kFooterHeight / 2 - s.height() / 2, s.width(),
                          s.height());
  }
}

void TileTreePicker::paintEvent(QPaintEvent* event) {
  // The card's background goes first; drawn later, it would cover everything below.
  PopupCard::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  icons::paint(p, args_.icon, QRectF(18, (kHeaderHeight - 18) / 2.0, 18, 18), theme.colors.primary);
  QFont f = ui::fontOf(this, 15, QFont::Bold);
  p.setFont(f);
  p.setPen(theme.colors.onSurface);
  const QFontMetricsF m(f);
  p.drawText(QRectF(44, 0, width() - 100, kHeaderHeight), Qt::AlignVCenter | Qt::TextSingleLine,
             m.elidedText(args_.title, Qt::ElideRight, width() - 100));
  int y = kHeaderHeight;
  f.setPixelSize(12);
  f.setWeight(QFont::Normal);
  p.setFont(f);
  p.setPen(theme.colors.onSurfaceVariant);
  if (args_.message) {
    p.drawText(QRectF(18, y, width() - 36, 36), Qt::AlignVCenter | Qt::TextWordWrap, *args_.message);
    y += 36;
  }
  if (args_.moveCopy && !args_.allowMove)
    p.drawText(QRectF(18, y, width() - 36, kSwitchHeight), Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("View-only in this shared folder — a copy will be made."));
  p.setPen(QPen(theme.colors.outlineVariant, 1));
  // Falls in the one pixel layoutChildren leaves above the list. The half pixel centres the 1 px
  // pen on a pixel row and keeps the line sharp.
  p.drawLine(QPointF(0, scroll_->y() - 0.5), QPointF(width(), scroll_->y() - 0.5));
  const bool footer = args_.mode != TileTreeMode::single || args_.onCreate;
  if (footer)
    p.drawLine(QPointF(0, height() - kFooterHeight - 0.5), QPointF(width(), height() - kFooterHeight - 0.5));
  if (rows_.isEmpty()) {
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(theme.colors.onSurfaceVariant);
    // Painted on the card itself, underneath the scroll view, so it shows only while that view
    // leaves its background clear.
    p.drawText(scroll_->geometry().adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap,
               emptyMessage());
  }
}

namespace tile_tree {

QCoro::Task<std::optional<TileTreePick>> showTileTreePicker(QWidget* context, TileTreePickerArgs args) {
  if (!context) co_return std::nullopt;
  auto* picker = new TileTreePicker(std::move(args));
  const QVariant value = co_await ui::openModalCard(context, picker, true, ui::CardPlacement::Centred);
  // Reads only the returned value; the picker is not touched again after the wait.
  co_return TileTreePicker::resultOf(value);
}

// The strings are taken by value because the coroutine still needs parentId after it has waited
// for the user.
QCoro::Task<TileNodePtr> promptNewFolder(QWidget* context, QString name, QString parentId) {
  QCoro::Task<std::optional<QString>> asking = doc_tile::promptText(
      context, name, QStringLiteral("Folder name"), QStringLiteral("New folder"), QStringLiteral("Create"));
  const std::optional<QString> chosen = co_await std::move(asking);
  // Cancelling and confirming an empty name both give a null node and create nothing.
  if (!chosen || chosen->isEmpty()) co_return TileNodePtr();
  QString id;
  if (!parentId.isEmpty()) {
    id = co_await Repo::createDocInFolder(doc_kinds::kFolder, parentId);
    co_await Repo::setDocTitle(id, *chosen);
  } else {
    id = co_await Repo::createFolder(*chosen);
  }
  // Built by hand rather than loaded: its parent stays null even for a folder made inside another,
  // and it is not added to a picker's index.
  auto node = std::make_shared<TileNode>();
  node->id = id;
  node->kind = doc_kinds::kFolder;
  node->title = *chosen;
  co_return node;
}

}  // namespace tile_tree
