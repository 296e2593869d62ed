#pragma once
// Real PDF files for tests, made with Qt's PDF writer: one page per size (in
// points), each with a black square in its top left quarter.
#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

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

}  // namespace pdf_maker
