#pragma once
// The note's pinned chips and attachment entries: files, photos, audio and
// tile links added from the attachments panel, pinning an entry or recording
// to a line and moving its chip, the preview pager, pointing an item out,
// what a tap on a chip opens, the caret kept out of the lines items reserve,
// and scrolling at the body's edges while an item is dragged.
#include <QCoro/QCoroTask>
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "screens/note/note_edge_scroll.h"
#include "screens/note/note_item_layout.h"
#include "screens/panes/attachments/attachment_entries.h"

struct NoteContext;
class QWidget;

class NoteAttachments {
 public:
  static constexpr qint64 kPulseMs = 1800;

  explicit NoteAttachments(NoteContext& c);
  NoteAttachments(const NoteAttachments&) = delete;
  NoteAttachments& operator=(const NoteAttachments&) = delete;

  // What the panel's "File" button picks; replaceable in tests.
  static std::function<std::optional<PickedFile>(QWidget*)> pickFile;
  // What the item layout asks of the note.
  NoteItemLayoutHooks layoutHooks();

  bool importingAudio() const { return importingAudio_; }
  // The item being pointed out and its mark's number; none when nothing is.
  const std::optional<std::pair<QString, int>>& pulseMark() const;
  NoteEdgeScroll& edge() { return edge_; }

  // The panel's "File" and "Camera" buttons: a file picked, or a photo taken.
  QCoro::Task<> addPicked(bool camera = false);
  // A picture becomes an inline image, audio a recording at the caret line, anything else an attachment.
  QCoro::Task<> addFile(PickedFile file);
  // An audio file becomes a recording pinned at the caret line.
  QCoro::Task<> insertAudioFile(PickedFile file);
  // The panel's "Tile" button: a link to a document picked in the tile picker.
  QCoro::Task<> pickTileLink();
  QCoro::Task<> addTileLink(DocLink link);
  QCoro::Task<> removeAtt(QString entryId);
  QCoro::Task<> renameAttFile(QString id, QString name);
  // Pins an unpinned attachment entry or recording at the target line, or unpins it.
  void togglePin(const QString& pinId);
  // A dragged chip was let go: it moves to the gap under it.
  void dropChip(const QString& pinId);
  // The attachment pager over the images and the pinned recordings, at this image.
  void previewImage(const QString& id, bool fromWindow);
  // Scrolls to the line and points out the chip or image of the id for a while.
  void locate(const QString& id, int line);
  // A tap on a pinned chip: its recording plays, its attachment opens.
  void openPin(const QString& id);
  // The caret line while it is in view, else the first visible line.
  int pinTargetLine() const;
  // Keeps the caret out of reserved lines once the change that moved it is done.
  void caretCheck(int previousLine);
  void layoutImportSpinner();

 private:
  // Scrolls the body while a dragged item is held near its top or bottom edge.
  void edgeScrollAt(QPointF global, std::function<void(double step)> onTick);

  NoteContext& c_;
  NoteEdgeScroll edge_;
  bool importingAudio_ = false;
  QWidget* importSpinner_ = nullptr;
  int pulseSeq_ = 0;
  Timer pulseTimer_;
  bool caretCheckQueued_ = false;
};
