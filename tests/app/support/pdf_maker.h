#pragma once
// Real PDF files for tests, made with Qt's PDF writer: one page per size (in
// points), each with a black square in its top left quarter; or pages of
// lines of text.
#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <functional>

namespace pdf_maker {

inline QByteArray makePdf(const QList<QSizeF>& pagesInPoints) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setResolution(72);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setPageSize(QPageSize(pagesInPoints.first(), QPageSize::Point, QString(), QPageSize::ExactMatch));
  QPainter painter(&writer);
  for (int i = 0; i < pagesInPoints.size(); ++i) {
    if (i > 0) {
      writer.setPageSize(QPageSize(pagesInPoints[i], QPageSize::Point, QString(), QPageSize::ExactMatch));
      writer.newPage();
    }
    const QSizeF size = pagesInPoints[i];
    painter.fillRect(QRectF(size.width() * 0.1, size.height() * 0.1, size.width() * 0.3, size.height() * 0.2),
                     Qt::black);
  }
  painter.end();
  return bytes;
}

// Letter pages (612 x 792 points); page n (from 1) holds the lines `linesOf(n)` in DejaVu Sans of
// `points`, their baselines from 100 points down, 2 lines' heights apart, 60 points from the left.
inline constexpr double kTextLeft = 60;
inline constexpr double kTextTop = 100;
inline QByteArray makeTextPdf(int pages, const std::function<QStringList(int page)>& linesOf,
                              double points = 18) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setResolution(72);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point, QString(), QPageSize::ExactMatch));
  QPainter painter(&writer);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(int(points));
  painter.setFont(font);
  for (int n = 1; n <= pages; ++n) {
    if (n > 1) writer.newPage();
    const QStringList lines = linesOf(n);
    for (qsizetype i = 0; i < lines.size(); ++i)
      painter.drawText(QPointF(kTextLeft, kTextTop + double(i) * points * 2), lines[i]);
  }
  painter.end();
  return bytes;
}

}  // namespace pdf_maker
