/*
 * Takes launch requests from the queue one at a time and carries them out: opening a PDF or a
 * document, creating one, configuring a widget or handing on a share link. New requests and the
 * repository becoming ready both lead to maybeRun, and running_ keeps two runs from overlapping. A
 * PDF becomes a provisional sketchpad, recorded in the limbo entry until the user keeps or drops
 * it. If the program ends before that, the first run of the next session settles the entry before
 * it takes any request.
 */
#include "screens/launch/launch_request_consumer.h"

#include <QtCore/QDebug>
#include <QtGui/QPainter>

#include "base/doc_kinds.h"
#include "base/service_resets.h"
#include "base/uncaught.h"
#include "kit/app_toast.h"
#include "kit/span_text.h"
#include "pdf/pdf_js_io.h"
#include "platform/launch_bridge_io.h"
#include "platform/share_links.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/launch/launch_neighbours.h"
#include "share/share_models.h"
#include "theme/theme_controller.h"
#include "ui/after_frame.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay.h"
#include "ui/pointer_router.h"
#include "ui/route.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

// Shared by all consumers, so the leftover check happens once per process however many of them
// exist.
bool LaunchRequestConsumer::_leftoverChecked = false;
const QString SavePdfDialog::kTitle = QStringLiteral("Save this PDF?");
const QString LaunchRequestConsumer::kRefusedLink =
    QStringLiteral("This link can't be opened — it isn't a Marrowleaf share link.");

// What the user decided about a PDF sketchpad while it was open.
struct PdfOutcome {
  // none means the document closed without the leave question being answered; view then has to
  // settle the PDF itself.
  enum class Decision { none, dropped, kept };
  Decision decision = Decision::none;
  // Shown by view after the document and the cover are gone, so the toast is not raised beneath
  // them.
  std::optional<QString> message;
};

namespace {

// Stands in the limbo entry in place of a fingerprint hash and means that the user has already
// chosen to drop the PDF.
const QString kDropMarker = QStringLiteral("!drop");
const QStringList kCreateKinds{doc_kinds::kNote, doc_kinds::kTaskList, doc_kinds::kFlashcards,
                               doc_kinds::kSketchpad};

void debugLog(const QString& entry) { qWarning().noquote() << entry; }

LaunchNeighbours& neighbours() { return *LaunchNeighbours::current; }

// A link the program was given waits for the joiner; any other text is refused with a notice, and
// nothing is kept of it.
void openShareLink(const LaunchRequest& request) {
  // A request without a link is treated like one with an empty address.
  const std::optional<ShareLink> link = ShareLinks::fromAddress(request.link.value_or(QString()));
  if (!link) {
    debugLog(QStringLiteral("Share link refused: not a link of this program"));
    ShareStore::pushNotices({LaunchRequestConsumer::kRefusedLink});
    return;
  }
  ShareLinks::open(*link);
}

// The full-screen cover while a PDF opens: the app background and a spinner.
class PdfCover : public ui::View {
 public:
  PdfCover() : spinner_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)) {}

 protected:
  void layoutChildren() override { spinner_->setGeometry((width() - 36) / 2, (height() - 36) / 2, 36, 36); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    AppTheme::paintBackground(ThemeController::notifier().value(), painter, QSizeF(size()));
  }

 private:
  ui::ProgressIndicator* spinner_;
};

// The folder picker of the save question, for this PDF only.
QCoro::Task<std::optional<QString>> pickTarget(QPointer<QWidget> anchor, QString current) {
  // The dialog's context may have gone by the time of the tap; none then leaves the target as it
  // is.
  if (!anchor) co_return std::nullopt;
  co_return co_await neighbours().pickFolder(anchor, current, QStringLiteral("Just for this PDF."),
                                             QStringLiteral("Save to"));
}

constexpr int kDialogWidth = 380;
constexpr int kRowGap = 12;
constexpr int kRowHeight = 48;

// The save question's target: a house or a folder, the target's name and a trailing "Change"; a tap
// anywhere on it opens the folder picker.
class SaveTargetRow : public ui::View {
 public:
  explicit SaveTargetRow(SavePdfDialog* dialog) : dialog_(dialog) {
    auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
    tap->onTapUp = [this](const ui::PointerEvent&) { dialog_->change(); };
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.colors.outlineVariant, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // An empty target stands for Home and gets the house, any other id the folder.
    const char16_t glyph = dialog_->target().isEmpty() ? icons::home : icons::folder;
    icons::paint(p, glyph, QRectF(12, height() / 2.0 - 10, 20, 20), theme.colors.onSurfaceVariant);
    p.setPen(theme.colors.onSurface);
    p.setFont(theme.text.bodyLarge.font());
    p.drawText(QRectF(44, 0, width() - 120, height()), Qt::AlignLeft | Qt::AlignVCenter,
               dialog_->targetLabel());
    p.setPen(theme.colors.primary);
    p.setFont(theme.text.labelLarge.font());
    p.drawText(QRectF(width() - 80, 0, 68, height()), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Change"));
  }

 private:
  SavePdfDialog* dialog_;
};

// The save question's text with the target row under it.
class SaveQuestion : public ui::View {
 public:
  SaveQuestion(SpanText* text, QWidget* row) : text_(text), row_(row) {
    text_->setParent(this);
    row_->setParent(this);
  }
  bool hasHeightForWidth() const override { return true; }
  // Has to match layoutChildren: text 40 high gives 40 + 12 + 48 = 100.
  int heightForWidth(int width) const override { return text_->heightForWidth(width) + kRowGap + kRowHeight; }

 protected:
  void layoutChildren() override {
    const int text = text_->heightForWidth(width());
    text_->setGeometry(0, 0, width(), text);
    row_->setGeometry(0, text + kRowGap, width(), kRowHeight);
  }

 private:
  SpanText* text_;
  QWidget* row_;
};

}  // namespace

// ---- save question ----

SavePdfDialog::SavePdfDialog(QString text, QString target,
                             std::function<QCoro::Task<std::optional<QString>>(QString current)> pick,
                             QWidget* parent)
    : DialogScaffold(kTitle, parent),
      text_(std::move(text)),
      target_(std::move(target)),
      pick_(std::move(pick)) {
  setWidth(kDialogWidth);
  // The dialog is made before it is placed: the text takes the ink of the theme it is shown in.
  auto* body = new SpanText(
      {{text_}}, {ui::Theme::of(this).text.bodyMedium.pixelSize, 1.4, 400, QColor(), Qt::AlignLeft, 0.7});
  row_ = new SaveTargetRow(this);
  setBody(new SaveQuestion(body, row_));
  // The dialog closes with a string that askSavePdf takes apart: "drop", or "save:" followed by
  // the folder id. Saving to Home gives just "save:", and dismissal gives neither.
  dontSave_ = addAction(QStringLiteral("Don't save"), ui::Button::Variant::Text,
                        [this] { close(QStringLiteral("drop")); });
  save_ = addAction(QStringLiteral("Save"), ui::Button::Variant::Filled,
                    [this] { close(QStringLiteral("save:") + target_); });
}

QString SavePdfDialog::targetLabel() const {
  if (target_.isEmpty()) return QStringLiteral("Home (no folder)");
  // The title is looked up at each call, so the row shows the new folder once target_ changes and
  // it repaints.
  const QString title = Repo::docTitleOf(target_).trimmed();
  return title.isEmpty() ? doc_kinds::kUntitled : title;
}

void SavePdfDialog::change() { uncaught::launch(pickAndReplace()); }

QCoro::Task<> SavePdfDialog::pickAndReplace() {
  QPointer<SavePdfDialog> self(this);
  const std::optional<QString> picked = co_await pick_(target_);
  // The dialog may be closed while the picker is open, and a cancelled picker must not reset the
  // target to Home.
  if (!self || !picked) co_return;
  target_ = *picked;
  row_->update();
}

// ---- consumer ----

LaunchRequestConsumer::LaunchRequestConsumer(std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  // The widget shows nothing and takes no input; it sits in the tree so that dialogs, toasts and
  // the navigator can be found from it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(0, 0);
  subscriptions_.push_back(QuickLaunch::pending.listen([this](const QList<LaunchRequest>&) { onPending(); }));
  subscriptions_.push_back(Repo::ready.listen([this](bool) { maybeRun(); }));
  // The queue may already hold requests when the consumer is made, so it is looked at once without
  // waiting for a change.
  ui::afterNextFrame(this, [this] { onPending(); });
}

LaunchRequestConsumer::~LaunchRequestConsumer() = default;

void LaunchRequestConsumer::resetForTests() { _leftoverChecked = false; }

QString LaunchRequestConsumer::pdfTitle(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // Cuts the last extension only: "plan.v2.pdf" becomes "plan.v2". A name without a dot, or with
  // its only dot in front such as ".pdf", is kept, so the title does not end up empty.
  return dot > 0 ? name.left(dot) : name;
}

QString LaunchRequestConsumer::folderLabel(const QString& folderId) {
  if (folderId.isEmpty()) return QStringLiteral("Home");
  const QString title = Repo::docTitleOf(folderId).trimmed();
  return u'"' + (title.isEmpty() ? doc_kinds::kUntitled : title) + u'"';
}

QList<TrailFolder> LaunchRequestConsumer::trailOf(const QString& id) {
  QList<TrailFolder> trail;
  std::optional<QString> parent = Repo::parentFolderOf(id);
  // Walks from the document upwards and prepends, so the outermost folder comes first: a document
  // in B, which lies in A, gives A, B. The limit also ends the walk should the parents ever form a
  // loop.
  while (parent && trail.size() < kMaxTrail) {
    const QString title = Repo::ready.value() ? Repo::docTitleOf(*parent) : QString();
    trail.prepend({*parent, title});
    parent = Repo::parentFolderOf(*parent);
  }
  return trail;
}

void LaunchRequestConsumer::onPending() {
  // The cover goes up before the repository is ready, so the user sees at once that a PDF is on
  // its way. One cover is enough for the whole queue.
  if (!cover_) {
    for (const LaunchRequest& request : QuickLaunch::pending.value()) {
      if (request.type == u"pdf" || request.type == u"pdfOpening") {
        showPdfCover();
        break;
      }
    }
  }
  maybeRun();
}

void LaunchRequestConsumer::maybeRun() {
  // A call turned away here is not lost while a run is active, since run looks at the queue again
  // at its end; one made too early is repeated when the repository becomes ready.
  if (running_ || !Repo::ready.value() || Repo::accountSwitching()) return;
  uncaught::launch(run());
}

QCoro::Task<> LaunchRequestConsumer::run() {
  QPointer<LaunchRequestConsumer> self(this);
  if (!_leftoverChecked) {
    // Set before the wait, so a failing check is not repeated in front of every later request.
    _leftoverChecked = true;
    // Listeners can call maybeRun during the check, so the consumer must count as busy before the
    // first wait.
    running_ = true;
    // A failure here is only logged; the requests behind it still get their turn.
    try {
      co_await settleLeftoverPdf();
    } catch (...) {
      debugLog(QStringLiteral("Leftover PDF check failed: ") + uncaught::errorText(std::current_exception()) +
               u'\n');
    }
    if (!self) co_return;
  }
  // Taking the request tells the queue's listeners, this one among them: it
  // must already count as running then.
  running_ = true;
  const std::optional<LaunchRequest> request = QuickLaunch::takeNext();
  if (!request) {
    running_ = false;
    co_return;
  }
  // Everything is caught, because an exception leaving run would keep running_ set and block all
  // later requests.
  try {
    co_await carryOut(*request);
  } catch (...) {
    debugLog(QStringLiteral("LaunchRequest ") + request->type + QStringLiteral(" failed: ") +
             uncaught::errorText(std::current_exception()) + u'\n');
  }
  if (!self) co_return;
  running_ = false;
  // One run handles one request. The next is started from the event loop, so this coroutine ends
  // first, and Qt drops the call if the consumer is destroyed before then.
  if (!QuickLaunch::pending.value().isEmpty())
    QMetaObject::invokeMethod(
        this, [this] { maybeRun(); }, Qt::QueuedConnection);
}

QCoro::Task<> LaunchRequestConsumer::carryOut(LaunchRequest request) {
  // "pdfOpening" only raised the cover; any other type is dropped.
  if (request.type == u"pdf")
    co_await pdf(request);
  else if (request.type == u"open")
    co_await open(request);
  else if (request.type == u"new")
    co_await create(request.kind.value_or(doc_kinds::kNote));
  else if (request.type == u"configure")
    co_await configure(request);
  else if (request.type == u"shareLink")
    openShareLink(request);
}

// ---- the PDF road ----

QCoro::Task<> LaunchRequestConsumer::pdf(LaunchRequest request) {
  QPointer<LaunchRequestConsumer> self(this);
  QString name = request.name.value_or(QString()).trimmed();
  if (name.isEmpty()) name = QStringLiteral("PDF");
  // The request can arrive already failed; the cover may be up by then, and pdfFailed takes it
  // down.
  if (request.error || !request.path) {
    debugLog(QStringLiteral("Open-with PDF failed: ") + request.error.value_or(QStringLiteral("no path")));
    pdfFailed(QStringLiteral("Couldn't open ") + name);
    co_return;
  }
  const std::optional<QByteArray> bytes = co_await LaunchBridge::takePdf(*request.path);
  if (!self) co_return;
  if (!bytes) {
    pdfFailed(QStringLiteral("Couldn't read ") + name);
    co_return;
  }
  const QString title = pdfTitle(name);
  QString id;
  try {
    // The upload is held back until the user decides, so a PDF that is merely looked at does not
    // get synced.
    id = co_await neighbours().createSketchpadFromPdf(*bytes, title, true);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    debugLog(QStringLiteral("Open-with PDF → sketchpad failed: ") + uncaught::errorText(failure));
    if (self)
      pdfFailed(pdf_js_io::withReason(name + QStringLiteral(" couldn't be opened as a PDF"), failure));
    co_return;
  }
  // From here to settledPdf the sketchpad is provisional: it is marked transient for the session
  // and entered in limbo for the next one.
  ResumeState::transient.insert(id);
  const QString fingerprint = co_await neighbours().sketchFingerprint(id);
  // The hash describes the untouched sketchpad. After an interruption, an equal hash tells
  // settleLeftoverPdf that nothing was drawn.
  QuickLaunch::setPdfLimbo(PdfLimbo{QuickLaunch::fingerprintHash(fingerprint), id});
  // With the consumer gone nobody can open the sketchpad, and it holds no work yet, so it is
  // discarded.
  if (!self) {
    co_await dropPdf(id);
    co_return;
  }
  if (!cover_) showPdfCover();
  // Not awaited, so the run ends here and further requests can be carried out while the PDF is
  // open.
  uncaught::launch(view(id, title, fingerprint));
}

// Answers whether the document may close. The decision goes into outcome, which view shares and
// reads after the close.
QCoro::Task<bool> LaunchRequestConsumer::confirmLeave(QPointer<LaunchRequestConsumer> self,
                                                      QPointer<QWidget> document, QString id,
                                                      QString firstFingerprint,
                                                      std::shared_ptr<PdfOutcome> outcome) {
  // Compared before the question so that the closing message can say whether work was given up.
  const bool changed = co_await neighbours().sketchFingerprint(id) != firstFingerprint;
  if (!document || !self) co_return false;
  const std::optional<SavePdfAnswer> answer = co_await self->askSavePdf(document, id, true, false);
  // A cancelled question keeps the document open with no decision recorded, so the next attempt to
  // close asks again.
  if (!answer) co_return false;
  if (answer->dontSave) {
    outcome->decision = PdfOutcome::Decision::dropped;
    // The discard itself waits until the document has closed. Should the program end in between,
    // the marker makes the next session drop the sketchpad without asking.
    QuickLaunch::setPdfLimbo(PdfLimbo{kDropMarker, id});
    if (changed) outcome->message = QStringLiteral("Changes not saved");
    co_return true;
  }
  outcome->decision = PdfOutcome::Decision::kept;
  // Keeping needs no such delay and is finished before the document closes.
  co_await keepPdf(id, answer->folder);
  outcome->message = QStringLiteral("Saved to ") + folderLabel(answer->folder);
  co_return true;
}

QCoro::Task<> LaunchRequestConsumer::view(QString id, QString title, QString firstFingerprint) {
  QPointer<LaunchRequestConsumer> self(this);
  auto outcome = std::make_shared<PdfOutcome>();
  OpenDocRequest request;
  request.doc = {id, doc_kinds::kSketchpad, title};
  request.theme = ThemeController::notifier().value();
  request.instant = true;
  // Runs when the user tries to close the document. The values are captured by copy, and the
  // consumer through a QPointer, because the guard can outlive it.
  request.confirmClose = [self, id, firstFingerprint, outcome](QWidget* document) {
    return confirmLeave(self, QPointer<QWidget>(document), id, firstFingerprint, outcome);
  };
  co_await neighbours().openDoc(this, request);
  if (outcome->decision == PdfOutcome::Decision::none) {
    // Closed without passing the guard.
    const bool changed = co_await neighbours().sketchFingerprint(id) != firstFingerprint;
    // A consumer that is still there asks, without a way to cancel since the document is already
    // closed. Without one, changed work is kept in Home rather than lost, and an untouched PDF is
    // dropped.
    if (self)
      co_await self->savePdf(id, changed, false);
    else if (changed)
      co_await keepPdf(id, QString());
    else
      co_await dropPdf(id);
  } else if (outcome->decision == PdfOutcome::Decision::dropped) {
    // The document's closing frame first, then the discard.
    co_await ui::afterNextFrame();
    co_await dropPdf(id);
  }
  // The PDF is settled either way by now; what follows concerns only the screen.
  if (!self) co_return;
  hidePdfCover();
  if (onChanged_) onChanged_();
  if (outcome->message) toast(*outcome->message);
}

QCoro::Task<std::optional<SavePdfAnswer>> LaunchRequestConsumer::askSavePdf(QWidget* context, QString id,
                                                                            bool cancellable,
                                                                            bool interrupted) {
  const QString title = Repo::docTitleOf(id).trimmed();
  const QString label = title.isEmpty() ? QStringLiteral("this PDF") : u'"' + title + u'"';
  // The PDF folder comes first, then the quick-add folder, then Home.
  QString target = QuickLaunch::pdfFolder().value_or(QuickLaunch::folder().value_or(QString()));
  // A remembered folder may since have been trashed, archived or made view-only; the question then
  // offers Home instead.
  if (!target.isEmpty() && !(co_await neighbours().usableFolder(target))) target.clear();
  if (!context) co_return std::nullopt;
  const QString text = interrupted ? QStringLiteral("You marked up ") + label +
                                         QStringLiteral(" before Marrowleaf closed. Save it to:")
                                   : QStringLiteral("Save ") + label + QStringLiteral(" to:");
  QPointer<QWidget> anchor(context);
  auto* dialog =
      new SavePdfDialog(text, target, [anchor](QString current) { return pickTarget(anchor, current); });
  const ui::RouteFuture closed = ui::openModalCard(context, dialog, cancellable);
  const QRect window = context->window()->rect();
  // The card stays at least 24 pixels from each window edge: in a window 400 wide it gets at most
  // 352 instead of its usual 380.
  const QSize size = dialog->sizeHint().boundedTo(window.size() - QSize(48, 48));
  dialog->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  // A dismissed dialog yields an empty string, which matches neither answer and so becomes none.
  const QString answer = (co_await closed).toString();
  if (answer == u"drop") co_return SavePdfAnswer{true, QString()};
  // 5 is the length of "save:"; what follows is the folder id, empty for Home.
  if (answer.startsWith(u"save:")) co_return SavePdfAnswer{false, answer.mid(5)};
  co_return std::nullopt;
}

QCoro::Task<> LaunchRequestConsumer::savePdf(QString id, bool changed, bool interrupted) {
  QPointer<LaunchRequestConsumer> self(this);
  const std::optional<SavePdfAnswer> answer = co_await askSavePdf(this, id, false, interrupted);
  // An explicit save is followed. Without an answer the changes decide: a changed PDF is kept in
  // Home, so no work is lost by accident, and an unchanged one is dropped.
  if ((answer && !answer->dontSave) || (!answer && changed)) {
    const QString folder = answer ? answer->folder : QString();
    co_await keepPdf(id, folder);
    if (self) self->toast(QStringLiteral("Saved to ") + folderLabel(folder));
  } else {
    co_await dropPdf(id);
    if (self && changed) self->toast(QStringLiteral("Changes not saved"));
  }
}

QCoro::Task<> LaunchRequestConsumer::keepPdf(QString id, QString folder) {
  // The limbo entry is cleared last. If keeping or moving throws, the entry remains and the next
  // session can take the matter up again.
  co_await neighbours().keepPdfSketchpad(id);
  if (!folder.isEmpty()) co_await Repo::moveDoc(id, folder);
  settledPdf(id);
}

QCoro::Task<> LaunchRequestConsumer::dropPdf(QString id) {
  co_await neighbours().discardPdfSketchpad(id);
  settledPdf(id);
}

void LaunchRequestConsumer::settledPdf(const QString& id) {
  ResumeState::transient.remove(id);
  // There is a single limbo entry, and a PDF opened later may have overwritten it. Comparing the
  // id keeps settling the first from erasing the record of the second.
  if (const std::optional<PdfLimbo> limbo = QuickLaunch::pdfLimbo(); limbo && limbo->docId == id)
    QuickLaunch::setPdfLimbo(std::nullopt);
}

QCoro::Task<> LaunchRequestConsumer::settleLeftoverPdf() {
  QPointer<LaunchRequestConsumer> self(this);
  const std::optional<PdfLimbo> limbo = QuickLaunch::pdfLimbo();
  if (!limbo) co_return;
  const QString id = limbo->docId;
  // A document that exists and is still held back from syncing was left undecided. Anything else
  // was settled or is gone.
  if ((co_await Repo::docExists(id)) && Repo::isSyncHeld(id)) {
    // Either the user had already chosen to drop it, or the fingerprint still hashes to the value
    // stored at opening, so there are no marks to lose and no need to ask.
    if (limbo->hash == kDropMarker ||
        QuickLaunch::fingerprintHash(co_await neighbours().sketchFingerprint(id)) == limbo->hash) {
      co_await dropPdf(id);
    } else {
      if (!self) co_return;
      // Passing changed as true means that a question left unanswered keeps the marked-up PDF.
      co_await savePdf(id, true, true);
    }
    if (self && self->onChanged_) self->onChanged_();
    co_return;
  }
  // Nothing is left to decide, so the stale entry is cleared and the hold on the id released.
  QuickLaunch::setPdfLimbo(std::nullopt);
  Repo::releaseDocSync(id, false);
}

// ---- open, new, configure ----

QCoro::Task<> LaunchRequestConsumer::open(LaunchRequest request) {
  QPointer<LaunchRequestConsumer> self(this);
  if (!request.docId) co_return;
  const QString id = *request.docId;
  // A shortcut can outlive its document, so a missing or trashed one ends in a toast instead of an
  // empty page.
  if (!(co_await Repo::docExists(id)) || (co_await Repo::isTrashed(id))) {
    if (self) toast(QStringLiteral("That tile isn't here any more — open another one from Home"));
    co_return;
  }
  if (!self) co_return;
  // The stored kind wins over the one in the request, which may be outdated; a note is the last
  // resort.
  const QString kind = (co_await Repo::docKind(id)).value_or(request.kind.value_or(doc_kinds::kNote));
  if (!self) co_return;
  OpenDocRequest open;
  open.doc = {id, kind, Repo::docTitleOf(id)};
  open.theme = ThemeController::notifier().value();
  open.folderTrail = trailOf(id);
  // Waits until the document is closed, so requests behind this one stay queued until then.
  co_await neighbours().openDoc(this, open);
  if (self && onChanged_) onChanged_();
}

QCoro::Task<> LaunchRequestConsumer::create(QString kind) {
  QPointer<LaunchRequestConsumer> self(this);
  // "any" asks the user for the kind; dismissing the sheet ends the request before anything is
  // created.
  if (kind == u"any") {
    const std::optional<QString> chosen = co_await neighbours().showCreateTileSheet(this, kCreateKinds);
    if (!chosen || !self) co_return;
    kind = *chosen;
  }
  const std::optional<QString> folder = co_await neighbours().ensureQuickAddFolder(this);
  // None is a cancellation, while an empty id is a valid answer and means Home.
  if (!folder || !self) co_return;
  const AppThemeKey theme = ThemeController::notifier().value();
  QString id;
  if (folder->isEmpty()) {
    id = repo::newId();
    co_await Repo::createDoc(id, kind);
  } else {
    id = co_await Repo::createDocInFolder(kind, *folder);
  }
  // Runs even if the consumer has gone, so a new document does not miss its defaults. The lambda
  // captures by value because it may run after this function has moved on.
  co_await Repo::housekeeping([id, kind, theme] { return neighbours().seedNewDocDefaults(id, kind, theme); });
  if (!self) co_return;
  // Reported before the document opens, so the view behind it can already show the new tile.
  if (onChanged_) onChanged_();
  if (!folder->isEmpty()) {
    OpenDocRequest openFolder;
    openFolder.doc = {*folder, doc_kinds::kFolder, Repo::docTitleOf(*folder)};
    openFolder.theme = theme;
    openFolder.folderTrail = trailOf(*folder);
    openFolder.instant = true;
    // The folder lies beneath the document, so that closing it leaves the user there.
    auto whenClosed = [](QPointer<LaunchRequestConsumer> consumer, QCoro::Task<> opened) -> QCoro::Task<> {
      co_await std::move(opened);
      if (consumer && consumer->onChanged_) consumer->onChanged_();
    };
    // Launched rather than awaited: the folder's task ends only when the folder closes, which
    // would hold back the new document meant to lie on top of it.
    uncaught::launch(whenClosed(self, neighbours().openDoc(this, openFolder)));
  }
  OpenDocRequest openNew;
  openNew.doc = {id, kind, QString()};
  openNew.theme = theme;
  openNew.folderTrail = trailOf(id);
  openNew.justCreated = true;
  co_await neighbours().openDoc(this, openNew);
  if (self && onChanged_) onChanged_();
}

QCoro::Task<> LaunchRequestConsumer::configure(LaunchRequest request) {
  // An absent or zero widget id refers to no widget, so there is nothing to configure.
  if (!request.widgetId || *request.widgetId == 0) co_return;
  // Every type other than "quick", including a missing one, is treated as the tiles widget.
  if (request.widgetType == u"quick")
    co_await neighbours().configureQuickWidget(this, *request.widgetId);
  else
    co_await neighbours().configureTilesWidget(this, *request.widgetId);
}

// ---- toasts and the cover ----

void LaunchRequestConsumer::toast(const QString& text) { app_toast::show(this, text); }

void LaunchRequestConsumer::pdfFailed(const QString& text) {
  // The cover goes first, so the toast appears over the page the user returns to.
  hidePdfCover();
  toast(text);
}

void LaunchRequestConsumer::showPdfCover() {
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  // Without a navigator cover_ stays null, and a later request can try again.
  if (!navigator) return;
  auto route = std::make_unique<ui::PageRoute>([] { return new PdfCover; });
  // The navigator takes ownership of the route; this pointer is kept to recognise it.
  ui::Route* raw = route.get();
  QPointer<LaunchRequestConsumer> self(this);
  route->discarded().then([self, raw](const QVariant&) {
    // Clears cover_ only if it still refers to this route, so the late end of an old cover does
    // not make the consumer forget a newer one.
    if (self && self->cover_ == raw) self->cover_ = nullptr;
  });
  cover_ = raw;
  navigator->push(std::move(route));
}

void LaunchRequestConsumer::hidePdfCover() {
  // Emptied before the removal, so the discarded callback finds no match and a second call does
  // nothing.
  ui::Route* cover = std::exchange(cover_, nullptr);
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  if (!cover || !navigator) return;
  // Only while it is still on the stack; a route that left is not touched.
  for (const auto& route : navigator->routes()) {
    // The pointer is compared but not followed until it is found among the navigator's routes,
    // since a route that has left may already be destroyed.
    if (route.get() != cover) continue;
    navigator->remove(*cover);
    return;
  }
}

namespace {
// Registers the reset during static initialisation; the constant exists only for that side effect,
// hence maybe_unused.
[[maybe_unused]] const bool joinedLaunchRequestConsumerResets =
    ServiceResets::join("LaunchRequestConsumer", &LaunchRequestConsumer::resetForTests);
}  // namespace
