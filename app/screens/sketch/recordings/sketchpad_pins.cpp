// The sketchpad's chips and pins: what a chip shows, which pages carry it,
// pinning and unpinning recordings, files and links, image files placed on
// a page and taken off it again, what a click on a chip opens, and pointing a
// pinned thing out. Every change of attachments, recordings and pins is one
// undo step that puts back all three as they were.
#include "screens/sketch/recordings/sketchpad_attachments.h"

#include <QtCore/QPointer>
#include <algorithm>

#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo/repo.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/sketch/canvas/sketch_images.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "screens/sketch/model/sketch_history.h"
#include "screens/sketch/model/sketch_undo.h"
#include "screens/sketch/recordings/sketchpad_playback.h"
#include "screens/sketch/recordings/sketchpad_recordings.h"
#include "sketch_model/page_image_cache.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/view.h"

namespace {

// Position given to a freshly pinned chip. The y value is later handed to the reveal hook, so it
// counts in page widths: on a page 1000 units wide the chip sits 30 units down.
constexpr double kNewChipX = 0.06;
constexpr double kNewChipY = 0.03;

// A task with nothing to do, for plain lambdas that have to return a task even when the host is
// gone or the image is no longer found.
QCoro::Task<> nothing() { co_return; }

// Used when a file entry is built from a page image, since no exact type is taken from the image
// there.
const QString kImageMime = QStringLiteral("image/*");

}  // namespace

// ---- what a chip is ----

std::optional<sketch_cover::CoverChip> SketchpadAttachments::chipInfo(const QString& chipId) const {
  // Recordings are searched before files and links. An id found in neither gives no chip at all.
  for (const SketchRecording& r : recordings_.list()) {
    if (r.id != chipId) continue;
    const QString title = r.title.trimmed().isEmpty() ? QStringLiteral("Recording") : r.title;
    std::optional<QString> trailing;
    // The duration is in milliseconds, the clock text takes seconds: 65000 becomes 65.0. Below 1
    // ms the chip shows no time.
    if (r.dur >= 1) trailing = sketch_audio::formatClock(double(r.dur) / 1000);
    return sketch_cover::CoverChip{sketch_cover::micIcon(), title, trailing};
  }
  for (const MediaEntry& e : entries_) {
    if (chipIdOf(e) != chipId) continue;
    if (const auto* link = std::get_if<DocLink>(&e)) {
      // What the repo knows about the linked document now wins over the kind and title kept in the
      // link, so a chip follows a rename. The link's own values serve when the repo has none.
      const std::optional<DocIdentity> known = Repo::docIdentity(link->docId);
      const QString kind = known ? known->kind : link->kind;
      const QString current = Repo::docTitleOf(link->docId);
      return sketch_cover::CoverChip{sketch_cover::iconOfKind(kind),
                                     current.isEmpty() ? link->title : current, std::nullopt};
    }
    if (const auto* file = std::get_if<TaskAtt>(&e))
      return sketch_cover::CoverChip{sketch_cover::fileIcon(task_media::isPdfMime(file->mime)), file->name,
                                     std::nullopt};
    // The id matched, but the entry is neither a link nor a file, so there is nothing to draw.
    return std::nullopt;
  }
  return std::nullopt;
}

// Pins store this id, so a link to document "abc" is pinned as "link:abc". Lookups have to compare
// through this method, and changing the prefix would cut existing link pins off from their
// entries.
QString SketchpadAttachments::chipIdOf(const MediaEntry& entry) {
  if (const auto* link = std::get_if<DocLink>(&entry)) return QStringLiteral("link:") + link->docId;
  return TaskCellMedia::idOf(entry);
}

// Gives zero-based page indices in ascending order, a page appearing once even if it carries the
// chip twice. locateChip relies on that order.
QList<int> SketchpadAttachments::pagesWithChip(const QString& chipId) const {
  const QList<PageSettings>& all = pages();
  QList<int> found;
  for (int i = 0; i < all.size(); ++i)
    if (std::any_of(all[i].audio.cbegin(), all[i].audio.cend(),
                    [&](const PageAudio& pin) { return pin.id == chipId; }))
      found.append(i);
  return found;
}

// Returns copies in page order. An image placed on two pages appears twice, once with each page
// index.
QList<std::pair<int, PageImage>> SketchpadAttachments::pageImages() const {
  QList<std::pair<int, PageImage>> images;
  for (int i = 0; i < pages().size(); ++i)
    for (const PageImage& image : pages()[i].images) images.append({i, image});
  return images;
}

// ---- one undo step per attachment change ----

SketchpadAttachments::Snap SketchpadAttachments::snap() const {
  // All three parts are kept as encoded text, so finding out whether something changed is a plain
  // string comparison, and restoring means parsing the text again.
  Snap snap;
  snap.atts = TaskCellMedia::encode(TaskCellMedia{entries_});
  for (const PageSettings& page : pages()) snap.pages.append(page.toJson());
  snap.recordings = SketchRecordings::encodeList(recordings_.list());
  return snap;
}

// Takes the state before and after the action and pushes one edit that moves between the two. The
// action is held by value because a coroutine lambda reads its captures from the closure, which
// must stay alive across every suspension.
QCoro::Task<> SketchpadAttachments::undoable(std::function<QCoro::Task<>()> action) {
  // Nested in another attachment edit, its change is part of the outer step.
  if (Repo::isViewOnly(docId_) || history_.running() || editDepth_ > 0) {
    // The same plain run serves a view-only sketchpad and a history that is already running. The
    // action still executes then, so callers that must not change a view-only sketchpad have to
    // check that themselves.
    QCoro::Task<> run = action();
    co_await std::move(run);
    co_return;
  }
  const QPointer<ui::View> self = host_;
  const Snap before = snap();
  // Remembered before the action starts, as the mark to which the history is cut back afterwards.
  const qsizetype depthBefore = history_.undoCount();
  // While this is above zero, an inner undoable call runs its action directly. toggleAttPin
  // calling unpinChip therefore yields one step, not two.
  ++editDepth_;
  // The exception is parked so that the depth can be lowered before it travels on. Left at 1, the
  // depth would make later changes run without an undo step.
  std::exception_ptr failure;
  try {
    QCoro::Task<> run = action();
    co_await std::move(run);
  } catch (...) {
    failure = std::current_exception();
  }
  // This part does not outlive the host, so once the host is gone no member may be touched, not
  // even the depth counter.
  if (!self) {
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  --editDepth_;
  // A failed action gets no combined step. Steps it had already pushed stay in the history,
  // because the cut comes after this line.
  if (failure) std::rethrow_exception(failure);
  // Steps the action pushed itself (an image insert's page step) become part of this one.
  history_.truncate(depthBefore);
  const Snap after = snap();
  // Pages are compared by index as far as both snapshots reach. Going from three pages to four
  // with the first three equal does not count as a change here.
  bool pageChanged = false;
  for (int i = 0; i < std::min(before.pages.size(), after.pages.size()); ++i)
    pageChanged = pageChanged || before.pages[i] != after.pages[i];
  if (!pageChanged && before.atts == after.atts && before.recordings == after.recordings) {
    // The action ended where it began, for instance an unpin of a chip that no page carries, so no
    // edit is pushed.
    history_.noteChanged();
    co_return;
  }
  // The edit sits in the history and may be run later, so it carries its own guard on the host and
  // its own copies of both snapshots.
  const QPointer<ui::View> host = host_;
  SketchEdit edit;
  edit.undo = [this, host, before, after]() { return host ? applySnap(before, after) : nothing(); };
  edit.redo = [this, host, before, after]() { return host ? applySnap(after, before) : nothing(); };
  history_.push(std::move(edit));
}

// Puts back what differs between the two snapshots; the undo driver reloads the pages afterwards.
QCoro::Task<> SketchpadAttachments::applySnap(Snap to, Snap from) {
  // The second snapshot serves just to tell which parts differ; the current state is not compared.
  // For a pin added on the second page, the list and the recordings are left alone and page index
  // 1 alone is written.
  const QPointer<ui::View> self = host_;
  if (to.atts != from.atts) {
    entries_ = TaskCellMedia::parse(to.atts).entries;
    QCoro::Task<> saveList = DocAtts::save(docId_, entries_);
    co_await std::move(saveList);
    if (!self) co_return;
  }
  if (to.recordings != from.recordings) {
    QCoro::Task<> storeRecordings = recordings_.restore(to.recordings);
    co_await std::move(storeRecordings);
    if (!self) co_return;
  }
  const int shared = int(std::min(to.pages.size(), from.pages.size()));
  for (int i = 0; i < shared; ++i) {
    // The second test covers pages that have gone since the snapshots were taken: their settings
    // are skipped.
    if (to.pages[i] == from.pages[i] || i >= pages().size()) continue;
    // In memory the whole page is replaced, while storePage writes its pins and images alone.
    pages()[i] = PageSettings::fromJson(to.pages[i]);
    QCoro::Task<> write = storePage(i);
    co_await std::move(write);
    if (!self) co_return;
  }
}

// The page's pins and images as shown, written into what the page holds now: the rest of it (its boxes,
// its paper) may have changed on another device since it was read.
QCoro::Task<> SketchpadAttachments::storePage(int page) {
  // An index outside the current pages is ignored without an error.
  if (page < 0 || page >= pages().size()) co_return;
  // This reference is used before the first suspension only. The change carries copies of both
  // lists, so it does not depend on the page list staying as it is.
  const PageSettings& shown = pages()[page];
  std::function<void(PageSettings&)> change = [audio = shown.audio, images = shown.images](PageSettings& s) {
    s.audio = audio;
    s.images = images;
  };
  // The settings that come back are dropped, so the page in memory keeps what it showed.
  QCoro::Task<PageSettings> write = page_settings_writes::changeStored(docId_, page, std::move(change));
  co_await std::move(write);
}

// ---- pinning ----

QCoro::Task<> SketchpadAttachments::unpinChip(QString chipIdArg, bool quietArg) {
  const QString chipId = chipIdArg;
  const bool quiet = quietArg;
  // dropChips has already stored and refreshed the pages, which leaves the window and the message
  // to this action. If no page carried the chip, neither happens.
  std::function<QCoro::Task<>()> action = [this, chipId, quiet]() -> QCoro::Task<> {
    const QPointer<ui::View> self = host_;
    QCoro::Task<bool> drop = dropChips(chipId);
    const bool changed = co_await std::move(drop);
    if (!self || !changed) co_return;
    rebuild();
    if (!quiet) hooks_.toast(QStringLiteral("Unpinned from the page"));
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadAttachments::toggleAttPin(QString chipIdArg) {
  const QString chipId = chipIdArg;
  std::function<QCoro::Task<>()> action = [this, chipId]() -> QCoro::Task<> {
    // A chip on any page counts as pinned. With chips on pages 1 and 3 and page 2 active, the
    // toggle clears both and adds none.
    if (!pagesWithChip(chipId).isEmpty()) {
      QCoro::Task<> unpin = unpinChip(chipId);
      co_await std::move(unpin);
      co_return;
    }
    // Has to come before the clamp: without pages its upper bound would be -1, below the lower
    // bound, which std::clamp does not allow.
    if (pages().isEmpty()) co_return;
    const QPointer<ui::View> self = host_;
    // An active page beyond the end falls back to the last one: index 5 of three pages becomes 2.
    const int page = std::clamp(hooks_.activePage(), 0, int(pages().size()) - 1);
    // The pin goes into memory first because storePage writes whatever the page holds there.
    pages()[page].audio.append(PageAudio{chipId, kNewChipX, kNewChipY});
    QCoro::Task<> store = storePage(page);
    co_await std::move(store);
    if (!self) co_return;
    rebuild();
    hooks_.refreshPages();
    hooks_.reveal(page, 0.28);
    hooks_.toast(QStringLiteral("Pinned to the top of page ") + QString::number(page + 1) +
                 QStringLiteral(" — drag the chip to place it"));
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadAttachments::attachRecording(QString recIdArg) {
  const QString recId = recIdArg;
  std::function<QCoro::Task<>()> action = [this, recId]() -> QCoro::Task<> {
    if (Repo::isViewOnly(docId_) || pages().isEmpty()) co_return;
    const QPointer<ui::View> self = host_;
    const int page = std::clamp(hooks_.activePage(), 0, int(pages().size()) - 1);
    // Looks at the active page alone. A recording pinned on page 1 gets a second chip when page 2
    // is active. The reference is not used again after the store below suspends.
    QList<PageAudio>& pins = pages()[page].audio;
    // Decided before the list changes, since the scrolling and the message further down still
    // depend on it.
    const bool removing =
        std::any_of(pins.cbegin(), pins.cend(), [&](const PageAudio& pin) { return pin.id == recId; });
    if (removing)
      pins.removeIf([&](const PageAudio& pin) { return pin.id == recId; });
    else
      pins.append(PageAudio{recId, kNewChipX, kNewChipY});
    QCoro::Task<> store = storePage(page);
    co_await std::move(store);
    if (!self) co_return;
    rebuild();
    hooks_.refreshPages();
    playback_.sync();
    if (!removing) hooks_.reveal(page, 0.28);
    hooks_.toast(removing ? QStringLiteral("Removed from page ") + QString::number(page + 1)
                          : QStringLiteral("Pinned to the top of page ") + QString::number(page + 1) +
                                QStringLiteral(" — drag the chip to place it (with tools hidden)"));
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

// The recordings list's pin: onto the active page when no page has it, else off every page.
QCoro::Task<> SketchpadAttachments::toggleRecordingPin(QString recIdArg) {
  const QString recId = recIdArg;
  std::function<QCoro::Task<>()> action = [this, recId]() -> QCoro::Task<> {
    // No page has the recording, so attachRecording finds no pin on the active page and adds one.
    // Its own undoable call joins this step.
    if (pagesWithChip(recId).isEmpty()) {
      QCoro::Task<> attach = attachRecording(recId);
      co_await std::move(attach);
      co_return;
    }
    const QPointer<ui::View> self = host_;
    // The loop walks a separate list of indices, so removing pins on the way does not disturb it.
    // Each page is stored before the next one is changed.
    for (int page : pagesWithChip(recId)) {
      pages()[page].audio.removeIf([&](const PageAudio& pin) { return pin.id == recId; });
      QCoro::Task<> store = storePage(page);
      co_await std::move(store);
      if (!self) co_return;
    }
    rebuild();
    hooks_.refreshPages();
    hooks_.toast(QStringLiteral("Unpinned from the page"));
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadAttachments::pinImageAtt(TaskAtt attArg) {
  const TaskAtt att = attArg;
  // Checked ahead of undoable, which would still run the action on a view-only sketchpad.
  if (Repo::isViewOnly(docId_)) co_return;
  std::function<QCoro::Task<>()> action = [this, att]() -> QCoro::Task<> {
    const QPointer<ui::View> self = host_;
    QCoro::Task<std::optional<QByteArray>> stored = MediaStore::get(att.id);
    const std::optional<QByteArray> bytes = co_await std::move(stored);
    if (!self) co_return;
    // The bytes are read just to learn whether the file is here. The outcome of the fetch is not
    // looked at, because the image load below decides.
    if (!bytes && Repo::canFetchMedia(att.id)) {
      QCoro::Task<bool> fetch = Repo::fetchMedia(att.id, docId_);
      co_await std::move(fetch);
      if (!self) co_return;
    }
    QCoro::Task<std::optional<QImage>> load = SketchImageCache::load(att.id);
    const std::optional<QImage> image = co_await std::move(load);
    if (!self) co_return;
    // The width test also protects the division that works out the height.
    if (!image || image->width() <= 0 || pages().isEmpty()) {
      hooks_.toast(QStringLiteral("That image isn't available on this device yet."));
      co_return;
    }
    const int page = std::clamp(hooks_.activePage(), 0, int(pages().size()) - 1);
    PageImage placed;
    placed.id = att.id;
    placed.x = 0.25;
    placed.y = 0.15;
    placed.w = 0.5;
    // Both sides count in page widths, which keeps the proportions: a 1600 by 1200 image gets 0.5
    // wide and 0.5 * 1200 / 1600 = 0.375 high. Starting with 0.5 keeps the integer sizes from
    // being divided as integers.
    placed.h = 0.5 * image->height() / image->width();
    // "Image" is the name unpinPageImage gives to a nameless image, so it is not stored as a real
    // name when the file is pinned again.
    if (att.name != u"Image") placed.name = att.name;
    pages()[page].images.append(placed);
    // The page is stored before the file leaves the list. If this write throws, the file is still
    // listed.
    QCoro::Task<> store = storePage(page);
    co_await std::move(store);
    if (!self) co_return;
    // From now on the file is listed as the page image.
    entries_.removeIf([&](const MediaEntry& e) {
      const auto* file = std::get_if<TaskAtt>(&e);
      return file && file->id == att.id;
    });
    QCoro::Task<> saveList = DocAtts::save(docId_, entries_);
    co_await std::move(saveList);
    if (!self) co_return;
    rebuild();
    hooks_.refreshPages();
    hooks_.reveal(page, 0.15);
    const QString where = QStringLiteral("Pinned to page ") + QString::number(page + 1);
    hooks_.toast(tools_.drawingEnabled && tools_.fingerMode
                     ? where +
                           QStringLiteral(" — close the pen tools, then press & hold it to move or resize")
                     : where + QStringLiteral(" — press & hold it to move or resize"));
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadAttachments::unpinPageImage(int pageArg, PageImage imageArg) {
  const int page = pageArg;
  const PageImage image = imageArg;
  if (Repo::isViewOnly(docId_)) co_return;
  std::function<QCoro::Task<>()> action = [this, page, image]() -> QCoro::Task<> {
    if (page < 0 || page >= pages().size()) co_return;
    const QPointer<ui::View> self = host_;
    // Takes off every placement of this image on this page; the same image on other pages stays.
    pages()[page].images.removeIf([&](const PageImage& i) { return i.id == image.id; });
    QCoro::Task<> store = storePage(page);
    co_await std::move(store);
    if (!self) co_return;
    // The file may be listed already. With one image on two pages, the first unpin adds the entry
    // and the second finds it, so no duplicate appears.
    const bool listed = std::any_of(entries_.cbegin(), entries_.cend(), [&](const MediaEntry& e) {
      const auto* file = std::get_if<TaskAtt>(&e);
      return file && file->id == image.id;
    });
    if (!listed) {
      TaskAtt file;
      file.id = image.id;
      file.name = image.name.value_or(QStringLiteral("Image"));
      file.mime = kImageMime;
      entries_.prepend(file);
    }
    QCoro::Task<> saveList = DocAtts::save(docId_, entries_);
    co_await std::move(saveList);
    if (!self) co_return;
    rebuild();
    hooks_.refreshPages();
    hooks_.toast(QStringLiteral("Unpinned from the page — still in Attachments"));
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

// A step of the page's settings only: the file stays in the store and in no list.
QCoro::Task<> SketchpadAttachments::removePageImage(int page, PageImage image) {
  // Does not go through undoable: the attachment list stays as it is, so the step needs just the
  // page's settings before and after.
  if (page < 0 || page >= pages().size()) co_return;
  const QPointer<ui::View> self = host_;
  const QString before = pages()[page].toJson();
  pages()[page].images.removeIf([&](const PageImage& i) { return i.id == image.id; });
  const QString after = pages()[page].toJson();
  // The write comes before the push because the hook expects a change that is already stored. If
  // the image was not on the page, both texts are equal and no step is recorded.
  QCoro::Task<QString> write = sketch_history::writeSettingsStep(docId_, page, before, after);
  co_await std::move(write);
  if (!self) co_return;
  if (before != after) hooks_.pushSettingsStep(page, before, after);
  rebuild();
  hooks_.refreshPages();
}

QCoro::Task<> SketchpadAttachments::renamePageImage(int pageArg, PageImage imageArg, QString nameArg) {
  const int page = pageArg;
  const PageImage image = imageArg;
  const QString name = nameArg;
  std::function<QCoro::Task<>()> action = [this, page, image, name]() -> QCoro::Task<> {
    if (page < 0 || page >= pages().size()) co_return;
    const QPointer<ui::View> self = host_;
    // Renames all placements of the image on this page. The same image on another page keeps its
    // own name.
    for (PageImage& i : pages()[page].images)
      if (i.id == image.id) i.name = name;
    QCoro::Task<> store = storePage(page);
    co_await std::move(store);
    if (!self) co_return;
    rebuild();
    hooks_.refreshPages();
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

void SketchpadAttachments::previewPageImage(const PageImage& image, bool fromWindow) {
  // The preview pages through the images of all pages in page order, starting at the one asked
  // for.
  const QList<std::pair<int, PageImage>> images = pageImages();
  QList<TaskAtt> entries;
  int start = -1;
  for (const auto& [page, shown] : images) {
    TaskAtt entry;
    entry.id = shown.id;
    // A nameless image is called after its page, counted from one: index 2 gives "Image · page 3".
    entry.name = shown.name.value_or(QStringLiteral("Image · page ") + QString::number(page + 1));
    entry.mime = kImageMime;
    // The first match wins, so an image placed on several pages opens at its earliest placement.
    if (start < 0 && shown.id == image.id) start = int(entries.size());
    entries.append(entry);
  }
  if (entries.isEmpty()) return;
  const QPointer<ui::View> self = host_;
  // The page and image of an entry, by its id, as the pages are now.
  const auto find = [this, self](const QString& id) -> std::optional<std::pair<int, PageImage>> {
    // The preview may call back after the host has gone, so the guard is tested before the pages
    // are read.
    if (!self) return std::nullopt;
    for (const auto& pair : pageImages())
      if (pair.second.id == id) return pair;
    return std::nullopt;
  };
  attachment_pager::Options options;
  options.forDoc = docId_;
  // Without edit rights both handlers stay empty. Otherwise renaming is offered everywhere,
  // deleting only when the preview was opened from the window.
  const bool viewOnly = Repo::isViewOnly(docId_);
  if (fromWindow && !viewOnly)
    options.onDelete = [this, self, find](TaskAtt entry) -> QCoro::Task<> {
      // Looked up again at the moment of the click, because pages and images may have changed
      // while the preview was open. An image that is gone makes this a no-op.
      const std::optional<std::pair<int, PageImage>> at = find(entry.id);
      if (!self || !at) return nothing();
      return removePageImage(at->first, at->second);
    };
  if (!viewOnly)
    options.onRename = [this, self, find](TaskAtt entry, QString name) -> QCoro::Task<> {
      const std::optional<std::pair<int, PageImage>> at = find(entry.id);
      if (!self || !at) return nothing();
      return renamePageImage(at->first, at->second, name);
    };
  attachment_pager::Download download = [this, self](const TaskAtt& entry, const QByteArray& bytes) {
    if (self) attachments_window::saveAttachmentBytes(self, entry.name, bytes);
  };
  // An image that was not found left the start at -1, which becomes 0 and opens the first one.
  uncaught::launch(attachment_pager::showAttachmentsPreview(host_, entries, std::max(start, 0),
                                                            std::move(download), std::move(options)));
}

// ---- a click on a chip ----

void SketchpadAttachments::openChip(const QString& chipId) {
  // The id is tried as a file or link, then as the recording in progress, then as a finished
  // recording; the first match ends the search.
  for (const MediaEntry& e : std::as_const(entries_)) {
    if (chipIdOf(e) != chipId) continue;
    const QPointer<ui::View> self = host_;
    // Stays empty on a view-only sketchpad, so the opened entry gets no rename handler.
    std::function<QCoro::Task<>(TaskAtt, QString)> rename;
    if (!Repo::isViewOnly(docId_))
      rename = [this, self](TaskAtt att, QString name) {
        return self ? renameAttFile(att, name) : nothing();
      };
    attachments_window::openDocAttEntry(host_, e, entries_, docId_, {}, rename);
    return;
  }
  // Tested before the stored recordings, so a recording still in progress opens the window and is
  // not played, even if it is already listed.
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  if (running && running->recId == chipId) {
    setOpen(true);
    return;
  }
  for (const SketchRecording& r : recordings_.list()) {
    if (r.id != chipId) continue;
    uncaught::launch(playback_.open(r));
    return;
  }
  // An id found nowhere still goes to the player, as a recording with a default title and type.
  SketchRecording placeholder;
  placeholder.id = chipId;
  placeholder.title = QStringLiteral("Recording");
  placeholder.mime = QStringLiteral("audio/webm");
  uncaught::launch(playback_.open(placeholder));
}

// ---- pointing a pinned thing out ----

void SketchpadAttachments::locateChip(const QString& chipId) {
  const QList<int> carrying = pagesWithChip(chipId);
  if (carrying.isEmpty()) return;
  // Prefers the first carrying page at or after the active one, else the first of all. With chips
  // on indices 0, 3 and 5, active page 2 leads to 3 and active page 6 back to 0.
  int page = carrying.first();
  for (int p : carrying)
    if (p >= hooks_.activePage()) {
      page = p;
      break;
    }
  for (const PageAudio& pin : std::as_const(pages()[page].audio))
    if (pin.id == chipId) {
      locateOnPage(chipId, page, pin.y);
      return;
    }
}

void SketchpadAttachments::locateOnPage(const QString& id, int page, double y) {
  // An open attachments window stands aside while the pulse runs.
  asideForLocate_ = open_;
  rebuild();
  hooks_.setActivePage(page);
  hooks_.reveal(page, y);
  // The rising number makes two requests for the same chip differ from each other.
  tools_.locate.set(LocateRequest{id, ++locateSeq_});
  // A new request restarts the full time. One made 1000 ms after another keeps the pulse until
  // 2800 ms after the first, and the older callback does not cut it short.
  locateTimer_.stop();
  locateTimer_.setCallback([this] {
    tools_.locate.set(std::nullopt);
    // The flag may have been cleared since, in which case the window needs no rebuild here.
    if (asideForLocate_) {
      asideForLocate_ = false;
      rebuild();
    }
  });
  locateTimer_.start(kLocateMs);
}

// Adds no undo step and does not rebuild the window; unpinChip wraps it for both.
QCoro::Task<bool> SketchpadAttachments::dropChips(QString id) {
  const QPointer<ui::View> self = host_;
  bool changed = false;
  for (int page = 0; page < pages().size(); ++page) {
    // This reference is not used past the write below, which may suspend. Pages whose pin count
    // did not change are not written.
    PageSettings& s = pages()[page];
    const qsizetype before = s.audio.size();
    s.audio.removeIf([&](const PageAudio& chip) { return chip.id == id; });
    if (s.audio.size() == before) continue;
    changed = true;
    QCoro::Task<> write = storePage(page);
    co_await std::move(write);
    // The host is gone, so the result is returned without calling a hook.
    if (!self) co_return changed;
  }
  if (changed) hooks_.refreshPages();
  co_return changed;
}
