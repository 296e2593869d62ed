#pragma once
// The account header at the top of the home drawer and the account menu
// that drops out of it: switch to another saved account, add one, open the
// permissions screen or sign out. While not connected the header offers
// sign-in or reconnection instead.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include "kit/account_avatar.h"
#include "platform/storage_io.h"
#include "theme/app_theme.h"
#include "ui/animation.h"
#include "ui/pressable.h"
#include "ui/shape_border.h"
#include "ui/view.h"

class EscapeLayer;
class HomeSyncState;
class DrawerRow;
namespace ui {
class ScrollView;
}

// What the header shows, computed from what is saved.
struct AccountHeaderValues {
  bool connected = false;
  QString email;
  QString displayName;
  QString picture;
  QList<DriveAccount> otherAccounts;
  bool hasSavedAccount = false;

  static AccountHeaderValues current();
  QString title() const;
  QString subtitle() const;
  bool signedOutLook() const { return !connected && !hasSavedAccount; }
};

// The dimming scrim with an undimmed hole around the header.
struct ScrimWithHole {
  QRectF hole;
  double holeTopRadius = 24;
  QColor color;
  double progress = 0;
  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const ScrimWithHole& old) const;
};

// The clip of the menu panel: nothing above its top edge, 64 px of room elsewhere for the shadow.
QRectF clipAboveOnly(const QSizeF& size);

class AccountMenu;

class AccountHeader : public ui::Pressable {
 public:
  struct Host {
    std::function<void()> closeDrawer;
    std::function<void()> openPermissions;
    // The widget the menu is laid over (the drawer's frame) and the drawer card's box in it.
    std::function<QWidget*()> overlayParent;
    std::function<std::optional<QRectF>()> drawerCardRect;
    std::function<void()> rebuild;
    // Glassy Sea makes the menu panel glass.
    AppThemeKey themeKey = AppThemeKey::standardLight;
  };
  AccountHeader(HomeSyncState& sync, Host host, QWidget* parent = nullptr);
  ~AccountHeader() override;

  const AccountHeaderValues& values() const { return values_; }
  const Host& host() const { return host_; }
  AccountAvatar* avatar() const { return avatar_; }
  bool menuOpen() const { return open_; }
  AccountMenu* menu() const { return menu_; }
  EscapeLayer* escapeLayer() const { return escape_; }
  QSize sizeHint() const override { return {320, 64}; }

  void openMenu();
  void closeMenu();
  // Clears the flag and hides the menu at once (picking an entry, the drawer closing).
  void hideMenuNow();
  QCoro::Task<> pick(QString key);
  QCoro::Task<> signOut();
  QCoro::Task<> switchAccount(std::optional<QString> hintEmail);
  // Reads the saved values again and redraws.
  void refresh();

 protected:
  void activate() override;
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  HomeSyncState& sync_;
  Host host_;
  AccountHeaderValues values_;
  AccountAvatar* avatar_ = nullptr;
  QPointer<AccountMenu> menu_;
  EscapeLayer* escape_;
  bool open_ = false;
  ui::AnimationController progress_{220};
};

// The menu over the drawer: the scrim with its hole and the panel below the header.
class AccountMenu : public ui::View {
 public:
  AccountMenu(AccountHeader* header, QWidget* parent);
  QList<DrawerRow*> entries() const { return entries_; }
  QStringList keys() const { return keys_; }
  QRectF panelRect() const { return panel_; }
  // The panel view; in Glassy Sea it stands on frost.
  QWidget* panelView() const { return panelView_; }
  const ScrimWithHole& scrim() const { return scrim_; }
  void setProgress(double v);
  void measure();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  AccountHeader* header_;
  QWidget* panelView_;
  ui::ScrollView* scroll_;
  QWidget* column_;
  std::vector<class DrawerSection*> sections_;
  QList<DrawerRow*> entries_;
  QStringList keys_;
  QRectF panel_;
  ScrimWithHole scrim_;
  double progress_ = 0;
  bool measured_ = false;
};
