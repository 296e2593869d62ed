#pragma once
// The views a note lays over its body's reserved lines and where they go: the
// frames of inline images, the chips of pinned recordings and attachments,
// the selected image's corner handle and bar, and the bar that shows where a
// dragged item lands; the body's line geometry they are placed by; what is
// held (the selected image, a drag, a resize); and the re-checks after frames
// while the body's geometry is still settling. What a tap, a drop or a resize
// does to the note is the screen's, through the hooks.
#include <QHash>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "screens/note/note_lines.h"

class EditorHandle;
class NoteDropBar;
class NoteImageFrame;
class NotePinChip;
class NoteResizeHandle;
class SelectionBar;
class StyledTextController;
class TextEditor;

struct NoteItemLayoutHooks {
  std::function<bool()> viewOnly;
  // The id of the note's running recording, whose chip shows the time so far.
  std::function<std::optional<QString>()> liveRecId;
  // An image frame came near the viewport without its picture.
  std::function<void(const QString& id)> needPicture;
  // A tap on an image (or its bar's "View full size"), and on a chip.
  std::function<void(const QString& id)> openImage;
  std::function<void(const QString& id)> openPin;
  std::function<void(const QString& id)> unpinImage;
  // Scrolls the body while a dragged item is held near its top or bottom edge.
  std::function<void(QPointF global, std::function<void(double step)> onTick)> edgeScrollAt;
  std::function<void()> stopEdgeScroll;
  // A dragged image or chip was let go: the screen moves it to the line under it.
  std::function<void(const QString& id)> dropImage;
  std::function<void(const QString& pinId)> dropChip;
  // The corner handle of the selected image.
  std::function<void(const QString& id)> resizeStart;
  std::function<void(const QString& id, double delta)> resizeUpdate;
  std::function<void(const QString& id)> resizeEnd;
  std::function<void()> resizeCancel;
  // An image is selected or no longer is: Escape ends the selection while one is.
  std::function<void(bool selected)> selectionShown;
};

class NoteItemLayout {
 public:
  static constexpr int kMaxGeomRetries = 120;
  // The text column's left edge in the body.
  static constexpr double kSide = 12;

  // What is held: the selected image, an image or chip dragged and how far
  // (with what the body scrolled meanwhile), the height of a resize.
  struct Held {
    std::optional<QString> selected;
    std::optional<QString> image;
    double imageDy = 0;
    std::optional<double> resizeH;
    std::optional<QString> pin;
    double pinDy = 0;
    double scrolled = 0;
  };

  // The references are the screen's and outlive the layout; `loaded` holds
  // the layout back until the note's items are read.
  NoteItemLayout(NoteLines& lines, const StyledTextController& ctrl, std::shared_ptr<EditorHandle> body,
                 const double& padTop, const bool& loaded,
                 const std::optional<std::pair<QString, int>>& pulseMark, NoteItemLayoutHooks hooks);
  NoteItemLayout(const NoteItemLayout&) = delete;
  NoteItemLayout& operator=(const NoteItemLayout&) = delete;
  // The body editor the views go over; set once it is made.
  void setEditor(TextEditor* editor) { editor_ = editor; }

  Held held;

  void selectImage(std::optional<QString> id);
  // Lays the views out now, or once after the coming frame.
  void layoutItems();
  void queueItemsLayout();
  // Looks again whether the body moved the items since they were laid out.
  void checkAttGeom();
  // Post-frame re-checks made since the last load or detected change.
  int geomRetries() const { return geomRetries_; }
  void resetGeomRetries() { geomRetries_ = 0; }

  NoteImageFrame* imageFrame(const QString& id) const;
  NotePinChip* pinChip(const QString& id) const;
  const QHash<QString, NoteImageFrame*>& frames() const { return frames_; }
  bool hasChipViews() const { return !chips_.isEmpty(); }
  NoteResizeHandle* resizeHandle() const { return handle_; }
  SelectionBar* imageBar() const { return imageBar_; }
  NoteDropBar* dropBar() const { return dropBar_; }

  // Line geometry in the body's content coordinates.
  double lineTopY(int line) const;
  double blockHeight(int first, int count) const;
  int lineAtContentY(double y) const;
  double lineExtent() const;
  double contentWidth() const;
  // The height of an image's frame; live: with the resize in progress.
  double frameHeight(const NoteImage& image, bool live) const;
  // The gap an item on `line` spanning `span` lines lands in when dragged by dy; none when it stays.
  std::optional<int> dropGap(int line, int span, double itemHeight, double dy, double probeY) const;
  // The height the image's lines take in the body.
  double realLineH(const NoteImage& image) const;

 private:
  bool viewOnly() const { return hooks_.viewOnly(); }
  int lineStart(int line) const;
  int lineCount() const { return int(lines_.currentStarts().size()); }
  void layoutImages(double scroll, double viewportH);
  void layoutChips(double scroll, double viewportH);
  void layoutSelection(double scroll, double viewportH);
  void layoutDropBar(double scroll);
  // The tops and heights of the laid-out items, to see whether the body moved them since.
  std::vector<double> measureAttGeom() const;
  void queueGeomCheck();

  NoteLines& lines_;
  const StyledTextController& ctrl_;
  std::shared_ptr<EditorHandle> body_;
  const double& padTop_;
  const bool& loaded_;
  const std::optional<std::pair<QString, int>>& pulseMark_;
  NoteItemLayoutHooks hooks_;
  TextEditor* editor_ = nullptr;

  bool itemsQueued_ = false;
  std::vector<double> attGeom_;
  bool geomCheckQueued_ = false;
  mutable bool geomPending_ = false;
  int geomRetries_ = 0;
  QHash<QString, NoteImageFrame*> frames_;
  QHash<QString, NotePinChip*> chips_;
  NoteResizeHandle* handle_ = nullptr;
  SelectionBar* imageBar_ = nullptr;
  QString imageBarFor_;
  NoteDropBar* dropBar_ = nullptr;
  // Guards the queued callbacks: they may run after the layout went.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
