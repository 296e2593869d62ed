#pragma once
// The sketchpad's attachments and pins: the page images, recordings, files
// and linked tiles in one window, with what each card opens, pins, renames
// and removes, and the add buttons; the chips the pages carry and what a
// click on one opens; image files placed on a page and taken off it again;
// and pointing a pinned thing out. Every change of attachments, recordings
// and pins is one undo step that puts back all three as they were.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "audio/sketch_recordings.h"
#include "base/clock.h"
#include "sketch_covers/sketch_cover.h"
#include "sketch_model/sketch_model.h"
#include "tasks/task_media.h"

class AttachmentOrder;
class AttachmentsWindow;
struct AttachmentItem;
class EscapeLayer;
class SketchToolController;
class SketchUndo;
class SketchpadPlayback;
class SketchpadRecordings;
namespace ui {
class View;
}

// What the attachments ask of the screen.
struct SketchpadAttachmentsHooks {
  // The pages as the screen keeps them; a pin changes its page there and writes it.
  std::function<QList<PageSettings>&()> pages;
  std::function<int()> activePage;
  std::function<void(int)> setActivePage;
  // Records a change of one page's settings, already written, as an undo step.
  std::function<void(int page, const QString& before, const QString& after)> pushSettingsStep;
  // Places an image file on the active page.
  std::function<QCoro::Task<>(QByteArray bytes)> insertImage;
  // Whether strokes written while a recording plays glow, and its change.
  std::function<bool()> replayInk;
  std::function<void(bool)> setReplayInk;
  // The window opens: the panels it excludes close; and whether it is open, for the bottom bar.
  std::function<void(bool open)> opened;
  std::function<void()> refreshPages;
  // Scrolls a point of a page (y a fraction of the page width) into view.
  std::function<void(int page, double y)> reveal;
  std::function<void(const QString&)> toast;
  // The screen lays out its children now.
  std::function<void()> relayout;
};

class SketchpadAttachments {
 public:
  static constexpr qint64 kLocateMs = 1800;

  // host: the screen the window shows on; the part lives no longer than it, nor than the parts given.
  SketchpadAttachments(ui::View* host, QString docId, SketchUndo& history, SketchToolController& tools,
                       SketchpadRecordings& recordings, SketchpadPlayback& playback,
                       SketchpadAttachmentsHooks hooks);
  ~SketchpadAttachments();
  SketchpadAttachments(const SketchpadAttachments&) = delete;
  SketchpadAttachments& operator=(const SketchpadAttachments&) = delete;

  // The files and links of the sketchpad as stored; page images and recordings are listed elsewhere.
  const QList<MediaEntry>& entries() const { return entries_; }
  // Reads the list and its order as stored.
  QCoro::Task<> load();
  // Reads the list as stored, after a change elsewhere.
  QCoro::Task<> reload();

  // ---- the window ----
  void setOpen(bool open);
  bool isOpen() const { return open_; }
  AttachmentsWindow* window() const { return window_; }
  // The bottom bar's button: a window standing aside while a pin is pointed out comes back, else it
  // opens or closes.
  void toggle();
  // Built again from the part's lists after every change, so that each shows at once.
  void rebuild();
  // Centred above the bottom bar and the player bar (floor), below the header (top).
  void layout(int top, int floor);
  QCoro::Task<> addFile(bool camera);
  QCoro::Task<> addTileLink();
  // Its chips go from every page; the file stays in the media store.
  QCoro::Task<> removeAtt(MediaEntry entry);
  QCoro::Task<> renameAttFile(TaskAtt att, QString name);
  // Asked first; the recording and its chips go in one step.
  QCoro::Task<> removeRecording(SketchRecording recording);

  // ---- chips and pins ----
  std::optional<sketch_cover::CoverChip> chipInfo(const QString& chipId) const;
  static QString chipIdOf(const MediaEntry& entry);
  QList<int> pagesWithChip(const QString& chipId) const;
  QList<std::pair<int, PageImage>> pageImages() const;
  // Runs a change of attachments, recordings and pins as one undo step, however many pages it touches.
  QCoro::Task<> undoable(std::function<QCoro::Task<>()> action);
  QCoro::Task<> unpinChip(QString chipId, bool quiet = false);
  QCoro::Task<> toggleAttPin(QString chipId);
  // The player bar's pin: pins the recording on the active page, or takes it off there.
  QCoro::Task<> attachRecording(QString recId);
  // The recordings list's pin: onto the active page when no page has it, else off every page.
  QCoro::Task<> toggleRecordingPin(QString recId);
  QCoro::Task<> pinImageAtt(TaskAtt att);
  QCoro::Task<> unpinPageImage(int page, PageImage image);
  // A step of the page's settings only: the file stays in the store and in no list.
  QCoro::Task<> removePageImage(int page, PageImage image);
  QCoro::Task<> renamePageImage(int page, PageImage image, QString name);
  void previewPageImage(const PageImage& image, bool fromWindow = false);
  void openChip(const QString& chipId);
  void locateChip(const QString& chipId);
  void locateOnPage(const QString& id, int page, double y);
  // Removes a chip from every page; whether any went.
  QCoro::Task<bool> dropChips(QString id);

 private:
  struct Snap {
    QString atts;
    QStringList pages;
    QString recordings;
  };
  QList<PageSettings>& pages() const { return hooks_.pages(); }
  Snap snap() const;
  QCoro::Task<> applySnap(Snap to, Snap from);
  QCoro::Task<> save();
  QCoro::Task<> storePage(int page);
  QList<AttachmentItem> items();
  QWidget* liveRecordingCard();

  QPointer<ui::View> host_;
  QString docId_;
  SketchUndo& history_;
  SketchToolController& tools_;
  SketchpadRecordings& recordings_;
  SketchpadPlayback& playback_;
  SketchpadAttachmentsHooks hooks_;
  QList<MediaEntry> entries_;
  std::unique_ptr<AttachmentOrder> order_;
  bool open_ = false;
  bool asideForLocate_ = false;
  int editDepth_ = 0;
  int locateSeq_ = 0;
  Timer locateTimer_;
  AttachmentsWindow* window_ = nullptr;
  EscapeLayer* layer_ = nullptr;
};
