/*
 * Draws the account row, drops a menu out of it over a dimming scrim, and carries out the entry
 * picked there. The header owns the state: a snapshot of the saved account values, the open flag
 * and one progress animation, whose listener feeds the eased value to the menu. The menu turns
 * that value into dimming, opacity and revealed height, using the geometry that measure() worked
 * out when it was opened. A click on an entry goes back to the header's pick(), which hides the
 * menu and closes the drawer before it starts the action. The actions are coroutines that may
 * outlive the header, so they hold guarded pointers to it.
 */
#include "screens/home/account_menu.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "base/uncaught.h"
#include "kit/avatar_pictures.h"
#include "kit/backdrop.h"
#include "kit/escape_stack.h"
#include "kit/scroll_behavior.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/home/drawer_rows.h"
#include "screens/home/home_app_bar.h"
#include "ui/curves.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

// ---- values ----

AccountHeaderValues AccountHeaderValues::current() {
  AccountHeaderValues v;
  v.connected = Repo::driveConnected();
  const std::optional<DriveAccount> saved = storage_io::loadDriveAccount();
  v.hasSavedAccount = saved.has_value();
  v.email = saved ? saved->email : QString();
  v.picture = saved ? saved->picture : QString();
  v.displayName = saved ? saved->name.trimmed() : QString();
  // Without a saved name the part of the address before the @ stands in, or the whole text if it
  // has no @.
  if (v.displayName.isEmpty()) {
    const qsizetype at = v.email.indexOf(u'@');
    v.displayName = at < 0 ? v.email : v.email.left(at);
  }
  // The current account is left out by its address. With nobody saved the address is empty, so
  // every known account that has an address is listed.
  for (const DriveAccount& account : storage_io::loadKnownAccounts())
    if (account.email != v.email) v.otherAccounts.append(account);
  return v;
}

QString AccountHeaderValues::title() const {
  // displayName already falls back to the address, so "Signed in" appears only when that fallback
  // is empty too.
  if (connected) return displayName.isEmpty() ? QStringLiteral("Signed in") : displayName;
  return hasSavedAccount ? QStringLiteral("Reconnect Google Drive") : QStringLiteral("Sign in with Google");
}

QString AccountHeaderValues::subtitle() const {
  // A saved but disconnected account still shows its address, which tells the user which account
  // the reconnect is about.
  if (!connected && email.isEmpty()) return QStringLiteral("Sync your tiles across devices");
  return email;
}

// ---- avatar ----

// ---- scrim and clip ----

void ScrimWithHole::paint(QPainter& painter, const QSizeF& size) const {
  if (progress <= 0) return;
  QPainterPath path;
  // With the odd-even rule the area inside both the rectangle and the hole path counts twice and
  // stays unpainted.
  path.setFillRule(Qt::OddEvenFill);
  path.addRect(QRectF(QPointF(0, 0), size));
  // Rounded top corners, square bottom ones.
  const double r = std::min({holeTopRadius, hole.width() / 2, hole.height()});
  QPainterPath holePath;
  holePath.moveTo(hole.left(), hole.bottom());
  holePath.lineTo(hole.left(), hole.top() + r);
  // Qt measures arc angles counter-clockwise from three o'clock, so 180 with a sweep of -90 runs
  // from the left edge up to the top edge. The radius was limited above so that the two corner
  // arcs cannot overlap in a narrow or low hole.
  holePath.arcTo(QRectF(hole.left(), hole.top(), 2 * r, 2 * r), 180, -90);
  holePath.lineTo(hole.right() - r, hole.top());
  holePath.arcTo(QRectF(hole.right() - 2 * r, hole.top(), 2 * r, 2 * r), 90, -90);
  holePath.lineTo(hole.right(), hole.bottom());
  holePath.closeSubpath();
  path.addPath(holePath);
  painter.fillPath(path, ui::withOpacity(color, progress));
}

bool ScrimWithHole::shouldRepaint(const ScrimWithHole& old) const {
  return hole != old.hole || color != old.color || progress != old.progress;
}

QRectF clipAboveOnly(const QSizeF& size) { return QRectF(-64, 0, size.width() + 128, size.height() + 64); }

// ---- header ----

AccountHeader::AccountHeader(HomeSyncState& sync, Host host, QWidget* parent)
    : Pressable(parent), sync_(sync), host_(std::move(host)) {
  setCursor(Qt::PointingHandCursor);
  escape_ = new EscapeLayer(this, escape_stack::kPanelPriority, QStringLiteral("account menu"),
                            [this] { closeMenu(); });
  watch(progress_);
  // One listener drives both directions. The menu is hidden only when progress is back at 0 and
  // open_ is false, because an opening menu also starts from 0.
  keep(progress_.listen([this] {
    if (menu_) menu_->setProgress(ui::curves::easeOutCubic(progress_.value()));
    if (!open_ && progress_.value() <= 0 && menu_) menu_->hide();
    update();
  }));
  onPressed = [] {};
  refresh();
}

AccountHeader::~AccountHeader() {
  // The menu is a child of the overlay widget, not of the header, so it would otherwise outlive
  // it. The guarded pointer is null if the overlay was destroyed first.
  if (menu_) menu_->deleteLater();
}

void AccountHeader::refresh() {
  values_ = AccountHeaderValues::current();
  // The avatar is replaced, not updated; on the first call the pointer is null and delete does
  // nothing.
  delete avatar_;
  avatar_ = new AccountAvatar(values_.displayName, values_.picture, 20, values_.signedOutLook(), this);
  avatar_->setStyle({.signedOutIcon = [](QPainter& p, const QRectF& box, const QColor& ink) {
    icons::paint(p, icons::person, box, ink);
  }});
  // Qt keeps a child hidden when it is added to a parent that is already visible, so the new
  // avatar has to be shown explicitly.
  avatar_->show();
  setToolTip({});
  requestLayout();
  update();
}

// Only a connected account has a menu. Otherwise the drawer closes first and the press starts a
// reconnect if an account is saved, or a fresh sign-in if not.
void AccountHeader::activate() {
  if (values_.connected) {
    openMenu();
    return;
  }
  if (host_.closeDrawer) host_.closeDrawer();
  if (values_.hasSavedAccount)
    uncaught::launch(sync_.reconnectOrConsent());
  else
    uncaught::launch(sync_.signIn());
}

void AccountHeader::openMenu() {
  open_ = true;
  QWidget* over = host_.overlayParent ? host_.overlayParent() : nullptr;
  if (!over) over = window();
  if (!menu_) menu_ = new AccountMenu(this, over);
  // The menu covers its parent exactly, so the parent coordinates that measure() produces are also
  // the menu's own. Measuring again on each opening picks up a header that has moved or changed
  // size.
  menu_->setGeometry(over->rect());
  menu_->measure();
  menu_->show();
  menu_->raise();
  escape_->setActive(true);
  progress_.animateTo(1, 220);
  update();
}

// The menu stays visible while it folds up; the progress listener hides it at 0. A second call
// during that time returns at once.
void AccountHeader::closeMenu() {
  if (!open_) return;
  open_ = false;
  escape_->setActive(false);
  progress_.animateTo(0, 220);
  update();
}

void AccountHeader::hideMenuNow() {
  // open_ is cleared before the value is set, so a listener that runs on the change already sees a
  // closed menu.
  open_ = false;
  escape_->setActive(false);
  progress_.setValue(0);
  if (menu_) menu_->hide();
  update();
}

// The key is taken by value because the coroutine still reads it after the caller has returned. An
// unknown key only closes the menu and the drawer.
QCoro::Task<> AccountHeader::pick(QString key) {
  hideMenuNow();
  if (host_.closeDrawer) host_.closeDrawer();
  if (key.startsWith(QStringLiteral("switch:"))) {
    // "switch:" is 7 characters long, so what remains is the account's address.
    co_await switchAccount(key.mid(7));
  } else if (key == u"add") {
    co_await switchAccount(std::nullopt);
  } else if (key == u"permissions") {
    if (host_.openPermissions) host_.openPermissions();
  } else if (key == u"signout") {
    co_await signOut();
  }
}

QCoro::Task<> AccountHeader::switchAccount(std::optional<QString> hintEmail) {
  // The header can be destroyed while the question or the switch is pending, so from the first
  // wait on no member is used without checking this pointer.
  QPointer<AccountHeader> self(this);
  const QString clientId = HomeSyncState::clientIdForSignIn();
  if (clientId.isEmpty()) co_return;
  QWidget* anchor = window();
  const QString title =
      hintEmail ? QStringLiteral("Switch to %1?").arg(*hintEmail) : QStringLiteral("Switch Google account?");
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Switch")};
  const ui::RouteFuture asked = ui::showDialog(
      anchor, title,
      QStringLiteral(
          "If you pick a different account, the tiles on this device are replaced by that account's "
          "tiles (the current account's tiles stay safe in its own Drive)."),
      actions);
  const QVariant answer = co_await asked;
  // The answer is the index of the pressed action, so 1 is "Switch". An invalid answer means that
  // no action was chosen and counts as Cancel.
  if (!answer.isValid() || answer.toInt() != 1) co_return;
  std::optional<QString> failure;
  try {
    co_await Repo::switchAccount(clientId, hintEmail);
  } catch (...) {
    // The failure is kept as text so that the toast can be shown after the handler, and only if
    // the header still exists.
    failure = uncaught::shownReason(uncaught::errorText(std::current_exception()));
  }
  if (failure && self) home_toast::show(self, QStringLiteral("Switch failed: ") + *failure);
}

QCoro::Task<> AccountHeader::signOut() {
  QPointer<AccountHeader> self(this);
  // The toast's place and the rebuild callback are copied before the wait, because host_ goes away
  // with the header.
  QPointer<QWidget> toastAt(host_.overlayParent ? host_.overlayParent() : parentWidget());
  std::function<void()> rebuild = host_.rebuild;
  co_await Repo::signOutDrive();
  // The header refreshes before rebuild runs, since rebuild may replace it; the toast's widget is
  // checked again after that.
  if (self) self->refresh();
  if (rebuild) rebuild();
  if (toastAt) home_toast::show(toastAt, QStringLiteral("Signed out — your data stays on this device"), 4000);
}

void AccountHeader::layoutChildren() {
  // The row keeps 14 px free above and 8 below, 22 in all. At the hinted height of 64 the avatar's
  // top is 14 + (42 - 40) / 2 = 15.
  if (avatar_) avatar_->setGeometry(20, 14 + (height() - 22 - 40) / 2, 40, 40);
}

void AccountHeader::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (stateLayer() > 0) p.fillRect(rect(), ui::atOpacity(theme.colors.onSurface, 0.05 * stateLayer()));
  const double left = 20 + 40 + 14;
  // The arrow takes 22 px and a gap of 8, reserved only when connected. At width 320 the text gets
  // 320 - 8 - 30 - 74 = 208 px, or 238 without the arrow.
  const double right = width() - 8 - (values_.connected ? 22 + 8 : 0);
  const double w = std::max(0.0, right - left);
  QFont title = theme.text.bodyLarge.fontAt(15, QFont::DemiBold);
  const QFont sub = theme.text.bodySmall.fontAt(11.5, theme.text.bodySmall.weight);
  // The line where title and subtitle meet, level with the avatar's centre: 14 + 42 / 2 = 35 at
  // height 64.
  const double mid = 14 + (height() - 22) / 2.0;
  p.setFont(title);
  p.setPen(theme.colors.onSurface);
  p.drawText(QRectF(left, mid - 20, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(values_.title(), Qt::ElideRight, w));
  p.setFont(sub);
  p.setPen(ui::atOpacity(theme.colors.onSurface, 0.65));
  p.drawText(QRectF(left, mid, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(sub).elidedText(values_.subtitle(), Qt::ElideRight, w));
  if (values_.connected) {
    // Half a turn while the menu opens.
    p.save();
    const QPointF c(width() - 8 - 11, mid);
    p.translate(c);
    p.rotate(180 * ui::curves::easeOutCubic(progress_.value()));
    icons::paint(p, icons::expandMore, QRectF(-11, -11, 22, 22), ui::atOpacity(theme.colors.onSurface, 0.75));
    p.restore();
  }
}

// ---- menu ----

namespace {

// The panel: surface-coloured, square top corners, rounded bottom ones; in Glassy Sea frosted glass whose
// sheen continues the drawer card's.
class MenuPanel : public ui::View {
 public:
  // Only the lucid theme gets a frost child; in the others frost_ stays null, which
  // layoutChildren() checks for.
  MenuPanel(AppThemeKey key, QWidget* parent) : View(parent), key_(key) {
    if (key_ != AppThemeKey::lucid) return;
    frost_ = new TileFrost(key_, 22, nullptr, this);
    frost_->setAttribute(Qt::WA_TransparentForMouseEvents);
    frost_->lower();
  }
  double opacity = 1;
  // In the panel's coordinates; none: the panel's own box.
  std::optional<QRectF> sheen;
  bool glass() const { return key_ == AppThemeKey::lucid; }
  TileFrost* frost() const { return frost_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r = rect();
    // While the panel is being revealed it can be only a few pixels high; half the height then
    // limits the radius, so 10 px gives 5.
    const double rad = std::min(24.0, r.height() / 2);
    shape.moveTo(r.topLeft());
    shape.lineTo(r.topRight());
    shape.lineTo(r.right(), r.bottom() - rad);
    shape.arcTo(QRectF(r.right() - 2 * rad, r.bottom() - 2 * rad, 2 * rad, 2 * rad), 0, -90);
    shape.lineTo(r.left() + rad, r.bottom());
    shape.arcTo(QRectF(r.left(), r.bottom() - 2 * rad, 2 * rad, 2 * rad), 270, -90);
    shape.closeSubpath();
    const QColor surface = ui::Theme::of(this).colors.surface;
    if (!glass()) {
      p.fillPath(shape, ui::withOpacity(surface, opacity));
      return;
    }
    p.setOpacity(opacity);
    p.fillPath(shape, ui::atOpacity(surface, 0.6));
    // The gradient runs across the sheen box even where that reaches beyond the panel, so the
    // panel shows just its own slice of it.
    const QRectF box = sheen.value_or(r);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor(255, 255, 255, 0x2B));
    gradient.setColorAt(0.4, QColor(255, 255, 255, 0x14));
    gradient.setColorAt(0.75, QColor(255, 255, 255, 0x0B));
    gradient.setColorAt(1, QColor(255, 255, 255, 0x1C));
    p.fillPath(shape, gradient);
  }
  void layoutChildren() override {
    if (!frost_) return;
    frost_->setGeometry(rect());
    const double rad = std::min(24.0, height() / 2.0);
    QPainterPath round;
    // The rounded rectangle starts one radius above the panel, and cutting it to the panel's box
    // removes its upper corners. That leaves the top square and the bottom round, like the painted
    // shape.
    round.addRoundedRect(QRectF(rect()).adjusted(0, -rad, 0, 0), rad, rad);
    frost_->setMask(QRegion(round.toFillPolygon().toPolygon()).intersected(rect()));
    frost_->lower();
  }

 private:
  AppThemeKey key_;
  TileFrost* frost_ = nullptr;
};

}  // namespace

AccountMenu::AccountMenu(AccountHeader* header, QWidget* parent) : View(parent), header_(header) {
  panelView_ = new MenuPanel(header ? header->host().themeKey : AppThemeKey::standardLight, this);
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, panelView_);
  scroll_->setPhysics(DocPagePhysics::topLevel());
  column_ = new QWidget;
  // Adds the row and its key at the same index in entries_ and keys_, so the two lists can be read
  // side by side.
  auto entry = [this](const QString& key, QWidget* leading, std::optional<char16_t> icon,
                      const QString& title, const QString& subtitle) {
    auto* row = new DrawerRow(icon, title, subtitle, nullptr, [this, key] {
      if (header_) uncaught::launch(header_->pick(key));
    });
    if (leading) row->setLeading(leading, 28);
    entries_.append(row);
    keys_.append(key);
    return row;
  };
  std::vector<QWidget*> first;
  for (const DriveAccount& account : header->values().otherAccounts) {
    const bool named = !account.name.trimmed().isEmpty();
    // An account without a name shows its address as the title and gets no subtitle, so the
    // address is not printed twice.
    const QString shown = named ? account.name : account.email;
    first.push_back(entry(QStringLiteral("switch:") + account.email,
                          new AccountAvatar(shown, account.picture, 13), std::nullopt, shown,
                          named ? account.email : QString()));
  }
  first.push_back(
      entry(QStringLiteral("add"), nullptr, icons::personAdd, QStringLiteral("Add another account"), {}));
  sections_ = {
      new DrawerSection(first, column_),
      new DrawerSection(
          {entry(QStringLiteral("permissions"), nullptr, icons::shield, QStringLiteral("Permissions"),
                 QStringLiteral("Drive, Calendar, notifications, microphone"))},
          column_),
      new DrawerSection(
          {entry(QStringLiteral("signout"), nullptr, icons::signOut, QStringLiteral("Sign out"), {})},
          column_)};
  scroll_->setContent(column_);
  hide();
}

void AccountMenu::measure() {
  if (!header_ || !parentWidget()) {
    // With measured_ false the panel stays hidden, no scrim is painted and the geometry is not
    // used.
    measured_ = false;
    return;
  }
  const QWidget* over = parentWidget();
  const QRectF header(header_->mapTo(over, QPoint(0, 0)), QSizeF(header_->size()));
  measured_ = header_->isVisible() && header.width() > 0 && header.height() > 0;
  scrim_.hole = header;
  // The cast cuts 114.75 down to an alpha of 114.
  scrim_.color = QColor(0, 0, 0, int(0.45 * 255));
  // Keeps 16 px free below the panel. With an overlay 600 px high and the header's bottom at 200
  // there is room for 384; longer content keeps its full height in the column and scrolls.
  const double room = std::max(0.0, over->height() - header.bottom() - 16);
  // The three sections in a column that starts 6 px down.
  int y = 6;
  for (DrawerSection* section : sections_) {
    const int h = section->heightForWidth(int(header.width()));
    section->setGeometry(0, y, int(header.width()), h);
    y += h;
  }
  column_->resize(int(header.width()), y);
  const double content = y;
  panel_ = QRectF(header.left(), header.bottom(), header.width(), std::min(content, room));
  // The drawer card's box moved up by the header's height, in the panel's coordinates.
  auto* panel = static_cast<MenuPanel*>(panelView_);
  // Cleared first, so a card box from an earlier opening does not linger when the host has none
  // now.
  panel->sheen.reset();
  if (header_->host().drawerCardRect)
    if (const std::optional<QRectF> card = header_->host().drawerCardRect())
      panel->sheen = card->translated(-panel_.left(), -header.height() - panel_.top());
  requestLayout();
}

// Expects the value already eased. Scrim, panel opacity and height all take it from here, so they
// move together.
void AccountMenu::setProgress(double v) {
  progress_ = v;
  scrim_.progress = v;
  static_cast<MenuPanel*>(panelView_)->opacity = v;
  requestLayout();
  update();
}

void AccountMenu::layoutChildren() {
  panelView_->setVisible(measured_);
  if (!measured_) return;
  // Revealed from the top at height factor v; nothing above the header's bottom.
  const QRectF clip = clipAboveOnly(panel_.size());
  // The clip is 64 px taller than the panel, so the smaller value is the panel's height: 300 px at
  // progress 0.5 shows 150.
  const int shown = int(std::lround(std::min(panel_.height(), clip.height()) * progress_));
  panelView_->setGeometry(QRect(panel_.topLeft().toPoint(), QSize(int(panel_.width()), shown)));
  // The scroll view has its final size from the start, so the growing panel uncovers the rows and
  // does not squeeze them.
  scroll_->setGeometry(0, 0, int(panel_.width()), int(panel_.height()));
}

void AccountMenu::paintEvent(QPaintEvent*) {
  if (!measured_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  scrim_.paint(p, size());
}

void AccountMenu::mousePressEvent(QMouseEvent* event) {
  // A tap on the scrim, the header's area included, closes the menu.
  if (!panelView_->geometry().contains(event->position().toPoint()) && header_) header_->closeMenu();
  // Accepting the press keeps Qt from passing it on to the parent widget under the menu.
  event->accept();
}
