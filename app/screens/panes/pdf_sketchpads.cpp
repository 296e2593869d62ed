/*
 * Holds the installed sketchpad functions in one function-local static, empty until install
 * replaces it.
 */
#include "screens/panes/pdf_sketchpads.h"

namespace pdf_sketchpads {

namespace {
PdfSketchpadMaker& installed() {
  static PdfSketchpadMaker maker;
  return maker;
}
}  // namespace

void install(PdfSketchpadMaker maker) { installed() = std::move(maker); }

const PdfSketchpadMaker& maker() { return installed(); }

}  // namespace pdf_sketchpads
