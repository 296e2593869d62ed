/*
 * Builds the dialog for a full Drive and decides when it appears. maybeShowDriveFullDialog reads
 * Repo::driveFull and two file-wide flags, then present() puts the dialog on the window's overlay
 * and returns a future that the dialog's onClose completes. _showing is set while that future is
 * awaited; _shown outlives the dialog until a call finds Drive no longer full, so the function has
 * to be called on changes in both directions.
 */
#include "screens/account/drive_full_dialog.h"

#include <QtGui/QPainter>
#include <memory>
#include <vector>

#include "base/service_resets.h"
#include "kit/span_text.h"
#include "platform/open_external.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/overlay.h"
#include "ui/route.h"
#include "ui/theme.h"

const QString DriveFullDialog::kTitle = QStringLiteral("Google Drive is full");

namespace {

bool _showing = false;
bool _shown = false;

const char* const kBullets[] = {
    "Syncing between your devices is paused. Changes you make on this device won't appear on your other "
    "devices.",
    "New backups are kept on this device instead of Google Drive.",
    "This device holds the only copy of your new work, so don't uninstall the app or clear its data.",
};

constexpr int kBulletIndent = 16;

// The dialog's words: paragraphs, each a gap below the one before, the bullets hung behind "•".
class DriveFullBody : public ui::View {
 public:
  explicit DriveFullBody(QWidget* parent = nullptr) : ui::View(parent) {
    const ui::Theme& theme = ui::Theme::of(parent);
    const ui::TextStyle& body = theme.text.bodyMedium;
    const ParagraphStyle plain{body.pixelSize, 1.45, body.weight, theme.colors.onSurfaceVariant,
                               Qt::AlignLeft};
    ParagraphStyle strong = plain;
    strong.weight = 600;
    add(QStringLiteral(
            "Your Google Drive has no space left, so Marrowleaf is saving your work on this device "
            "only — not on Google Drive. Nothing has been lost: recordings, notes, sketches, tasks "
            "and backups are all saved here."),
        plain, 0);
    add(QStringLiteral("Until you free up space:"), strong, 14);
    for (const char* bullet : kBullets) add(QString::fromUtf8(bullet), plain, 8, true);
    add(QStringLiteral("Once there's space again, everything uploads to Google Drive by itself."), plain, 14);
  }

  QString text() const {
    QStringList parts;
    for (const Block& block : blocks_) parts.append(block.text->text());
    return parts.join(u'\n');
  }
  bool hasHeightForWidth() const override { return true; }
  // Must add up the same gaps, indents and text heights as layoutChildren, or the last paragraph
  // is cut off or followed by a hole. A bullet's text wraps in a narrower column: at width 300 it
  // gets 284.
  int heightForWidth(int width) const override {
    int y = 0;
    for (const Block& block : blocks_) y += block.gap + block.text->heightForWidth(width - indentOf(block));
    return y;
  }

 protected:
  void layoutChildren() override {
    int y = 0;
    for (const Block& block : blocks_) {
      y += block.gap;
      const int indent = indentOf(block);
      const int h = block.text->heightForWidth(width() - indent);
      block.text->setGeometry(indent, y, width() - indent, h);
      y += h;
    }
  }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setPen(theme.colors.onSurfaceVariant);
    p.setFont(theme.text.bodyMedium.font());
    // The words are child views; only the dots are painted here, at the y that layoutChildren gave
    // each text. The box is one line high (1.45 is also the paragraphs' line factor), so the dot
    // sits beside the first line of a bullet that wraps.
    for (const Block& block : blocks_)
      if (block.bullet)
        p.drawText(QRectF(0, block.text->y(), kBulletIndent, theme.text.bodyMedium.pixelSize * 1.45),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("•"));
  }

 private:
  struct Block {
    SpanText* text;
    int gap;  // above it
    bool bullet;
  };
  static int indentOf(const Block& block) { return block.bullet ? kBulletIndent : 0; }
  void add(const QString& text, const ParagraphStyle& style, int gap, bool bullet = false) {
    blocks_.push_back({new SpanText({{text}}, style, this), gap, bullet});
  }
  std::vector<Block> blocks_;
};

}  // namespace

DriveFullDialog::DriveFullDialog(QWidget* parent) : DialogScaffold(kTitle, parent) {
  setIcon(icons::cloudOff, &ui::ColorRoles::error);
  setWidth(kWidth);
  setBody(new DriveFullBody(this));
  manage_ = addAction(QStringLiteral("Manage storage"), ui::Button::Variant::Text,
                      [] { open_external::open(drive_full_dialog::kManageStoragePage); });
  dismiss_ = addAction(QStringLiteral("Dismiss"), ui::Button::Variant::Filled, [this] { close(); });
}

// The cast holds because the constructor sets a DriveFullBody; another body type there would make
// this undefined behaviour.
QString DriveFullDialog::text() const { return static_cast<const DriveFullBody*>(body())->text(); }

namespace drive_full_dialog {

namespace {

// Shows the dialog on the window's overlay; a tap outside does not close it.
ui::RouteFuture present(QWidget* context) {
  auto result = std::make_shared<ui::RouteFuture::State>();
  auto* dialog = new DriveFullDialog;
  auto entry = ui::Overlay::of(context).insertModal(dialog, ui::Theme::of(context).colors.scrim);
  // Held weakly so that the callback does not keep the entry alive. If the entry has already gone,
  // lock() gives null and only the future is completed.
  std::weak_ptr<ui::OverlayEntry> weak = entry;
  dialog->onClose = [result, weak](const QVariant& value) {
    if (const auto live = weak.lock()) live->remove();
    ui::RouteFuture::complete(result, value);
  };
  const QRect window = context->window()->rect();
  // Leaves 48 px of the window free in each direction: in a 400 × 600 window the dialog is at most
  // 352 × 552.
  const QSize size = dialog->sizeHint().boundedTo(window.size() - QSize(48, 48));
  dialog->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  return ui::RouteFuture(result);
}

}  // namespace

QCoro::Task<> maybeShowDriveFullDialog(QWidget* context) {
  // Rearms the dialog: the first call with Drive full shows it, further ones do nothing, a call
  // with space available clears _shown, and the next full shows it again. _showing is left alone,
  // since the dialog may still be open.
  if (!Repo::driveFull.value()) {
    _shown = false;
    co_return;
  }
  if (_showing || _shown || !context) co_return;
  // Both flags are set before the wait, because other calls can run while this coroutine is
  // suspended.
  _showing = true;
  _shown = true;
  try {
    co_await present(context);
  } catch (...) {
    // Without this reset an exception would leave _showing set and block later dialogs.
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
[[maybe_unused]] const bool joinedDriveFullDialogResets =
    ServiceResets::join("drive_full_dialog", &drive_full_dialog::resetForTests);
}  // namespace
