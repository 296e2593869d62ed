#pragma once
// Where two texts part: the length of their common start and end, compared a
// block of code units at a time, so that a long text read around one edit
// costs a fraction of a character-by-character walk.
#include <QtCore/QStringView>

namespace text_diff {

// The length of the longest start the two texts share.
qsizetype commonPrefix(QStringView a, QStringView b);
// The length of the longest end the two texts share.
qsizetype commonSuffix(QStringView a, QStringView b);

}  // namespace text_diff
