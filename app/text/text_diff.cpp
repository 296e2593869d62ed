#include "text/text_diff.h"

#include <algorithm>
#include <cstring>

namespace text_diff {

namespace {

constexpr qsizetype kBlock = 256;

bool sameBlock(const QChar* a, const QChar* b) { return std::memcmp(a, b, kBlock * sizeof(QChar)) == 0; }

}  // namespace

qsizetype commonPrefix(QStringView a, QStringView b) {
  const qsizetype shorter = std::min(a.size(), b.size());
  qsizetype at = 0;
  while (at + kBlock <= shorter && sameBlock(a.data() + at, b.data() + at)) at += kBlock;
  while (at < shorter && a[at] == b[at]) ++at;
  return at;
}

qsizetype commonSuffix(QStringView a, QStringView b) {
  const qsizetype shorter = std::min(a.size(), b.size());
  const QChar* aEnd = a.data() + a.size();
  const QChar* bEnd = b.data() + b.size();
  qsizetype at = 0;
  while (at + kBlock <= shorter && sameBlock(aEnd - at - kBlock, bEnd - at - kBlock)) at += kBlock;
  while (at < shorter && aEnd[-at - 1] == bEnd[-at - 1]) ++at;
  return at;
}

}  // namespace text_diff
