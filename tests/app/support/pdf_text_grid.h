#pragma once
// Page texts for tests whose characters stand on a grid: each character other than spaces and newlines
// is boxed 0.08 wide and 0.1 high (in page units), on a grid of 0.1 across and 0.2 down per line.
#include <QtCore/QString>
#include <vector>

#include "pdf/pdf_text.h"

namespace pdf_text_grid {

inline PdfPageText laidOut(const QString& text) {
  std::vector<float> boxes(size_t(text.size()) * 4, 0.0f);
  int column = 0;
  int row = 0;
  for (int i = 0; i < int(text.size()); ++i) {
    if (text[i] == u'\n') {
      ++row;
      column = 0;
      continue;
    }
    if (text[i] != u' ') {
      boxes[size_t(i) * 4] = float(0.1 * column);
      boxes[size_t(i) * 4 + 1] = float(0.2 * row);
      boxes[size_t(i) * 4 + 2] = float(0.1 * column + 0.08);
      boxes[size_t(i) * 4 + 3] = float(0.2 * row + 0.1);
    }
    ++column;
  }
  return PdfPageText(text, std::move(boxes));
}

}  // namespace pdf_text_grid
