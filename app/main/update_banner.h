#pragma once
// The update banner: slides in at the top of the window when an update is
// available, until the user dismisses that stage of it. UpdateBannerHost sits
// at the top of the root view's overlay stack and decides when the banner
// shows; UpdateBanner is the panel itself.
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/update_service.h"
#include "ui/animation.h"
#include "ui/view.h"

class QGraphicsOpacityEffect;

namespace ui {
class Button;
class ProgressIndicator;
}  // namespace ui

namespace update_banner {

inline const QString kDismissedKey = QStringLiteral("qen:updateBannerDismissed");

// What a dismissal remembers: the version tag, with "#ready" once the
// download is ready and "#paused" when it failed or was interrupted; none
// without an update.
std::optional<QString> stageKey(const std::optional<UpdateInfo>& available,
                                const std::optional<UpdateDownload>& download);

}  // namespace update_banner

class UpdateBanner : public ui::View {
 public:
  struct State {
    UpdateInfo update;
    std::optional<UpdateDownload> download;
    bool installing = false;
    std::optional<QString> error;
    bool operator==(const State&) const = default;
  };

  UpdateBanner(State state, std::function<void()> onDismiss, QWidget* parent = nullptr);
  void setState(State state);
  const State& state() const { return state_; }

  QString title() const;
  QString body() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  ui::Button* laterButton() const { return later_; }
  ui::Button* updateNowButton() const { return updateNow_; }
  ui::ProgressIndicator* progress() const { return progress_; }

  // Banners this wide or wider lay out in one row.
  static constexpr int kRowWidth = 600;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Geometry;
  Geometry layoutFor(int width) const;
  bool showsError() const { return state_.error && !state_.installing; }
  void sync();

  State state_;
  std::function<void()> onDismiss_;
  ui::Button* later_;
  ui::Button* updateNow_;
  ui::ProgressIndicator* progress_;
};

class UpdateBannerHost : public ui::View {
 public:
  explicit UpdateBannerHost(QWidget* parent = nullptr);
  ~UpdateBannerHost() override;

  // The banner arriving or on screen; none while hidden or leaving.
  UpdateBanner* banner() const;
  // Banners on their way out.
  int leavingCount() const;
  // What the host would show now; none when the banner is hidden.
  static std::optional<UpdateBanner::State> shownState();
  void dismiss();

  static void resetForTests();

  static constexpr int kMaxWidth = 720;
  static constexpr qint64 kSwitchMs = 320;
  static constexpr qint64 kResizeMs = 200;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Slot;
  void rebuild();
  int contentHeight() const;
  // The animated height of what the host shows.
  double shownHeight() const;
  void dropLeft();

  std::unique_ptr<Slot> arriving_;
  std::vector<std::unique_ptr<Slot>> leaving_;
  ui::AnimationController resize_{kResizeMs};
  double heightFrom_ = 0;
  double heightTo_ = 0;

  static bool _started;
};
