/*
 * Builds the sliding menu drawer of the home screen and the dialog that confirms an app update.
 * Opening it makes one card of sections from the current preferences, repository and host values,
 * then slides a panel in from the left; closing slides it out and hides the view. Controls write
 * to the preferences or the host and then ask for the card to be made again, since its rows hold
 * the values read while building. Those requests, like the ones from the observed values, go
 * through one queued rebuild, because a direct one would delete the control whose handler is still
 * running. Coroutines that touch the drawer after a suspension check first that it still exists.
 */
#include "screens/home/home_drawer.h"

#include <QtCore/QDate>
#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "base/uncaught.h"
#include "kit/backdrop.h"
#include "kit/escape_stack.h"
#include "kit/scroll_behavior.h"
#include "kit/tile_buttons.h"
#include "platform/launch_bridge_io.h"
#include "platform/prefs_io.h"
#include "platform/storage_io.h"
#include "platform/update_service.h"
#include "platform/widgets/image_picker_io.h"
#include "repo/demo.h"
#include "repo/repo_docs.h"
#include "screens/home/account_menu.h"
#include "screens/home/demo_screen.h"
#include "screens/home/drawer_rows.h"
#include "screens/home/home_app_bar.h"
#include "screens/home/tile_dialogs.h"
#include "theme/app_theme.h"
#include "theme/theme_controller.h"
#include "ui/controls.h"
#include "ui/curves.h"
#include "ui/glass_pane.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace home_drawer {

// The share applies to narrow windows and the cap to wide ones: 400 px gives a 340 px drawer, 800
// px gives 360 px.
double drawerWidth(double screenWidth) { return std::min(0.85 * screenWidth, 360.0); }

// Rounded before the cast, which would cut the fraction off: 0.29 * 100 is slightly below 29 in
// floating point and would read 28%.
QString textZoomLabel(double zoom) { return QString::number(qint64(std::round(zoom * 100))) + u'%'; }

// The percentage is relative to the default extent, so the default itself reads 100%.
QString tileZoomLabel(double extent) {
  return QString::number(qint64(std::round(extent / kDefaultTileExtent * 100))) + u'%';
}

double clampExtent(double extent) { return std::clamp(extent, kMinTileExtent, kMaxTileExtent); }

// Falls back to a sentence without the release when no label can be made from the tag.
QString updateQuestion(const QString& versionTag) {
  const std::optional<QString> released = update_banner::releaseLabel(versionTag);
  if (!released) return QStringLiteral("A new version of Marrowleaf is ready.");
  return QStringLiteral("A new version of Marrowleaf, released ") + *released + QStringLiteral(", is ready.");
}

}  // namespace home_drawer

namespace {

const QColor kAmber(0xDA, 0xA2, 0x27);

// The card the sections stand on: surface-filled, or glass in Glassy Sea.
class DrawerCard : public ui::View {
 public:
  // The key is fixed for the card's life; a theme change reaches it through a rebuild that makes a
  // new card.
  DrawerCard(AppThemeKey key, QWidget* parent) : View(parent), key_(key) {}
  // Runs parallel to spaceAfter: both loops below index the two vectors together, so an item
  // without its gap would read past the end.
  std::vector<QWidget*> items;  // top to bottom
  std::vector<int> spaceAfter;
  bool hasHeightForWidth() const override { return true; }
  // Margins of 10 px at the sides, 8 px above and 10 px below.
  static constexpr QMargins kMargins{10, 8, 10, 10};
  // Has to add up the same heights and gaps that place() uses, or the last item is cut off or
  // leaves a hole. A width of 340 leaves 320 for the items, and the margins add 18 to the height.
  int heightForWidth(int width) const override {
    int h = kMargins.top() + kMargins.bottom();
    const int inner = width - kMargins.left() - kMargins.right();
    for (size_t i = 0; i < items.size(); ++i) h += heightOf(items[i], inner) + spaceAfter[i];
    return h;
  }
  QRect cardRect() const { return rect().marginsRemoved(kMargins); }
  // Stacks the items from the top of the card rectangle at its full inner width. It runs on a
  // resize, so an item added after that stays unplaced until the next one.
  void place() {
    const QRect inner = cardRect();
    int y = inner.top();
    for (size_t i = 0; i < items.size(); ++i) {
      const int h = heightOf(items[i], inner.width());
      items[i]->setGeometry(inner.left(), y, inner.width(), h);
      y += h + spaceAfter[i];
    }
    // The contents are clipped to the card's rounded shape.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(inner), 24, 24);
    for (QWidget* item : items) {
      // A mask is in the item's own coordinates, hence the shift by its position. Items away from
      // the rounded corners keep their full rectangle.
      const QRegion clip = QRegion(shape.translated(-item->pos()).toFillPolygon().toPolygon());
      item->setMask(clip.intersected(QRegion(item->rect())));
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRect inner = cardRect();
    shape.addRoundedRect(QRectF(inner), 24, 24);
    if (key_ == AppThemeKey::lucid) {
      // Glass: the surface at 60 % under a white sheen from the top left.
      p.fillPath(shape, ui::atOpacity(theme.colors.surface, 0.6));
      QLinearGradient sheen(inner.topLeft(), inner.bottomRight());
      sheen.setColorAt(0, QColor(255, 255, 255, 0x2B));
      sheen.setColorAt(0.4, QColor(255, 255, 255, 0x14));
      sheen.setColorAt(0.75, QColor(255, 255, 255, 0x0B));
      sheen.setColorAt(1, QColor(255, 255, 255, 0x1C));
      p.fillPath(shape, sheen);
    } else {
      p.fillPath(shape, theme.colors.surface);
    }
  }

 private:
  // Wrapping items are measured at the real width; the others report a fixed height through their
  // size hint.
  static int heightOf(QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  }
  AppThemeKey key_;
};

// The amber band at the bottom: the maker's line, the logo, the version and,
// while one is available, the update card.
class DrawerFooter : public QWidget {
 public:
  // Becomes the parent of the update card, which is then deleted with the footer. Null means that
  // no update is offered, and the footer is shorter.
  DrawerFooter(DrawerUpdateCard* update, QWidget* parent) : QWidget(parent), update_(update) {
    logo_ = QImage(QStringLiteral(":/assets/images/logo.png"));
    if (update_) update_->setParent(this);
  }
  QString versionLine() const {
    return QStringLiteral("Version: ") + update_banner::shortVersion(UpdateService::buildTag()) +
           QStringLiteral("  ·  © ") + QString::number(QDate::currentDate().year()) +
           QStringLiteral(" Marrowleaf");
  }
  // Without an update card this is 82 + 14 = 96 px; a card 60 px high adds 12 + 60 and makes it
  // 168.
  QSize sizeHint() const override { return {320, kVersionBottom + updateHeight() + 14}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (update_) update_->setGeometry(16, kVersionBottom + 12, width() - 32, update_->sizeHint().height());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    const QRectF r = rect();
    // The outline goes up the left side, round the two upper corners with a radius of 24 and down
    // the right side. The lower corners stay square here, since the card's mask rounds them.
    band.moveTo(r.left(), r.bottom());
    band.lineTo(r.left(), r.top() + 24);
    band.arcTo(QRectF(r.left(), r.top(), 48, 48), 180, -90);
    band.lineTo(r.right() - 24, r.top());
    band.arcTo(QRectF(r.right() - 48, r.top(), 48, 48), 90, -90);
    band.lineTo(r.right(), r.bottom());
    band.closeSubpath();
    p.fillPath(band, kAmber);
    QFont small = ui::Theme::of(this).text.bodySmall.font();
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(0, 0, 0, int(0.6 * 255)));
    p.drawText(QRectF(16, 16, width() - 32, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Made with care for people who think on paper."));
    const QRectF logoBox(16, 16 + 14 + 4, width() - 32, 28);
    if (!logo_.isNull()) {
      // Fits the logo into the box without distortion: a 200 x 50 image in a 288 x 28 box is drawn
      // at 112 x 28.
      const QSizeF s = logo_.size().scaled(logoBox.size().toSize(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(logoBox.topLeft(), s), logo_);
    } else {
      QFont name = ui::Theme::of(this).text.titleMedium.fontAt(14, QFont::Bold);
      p.setFont(name);
      p.setPen(QColor(0, 0, 0, int(0.85 * 255)));
      p.drawText(logoBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Marrowleaf"));
    }
    p.setFont(small);
    p.setPen(QColor(0, 0, 0, int(0.55 * 255)));
    p.drawText(QRectF(16, logoBox.bottom() + 6, width() - 32, 14), Qt::AlignLeft | Qt::AlignVCenter,
               versionLine());
  }

 private:
  // The sum of the offsets and line heights used in paintEvent, 82 px in all. A change to the
  // spacing there has to be made here too, or the update card overlaps the version line.
  static constexpr int kVersionBottom = 16 + 14 + 4 + 28 + 6 + 14;
  int updateHeight() const { return update_ ? 12 + update_->sizeHint().height() : 0; }

  QImage logo_;
  DrawerUpdateCard* update_;
};

// A switch row: the toggle is the trailing control and the row's tap flips it.
ui::Toggle* makeSwitch(bool on, std::function<void(bool)> changed) {
  auto* toggle = new ui::Toggle(ui::Toggle::Kind::Switch);
  // Set before the handler is attached, so giving the switch its initial state can't report a
  // change.
  toggle->setChecked(on);
  toggle->onChanged = std::move(changed);
  return toggle;
}

}  // namespace

// What the drawer's cards stand on, so that nothing behind the drawer shows between them: the theme's page
// colour, or frosted glass where the theme has no flat page.
class DrawerGround : public QWidget {
 public:
  explicit DrawerGround(QWidget* parent) : QWidget(parent), frost_(new ui::GlassPane(this)) {
    // Covers the frost pane as well, because the attribute also applies to a widget's children.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // A theme with a flat page colour hides the frost and fills the ground in paintEvent; one
  // without a colour shows the frost and paints no fill.
  void setKey(AppThemeKey key) {
    flat_ = AppTheme::backgroundColor(key);
    frost_->setVisible(!flat_);
    ui::GlassPaneStyle style;
    style.fill = QColor(255, 255, 255, 0x1F);
    style.highlight = Qt::transparent;
    style.rim = Qt::transparent;
    style.blurSigma = 18;
    style.matrix = ui::ColorMatrix::identity();
    style.radius = 0;
    frost_->setStyle(style);
    update();
  }

 protected:
  // The frost follows the size even while hidden, so a later theme change can show it without
  // another layout.
  void resizeEvent(QResizeEvent*) override { frost_->setGeometry(rect()); }
  void paintEvent(QPaintEvent*) override {
    if (flat_) QPainter(this).fillRect(rect(), *flat_);
  }

 private:
  ui::GlassPane* frost_;
  std::optional<QColor> flat_;
};

// Sets up the lasting parts: escape layer, panel, ground, scroll view and listeners. The card
// isn't made here but in open(), which is why the listeners below ask for a rebuild only while the
// drawer is open.
HomeDrawer::HomeDrawer(HomeSyncState& sync, AppThemeKey key, Host host, QWidget* parent)
    : View(parent), sync_(sync), key_(key), host_(std::move(host)) {
  escape_ =
      new EscapeLayer(this, escape_stack::kPanelPriority, QStringLiteral("menu drawer"), [this] { close(); });
  // The ground is created before the scroll view, and later siblings stack on top, so it stays
  // behind the cards.
  panel_ = new QWidget(this);
  ground_ = new DrawerGround(panel_);
  ground_->setKey(key_);
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, panel_);
  scroll_->setPhysics(DocPagePhysics::topLevel());
  keep(slide_.listen([this] {
    // Closed all the way: hidden, so that the empty frame takes no clicks.
    if (!open_ && slide_.value() <= 0) hide();
    requestLayout();
    update();
  }));
  keep(Prefs::textZoom().listen([this](double) {
    if (open_) scheduleRebuild();
  }));
  keep(Prefs::is24Hour().listen([this](bool) {
    if (open_) scheduleRebuild();
  }));
  keep(Prefs::bgImage().listen([this](const auto&) {
    if (open_) scheduleRebuild();
  }));
  keep(ThemeController::notifier().listen([this](AppThemeKey k) {
    // The key and the ground are updated even while closed; the card picks up the key at the next
    // rebuild.
    key_ = k;
    ground_->setKey(k);
    if (open_) scheduleRebuild();
  }));
  keep(demo::demoUpdateAvailable().listen([this](bool) {
    if (open_) scheduleRebuild();
  }));
  keep(Repo::listenNotices({&Repo::notices.account, &Repo::notices.shares, &Repo::notices.contents}, [this] {
    if (open_) scheduleRebuild();
  }));
  keep(UpdateService::available.listen([this](const auto&) {
    if (open_) scheduleRebuild();
  }));
  hide();
}

HomeDrawer::~HomeDrawer() = default;

// The contents are built before the view is shown, so the first frame has current values.
// Reopening during the closing slide turns the animation round from where it stands.
void HomeDrawer::open() {
  open_ = true;
  rebuild();
  show();
  raise();
  escape_->setActive(true);
  slide_.animateTo(1, 250, ui::curves::easeOutCubic);
}

// Can be called repeatedly: the account menu is hidden each time, but the rest runs once for each
// opening. onClosed fires as the slide starts, not when the drawer has gone.
void HomeDrawer::close() {
  if (account_) account_->hideMenuNow();
  if (!open_) return;
  open_ = false;
  escape_->setActive(false);
  slide_.animateTo(0, 200, ui::curves::easeOutCubic);
  if (host_.onClosed) host_.onClosed();
}

// Runs the action at once, while the drawer is still sliding out, rather than waiting for the
// animation.
void HomeDrawer::closeThen(std::function<void()> then) {
  close();
  if (then) then();
}

// Matches the title exactly and gives null if there is none. The pointer is good until the next
// rebuild, which deletes the rows.
DrawerRow* HomeDrawer::row(const QString& title) const {
  for (DrawerRow* r : rows_)
    if (r->title() == title) return r;
  return nullptr;
}

// DrawerFooter declares no Q_OBJECT, so the children are searched as plain widgets and picked out
// with dynamic_cast. The result is empty before the first opening, when no card exists.
QString HomeDrawer::footerVersion() const {
  for (auto* footer : findChildren<QWidget*>())
    if (auto* f = dynamic_cast<DrawerFooter*>(footer)) return f->versionLine();
  return {};
}

// Null before the first opening and also while the current card was built without an available
// update.
DrawerUpdateCard* HomeDrawer::updateCard() const {
  if (!card_) return nullptr;
  for (QWidget* child : card_->findChildren<QWidget*>())
    if (auto* card = dynamic_cast<DrawerUpdateCard*>(child)) return card;
  return nullptr;
}

// Replaces the whole card and reassigns the pointers into it, such as the account header, the
// steppers and the theme picker. It must not be called from a handler of a control on the card,
// since deleting the card destroys that control; such handlers use scheduleRebuild().
void HomeDrawer::rebuild() {
  // Has to come before the card is deleted, because the account header that owns this call is part
  // of that card.
  if (account_) account_->hideMenuNow();
  rows_.clear();
  // Cancels a rebuild that is already queued: its handler finds the flag cleared and does nothing,
  // so opening right after a request builds the card once.
  rebuildPending_ = false;
  delete card_;
  auto* card = new DrawerCard(key_, nullptr);
  card_ = card;
  // Keeps the card's two vectors in step and hands it the ownership of the item.
  auto add = [card](QWidget* item, int after) {
    item->setParent(card);
    card->items.push_back(item);
    card->spaceAfter.push_back(after);
  };
  // Registers the row in rows_, which is how row() finds it by title later.
  auto row = [this](std::optional<char16_t> icon, const QString& title, const QString& subtitle,
                    QWidget* trailing, std::function<void()> tap) {
    auto* r = new DrawerRow(icon, title, subtitle, trailing, std::move(tap));
    rows_.append(r);
    return r;
  };
  // Gives a tap handler that closes the drawer first and then lets the host open the place.
  // Without a host callback the tap just closes.
  auto place = [this](DrawerPlace where) {
    return [this, where] {
      closeThen([this, where] {
        if (host_.openPlace) host_.openPlace(where);
      });
    };
  };

  // 1. The account header.
  AccountHeader::Host accountHost;
  accountHost.closeDrawer = [this] { close(); };
  // Unlike the handlers from place(), this one does not close the drawer; the header has
  // closeDrawer for that.
  accountHost.openPermissions = [this] {
    if (host_.openPlace) host_.openPlace(DrawerPlace::permissions);
  };
  // The menu belongs to the drawer view rather than to the card, where the scroll view and the
  // item masks would clip it.
  accountHost.overlayParent = [this]() -> QWidget* { return this; };
  // Worked out at each call in the drawer's coordinates, so it takes in the current scroll
  // position and slide.
  accountHost.drawerCardRect = [this]() -> std::optional<QRectF> {
    if (!card_) return std::nullopt;
    return QRectF(card_->mapTo(this, QPoint(0, 0)), QSizeF(card_->size()));
  };
  accountHost.themeKey = key_;
  accountHost.rebuild = [this] {
    if (host_.rebuild) host_.rebuild();
  };
  account_ = new AccountHeader(sync_, accountHost);
  add(account_, 6);

  // 2. Notifications and sharing.
  const int unread = host_.unreadCount ? host_.unreadCount() : 0;
  const int pending = host_.pendingInbox ? host_.pendingInbox() : 0;
  add(new DrawerSection({row(icons::bell, QStringLiteral("Tasks Notification Center"), {},
                             new DrawerCountBlob(unread), place(DrawerPlace::notifications)),
                         row(icons::people, QStringLiteral("Shared Files"), {}, new DrawerCountBlob(pending),
                             place(DrawerPlace::sharedFiles))}),
      0);

  // 3. Theme and wallpaper.
  themePicker_ = new DrawerThemePicker(ThemeController::notifier().value());
  // Just sets the theme. The drawer hears of it through its own listener, which queues the rebuild
  // and so leaves this picker alive while its handler runs.
  themePicker_->onPick = [](DrawerThemePicker::Entry entry) { ThemeController::set(entry); };
  const bool hasWallpaper = Prefs::bgImage().value().has_value();
  auto* wallpaperActions = new QWidget;
  auto* choose = new DrawerButton(
      hasWallpaper ? QStringLiteral("Change") : QStringLiteral("Choose"),
      [this] { uncaught::launch(pickBackground()); }, {}, wallpaperActions);
  choose->setObjectName(QStringLiteral("wallpaperChoose"));
  // The two controls are placed by hand. With an 80 px wide first button the row part is 80 px
  // wide, or 80 + 6 + 32 = 118 with the remove button, which starts at 86.
  int actionsWidth = choose->sizeHint().width();
  if (hasWallpaper) {
    auto* remove = new DrawerButton(
        icons::close,
        [this] {
          // This runs inside the remove button's own handler, so the new card must wait for the
          // queued rebuild. Further requests made meanwhile fold into the same one.
          Prefs::setBgImage(std::nullopt);
          if (host_.rebuild) host_.rebuild();
          scheduleRebuild();
        },
        QStringLiteral("Remove wallpaper"), wallpaperActions);
    remove->setObjectName(QStringLiteral("wallpaperRemove"));
    remove->setGeometry(actionsWidth + 6, 0, 32, 32);
    actionsWidth += 6 + 32;
  }
  choose->setGeometry(0, 0, choose->sizeHint().width(), 32);
  wallpaperActions->setFixedSize(actionsWidth, 32);
  add(new DrawerSection({new DrawerSectionLabel(QStringLiteral("Theme")), themePicker_,
                         row(icons::image, QStringLiteral("Wallpaper"), {}, wallpaperActions, {})}),
      0);

  // 4. Clock and zoom.
  const bool is24 = Prefs::is24Hour().value();
  auto* clockSwitch = makeSwitch(is24, [this](bool on) {
    Prefs::setIs24Hour(on);
    if (host_.rebuild) host_.rebuild();
  });
  // A tap on the row flips the switch and then calls its handler by hand, so that both ways of
  // switching store the preference.
  DrawerRow* clockRow = row(icons::clock, QStringLiteral("24-hour format"), {}, clockSwitch, [clockSwitch] {
    clockSwitch->setChecked(!clockSwitch->isChecked());
    clockSwitch->onChanged(clockSwitch->isChecked());
  });
  const double zoomValue = Prefs::textZoom().value();
  textZoom_ = new DrawerStepper(QStringLiteral("Text Zoom"), home_drawer::textZoomLabel(zoomValue));
  // The tolerance absorbs the error of repeated 0.1 steps, such as 1.1 + 0.1 giving slightly more
  // than 1.2. Without it, a value a hair above the minimum would still offer a step below it. At
  // the limit the handler stays unset.
  if (zoomValue > Prefs::kMinZoom + 1e-9)
    textZoom_->onDecrease = [this, zoomValue] {
      Prefs::setTextZoom(zoomValue - 0.1);
      if (host_.rebuild) host_.rebuild();
      scheduleRebuild();
    };
  // The step starts from the value captured while building, not from the stored one, so the
  // rebuild at its end is what lets the next press go further.
  if (zoomValue < Prefs::kMaxZoom - 1e-9)
    textZoom_->onIncrease = [this, zoomValue] {
      Prefs::setTextZoom(zoomValue + 0.1);
      if (host_.rebuild) host_.rebuild();
      scheduleRebuild();
    };
  // The host's extent comes first, as it is the one the grid is using; the stored one stands in
  // when the host gives none.
  const double extent = host_.tileExtent ? host_.tileExtent() : storage_io::loadTileExtent();
  tileZoom_ = new DrawerStepper(QStringLiteral("Tile Zoom"), home_drawer::tileZoomLabel(extent));
  // No tolerance is needed here, because zoom() clamps to the exact limit: a press 10 px above the
  // minimum lands on it, and the next build leaves the handler unset.
  if (extent > home_drawer::kMinTileExtent) tileZoom_->onDecrease = [this] { zoom(-40); };
  if (extent < home_drawer::kMaxTileExtent) tileZoom_->onIncrease = [this] { zoom(40); };
  add(new DrawerSection({clockRow, row(icons::textSize, QStringLiteral("Text Zoom"), {}, textZoom_, {}),
                         row(icons::grid, QStringLiteral("Tile Zoom"), {}, tileZoom_, {})}),
      0);

  // 5. Places.
  std::vector<QWidget*> places;
  // The row appears only if the host offers backups. While Drive isn't connected it stays visible
  // with the reason as its subtitle and an empty tap.
  if (host_.backups) {
    const bool connected = Repo::driveConnected();
    places.push_back(row(icons::cloud, QStringLiteral("Backups"),
                         connected ? QString() : QStringLiteral("Connect Google Drive to use backups"),
                         nullptr, connected ? place(DrawerPlace::backups) : std::function<void()>()));
  }
  places.push_back(row(icons::remove, QStringLiteral("Trash"), {}, nullptr, place(DrawerPlace::trash)));
  places.push_back(row(icons::archive, QStringLiteral("Archive"), {}, nullptr, place(DrawerPlace::archive)));
  add(new DrawerSection(places), 0);

  // 6. System and demo.
  auto openDefaults = [this] {
    close();
    uncaught::launch([]() -> QCoro::Task<> {
      try {
        co_await LaunchBridge::openPdfDefaultSettings();
      } catch (...) {
        qDebug().noquote() << "LaunchBridge.openPdfDefaultSettings failed: " +
                                  uncaught::errorText(std::current_exception());
      }
    }());
  };
  auto* setDefault =
      new DrawerButton(QStringLiteral("Set default"), openDefaults,
                       QStringLiteral("Make Marrowleaf your default PDF app in Windows Settings"));
  add(new DrawerSection({row(icons::pdf, QStringLiteral("Default PDF app"), {}, setDefault, openDefaults),
                         row(icons::sparkles, QStringLiteral("Demo page"), {},
                             demo::demoUpdateAvailable().value() ? new DrawerDot : nullptr,
                             [this] {
                               close();
                               uncaught::launch(openDemo());
                             })}),
      2);

  // 7. The footer, with the update card while an update is available.
  DrawerUpdateCard* updateCard = nullptr;
  // The handler keeps its own copy of the update, since this local is gone by the time the card is
  // pressed. The card has no parent until the footer adopts it.
  if (const std::optional<UpdateInfo> update = UpdateService::available.value()) {
    updateCard = new DrawerUpdateCard(update->version, [this, update = *update] {
      uncaught::launch(home_drawer::confirmAndApplyUpdate(this, update));
    });
  }
  add(new DrawerFooter(updateCard, nullptr), 0);

  // Set after the last item was added, so that the first measurement covers the full card.
  scroll_->setContent(card_);
  // A child added to a parent that is already visible stays hidden until it is shown, which is the
  // case when rebuilding an open drawer.
  card_->show();
  requestLayout();
}

// Several requests in one turn lead to a single rebuild. With the drawer as its context, the
// queued call is dropped if the drawer is destroyed first.
void HomeDrawer::scheduleRebuild() {
  // The contents are made anew on the next turn, never inside a handler of one of their own controls.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag may have been cleared meanwhile by a direct rebuild, as in open().
        if (rebuildPending_) rebuild();
      },
      Qt::QueuedConnection);
}

// Steps from the current extent and clamps the result: from 200, a delta of 40 gives 240, or the
// maximum if that is lower. The value goes to the host for the live grid and to storage for the
// next start.
void HomeDrawer::zoom(double delta) {
  const double extent = home_drawer::clampExtent(
      (host_.tileExtent ? host_.tileExtent() : storage_io::loadTileExtent()) + delta);
  if (host_.setTileExtent) host_.setTileExtent(extent);
  storage_io::saveTileExtent(extent);
  if (host_.rebuild) host_.rebuild();
  scheduleRebuild();
}

// Cancelling the picker changes nothing. Once an image is chosen it is stored even if the drawer
// has gone during the scaling; just the steps that use the drawer are skipped then.
QCoro::Task<> HomeDrawer::pickBackground() {
  QPointer<HomeDrawer> self(this);
  const std::optional<QString> picked = co_await prefs_io::pickImageFromDevice();
  if (!picked) co_return;
  const QString dataUrl = co_await prefs_io::downscaleImageDataUrl(*picked);
  Prefs::setBgImage(dataUrl);
  if (!self) co_return;
  if (host_.rebuild) host_.rebuild();
  scheduleRebuild();
  home_toast::show(this, QStringLiteral("Wallpaper set"), 4000);
}

QCoro::Task<> HomeDrawer::openDemo() {
  QPointer<HomeDrawer> self(this);
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  if (!navigator) co_return;
  // The theme key and the screen maker are copied before the route is pushed, so building the page
  // doesn't reach back into a drawer that may no longer exist.
  const AppThemeKey key = key_;
  std::function<QWidget*(AppThemeKey)> make = host_.demoScreen;
  auto route = backdrop::backdropPageRoute(
      [make, key]() -> QWidget* { return make ? make(key) : new DemoScreen(key); });
  co_await navigator->push(std::move(route));
  // Recorded after the awaited push has completed, and regardless of whether the drawer survived
  // it.
  Prefs::setSeenDemo();
  if (self && host_.rebuild) host_.rebuild();
}

void HomeDrawer::layoutChildren() {
  const double w = home_drawer::drawerWidth(width());
  const double t = slide_.value();
  // The slide value moves the panel from just outside the left edge to 0. In a 400 px wide view
  // the panel is 340 px wide and stands at -340, -170 and 0 for the values 0, 0.5 and 1.
  panel_->setGeometry(int(std::lround(-w + w * t)), 0, int(w), height());
  ground_->setGeometry(0, 0, int(w), height());
  scroll_->setGeometry(0, 0, int(w), height());
  scroll_->requestLayout();
  // The account menu covers the whole drawer view, and is measured after it has received that
  // geometry.
  if (account_ && account_->menu()) {
    account_->menu()->setGeometry(rect());
    account_->menu()->measure();
  }
}

void HomeDrawer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The dimming follows the slide: black with an alpha of 40 halfway and 81 when fully open.
  p.fillRect(rect(), QColor(0, 0, 0, int(0.32 * 255 * slide_.value())));
}

// A press beside the panel closes the drawer. The event is accepted in either case, so it does not
// pass on to the parent.
void HomeDrawer::mousePressEvent(QMouseEvent* event) {
  if (!panel_->geometry().contains(event->position().toPoint())) close();
  event->accept();
}

namespace {

// The body of the update confirmation: the rocket, the title, the question, what happens and the version.
class UpdateQuestion : public QWidget {
 public:
  explicit UpdateQuestion(QString versionTag) : tag_(std::move(versionTag)) {}
  bool hasHeightForWidth() const override { return true; }
  // Mirrors the steps of paintEvent, whose last gap of 12 and offset of 2 make up the 14. With
  // both texts 40 px high the result is 66 + 40 + 12 + 40 + 14 + 16 = 188.
  int heightForWidth(int width) const override {
    return int(std::ceil(kTitleTop + 30 + textHeight(question(), width) + 12 + textHeight(kRestart, width) +
                         14 + 16));
  }
  QSize sizeHint() const override { return {312, heightForWidth(312)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    icons::paint(p, icons::rocket, QRectF(0, 0, 28, 28), theme.colors.primary);
    p.setPen(theme.colors.onSurface);
    p.setFont(ui::fontOf(this, 19, QFont::DemiBold));
    p.drawText(QRectF(0, kTitleTop, width(), 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Update Marrowleaf"));
    double y = kTitleTop + 30;
    p.setFont(ui::fontOf(this, 14, QFont::Normal));
    for (const QString& text : {question(), kRestart}) {
      // Measured with the same font that is set above; a different one would make the lines
      // overlap or run past the computed height.
      const double h = textHeight(text, width());
      p.drawText(QRectF(0, y, width(), h), Qt::AlignLeft | Qt::TextWordWrap, text);
      y += h + 12;
    }
    p.setPen(theme.colors.onSurfaceVariant);
    p.setFont(ui::fontOf(this, 11.5, QFont::Normal));
    p.drawText(QRectF(0, y + 2, width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version: ") + update_banner::shortVersion(tag_));
  }

 private:
  static constexpr double kTitleTop = 36;
  static inline const QString kRestart =
      QStringLiteral("The app will restart to apply the update and reopen right where you left off.");
  QString question() const { return home_drawer::updateQuestion(tag_); }
  double textHeight(const QString& text, int width) const {
    // The box is far taller than the text needs, so that only the width decides the wrapping.
    return QFontMetricsF(ui::fontOf(this, 14, QFont::Normal))
        .boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, text)
        .height();
  }
  QString tag_;
};

// The confirmation card: the question scrolls when the window is too low for it; Later and Update now.
class UpdateDialog : public ui::PopupCard {
 public:
  // The buttons close the card with false or true, the answer confirmUpdate() reads from the
  // route.
  explicit UpdateDialog(QString versionTag) {
    setObjectName(QStringLiteral("updateConfirm"));
    scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
    body_ = new UpdateQuestion(std::move(versionTag));
    scroll_->setContent(body_);
    later_ = new TileTextButton(QStringLiteral("Later"), false, this);
    later_->onPressed = [this] { close(false); };
    now_ = new TileTextButton(QStringLiteral("Update now"), true, this);
    now_->onPressed = [this] { close(true); };
  }
  // The 312 is the card's 360 less 24 at either side. A body of 188 px gives a card of 284 px.
  QSize sizeHint() const override { return {360, 24 + body_->heightForWidth(312) + 16 + 40 + 16}; }

 protected:
  void layoutChildren() override {
    // A low window shrinks the visible part, not below 0, while the body keeps its full height and
    // scrolls. A card 200 px high shows 104 px of it.
    const int bodyHeight = std::max(0, height() - 24 - 16 - 40 - 16);
    scroll_->setGeometry(24, 24, width() - 48, bodyHeight);
    body_->resize(width() - 48, body_->heightForWidth(width() - 48));
    int x = width() - 16;
    // Placed from the right edge inwards, so the first in the list, Update now, stands rightmost
    // with Later 8 px to its left.
    for (TileTextButton* button : {now_, later_}) {
      const QSize s = button->sizeHint();
      x -= s.width();
      button->setGeometry(x, height() - 16 - s.height(), s.width(), s.height());
      x -= 8;
    }
  }

 private:
  ui::ScrollView* scroll_;
  UpdateQuestion* body_;
  TileTextButton* later_;
  TileTextButton* now_;
};

}  // namespace

namespace home_drawer {

// True only if Update now was pressed; a route that ends without an answer counts as no. The
// update is taken by value so that it lives in the coroutine while the card is open.
QCoro::Task<bool> confirmUpdate(QWidget* context, UpdateInfo update) {
  if (!context) co_return false;
  const ui::RouteFuture closed =
      ui::openModalCard(context, new UpdateDialog(update.version), true, ui::CardPlacement::Centred);
  const QVariant answer = co_await closed;
  co_return answer.isValid() && answer.toBool();
}

// Asks for confirmation unless a download is already running, in which case it goes straight on to
// applying.
QCoro::Task<> confirmAndApplyUpdate(QWidget* context, UpdateInfo update) {
  QPointer<QWidget> caller(context);
  const std::optional<UpdateDownload> download = UpdateService::currentDownload();
  const bool downloading = download && download->stage == UpdateStage::downloading;
  if (!downloading) {
    const bool confirmed = co_await confirmUpdate(context, update);
    if (!confirmed) co_return;
  }
  co_await UpdateService::applyNow();
  // Read after the attempt has finished. The caller may have been destroyed during the waits, so
  // the error is shown only if it still exists.
  const std::optional<QString> error = UpdateService::lastError.value();
  if (error && caller) home_toast::show(caller, *error);
}

}  // namespace home_drawer
