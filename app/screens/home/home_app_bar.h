#pragma once
// The chrome of the home tile grid while no tile is selected: the app bar
// (menu button with its badge, logo, notifications, tile order, split and
// sync), the preparing-shares strip, and the sync and sign-in prompts with
// their silent retry, driven by the repository's observable values.
#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"
#include "theme/app_theme.h"
#include "ui/animation.h"
#include "ui/controls.h"
#include "ui/pressable.h"
#include "ui/view.h"

class DocSplitButton;
class TileWindowBar;
class GlassBackground;
namespace ui {
class ProgressIndicator;
}

namespace home_toast {
// A floating toast in the pane's messenger; failure texts stay until dismissed.
void show(QWidget* context, const QString& text, qint64 durationMs = 4000);
}  // namespace home_toast

// The sync and prompt state of one home screen, and its actions. It lives
// as long as its screen (a child of it); every action checks afterwards
// that the screen is still there.
class HomeSyncState : public QObject {
 public:
  static constexpr qint64 kSilentRetryMs = 90'000;

  // reload: the screen's tile reload; rebuild: the screen shows the state anew.
  HomeSyncState(QWidget* screen, std::function<void()> reload, std::function<void()> rebuild);

  bool refreshing = false;
  bool silentRetryWanted = false;
  bool driveDisconnected = false;
  bool reconnecting = false;
  bool autoConnectTried = false;
  bool offlineToastShown = false;
  bool silentReconnectRunning = false;
  bool lastOffline = false;
  bool lastSyncActive = false;
  bool silentRetryArmed() const { return silentRetry_.isActive(); }

  // Refreshing, or a sync progress is published.
  bool syncBusy() const;
  QString syncBusyLabel() const;
  // The last reconnect failed and Drive is still not connected.
  bool disconnected() const;
  // The sync button's tooltip.
  QString syncTooltip() const;

  // The stored client id, else the built-in one.
  static QString clientIdForSignIn();

  QCoro::Task<> refresh();
  QCoro::Task<> signIn();
  QCoro::Task<> autoConnect();
  QCoro::Task<> silentReconnect();
  QCoro::Task<> stripReconnect();
  QCoro::Task<> reconnectOrConsent();
  void syncSilentRetryTimer();

  // The listeners' bodies.
  void onAccountChanged();
  void onSyncTick();
  void onOfflineAlert();
  void showOfflineToastOnce();

 private:
  bool mounted() const { return !screen_.isNull(); }
  // Stored client id present, not signed out.
  static bool promptable();

  QPointer<QWidget> screen_;
  std::function<void()> reload_;
  std::function<void()> rebuild_;
  Timer silentRetry_;
  std::vector<Subscription> subscriptions_;
};

// The sync button: a spinner while busy, the off mark while disconnected,
// an amber dot while documents are held back from sync.
class HomeSyncButton : public ui::Button {
 public:
  explicit HomeSyncButton(HomeSyncState& state, QWidget* parent = nullptr);
  enum class Look { spinner, disconnected, plain, held };
  Look look() const;
  void sync();

 protected:
  // The bar's ink, or the error colour when disconnected; no state layer.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  void paintSync(QPainter& p, const QRectF& box, const QColor& ink) const;
  HomeSyncState& state_;
  ui::ProgressIndicator* spinner_;
};

// A line-icon button with an optional badge; no press action shows it disabled.
class HomeBarButton : public ui::Button {
 public:
  enum class Badge { none, dot, count };
  HomeBarButton(char16_t icon, QString tooltip, std::function<void()> onPress, QWidget* parent = nullptr);
  void setBadge(Badge badge, QString text = {});
  Badge badge() const { return badge_; }
  const QString& badgeText() const { return badgeText_; }

 protected:
  // The header-icon look in the bar's ink.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  char16_t icon_;
  Badge badge_ = Badge::none;
  QString badgeText_;
};

namespace home_app_bar {
// The notifications tooltip.
QString notificationsTooltip(int unread);
}  // namespace home_app_bar

class HomeAppBar : public ui::View {
 public:
  static constexpr int kHeight = 44;
  static inline const QColor kOfflineRed = QColor(0xB3, 0x26, 0x1E);

  struct Host {
    std::function<void()> openDrawer;
    std::function<void()> openNotifications;
    // After the home's sort mode changed.
    std::function<void()> sortChanged;
  };
  HomeAppBar(HomeSyncState& state, AppThemeKey key, Host host, QWidget* parent = nullptr);

  // What the services of this build do not publish yet, given by the host.
  void setUnreadCount(int unread);
  void setPendingInbox(int pending);

  bool offline() const { return offline_; }
  HomeBarButton* menuButton() const { return menu_; }
  HomeBarButton* notificationsButton() const { return notifications_; }
  HomeBarButton* sortButton() const { return sort_; }
  DocSplitButton* splitButton() const { return split_; }
  HomeSyncButton* syncButton() const { return sync_; }
  QWidget* logo() const { return logo_; }
  QSize sizeHint() const override { return {800, kHeight}; }
  // Opens the tile-order menu at the button and applies a choice.
  QCoro::Task<> chooseTileOrder();
  // Another theme chosen while the bar lives.
  void setThemeKey(AppThemeKey key);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void syncMenuBadge();
  void syncOffline();

  HomeSyncState& state_;
  AppThemeKey key_;
  Host host_;
  TileWindowBar* background_;
  GlassBackground* menuGlass_;
  HomeBarButton* menu_;
  QWidget* logo_;
  HomeBarButton* notifications_;
  HomeBarButton* sort_;
  DocSplitButton* split_;
  HomeSyncButton* sync_;
  int pendingInbox_ = 0;
  bool offline_ = false;
  bool splitListened_ = false;
};

// The strip under the grid while shared tiles are still arriving.
class PreparingSharesStrip : public ui::View {
 public:
  explicit PreparingSharesStrip(QWidget* parent = nullptr);
  static QString textFor(int count);
  QString text() const { return count_ > 0 ? textFor(count_) : QString(); }
  // The height it takes now, animated towards 0 or its full height.
  int shownHeight() const;
  QSize sizeHint() const override { return {400, shownHeight()}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();
  int count_ = 0;
  ui::ProgressIndicator* bar_;
  ui::AnimationController grow_{220};
};
