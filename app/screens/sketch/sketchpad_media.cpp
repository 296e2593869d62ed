// An image placed on the active page: stored, uploaded, and added to the
// page's settings as one undo step.
#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtGui/QImageReader>
#include <algorithm>
#include <stdexcept>

#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"

// The bytes are stored as they are; the image goes half the page wide near the top, its aspect kept.
QCoro::Task<> SketchpadScreen::_insertImage(QByteArray bytesArg) {
  const QByteArray bytes = bytesArg;
  if (Repo::isViewOnly(docId_) || _pages.isEmpty()) co_return;
  QPointer<View> self = guard();
  setMediaBusy(true);
  media_->syncBanner();
  try {
    const QString id = QStringLiteral("img-") + repo::newId();
    QCoro::Task<> put = MediaStore::put(id, bytes);
    co_await std::move(put);
    if (!self) co_return;
    uncaught::launch(Repo::uploadMedia(id, docId_));
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
      throw std::runtime_error("the image does not decode");
    const int page = std::clamp(_activePage, 0, int(_pages.size()) - 1);
    const QString before = _pages[page].toJson();
    PageImage image;
    image.id = id;
    image.x = 0.25;
    image.y = 0.15;
    image.w = 0.5;
    image.h = 0.5 * size.height() / size.width();
    _pages[page].images.append(image);
    const QString after = _pages[page].toJson();
    // Added to what the page holds now: another device's change not shown yet stays.
    QCoro::Task<QString> write = sketch_history::writeSettingsStep(docId_, page, before, after);
    co_await std::move(write);
    if (!self) co_return;
    _pushEdit(sketch_history::settingsEdit(docId_, page, before, after));
    view_->refresh();
    attachments_->rebuild();
    _toast(
        QStringLiteral("Image added — hide the tools, then press & hold it to move, resize, crop, or place "
                       "it in front of the "
                       "ink"));
  } catch (...) {
    qWarning().noquote() << QStringLiteral("image insert failed: ") +
                                uncaught::errorText(std::current_exception());
    if (self) _toast(QStringLiteral("Could not read that image"));
  }
  if (!self) co_return;
  setMediaBusy(false);
  media_->syncBanner();
}
