#pragma once
// The note's inline images: adding one (its size read from its header before
// anything is decoded), pinning an attached picture, unpinning, deleting and
// renaming one, and moving and resizing one over the body's lines.
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <optional>

#include "screens/panes/attachments/attachment_entries.h"

struct NoteContext;

class NoteImageEdits {
 public:
  static constexpr qint64 kMaxImageBytes = 52428800;  // 50 MiB; exactly that is accepted

  explicit NoteImageEdits(NoteContext& c) : c_(c) {}
  NoteImageEdits(const NoteImageEdits&) = delete;
  NoteImageEdits& operator=(const NoteImageEdits&) = delete;

  // A picked picture becomes an inline image at the caret line (or the first visible one).
  QCoro::Task<> insertImage(PickedFile file);
  // The picture of an image frame that came near the viewport without it; fetched once.
  QCoro::Task<> ensureImageLoaded(QString id);
  QCoro::Task<> pinImageAtt(TaskAtt att);
  // The image leaves the text and stays as an attachment entry.
  void unpinImage(const QString& id);
  QCoro::Task<> deleteImage(QString id, bool confirmed = false);
  void renameImage(const QString& id, const QString& name);
  // A dragged image was let go: it moves to the gap under it.
  void dropImage(const QString& id);
  // The corner handle of the selected image.
  void resizeStart(const QString& id);
  void resizeUpdate(const QString& id, double delta);
  void resizeEnd(const QString& id);
  void resizeCancel();

 private:
  void placeImage(const QString& id, std::optional<qint64> len, const QString& mime, const QString& name,
                  double ar);

  NoteContext& c_;
  QSet<QString> imageLoadTried_;
};
