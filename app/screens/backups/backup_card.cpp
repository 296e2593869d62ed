/*
 * Shows one backup as a pressable card with its words, pills and three buttons, and swaps the
 * buttons for a check box while the list is selecting. The constructor fixes the texts and pills;
 * after that setBusy and setSelecting change what the card shows and accepts. heightForWidth and
 * layoutChildren both pass parts() to the same layout function, so the height asked for and the
 * places given agree. The text and buttons are child widgets, while paintEvent draws the card's
 * body, the check box and the pills itself. User actions leave through the std::function
 * callbacks, which may be unset.
 */
#include "screens/backups/backup_card.h"

#include <QtGui/QPainter>

#include "kit/span_text.h"
#include "screens/backups/backup_item_layout.h"
#include "screens/backups/backup_texts.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/shape_border.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

constexpr int kCardPad = 16;
constexpr int kGap = 8;
constexpr int kButtonHeight = 36;
constexpr int kPillGap = 6;
constexpr int kCheck = 44;

}  // namespace

BackupCard::BackupCard(PagePalette palette, BackupRecord backup, bool latest, QDateTime now, QWidget* parent)
    : Pressable(parent), palette_(std::move(palette)), backup_(std::move(backup)) {
  setAttribute(Qt::WA_TranslucentBackground);
  watch(check_);
  auto* hold = (new ui::GestureDetector(this))->add(std::make_unique<ui::LongPressGestureRecognizer>());
  // The hold is ignored while selecting, since its purpose is to start a selection, and while
  // busy.
  hold->onLongPressStart = [this](const ui::PointerEvent&) {
    if (!busy_ && !selecting_ && onLongPress) onLongPress();
  };
  if (latest) pills_.append(QStringLiteral("Latest"));
  if (backup_.onDevice()) pills_.append(QStringLiteral("On this device"));
  // A backup without a recorded time passes an empty optional on to fmtWhen instead of a made-up
  // date.
  const std::optional<QDateTime> at =
      backup_.atMs ? std::optional(QDateTime::fromMSecsSinceEpoch(*backup_.atMs)) : std::nullopt;
  title_ = new SpanText({{backup_ui::fmtWhen(at, now)}}, {15, 1.3, 600, palette_.ink, Qt::AlignLeft}, this);
  detail_ =
      new SpanText({{backup_ui::cardDetail(backup_)}}, {13, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  view_ = new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("View files"),
                         icons::text(icons::visible), this);
  // Goes through activate() so that the button and a click on the card share one busy check.
  view_->onPressed = [this] { activate(); };
  // A click on the words is a click on the card.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  detail_->setAttribute(Qt::WA_TransparentForMouseEvents);
  restore_ =
      new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Restore"), QStringLiteral("⟲"), this);
  restore_->onPressed = [this] {
    if (onRestore) onRestore();
  };
  delete_ = new ui::Button(ui::Button::Variant::Icon, QString(), icons::text(icons::remove), this);
  delete_->setToolTip(QStringLiteral("Delete backup"));
  delete_->onPressed = [this] {
    if (onDelete) onDelete();
  };
}

QString BackupCard::titleText() const { return title_->text(); }

QWidget* BackupCard::titleLabel() const { return title_; }

QString BackupCard::detailText() const { return detail_->text(); }

// Disabling the buttons doesn't stop clicks or holds on the card itself, so activate() and the
// hold handler test busy_ as well.
void BackupCard::setBusy(bool busy) {
  busy_ = busy;
  view_->setEnabled(!busy);
  restore_->setEnabled(!busy);
  delete_->setEnabled(!busy);
}

void BackupCard::activate() {
  if (!busy_ && onOpen) onOpen();
}

// The old selecting_ and selected_ are compared before they are overwritten. For example, (true,
// true) on a card not yet selecting puts check_ straight at 1; a following (true, false) animates
// it back to 0, and repeating that call starts no new animation.
void BackupCard::setSelecting(bool selecting, bool selected) {
  // A box that appears shows its state at once; one already shown moves to the new state.
  if (selecting && selecting_) {
    if (selected != selected_) check_.animateTo(selected ? 1 : 0);
  } else {
    check_.setValue(selected ? 1 : 0);
  }
  selecting_ = selecting;
  selected_ = selected;
  for (ui::Button* action : {view_, restore_, delete_}) action->setVisible(!selecting);
  requestLayout();
  update();
}

backup_ui::ItemParts BackupCard::parts() const {
  backup_ui::ItemParts parts;
  parts.pad = kCardPad;
  parts.gap = kGap;
  if (selecting_) parts.leading = QSize(kCheck, kCheck);
  // The 4 px between title and detail is added again in layoutChildren; the two must stay equal or
  // the detail line won't fit the height reserved here.
  parts.bodyHeight = [this](int width) {
    return title_->heightForWidth(width) + 4 + detail_->heightForWidth(width);
  };
  if (!selecting_) {
    parts.actions = {QSize(view_->sizeHint().width(), kButtonHeight),
                     QSize(restore_->sizeHint().width(), kButtonHeight)};
    parts.trailing = QSize(kButtonHeight, kButtonHeight);
  }
  return parts;
}

int BackupCard::heightForWidth(int width) const { return backup_ui::layoutItem(width, parts()).height; }

void BackupCard::layoutChildren() {
  const backup_ui::ItemPlaces places = backup_ui::layoutItem(width(), parts());
  checkBox_ = places.leading;
  const int titleHeight = title_->heightForWidth(places.body.width());
  title_->setGeometry(places.body.x(), places.body.y(), places.body.width(), titleHeight);
  detail_->setGeometry(places.body.x(), places.body.y() + titleHeight + 4, places.body.width(),
                       detail_->heightForWidth(places.body.width()));
  // While selecting, parts() names no actions, so the hidden buttons simply keep their last
  // geometry.
  if (places.actions.size() == 2) {
    view_->setGeometry(places.actions[0]);
    restore_->setGeometry(places.actions[1]);
  }
  if (!places.trailing.isNull()) delete_->setGeometry(places.trailing);
}

void BackupCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette_.hairline, 1));
  p.setBrush(palette_.card);
  // The half-pixel inset keeps the 1 px outline wholly inside the widget instead of cutting half
  // of it off at the edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
  // The pills follow the title on its first line.
  QFont font = ui::fontOf(this, 11, QFont::Bold);
  p.setFont(font);
  const QFontMetrics metrics(font);
  if (selecting_) {
    // Unchecked: a faint fill inside a hairline; checked: the accent colour with a check mark.
    const double t = check_.value();
    const ui::ColorRoles& colors = ui::Theme::of(this).colors;
    const QRectF box(checkBox_);
    // The outline fades out as the fill turns to the accent: at t = 0.25 it keeps 75% of its
    // opacity and the fill is a quarter of the way to the primary colour.
    p.setPen(t < 1 ? QPen(ui::withOpacity(palette_.hairline, 1 - t), 1) : QPen(Qt::NoPen));
    p.setBrush(ui::lerpColor(ui::atOpacity(palette_.ink, 16 / 255.0), colors.primary, t));
    // The 44 px place is inset by 6 px on each side, so the visible box is 32 px square.
    p.drawRoundedRect(box.adjusted(6, 6, -6, -6), 8, 8);
    if (t > 0) {
      p.setPen(QPen(ui::withOpacity(colors.onPrimary, t), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF c = box.center();
      p.drawPolyline(QPolygonF({c + QPointF(-7, 0), c + QPointF(-2, 5), c + QPointF(8, -6)}));
    }
  }
  // Starts from the title's natural width, not the width of its geometry, which spans the whole
  // body.
  double x = title_->x() + title_->sizeHint().width() + kPillGap;
  for (const QString& pill : pills_) {
    // The 12 px are 6 px of padding on either side of the text: a 40 px word makes a 52 px pill,
    // and the next one starts 58 px further on.
    const double w = metrics.horizontalAdvance(pill) + 12;
    const QRectF box(x, kCardPad + 1, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(palette_.ink.red(), palette_.ink.green(), palette_.ink.blue(), 28));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(palette_.ink);
    p.drawText(box, Qt::AlignCenter, pill);
    x += w + kPillGap;
  }
}
