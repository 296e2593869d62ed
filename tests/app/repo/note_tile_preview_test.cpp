/*
 * Checks how NoteTileAtt::parse turns four JSON texts into one ordered list of markers. Each table
 * row supplies the four inputs and the expected result; describe flattens the parsed markers into
 * a single line, so a failure shows as a readable difference between two strings. The rows share
 * no state.
 */
#include "repo/note_tile_preview.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <ostream>

#include "qt_printers.h"

namespace {

// One marker per item: images by id, size and flow, chips by kind and label.
QString describe(const QList<NoteTileAtt>& markers) {
  QStringList out;
  for (const NoteTileAtt& m : markers) {
    // A marker with an id takes the image form, such as "img a @0 x4 ar0.75"; one without takes
    // the chip form, which shows no ar.
    QString text = m.id ? QStringLiteral("img %1 @%2 x%3 ar%4").arg(*m.id).arg(m.line).arg(m.lines).arg(m.ar)
                        : QStringLiteral("%1 '%2' @%3").arg(m.kind, m.title).arg(m.line);
    if (m.wrap) text += QStringLiteral(" wrap");
    // A zero dur adds nothing, so a recording without a length reads "rec 'Memo' @4".
    if (m.dur) text += QStringLiteral(" %1ms").arg(m.dur);
    if (m.docId) text += QStringLiteral(" -> ") + *m.docId;
    // A chip must span exactly one line. No expected text contains this suffix, so a chip with
    // another line count fails its case.
    if (m.lines != 1 && !m.id) text += QStringLiteral(" BAD lines");
    out.push_back(text);
  }
  return out.join(QStringLiteral("; "));
}

// One table row: the inputs in the order parse takes them, then the text describe should give. The
// rows fill the fields by position and they all have the same type, so swapping two fields here
// would still compile.
struct ParseCase {
  const char* name;
  const char* images;
  const char* recordings;
  const char* atts;
  const char* attLines;
  const char* markers;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class NoteTileAttParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NoteTileAttParseTest, Markers) {
  const ParseCase& c = GetParam();
  const auto markers = NoteTileAtt::parse(QString::fromUtf8(c.images), QString::fromUtf8(c.recordings),
                                          QString::fromUtf8(c.atts), QString::fromUtf8(c.attLines));
  EXPECT_EQ(describe(markers), QString::fromUtf8(c.markers));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoteTileAttParseTest,
    ::testing::Values(
        ParseCase{"Nothing", "", "", "", "", ""},
        // Image defaults and clamps: 4 lines when absent, [2, 40], ar in [0.05, 8].
        ParseCase{"ImageDefaults", R"([{"id":"a"}])", "", "", "", "img a @0 x4 ar0.75"},
        ParseCase{"ImageClamps",
                  R"([{"id":"a","line":2.9,"lines":1,"ar":0},{"id":"b","lines":100,"ar":20,"wrap":true},)"
                  R"({"id":"c","lines":7.6,"wrap":1}])",
                  "", "", "", "img a @2 x2 ar0.05; img b @0 x40 ar8 wrap; img c @0 x7 ar0.75"},
        ParseCase{"ImagesWithoutTextIdAreSkipped", R"([{"line":1},{"id":5},"x",{"id":"k","line":3}])", "", "",
                  "", "img k @3 x4 ar0.75"},
        // A wrong type ends the part, keeping what came before, and no other part.
        ParseCase{"WrongTypeEndsImages", R"([{"id":"a"},{"id":"b","line":"2"},{"id":"c"}])",
                  R"([{"line":1,"dur":5000}])", "", "", "img a @0 x4 ar0.75; rec 'Recording' @1 5000ms"},
        ParseCase{"UnreadableImages", R"({"id":"a"})", "", "", "", ""},
        ParseCase{
            "FileLinkAndPdf", "", "",
            R"([{"id":"f1","name":"Plan.docx","mime":"application/msword"},)"
            R"({"id":"f2","mime":"Application/PDF"},{"docId":"d1","kind":"tasklist"},)"
            R"({"docId":"d2","title":"Other"}])",
            R"({"f1":1,"f2":2,"d1":3,"d2":4})",
            "file 'Plan.docx' @1; pdf 'File' @2; link:tasklist '' @3 -> d1; link:note 'Other' @4 -> d2"},
        // Not pinned to a line, or an image file: no marker.
        ParseCase{"UnpinnedAndImageFilesAreSkipped", "", "",
                  R"([{"id":"f1","name":"a"},{"id":"f2","mime":"image/png"},{"id":"f3","name":"c"}])",
                  R"({"f2":0,"f3":"5","other":2})", ""},
        ParseCase{"AttachmentsNeedTheirLines", "", "", R"([{"id":"f1","name":"a"}])", "", ""},
        ParseCase{"AttachmentLinesMustBeAnObject", "", "", R"([{"id":"f1","name":"a"}])", "[1]", ""},
        ParseCase{"WrongTypeEndsAttachments", "", "",
                  R"([{"id":"f1","name":"a"},{"id":"f2","name":7},{"id":"f3","name":"c"}])",
                  R"({"f1":0,"f2":1,"f3":2})", "file 'a' @0"},
        // Recordings need a line to show; the title falls back to "Recording".
        ParseCase{
            "Recordings", "",
            R"([{"title":"Talk","dur":1500.7},{"line":2,"dur":5000},{"line":"3"},{"line":4,"title":"Memo"}])",
            "", "", "rec 'Recording' @2 5000ms; rec 'Memo' @4"},
        ParseCase{"OrderIsImagesAttachmentsRecordings", R"([{"id":"i","line":5}])", R"([{"line":0}])",
                  R"([{"id":"f"}])", R"({"f":3})", "img i @5 x4 ar0.75; file 'File' @3; rec 'Recording' @0"},
        ParseCase{"HugeLineStaysInRange", R"([{"id":"a","line":1e300}])", "", "", "",
                  "img a @2147483647 x4 ar0.75"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
