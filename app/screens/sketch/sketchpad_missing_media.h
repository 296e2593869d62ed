#pragma once
// The media a sketchpad's pages refer to: finding those missing from the
// local store, fetching them one after another (again after a while when a
// download stopped part way), making sure those here are uploaded, the banner
// while a page's PDF is missing or in transfer, and putting a local file in a
// missing PDF's place.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"
#include "sketch_model/sketch_model.h"

class SketchMediaBanner;
namespace ui {
class View;
}

// What the media work asks of the screen.
struct SketchpadMissingMediaHooks {
  // The pages as the screen shows them.
  std::function<const QList<PageSettings>&()> pages;
  // The sketchpad finished its first load.
  std::function<bool()> loaded;
  // Media work under way: the banner's buttons wait.
  std::function<bool()> busy;
  std::function<void(bool)> setBusy;
  std::function<void(const QString&)> toast;
  // A file came: the pages are drawn again.
  std::function<void()> refreshPages;
  // The screen lays out its children now.
  std::function<void()> relayout;
};

class SketchpadMissingMedia {
 public:
  static constexpr qint64 kRetryMs = 20'000;
  static constexpr qint64 kCheckSecs = 60;

  // host: the screen the banner shows on; the part lives no longer than it.
  SketchpadMissingMedia(ui::View* host, QString docId, SketchpadMissingMediaHooks hooks);
  SketchpadMissingMedia(const SketchpadMissingMedia&) = delete;
  SketchpadMissingMedia& operator=(const SketchpadMissingMedia&) = delete;

  // Page by page: the PDF, the images, the chips (links are no media); each id once, where it first occurs.
  QStringList referenced() const;
  // In the order the pages refer to them.
  const QStringList& missing() const { return missing_; }
  bool fetching() const { return fetching_; }
  // A fetch pass ended with files still missing while they could have come.
  bool unavailable() const { return unavailable_; }
  SketchMediaBanner* banner() const { return banner_; }

  // Looks up which referenced files the local store lacks.
  QCoro::Task<> check();
  // One pass over the missing files; force: also those a download gave up on.
  QCoro::Task<> fetch(bool force = false);
  QCoro::Task<> ensureUploaded();
  // Asks for a file in place of the first missing PDF a page shows.
  QCoro::Task<> reattachPdf();
  // On every change of the repository: a fetch pass and the upload check, at most once a minute, with Drive.
  void repoChanged();
  void syncBanner();
  // Across the top of the pages' area while it shows.
  void layout(int top);

 private:
  QPointer<ui::View> host_;
  QString docId_;
  SketchpadMissingMediaHooks hooks_;
  QStringList missing_;
  bool fetching_ = false;
  bool unavailable_ = false;
  bool retryArmed_ = false;
  Timer retryTimer_;
  SketchMediaBanner* banner_ = nullptr;
  Subscription transferSub_;
  std::optional<qint64> lastCheck_;  // ms since the epoch
};
