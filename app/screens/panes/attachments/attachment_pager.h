#pragma once
// The full-screen viewer of a document's attachments: one attachment per
// page over a dark backdrop, paged with arrows or a sideways drag, with
// rename, download and remove in its header and a player bar for
// recordings. It writes nothing itself: every change goes through the
// caller's callbacks. A recording that was played keeps playing when the
// viewer closes and goes back to the caller.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "tasks/task_media.h"
#include "ui/animation.h"
#include "ui/view.h"
// The pager's pages, its buttons and what it knows of files, for callers that reach them through it.
#include "screens/panes/attachments/attachment_files.h"
#include "screens/panes/attachments/attachment_page.h"
#include "screens/panes/attachments/audio_page.h"
#include "screens/panes/attachments/pager_arrows.h"
#include "screens/panes/attachments/pager_header.h"
#include "screens/panes/attachments/pager_player.h"
#include "screens/panes/attachments/viewer_controls.h"

class AudioPlayerController;
struct SketchRecording;

namespace attachment_pager {

inline constexpr qint64 kPageTurnMs = 260;

using Download = std::function<void(const TaskAtt& entry, const QByteArray& bytes)>;

// A file that makes or drops options sees the whole recording (audio/sketch_recordings.h).
struct Options {
  std::optional<QString> forDoc;
  // Entries with these ids are recordings, shown on audio pages.
  QHash<QString, SketchRecording> recordings;
  // The pager's player started for the first time: callers pause their own.
  std::function<void()> onAudioPlay;
  // A played recording's player at close; without it the player is disposed.
  std::function<void(SketchRecording, std::unique_ptr<AudioPlayerController>)> onAudioContinue;
  // A recording got a new title, its audio was edited or reverted, or its kept original was given up;
  // the caller stores it. Without it recordings keep their titles and the player bar offers no editing.
  std::function<void(const SketchRecording&)> onRecordingChanged;
  // Without it other entries keep their names.
  std::function<QCoro::Task<>(TaskAtt entry, QString name)> onRename;
  // Removes the entry without asking again; without it there is no remove button.
  std::function<QCoro::Task<>(TaskAtt entry)> onDelete;
  std::function<void(TaskAtt entry, QByteArray bytes)> onEditPdf;
};

// Shows the pager at `initialIndex` (clamped) and completes once it closed
// and a played recording was handed on. An empty list shows nothing.
QCoro::Task<> showAttachmentsPreview(QWidget* context, QList<TaskAtt> atts, int initialIndex,
                                     Download onDownload, Options options = {});

}  // namespace attachment_pager

class AttachmentPager : public ui::View {
 public:
  struct Config {
    QList<TaskAtt> atts;
    int initialIndex = 0;
    attachment_pager::Download onDownload;
    attachment_pager::Options options;
  };
  explicit AttachmentPager(Config config, QWidget* parent = nullptr);
  ~AttachmentPager() override;

  int index() const { return index_; }
  int count() const { return int(atts_.size()); }
  const TaskAtt& current() const { return atts_[index_]; }
  bool isRecording(const TaskAtt& entry) const;
  QString shownTitle() const;
  QString subtitle() const;
  QString counterText() const;
  bool zoomed() const { return zoomed_; }
  // Pointers down on the page area; two or more stop the paging.
  int pointersDown() const { return pointers_; }
  // The current page's view: an AttachmentPage or an AudioPage.
  QWidget* currentPage() const;
  PagerHeader* header() const { return header_; }
  // The tap zones of the arrows are hidden while their arrow cannot go anywhere.
  const PagerArrows& arrows() const { return *arrows_; }
  const PagerPlayer& player() const { return player_; }

  void goTo(int index, bool animate);
  void close();
  // At close: a recording that was played, with its player; the bar lets go of it.
  std::optional<std::pair<SketchRecording, std::unique_ptr<AudioPlayerController>>> releaseBar();

 protected:
  void layoutChildren() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The opening transition moves the pager: the header measures the floated controls again.
  void moveEvent(QMoveEvent* event) override;

 private:
  class PageArea;
  void rebuildHeader();
  void placePages();
  QWidget* pageFor(int index);
  void dropFarPages();
  void pageChanged(int index);
  // The player bar follows the page shown.
  void syncBar();
  // The bar changed its recording: the pager and its caller keep the new form.
  void storeBarRecording(const SketchRecording& changed);
  void refreshAudioPage(const QString& id);
  QCoro::Task<> renameCurrent();
  QCoro::Task<> deleteCurrent();
  void setZoomed(bool zoomed);
  void onPointerCount(int delta);
  bool pagingOff() const { return zoomed_ || pointers_ >= 2; }
  // The arrows and the counter follow the page shown.
  void syncArrows();
  QRectF pageRect() const;

  Config config_;
  QList<TaskAtt> atts_;
  int index_ = 0;
  double pos_ = 0;  // the page strip's position in pages; index_ at rest
  ui::AnimationController turn_{attachment_pager::kPageTurnMs};
  double turnFrom_ = 0, turnTo_ = 0;
  QHash<QString, QPointer<QWidget>> pages_;
  QHash<QString, QByteArray> bytes_;
  bool zoomed_ = false;
  int pointers_ = 0;
  std::unique_ptr<PagerArrows> arrows_;

  PagerPlayer player_;

  PagerHeader* header_ = nullptr;
  PageArea* area_ = nullptr;
  QWidget* counter_ = nullptr;
  QWidget* editPdf_ = nullptr;
  std::optional<QPointF> pressedAt_;
};
