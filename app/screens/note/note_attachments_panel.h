#pragma once
// The note's attachments panel over the bottom of the body: open or closed
// from the bar's chip, its rows (the images, the recordings and the
// attachment entries in the note's own order), the live card of a running
// recording, and fading out while a line is pointed out.
#include <QList>
#include <QPointer>
#include <memory>

#include "screens/note/note_panel_fade.h"
#include "screens/panes/attachments/attachment_order.h"

class AttachmentsWindow;
class EscapeLayer;
class LiveRecordingCard;
struct AttachmentItem;
struct NoteContext;

class NoteAttachmentsPanel {
 public:
  explicit NoteAttachmentsPanel(NoteContext& c);
  NoteAttachmentsPanel(const NoteAttachmentsPanel&) = delete;
  NoteAttachmentsPanel& operator=(const NoteAttachmentsPanel&) = delete;

  // The panel shown now; none while it is closed.
  AttachmentsWindow* window() const { return panel_; }
  bool isOpen() const { return panelOpen_; }
  bool hidden() const { return panelFade_.hidden(); }
  NotePanelFade& fade() { return panelFade_; }
  LiveRecordingCard* liveCard() const;
  // The note's own order of the rows; read with the note's items.
  std::unique_ptr<AttachmentOrder>& order() { return attOrder_; }

  void toggle();
  // The rows again after the note's items changed.
  void rebuild();

 private:
  QList<AttachmentItem> items();

  NoteContext& c_;
  AttachmentsWindow* panel_ = nullptr;
  bool panelOpen_ = false;
  NotePanelFade panelFade_;
  EscapeLayer* panelLayer_ = nullptr;
  std::unique_ptr<AttachmentOrder> attOrder_;
  QPointer<LiveRecordingCard> liveCard_;
};
