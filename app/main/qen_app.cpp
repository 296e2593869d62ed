#include "main/qen_app.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

#include "calendar/notification_center.h"
#include "kit/backdrop.h"
#include "kit/keyboard_settle.h"
#include "kit/scroll_behavior.h"
#include "kit/span_text.h"
#include "main/update_banner.h"
#include "platform/prefs_io.h"
#include "repo/repo.h"
#include "screens/overlays/playback_overlay.h"
#include "screens/overlays/recording_overlay.h"
#include "theme/theme_controller.h"
#include "ui/editable_text.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/route.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

// A copy of theme whose text styles are scale times their size.
std::shared_ptr<const ui::Theme> scaledTheme(const std::shared_ptr<const ui::Theme>& theme, double scale) {
  if (scale == 1) return theme;
  auto scaled = std::make_shared<ui::Theme>(*theme);
  ui::TypeScale& t = scaled->text;
  for (ui::TextStyle* style :
       {&t.displayLarge, &t.headlineMedium, &t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.bodyLarge,
        &t.bodyMedium, &t.bodySmall, &t.labelLarge, &t.labelMedium, &t.labelSmall})
    style->pixelSize *= scale;
  return scaled;
}

// The platform's text scaler applied to a 16 px text: Qt Widgets has none
// beyond the fonts' own sizes.
constexpr double kPlatformScaledSixteen = 16;
// The platform's base factor of all text sizes.
constexpr double kPlatformTextBase = 1.0;

constexpr int kBannerInset = 8;

}  // namespace

// ---- storage-error banner ----

StorageErrorBanner::StorageErrorBanner(QString message, QWidget* parent)
    : View(parent),
      message_(std::move(message)),
      text_(new SpanText({{message_}}, {12.5, 1.3, 400, Qt::white, Qt::AlignLeft}, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& event) {
    if (closeButtonRect().contains(event.localPosition(this).toPoint())) Repo::storageError.set(std::nullopt);
  };
}

namespace {
// Padding 12 left and right, 8 top and bottom; an 18 px icon, a gap of 8,
// the text, and a 16 px close icon with 4 px of padding.
constexpr int kTextLeft = 12 + 18 + 8;
constexpr int kCloseBox = 16 + 2 * 4;
int textWidthOf(int width) { return std::max(1, width - kTextLeft - kCloseBox - 12); }
}  // namespace

QRect StorageErrorBanner::closeButtonRect() const {
  return {width() - 12 - kCloseBox, (height() - kCloseBox) / 2, kCloseBox, kCloseBox};
}

int StorageErrorBanner::heightForWidth(int width) const {
  return 8 + std::max(kCloseBox, text_->heightForWidth(textWidthOf(width))) + 8;
}

void StorageErrorBanner::layoutChildren() {
  const int w = textWidthOf(width());
  const int h = text_->heightForWidth(w);
  text_->setGeometry(kTextLeft, (height() - h) / 2, w, h);
}

void StorageErrorBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Elevation 8 as a soft shadow below the card.
  p.setPen(Qt::NoPen);
  for (int i = 4; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 12));
    p.drawRoundedRect(QRectF(rect()).adjusted(-i / 2.0, i, i / 2.0, i), 10 + i, 10 + i);
  }
  p.setBrush(QColor::fromRgba(kColor));
  p.drawRoundedRect(QRectF(rect()), 10, 10);
  icons::paint(p, icons::warning, QRectF(12, (height() - 18) / 2.0, 18, 18), Qt::white);
  icons::paint(p, icons::close, QRectF(closeButtonRect().adjusted(4, 4, -4, -4)), Qt::white);
}

// ---- root view ----

QenApp::QenApp(QWidget* window, HomeBuilder home)
    : View(window), window_(window), stack_(new BackdropHost(this)) {
  setObjectName(QStringLiteral("QenApp"));
  editable_text::install();
  AppScrollBehavior().install();
  window->setWindowTitle(QStringLiteral("Marrowleaf"));
  backdrop_ = new AppBackdrop(ThemeController::notifier().value(), stack_);
  navigator_ = new ui::Navigator(stack_);
  // Above every screen, below the banners: playback, and recording over it.
  playbackOverlay_ = new PlaybackOverlay(stack_);
  playbackOverlay_->onOpen = [](const QString& docId, const std::optional<QString>& taskId) {
    NotificationCenter::pendingTap.set(NotificationTap{docId, taskId});
  };
  recordingOverlay_ = new RecordingOverlay(stack_);
  updateBanner_ = new UpdateBannerHost(stack_);
  keep(ThemeController::notifier().listen([this](AppThemeKey) { rebuild(); }));
  keep(Prefs::textZoom().listen([this](double) { rebuild(); }));
  keep(Prefs::is24Hour().listen([this](bool) { rebuild(); }));
  keep(Prefs::bgImage().listen([this](const std::optional<QString>&) { rebuild(); }));
  keep(Repo::storageError.listen([this](const std::optional<QString>&) { rebuild(); }));
  themeFadeSub_ = themeFade_.listen([this] {
    showTheme(ui::lerpTheme(*fromTheme_, *targetTheme_, themeFade_.value()));
    refreshViews();
  });
  rebuild();
  // A desktop window has no bottom padding or system bars, so only the keyboard's settled height counts.
  keyboardScope_ = std::make_unique<KeyboardInsetScope>(
      KeyboardSettle::settled(), MediaInsets{},
      [this](const MediaInsets& insets) { ui::Scope<MediaInsets>::provide(stack_, insets); });
  navigator_->push(std::make_unique<ui::PageRoute>(std::move(home)));
  window->installEventFilter(this);
  setGeometry(window->rect());
  syncMinimised();
}

QenApp::~QenApp() {
  if (window_) window_->removeEventFilter(this);
}

QWidget* QenApp::home() const {
  const ui::Route* root = navigator_->routes().empty() ? nullptr : navigator_->routes().front().get();
  return root ? root->page() : nullptr;
}

MediaInsets QenApp::insets() const {
  const auto* scope = ui::Scope<MediaInsets>::maybeOf(navigator_);
  return scope ? scope->value() : MediaInsets{};
}

bool QenApp::built() const { return !stack_->isHidden(); }

void QenApp::rebuild() {
  ++rebuilds_;
  const AppThemeKey key = ThemeController::notifier().value();
  const AppMedia media{
      app_media::textScale(kPlatformScaledSixteen, kPlatformTextBase, Prefs::textZoom().value()),
      Prefs::is24Hour().value()};
  const std::shared_ptr<const ui::Theme> theme = scaledTheme(AppTheme::data(key), media.textScale);
  // The overlays and banners take the new theme at once; the pages blend into it when the key changed.
  for (QWidget* layer : std::initializer_list<QWidget*>{playbackOverlay_, recordingOverlay_, updateBanner_})
    ui::Theme::provide(layer, theme);
  const bool keyChanged = themeKey_ && *themeKey_ != key;
  themeKey_ = key;
  targetTheme_ = theme;
  if (keyChanged && shownTheme_) {
    fromTheme_ = shownTheme_;
    themeFade_.forward(0);
  } else if (!themeFade_.isAnimating()) {
    showTheme(theme);
  }
  ui::Scope<AppMedia>::provide(this, media);
  backdrop_->setThemeKey(key);
  const std::optional<QString>& error = Repo::storageError.value();
  if (storageBanner_ && (!error || storageBanner_->message() != *error)) {
    storageBanner_->hide();
    storageBanner_->deleteLater();
    storageBanner_ = nullptr;
  }
  if (error && !storageBanner_) {
    storageBanner_ = new StorageErrorBanner(*error, stack_);
    storageBanner_->show();
  }
  refreshViews();
}

void QenApp::showTheme(std::shared_ptr<const ui::Theme> theme) {
  shownTheme_ = theme;
  ui::Theme::provide(this, theme);
  // The window's overlay (dialogs, menus, toasts over every pane) sits above this view: it reads the same
  // theme.
  if (window_) ui::Theme::provide(window_, std::move(theme));
}

void QenApp::refreshViews() {
  // Every view below reads the theme and the media when it lays out and paints.
  for (QWidget* widget : findChildren<QWidget*>()) {
    widget->updateGeometry();
    if (auto* view = dynamic_cast<ui::View*>(widget)) view->requestLayout();
    widget->update();
  }
  requestLayout();
}

void QenApp::layoutChildren() {
  stack_->setGeometry(rect());
  backdrop_->setGeometry(rect());
  navigator_->setGeometry(rect());
  // Over every page, under the banners: playback, and recording over it.
  playbackOverlay_->setArea(rect());
  playbackOverlay_->raise();
  recordingOverlay_->place(rect());
  recordingOverlay_->raise();
  updateBanner_->setGeometry(rect());
  updateBanner_->raise();
  if (storageBanner_) {
    const int width = std::max(0, this->width() - 2 * kBannerInset);
    storageBanner_->setGeometry(kBannerInset, kBannerInset, width, storageBanner_->heightForWidth(width));
    storageBanner_->raise();
  }
}

void QenApp::syncMinimised() {
  // A minimised window builds nothing below the application view.
  const bool minimised = !window_ || window_->isMinimized() || window_->size().isEmpty();
  stack_->setVisible(!minimised);
}

bool QenApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)) {
    setGeometry(window_->rect());
    syncMinimised();
  }
  return View::eventFilter(watched, event);
}
