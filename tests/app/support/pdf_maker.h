#pragma once
// Real PDF files for tests, made with Qt's PDF writer: one page per size (in
// points), each with a black square in its top left quarter; or pages of
// lines of text. RawPdf writes the files that writer does not make, object by
// object: hostile page trees, compression bombs, object streams.
#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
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

// Objects numbered from 1 in the order added, a cross-reference table of their offsets and a trailer.
class RawPdf {
 public:
  int add(const QByteArray& body) {
    objects_.append(body);
    return int(objects_.size());
  }
  // A number for an object whose body is set later (a node whose kids are not added yet).
  int reserve() { return add(QByteArray()); }
  void set(int number, const QByteArray& body) { objects_[number - 1] = body; }
  // A stream object: its dictionary's entries besides /Length, and its data.
  int addStream(const QByteArray& entries, const QByteArray& data) {
    return add("<< " + entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
               "\nendstream");
  }
  // Moves the objects into one Flate-compressed object stream, where alone they are written.
  int pack(const QList<int>& members) {
    QByteArray header, body;
    for (const int n : members) {
      header += QByteArray::number(n) + ' ' + QByteArray::number(body.size()) + ' ';
      body += objects_[n - 1] + '\n';
      packed_.insert(n);
    }
    return addStream("/Type /ObjStm /N " + QByteArray::number(members.size()) + " /First " +
                         QByteArray::number(header.size()) + " /Filter /FlateDecode",
                     qCompress(header + body).mid(4));
  }
  QByteArray bytes(int root) const {
    QByteArray out("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets;
    for (int i = 0; i < objects_.size(); ++i) {
      if (packed_.contains(i + 1)) {
        offsets.append(-1);
        continue;
      }
      offsets.append(out.size());
      out += QByteArray::number(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype at : offsets)
      out += at < 0 ? QByteArray("0000000000 65535 f \n")
                    : QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects_.size() + 1) + " /Root " +
           QByteArray::number(root) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  QList<QByteArray> objects_;
  QSet<int> packed_;
};

// "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 w h] >>"
inline QByteArray pageObject(int parent, double width, double height) {
  return "<< /Type /Page /Parent " + QByteArray::number(parent) + " 0 R /MediaBox [0 0 " +
         QByteArray::number(width) + ' ' + QByteArray::number(height) + "] >>";
}

// A PDF of pages of these sizes in points, under one page tree node.
inline QByteArray rawPdf(const QList<QSizeF>& pages) {
  RawPdf pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  QByteArray kids;
  for (const QSizeF& size : pages)
    kids += QByteArray::number(pdf.add(pageObject(tree, size.width(), size.height()))) + " 0 R ";
  pdf.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
  return pdf.bytes(catalog);
}

}  // namespace pdf_maker
