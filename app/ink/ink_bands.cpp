#include "ink/ink_bands.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "ink/ink_bounds.h"
#include "ink/ink_lanes.h"
#include "ink/ink_paint.h"

namespace {

// The workers of the band raster, which run every lane while the thread that asked waits. They run below
// the UI thread's priority, so that on a busy machine a raster takes the cores the frames leave over.
QThreadPool& bandPool() {
  static const std::unique_ptr<QThreadPool> pool = [] {
    auto lanes = std::make_unique<QThreadPool>();
    lanes->setMaxThreadCount(ink_lanes::kMaxLanes);
    lanes->setThreadPriority(QThread::LowPriority);
    // A raster under way draws with Qt's painter, which ends with the program's main.
    qAddPostRoutine([] { bandPool().waitForDone(); });
    return lanes;
  }();
  return *pool;
}

// A lane is run by one thread at a time, so that the outlines it keeps are its own.
std::mutex& laneLock(int lane) {
  static std::array<std::mutex, ink_lanes::kMaxLanes> locks;
  return locks[size_t(lane)];
}

// The rows of the image that a stroke's paint may reach, first to last (none when first > last), and
// whether the painter's own pen draws it.
struct StrokeRows {
  int first = 1, last = 0;
  bool pen = false;
};

class HandedBands;

struct BandJob {
  const InkStrokeList& strokes;
  const QImage& image;
  uchar* bits;
  qsizetype bytesPerLine;
  QSize pixels;
  double scale;
  double pageWidth;
  int lanes;
  std::vector<int> tops{};         // each band's first row, ascending, from 0
  std::vector<StrokeRows> rows{};  // each stroke's
  const std::atomic<bool>* cancel;
  const ink::BandDrawn& drawn;
  std::vector<int> bandAt{};      // each row's band
  HandedBands* handed = nullptr;  // where the lanes post the bands they drew, with drawn

  int bands() const { return int(tops.size()); }
  int bandOf(int row) const { return bandAt[size_t(row)]; }
  int bottomOf(int band) const { return band + 1 < bands() ? tops[size_t(band) + 1] : pixels.height(); }
  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

bool penDrawn(const InkStroke& s);

// The rows of the image that a stroke's paint may reach, first and last; every row when its bounds are
// not finite. As the painter's own test of what it may skip: the points' extent grown by the width at
// the highest pressure, arrow heads, and a few pixels for smoothing and the smallest dot.
std::pair<int, int> rowsOf(const InkStrokePtr& stroke, const BandJob& job) {
  const InkStroke& s = *stroke;
  const int everyRow = job.pixels.height() - 1;
  if (s.pts.isEmpty()) return {1, 0};
  double top = s.pts[0].y(), bottom = top;
  if (s.shape) {
    const QRectF bounds = ink::strokeBounds(stroke);
    top = bounds.top();
    bottom = bounds.bottom();
  } else {
    for (const QPointF& p : s.pts) {
      if (p.y() < top) top = p.y();
      if (p.y() > bottom) bottom = p.y();
    }
  }
  double widest = 1;
  if (s.pressures)
    for (double p : *s.pressures) widest = std::max(widest, p);
  double reach = s.width * (1 + widest);
  if (s.shape == u"arrow") reach += std::max(4 * s.width, 12 / job.pageWidth);
  const double unit = job.pageWidth * job.scale;
  const double first = (top - reach) * unit - 4, last = (bottom + reach) * unit + 4;
  if (!std::isfinite(first) || !std::isfinite(last)) return {0, everyRow};
  return {int(std::clamp(std::floor(first), 0.0, double(everyRow + 1))),
          int(std::clamp(std::ceil(last), -1.0, double(everyRow)))};
}

// Whether the painter's own pen draws the stroke: its thinnest lines are clipped to the device before
// they are smoothed, so that one cut by a band's edge comes out a shade apart from the same line drawn
// whole. Outlines, dots and layers come out the same whichever band they are cut by.
bool penDrawn(const InkStroke& s) {
  if (s.pts.size() < 2) return false;
  const bool perPoint = s.pressures && s.pressures->size() == s.pts.size();
  return s.shape || (!s.brush && (!perPoint || s.nib == u"chisel"));
}

// Where the bands start: four bands to a lane, so that the lanes' shares of the page even out, of at
// least 32 rows, each edge moved to the nearest row that no stroke drawn by the pen crosses (and left
// out where none is near). The same page always gets the same bands, so that each lane meets the same
// strokes again.
std::vector<int> bandTops(const BandJob& job) {
  const int height = job.pixels.height();
  const int wanted = 4 * job.lanes;
  const int rows = std::max(32, (height + wanted - 1) / wanted);
  // crossed[r]: pen-drawn strokes reaching both row r - 1 and row r.
  std::vector<int> crossed(size_t(height) + 1, 0);
  bool any = false;
  for (const auto [first, last, pen] : job.rows) {
    if (!pen || first >= last) continue;
    ++crossed[size_t(first) + 1];
    --crossed[size_t(last) + 1];
    any = true;
  }
  if (any)
    for (int r = 1; r <= height; ++r) crossed[size_t(r)] += crossed[size_t(r) - 1];
  std::vector<int> tops{0};
  for (int edge = rows; edge < height; edge += rows) {
    int best = -1;
    for (int step = 0; step < rows / 2 && best < 0; ++step)
      for (int r : {edge - step, edge + step})
        if (best < 0 && r > tops.back() && r < height && crossed[size_t(r)] == 0) best = r;
    if (best > 0) tops.push_back(best);
  }
  return tops;
}

// The rows of the strokes from begin to end. Strokes lie apart in memory: each is fetched ahead of its
// turn, and its points after it, so that the walk does not wait on every one in turn.
void measure(BandJob& job, qsizetype begin, qsizetype end) {
  constexpr qsizetype kAhead = 8;
  const InkStrokeList& strokes = job.strokes;
  for (qsizetype i = begin; i < end; ++i) {
    if (i + 2 * kAhead < end) __builtin_prefetch(strokes[i + 2 * kAhead].get());
    if (i + kAhead < end) {
      const InkStroke& ahead = *strokes[i + kAhead];
      __builtin_prefetch(ahead.pts.constData());
      if (ahead.pressures) __builtin_prefetch(ahead.pressures->constData());
    }
    const auto [first, last] = rowsOf(strokes[i], job);
    job.rows[size_t(i)] = {first, last, penDrawn(*strokes[i])};
  }
}

// The rows of the pages measured last, so that a page rastered again at the same size does not walk its
// strokes' points again: a walk that waits on memory for every stroke. A stroke does not change once made
// (a changed stroke is a new object); each is known by its control block, which a weak reference keeps
// from being reused, so that the same blocks in the same order are the same strokes.
class MeasuredPages {
 public:
  // The rows kept for the job's page, copied into the job's; false when none are.
  bool find(BandJob& job) {
    const std::lock_guard lock(lock_);
    for (auto page = pages_.begin(); page != pages_.end(); ++page) {
      if (!page->sameAs(job)) continue;
      job.rows = page->rows;
      std::rotate(pages_.begin(), page, page + 1);
      return true;
    }
    return false;
  }

  void keep(const BandJob& job) {
    Page page{{}, job.pixels.height(), job.scale, job.pageWidth, job.rows};
    page.strokes.reserve(size_t(job.strokes.size()));
    for (const InkStrokePtr& stroke : job.strokes) page.strokes.emplace_back(stroke);
    const std::lock_guard lock(lock_);
    if (pages_.size() == kKept) pages_.pop_back();
    pages_.insert(pages_.begin(), std::move(page));
  }

 private:
  // As many as the pages a view shows at once.
  static constexpr size_t kKept = 4;

  struct Page {
    std::vector<std::weak_ptr<const InkStroke>> strokes;
    int height;
    double scale, pageWidth;
    std::vector<StrokeRows> rows;

    bool sameAs(const BandJob& job) const {
      if (height != job.pixels.height() || scale != job.scale || pageWidth != job.pageWidth ||
          strokes.size() != size_t(job.strokes.size()))
        return false;
      for (size_t i = 0; i < strokes.size(); ++i) {
        const InkStrokePtr& now = job.strokes[qsizetype(i)];
        if (strokes[i].owner_before(now) || now.owner_before(strokes[i])) return false;
      }
      return true;
    }
  };

  std::mutex lock_;
  std::vector<Page> pages_;  // the most recent first
};

MeasuredPages& measuredPages() {
  static MeasuredPages pages;
  return pages;
}

// A thread's scheduling priority has no levels under Linux's time sharing: there a worker lowers its own
// niceness instead, once; a thread cannot raise it back, and the pool's threads do nothing else.
void runBelowFrames() {
#ifdef __linux__
  thread_local const bool lowered = [] {
    constexpr int kNicer = 5;
    const auto self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    return errno == 0 && ::setpriority(PRIO_PROCESS, self, std::min(now + kNicer, 19)) == 0;
  }();
  (void)lowered;
#endif
}

// Runs work(0) to work(count - 1) side by side on the pool's workers, and meanwhile() on this thread,
// and waits for them all.
template <typename Work, typename Meanwhile>
void onLanes(int count, const Work& work, const Meanwhile& meanwhile) {
  QSemaphore done;
  for (int lane = 0; lane < count; ++lane)
    bandPool().start([&work, &done, lane] {
      runBelowFrames();
      work(lane);
      done.release();
    });
  meanwhile();
  done.acquire(count);
}

// The bands drawn so far, posted by the lanes to the thread that asked for the raster, which works on
// their rows at its own priority while the lanes draw on. Each lane posts kLaneEnded last.
class HandedBands {
 public:
  static constexpr int kLaneEnded = -1;

  void post(int band) {
    {
      const std::lock_guard lock(lock_);
      bands_.push_back(band);
    }
    posted_.release();
  }

  // Hands each band drawn to job.drawn, until every lane has ended.
  void serve(const BandJob& job) {
    for (int ended = 0; ended < job.lanes;) {
      posted_.acquire();
      int band = kLaneEnded;
      {
        const std::lock_guard lock(lock_);
        band = bands_[taken_++];
      }
      if (band == kLaneEnded)
        ++ended;
      else if (!job.cancelled())
        job.drawn(job.image, job.tops[size_t(band)], job.bottomOf(band));
    }
  }

 private:
  std::mutex lock_;
  std::vector<int> bands_;
  size_t taken_ = 0;
  QSemaphore posted_;
};

// The strokes of `order` drawn into the band's rows, from `top` on.
void drawBand(const BandJob& job, std::span<const int> order, int top, int rows) {
  // The band's rows as an image of their own: its edges clip the painting as the band's would.
  QImage rowsImage(job.bits + top * job.bytesPerLine, job.pixels.width(), rows, job.bytesPerLine,
                   QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&rowsImage);
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.translate(0, -top);
  canvas.scale(job.scale, job.scale);
  ink_lanes::bandPage() = QRect(QPoint(0, -top), job.pixels);
  ink::paintInkOrdered(canvas, job.strokes, order, job.pageWidth);
  ink_lanes::bandPage().reset();
}

// The lane's bands, every lanes-th from its own: each cleared and drawn with the strokes that reach it.
void runLane(const BandJob& job, int lane) {
  const std::lock_guard lock(laneLock(lane));
  const ink_lanes::UseLane use(lane);
  const int bands = job.bands();
  const int mine = lane < bands ? (bands - lane + job.lanes - 1) / job.lanes : 0;
  std::vector<std::vector<int>> lists(static_cast<size_t>(mine));
  for (qsizetype i = 0; i < job.strokes.size(); ++i) {
    const auto [first, last, pen] = job.rows[size_t(i)];
    if (first > last) continue;
    for (int band = job.bandOf(first), end = job.bandOf(last); band <= end; ++band)
      if (band % job.lanes == lane) lists[size_t(band / job.lanes)].push_back(int(i));
  }
  for (int k = 0; k < mine; ++k) {
    if (job.cancelled()) return;
    const int band = lane + k * job.lanes;
    const int top = job.tops[size_t(band)];
    const int rows = job.bottomOf(band) - top;
    uchar* start = job.bits + top * job.bytesPerLine;
    std::memset(start, 0, size_t(rows) * size_t(job.bytesPerLine));
    if (!lists[size_t(k)].empty()) drawBand(job, lists[size_t(k)], top, rows);
    if (job.handed) job.handed->post(band);
  }
}

}  // namespace

namespace ink_lanes {

std::optional<QRect>& bandPage() {
  thread_local std::optional<QRect> page;
  return page;
}

}  // namespace ink_lanes

namespace ink {

int bandLanes() { return std::clamp(QThread::idealThreadCount(), 1, 4); }

QImage rasterBands(const InkStrokeList& strokes, QSize pixels, double scale, double pageWidth, int lanes,
                   const std::atomic<bool>* cancel, const BandDrawn& drawn) {
  if (pixels.isEmpty()) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  lanes = std::clamp(lanes, 1, ink_lanes::kMaxLanes);
  BandJob job{.strokes = strokes,
              .image = image,
              .bits = image.bits(),
              .bytesPerLine = image.bytesPerLine(),
              .pixels = pixels,
              .scale = scale,
              .pageWidth = pageWidth,
              .lanes = lanes,
              .cancel = cancel,
              .drawn = drawn};
  if (!measuredPages().find(job)) {
    job.rows.resize(size_t(strokes.size()));
    onLanes(
        lanes,
        [&job, lanes](int part) {
          const qsizetype n = job.strokes.size();
          measure(job, n * part / lanes, n * (part + 1) / lanes);
        },
        [] {});
    measuredPages().keep(job);
  }
  job.tops = bandTops(job);
  job.bandAt.resize(size_t(pixels.height()));
  for (int band = 0; band < job.bands(); ++band)
    std::fill(job.bandAt.begin() + job.tops[size_t(band)], job.bandAt.begin() + job.bottomOf(band), band);
  HandedBands handed;
  if (drawn) job.handed = &handed;
  onLanes(
      lanes,
      [&job](int lane) {
        runLane(job, lane);
        if (job.handed) job.handed->post(HandedBands::kLaneEnded);
      },
      [&job] {
        if (job.handed) job.handed->serve(job);
      });
  if (job.cancelled()) return {};
  return image;
}

}  // namespace ink
