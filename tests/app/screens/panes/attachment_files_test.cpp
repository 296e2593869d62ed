// What the attachment viewer says of a file's kind: the short label under its
// name, and the icon and tint of its badge.
#include "screens/panes/attachments/attachment_files.h"

#include <gtest/gtest.h>

#include "qt_printers.h"

namespace {

// Makes the smallest attachment the label test needs. Only the name and the type vary between
// cases, so the id is one fixed value that no expectation reads.
TaskAtt entryOf(const QString& name, const QString& mime) {
  TaskAtt entry;
  entry.id = QStringLiteral("a");
  entry.name = name;
  entry.mime = mime;
  return entry;
}

TEST(AttachmentFilesTest, TheKindLabelIsTheExtensionElseTheSubtypeElseTheFamily) {
  struct Case {
    const char* why;
    QString name;
    QString mime;
    QString label;
  };
  // Each row reaches one step of the fallback. "archive.tar.gz" gives what follows its last dot,
  // upper-cased: "GZ". In "draft.document1" the nine characters after the dot are too many, so the
  // subtype of image/png is used: "PNG". "photo" has no extension and its subtype is too long,
  // which leaves the family name "Image".
  const Case cases[] = {
      {"an extension wins over the type", "Report.docx", "application/octet-stream", "DOCX"},
      {"the last dot counts", "archive.tar.gz", "application/gzip", "GZ"},
      {"a name without an extension: the subtype", "scan", "application/zip", "ZIP"},
      {"a dot first is no extension", ".hidden", "application/pdf", "PDF"},
      {"a dot last is no extension", "notes.", "text/plain", "PLAIN"},
      {"an extension too long to be one", "draft.document1", "image/png", "PNG"},
      {"a subtype too long: the image family", "photo", "image/vnd.microsoft.icon", "Image"},
      {"a wildcard subtype: the audio family", "voice", "audio/*", "Audio"},
      {"a PDF type with a long subtype", "paper", "application/x-pdf-document", "PDF"},
      {"no type at all", "blob", "", "File"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(attachment_pager::attachmentKindLabel(entryOf(c.name, c.mime)), c.label) << c.why;
}

TEST(AttachmentFilesTest, EachFamilyHasItsOwnIconAndTint) {
  const QString mimes[] = {QStringLiteral("image/jpeg"), QStringLiteral("application/pdf"),
                           QStringLiteral("audio/mp4"), QStringLiteral("application/zip")};
  // Paired by index with the types above, so a new family needs an entry in both arrays and a
  // higher loop bound.
  const char16_t icons[] = {icons::image, icons::pdf, icons::history, icons::file};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(attachment_pager::attachmentIcon(mimes[i]), icons[i]) << mimes[i].toStdString();
    // Compares each tint with those before it, six pairs for four types, so the test names no
    // colour.
    for (int j = 0; j < i; ++j)
      EXPECT_NE(attachment_pager::attachmentTint(mimes[i]), attachment_pager::attachmentTint(mimes[j]))
          << mimes[i].toStdString() << " and " << mimes[j].toStdString();
  }
  EXPECT_EQ(attachment_pager::attachmentTint(QStringLiteral("IMAGE/PNG")),
            attachment_pager::attachmentTint(QStringLiteral("image/png")))
      << "types are matched without regard to case";
}

}  // namespace
