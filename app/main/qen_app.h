#pragma once
// The root view: the program's single top-level view. It turns the theme,
// the user's text zoom, the 24-hour preference, the wallpaper and the
// storage error into one application view, puts its home page (the
// sign-in gate around the split-pane shell) at the bottom of the navigator,
// and lays the process-wide overlays over every page.
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/observable.h"
#include "kit/app_media.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "theme/app_theme.h"
#include "ui/animation.h"
#include "ui/theme.h"
#include "ui/view.h"

class AppBackdrop;
class BackdropHost;
class RecordingOverlay;
class PlaybackOverlay;
class UpdateBannerHost;
class SpanText;
namespace ui {
class Navigator;
}

class StorageErrorBanner : public ui::View {
 public:
  explicit StorageErrorBanner(QString message, QWidget* parent = nullptr);
  const QString& message() const { return message_; }
  // Where a tap closes the banner.
  QRect closeButtonRect() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr QRgb kColor = 0xFFB3261E;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message_;
  SpanText* text_;
};

class QenApp : public ui::View {
 public:
  // Makes the navigator's home page.
  using HomeBuilder = std::function<QWidget*()>;

  // Fills window, and follows its size and minimised state.
  QenApp(QWidget* window, HomeBuilder home);
  ~QenApp() override;

  ui::Navigator* navigator() const { return navigator_; }
  // The page at the home of the navigator.
  QWidget* home() const;
  AppBackdrop* backdrop() const { return backdrop_; }
  StorageErrorBanner* storageBanner() const { return storageBanner_; }
  UpdateBannerHost* updateBanner() const { return updateBanner_; }
  RecordingOverlay* recordingOverlay() const { return recordingOverlay_; }
  PlaybackOverlay* playbackOverlay() const { return playbackOverlay_; }
  AppMedia media() const { return AppMedia::of(this); }
  // What the pages see of the keyboard: its settled height in place of the raw inset.
  MediaInsets insets() const;
  // Whether the layers are built (the window is not minimised).
  bool built() const;
  int rebuilds() const { return rebuilds_; }
  // A change of theme blends the pages from the old theme to the new one over this time; the overlays
  // and banners change at once.
  static constexpr qint64 kThemeAnimationMs = 200;

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void syncMinimised();
  // Provides `theme` to the pages and the window's overlay and has every view read it again.
  void showTheme(std::shared_ptr<const ui::Theme> theme);
  void refreshViews();

  QPointer<QWidget> window_;
  BackdropHost* stack_;
  AppBackdrop* backdrop_;
  ui::Navigator* navigator_;
  RecordingOverlay* recordingOverlay_;
  PlaybackOverlay* playbackOverlay_;
  UpdateBannerHost* updateBanner_;
  QPointer<StorageErrorBanner> storageBanner_;
  std::unique_ptr<KeyboardInsetScope> keyboardScope_;
  std::optional<AppThemeKey> themeKey_;
  std::shared_ptr<const ui::Theme> shownTheme_, fromTheme_, targetTheme_;
  ui::AnimationController themeFade_{kThemeAnimationMs};
  Subscription themeFadeSub_;
  int rebuilds_ = 0;
};
