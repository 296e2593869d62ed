/*
 * Tells the user that Drive has run out of space, in a modal card with an icon, a title, text
 * blocks and two buttons. The constructor fills a list of text blocks with gaps, and measuring,
 * placing and bullet painting all walk that same list, so they have to agree on its order.
 * maybeShowDriveFullDialog() is the way in: it checks the full flag and two file-level flags, then
 * waits on present() until the card closes. Those flags make the card appear once for each spell
 * of a full Drive.
 */
#include "screens/drive_full_dialog.h"

#include <QtGui/QPainter>
#include <memory>

#include "base/service_resets.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/open_external.h"
#include "screens/shell_icons.h"
#include "screens/span_text.h"
#include "ui/controls.h"
#include "ui/overlay.h"
#include "ui/route.h"
#include "ui/theme.h"

const QString DriveFullDialog::kTitle = QStringLiteral("Google Drive is full");

namespace {

constexpr int kPadding = 24;
constexpr int kWidth = 420;
constexpr int kIcon = 24;

// _showing is true while a card is up; _shown stays true after it closes, until a call finds that
// Drive is no longer full.
bool _showing = false;
bool _shown = false;

const char* const kBullets[] = {
    "Syncing between your devices is paused. Changes you make on this device won't appear on your other "
    "devices.",
    "New backups are kept on this device instead of Google Drive.",
    "This device holds the only copy of your new work, so don't uninstall the app or clear its data.",
};

}  // namespace

DriveFullDialog::DriveFullDialog(QWidget* parent) : PopupCard(parent) {
  const ui::Theme& theme = ui::Theme::of(this);
  const ui::TextStyle& body = theme.text.bodyMedium;
  const QColor color = theme.colors.onSurfaceVariant;
  const ParagraphStyle plain{body.pixelSize, 1.45, body.weight, color, Qt::AlignLeft};
  ParagraphStyle strong = plain;
  strong.weight = 600;
  // Each block is a child of the dialog and carries the gap above it. The first has gap 0 because
  // the title area already ends with 16 px of space.
  const auto add = [&](const QString& text, const ParagraphStyle& style, int gap) {
    blocks_.push_back({new SpanText({{text}}, style, this), gap});
  };
  add(QStringLiteral(
          "Your Google Drive has no space left, so Marrowleaf is saving your work on this device only "
          "— not on Google Drive. Nothing has been lost: recordings, notes, sketches, tasks and "
          "backups are all saved here."),
      plain, 0);
  add(QStringLiteral("Until you free up space:"), strong, 14);
  // "•  " hangs in front of each bullet's lines.
  for (const char* bullet : kBullets) add(QString::fromUtf8(bullet), plain, 8);
  add(QStringLiteral("Once there's space again, everything uploads to Google Drive by itself."), plain, 14);
  manage_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Manage storage"), {}, this);
  manage_->onPressed = [] { open_external::open(drive_full_dialog::kManageStoragePage); };
  dismiss_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Dismiss"), {}, this);
  dismiss_->onPressed = [this] { close(); };
}

// The title and the bullet signs are painted, not stored as blocks, so neither is part of this
// text.
QString DriveFullDialog::text() const {
  QStringList parts;
  for (const auto& [block, gap] : blocks_) parts.append(block->text());
  return parts.join(u'\n');
}

namespace {
constexpr int kBulletIndent = 16;
// Blocks 0 and 1 are the introduction and the bold line, so with three bullets the indexes 2, 3
// and 4 match and the closing paragraph at 5 does not. A block added before the bullets has to
// move the 2.
bool isBullet(size_t index) { return index >= 2 && index < 2 + std::size(kBullets); }
}  // namespace

int DriveFullDialog::contentHeight(int width) const {
  const int inner = width - 2 * kPadding;
  // Padding, icon, gap, title and gap: 24 + 24 + 16 + 32 + 16 = 112 px before the first block.
  // layoutChildren() starts from the same sum and paintEvent() draws the icon and title inside it,
  // so change all three together.
  int y = kPadding + kIcon + 16 + 32 + 16;
  for (size_t i = 0; i < blocks_.size(); ++i)
    y += blocks_[i].second + blocks_[i].first->heightForWidth(isBullet(i) ? inner - kBulletIndent : inner);
  return y + 24 + manage_->sizeHint().height() + kPadding;
}

QSize DriveFullDialog::sizeHint() const { return {kWidth, contentHeight(kWidth)}; }

void DriveFullDialog::layoutChildren() {
  const int inner = width() - 2 * kPadding;
  int y = kPadding + kIcon + 16 + 32 + 16;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    auto [block, gap] = blocks_[i];
    y += gap;
    const int indent = isBullet(i) ? kBulletIndent : 0;
    const int h = block->heightForWidth(inner - indent);
    block->setGeometry(kPadding + indent, y, inner - indent, h);
    y += h;
  }
  const QSize dismiss = dismiss_->sizeHint();
  const QSize manage = manage_->sizeHint();
  // The buttons are placed from the bottom edge up, the blocks from the top down; at the height
  // from contentHeight() 24 px remain between them.
  const int buttonsTop = height() - kPadding - dismiss.height();
  dismiss_->setGeometry(width() - kPadding - dismiss.width(), buttonsTop, dismiss.width(), dismiss.height());
  manage_->setGeometry(dismiss_->x() - 8 - manage.width(), buttonsTop, manage.width(), manage.height());
}

void DriveFullDialog::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  shell_icons::cloudOff(p, QRectF((width() - kIcon) / 2.0, kPadding, kIcon, kIcon), theme.colors.error);
  p.setPen(theme.colors.onSurface);
  p.setFont(theme.text.headlineSmall.font());
  p.drawText(QRectF(kPadding, kPadding + kIcon + 16, width() - 2 * kPadding, 32), Qt::AlignCenter, kTitle);
  p.setPen(theme.colors.onSurfaceVariant);
  p.setFont(theme.text.bodyMedium.font());
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (!isBullet(i)) continue;
    const QWidget* block = blocks_[i].first;
    // The sign's box is one text line high (the 1.45 matches the paragraph style), which centres
    // it on the bullet's first line. It uses the block's y, so layout has to come first.
    p.drawText(QRectF(kPadding, block->y(), kBulletIndent, theme.text.bodyMedium.pixelSize * 1.45),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("•"));
  }
}

namespace drive_full_dialog {

namespace {

// Shows the dialog on the window's overlay; a tap outside does not close it.
ui::RouteFuture present(QWidget* context) {
  auto result = std::make_shared<ui::RouteFuture::State>();
  auto* dialog = new DriveFullDialog;
  auto entry = ui::Overlay::of(context).insertModal(dialog, ui::Theme::of(context).colors.scrim);
  // The handler keeps only a weak reference, so it does not hold the entry alive. If the entry is
  // already gone, the removal is skipped but the waiting caller still gets its result.
  std::weak_ptr<ui::OverlayEntry> weak = entry;
  dialog->onClose = [result, weak](const QVariant& value) {
    if (const auto live = weak.lock()) live->remove();
    ui::RouteFuture::complete(result, value);
  };
  const QRect window = context->window()->rect();
  // Leaves at least 24 px on each side: in a window 400 px wide the card shrinks from 420 to 352.
  const QSize size = dialog->sizeHint().boundedTo(window.size() - QSize(48, 48));
  dialog->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  return ui::RouteFuture(result);
}

}  // namespace

QCoro::Task<> maybeShowDriveFullDialog(QWidget* context) {
  if (!Repo::driveFull.value()) {
    // Space is back, so the next time Drive fills up the card may appear again.
    _shown = false;
    co_return;
  }
  // A null context returns before the flags are touched, so a later call with a real widget can
  // still show the card.
  if (_showing || _shown || !context) co_return;
  // Both flags are set before the wait, so a second call made while the card is up stops at the
  // check above.
  _showing = true;
  _shown = true;
  try {
    co_await present(context);
  } catch (...) {
    // Without this an exception would leave _showing set and block every later card.
    _showing = false;
    throw;
  }
  _showing = false;
}

bool showing() { return _showing; }
bool shown() { return _shown; }

void resetForTests() {
  _showing = false;
  _shown = false;
}

}  // namespace drive_full_dialog

namespace {
// The variable exists only for its initialiser, which registers the reset during static
// initialisation.
[[maybe_unused]] const bool joinedDriveFullDialogResets =
    ServiceResets::join("drive_full_dialog", &drive_full_dialog::resetForTests);
}  // namespace
