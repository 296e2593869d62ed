/*
 * Drives the home screen's top bar: it follows the repo's sync, offline and account signals,
 * reconnects Drive, and draws the buttons and the shares strip. HomeSyncState holds the flags and
 * coroutines; its rebuild and reload callbacks tell the screen to redraw or to fetch again.
 * HomeSyncButton reads that state for its look and launches refresh() when pressed, while
 * HomeAppBar lays out the row and turns it red offline. The coroutines can outlive the widgets
 * they started from, so after a wait they test a QPointer before touching members.
 * PreparingSharesStrip stands apart and follows only the count of shares being prepared.
 */
#include "screens/home/home_app_bar.h"

#include <QtCore/QDebug>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include "base/uncaught.h"
#include "drive/drive_auth_io.h"
#include "kit/glass.h"
#include "kit/glass_buttons.h"
#include "kit/tile_window.h"
#include "platform/http_io.h"
#include "platform/storage_io.h"
#include "platform/update_service.h"
#include "repo/demo.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/split_shell.h"
#include "screens/share/share_text.h"
#include "theme/brand_mark.h"
#include "theme/theme_controller.h"
#include "ui/controls.h"
#include "ui/curves.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace home_toast {

// Falls back to the log when the context is null or has no messenger above it, so the text is not
// lost without a trace.
void show(QWidget* context, const QString& text, qint64 durationMs) {
  ui::ToastMessenger* messenger = context ? ui::ToastMessenger::maybeOf(context) : nullptr;
  if (!messenger) {
    qWarning().noquote() << "toast without a messenger: " + text;
    return;
  }
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.durationMs = durationMs;
  toast.behavior = ui::ToastBehavior::Floating;
  messenger->showToast(glass::promoteCriticalToast(toast), context);
}

}  // namespace home_toast

namespace {

// Gives the account to suggest when sign-in starts. A missing account and an account with an empty
// email both come back as nullopt, so callers never pass on an empty string.
std::optional<QString> savedEmail() {
  const std::optional<DriveAccount> account = storage_io::loadDriveAccount();
  if (!account || account->email.isEmpty()) return std::nullopt;
  return account->email;
}

}  // namespace

// The state is a QObject child of the screen and is destroyed with it, even while one of its
// coroutines is suspended. That is why each coroutine that uses members after a wait keeps a
// QPointer to it.
HomeSyncState::HomeSyncState(QWidget* screen, std::function<void()> reload, std::function<void()> rebuild)
    : QObject(screen), screen_(screen), reload_(std::move(reload)), rebuild_(std::move(rebuild)) {
  silentRetry_.setCallback([this] { uncaught::launch(silentReconnect()); });
  auto redraw = [this] {
    if (mounted() && rebuild_) rebuild_();
  };
  // Progress goes through onSyncTick() rather than redraw, since it can change many times in one
  // sync and the screen only needs the start and the end.
  subscriptions_.push_back(Repo::syncProgress.listen([this](const auto&) { onSyncTick(); }));
  subscriptions_.push_back(Repo::syncHealth.listen([redraw](int) { redraw(); }));
  subscriptions_.push_back(Repo::authState.listen([redraw](AuthGateState) { redraw(); }));
  subscriptions_.push_back(Repo::reconsentNeeded.listen([redraw](bool) { redraw(); }));
  subscriptions_.push_back(Repo::heldForSync.listen([redraw](const QSet<QString>&) { redraw(); }));
  subscriptions_.push_back(Repo::offlineListenable().listen([this] { onOfflineAlert(); }));
  subscriptions_.push_back(Repo::notices.account.listen([this](int) { onAccountChanged(); }));
}

bool HomeSyncState::syncBusy() const { return refreshing || Repo::syncProgress.value().has_value(); }

// With 3 of 12 done this reads "Downloading 3 of 12…". A progress whose total is 0 has no useful
// count yet and gets the plain "Syncing…", as does a refresh that has no progress at all.
QString HomeSyncState::syncBusyLabel() const {
  const std::optional<ProgressCount> progress = Repo::syncProgress.value();
  if (progress && progress->total != 0)
    return QStringLiteral("Downloading %1 of %2…").arg(progress->done).arg(progress->total);
  return QStringLiteral("Syncing…");
}

// The flag alone is not enough: it may still be set after Drive has come back, so a live
// connection overrides it.
bool HomeSyncState::disconnected() const { return driveDisconnected && !Repo::driveConnected(); }

// Tests the lost connection before the busy state, the reverse of HomeSyncButton::look(). If both
// hold, the button shows the spinner while its tooltip still speaks of reconnecting.
QString HomeSyncState::syncTooltip() const {
  if (disconnected()) return QStringLiteral("Drive disconnected — click to reconnect");
  const bool busy = syncBusy();
  if (!busy) return Repo::driveConnected() ? QStringLiteral("Sync & refresh") : QStringLiteral("Refresh");
  return syncBusyLabel();
}

// The first non-empty id wins: the stored one, then the one in the auth settings, then the
// built-in default. A stored empty string counts as not stored.
QString HomeSyncState::clientIdForSignIn() {
  if (const std::optional<QString> stored = storage_io::loadClientId(); stored && !stored->isEmpty())
    return *stored;
  QString builtIn = DriveAuth::settings().clientId;
  if (builtIn.isEmpty()) builtIn = GoogleSignInSettings::defaults().clientId;
  return builtIn;
}

// Tells whether silent reconnects may run: a client id has been saved and the user has not signed
// out. The sign-out mark keeps the timer from reconnecting somebody who chose to leave.
bool HomeSyncState::promptable() {
  const std::optional<QString> stored = storage_io::loadClientId();
  return stored && !stored->isEmpty() && !storage_io::loadDriveSignedOut();
}

// A manual refresh. While disconnected it becomes a sign-in; otherwise it syncs when Drive is
// connected and then reloads, so without Drive it is a plain local reload. A failed sync still
// ends in the reload.
QCoro::Task<> HomeSyncState::refresh() {
  if (refreshing) co_return;
  QPointer<HomeSyncState> self(this);
  // disconnected() implies that Drive is not connected, so signIn() takes its launching branch and
  // returns without waiting for the user to finish. The reload here therefore shows local content.
  if (disconnected()) {
    co_await signIn();
    if (self && mounted() && reload_) reload_();
    co_return;
  }
  // Set before the rebuild so that the redraw already sees syncBusy() as true, and before the
  // first wait so that a second call returns at the top.
  refreshing = true;
  if (rebuild_) rebuild_();
  if (Repo::driveConnected()) {
    std::optional<QString> failure;
    try {
      co_await Repo::manualSync();
    } catch (...) {
      // The error is turned into text inside the handler because std::current_exception() is only
      // set there; the text is then used for the log and for telling network errors from others.
      failure = uncaught::errorText(std::current_exception());
    }
    if (!self) co_return;
    if (failure) {
      qDebug().noquote() << "Sync failed: " + *failure;
      const bool network = http_io::isNetworkError(*failure);
      // Marks the offline message as given, so showOfflineToastOnce() does not repeat it when the
      // offline signal arrives after this failure.
      if (network) offlineToastShown = true;
      if (mounted())
        home_toast::show(screen_,
                         network ? QStringLiteral("You're offline — syncing is paused.")
                                 : QStringLiteral("Couldn't sync right now — try again in a moment."),
                         3000);
    }
  }
  if (!self || !mounted()) co_return;
  refreshing = false;
  if (rebuild_) rebuild_();
  if (reload_) reload_();
}

// Has two outcomes. Without a connection it saves the client id, launches the sign-in and returns
// at once, so its caller learns nothing of the result. With a connection it syncs, clears the
// disconnected and retry flags, and reports the number of docs.
QCoro::Task<> HomeSyncState::signIn() {
  QPointer<HomeSyncState> self(this);
  std::optional<QString> failure;
  try {
    if (!Repo::driveConnected()) {
      // Saving the id also opens the way for later silent reconnects, since promptable() asks for
      // a stored, non-empty one.
      storage_io::saveClientId(clientIdForSignIn());
      uncaught::launch(Repo::beginDriveSignIn(savedEmail()));
      co_return;
    }
    const int n = co_await Repo::manualSync();
    if (!self || !mounted()) co_return;
    silentRetryWanted = false;
    driveDisconnected = false;
    home_toast::show(screen_, QStringLiteral("Synced %1 docs with Drive").arg(n));
    if (reload_) reload_();
  } catch (...) {
    failure = uncaught::errorText(std::current_exception());
  }
  if (failure && self && mounted()) home_toast::show(screen_, QStringLiteral("Drive error: ") + *failure);
}

// The start-up connection. A pending OAuth return is handled to its end before the automatic
// connect is tried. If that does not connect and promptable() allows it, the periodic silent retry
// takes over.
QCoro::Task<> HomeSyncState::autoConnect() {
  QPointer<HomeSyncState> self(this);
  co_await Repo::handleOAuthReturn();
  if (!self) co_return;
  const bool connected = co_await Repo::tryAutoConnect();
  if (!self) co_return;
  // Set whether or not the attempt connected. onAccountChanged() waits for this flag before it
  // asks for retries, so account notices during start-up do not begin a second attempt beside this
  // one.
  autoConnectTried = true;
  if (!mounted()) co_return;
  if (connected) {
    try {
      co_await Repo::autoSyncNow();
    } catch (...) {
    }
    if (self && mounted()) {
      if (rebuild_) rebuild_();
      if (reload_) reload_();
    }
    co_return;
  }
  if (promptable() && !Repo::driveConnected()) {
    silentRetryWanted = true;
    syncSilentRetryTimer();
  }
}

// Brings the timer in line with the flags and can be called at any time. A timer that already runs
// is left alone, because starting it again on each call would keep pushing the next attempt back.
void HomeSyncState::syncSilentRetryTimer() {
  const bool wanted = silentRetryWanted && !Repo::driveConnected() && promptable();
  if (wanted && !silentRetry_.isActive())
    silentRetry_.startPeriodic(kSilentRetryMs);
  else if (!wanted)
    silentRetry_.stop();
}

// One tick of the retry timer. It leaves silentRetryWanted as it is; onAccountChanged() clears
// that flag and stops the timer when it finds Drive connected.
QCoro::Task<> HomeSyncState::silentReconnect() {
  // An attempt may last longer than the timer's period, so a tick that finds one still running
  // does nothing.
  if (silentReconnectRunning || !mounted() || Repo::driveConnected()) co_return;
  QPointer<HomeSyncState> self(this);
  silentReconnectRunning = true;
  bool connected = false;
  try {
    connected = co_await Repo::tryAutoConnect();
  } catch (...) {
    // The flag must be cleared before the exception goes on, or every later tick would return at
    // the top.
    if (self) silentReconnectRunning = false;
    throw;
  }
  if (connected) {
    try {
      co_await Repo::autoSyncNow();
    } catch (...) {
    }
    if (self && mounted() && reload_) reload_();
  }
  if (self) silentReconnectRunning = false;
}

// Reconnects at the user's request. With a stored refresh token it tries silently first; without
// one, or when that attempt does not connect, it launches the sign-in. It does nothing after a
// deliberate sign-out.
QCoro::Task<> HomeSyncState::stripReconnect() {
  if (reconnecting || Repo::driveConnected() || storage_io::loadDriveSignedOut()) co_return;
  QPointer<HomeSyncState> self(this);
  reconnecting = true;
  if (rebuild_) rebuild_();
  bool failed = false;
  try {
    bool connected = false;
    if (storage_io::loadDriveRefreshToken()) {
      connected = co_await Repo::tryAutoConnect();
      if (connected) {
        co_await Repo::autoSyncNow();
        if (self && mounted()) {
          silentRetryWanted = false;
          driveDisconnected = false;
          if (reload_) reload_();
        }
      }
    }
    if (!connected) uncaught::launch(Repo::beginDriveSignIn(savedEmail()));
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  if (mounted()) {
    // The sync that follows a successful connect can also throw and end up here. The bar does not
    // show "disconnected" then, because disconnected() also requires that Drive is not connected.
    if (failed) driveDisconnected = true;
    reconnecting = false;
    if (rebuild_) rebuild_();
  }
  syncSilentRetryTimer();
}

// When consent has to be given again, the silent path is skipped and the sign-in is launched
// directly.
QCoro::Task<> HomeSyncState::reconnectOrConsent() {
  if (Repo::reconsentNeeded.value()) {
    uncaught::launch(Repo::beginDriveSignIn(savedEmail()));
    co_return;
  }
  co_await stripReconnect();
}

// Moves the retry flags with the account. A connection lost after the first attempt asks for
// silent retries if promptable() allows them; a connection gained clears both flags. The timer is
// then synced in either case, which also stops it after a sign-out.
void HomeSyncState::onAccountChanged() {
  if (!mounted()) return;
  const bool connected = Repo::driveConnected();
  if (autoConnectTried && !connected && !silentRetryWanted && promptable()) {
    silentRetryWanted = true;
  } else if (connected && (silentRetryWanted || driveDisconnected)) {
    silentRetryWanted = false;
    driveDisconnected = false;
  }
  syncSilentRetryTimer();
}

// Rebuilds only when progress appears or disappears. Going from 3 of 12 to 4 of 12 changes nothing
// here; HomeSyncButton listens to the progress itself and updates its tooltip.
void HomeSyncState::onSyncTick() {
  const bool active = Repo::syncProgress.value().has_value();
  if (active == lastSyncActive) return;
  lastSyncActive = active;
  if (mounted() && rebuild_) rebuild_();
}

void HomeSyncState::onOfflineAlert() {
  const bool offline = Repo::isOffline();
  // A change seen while unmounted is not recorded, so the next alert after mounting still compares
  // with the last state that was shown.
  if (offline == lastOffline || !mounted()) return;
  lastOffline = offline;
  if (rebuild_) rebuild_();
  if (offline) showOfflineToastOnce();
}

void HomeSyncState::showOfflineToastOnce() {
  // A running refresh is left to report the network error itself, which avoids two messages for
  // the same loss of connection.
  if (offlineToastShown || refreshing || !mounted()) return;
  offlineToastShown = true;
  home_toast::show(screen_, QStringLiteral("You're offline — the top bar will stay red."), 3000);
}

// ---- buttons ----

namespace {

// The ink of the bar's icons: white on the offline red, else the theme's.
QColor barInk(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (const auto* bar = dynamic_cast<const HomeAppBar*>(p); bar && bar->offline()) return Qt::white;
  return ui::Theme::of(w).colors.onSurface;
}

// A dot ignores the text and is 8 pixels across. A count gets a box centred on the same point, 8
// pixels wider than its text but at least 15: text 5 wide gives 15, text 12 wide gives 20.
void paintBadge(QPainter& p, const QWidget* w, const QPointF& centre, HomeBarButton::Badge badge,
                const QString& text) {
  const ui::Theme& theme = ui::Theme::of(w);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colors.error);
  if (badge == HomeBarButton::Badge::dot) {
    p.drawEllipse(centre, 4, 4);
    return;
  }
  const QFont font = theme.text.labelSmall.fontAt(9.5, QFont::Bold);
  const QFontMetricsF metrics(font);
  const double h = metrics.height() + 2;
  const double width = std::max(15.0, metrics.horizontalAdvance(text) + 8);
  const QRectF box(centre.x() - width / 2, centre.y() - h / 2, width, h);
  p.drawRoundedRect(box, 8, 8);
  p.setFont(font);
  p.setPen(theme.colors.onError);
  p.drawText(box, Qt::AlignCenter, text);
}

// The icon is drawn in 20 of the 24 pixels of its box.
ui::ButtonStyle barButtonLook(const ui::Theme& theme, QColor ink) {
  ui::ButtonStyle s = glass_buttons::roundIconLook(theme, ink, true);
  s.overlay = ui::atOpacity(ink, 0.08);
  return s;
}

}  // namespace

HomeBarButton::HomeBarButton(char16_t icon, QString tooltip, std::function<void()> onPress, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), icon_(icon) {
  setToolTip(std::move(tooltip));
  onPressed = std::move(onPress);
  setCursor(Qt::PointingHandCursor);
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
    icons::paint(p, icon_, box, ink);
    // Centred at 21/24 across and 4/24 down the icon's 24-pixel box.
    const QRectF iconBox = box.adjusted(-2, -2, 2, 2);
    if (badge_ != Badge::none) paintBadge(p, this, iconBox.topLeft() + QPointF(21, 4), badge_, badgeText_);
  });
}

void HomeBarButton::setBadge(Badge badge, QString text) {
  badge_ = badge;
  badgeText_ = std::move(text);
  update();
}

std::optional<ui::ButtonStyle> HomeBarButton::ownStyle() const {
  return barButtonLook(ui::Theme::of(this), barInk(this));
}
HomeSyncButton::HomeSyncButton(HomeSyncState& state, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent),
      state_(state),
      spinner_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)) {
  spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setCursor(Qt::PointingHandCursor);
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) { paintSync(p, box, ink); });
  keep(Repo::syncProgress.listen([this](const auto&) { sync(); }));
  keep(Repo::heldForSync.listen([this](const auto&) { sync(); }));
  sync();
}

// The order is the priority: a running sync hides a lost connection, and a lost connection hides
// the mark for held docs.
HomeSyncButton::Look HomeSyncButton::look() const {
  if (state_.syncBusy()) return Look::spinner;
  if (state_.disconnected()) return Look::disconnected;
  if (Repo::heldForSync.value().isEmpty()) return Look::plain;
  return Look::held;
}

// Brings tooltip, press handler and spinner in line with the state. While busy the button is
// disabled and its handler emptied. The spinner is centred from the current size, at 9 in a
// 36-pixel button, so this must run again after a resize.
void HomeSyncButton::sync() {
  setToolTip(state_.syncTooltip());
  const bool busy = state_.syncBusy();
  setEnabled(!busy);
  onPressed = busy ? std::function<void()>() : [this] { uncaught::launch(state_.refresh()); };
  spinner_->setVisible(busy);
  spinner_->setGeometry((width() - 18) / 2, (height() - 18) / 2, 18, 18);
  update();
}

std::optional<ui::ButtonStyle> HomeSyncButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  ui::ButtonStyle s = barButtonLook(theme, look() == Look::disconnected ? theme.colors.error : barInk(this));
  // Takes back the 8 % overlay that barButtonLook() has just set, so this button shows no tint of
  // its own under the pointer.
  s.stateLayer = 0;
  s.overlay = {};
  return s;
}

void HomeSyncButton::paintSync(QPainter& p, const QRectF& box, const QColor& ink) const {
  const Look shown = look();
  // The spinner is a child widget that draws itself, so the icon must stay out from under it.
  if (shown == Look::spinner) return;
  const QRectF iconBox = box.adjusted(-2, -2, 2, 2);
  icons::paint(p, shown == Look::disconnected ? icons::syncOff : icons::sync, box, ink);
  if (shown == Look::held) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xDA, 0xA2, 0x27));
    // The 7-pixel dot reaches 1 pixel past the top and right edges of the 24-pixel box, running
    // from 18 to 25 across it.
    p.drawEllipse(QRectF(iconBox.right() - 6, iconBox.top() - 1, 7, 7));
  }
}
namespace home_app_bar {

QString notificationsTooltip(int unread) {
  if (unread < 1) return QStringLiteral("Tasks Notification Center");
  return QStringLiteral("Tasks Notification Center · %1 unread").arg(unread);
}

}  // namespace home_app_bar

// ---- the bar ----

HomeAppBar::HomeAppBar(HomeSyncState& state, AppThemeKey key, Host host, QWidget* parent)
    : View(parent),
      state_(state),
      key_(key),
      host_(std::move(host)),
      background_(new TileWindowBar(key, this)),
      menuGlass_(new GlassBackground(std::nullopt, this)) {
  menu_ = new HomeBarButton(
      icons::menu, QStringLiteral("Menu"),
      [this] {
        if (host_.openDrawer) host_.openDrawer();
      },
      this);
  auto* mark = new BrandMark(21.5);
  logo_ = new BrandMarkScaleReport(20, {}, mark, this);
  logo_->setCursor(Qt::PointingHandCursor);
  notifications_ = new HomeBarButton(
      icons::bell, home_app_bar::notificationsTooltip(0),
      [this] {
        if (host_.openNotifications) host_.openNotifications();
      },
      this);
  sort_ = new HomeBarButton(
      icons::sort, QStringLiteral("Tile order"), [this] { uncaught::launch(chooseTileOrder()); }, this);
  split_ = new DocSplitButton(this);
  sync_ = new HomeSyncButton(state, this);
  keep(demo::demoUpdateAvailable().listen([this](bool) { syncMenuBadge(); }));
  keep(UpdateService::available.listen([this](const auto&) { syncMenuBadge(); }));
  keep(Repo::offlineListenable().listen([this] { syncOffline(); }));
  keep(ThemeController::notifier().listen([this](AppThemeKey key) { setThemeKey(key); }));
  // Both calls come last because they touch the buttons and backgrounds made above; they give the
  // bar its first state before any signal arrives.
  syncMenuBadge();
  syncOffline();
}

void HomeAppBar::setThemeKey(AppThemeKey key) {
  if (key == key_) return;
  key_ = key;
  // The bar's ground is made for one theme (a frost in Glassy Sea, a fill elsewhere).
  delete std::exchange(background_, new TileWindowBar(key, this));
  // Qt does not show a child that is added to a visible parent, hence the explicit show().
  // syncOffline() has to come after it, as it hides the new background again when offline. The new
  // widget also starts on top of the buttons until layoutChildren() lowers it.
  background_->show();
  menuGlass_->restyle();
  syncOffline();
  requestLayout();
}

// The badge text decides whether there is a badge: an empty one removes it. The tooltip gets the
// number itself.
void HomeAppBar::setUnreadCount(int unread) {
  const QString badge = share_ui::countBadgeText(unread);
  notifications_->setToolTip(home_app_bar::notificationsTooltip(unread));
  notifications_->setBadge(badge.isEmpty() ? HomeBarButton::Badge::none : HomeBarButton::Badge::count, badge);
}

void HomeAppBar::setPendingInbox(int pending) {
  pendingInbox_ = pending;
  syncMenuBadge();
}

// The menu button has room for one badge, and pending items win over the update dot. With 2
// pending and an update available it shows "2"; the dot comes back once the count is 0.
void HomeAppBar::syncMenuBadge() {
  const bool dot = demo::demoUpdateAvailable().value() || UpdateService::available.value().has_value();
  if (pendingInbox_ > 0)
    menu_->setBadge(HomeBarButton::Badge::count, QString::number(pendingInbox_));
  else if (dot)
    menu_->setBadge(HomeBarButton::Badge::dot);
  else
    menu_->setBadge(HomeBarButton::Badge::none);
}

void HomeAppBar::syncOffline() {
  offline_ = Repo::isOffline();
  // The red ground is painted by the bar itself, below its children, so the background and the
  // menu glass have to be hidden for it to show.
  background_->setVisible(!offline_);
  menuGlass_->setVisible(!offline_);
  split_->sync();
  if (offline_) split_->setColour(QColor(Qt::white));
  sync_->sync();
  update();
  // The buttons take their ink from offline_ through barInk(), and changing that member does not
  // repaint them, so every descendant is updated here.
  for (QWidget* child : findChildren<QWidget*>()) child->update();
}

// Reads and writes the mode under std::nullopt, the key without a folder. Closing the menu without
// a choice leaves the order alone and does not call the host.
QCoro::Task<> HomeAppBar::chooseTileOrder() {
  QPointer<HomeAppBar> self(this);
  const std::optional<QString> choice =
      co_await doc_header::showTileOrderMenu(sort_, Repo::sortMode(std::nullopt));
  if (!self || !choice) co_return;
  Repo::setSortMode(std::nullopt, *choice);
  if (host_.sortChanged) host_.sortChanged();
}

void HomeAppBar::showEvent(QShowEvent* event) {
  View::showEvent(event);
  // The scope is looked up among the ancestors, which may not be in place when the bar is
  // constructed. The search is repeated at each show until it succeeds, and the flag then prevents
  // a second subscription.
  if (!splitListened_) {
    if (ui::Scope<SplitScope>* scope = ui::Scope<SplitScope>::maybeOf(this)) {
      splitListened_ = true;
      keep(scope->listen([this](const SplitScope&) {
        syncOffline();
        requestLayout();
      }));
    }
  }
  syncOffline();
  requestLayout();
}

void HomeAppBar::layoutChildren() {
  background_->setGeometry(rect());
  background_->lower();
  const int y = (height() - 36) / 2;
  // The leading button, 3 px right of its slot's centre.
  const QRect menu(6 + 3, y, 36, 36);
  menuGlass_->setGeometry(menu);
  menu_->setGeometry(menu);
  // Listed from left to right but placed from the right edge inwards, so the last entry ends up
  // rightmost. In a bar 400 wide sync_ starts at 360, and each further button lies 36 pixels plus
  // the gap to the left.
  std::vector<QWidget*> actions{notifications_, sort_};
  split_->sync();
  if (offline_) split_->setColour(QColor(Qt::white));
  // isVisibleTo() answers as if the bar were shown, so the split button gets its slot even when
  // the layout runs while the bar is still hidden.
  if (split_->isVisibleTo(this)) actions.push_back(split_);
  actions.push_back(sync_);
  int x = width() - 4;
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    x -= 36;
    (*it)->setGeometry(x, y, 36, 36);
    x -= int(doc_header::kActionGap);
  }
  // Must follow the setGeometry() above, because sync() centres the spinner from the button's
  // size.
  sync_->sync();
  const int titleLeft = 48 + 8;
  const QSize natural = logo_->sizeHint();
  // After the loop x lies one gap left of the leftmost action. With x at 180 the logo gets 180 -
  // 56 = 124 pixels at most, and never a negative width in a narrow bar.
  const int room = std::max(0, x - titleLeft);
  logo_->setGeometry(titleLeft, (height() - natural.height()) / 2, std::min(room, natural.width()),
                     natural.height());
}

void HomeAppBar::paintEvent(QPaintEvent*) {
  if (!offline_) return;
  QPainter p(this);
  p.fillRect(rect(), kOfflineRed);
}

// The logo is a plain widget rather than a button, so the bar tests for presses on it and opens
// the drawer, just as the menu button does.
void HomeAppBar::mousePressEvent(QMouseEvent* event) {
  if (logo_->geometry().contains(event->position().toPoint())) {
    if (host_.openDrawer) host_.openDrawer();
    event->accept();
    return;
  }
  View::mousePressEvent(event);
}

// ---- the preparing-shares strip ----

namespace {
// The 2-pixel progress line and the 30-pixel row below it.
constexpr int kStripHeight = 2 + 30;
}

PreparingSharesStrip::PreparingSharesStrip(QWidget* parent)
    : View(parent), bar_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Linear, this)) {
  bar_->setLinearStyle(2, Qt::transparent);
  bar_->setValue(std::nullopt);
  keep(Repo::preparingShares.listen([this](int) { follow(); }));
  keep(grow_.listen([this] {
    updateGeometry();
    requestLayout();
    update();
  }));
  count_ = Repo::preparingShares.value();
  // Set directly, without animation: a strip created while shares are already being prepared
  // starts fully open.
  grow_.setValue(count_ > 0 ? 1 : 0);
}

QString PreparingSharesStrip::textFor(int count) {
  return count == 1 ? QStringLiteral("Preparing shared tile…")
                    : QStringLiteral("Preparing %1 shared tiles…").arg(count);
}

// The height during the slide, from 0 to 32; halfway through the animation it is 16.
int PreparingSharesStrip::shownHeight() const { return int(std::lround(kStripHeight * grow_.value())); }

void PreparingSharesStrip::follow() {
  const int count = Repo::preparingShares.value();
  const bool was = count_ > 0;
  count_ = count;
  // Animates only when the count crosses zero. Going from 2 to 3 just repaints the text, while
  // going from 1 to 0 closes the strip.
  if ((count > 0) != was) grow_.animateTo(count > 0 ? 1 : 0, 220, ui::curves::easeOutCubic);
  update();
}

void PreparingSharesStrip::layoutChildren() {
  // Anchored at the bottom: the bar sits on the row and both slide up together.
  const int top = height() - kStripHeight;
  bar_->setGeometry(0, top, width(), 2);
  bar_->setVisible(count_ > 0 && height() > 0);
}

void PreparingSharesStrip::paintEvent(QPaintEvent*) {
  if (height() <= 0) return;
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), theme.colors.surface);
  // count_ is already 0 while the strip slides shut, so only the surface colour is drawn then,
  // instead of a text about 0 tiles.
  if (count_ <= 0) return;
  const int top = height() - kStripHeight + 2;
  icons::paint(p, icons::people, QRectF(14, top + 7.5, 15, 15), theme.colors.onSurface);
  const QFont font = theme.text.labelLarge.fontAt(12.5, QFont::DemiBold);
  p.setFont(font);
  p.setPen(theme.colors.onSurface);
  // Ends 14 pixels before the right edge, matching the icon's left margin; longer text is elided
  // to this width.
  const QRectF box(36, top, width() - 50, 30);
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font).elidedText(textFor(count_), Qt::ElideRight, box.width()));
}
