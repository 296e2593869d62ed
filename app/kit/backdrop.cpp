/*
 * Paints the backdrop behind the screens and blurred copies of it. An AppBackdrop registers itself
 * in the box of the nearest BackdropHost, where TileFrost finds it to align its own cut-out.
 * Painting asks BackdropFrost::lookup() for a finished bitmap; a miss records a job, starts a
 * timer and lets the widget draw live for now. The timer hands one job at a time to the worker,
 * and its result enters the cache and raises revision(), on which the widgets repaint and find it.
 */
#include "kit/backdrop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "base/service_resets.h"
#include "kit/escape_stack.h"
#include "platform/prefs_io.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "theme/slide_over_route.h"
#include "theme/theme_controller.h"
#include "ui/backdrop.h"
#include "ui/blur.h"
#include "ui/frame_scheduler.h"
#include "ui/scope.h"
#include "ui/ui_idle.h"

namespace {

// The type under which a host's box is provided in ui::Scope. Equality compares the address of the
// box, not the backdrop in it.
struct HostBox {
  BackdropBox* box = nullptr;
  bool operator==(const HostBox&) const = default;
};

std::optional<QString> wallpaperText() { return Prefs::bgImage().value(); }

QImage decodeImage(const QString& wallpaper) {
  const auto bytes = AppBackdrop::_decodeDataUrl(wallpaper);
  return bytes ? QImage::fromData(*bytes) : QImage();
}

// `image` scaled to cover `target`, centred.
QRectF coverSource(const QImage& image, const QSizeF& target) {
  // An image of 1600 x 900 over 800 x 800 has ratios 0.5 and 0.889; the larger one makes it cover,
  // so 900 x 900 of the image is shown, starting at x 350.
  const double scale = std::max(target.width() / image.width(), target.height() / image.height());
  const QSizeF shown(target.width() / scale, target.height() / scale);
  return QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
}

qreal ratioOf(const QWidget* w) { return w->devicePixelRatioF(); }

Timer& frostTimer() {
  static Timer timer([] { BackdropFrost::_renderWanted(); });
  return timer;
}

// The result is posted to the application object, so done runs from the event loop of the main
// thread and may touch the cache and widgets there.
void runOnPool(std::function<QImage()> work, std::function<void(QImage)> done) {
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] {
    QImage image = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, image] { done(image); }, Qt::QueuedConnection);
  });
}

}  // namespace

BackdropHost::BackdropHost(QWidget* parent) : View(parent) {
  ui::Scope<HostBox>::provide(this, HostBox{&box_});
}

BackdropHost::~BackdropHost() = default;

BackdropBox* BackdropHost::maybeOf(const QWidget* context) {
  const auto* scope = ui::Scope<HostBox>::maybeOf(context);
  return scope ? scope->value().box : nullptr;
}

AppBackdrop::AppBackdrop(AppThemeKey key, QWidget* parent) : View(parent), key_(key) {
  // Qt no longer clears the area before a paint, so every path through paintEvent has to cover the
  // whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  keep(Prefs::bgImage().listen([this](const std::optional<QString>&) { reloadWallpaper(); }));
  keep(BackdropFrost::revision().listen([this](const int&) { update(); }));
  reloadWallpaper();
}

AppBackdrop::~AppBackdrop() {
  // Another backdrop may have registered since, so only this one's own entry is withdrawn; left in
  // place, it would dangle.
  if (box_ && box_->value() == this) box_->set(nullptr);
}

void AppBackdrop::setThemeKey(AppThemeKey key) {
  if (key == key_) return;
  key_ = key;
  update();
}

// Text that doesn't decode to an image leaves wallpaper_ null, and paintScene then falls back to
// the theme's background.
void AppBackdrop::reloadWallpaper() {
  const auto text = wallpaperText();
  QImage decoded = text ? decodeImage(*text) : QImage();
  wallpaper_ = std::move(decoded);
  update();
}

std::optional<QByteArray> AppBackdrop::_decodeDataUrl(const QString& text) {
  static QString lastText;
  static std::optional<QByteArray> lastResult;
  static bool remembered = false;
  if (remembered && text == lastText) return lastResult;
  std::optional<QByteArray> result;
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  if (comma >= 0) {
    // Without the abort option Qt skips invalid characters, and damaged data would be passed on as
    // if it were whole.
    auto decoded = QByteArray::fromBase64Encoding(text.mid(comma + 1).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) result = std::move(*decoded);
  }
  lastText = text;
  lastResult = result;
  remembered = true;
  return result;
}

void AppBackdrop::paintScene(QPainter& painter, AppThemeKey key, const QImage& wallpaper,
                             const QSizeF& size) {
  const QRectF area(QPointF(0, 0), size);
  if (wallpaper.isNull()) {
    AppTheme::paintBackground(key, painter, size);
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(area, wallpaper, coverSource(wallpaper, size));
  painter.restore();
  painter.fillRect(area, ui::atOpacity(Qt::black, kVeil));
}

// Only these scenes ask the cache for a sharp bitmap in paintEvent; the other backgrounds are
// painted directly each time.
bool AppBackdrop::isBaked() const { return !wallpaper_.isNull() || key_ == AppThemeKey::lucid; }

void AppBackdrop::layoutChildren() {
  if (laidOut_ == size()) return;
  laidOut_ = size();
  // Registered after the frame, while still shown.
  QPointer<AppBackdrop> guard(this);
  // Registering notifies the frosted elements, which then read this view's size and position, so
  // it waits until the frame's layout is over. By then the view may have been deleted or hidden,
  // hence both checks.
  ui::FrameScheduler::addPostFrameCallback([guard](qint64) {
    if (guard && guard->isVisible()) guard->registerWithHost();
  });
  ui::FrameScheduler::scheduleFrame();
}

void AppBackdrop::registerWithHost() {
  box_ = BackdropHost::maybeOf(this);
  if (box_) box_->set(this);
}

bool AppBackdrop::event(QEvent* e) {
  if (e->type() == QEvent::Hide) {
    // Forgetting the size lets the next layout register again, even when the view comes back at
    // the same size.
    laidOut_.reset();
    if (box_ && box_->value() == this) box_->set(nullptr);
  }
  return View::event(e);
}

void AppBackdrop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (isBaked() && width() > 0 && height() > 0) {
    // Sigma 0 stands for the scene without blur. On a miss the scene is painted directly below,
    // and the revision listener repaints once the bitmap is there.
    if (auto baked = BackdropFrost::lookup(key_, size(), ratioOf(this), 0)) {
      p.drawImage(QRectF(rect()), *baked);
      return;
    }
  }
  paintScene(p, key_, wallpaper_, size());
}

// Averages the cells of the reduced scene that the area touches, partly covered ones included: an
// area from x 20 to 30 spans cells 2.5 to 3.75 and takes columns 2 and 3. The sample is painted
// again only when theme, size or wallpaper image changes.
QColor AppBackdrop::colourOver(const QRectF& area) const {
  if (width() <= 0 || height() <= 0) return AppTheme::backgroundColor(key_).value_or(QColor(Qt::black));
  constexpr int kScale = 8;
  const QString key =
      QStringLiteral("%1 %2x%3 %4").arg(int(key_)).arg(width()).arg(height()).arg(wallpaper_.cacheKey());
  if (key != sampleKey_ || sample_.isNull()) {
    sample_ =
        QImage(QSize(std::max(1, width() / kScale), std::max(1, height() / kScale)), QImage::Format_RGB32);
    QPainter p(&sample_);
    p.scale(1.0 / kScale, 1.0 / kScale);
    paintScene(p, key_, wallpaper_, size());
    sampleKey_ = key;
  }
  const QRect cells =
      QRectF(area.x() / kScale, area.y() / kScale, area.width() / kScale, area.height() / kScale)
          .toAlignedRect() &
      sample_.rect();
  // An area beside the backdrop has no cells, so the cell nearest to its centre answers; this also
  // keeps the division below from a count of 0.
  if (cells.isEmpty())
    return sample_.pixelColor(std::clamp(int(area.center().x() / kScale), 0, sample_.width() - 1),
                              std::clamp(int(area.center().y() / kScale), 0, sample_.height() - 1));
  qint64 r = 0, g = 0, b = 0;
  for (int y = cells.top(); y <= cells.bottom(); ++y)
    for (int x = cells.left(); x <= cells.right(); ++x) {
      const QRgb c = sample_.pixel(x, y);
      r += qRed(c), g += qGreen(c), b += qBlue(c);
    }
  const qint64 n = qint64(cells.width()) * cells.height();
  return QColor(int(r / n), int(g / n), int(b / n));
}

std::optional<QColor> AppBackdrop::colourBehind(const QWidget* widget, std::optional<QRectF> area) {
  BackdropBox* box = widget ? BackdropHost::maybeOf(widget) : nullptr;
  const AppBackdrop* backdrop = box ? box->value() : nullptr;
  if (!backdrop || backdrop->width() <= 0 || backdrop->height() <= 0) return std::nullopt;
  // Both positions are relative to their window, so the difference is meaningful when widget and
  // backdrop share one. A widget at (120, 80) over a backdrop at (20, 0) gives (100, 80).
  const QPoint at = widget->mapTo(widget->window(), QPoint()) - backdrop->mapTo(backdrop->window(), QPoint());
  return backdrop->colourOver(area ? area->translated(at) : QRectF(at, widget->size()));
}

std::list<std::pair<QString, QImage>> BackdropFrost::done_;
std::optional<BackdropFrost::Job> BackdropFrost::wanted_;
std::optional<BackdropFrost::Job> BackdropFrost::prewarm_;
bool BackdropFrost::busy_ = false;
quint64 BackdropFrost::generation_ = 0;
std::function<void(std::function<QImage()>, std::function<void(QImage)>)> BackdropFrost::worker = runOnPool;

Observable<int>& BackdropFrost::revision() {
  static Observable<int> value(0);
  return value;
}

// The number grows whenever the text differs from the last one seen, so calls that see wallpapers
// A, B and A return 1, 2 and 3, and the first frosts of A are not found again. Clearing the
// wallpaper leaves the remembered text alone, so setting the same one again keeps its number.
quint64 BackdropFrost::wallpaperId() {
  static std::optional<QString> last;
  static quint64 id = 0;
  const auto text = wallpaperText();
  if (!text) return 0;
  if (text != last) {
    last = text;
    ++id;
  }
  return id;
}

// Sizes that round to the same device pixels share an entry: widths 400.1 and 400.2 at ratio 2
// both give 800.
QString BackdropFrost::keyOf(AppThemeKey key, const QSizeF& size, double dpr, double sigma) {
  const QString sigmaText =
      sigma == std::floor(sigma) ? QString::number(sigma, 'f', 1) : QString::number(sigma, 'g', 15);
  return QStringLiteral("%1|%2|%3x%4|%5")
      .arg(AppThemeKeyMeta::name(key))
      .arg(wallpaperId())
      .arg(qRound(size.width() * dpr))
      .arg(qRound(size.height() * dpr))
      .arg(sigmaText);
}

bool BackdropFrost::finished(const QString& key) {
  return std::any_of(done_.begin(), done_.end(), [&](const auto& entry) { return entry.first == key; });
}

bool BackdropFrost::timerPending() { return frostTimer().isActive(); }

std::vector<QString> BackdropFrost::keys() {
  std::vector<QString> out;
  for (const auto& entry : done_) out.push_back(entry.first);
  return out;
}

void BackdropFrost::startTimer() { frostTimer().start(kCoalesceMs); }

std::optional<QImage> BackdropFrost::lookup(AppThemeKey key, const QSizeF& size, double dpr, double sigma) {
  const QString k = keyOf(key, size, dpr, sigma);
  for (auto it = done_.begin(); it != done_.end(); ++it) {
    if (it->first != k) continue;
    // Moves the entry to the back, the most recently used end, without copying it; eviction takes
    // from the front.
    done_.splice(done_.end(), done_, it);
    return done_.back().second;
  }
  if (!wanted_ || wanted_->key != k) {
    // There is one place for a wanted job, so a request for another key replaces it. While a
    // window is being resized, the sizes passed on the way don't queue up.
    wanted_ = Job{k, key, size, dpr, sigma, wallpaperText().value_or(QString())};
    startTimer();
  }
  return std::nullopt;
}

void BackdropFrost::prewarm(AppThemeKey key, const QSizeF& size, double dpr) {
  if (!(size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height())))
    return;
  const QString k = keyOf(key, size, dpr, kPrewarmSigma);
  if (finished(k) || (wanted_ && wanted_->key == k)) return;
  prewarm_ = Job{k, key, size, dpr, kPrewarmSigma, wallpaperText().value_or(QString())};
  // A running job or a pending timer needs no new start: the timer leads to _renderWanted, and a
  // finished job starts the timer again while prewarm_ is set.
  if (!busy_ && !timerPending()) startTimer();
}

// Runs at most one job at a time and prefers what a widget is waiting for over a prewarm. prewarm_
// is cleared when taken, while wanted_ stays set and counts as done once its key is in the cache.
void BackdropFrost::_renderWanted() {
  if (busy_) return;
  std::optional<Job> job;
  if (wanted_ && !finished(wanted_->key)) {
    job = wanted_;
  } else if (prewarm_) {
    job = prewarm_;
    prewarm_.reset();
  }
  if (!job || finished(job->key)) return;
  busy_ = true;
  const quint64 generation = generation_;
  const Job j = *job;
  worker([j] { return _render(j.themeKey, j.size, j.wallpaper, j.dpr, j.sigma); },
         [j, generation](QImage image) {
           // A reset happened while this job ran. Its image is dropped, and busy_ is left alone
           // because it may already belong to a newer job.
           if (generation != generation_) return;
           if (!image.isNull()) {
             // Added as the most recently used; past 8 entries the least recently used one goes.
             done_.emplace_back(j.key, std::move(image));
             while (done_.size() > size_t(kCapacity)) done_.pop_front();
             revision().set(revision().value() + 1);
           }
           busy_ = false;
           // _renderWanted returns at once while a job runs, so requests made in the meantime get
           // their start here.
           if ((wanted_ && !finished(wanted_->key)) || prewarm_) startTimer();
         });
}

QImage BackdropFrost::_render(AppThemeKey key, const QSizeF& size, const QString& wallpaper, double dpr,
                              double sigma) {
  const int w = qRound(size.width() * dpr);
  const int h = qRound(size.height() * dpr);
  if (w < 1 || h < 1 || w > kMaxPixels || h > kMaxPixels) return {};
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter p(&image);
    // Scales by the rounded pixel size, not by dpr, so the scene ends exactly at the bitmap's
    // edge: 400.3 at ratio 2 becomes 801 pixels and a scale of about 2.001.
    p.scale(double(w) / size.width(), double(h) / size.height());
    AppBackdrop::paintScene(p, key, wallpaper.isEmpty() ? QImage() : decodeImage(wallpaper), size);
  }
  if (sigma <= 0) return image;
  // Sigma is given in logical units: 22 at ratio 2 blurs by 44 device pixels, so the frost looks
  // alike at both densities.
  blur::gaussianBlur(image, sigma * dpr, blur::EdgeMode::Mirror);
  return image;
}

void BackdropFrost::resetForTests() {
  done_.clear();
  wanted_.reset();
  prewarm_.reset();
  busy_ = false;
  // Makes the result of a job still running count as outdated when it arrives.
  ++generation_;
  frostTimer().stop();
  worker = runOnPool;
  revision().set(0);
}

TileFrost::TileFrost(AppThemeKey key, double sigma, QWidget* child, QWidget* parent)
    : View(parent), key_(key), sigma_(sigma), child_(child) {
  if (child_) {
    child_->setParent(this);
    child_->show();
  }
  keep(BackdropFrost::revision().listen([this](const int&) { update(); }));
}

void TileFrost::layoutChildren() {
  if (child_) child_->setGeometry(rect());
}

// Subscribes only when the box differs from the last one. paintEvent calls this each time, so
// without the early return every paint would add another listener.
void TileFrost::follow() {
  BackdropBox* box = BackdropHost::maybeOf(this);
  if (box == box_) return;
  box_ = box;
  if (box_) keep(box_->changed().listen([this] { update(); }));
}

bool TileFrost::event(QEvent* e) {
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) follow();
  return View::event(e);
}

void TileFrost::paintEvent(QPaintEvent*) {
  follow();
  QPainter p(this);
  drewFrost_ = false;
  AppBackdrop* marker = box_ ? box_->value() : nullptr;
  if (marker && marker->laidOutSize() && !marker->laidOutSize()->isEmpty()) {
    const QSize backdrop = *marker->laidOutSize();
    // Looks up by the size of the backdrop, not of this element, so elements over one backdrop
    // share a frost if theme, ratio and sigma agree.
    if (auto frost = BackdropFrost::lookup(key_, backdrop, ratioOf(this), sigma_)) {
      // The part of the frost under this element, aligned with the backdrop.
      const QPointF at = marker->mapFromGlobal(mapToGlobal(QPointF(0, 0)));
      const double sx = frost->width() / double(backdrop.width());
      const double sy = frost->height() / double(backdrop.height());
      const QRectF source(at.x() * sx, at.y() * sy, width() * sx, height() * sy);
      p.drawImage(QRectF(rect()), *frost, source);
      drewFrost_ = true;
      return;
    }
  }
  // Reached without a registered backdrop or while its frost is still missing; blurs what lies
  // behind the widget at this moment.
  p.drawImage(QPointF(0, 0), ui::backdrop::filteredBehind(this, rect(), sigma_, ui::ColorMatrix::identity()));
}

FrostedBackdrop::FrostedBackdrop(AppThemeKey key, double sigma, QWidget* parent)
    : View(parent), key_(key), sigma_(sigma) {
  keep(BackdropFrost::revision().listen([this](const int&) { update(); }));
  // The wallpaper is part of the cache key, so a repaint is needed to look up, and thereby
  // request, the frost of the new one.
  keep(Prefs::bgImage().listen([this](const std::optional<QString>&) { update(); }));
}

// Draws the whole frost with no offset, so it lines up with the backdrop only where both cover the
// same area.
void FrostedBackdrop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drewFrost_ = false;
  if (width() > 0 && height() > 0) {
    if (auto frost = BackdropFrost::lookup(key_, size(), ratioOf(this), sigma_)) {
      p.drawImage(QRectF(rect()), *frost);
      drewFrost_ = true;
      return;
    }
  }
  p.drawImage(QPointF(0, 0), ui::backdrop::filteredBehind(this, rect(), sigma_, ui::ColorMatrix::identity()));
}

WindowFrostPrewarm::WindowFrostPrewarm(AppThemeKey key, QWidget* child, QWidget* parent)
    : View(parent), key_(key), child_(child) {
  // Unlike in TileFrost, the child must not be null.
  child_->setParent(this);
  child_->show();
  keep(Prefs::bgImage().listen([this](const std::optional<QString>&) {
    if (attached_) schedule();
  }));
}

void WindowFrostPrewarm::setThemeKey(AppThemeKey key) {
  if (key == key_) return;
  key_ = key;
  schedule();
}

void WindowFrostPrewarm::layoutChildren() {
  child_->setGeometry(rect());
  const double dpr = devicePixelRatioF();
  // The ratio counts as well as the size, because frosts are cached by device pixels.
  if (laidOut_ == size() && dpr == dpr_) return;
  laidOut_ = size();
  dpr_ = dpr;
  schedule();
}

bool WindowFrostPrewarm::event(QEvent* e) {
  if (e->type() == QEvent::Show) {
    attached_ = true;
    // If shown before the first layout there is no size yet, and layoutChildren schedules instead.
    if (laidOut_) schedule();
  }
  if (e->type() == QEvent::Hide) attached_ = false;
  return View::event(e);
}

// Calls made before the UI is idle merge into one through pending_. The callback reads theme, size
// and ratio when it runs, so it uses the latest ones, and it checks again because the view may
// have been hidden or given another theme.
void WindowFrostPrewarm::schedule() {
  if (!attached_ || key_ != AppThemeKey::lucid || pending_) return;
  pending_ = true;
  QPointer<WindowFrostPrewarm> guard(this);
  UiIdle::run([guard] {
    if (!guard) return;
    // Cleared before the checks; otherwise a run that finds nothing to do would block every later
    // one.
    guard->pending_ = false;
    if (guard->attached_ && guard->laidOut_ && !guard->laidOut_->isEmpty() &&
        guard->key_ == AppThemeKey::lucid)
      BackdropFrost::prewarm(guard->key_, *guard->laidOut_, guard->dpr_);
  });
}

namespace backdrop {

namespace {

// The page over the theme's backdrop, inside an escape boundary.
class BackdropPage : public BackdropHost {
 public:
  explicit BackdropPage(QWidget* page)
      : backdrop_(new AppBackdrop(ThemeController::notifier().value(), this)),
        boundary_(new EscapeBoundary(page, KeyboardInset::softKeyboard(), this)) {
    keep(ThemeController::notifier().listen([this](const AppThemeKey& key) { backdrop_->setThemeKey(key); }));
  }

 protected:
  void layoutChildren() override {
    backdrop_->setGeometry(rect());
    boundary_->setGeometry(rect());
  }

 private:
  // Declared before boundary_ because members are built in this order, and Qt stacks a later
  // sibling above an earlier one: the page has to stand over the backdrop.
  AppBackdrop* backdrop_;
  EscapeBoundary* boundary_;
};

}  // namespace

std::unique_ptr<ui::Route> backdropPageRoute(std::function<QWidget*()> page) {
  // The page is built when the route calls the builder, and the new BackdropPage becomes the
  // page's host, with a backdrop box of its own.
  return std::make_unique<SlideOverRoute>([page = std::move(page)] { return new BackdropPage(page()); });
}

}  // namespace backdrop

namespace {
[[maybe_unused]] const bool joinedBackdropFrostResets =
    ServiceResets::join("BackdropFrost", &BackdropFrost::resetForTests);
}  // namespace
