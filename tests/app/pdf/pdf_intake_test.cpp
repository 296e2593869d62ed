// The check of a PDF's bytes before the engine sees them, on PDFs written here: ordinary files pass with
// their page count; hostile page trees, page sizes, page counts and compression bombs are refused.
#include "pdf/pdf_intake.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <vector>

#include "bomb_pdfs.h"
#include "page_tree_pdfs.h"
#include "pdf_maker.h"

namespace {

using bomb_pdfs::BombAt;
using bomb_pdfs::deflatedZeros;
using page_tree_pdfs::chainOfNodes;
using page_tree_pdfs::pageListed;
using pdf_intake::Problem;
using pdf_maker::RawPdf;

// Writes an indirect reference with generation 0, so 7 gives "7 0 R".
QByteArray ref(int number) { return QByteArray::number(number) + " 0 R"; }

// One letter page whose content stream holds the data under the filters.
QByteArray pageWithContent(const QByteArray& filters, const QByteArray& data) {
  RawPdf pdf;
  // The catalog and tree numbers are reserved before their text exists, because the page names the
  // tree as its parent while the tree lists the page as its kid. Both are filled in with `set`
  // once the page has its number.
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  // The filters go in as written, so a caller may pass a single name or a whole array. The data
  // must already be encoded to match them, since nothing is compressed here.
  const int content = pdf.addStream("/Filter " + filters, data);
  const int page = pdf.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Contents " +
                           ref(content) + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  return pdf.bytes(catalog);
}

// A letter page, and an object stream of the data.
QByteArray withObjectStream(const QByteArray& data) {
  RawPdf pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int page = pdf.add(pdf_maker::pageObject(tree, 612, 792));
  // No other object refers to this stream, and the catalog, tree and page are all ordinary
  // objects. A refusal can therefore come only from measuring the object stream itself, not from
  // following the page to it. The entries promise one object starting at byte 4, whatever the data
  // holds.
  pdf.addStream("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", data);
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  return pdf.bytes(catalog);
}

// `pages` letter pages whose tree claims `count` of them.
QByteArray pagesCounted(int pages, int count) {
  RawPdf pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  QByteArray kids;
  // Each kid is a page object of its own, unlike `pageListed`, which repeats one reference. That
  // lets a row tell too many pages apart from a page listed again.
  for (int i = 0; i < pages; ++i) kids += ref(pdf.add(pdf_maker::pageObject(tree, 612, 792))) + ' ';
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
  // The count is written as given and may disagree with the kids: `kMaxPages` + 1 pages under a
  // count of 1 must still be refused as too many. With zero pages the kids array is empty.
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
  return pdf.bytes(catalog);
}

// A tree node with the media box, over one page with the page's own entries.
QByteArray inheritedBox(const QByteArray& nodeEntries, const QByteArray& pageEntries) {
  RawPdf pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  // The page gets no media box unless `pageEntries` brings one, so with an empty argument the only
  // size to be found is the one on the tree node.
  const int page = pdf.add("<< /Type /Page /Parent " + ref(tree) + ' ' + pageEntries + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 " + nodeEntries + " >>");
  return pdf.bytes(catalog);
}

// The catalog, the tree and its three pages only in a compressed object stream.
QByteArray packedTree() {
  RawPdf pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  QByteArray kids;
  // Collects the number of every object of the tree for `pack`. The two reserved numbers go in
  // first and each page joins as it is made; one left out would not be packed with the rest.
  QList<int> members{catalog, tree};
  for (int i = 0; i < 3; ++i) {
    const int page = pdf.add(pdf_maker::pageObject(tree, 595, 842));
    kids += ref(page) + ' ';
    members.append(page);
  }
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
  pdf.pack(members);
  return pdf.bytes(catalog);
}

// A tree node whose second kid is not in the file.
QByteArray missingKid() {
  RawPdf pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int page = pdf.add(pdf_maker::pageObject(tree, 612, 792));
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
  // Only three objects are made here, so number 99 names nothing. The count still says 2, yet the
  // test expects the file to pass with the one page that is there.
  pdf.set(tree, "<< /Type /Pages /Kids [" + ref(page) + " 99 0 R] /Count 2 >>");
  return pdf.bytes(catalog);
}

// One row of the table: `name` is printed when an expectation fails, and refused rows put 0 in
// `pages`, which is then not compared.
struct Case {
  const char* name;
  QByteArray bytes;
  Problem problem;
  int pages;  // checked when the PDF passes
};

TEST(PdfIntake, EachPdfPassesWithItsPagesOrIsRefusedForWhatIsWrongWithIt) {
  // Despite its name this is a complete zlib stream, of a MiB of the letter a. `qCompress` puts a
  // four-byte length before the zlib data, which `mid(4)` cuts off because a PDF's Flate stream
  // starts at the zlib header.
  const QByteArray zlibHeader = qCompress(QByteArray(1 << 20, 'a')).mid(4);
  // Many rows sit in pairs on both sides of a limit: a side of 14,400 pt passes and 14,401 is
  // refused, and a chain of 10 nodes passes where 100 is a damaged tree. The crop box row passes
  // because its 600 by 800 box gives the page's size, not the 20,000 pt media box around it. In
  // the two-stage bomb the first stage yields only the small inner zlib data, so the limit is
  // crossed in the second. Broken Flate data alone is no reason to refuse.
  const Case cases[] = {
      {"Qt's writer, two pages", pdf_maker::makePdf({{595, 842}, {842, 595}}), Problem::none, 2},
      {"a letter page", pdf_maker::rawPdf({{612, 792}}), Problem::none, 1},
      {"a page 1 pt wide and 14,400 pt tall", pdf_maker::rawPdf({{1, 14400}}), Problem::none, 1},
      {"a page a point over the side limit", pdf_maker::rawPdf({{612, 792}, {1, 14401}}),
       Problem::pageTooLarge, 0},
      {"a page under a point wide", pdf_maker::rawPdf({{0.5, 100}}), Problem::pageTooSmall, 0},
      {"a media box of more digits than a double holds",
       inheritedBox("", "/MediaBox [0 0 612 " + QByteArray(400, '9') + "]"), Problem::pageTooLarge, 0},
      {"a media box too large from the tree node", inheritedBox("/MediaBox [0 0 20000 20000]", ""),
       Problem::pageTooLarge, 0},
      {"names spelt with # escapes", inheritedBox("/Media#42ox [0 0 20000 20000]", "/#54ype /P#61ge"),
       Problem::pageTooLarge, 0},
      {"a crop box within a media box too large",
       inheritedBox("/MediaBox [0 0 20000 20000]", "/CropBox [0 0 600 800]"), Problem::none, 1},
      {"3,000 nested nodes pointing back at the root", chainOfNodes(3000, true), Problem::damagedTree, 0},
      {"three nodes pointing back at the root", chainOfNodes(3, true), Problem::damagedTree, 0},
      {"a chain of 100 nodes down to a page", chainOfNodes(100, false), Problem::damagedTree, 0},
      {"a chain of 10 nodes down to a page", chainOfNodes(10, false), Problem::none, 1},
      {"a page listed 200,000 times", pageListed(200'000, 200'000), Problem::tooManyPages, 0},
      {"a page listed 200,000 times under a count of one", pageListed(200'000, 1), Problem::damagedTree, 0},
      {"a page listed twice", pageListed(2, 2), Problem::damagedTree, 0},
      {"100,000 pages", pagesCounted(100'000, 100'000), Problem::tooManyPages, 0},
      {"more pages than the limit under a count of one", pagesCounted(pdf_intake::kMaxPages + 1, 1),
       Problem::tooManyPages, 0},
      {"as many pages as the limit", pagesCounted(pdf_intake::kMaxPages, pdf_intake::kMaxPages),
       Problem::none, pdf_intake::kMaxPages},
      {"the tree in an object stream", packedTree(), Problem::none, 3},
      {"a kid missing from the file", missingKid(), Problem::none, 1},
      {"no pages", pagesCounted(0, 0), Problem::noPages, 0},
      {"a compression bomb of two Flate stages",
       pageWithContent("[/FlateDecode /FlateDecode]",
                       qCompress(deflatedZeros(pdf_intake::kMaxStreamBytes + (1 << 20))).mid(4)),
       Problem::expandsTooFar, 0},
      {"an object stream past its bound",
       withObjectStream(deflatedZeros(pdf_intake::kMaxObjectStreamBytes + 1)), Problem::expandsTooFar, 0},
      {"an ordinary Flate stream", pageWithContent("/FlateDecode", zlibHeader), Problem::none, 1},
      {"a Flate stream broken half way",
       pageWithContent("/FlateDecode", zlibHeader.left(zlibHeader.size() / 2) + QByteArray(64, '\xff')),
       Problem::none, 1},
      {"a header and nothing else", QByteArray("%PDF-1.4 truncated"), Problem::damaged, 0},
      {"a file cut off in its page tree", pdf_maker::rawPdf({{612, 792}}).left(60), Problem::damaged, 0},
      {"not a PDF", QByteArray("hello, world"), Problem::notPdf, 0},
      {"no bytes", QByteArray(), Problem::notPdf, 0},
  };
  for (const Case& c : cases) {
    // The view carries an explicit size, so zero bytes within the compressed data do not end it
    // early.
    const pdf_intake::Verdict verdict =
        pdf_intake::check(std::string_view(c.bytes.constData(), size_t(c.bytes.size())));
    // The enum values are compared as integers so that a failure prints readable numbers, with the
    // reason for the actual verdict beside them.
    EXPECT_EQ(int(verdict.problem), int(c.problem)) << c.name << ": " << pdf_intake::reason(verdict.problem);
    if (c.problem == Problem::none) {
      EXPECT_EQ(verdict.pages, c.pages) << c.name;
    }
  }
}

// A letter page drawing the image through its content, with the page's own extra entries and the image's
// entries beside /Subtype /Image; the image's data is `kJpeg`.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0 not decoded here \xFF\xD9");

QByteArray imagePage(const QByteArray& content, const QByteArray& imageEntries,
                     const QByteArray& pageEntries = {}, const QByteArray& contentFilter = {}) {
  RawPdf pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  // The data is `kJpeg` whatever filter the entries name, so the row with a Flate image differs in
  // its dictionary and not in its bytes.
  const int image = pdf.addStream("/Type /XObject /Subtype /Image " + imageEntries, kJpeg);
  // Naming any filter makes the content deflated, so `/FlateDecode` is the one value that matches
  // the data.
  const int drawn = pdf.addStream(contentFilter.isEmpty() ? QByteArray("/Foo 1") : "/Filter " + contentFilter,
                                  contentFilter.isEmpty() ? content : qCompress(content).mid(4));
  // The page's resources know the image as /Im0 only, which is why content drawing /Im1 finds no
  // image.
  const int page =
      pdf.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Contents " + ref(drawn) +
              " /Resources << /XObject << /Im0 " + ref(image) + " >> >> " + pageEntries + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  return pdf.bytes(catalog);
}

TEST(PdfIntake, APageThatIsOneUprightJpegOverTheWholePageIsFoundAsAScan) {
  // 1275 by 1650 pixels over 612 by 792 points is 150 pixels an inch both ways, so the image keeps
  // the page's proportions. The grey one below comes to 100 an inch.
  const QByteArray rgb =
      "/Filter /DCTDecode /Width 1275 /Height 1650 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  // The filter is an array of one name here, so both ways of writing a single filter are covered.
  const QByteArray grey =
      "/Filter [/DCTDecode] /Width 850 /Height 1100 /ColorSpace /DeviceGray /BitsPerComponent 8";
  // An image fills the unit square, so this matrix stretches it from the origin to exactly 612 by
  // 792, the whole media box.
  const QByteArray whole = "q 612 0 0 792 0 0 cm /Im0 Do Q";
  struct ScanCase {
    const char* name;
    QByteArray bytes;
    // Serves both as the expected pixel width and as the switch for the loop below.
    int width;  // 0: not a scan
  };
  // The second row reaches the full page by multiplying matrices: 2 × 306 = 612 and 2 × 396 = 792.
  // The upside-down row covers the very same rectangle, but its negative height flips the image,
  // so covering the page is not enough. A rotation of 360 degrees and an empty annotation list
  // change nothing visible and must not rule a scan out. The mask refers to an object the file
  // does not have; naming one is enough.
  const ScanCase cases[] = {
      {"an RGB JPEG over the page", imagePage(whole, rgb), 1275},
      {"a grey JPEG through two matrices, the content deflated",
       imagePage("q 2 0 0 2 0 0 cm q 306 0 0 396 0 0 cm /Im0 Do Q Q", grey, {}, "/FlateDecode"), 850},
      {"a rotation of 360 degrees and no annotations", imagePage(whole, rgb, "/Rotate 360 /Annots []"), 1275},
      {"half the page", imagePage("q 306 0 0 396 0 0 cm /Im0 Do Q", rgb), 0},
      {"upside down", imagePage("q 612 0 0 -792 0 792 cm /Im0 Do Q", rgb), 0},
      {"a line drawn over it", imagePage(whole + " 0 0 m 10 10 l S", rgb), 0},
      {"drawn twice", imagePage(whole + " " + whole, rgb), 0},
      {"a turned page", imagePage(whole, rgb, "/Rotate 90"), 0},
      {"an annotation over it", imagePage(whole, rgb, "/Annots [<< /Subtype /Text >>]"), 0},
      {"a CMYK JPEG",
       imagePage(whole,
                 "/Filter /DCTDecode /Width 10 /Height 10 /ColorSpace /DeviceCMYK "
                 "/BitsPerComponent 8"),
       0},
      {"a Flate image",
       imagePage(whole,
                 "/Filter /FlateDecode /Width 10 /Height 10 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8"),
       0},
      {"a masked JPEG", imagePage(whole, rgb + " /SMask 9 0 R"), 0},
      {"an image the page does not name", imagePage("q 612 0 0 792 0 0 cm /Im1 Do Q", rgb), 0},
  };
  for (const ScanCase& c : cases) {
    const pdf_intake::Verdict verdict =
        pdf_intake::check(std::string_view(c.bytes.constData(), size_t(c.bytes.size())));
    // Rows that are no scan must pass the check too: not being a scan is never a reason to refuse.
    ASSERT_TRUE(verdict.ok()) << c.name;
    if (c.width == 0) {
      EXPECT_TRUE(verdict.scans.empty()) << c.name;
      continue;
    }
    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(verdict.scans.size(), 1u) << c.name;
    const pdf_intake::PageScan& scan = verdict.scans[0];
    EXPECT_EQ(scan.page, 1) << c.name;
    EXPECT_EQ(scan.width, c.width) << c.name;
    // The offset counts from the start of the file, and the slice must be exactly the image's
    // encoded bytes, without the stream keywords or line ends around them.
    EXPECT_EQ(c.bytes.mid(qsizetype(scan.offset), qsizetype(scan.length)), kJpeg) << c.name;
  }
}

// The check a PDF opening to its first page makes: a stream only later pages reach is measured when its
// page is checked, and refuses the file from then on; one reached from the first page, the catalog or
// nothing refuses the file at once. The whole check refuses every one of them.
TEST(PdfIntake, AStreamOnlyALaterPageReachesIsMeasuredWhenThatPageIsChecked) {
  struct Bomb {
    const char* name;
    BombAt at;
    // True where opening alone must refuse the file, false where that waits for page 2's check.
    bool refusedAtOpen;
  };
  const Bomb cases[] = {
      {"page 2's contents", BombAt::secondPage, false},
      {"a form in page 2's resources", BombAt::secondPageForm, false},
      {"an earlier copy of page 2's contents", BombAt::secondPageOldCopy, false},
      {"the contents of both pages", BombAt::bothPages, true},
      {"the catalog's metadata", BombAt::catalog, true},
      {"no object", BombAt::nothing, true},
  };
  for (const Bomb& c : cases) {
    const QByteArray bytes = bomb_pdfs::twoPagesWithABomb(c.at);
    const std::string_view view(bytes.constData(), size_t(bytes.size()));
    EXPECT_EQ(int(pdf_intake::check(view).problem), int(Problem::expandsTooFar)) << c.name;
    // Constructing the object already makes the opening check, whose result `verdict()` gives.
    pdf_intake::PageChecks checks(view);
    if (c.refusedAtOpen) {
      EXPECT_EQ(int(checks.verdict().problem), int(Problem::expandsTooFar)) << c.name;
      continue;
    }
    ASSERT_TRUE(checks.verdict().ok()) << c.name << ": " << pdf_intake::reason(checks.verdict().problem);
    EXPECT_EQ(checks.verdict().pages, 2) << c.name;
    // The order of these three calls matters. Page 1 passes while the bomb is still unmeasured,
    // page 2's check finds it, and page 1 asked again is then refused as well.
    EXPECT_EQ(int(checks.checkPage(1)), int(Problem::none)) << c.name;
    EXPECT_EQ(int(checks.checkPage(2)), int(Problem::expandsTooFar)) << c.name;
    EXPECT_EQ(int(checks.checkPage(1)), int(Problem::expandsTooFar)) << c.name << ": refused from then on";
    // A fresh object is used so that `checkAll` has to find the bomb itself, not repeat the
    // refusal the calls above left behind.
    EXPECT_EQ(int(pdf_intake::PageChecks(view).checkAll()), int(Problem::expandsTooFar)) << c.name;
  }
  // Harmless streams on later pages pass every way.
  const QByteArray text =
      pdf_maker::makeTextPdf(3, [](int page) { return QStringList{QString::number(page)}; });
  pdf_intake::PageChecks checks(std::string_view(text.constData(), size_t(text.size())));
  ASSERT_TRUE(checks.verdict().ok());
  EXPECT_EQ(checks.verdict().pages, 3);
  // Pages may be checked in any order, and 4 and 0, outside this file's 1 to 3, are expected to
  // report no problem.
  for (int page : {3, 1, 2, 4, 0}) EXPECT_EQ(int(checks.checkPage(page)), int(Problem::none)) << page;
  // Runs on the object whose pages were just checked one by one, so measuring them before must not
  // change the result.
  EXPECT_EQ(int(checks.checkAll()), int(Problem::none));
}

// Two letter pages whose objects are numbered far apart and out of order: the tree's root first, numbered
// past the objects read so far, then thousands of others, the catalog numbered past the root, the pages and
// page 2's contents (the bomb) numbered up to the largest number a file may use.
QByteArray farApartNumbers() {
  // Left without its closing brackets so that each page can add entries of its own before them.
  const QByteArray page = "<< /Type /Page /Parent 7000 0 R /MediaBox [0 0 612 792]";
  QByteArray out("%PDF-1.7\n");
  // The kids' order makes 999999999 page 1 and 5000000 page 2, although the second has the smaller
  // number.
  out += "7000 0 obj\n<< /Type /Pages /Kids [999999999 0 R 5000000 0 R] /Count 2 >>\nendobj\n";
  for (int n = 1; n <= 3300; ++n) out += QByteArray::number(n) + " 0 obj\nnull\nendobj\n";
  out += "7500 0 obj\n<< /Type /Catalog /Pages 7000 0 R >>\nendobj\n";
  out += "999999999 0 obj\n" + page + " >>\nendobj\n";
  out += "5000000 0 obj\n" + page + " /Contents 123456789 0 R >>\nendobj\n";
  // The length is that of the encoded data as stored, not of the zeros it expands to.
  out += "123456789 0 obj\n<< " + bomb_pdfs::kBombFilters + " /Length " +
         QByteArray::number(bomb_pdfs::bombData().size()) + " >>\nstream\n" + bomb_pdfs::bombData() +
         "\nendstream\nendobj\n";
  // The file has no cross-reference table, only a trailer naming the catalog, so the objects have
  // to be found by reading through the bytes.
  return out + "trailer\n<< /Root 7500 0 R >>\n%%EOF\n";
}

TEST(PdfIntake, ObjectsNumberedFarApartAreFoundAndMeasuredWithTheirPages) {
  const QByteArray bytes = farApartNumbers();
  const std::string_view view(bytes.constData(), size_t(bytes.size()));
  EXPECT_EQ(int(pdf_intake::check(view).problem), int(Problem::expandsTooFar));
  pdf_intake::PageChecks checks(view);
  // Passing here shows that the reference from page 2 to its far-off contents was followed: a bomb
  // that no object reaches is refused at opening, as the test above expects.
  ASSERT_TRUE(checks.verdict().ok()) << pdf_intake::reason(checks.verdict().problem);
  EXPECT_EQ(checks.verdict().pages, 2);
  EXPECT_EQ(int(checks.checkPage(1)), int(Problem::none));
  EXPECT_EQ(int(checks.checkPage(2)), int(Problem::expandsTooFar));
}

}  // namespace
