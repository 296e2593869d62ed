#pragma once
// What the application tells of its credential store. The first failure of
// the store ends its use for the run: a locked or missing store is asked
// once, not once per entry, and what is set later is kept in memory only.
#include <QtCore/QString>
#include <optional>

#include "base/observable.h"

namespace credentials_notice {

// The reason of the first entry set in this run that the store could not
// keep; set once.
Observable<std::optional<QString>>& notKept();

}  // namespace credentials_notice
