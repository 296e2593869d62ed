#pragma once
// The home drawer: the side panel that the app bar's menu button or logo
// opens over the home screen. It holds the account header, the entrances to
// the notification centre, shared files, trash and archive, the
// app-wide preferences (theme, wallpaper, 24-hour clock, text and tile
// zoom), the default-PDF setting and the demo page, and a footer with the
// logo and the version.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <functional>
#include <optional>

#include "kit/drawer_controls.h"
#include "platform/storage_io.h"
#include "platform/update_service.h"
#include "theme/app_theme.h"
#include "ui/animation.h"
#include "ui/view.h"

class AccountHeader;
class DrawerRow;
class DrawerUpdateCard;
class EscapeLayer;
class HomeSyncState;
namespace ui {
class ScrollView;
}

namespace home_drawer {
inline constexpr double kMinTileExtent = storage_io::kTileExtentMin;
inline constexpr double kMaxTileExtent = storage_io::kTileExtentMax;
inline constexpr double kDefaultTileExtent = storage_io::kTileExtentDefault;

// 0.85 × the screen width, at most 360.
double drawerWidth(double screenWidth);
// "110%"; halves away from zero.
QString textZoomLabel(double zoom);
QString tileZoomLabel(double extent);
double clampExtent(double extent);
// The update confirmation's question, with the release date when the tag gives one.
QString updateQuestion(const QString& versionTag);
// "Later" gives false, "Update now" true; dismissing it counts as not confirmed.
QCoro::Task<bool> confirmUpdate(QWidget* context, UpdateInfo update);
// Applies the update after the confirmation (none while a download runs); a failure shows as a toast.
QCoro::Task<> confirmAndApplyUpdate(QWidget* context, UpdateInfo update);
}  // namespace home_drawer

enum class DrawerPlace { notifications, sharedFiles, trash, archive, permissions, backups };

class DrawerGround;

class HomeDrawer : public ui::View {
 public:
  struct Host {
    // The home's tile extent and the change of it (the grid follows).
    std::function<double()> tileExtent;
    std::function<void(double)> setTileExtent;
    // Opens a place's screen through the home's page opener (the tiles reload when it closes).
    std::function<void(DrawerPlace)> openPlace;
    // The backups page exists: the places get its row.
    bool backups = false;
    // The home screen shows the new state.
    std::function<void()> rebuild;
    std::function<int()> unreadCount;
    std::function<int()> pendingInbox;
    // After the drawer closed itself (Esc, a tap beside it, a row that leads elsewhere).
    std::function<void()> onClosed;
    // Makes the demo screen; none uses the built-in one.
    std::function<QWidget*(AppThemeKey)> demoScreen;
  };
  HomeDrawer(HomeSyncState& sync, AppThemeKey key, Host host, QWidget* parent = nullptr);
  ~HomeDrawer() override;

  bool isOpen() const { return open_; }
  void open();
  // Closes the drawer, and with it the account menu.
  void close();
  // Builds the contents anew from the published values; at once, or on the next turn.
  void rebuild();
  void scheduleRebuild();

  AccountHeader* accountHeader() const { return account_; }
  DrawerThemePicker* themePicker() const { return themePicker_; }
  // The row titled `title`, or none.
  DrawerRow* row(const QString& title) const;
  DrawerStepper* textZoomStepper() const { return textZoom_; }
  DrawerStepper* tileZoomStepper() const { return tileZoom_; }
  QWidget* panel() const { return panel_; }
  QWidget* card() const { return card_; }
  EscapeLayer* escapeLayer() const { return escape_; }
  QString footerVersion() const;
  // The footer's update card, while an update is available.
  DrawerUpdateCard* updateCard() const;

  QCoro::Task<> pickBackground();
  QCoro::Task<> openDemo();
  void zoom(double delta);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void closeThen(std::function<void()> then);

  HomeSyncState& sync_;
  AppThemeKey key_;
  Host host_;
  bool open_ = false;
  bool rebuildPending_ = false;
  ui::AnimationController slide_{250};
  EscapeLayer* escape_;
  QWidget* panel_;
  DrawerGround* ground_;
  ui::ScrollView* scroll_;
  QWidget* card_ = nullptr;
  AccountHeader* account_ = nullptr;
  DrawerThemePicker* themePicker_ = nullptr;
  DrawerStepper* textZoom_ = nullptr;
  DrawerStepper* tileZoom_ = nullptr;
  QList<DrawerRow*> rows_;
};
