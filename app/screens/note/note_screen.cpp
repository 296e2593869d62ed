/*
 * Builds the screen of one note, wires its parts together and lays them out. The parts share one
 * context, c_, and reach each other through the pointers the constructor puts there, so those are
 * set before any callback can run. Edits in the editor go to the document's save, while changes of
 * the text, the recording centre and the repository come in through subscriptions. The destructor
 * hands off the player, ends subscriptions and writes what is still held.
 */
#include "screens/note/note_screen.h"

#include <QPainter>
#include <cmath>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/elastic_pull.h"
#include "kit/escape_stack.h"
#include "repo/held_edits.h"
#include "repo/repo_docs.h"
#include "screens/note/note_items.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/scroll_away.h"
#include "sketch_model/page_image_cache.h"
#include "ui/theme.h"

NoteScreen::NoteScreen(QString docId, QWidget* parent)
    : NoteScreen(DocScreenArgs{{std::move(docId), doc_kinds::kNote, {}}}, parent) {}

// Members are built in the order the header declares them, and that order matters: the parts take
// c_, items_ takes hooks from atts_, and player_ takes hooks from recordings_.
NoteScreen::NoteScreen(const DocScreenArgs& args, QWidget* parent)
    : ui::View(parent),
      c_(this, args.doc.id),
      document_(c_),
      search_(c_, args.reveal),
      conversion_(c_, args.convertedFrom),
      images_(c_),
      atts_(c_),
      items_(c_.lines, c_.ctrl, c_.body, c_.padTop, c_.loaded, c_.pulseMark, atts_.layoutHooks()),
      panel_(c_),
      recordings_(c_),
      player_(recordings_.playerHooks()),
      tools_(c_) {
  c_.items = &items_;
  c_.writes = &document_.writes();
  c_.document = &document_;
  c_.search = &search_;
  c_.conversion = &conversion_;
  c_.images = &images_;
  c_.atts = &atts_;
  c_.panel = &panel_;
  c_.recordings = &recordings_;
  c_.player = &player_;
  c_.tools = &tools_;

  // An extent of 56 gives 48 + 6 = 54; one of 8 or less gives 6. Set before the editor's config
  // copies it.
  c_.padTop = std::max(0.0, doc_header::docHeaderExtent(this) - 8) + 6;
  const bool readOnly = c_.viewOnly();
  c_.padBottom = readOnly ? 0 : kBarHeight;

  TextEditorConfig c;
  c.controller = &c_.ctrl;
  c.handle = c_.body;
  c.placeholder = QStringLiteral("Start writing…");
  c.fontSize = 15;
  c.lineHeight = 1.4;
  c.sidePadding = 12;
  c.topPadding = c_.padTop;
  c.bottomPadding = c_.padBottom;
  c.readOnly = readOnly;
  c.sentenceCase = true;
  c.dismissOnKeyboardHide = true;
  c.onChanged = [this] { document_.save(); };
  // The body stands on the screen's surface.
  c.backdrop = [this] { return ui::Theme::of(this).colors.surface; };
  c.onFocusChanged = [this](bool focused) {
    c_.bodyFocused = focused;
    if (focused && (c_.lines.hasChips() || !c_.lines.images.isEmpty())) atts_.caretCheck(-1);
    if (focused && !tools_.open()) tools_.setOpen(true);
  };
  // last keeps the previous offset, so the difference is reported: offsets 30 and then 50 report
  // 30 and 20.
  c.onScrolled = [this, last = 0.0](double offset) mutable {
    scroll_away::reportScroll(c_.editor, offset - std::exchange(last, offset));
    // Dragging past the viewport's edges ends the selection of an image that is out of sight.
    if (items_.held.selected && !items_.held.image && !items_.held.resizeH) {
      if (NoteImageFrame* f = items_.imageFrame(*items_.held.selected);
          f && (f->geometry().bottom() < -40 || f->geometry().top() > c_.editor->height() + 40))
        items_.held.selected.reset();
    }
    items_.layoutItems();
  };
  // One gate is shared by the editor and the pull, so both work with the same state.
  auto gate = std::make_shared<ElasticPullGate>();
  c.pullGate = gate;
  c_.editor = new TextEditor(std::move(c), this);
  // A finger or a pen pulling the body past its top or bottom moves it on a rubber band.
  pull_ = new ElasticPull(
      [editor = c_.editor]() -> std::optional<ui::ScrollMetrics> {
        return ui::ScrollMetrics{editor->scrollOffset(), 0, editor->maxScrollExtent(),
                                 double(editor->height())};
      },
      c_.editor, {}, gate, this);
  // items_ was constructed before the editor existed, so it gets it here.
  items_.setEditor(c_.editor);
  c_.editor->hide();
  c_.lines.save = [this] { document_.save(); };
  c_.lines.rebuild = [this] { items_.queueItemsLayout(); };
  c_.lines.queueCaretCheck = [this](int line) { atts_.caretCheck(line); };
  c_.lines.attsRestored = [this] { document_.writeAtts(); };
  // Runs again inside itself when onBodyChanged() edits the text. The inner run finds the flag set
  // and returns without clearing it, so the layout waits for the outermost run.
  bodySub_ = c_.ctrl.listen([this] {
    // The line upkeep may change the text again; the items are laid out once, after the outermost change.
    const bool outer = !inBodyChange_;
    inBodyChange_ = true;
    c_.lines.onBodyChanged();
    if (!outer) return;
    inBodyChange_ = false;
    if (c_.loaded && (!c_.lines.images.isEmpty() || items_.hasChipViews())) items_.layoutItems();
  });
  imageCacheSub_ = SketchImageCache::revision().listen([this] {
    for (NoteImageFrame* frame : items_.frames()) frame->update();
  });
  if (!readOnly) tools_.build();

  DocHeaderConfig h;
  h.docId = c_.docId;
  // A view-only note gets no history buttons.
  if (!readOnly)
    h.actions = {doc_header::docHistoryButton([this] { undo(); }, false),
                 doc_header::docHistoryButton([this] { redo(); }, true)};
  h.searchHint = QStringLiteral("Find in note…");
  h.onSearchChanged = [this](const QString& query) { search_.onSearchChanged(query); };
  h.onFindNext = [this](const QString& query) { search_.findNext(query); };
  h.onFindPrev = [this](const QString& query) { search_.findPrev(query); };
  c_.header = new DocHeaderBar(std::move(h), this);

  c_.imageLayer = new EscapeLayer(this, escape_stack::kSelectionPriority, QStringLiteral("selected image"),
                                  [this] { items_.selectImage(std::nullopt); });

  // The bar's pin follows the recording's line.
  keep(c_.attRev.listen([this](const int&) {
    if (player_.bar()) player_.rebuildBar();
  }));
  // The player's hooks go through c_.panel and c_.screen, so this has to come after the pointers
  // are set.
  player_.reclaim();

  docUpdatesSub_ = Repo::changes.listen(
      c_.docId, doc_change::kRemote, [this](DocChangeFlags) { uncaught::launch(document_.onDocUpdates()); });
  // The program may end while the save pause runs.
  keep(Repo::writeHeldEdits.listen([this] { document_.writes().writeHeld(); }));
  // Listens before the load is launched, so a change of state during the load is noticed;
  // onRecordingState() reloads nothing until c_.loaded is set.
  recordings_.start();
  uncaught::launch(document_.load());
}

NoteScreen::~NoteScreen() {
  // Comes first, while the parts that the player's hooks reach are still there.
  player_.handOff();
  docUpdatesSub_.cancel();
  recordings_.stop();
  bodySub_.cancel();
  // Written without waiting: the repository's core work is done by the time the calls return.
  document_.writes().writeHeld();
}

void NoteScreen::layoutChildren() {
  pull_->setGeometry(rect());
  c_.header->setGeometry(0, 0, width(), int(doc_header::kBarHeight));
  // What is raised later lies on top: header, bottom bar, player, then panel.
  c_.header->raise();
  if (c_.bar) {
    c_.bar->setGeometry(0, int(height() - kBarHeight), width(), int(kBarHeight));
    c_.bar->arrange();
    c_.bar->raise();
  }
  layoutOverlay();
  atts_.layoutImportSpinner();
}

// With a height of 800 and no bottom bar, bottom starts at 792. A player 100 high takes 692 to
// 792, and the panel then ends at 684.
void NoteScreen::layoutOverlay() {
  // The panel and the player bar stack up from the bottom of the body, the player lowest.
  int bottom = height() - (c_.bar ? int(kBarHeight) : 0) - 8;
  if (PlaybackBar* playerBar = player_.bar()) {
    const int w = int(sketch_audio::audioWindowWidth(this, width()));
    const int h = int(std::round(playerBar->preferredHeight()));
    playerBar->setGeometry((width() - w) / 2, bottom - h, w, h);
    playerBar->raise();
    bottom -= h + 8;
  }
  if (AttachmentsWindow* panel = panel_.window()) {
    const QSize hint = panel->sizeHint();
    // At least 360 wide, but with 8 pixels free on both sides: a hint of 300 gives 360 on a wide
    // screen and 304 on one 320 wide.
    const int w = std::min(width() - 16, std::max(hint.width(), 360));
    const int top = int(c_.padTop) + 8;
    // On a short screen the panel shrinks to the space left above the player; the inner max keeps
    // the height from going negative.
    const int h = std::min(hint.height(), std::max(0, bottom - top));
    panel->setGeometry(width() - w - 8, bottom - h, w, h);
    panel->raise();
  }
  items_.queueItemsLayout();
}

void NoteScreen::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  c_.entrance.didChangeDependencies(this);
}

void NoteScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& colors = ui::Theme::of(this).colors;
  p.fillRect(rect(), colors.surface);
  if (!c_.loaded) {
    // The first load is still running.
    p.setPen(QPen(colors.primary, 4));
    // Qt counts angles in sixteenths of a degree, and negative spans run clockwise: three quarters
    // of a circle starting at the top.
    p.drawArc(QRectF(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40), 90 * 16, -270 * 16);
  }
}

void NoteScreen::undo() {
  // Attachment changes have their own history, tried first; the editor's is used when that one has
  // nothing to undo. The selection is dropped because its image may have gone or changed with the
  // step.
  if (c_.lines.attachmentUndo()) {
    items_.held.selected.reset();
    items_.held.resizeH.reset();
    c_.attsChanged();
    panel_.rebuild();
    return;
  }
  c_.body->undo();
}

void NoteScreen::redo() {
  // Same order as in undo(): a step taken here returns early, so one press doesn't also redo text.
  if (c_.lines.attachmentRedo()) {
    items_.held.selected.reset();
    c_.attsChanged();
    panel_.rebuild();
    return;
  }
  c_.body->redo();
}
