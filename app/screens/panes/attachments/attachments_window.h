#pragma once
// The attachments window: a card per entry (files, linked tiles, images,
// recordings) with its mark, name and details, open, rename and remove on
// each, and a bar of add buttons. It holds no state of its own: the owning
// screen builds the items, does the work in their callbacks and builds the
// window again after each change. Also the cards' own pieces: the badge,
// the thumbnail of an image file, the renameable title and the rename prompt.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "screens/panes/attachments/attachment_entries.h"
#include "screens/panes/attachments/locate_pulse.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/view.h"

namespace ui {
class ScrollView;
}

struct AttachmentItem {
  QString key{};  // "l:", "a:", "i:" or "r:" and the entry's id
  std::function<QWidget*()> leading{};
  QString title{};
  QString subtitle{};
  std::function<void()> onTap{};
  std::function<QWidget*()> trailing{};            // none: no extra buttons
  std::function<void()> onRemove{};                // none: no remove button
  std::function<void(const QString&)> onRename{};  // none: the title is fixed
};

struct AttachmentAdd {
  char16_t icon = icons::attach;
  QString label;
  QString tooltip;
  std::optional<QColor> color;  // none: the theme's action colour
  std::function<void()> onTap;
};

struct AttachmentsWindowConfig {
  std::optional<QString> title;
  QList<AttachmentItem> items;
  QList<AttachmentAdd> adds;  // empty for a view-only document
  std::function<QWidget*()> liveCard;
  std::function<QWidget*()> extra;
  std::function<void(int from, int to)> onReorder;
  std::function<void()> onClose;
  QString emptyHint;
  bool docked = false;
  std::optional<QString> highlightKey;
};

// The adds of a document's window, in this order: "File", "Camera" (its
// tooltip says where the photo goes), "Record" (a press while recording
// shakes the live card) and "Tile".
struct DocumentAdds {
  QString cameraTooltip;
  std::function<void(bool fromCamera)> addFile;
  std::function<bool()> recording;
  std::function<void()> toggleRecord;
  std::function<void()> addTileLink;
};
QList<AttachmentAdd> documentAdds(const DocumentAdds& adds);

class AttachmentCard;

class AttachmentsWindow : public ui::View {
 public:
  explicit AttachmentsWindow(AttachmentsWindowConfig config, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  const AttachmentsWindowConfig& config() const { return config_; }
  const QList<AttachmentCard*>& cards() const { return cards_; }
  QWidget* closeButton() const { return close_; }
  QList<QWidget*> addButtons() const { return addButtons_; }
  // "No attachments yet" and the hint, shown without items.
  bool showsEmptyState() const { return config_.items.isEmpty(); }
  bool showsEmptyHint() const { return config_.items.isEmpty() && !config_.adds.isEmpty(); }
  // Where the empty state's icon, title and hint stand: below the live card and the extra row.
  QRectF emptyStateBox() const;
  // The card being dragged to a new place, and the index it would land at; -1 when none.
  int dragFrom() const { return dragFrom_; }
  int dragTo() const { return dragTo_; }
  // The cards scroll in it, between the heading and the add bar.
  ui::ScrollView* list() const { return scroll_; }
  // Built again in place of `old` after a change: the list stays where it was scrolled to, and a
  // highlight that `old` already showed is neither scrolled to nor pulsed again.
  void continueFrom(const AttachmentsWindow& old);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  double headingHeight() const;
  double listTop() const;
  double listBottom() const;
  // Scrolls the highlighted card into the middle of the list, once, after the window's first frame.
  void revealOnOpen();
  QString shownTitle() const;
  void dragStart(AttachmentCard* card, QPointF global);
  void dragMove(QPointF global);
  void dragEnd();

  AttachmentsWindowConfig config_;
  QWidget* close_;
  QWidget* live_ = nullptr;
  QWidget* extra_ = nullptr;
  ui::ScrollView* scroll_;
  QWidget* column_;  // the cards, in the list
  QList<AttachmentCard*> cards_;
  QList<QWidget*> addButtons_;
  bool revealed_ = false;
  std::optional<double> keptPixels_;  // the old window's place, taken once the list has its size
  int dragFrom_ = -1;
  int dragTo_ = -1;
  double dragTop_ = 0;     // the lifted card's top
  double grabOffset_ = 0;  // where the card was held, from its top
};

// One card of the window.
class AttachmentCard : public ui::Pressable {
 public:
  AttachmentCard(const AttachmentItem& item, bool highlighted, QWidget* parent = nullptr);
  const AttachmentItem& item() const { return item_; }
  bool highlighted() const { return highlighted_; }
  QWidget* titleView() const { return title_; }
  QWidget* removeButton() const { return remove_; }
  QSize sizeHint() const override { return {356, 62}; }
  // A long press lifts the card and drags it; the window places it.
  void enableReorder(std::function<void(QPointF)> onStart, std::function<void(QPointF)> onMove,
                     std::function<void()> onEnd);
  void setLifted(bool lifted);
  bool lifted() const { return lifted_; }
  // A highlighted card pulses once when it is first shown.
  bool pulsing() const { return pulse_ && pulse_->playing(); }
  // The highlight was pointed out already: no pulse.
  void skipPulse() { pulse_.reset(); }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  AttachmentItem item_;
  bool highlighted_;
  QWidget* leading_;
  ui::Pressable* title_;
  QWidget* trailing_ = nullptr;
  QWidget* remove_ = nullptr;
  bool lifted_ = false;
  std::optional<LocatePulse> pulse_;  // only on the highlighted card
};

// A 44 x 44 square tinted with the colour, its icon in the middle.
class AttachmentBadge : public QWidget {
 public:
  AttachmentBadge(char16_t icon, QColor colour, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {44, 44}; }
  char16_t icon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char16_t icon_;
  QColor colour_;
};

// The picture of an image attachment from the media store, or the image badge.
class AttachmentThumb : public QWidget {
 public:
  explicit AttachmentThumb(QString mediaId, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {44, 44}; }
  bool hasPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> load();
  QString mediaId_;
  QImage picture_;
};

namespace attachments_window {

// The card of a file attachment or a linked tile.
AttachmentItem attachmentEntryItem(const MediaEntry& entry, std::function<QWidget*()> trailing,
                                   std::function<void()> onRemove,
                                   std::function<void(const QString&)> onRename, std::function<void()> onTap);

// The one-field prompt: "Rename", the current name filled in, "Save"; the new name or none.
QCoro::Task<std::optional<QString>> promptAttachmentRename(QWidget* context, QString current);

// Opens an entry: a linked tile through openTileLink, a file in the attachment
// pager over all the files of the list, starting at this one. With them, the
// pager removes, renames and writes on a PDF through the owner's callbacks.
void openDocAttEntry(QWidget* context, const MediaEntry& entry, const QList<MediaEntry>& all,
                     const QString& ownerId, std::function<QCoro::Task<>(TaskAtt)> onDelete = {},
                     std::function<QCoro::Task<>(TaskAtt, QString)> onRename = {},
                     std::function<void(TaskAtt, QByteArray)> onEditPdf = {});
// Saves the bytes of an attachment where the user chooses, under a safe form of its name.
void saveAttachmentBytes(QWidget* context, const QString& name, const QByteArray& bytes);

// Where a saved attachment goes: asks for a path under the suggested (safe) name. Replaceable in tests.
inline std::function<QString(QWidget* context, const QString& suggested)> chooseSavePath;

}  // namespace attachments_window
