#pragma once
// The home's tiles that come first, built ahead of the others.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <functional>

#include "repo/doc_preview.h"

namespace Repo {

// pick chooses the tiles from the heads of every tile's preview (summary,
// colour, favourite, order and edit time, none of what the tile draws);
// shown has their previews and the ids of the tiles still to come, in the
// order of the heads.
// With headsBeyond, the tiles other than those picked come as heads, with
// their content only where it is at hand from an earlier read; the view reads
// the rest (docPreview) as their tiles come near.
struct FirstTiles {
  std::function<QStringList(const QList<DocPreview>& heads)> pick;
  std::function<void(const QList<DocPreview>& previews, const QStringList& rest)> shown;
  bool headsBeyond = false;
};

// The home's list as loadPreviews() builds it, the first tiles ahead.
QCoro::Task<QList<DocPreview>> loadHomePreviews(FirstTiles first);

}  // namespace Repo
