// Seed inputs of the PDF intake's fuzz target, written into the folder given: small PDFs whose page
// trees, boxes, object streams and Flate streams the fuzzer mutates.
#include <QtCore/QDir>
#include <QtCore/QFile>

#include "pdf_maker.h"

namespace {

using pdf_maker::RawPdf;

QByteArray ref(int number) { return QByteArray::number(number) + " 0 R"; }

// Two levels of tree nodes over three pages, a box inherited and a crop box, the content compressed.
QByteArray twoLevels(bool packed) {
  RawPdf pdf;
  const int catalog = pdf.reserve();
  const int top = pdf.reserve();
  const int inner = pdf.reserve();
  const int content = pdf.addStream("/Filter /FlateDecode", qCompress(QByteArray("0 0 m 10 10 l S")).mid(4));
  const int first = pdf.add("<< /Type /Page /Parent " + ref(top) + " /Contents " + ref(content) + " >>");
  const int second = pdf.add("<< /Type /Page /Parent " + ref(inner) + " /CropBox [10 10 300 400] >>");
  const int third = pdf.add(pdf_maker::pageObject(inner, 842, 595));
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(top) + " >>");
  pdf.set(top, "<< /Type /Pages /Kids [" + ref(first) + ' ' + ref(inner) +
                   "] /Count 3 /MediaBox [0 0 612 792] >>");
  pdf.set(inner, "<< /Type /Pages /Parent " + ref(top) + " /Kids [" + ref(second) + ' ' + ref(third) +
                     "] /Count 2 >>");
  if (packed) pdf.pack({catalog, top, inner, first, second, third});
  return pdf.bytes(catalog);
}

// Two nodes each the other's kid.
QByteArray cycle() {
  RawPdf pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
  return pdf.bytes(catalog);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const std::pair<const char*, QByteArray> seeds[] = {
      {"letter", pdf_maker::rawPdf({{612, 792}})},
      {"tall-narrow", pdf_maker::rawPdf({{1, 14400}, {595, 842}})},
      {"two-levels", twoLevels(false)},
      {"object-stream", twoLevels(true)},
      {"cycle", cycle()},
  };
  for (const auto& [name, bytes] : seeds) {
    QFile out(folder.filePath(QLatin1String(name)));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return 1;
  }
  return 0;
}
