#pragma once
// The model of write-along: finished pen strokes grouped into handwritten
// lines, the writer's timing and word widths learned from them, and the pure
// functions from which the screen decides whether to show a cue, how
// strongly, when to scroll ahead and for how long. Nothing here is stored.
//
// Boxes are in page units: x and y both fractions of the page width from the
// page's top-left corner. Times are milliseconds of a monotonic stopwatch;
// px are logical pixels of the view, W its width.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <optional>
#include <utility>

// One tracked handwritten line.
class WriteLine {
 public:
  static constexpr int kHeights = 48;
  static constexpr int kBoxes = 16;

  // A line made from its first box, which is noted.
  WriteLine(int page, const QRectF& box);

  int page = 0;
  // The largest box bottom ever added.
  double bottom = 0;
  // How far to the right the writing on this line has reached.
  double _reach = 0;
  QList<double> heights;
  QList<QRectF> boxes;
  // Whether the distance to the line above has been sampled.
  bool spacingNoted = false;
  // Boxes ever noted, not limited by the windows.
  int noted = 0;

  // The median box height, at least 0.008.
  double coreHeight() const;
  // The median vertical centre of the boxes.
  double coreCentre() const;
  // From the 15 % quantile of the tops to the 85 % quantile of the bottoms, within 1..3 core heights.
  double band() const;

  void _add(const QRectF& box, bool note);
  void _note(const QRectF& box);
  void _extend(const QRectF& box);
  // A dot just after the writing extends the reach; one further away does not.
  void _mark(const QRectF& box);
};

// What is learned about the writer; one for the whole process.
class WriteRhythm {
 public:
  enum class Step { letter, word, line, fix };

  static constexpr int kLetterGaps = 24;
  static constexpr int kWordGaps = 16;
  static constexpr int kWordWidths = 10;
  static constexpr qint64 kMaxGapMs = 1500;

  QList<double> letterGaps;
  QList<double> wordGaps;
  QList<double> wordWidths;  // px
  std::optional<qint64> lastEnd;
  double scale = 0;  // the page width in px at the last stroke
  // The word being written: its left and right edges.
  std::optional<std::pair<double, double>> word;

  // The writing pause, in whole ms.
  qint64 wait() const;
  // The width of a word for a line whose core is corePx high.
  double wordPx(double corePx) const;

  void _note(Step step, const QRectF& box, qint64 startMs, qint64 endMs, double pageWidthPx);
  void _begin(const QRectF& box);
  void _close();
  // Closes the word and forgets the last stroke's end: the next stroke gives no gap.
  void _interrupt();
};

enum class WriteCue { none, advance, wrap };

struct WriteCueLevel {
  WriteCue cue = WriteCue::none;
  double level = 0;
  bool operator==(const WriteCueLevel&) const = default;
};

// The lines of one sketchpad screen, with the shared rhythm.
class WriteAlongTracker {
 public:
  static constexpr int kMaxLines = 6;
  static constexpr int kSpacings = 8;
  static constexpr int kExpectStrokes = 8;

  explicit WriteAlongTracker(WriteRhythm& rhythm) : rhythm_(rhythm) {}

  // Feeds one finished stroke; the line it went to, or none when it is not handwriting.
  std::optional<WriteLine> add(int page, const QRectF& box, qint64 startMs, qint64 endMs, double pageWidthPx);
  std::optional<WriteLine> line() const;
  void expectLine(int page, double y);
  // The expected distance from one line to the next; 0 without a line.
  double pitch() const;
  // Forgets the lines and the expected line; the spacings and the rhythm's windows stay.
  void reset();

  WriteRhythm& rhythm() { return rhythm_; }
  const WriteRhythm& rhythm() const { return rhythm_; }
  const QList<WriteLine>& lines() const { return lines_; }
  const QList<double>& spacings() const { return spacings_; }
  // The ruled-line gap of the page written on, in page units.
  std::optional<double> rowGap;
  struct Expected {
    int page = 0;
    double y = 0;
  };
  const std::optional<Expected>& expected() const { return expected_; }
  int countdown() const { return countdown_; }

 private:
  int _match(int page, const QRectF& box) const;
  std::optional<double> _spacingHint(const WriteLine& line) const;
  const WriteLine* _above(const WriteLine& line) const;
  void _noteSpacing(WriteLine& line);

  WriteRhythm& rhythm_;
  QList<WriteLine> lines_;
  QList<double> spacings_;
  std::optional<Expected> expected_;
  int countdown_ = 0;
};

namespace write_along {

// Appends, dropping the oldest entry past limit.
template <typename T>
void _push(QList<T>& window, const T& value, int limit) {
  window.append(value);
  if (window.size() > limit) window.removeFirst();
}
double _quantile(QList<double> values, double q);
double _median(const QList<double>& values);
double _smooth(double x);
double _urgency(double x, double start, double end);

// Writing past this x is close enough to the view's right edge to move ahead.
double writeStartX(double w, double wordPx);
// Where the advance cue shows from.
double writeAdvanceShowX(double w, double wordPx, double zone);
// The distance over which a cue fades in.
double writeCueRamp(double w, double wordPx);
WriteCue writeCueFor(double reachX, double pageRight, double corePx, double w, double wordPx);
WriteCueLevel writeCueBuild(double reachX, double pageRight, double corePx, double w, double wordPx);
WriteCueLevel writeCueShow(double reachX, double pageRight, double corePx, double w, double wordPx,
                           double zone);

// Durations in whole ms.
qint64 writeDriftWait(qint64 wait, double reachX, double startX, double w);
qint64 writeHopDuration(double distance);
qint64 writeAskedHopDuration(double distance);
qint64 writeReturnDuration(double dx, double dy);
qint64 writeHoverDwell(qint64 wait);

}  // namespace write_along
