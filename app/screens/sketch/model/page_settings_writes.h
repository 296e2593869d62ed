#pragma once
// Writes of a page's settings that start from what the page holds now, so
// that what another device changed since the page was read stays.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "sketch_model/sketch_model.h"

namespace page_settings_writes {

// A change made on the stored settings of the page and written; the settings as written.
QCoro::Task<PageSettings> changeStored(QString docId, int page, std::function<void(PageSettings&)> change);

// Removes the page's text boxes of that id and appends `box` when one is given; the settings as written.
QCoro::Task<PageSettings> setTextBox(QString docId, int page, QString boxId, std::optional<PageTextBox> box);

}  // namespace page_settings_writes
