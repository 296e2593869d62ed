/*
 * Paints the paper of a page in layers: the fill, then the grid or its marks, the ruled lines and
 * the margin line, each over the last. Positions and ink come from the sketch_model functions, so
 * that the grid, the rows and the margin line can meet on the same pixels; unit_ turns layout
 * units into painted ones.
 */
#include "sketch_model/paper_painter.h"

#include <QtCore/QLineF>
#include <QtGui/QPainter>
#include <algorithm>

#include "ink/ink.h"
#include "sketch_model/sketch_prefs.h"

namespace {

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

}  // namespace

// The key is built from settings_, as the argument is moved from by then, so settings_ must stay
// declared before key_. It adds the writing hand, which paint() reads but the settings do not
// hold.
PaperPainter::PaperPainter(PageSettings settings, double unit)
    : settings_(std::move(settings)),
      unit_(unit),
      key_(settings_.toJson() +
           (SketchPrefs::currentLeftHanded ? QStringLiteral("true") : QStringLiteral("false"))) {}

QColor PaperPainter::paperColorOf(const PageSettings& settings) {
  if (settings.bg) return ink::colorOf(QStringView(*settings.bg));
  return QColor::fromRgba(0xFFFBFBF7);
}

void PaperPainter::paint(QPainter& canvas, QSizeF size) const {
  const double w = size.width(), h = size.height();
  const QColor paper = paperColorOf(settings_);
  canvas.fillRect(QRectF(QPointF(0, 0), size), paper);
  if (settings_.pdfId) return;  // the PDF page lies above

  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  const bool bold = settings_.rule == u"bold";
  const sketch_model::RuleInk rule = sketch_model::pageRuleInk(settings_, paper);
  const double u = unit_;
  if (settings_.graph) {
    // The lower bound also keeps the loops below moving when lineGap is zero.
    const double gap = std::max(sketch_model::paperGridGap(settings_, u), 4.0);
    const double r0 = sketch_model::paperRowStart(settings_, u, gap);
    if (settings_.graphStyle == u"dots" || settings_.graphStyle == u"cross") {
      const sketch_model::RuleInk marks = sketch_model::pageRuleInk(settings_, paper, true);
      const QColor ink = withAlpha(marks.color, marks.alpha);
      const bool cross = settings_.graphStyle == u"cross";
      const double arm = 0.17 * gap;
      const double dot = std::clamp(u * 2.4 * (bold ? 1.25 : 1.0), 1.2, 5.0);
      if (cross) {
        canvas.setPen(QPen(ink, bold ? 1.25 : 1.0, Qt::SolidLine, Qt::FlatCap));
      } else {
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(ink);
      }
      for (double y = r0; y < h - 0.5; y += gap)
        for (double x = gap; x < w - 0.5; x += gap) {
          if (cross) {
            canvas.drawLine(QLineF(x - arm, y, x + arm, y));
            canvas.drawLine(QLineF(x, y - arm, x, y + arm));
          } else {
            canvas.drawEllipse(QPointF(x, y), dot / 2, dot / 2);
          }
        }
    } else {
      // Fainter when ruled lines follow, since those are painted over rows of this grid.
      canvas.setPen(QPen(withAlpha(rule.color, rule.alpha * (settings_.lines ? 0.55 : 1.0)), bold ? 1.3 : 1.0,
                         Qt::SolidLine, Qt::FlatCap));
      for (double y = r0; y < h; y += gap) canvas.drawLine(QLineF(0, y, w, y));
      for (double x = gap; x < w; x += gap) canvas.drawLine(QLineF(x, 0, x, h));
    }
  }
  if (settings_.lines) {
    const double lg = std::max(settings_.lineGap * u, 6.0);
    // With margin width 48, lineGap 40 and unit 1 the grid rows are 8, 28, 48 and so on, and the
    // ruled lines fall on 8, 48, 88. Without a grid the first line is 48 + 40 = 88.
    const double first =
        settings_.graph ? sketch_model::paperRowStart(settings_, u, lg) : settings_.marginWidth() * u + lg;
    canvas.setPen(QPen(withAlpha(rule.color, rule.alpha), (settings_.graph ? 1.4 : 1.0) * (bold ? 1.3 : 1.0),
                       Qt::SolidLine, Qt::FlatCap));
    for (double y = first; y < h; y += lg) canvas.drawLine(QLineF(0, y, w, y));
  }
  if (settings_.vline) {
    const double x = sketch_model::pageVlineDrawX(settings_, w, SketchPrefs::currentLeftHanded);
    canvas.setPen(QPen(QColor::fromRgba(0x66E53935), 1.4, Qt::SolidLine, Qt::FlatCap));
    canvas.drawLine(QLineF(x, 0, x, h));
  }
  canvas.restore();
}
