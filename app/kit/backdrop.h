// The backdrop behind every screen (the wallpaper under its veil, or the
// theme's background), and its frost: the backdrop rendered once, blurred, at
// device resolution, cached, and drawn behind each frosted element exactly
// aligned with the backdrop. Until a frost is ready, elements blur live.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>
#include <list>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"
#include "theme/app_theme.h"
#include "ui/route.h"
#include "ui/view.h"

class AppBackdrop;

// The backdrop shown under a host: its marker, or none. Setting it always notifies.
class BackdropBox {
 public:
  AppBackdrop* value() const { return value_; }
  void set(AppBackdrop* marker) {
    value_ = marker;
    changed_.notify();
  }
  Notifier& changed() { return changed_; }

 private:
  AppBackdrop* value_ = nullptr;
  Notifier changed_;
};

// Provides one backdrop box to everything below it.
class BackdropHost : public ui::View {
 public:
  explicit BackdropHost(QWidget* parent = nullptr);
  ~BackdropHost() override;
  static BackdropBox* maybeOf(const QWidget* context);
  BackdropBox& box() { return box_; }

 private:
  BackdropBox box_;
};

// The backdrop of a theme: the wallpaper scaled to cover under a 35 % black
// veil, or the theme's background. A wallpaper or the Glassy Sea scene is baked
// into a bitmap (the frost of sigma 0) once one is ready.
class AppBackdrop : public ui::View {
 public:
  static constexpr double kVeil = 0.35;
  explicit AppBackdrop(AppThemeKey key, QWidget* parent = nullptr);
  ~AppBackdrop() override;
  AppThemeKey themeKey() const { return key_; }
  void setThemeKey(AppThemeKey key);
  // The bytes of a data URL: the base64 after the first comma; none without a
  // comma or for broken base64. The last text and result are remembered.
  static std::optional<QByteArray> _decodeDataUrl(const QString& text);
  // Paints the backdrop of `key` with `wallpaper` (decoded image, may be null) over `size`.
  static void paintScene(QPainter& painter, AppThemeKey key, const QImage& wallpaper, const QSizeF& size);
  bool isBaked() const;
  // The mean colour of the backdrop over `area` (in this view's coordinates), from a small picture of the
  // scene made once per theme, wallpaper and size.
  QColor colourOver(const QRectF& area) const;
  // The backdrop's mean colour behind `widget` (or behind `area` of it); none outside every backdrop host.
  static std::optional<QColor> colourBehind(const QWidget* widget, std::optional<QRectF> area = std::nullopt);
  // The size the marker was last laid out at; none before its first layout.
  std::optional<QSize> laidOutSize() const { return laidOut_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  void registerWithHost();
  void reloadWallpaper();
  AppThemeKey key_;
  QImage wallpaper_;
  mutable QImage sample_;  // the scene at an eighth of the size
  mutable QString sampleKey_;
  std::optional<QSize> laidOut_;
  BackdropBox* box_ = nullptr;
};

// The frost cache and renderer, process-wide.
class BackdropFrost {
 public:
  static constexpr int kCapacity = 8;
  static constexpr qint64 kCoalesceMs = 250;
  static constexpr int kMaxPixels = 8192;
  static constexpr double kPrewarmSigma = 22;

  struct Job {
    QString key;
    AppThemeKey themeKey;
    QSizeF size;
    double dpr;
    double sigma;
    QString wallpaper;
  };

  // Grows by one each time a frost is added.
  static Observable<int>& revision();
  // The finished frost, made most recently used; a miss asks for it 250 ms later.
  static std::optional<QImage> lookup(AppThemeKey key, const QSizeF& size, double dpr, double sigma);
  // Asks ahead of need for the frost of sigma 22.
  static void prewarm(AppThemeKey key, const QSizeF& size, double dpr);
  // theme name | wallpaper identity | pixel width x height | sigma ("22.0").
  static QString keyOf(AppThemeKey key, const QSizeF& size, double dpr, double sigma);
  // 0 without a wallpaper, else a number told apart from every earlier wallpaper value.
  static quint64 wallpaperId();
  // Renders one frost: the backdrop at the pixel size, blurred by sigma × dpr
  // with mirrored edges; null when a side is outside 1..8192.
  static QImage _render(AppThemeKey key, const QSizeF& size, const QString& wallpaper, double dpr,
                        double sigma);
  static void _renderWanted();

  // Runs `work` away from the UI thread and hands its result to `done` on the
  // UI thread; the thread pool unless a test sets another.
  static std::function<void(std::function<QImage()> work, std::function<void(QImage)> done)> worker;
  static bool busy() { return busy_; }
  static bool timerPending();
  static std::optional<Job> wanted() { return wanted_; }
  static std::optional<Job> prewarmJob() { return prewarm_; }
  // Finished keys, least recently used first.
  static std::vector<QString> keys();
  static void resetForTests();

 private:
  static bool finished(const QString& key);
  static void startTimer();
  static std::list<std::pair<QString, QImage>> done_;
  static std::optional<Job> wanted_, prewarm_;
  static bool busy_;
  static quint64 generation_;
};

// A frosted copy of the backdrop behind its own area, under its child; a live
// blur until the frost is ready, or outside any backdrop host.
class TileFrost : public ui::View {
 public:
  TileFrost(AppThemeKey key, double sigma, QWidget* child = nullptr, QWidget* parent = nullptr);
  double sigma() const { return sigma_; }
  // True once the last paint drew the cached frost rather than a live blur.
  bool drewFrost() const { return drewFrost_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  void follow();
  AppThemeKey key_;
  double sigma_;
  QWidget* child_;
  BackdropBox* box_ = nullptr;
  bool drewFrost_ = false;
};

// The frost of a whole area as large as the backdrop (list pages, tile windows).
class FrostedBackdrop : public ui::View {
 public:
  explicit FrostedBackdrop(AppThemeKey key, double sigma = 22, QWidget* parent = nullptr);
  bool drewFrost() const { return drewFrost_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppThemeKey key_;
  double sigma_;
  bool drewFrost_ = false;
};

// Around a pane's content: prewarms the frost of its size while the UI is idle, in the Glassy Sea theme.
class WindowFrostPrewarm : public ui::View {
 public:
  WindowFrostPrewarm(AppThemeKey key, QWidget* child, QWidget* parent = nullptr);
  void setThemeKey(AppThemeKey key);
  bool isPending() const { return pending_; }

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  void schedule();
  AppThemeKey key_;
  QWidget* child_;
  std::optional<QSize> laidOut_;
  double dpr_ = 0;
  bool pending_ = false;
  bool attached_ = false;
};

namespace backdrop {

// A slide-over route whose page stands on the theme's backdrop, inside an escape boundary.
std::unique_ptr<ui::Route> backdropPageRoute(std::function<QWidget*()> page);

}  // namespace backdrop
