#pragma once
// The settings of one sketch page (paper, sheet, PDF background, pinned
// images, recording pins, text boxes, bookmark), their stored JSON text, and
// the paper geometry that the page's paper is drawn from.
//
// Page-object coordinates are fractions of the page width, for y too. Paper
// measures are layout units of the sheet; a page is baseUnits() units wide.
#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <array>
#include <optional>

#include "base/stored_json.h"

// An image pinned on a page.
struct PageImage {
  QString id{};  // media id of the image bytes
  double x = 0.1;
  double y = 0.1;
  double w = 0.5;
  double h = 0.5;
  bool front = false;  // drawn over the ink rather than under it
  // Left, top, right, bottom insets, as fractions of the image's width (left,
  // right) and height (top, bottom).
  std::array<double, 4> crop{0, 0, 0, 0};
  std::optional<QString> name{};

  // None for an entry that is skipped (not an object, no id); a value of the
  // wrong kind sets wrongKind, which makes the whole page text unreadable.
  static std::optional<PageImage> fromMap(const stored_json::Value& value, bool& wrongKind);
  stored_json::Value toMap() const;
};

// A text box; md is its lined-text markup, stored as it is.
struct PageTextBox {
  // The start of every new box's id, before a fresh id.
  inline static const QString kIdPrefix = QStringLiteral("txt-");

  QString id{};
  double x = 0.1;
  double y = 0.1;
  double w = 0.5;
  double h = 0.2;
  QString md{};

  static std::optional<PageTextBox> fromMap(const stored_json::Value& value, bool& wrongKind);
  stored_json::Value toMap() const;
};

// Where the chip of a recording (by its id) sits on a page.
struct PageAudio {
  QString id{};
  double x = 0.1;
  double y = 0.1;

  static std::optional<PageAudio> fromMap(const stored_json::Value& value, bool& wrongKind);
};

struct PageSettings {
  static constexpr double kPdfWidth = 794;
  static constexpr double kDefaultPdfAspect = 1.4143576826196473;  // A4 portrait, 1123 / 794

  std::optional<QString> bg{};  // paper colour; none for the default paper
  bool lines = false;
  double lineGap = 21;  // also the grid step
  bool graph = false;
  double graphGap = 21;
  QString graphStyle = QStringLiteral("lines");  // "lines", "dots" or "cross"
  QString rule = QStringLiteral("normal");       // "light", "normal" or "bold"
  QString margin = QStringLiteral("normal");     // "normal", "narrow" or "super"
  bool vline = false;
  double vlineX = 0.07;                 // margin line, fraction of the page width
  QString size = QStringLiteral("a4");  // "a4", "letter" or "a5"
  bool landscape = false;
  std::optional<QString> pdfId{};  // set on a page that shows a PDF page
  int pdfPage = 1;                 // counted from 1
  double pdfAspect = kDefaultPdfAspect;
  QList<PageImage> images{};  // in drawing order
  QList<PageAudio> audio{};
  QList<PageTextBox> texts{};
  bool bookmarked = false;
  // The stored text when it could not be read; the page then reads as its
  // defaults, and the next write keeps what this text holds (values of the
  // wrong kind left out) under the page's own values.
  std::optional<QString> unreadText{};

  QString toJson() const;
  // Never fails: no text gives a page with the legacy paper ("lines" or
  // "grid"), unreadable text the defaults (keeping the text in unreadText).
  static PageSettings fromJson(const std::optional<QString>& text,
                               const QString& legacyPaper = QStringLiteral("plain"));
  // A deep copy through the stored text, so coordinates come back rounded.
  PageSettings copy() const;

  // Layout units across the page.
  double baseUnits() const;
  // Height over width.
  double aspect() const;
  // The text margin in layout units.
  double marginWidth() const;

 private:
  struct Sheet {
    double width;
    double height;
  };
  static Sheet _sheet(const QString& size);
};

// One edit of a page's objects as written: the page settings text before and
// after. Equal texts record no undo step.
struct PageSettingsEdit {
  QString before;
  QString after;
  bool changed() const { return before != after; }
};

// What a page highlights for the sketchpad's find: nothing when the query is
// empty; activeIndex is the active match among this page's, or -1.
struct PageFind {
  QString query{};
  int activeIndex = -1;

  friend bool operator==(const PageFind&, const PageFind&) = default;
};

inline size_t qHash(const PageFind& find, size_t seed = 0) {
  return qHashMulti(seed, find.query, find.activeIndex);
}

namespace sketch_model {

// The alpha and opaque colour that rules and grid marks are drawn with.
struct RuleInk {
  double alpha;
  QColor color;
};

// Scale is page pixels per layout unit; gap and width are pixels.
double paperGridGap(const PageSettings& settings, double scale);
double paperRowStart(const PageSettings& settings, double scale, double gap);
double pageVlineX(const PageSettings& settings, double width);
// Mirrored for a left-handed writer (the process-wide writing-hand setting,
// which the caller passes).
double pageVlineDrawX(const PageSettings& settings, double width, bool leftHanded);
// Relative luminance of an sRGB colour, as contrast ratios define it.
double luminance(const QColor& color);
// marks: the dots and crosses of a grid, drawn stronger than lines.
RuleInk pageRuleInk(const PageSettings& settings, const QColor& paper, bool marks = false);

// A settings step replayed on a page's current settings text: the members that
// differ between `from` and `to` take their values in `to` (absent there:
// removed); every other member, and the recording pins always, stay as they are
// now. Text boxes and images go item by item, by id: those the step added,
// changed or removed are so in the result, and the others stay as they are now.
// Text that is no JSON object stands for an empty object.
QString settingsStepApplied(const QString& current, const QString& from, const QString& to);

}  // namespace sketch_model
