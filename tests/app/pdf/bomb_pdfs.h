#pragma once
// Compression bombs for the checks of a PDF's bytes: zlib data of many zeros, and two-page PDFs that
// reach such a stream from one place or another.
#include <zlib.h>

#include <QtCore/QByteArray>
#include <algorithm>
#include <vector>

#include "pdf/pdf_intake.h"
#include "pdf_maker.h"

namespace bomb_pdfs {

// Zlib data of `count` zero bytes, deflated a MiB at a time.
inline QByteArray deflatedZeros(qint64 count) {
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  std::vector<unsigned char> zeros(1 << 20, 0), out(1 << 16);
  QByteArray result;
  qint64 left = count;
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    const qint64 n = std::min<qint64>(left, qint64(zeros.size()));
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = zeros.data();
    z.avail_in = uInt(n);
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, flush);
      result.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return result;
}

// Two Flate stages of a MiB more zeros than a stream may hold, as a stream's entries and data.
inline const QByteArray& bombData() {
  static const QByteArray data = qCompress(deflatedZeros(pdf_intake::kMaxStreamBytes + (1 << 20))).mid(4);
  return data;
}
inline const QByteArray kBombFilters = "/Filter [/FlateDecode /FlateDecode]";

// Where the bomb of a two-page PDF is reached from.
enum class BombAt {
  secondPage,         // page 2's contents
  secondPageForm,     // a form in page 2's resources
  secondPageOldCopy,  // an earlier copy of page 2's contents' number, the one the table points at
  bothPages,          // the contents of both pages
  catalog,            // page 2's contents and the catalog's metadata
  nothing,            // no object refers to it
};

// Two letter pages, page 1 a black square, with a bomb reached from `at`.
inline QByteArray twoPagesWithABomb(BombAt at) {
  const auto ref = [](int number) { return QByteArray::number(number) + " 0 R"; };
  pdf_maker::RawPdf pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int square = pdf.addStream("", "0 0 0 rg 100 600 200 100 re f");
  const int bomb = pdf.addStream(at == BombAt::secondPageForm
                                     ? "/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + kBombFilters
                                     : kBombFilters,
                                 bombData());
  const int plain = pdf.addStream("", "");
  const QByteArray page = "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] ";
  const int first =
      pdf.add(page + "/Contents " +
              (at == BombAt::bothPages ? "[" + ref(square) + " " + ref(bomb) + "]" : ref(square)) + " >>");
  QByteArray secondEntries = "/Contents " + ref(bomb);
  if (at == BombAt::secondPageForm)
    secondEntries = "/Contents " + ref(plain) + " /Resources << /XObject << /F " + ref(bomb) + " >> >>";
  if (at == BombAt::nothing) secondEntries = "/Contents " + ref(plain);
  const int second = pdf.add(page + secondEntries + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) +
                       (at == BombAt::catalog ? " /Metadata " + ref(bomb) : QByteArray()) + " >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + ref(first) + " " + ref(second) + "] /Count 2 >>");
  QByteArray bytes = pdf.bytes(catalog);
  // A later copy of the bomb's number that is harmless, after the table that points at the bomb.
  if (at == BombAt::secondPageOldCopy)
    bytes += QByteArray::number(bomb) + " 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n";
  return bytes;
}

}  // namespace bomb_pdfs
