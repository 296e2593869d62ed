// The sketchpad's chips and pins: what a chip shows, which pages carry it,
// pinning and unpinning recordings, files and links, image files placed on
// a page and taken off it again, what a click on a chip opens, and pointing a
// pinned thing out. Every change of attachments, recordings and pins is one
// undo step that puts back all three as they were.
#include <QtCore/QPointer>
#include <algorithm>

#include "audio/recording_center.h"
#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"
#include "screens/panes/attachment_pager.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/sketch_audio.h"
#include "screens/sketch/sketch_images.h"
#include "screens/sketch/sketch_page_layout.h"
#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_model/page_image_cache.h"
#include "ui/curves.h"

namespace {

// A new chip starts near the top left corner of the page; its place is stored as fractions, not
// pixels.
constexpr double kNewChipX = 0.06;
constexpr double kNewChipY = 0.03;
constexpr qint64 kLocateMs = 1800;

// Stands in where a task must be returned but the screen or the page image is gone.
QCoro::Task<> nothing() { co_return; }

const QString kImageMime = QStringLiteral("image/*");

}  // namespace

// ---- what a chip is ----

std::optional<sketch_cover::CoverChip> SketchpadScreen::_chipInfo(const QString& chipId) const {
  // Recordings are searched before attachments, so a recording wins if both had the same id.
  for (const SketchRecording& r : recordings_->list()) {
    if (r.id != chipId) continue;
    const QString title = r.title.trimmed().isEmpty() ? QStringLiteral("Recording") : r.title;
    std::optional<QString> trailing;
    // The length is in milliseconds: 65000 is passed on as 65 seconds. A length below 1 leaves the
    // chip without a trailing text.
    if (r.dur >= 1) trailing = sketch_audio::formatClock(double(r.dur) / 1000);
    return sketch_cover::CoverChip{sketch_cover::micIcon(), title, trailing};
  }
  for (const MediaEntry& e : _atts) {
    if (_chipIdOf(e) != chipId) continue;
    if (const auto* link = std::get_if<DocLink>(&e)) {
      // What Repo knows about the linked document now is preferred; the kind and title saved in
      // the link serve as the fallback.
      const std::optional<DocIdentity> known = Repo::docIdentity(link->docId);
      const QString kind = known ? known->kind : link->kind;
      const QString current = Repo::docTitleOf(link->docId);
      return sketch_cover::CoverChip{sketch_cover::iconOfKind(kind),
                                     current.isEmpty() ? link->title : current, std::nullopt};
    }
    if (const auto* file = std::get_if<TaskAtt>(&e))
      return sketch_cover::CoverChip{sketch_cover::fileIcon(task_media::isPdfMime(file->mime)), file->name,
                                     std::nullopt};
    return std::nullopt;
  }
  return std::nullopt;
}

QString SketchpadScreen::_chipIdOf(const MediaEntry& entry) {
  // The prefix keeps a link's chip id apart from the ids of files and recordings: a link to
  // document abc has the chip id "link:abc".
  if (const auto* link = std::get_if<DocLink>(&entry)) return QStringLiteral("link:") + link->docId;
  return TaskCellMedia::idOf(entry);
}

QList<int> SketchpadScreen::_pagesWithChip(const QString& chipId) const {
  // Indexes come out in ascending order, and a page appears once even if it holds the chip twice.
  // _locateChip depends on that order.
  QList<int> pages;
  for (int i = 0; i < _pages.size(); ++i)
    if (std::any_of(_pages[i].audio.cbegin(), _pages[i].audio.cend(),
                    [&](const PageAudio& pin) { return pin.id == chipId; }))
      pages.append(i);
  return pages;
}

QList<std::pair<int, PageImage>> SketchpadScreen::_pageImages() const {
  // The images are copies in page order, so a caller can keep them while _pages changes.
  QList<std::pair<int, PageImage>> images;
  for (int i = 0; i < _pages.size(); ++i)
    for (const PageImage& image : _pages[i].images) images.append({i, image});
  return images;
}

// ---- one undo step per attachment change ----

SketchpadScreen::AttSnap SketchpadScreen::_attSnap() const {
  // All three parts are kept in encoded form, so _undoableAtt can find a change by comparing
  // strings and _applySnap can parse them back.
  AttSnap snap;
  snap.atts = TaskCellMedia::encode(TaskCellMedia{_atts});
  for (const PageSettings& page : _pages) snap.pages.append(page.toJson());
  snap.recordings = SketchRecordings::encodeList(recordings_->list());
  return snap;
}

QCoro::Task<> SketchpadScreen::_undoableAtt(std::function<QCoro::Task<>()> action) {
  // Nested in another attachment edit, its change is part of the outer step.
  if (Repo::isViewOnly(docId_) || history_.running() || _attEditDepth > 0) {
    // The action is a by-value parameter and so lives in this coroutine's frame. That matters
    // because a lambda coroutine reads its captures from the closure, which must outlast the run.
    QCoro::Task<> run = action();
    co_await std::move(run);
    co_return;
  }
  QPointer<View> self = guard();
  // The snapshot and the history depth are taken before the action starts; together they mark the
  // state that undo returns to and the steps to be folded in.
  const AttSnap before = _attSnap();
  const qsizetype depthBefore = history_.undoCount();
  // While the depth is above zero, other calls of this method take the direct path above and push
  // no step of their own.
  ++_attEditDepth;
  std::exception_ptr failure;
  try {
    QCoro::Task<> run = action();
    co_await std::move(run);
  } catch (...) {
    failure = std::current_exception();
  }
  // With the screen gone its members can't be touched, not even the depth counter; a failure is
  // still passed on.
  if (!self) {
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  // The counter comes down before the rethrow. Otherwise one failed action would leave later edits
  // looking nested, and they would get no undo step.
  --_attEditDepth;
  if (failure) std::rethrow_exception(failure);
  // Steps the action pushed itself (an image insert's page step) become part of this one.
  history_.truncate(depthBefore);
  const AttSnap after = _attSnap();
  bool pageChanged = false;
  // Pages are compared by index up to the shorter list, so a difference in page count alone
  // doesn't count as a change here.
  for (int i = 0; i < std::min(before.pages.size(), after.pages.size()); ++i)
    pageChanged = pageChanged || before.pages[i] != after.pages[i];
  // An action that left everything as it was, such as unpinning a chip that no page has, adds no
  // undo step.
  if (!pageChanged && before.atts == after.atts && before.recordings == after.recordings) {
    history_.noteChanged();
    co_return;
  }
  QPointer<SketchpadScreen> screen(this);
  SketchEdit edit;
  // Undo goes from after to before and redo the other way, through the same method with its
  // arguments swapped. The QPointer turns a step into a no-op once the screen is gone.
  edit.undo = [screen, before, after]() { return screen ? screen->_applySnap(before, after) : nothing(); };
  edit.redo = [screen, before, after]() { return screen ? screen->_applySnap(after, before) : nothing(); };
  _pushEdit(std::move(edit));
}

// Puts back what differs between the two snapshots; the undo driver reloads the pages afterwards.
QCoro::Task<> SketchpadScreen::_applySnap(AttSnap to, AttSnap from) {
  QPointer<View> self = guard();
  // Parts that are equal in both snapshots are left alone, so undoing a pin change doesn't rewrite
  // the attachment list or the recordings.
  if (to.atts != from.atts) {
    _atts = TaskCellMedia::parse(to.atts).entries;
    QCoro::Task<> saveList = DocAtts::save(docId_, _atts);
    co_await std::move(saveList);
    if (!self) co_return;
  }
  if (to.recordings != from.recordings) {
    QCoro::Task<> storeRecordings = recordings_->restore(to.recordings);
    co_await std::move(storeRecordings);
    if (!self) co_return;
  }
  const int shared = int(std::min(to.pages.size(), from.pages.size()));
  for (int i = 0; i < shared; ++i) {
    // For to = [A, B, C] and from = [A, X, C] only page 1 is written. An index past the current
    // last page is skipped as well.
    if (to.pages[i] == from.pages[i] || i >= _pages.size()) continue;
    _pages[i] = PageSettings::fromJson(to.pages[i]);
    QCoro::Task<> write = Repo::sketchSetPageSettings(docId_, i, _pages[i].toJson());
    co_await std::move(write);
    if (!self) co_return;
  }
}

QCoro::Task<> SketchpadScreen::_storePageSettings(int page) {
  // Callers change _pages first and then call this to write that page out; an index outside the
  // list writes nothing.
  if (page < 0 || page >= _pages.size()) co_return;
  QCoro::Task<> write = Repo::sketchSetPageSettings(docId_, page, _pages[page].toJson());
  co_await std::move(write);
}

// ---- pinning ----

QCoro::Task<> SketchpadScreen::_unpinChip(QString chipIdArg, bool quietArg) {
  const QString chipId = chipIdArg;
  const bool quiet = quietArg;
  std::function<QCoro::Task<>()> action = [this, chipId, quiet]() -> QCoro::Task<> {
    QPointer<View> self = guard();
    QCoro::Task<bool> drop = _dropChips(chipId);
    const bool changed = co_await std::move(drop);
    // When no page had the chip, the action ends without a rebuild or a toast.
    if (!self || !changed) co_return;
    _rebuildAttachments();
    if (!quiet) _toast(QStringLiteral("Unpinned from the page"));
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadScreen::_toggleAttPin(QString chipIdArg) {
  const QString chipId = chipIdArg;
  std::function<QCoro::Task<>()> action = [this, chipId]() -> QCoro::Task<> {
    if (!_pagesWithChip(chipId).isEmpty()) {
      // _unpinChip wraps itself in _undoableAtt too, but runs nested here, so the toggle stays one
      // undo step.
      QCoro::Task<> unpin = _unpinChip(chipId);
      co_await std::move(unpin);
      co_return;
    }
    if (_pages.isEmpty()) co_return;
    QPointer<View> self = guard();
    // The active page is held within the list: an _activePage of 5 in a sketchpad of 3 pages gives
    // 2.
    const int page = std::clamp(_activePage, 0, int(_pages.size()) - 1);
    _pages[page].audio.append(PageAudio{chipId, kNewChipX, kNewChipY});
    QCoro::Task<> store = _storePageSettings(page);
    co_await std::move(store);
    if (!self) co_return;
    _rebuildAttachments();
    view_->refresh();
    _revealOnPage(page, 0.28);
    _toast(QStringLiteral("Pinned to the top of page ") + QString::number(page + 1) +
           QStringLiteral(" — drag the chip to place it"));
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadScreen::_attachRecording(QString recIdArg) {
  const QString recId = recIdArg;
  std::function<QCoro::Task<>()> action = [this, recId]() -> QCoro::Task<> {
    if (Repo::isViewOnly(docId_) || _pages.isEmpty()) co_return;
    QPointer<View> self = guard();
    const int page = std::clamp(_activePage, 0, int(_pages.size()) - 1);
    // This reference points into _pages and is used only up to the wait below; after a wait the
    // list may have changed.
    QList<PageAudio>& pins = _pages[page].audio;
    // Only the active page is looked at, so a recording pinned elsewhere is added here as well.
    // _toggleRecordingPin is the one that clears it from every page.
    const bool removing =
        std::any_of(pins.cbegin(), pins.cend(), [&](const PageAudio& pin) { return pin.id == recId; });
    if (removing)
      pins.removeIf([&](const PageAudio& pin) { return pin.id == recId; });
    else
      pins.append(PageAudio{recId, kNewChipX, kNewChipY});
    QCoro::Task<> store = _storePageSettings(page);
    co_await std::move(store);
    if (!self) co_return;
    _rebuildAttachments();
    view_->refresh();
    playback_->sync();
    if (!removing) _revealOnPage(page, 0.28);
    _toast(removing ? QStringLiteral("Removed from page ") + QString::number(page + 1)
                    : QStringLiteral("Pinned to the top of page ") + QString::number(page + 1) +
                          QStringLiteral(" — drag the chip to place it (with tools hidden)"));
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

// The recordings list's pin: onto the active page when no page has it, else off every page.
QCoro::Task<> SketchpadScreen::_toggleRecordingPin(QString recIdArg) {
  const QString recId = recIdArg;
  std::function<QCoro::Task<>()> action = [this, recId]() -> QCoro::Task<> {
    if (_pagesWithChip(recId).isEmpty()) {
      // No page has the recording, so the nested call below takes its adding branch and pins it to
      // the active page.
      QCoro::Task<> attach = _attachRecording(recId);
      co_await std::move(attach);
      co_return;
    }
    QPointer<View> self = guard();
    // The loop walks a list of indexes built beforehand, so removing pins inside it doesn't
    // disturb the iteration.
    for (int page : _pagesWithChip(recId)) {
      _pages[page].audio.removeIf([&](const PageAudio& pin) { return pin.id == recId; });
      QCoro::Task<> store = _storePageSettings(page);
      co_await std::move(store);
      if (!self) co_return;
    }
    _rebuildAttachments();
    view_->refresh();
    _toast(QStringLiteral("Unpinned from the page"));
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadScreen::_pinImageAtt(TaskAtt attArg) {
  const TaskAtt att = attArg;
  if (Repo::isViewOnly(docId_)) co_return;
  std::function<QCoro::Task<>()> action = [this, att]() -> QCoro::Task<> {
    QPointer<View> self = guard();
    QCoro::Task<std::optional<QByteArray>> stored = MediaStore::get(att.id);
    const std::optional<QByteArray> bytes = co_await std::move(stored);
    if (!self) co_return;
    // Bytes missing on this device are fetched first. The fetch result isn't looked at, because
    // the load that follows shows whether there is an image.
    if (!bytes && Repo::canFetchMedia(att.id)) {
      QCoro::Task<bool> fetch = Repo::fetchMedia(att.id, docId_);
      co_await std::move(fetch);
      if (!self) co_return;
    }
    QCoro::Task<std::optional<QImage>> load = SketchImageCache::load(att.id);
    const std::optional<QImage> image = co_await std::move(load);
    if (!self) co_return;
    // The width test also protects the division that works out the height below.
    if (!image || image->width() <= 0 || _pages.isEmpty()) {
      _toast(QStringLiteral("That image isn't available on this device yet."));
      co_return;
    }
    // The page is picked after the loading is done, so the image lands on the page active at that
    // moment.
    const int page = std::clamp(_activePage, 0, int(_pages.size()) - 1);
    PageImage placed;
    placed.id = att.id;
    placed.x = 0.25;
    placed.y = 0.15;
    placed.w = 0.5;
    // The image takes half the page width and keeps its proportions: 800 by 600 pixels gives w =
    // 0.5 and h = 0.375.
    placed.h = 0.5 * image->height() / image->width();
    // The default name is left unset on the page; _unpinPageImage fills "Image" in again when the
    // file returns to the list.
    if (att.name != u"Image") placed.name = att.name;
    _pages[page].images.append(placed);
    QCoro::Task<> store = _storePageSettings(page);
    co_await std::move(store);
    if (!self) co_return;
    // From now on the file is listed as the page image.
    _atts.removeIf([&](const MediaEntry& e) {
      const auto* file = std::get_if<TaskAtt>(&e);
      return file && file->id == att.id;
    });
    QCoro::Task<> saveList = DocAtts::save(docId_, _atts);
    co_await std::move(saveList);
    if (!self) co_return;
    _rebuildAttachments();
    view_->refresh();
    _revealOnPage(page, 0.15);
    const QString where = QStringLiteral("Pinned to page ") + QString::number(page + 1);
    _toast(_tools->drawingEnabled && _tools->fingerMode
               ? where + QStringLiteral(" — close the pen tools, then press & hold it to move or resize")
               : where + QStringLiteral(" — press & hold it to move or resize"));
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadScreen::_unpinPageImage(int pageArg, PageImage imageArg) {
  const int page = pageArg;
  const PageImage image = imageArg;
  if (Repo::isViewOnly(docId_)) co_return;
  std::function<QCoro::Task<>()> action = [this, page, image]() -> QCoro::Task<> {
    if (page < 0 || page >= _pages.size()) co_return;
    QPointer<View> self = guard();
    // Every placement of this image on the page goes, while copies on other pages stay.
    _pages[page].images.removeIf([&](const PageImage& i) { return i.id == image.id; });
    QCoro::Task<> store = _storePageSettings(page);
    co_await std::move(store);
    if (!self) co_return;
    // The file may already be in the list, for example when another page's copy was unpinned
    // earlier; a second entry would be a duplicate.
    const bool listed = std::any_of(_atts.cbegin(), _atts.cend(), [&](const MediaEntry& e) {
      const auto* file = std::get_if<TaskAtt>(&e);
      return file && file->id == image.id;
    });
    if (!listed) {
      TaskAtt file;
      file.id = image.id;
      file.name = image.name.value_or(QStringLiteral("Image"));
      // The entry gets a general image type, as it is built from the page image's id and name
      // alone.
      file.mime = kImageMime;
      _atts.prepend(file);
    }
    QCoro::Task<> saveList = DocAtts::save(docId_, _atts);
    co_await std::move(saveList);
    if (!self) co_return;
    _rebuildAttachments();
    view_->refresh();
    _toast(QStringLiteral("Unpinned from the page — still in Attachments"));
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

// A step of the page's settings only: the file stays in the store and in no list.
QCoro::Task<> SketchpadScreen::_removePageImage(int page, PageImage image) {
  if (page < 0 || page >= _pages.size()) co_return;
  QPointer<View> self = guard();
  // The settings text before and after forms the undo step, which is pushed directly and not
  // through _undoableAtt. If the image wasn't on the page both are equal and no step is added.
  const QString before = _pages[page].toJson();
  _pages[page].images.removeIf([&](const PageImage& i) { return i.id == image.id; });
  const QString after = _pages[page].toJson();
  QCoro::Task<> write = Repo::sketchSetPageSettings(docId_, page, after);
  co_await std::move(write);
  if (!self) co_return;
  if (before != after) _pushEdit(_settingsEdit(docId_, page, before, after));
  _rebuildAttachments();
  view_->refresh();
}

QCoro::Task<> SketchpadScreen::_renamePageImage(int pageArg, PageImage imageArg, QString nameArg) {
  const int page = pageArg;
  const PageImage image = imageArg;
  const QString name = nameArg;
  std::function<QCoro::Task<>()> action = [this, page, image, name]() -> QCoro::Task<> {
    if (page < 0 || page >= _pages.size()) co_return;
    QPointer<View> self = guard();
    // Copies of the image on this page share the id and are renamed together; other pages keep
    // their names.
    for (PageImage& i : _pages[page].images)
      if (i.id == image.id) i.name = name;
    QCoro::Task<> store = _storePageSettings(page);
    co_await std::move(store);
    if (!self) co_return;
    _rebuildAttachments();
    view_->refresh();
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

void SketchpadScreen::_previewPageImage(const PageImage& image, bool fromWindow) {
  const QList<std::pair<int, PageImage>> images = _pageImages();
  QList<TaskAtt> entries;
  int start = -1;
  for (const auto& [page, shown] : images) {
    TaskAtt entry;
    entry.id = shown.id;
    // An unnamed image is listed by its page, counted from 1: index 2 gives "Image · page 3".
    entry.name = shown.name.value_or(QStringLiteral("Image · page ") + QString::number(page + 1));
    entry.mime = kImageMime;
    // The first entry with the clicked image's id is where the pager opens; if there is none,
    // start stays -1 and is raised to 0 below.
    if (start < 0 && shown.id == image.id) start = int(entries.size());
    entries.append(entry);
  }
  if (entries.isEmpty()) return;
  QPointer<SketchpadScreen> self(this);
  // The page and image of an entry, by its id, as the pages are now.
  const auto find = [self](const QString& id) -> std::optional<std::pair<int, PageImage>> {
    // The lookup happens when a delete or rename is asked for, since pages may have moved while
    // the pager was open. If several pages hold the id, the first one is taken.
    if (!self) return std::nullopt;
    for (const auto& pair : self->_pageImages())
      if (pair.second.id == id) return pair;
    return std::nullopt;
  };
  attachment_pager::Options options;
  options.forDoc = docId_;
  const bool viewOnly = Repo::isViewOnly(docId_);
  // Deleting is offered only from the attachments window, renaming from both places, and neither
  // in a view-only sketchpad.
  if (fromWindow && !viewOnly)
    options.onDelete = [self, find](TaskAtt entry) -> QCoro::Task<> {
      const std::optional<std::pair<int, PageImage>> at = find(entry.id);
      if (!self || !at) return nothing();
      return self->_removePageImage(at->first, at->second);
    };
  if (!viewOnly)
    options.onRename = [self, find](TaskAtt entry, QString name) -> QCoro::Task<> {
      const std::optional<std::pair<int, PageImage>> at = find(entry.id);
      if (!self || !at) return nothing();
      return self->_renamePageImage(at->first, at->second, name);
    };
  attachment_pager::Download download = [self](const TaskAtt& entry, const QByteArray& bytes) {
    if (self) attachments_window::saveAttachmentBytes(self, entry.name, bytes);
  };
  uncaught::launch(attachment_pager::showAttachmentsPreview(this, entries, std::max(start, 0),
                                                            std::move(download), std::move(options)));
}

// ---- a click on a chip ----

void SketchpadScreen::_openChip(const QString& chipId) {
  // A chip id is looked up among attachments, then as the recording in progress, then among the
  // stored recordings; the first match decides what opens.
  for (const MediaEntry& e : std::as_const(_atts)) {
    if (_chipIdOf(e) != chipId) continue;
    QPointer<SketchpadScreen> self(this);
    std::function<QCoro::Task<>(TaskAtt, QString)> rename;
    if (!Repo::isViewOnly(docId_))
      rename = [self](TaskAtt att, QString name) {
        return self ? self->_renameAttFile(att, name) : nothing();
      };
    attachments_window::openDocAttEntry(this, e, _atts, docId_, {}, rename);
    return;
  }
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  // A recording still in progress opens the attachments panel instead of going to playback.
  if (running && running->recId == chipId) {
    setAttachmentsOpen(true);
    return;
  }
  for (const SketchRecording& r : recordings_->list()) {
    if (r.id != chipId) continue;
    uncaught::launch(playback_->open(r));
    return;
  }
  // A pinned id found in none of these places still goes to playback, carried by a minimal entry
  // with a default title and type.
  SketchRecording placeholder;
  placeholder.id = chipId;
  placeholder.title = QStringLiteral("Recording");
  placeholder.mime = QStringLiteral("audio/webm");
  uncaught::launch(playback_->open(placeholder));
}

// ---- pointing a pinned thing out ----

void SketchpadScreen::_locateChip(const QString& chipId) {
  const QList<int> pages = _pagesWithChip(chipId);
  if (pages.isEmpty()) return;
  // The search goes forward from the active page and wraps round to the first. With the chip on
  // pages 0, 3 and 5, active page 2 leads to 3 and active page 6 leads to 0.
  int page = pages.first();
  for (int p : pages)
    if (p >= _activePage) {
      page = p;
      break;
    }
  for (const PageAudio& pin : std::as_const(_pages[page].audio))
    if (pin.id == chipId) {
      _locateOnPage(chipId, page, pin.y);
      return;
    }
}

void SketchpadScreen::_locateOnPage(const QString& id, int page, double y) {
  // An open attachments window stands aside while the pulse runs.
  _attsAsideForLocate = _attsOpen;
  _rebuildAttachments();
  _activePage = page;
  _revealOnPage(page, y);
  // The growing number makes a repeated request for the same id differ from the one before.
  _tools->locate.set(LocateRequest{id, ++_locateSeq});
  // A new request restarts the wait, so an earlier timer can't end the newer pulse too soon.
  _locateTimer.stop();
  _locateTimer.setCallback([this] {
    _tools->locate.set(std::nullopt);
    if (_attsAsideForLocate) {
      _attsAsideForLocate = false;
      _rebuildAttachments();
    }
  });
  _locateTimer.start(kLocateMs);
}

void SketchpadScreen::_revealOnPage(int page, double y) {
  // With horizontal scrolling the page as a whole is brought into view and y plays no part.
  if (_prefs.scrollDir == u"horizontal") {
    _scrollToPage(page);
    return;
  }
  const sketch_layout::Layout layout = view_->pageLayout();
  // A spread shows two pages in a row, so pages 4 and 5 are both in row 2.
  const int row = _prefs.viewMode == u"spread" ? page / 2 : page;
  // The target ends up a third of the way down the view, within the scroll range. With a row
  // offset of 1200, y = 0.28, page width 1000 and view height 900 the result is 1200 + 280 - 300 =
  // 1180.
  revealTo_ = std::clamp(layout.rowOffset(row) + y * layout.pageWidthAt() - view_->height() / 3.0, 0.0,
                         layout.vMaxExtent());
  revealFrom_ = view_->vScroll();
  // One listener serves all later reveals, because it reads the start and end from the fields each
  // time it runs.
  if (!revealSub_.active()) {
    revealSub_ = reveal_.listen([this] {
      if (view_)
        view_->jumpToOffsets(view_->hScroll(), revealFrom_ + (revealTo_ - revealFrom_) * reveal_.value());
    });
  }
  // Value 0 maps to the current scroll position stored just above, so starting over, even in the
  // middle of another reveal, causes no jump.
  reveal_.setValue(0);
  reveal_.animateTo(1, 380, ui::curves::easeOutCubic);
}

QCoro::Task<bool> SketchpadScreen::_dropChips(QString id) {
  QPointer<View> self = guard();
  bool changed = false;
  for (int page = 0; page < _pages.size(); ++page) {
    // The reference is used only before the wait in this round; the next round takes a fresh one.
    PageSettings& s = _pages[page];
    const qsizetype before = s.audio.size();
    s.audio.removeIf([&](const PageAudio& chip) { return chip.id == id; });
    // Pages without the chip are neither marked as changed nor written.
    if (s.audio.size() == before) continue;
    changed = true;
    QCoro::Task<> write = Repo::sketchSetPageSettings(docId_, page, s.toJson());
    co_await std::move(write);
    // The result is still returned when the screen has closed, but the remaining pages are left as
    // they are and the view isn't refreshed.
    if (!self) co_return changed;
  }
  if (changed) view_->refresh();
  co_return changed;
}
