#pragma once
// The banner across the top of a sketchpad's pages while media the pages
// refer to are missing or a transfer runs: what it says, its progress ring or
// PDF mark, and "Retry" and "Reattach PDF".
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "ui/view.h"

class QLabel;
namespace ui {
class Button;
class ProgressIndicator;
}  // namespace ui

// The repository's transfer in progress, whatever document it is for.
struct MediaBannerTransfer {
  bool download = false;  // false: an upload
  double fraction = 0;    // 0..1
  bool viaShare = false;  // from the owner of a shared document
};

struct MediaBannerState {
  std::optional<MediaBannerTransfer> transfer;
  int missing = 0;  // media the pages refer to that are not here
  bool fetching = false;
  bool unavailable = false;  // the last fetch pass ended with media still missing
  int pdfPages = 0;          // pages whose PDF is missing
  bool owner = true;         // false on a document shared with the user by someone else
  bool driveConnected = false;
};

struct MediaBannerLook {
  bool shown = false;
  QString text;
  bool running = false;  // a ring in place of the PDF mark
  // The ring's fraction; none: indeterminate.
  std::optional<double> ring;
  bool retry = false;
  bool reattach = false;
};

namespace sketch_media {
MediaBannerLook bannerLook(const MediaBannerState& state);
// "" without a transfer, else " 12%" (half away from zero).
QString percentText(const std::optional<MediaBannerTransfer>& transfer);
}  // namespace sketch_media

class SketchMediaBanner : public ui::View {
 public:
  struct Actions {
    std::function<void()> onRetry;
    std::function<void()> onReattach;
  };
  explicit SketchMediaBanner(Actions actions, QWidget* parent = nullptr);

  void setLook(MediaBannerLook look, bool reattachEnabled);
  const MediaBannerLook& look() const { return look_; }
  ui::Button* retryButton() const { return retry_; }
  ui::Button* reattachButton() const { return reattach_; }
  int heightFor(int width) const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF textRect() const;
  Actions actions_;
  MediaBannerLook look_;
  ui::ProgressIndicator* ring_ = nullptr;
  ui::Button* retry_ = nullptr;
  ui::Button* reattach_ = nullptr;
};
