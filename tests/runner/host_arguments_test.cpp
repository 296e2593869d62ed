// The host's command line: which arguments are PDF files and share links,
// and the UTF-8 form of a path.
#include <gtest/gtest.h>

#include "host_arguments.h"

namespace {

using host_arguments::collectLaunchArguments;
using host_arguments::isPdfPath;

// The unit before ".pdf" may be any part of the path, not just of the file name: ".pdf" alone is
// refused while "dir/.pdf" passes. The ending must be the last four units, so "x.pdf.txt" and
// "a.pdfx" fail.
TEST(HostArguments, PdfPathsEndInPdfInAnyCaseAfterAtLeastOneUnit) {
  struct Case {
    const char* path;
    bool pdf;
  };
  const Case cases[] = {
      {"a.pdf", true},      {"B.PDF", true},      {"c.Pdf", true},   {".pdf", false},
      {"x.pdf.txt", false}, {"notes.txt", false}, {"", false},       {"pdf", false},
      {"dir/.pdf", true},   {"report.pdF", true}, {"a.pdfx", false}, {"a.p df", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPdfPath(QString::fromUtf8(c.path)), c.pdf) << c.path;
}

// An argument with a leading dash is dropped even if it ends in .pdf, as "-x.pdf" does. Duplicates
// are kept: a.pdf is given twice and appears twice. A path that is already absolute passes
// unchanged.
TEST(HostArguments, CollectsThePdfArgumentsInOrderAsFullPaths) {
  const QStringList arguments{"a.pdf", "-x.pdf",     "notes.txt", "",      ".pdf",
                              "B.PDF", "/abs/c.Pdf", "a.pdf",     "--flag"};
  EXPECT_EQ(
      collectLaunchArguments(arguments, "/home/ada/docs"),
      (QStringList{"/home/ada/docs/a.pdf", "/home/ada/docs/B.PDF", "/abs/c.Pdf", "/home/ada/docs/a.pdf"}));
}

// A link is passed on as it stands, between the PDFs in command-line order; the application checks it.
TEST(HostArguments, ShareLinksOfTheProgramsSchemeAreKeptAsTheyStand) {
  // "MarrowLeaf:odd.pdf" would qualify both as a link and as a PDF. It must count as a link, or it
  // would become "/home/ada/MarrowLeaf:odd.pdf". The scheme matches in any case but needs its
  // colon directly after it, which rules out "marrowleaf" and "marrowleafs:".
  const QStringList arguments{"a.pdf",
                              "marrowleaf://share#/s/sh1/sec",
                              "MarrowLeaf:odd.pdf",
                              "marrowleaf",
                              "marrowleafs://share#/s/sh1/sec",
                              "-marrowleaf://share#/s/sh2/sec",
                              "https://share#/s/sh3/sec"};
  EXPECT_EQ(collectLaunchArguments(arguments, "/home/ada"),
            (QStringList{"/home/ada/a.pdf", "marrowleaf://share#/s/sh1/sec", "MarrowLeaf:odd.pdf"}));
  // At least one unit must follow the colon.
  EXPECT_FALSE(host_arguments::isShareLink("marrowleaf:"));
  EXPECT_TRUE(host_arguments::isShareLink("marrowleaf:x"));
}

// From /home/ada/docs, ".." leads to /home/ada, then b is entered and "." dropped. An empty path
// stays empty instead of turning into the directory itself.
TEST(HostArguments, RelativePathsAreResolvedAgainstTheDirectoryAndNormalised) {
  EXPECT_EQ(host_arguments::fullPathOf("../b/./x.pdf", "/home/ada/docs"), "/home/ada/b/x.pdf");
  EXPECT_EQ(host_arguments::fullPathOf("", "/home/ada"), "");
}

// A null pointer gives an empty result, and so does text that is not valid UTF-16.
TEST(HostArguments, Utf8OfAPathStopsAtNulAndTheCapAndRejectsLoneSurrogates) {
  EXPECT_EQ(host_arguments::utf8FromUtf16(nullptr), QByteArray());
  EXPECT_EQ(host_arguments::utf8FromUtf16(u"Å.pdf"), QByteArray("\xC3\x85.pdf"));
  EXPECT_EQ(host_arguments::utf8FromUtf16(u"ab\0cd"), QByteArray("ab"));
  // The two surrogates of this character form a valid pair and become one sequence of four bytes.
  EXPECT_EQ(host_arguments::utf8FromUtf16(u"\U0001F600"), QByteArray("\xF0\x9F\x98\x80"));
  // A lone surrogate empties the whole result; the valid "a" before it is not returned as a
  // shortened path.
  EXPECT_EQ(host_arguments::utf8FromUtf16(u"a\xD800"), QByteArray());
  EXPECT_EQ(host_arguments::utf8FromUtf16(u"\xDC00z"), QByteArray());
  // Ten units above the cap. Each 'x' takes one byte in UTF-8, so the size in bytes can be
  // compared with a cap counted in units.
  const std::u16string longer(host_arguments::kMaxConvertedUnits + 10, u'x');
  EXPECT_EQ(host_arguments::utf8FromUtf16(longer.c_str()).size(), host_arguments::kMaxConvertedUnits);
}

}  // namespace
