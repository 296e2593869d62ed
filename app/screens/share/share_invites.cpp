// The tile's collaborator strip, the merge approval card, and the dialogs
// with which the user answers invitations: "Shared with you", "Add to" and
// "You already have this".
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/glass.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/share/share_chrome.h"
#include "screens/share/share_text.h"
#include "screens/share/share_widgets.h"
#include "share/share_client.h"
#include "ui/overlay.h"
#include "ui/popups.h"
#include "ui/route.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace share_ui {

namespace {

constexpr double kStripAvatar = 18;
constexpr double kStripGap = 3;
constexpr double kStripMargin = 4;

// Does nothing when the context is null or has no messenger. Callers reach this after awaited work
// and pass a QPointer, which reads as null once its widget is gone, so a result that arrives late
// is dropped quietly. A shown toast stays for 4 seconds.
void toastIn(QWidget* context, const QString& text) {
  ui::ToastMessenger* messenger = context ? ui::ToastMessenger::maybeOf(context) : nullptr;
  if (!messenger) return;
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.durationMs = 4000;
  messenger->showToast(glass::promoteCriticalToast(toast), context);
}

QString quoted(const QString& text) { return u'"' + text + u'"'; }

}  // namespace

int pendingInboxCount() { return ShareStore::pendingInboxCount(); }

// The revision number is dropped on the way. A listener learns only that something changed and has
// to read the store again itself.
Subscription listenShares(std::function<void()> listener) {
  return ShareStore::revision.listen([listener = std::move(listener)](const int&) { listener(); });
}

// ---- tile collaborator row ----

TileCollaboratorRow::TileCollaboratorRow(QList<Collaborator> members, QWidget* parent) : View(parent) {
  // Mouse events pass through the strip to the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The address from myEmail() is already in lower case, so only the member's side is lowered
  // before the comparison. Without an account it is empty, and the filter then removes just the
  // pending members.
  const QString me = myEmail();
  for (const Collaborator& member : members)
    if (!member.pending && member.email.toLower() != me) others_.append(member);
}

// This count and the next come from the last layout pass, not from a fresh fit, so they lag behind
// a size change until layoutChildren() has run.
int TileCollaboratorRow::avatarsShown() const { return int(avatars_.size()); }
int TileCollaboratorRow::moreCount() const { return more_; }

// The width of the painted strip, with the "+" chip counted as one more item; 0 means there is no
// strip at all. Two avatars and a chip make 3 items: 2 * 4 + 3 * 18 + 2 * 3 = 68. Layout and
// painting both call this, which keeps the backdrop and the avatars aligned.
int TileCollaboratorRow::widthFor(double available) const {
  const StripFit fit = tileStripFit(available, int(others_.size()));
  const int items = fit.avatars + (fit.more > 0 ? 1 : 0);
  if (items == 0) return 0;
  return int(std::ceil(2 * kStripMargin + items * kStripAvatar + (items - 1) * kStripGap));
}

void TileCollaboratorRow::layoutChildren() {
  const StripFit fit = tileStripFit(width(), int(others_.size()));
  // The members are fixed after construction and avatars are taken from the front of the list, so
  // an equal count means the same people and the widgets can stay. The fit must never ask for more
  // avatars than there are members, because the loop indexes the list by it.
  if (int(avatars_.size()) != fit.avatars) {
    for (CollaboratorAvatar* avatar : avatars_) delete avatar;
    avatars_.clear();
    for (int i = 0; i < fit.avatars; ++i) {
      auto* avatar = new CollaboratorAvatar(others_[i], kStripAvatar / 2, this);
      avatar->show();
      avatars_.push_back(avatar);
    }
  }
  more_ = fit.more;
  const int used = widthFor(width());
  // The strip hugs the right edge. At width 200 with 68 used, avatars start at 136 and 157, and
  // the slot at 178 stays free for the chip, which paintEvent() places from the right edge.
  double x = width() - used + kStripMargin;
  for (CollaboratorAvatar* avatar : avatars_) {
    avatar->setGeometry(int(std::lround(x)), int((height() - kStripAvatar) / 2), int(kStripAvatar),
                        int(kStripAvatar));
    x += kStripAvatar + kStripGap;
  }
  update();
}

// Draws only the dark backdrop and the chip. The avatars are child widgets, so Qt paints them
// afterwards, on top of the backdrop.
void TileCollaboratorRow::paintEvent(QPaintEvent*) {
  const int used = widthFor(width());
  if (used == 0) return;
  const ui::ColorRoles& c = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF strip(width() - used, 0, used, height());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 71));
  p.drawRoundedRect(strip, 12, 12);
  if (more_ > 0) {
    const double x = strip.right() - kStripMargin - kStripAvatar;
    const QRectF chip(x, (height() - 18) / 2.0, kStripAvatar, 18);
    p.setBrush(ui::withAlpha(c.primary, 0.85));
    p.drawRoundedRect(chip, 9, 9);
    p.setPen(c.onPrimary);
    p.setFont(ui::fontOf(this, 10, 700));
    p.drawText(chip, Qt::AlignCenter, u'+' + QString::number(more_));
  }
}

// ---- merge approval card ----

MergeApprovalCard::MergeApprovalCard(ShareInfo share, MergeReq request, QWidget* parent)
    : View(parent), share_(std::move(share)), request_(std::move(request)) {
  auto* decline =
      new ActionButton(QStringLiteral("Decline"), std::nullopt, ActionButton::Look::text, Ink::error, this);
  auto* merge = new ActionButton(QStringLiteral("Merge their changes"), std::nullopt,
                                 ActionButton::Look::tonal, Ink::primary, this);
  // The buttons capture copies of these two strings and not the card, since the card may be
  // removed while the request is still running.
  const QString root = share_.docId;
  const QString email = request_.email;
  // Both run without waiting; the card goes once the refreshed share no longer lists the request.
  const auto resolve = [root, email](bool approve) {
    // The coroutine is a lambda without captures that takes its data by value. Parameters are
    // copied into the coroutine's own frame, while captures would live in the lambda object, which
    // is gone soon after the first suspension.
    auto task = [](QString doc, QString requester, bool yes) -> QCoro::Task<> {
      try {
        // A failure ends here without a message. Nothing in this handler removes the card, so its
        // buttons stay for another try.
        co_await ShareSync::resolveMerge(doc, requester, yes);
      } catch (...) {
      }
    };
    uncaught::launch(task(root, email, approve));
  };
  decline->onPressed = [resolve] { resolve(false); };
  merge->onPressed = [resolve] { resolve(true); };
  decline_ = decline;
  merge_ = merge;
}

QString MergeApprovalCard::text() const {
  return request_.email + QStringLiteral(" asks to merge their earlier changes into ") +
         quoted(titleOf(share_.docId));
}

// Empty when the request lists no documents; measuring and painting then both leave out the second
// text and its 4 px gap.
QString MergeApprovalCard::changedText() const {
  return request_.docs.isEmpty() ? QString() : changedLine(request_.docs);
}

int MergeApprovalCard::heightForWidth(int width) const {
  const QFontMetricsF m(ui::fontOf(this, 13, 600));
  double h = 12 + m.boundingRect(QRectF(0, 0, width - 60, 10000), Qt::TextWordWrap, text()).height();
  if (!request_.docs.isEmpty())
    h += 4 + QFontMetricsF(ui::fontOf(this, 12))
                 .boundingRect(QRectF(0, 0, width - 60, 10000), Qt::TextWordWrap, changedText())
                 .height();
  return int(std::ceil(h + 8 + 36 + 10));
}

// The buttons hang from the bottom right corner, with the merge button outermost. The 46 is the
// button height of 36 plus the bottom margin of 10 that heightForWidth() counts in.
void MergeApprovalCard::layoutChildren() {
  const int m = merge_->sizeHint().width();
  const int d = decline_->sizeHint().width();
  merge_->setGeometry(width() - 10 - m, height() - 46, m, 36);
  decline_->setGeometry(merge_->x() - 8 - d, height() - 46, d, 36);
}

void MergeApprovalCard::paintEvent(QPaintEvent*) {
  const ui::ColorRoles& c = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(c.tertiaryContainer, 0.45));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  icons::paint(p, icons::merge, QRectF(12, 12, 18, 18), c.onSurface);
  p.setPen(c.onSurface);
  p.setFont(ui::fontOf(this, 13, 600));
  const QRectF textBox(40, 12, width() - 52, height());
  // Finds where the wrapped first text really ends, so that the list of changed documents can
  // start 4 px below it.
  const QRectF used = p.boundingRect(textBox, Qt::TextWordWrap, text());
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
  if (!request_.docs.isEmpty()) {
    p.setPen(inkColour(this, Ink::muted));
    p.setFont(ui::fontOf(this, 12));
    p.drawText(QRectF(40, used.bottom() + 4, width() - 52, height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, changedText());
  }
}

// ---- invites dialog ----

namespace {

// One invitation with its Decline and Accept buttons. The row never removes itself: InvitesCard
// rebuilds its list when the store changes, and that can happen while an answer is still being
// worked on.
class InviteRow : public ui::View {
 public:
  InviteRow(ShareInvite invite, QWidget* toastContext, FolderPicker pickFolder)
      : invite_(std::move(invite)), toastContext_(toastContext), pickFolder_(std::move(pickFolder)) {
    // The invitation holds the sender as loose fields; they are put into a Collaborator so that
    // the avatar widget can show the picture or the initial.
    Collaborator sender;
    sender.email = invite_.fromEmail;
    sender.name = invite_.fromName;
    sender.photo = invite_.fromPhoto;
    avatar_ = new CollaboratorAvatar(sender, 16, this);
    const QString title = invite_.title.isEmpty() ? doc_kinds::kUntitled : invite_.title;
    line_ = new RunsLine(
        {{(invite_.fromName.isEmpty() ? invite_.fromEmail : invite_.fromName) + QStringLiteral(" shared "),
          false},
         {quoted(title), true}},
        13.5, 2, this);
    const ui::ColorRoles& c = ui::Theme::of(this).colors;
    kind_ = new IconTile(icons::ofKind(invite_.kind), 16, Qt::transparent, c.onSurfaceVariant, 0, this);
    role_ = new TextLine(
        invite_.role == ShareRole::editor ? QStringLiteral("You can edit") : QStringLiteral("View only"), 12,
        400, Ink::muted, this);
    decline_ = new ActionButton(QStringLiteral("Decline"), std::nullopt, ActionButton::Look::text,
                                Ink::primary, this);
    accept_ = new ActionButton(QStringLiteral("Accept"), std::nullopt, ActionButton::Look::tonal,
                               Ink::primary, this);
    // These replace the plain label that ActionButton sets as accessible name. Every row shows the
    // same two words, so the share id is what tells the buttons of different rows apart.
    decline_->setAccessibleName(QStringLiteral("Decline ") + invite_.shareId);
    accept_->setAccessibleName(QStringLiteral("Accept ") + invite_.shareId);
    const ShareInvite inv = invite_;
    decline_->onPressed = [inv] {
      auto task = [](ShareInvite invite) -> QCoro::Task<> {
        try {
          co_await ShareSync::declineInvite(invite);
        } catch (...) {
          // The invitation stays listed.
        }
      };
      uncaught::launch(task(inv));
    };
    // The coroutine receives a guarded pointer to the row and copies of the rest, so nothing in it
    // depends on the row after the first suspension.
    accept_->onPressed = [this] { uncaught::launch(accept(guard(), invite_, toastContext_, pickFolder_)); };
  }
  bool hasHeightForWidth() const override { return true; }
  // Below a top margin of 10 comes the taller of the avatar (32) and the sentence with the role
  // line under it (22 more), then 46 for the buttons. A sentence 19 px high gives 10 + 41 + 46 =
  // 97: the role line ends at 50 and the buttons start at 55. The sentence has to be measured at
  // the same width here and in layoutChildren().
  int heightForWidth(int width) const override {
    return 10 + std::max(32, line_->heightForWidth(width - 52) + 22) + 40 + 6;
  }
  QString text() const { return line_->text() + u'\n' + role_->text(); }

 protected:
  void layoutChildren() override {
    avatar_->setGeometry(0, 10, 32, 32);
    const int h = line_->heightForWidth(width() - 52);
    line_->setGeometry(44, 10, width() - 44, h);
    kind_->setGeometry(44, 14 + h, 16, 16);
    role_->setGeometry(66, 13 + h, width() - 66, 18);
    const int a = accept_->sizeHint().width();
    const int d = decline_->sizeHint().width();
    accept_->setGeometry(width() - a, height() - 42, a, 36);
    decline_->setGeometry(accept_->x() - 8 - d, height() - 42, d, 36);
  }

 private:
  // Asks about a changed local copy, then for a place, and only then accepts, so cancelling either
  // question leaves the invitation untouched. It is static because the row may be destroyed at
  // each co_await; after one, the row is only reached through its guarded pointer.
  static QCoro::Task<> accept(QPointer<View> row, ShareInvite invite, QPointer<QWidget> toastContext,
                              FolderPicker pickFolder) {
    const QString title = invite.title.isEmpty() ? doc_kinds::kUntitled : invite.title;
    if (!row) co_return;
    QString choice;
    // Without a changed local copy no question is asked and the choice stays empty, which counts
    // as not merging further down.
    if (Repo::hasDivergentLocalCopy(invite.docId)) {
      auto asking = askDivergenceChoice(row, {title});
      const std::optional<QString> answer = co_await std::move(asking);
      if (!answer) co_return;
      choice = *answer;
    }
    // A refresh of the invitations rebuilds the list while a question is open, and so
    // removes this row; the answer given stands, and the next question comes over the window.
    QWidget* asker = row ? row.data() : toastContext.data();
    if (!asker) co_return;
    auto picking = pickPlacement(asker, pickFolder);
    const std::optional<QString> placement = co_await std::move(picking);
    if (!placement) co_return;
    // Shared between this coroutine and the callback below, because the answer can still change
    // during the accept. Someone who chose "separate" here may pick "merge" for the share's other
    // documents, and the final toast then has to mention the owner's approval.
    const auto merged = std::make_shared<bool>(choice == u"merge");
    // The meaning of nullopt changes here. In placement it means cancelled, which the check above
    // has already handled; in into it stands for the home screen, which pickPlacement() reports as
    // an empty string.
    const std::optional<QString> into = placement->isEmpty() ? std::nullopt : placement;
    // Accepting rebuilds the list and so removes the row; the question about the
    // share's other documents is then asked over the dialog it was in.
    const Repo::DivergenceAsk ask = [row, toastContext, merged](QStringList titles) {
      return askAboutLocalCopies(row ? row.data() : toastContext.data(), merged, std::move(titles));
    };
    try {
      auto accepting = Repo::acceptShareInvite(invite, choice, into, ask);
      co_await std::move(accepting);
    } catch (...) {
      toastIn(toastContext, QStringLiteral("Could not accept the invite — try again."));
      co_return;
    }
    toastIn(toastContext,
            quoted(title) + (*merged ? QStringLiteral(" added — the owner was asked to approve merging "
                                                      "your changes")
                                     : QStringLiteral(" added")));
  }
  // The accept is already under way when this question comes, so there is no cancelling any more:
  // a dismissed dialog or a vanished context counts as "separate". The flag is only ever raised,
  // so a "separate" here does not undo an earlier "merge".
  static QCoro::Task<std::optional<QString>> askAboutLocalCopies(QPointer<QWidget> context,
                                                                 std::shared_ptr<bool> merged,
                                                                 QStringList titles) {
    if (!context) co_return QStringLiteral("separate");
    auto asking = askDivergenceChoice(context, titles);
    const std::optional<QString> answer = co_await std::move(asking);
    if (answer == u"merge") *merged = true;
    co_return answer.value_or(QStringLiteral("separate"));
  }

  ShareInvite invite_;
  QPointer<QWidget> toastContext_;
  FolderPicker pickFolder_;
  CollaboratorAvatar* avatar_;
  RunsLine* line_;
  IconTile* kind_;
  TextLine* role_;
  ActionButton* decline_;
  ActionButton* accept_;
};

// Lists merge requests waiting for the user's approval first and invitations after them, and
// builds the whole list anew on each change of the store.
class InvitesCard : public ui::PopupCard {
 public:
  InvitesCard(QWidget* toastContext, FolderPicker pickFolder)
      : toastContext_(toastContext), pickFolder_(std::move(pickFolder)) {
    setObjectName(QStringLiteral("shareInvites"));
    title_ = new TextLine(QStringLiteral("Shared with you"), 18, 600, Ink::normal, this);
    icon_ = new IconTile(icons::inbox, 22, Qt::transparent, ui::Theme::of(this).colors.onSurface, 0, this);
    scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
    body_ = new Column;
    scroll_->setContent(body_);
    done_ =
        new ActionButton(QStringLiteral("Done"), std::nullopt, ActionButton::Look::text, Ink::primary, this);
    done_->onPressed = [this] { close(); };
    // The rebuild is queued, so rows are not torn down while the store is still calling its
    // listeners. With the card as context object, Qt drops the queued call if the card is
    // destroyed first.
    keep(ShareStore::revision.listen([this](const int&) {
      QMetaObject::invokeMethod(
          this, [this] { rebuild(); }, Qt::QueuedConnection);
    }));
    rebuild();
  }
  // The content is 420 wide with 24 px on either side. A body of 200 gives a height of 324; one of
  // 600 would give 724 and is held at 640, where the list scrolls.
  QSize sizeHint() const override { return {420 + 48, std::min(640, 64 + body_->heightForWidth(420) + 60)}; }
  void rebuild() {
    body_->clear();
    const auto approvals = ShareStore::pendingMergeApprovals();
    const auto invites = ShareStore::invites.value();
    if (approvals.isEmpty() && invites.isEmpty()) {
      body_->add(new TextLine(QStringLiteral("No pending invites."), 13.5, 400, Ink::muted));
    }
    // The gap is 0 for the first item of the list and separates the later ones, whichever of the
    // two kinds comes first.
    for (const ShareStore::Approval& approval : approvals)
      body_->add(new MergeApprovalCard(approval.share, approval.req), body_->items().empty() ? 0 : 8);
    for (const ShareInvite& invite : invites)
      body_->add(new InviteRow(invite, toastContext_, pickFolder_), body_->items().empty() ? 0 : 4);
    place();
  }
  // Centres the card and keeps at least 24 px free on each side of the window: in a window of 400
  // by 600 it gets at most 352 by 552. It returns early while the card has no parent, as in the
  // rebuild run by the constructor.
  void place() {
    QWidget* window = parentWidget();
    if (!window) return;
    const QSize size = sizeHint().boundedTo(window->size() - QSize(48, 48));
    setGeometry(QRect(window->rect().center() - QPoint(size.width() / 2, size.height() / 2), size));
    // Qt sends no resize event when the geometry stays the same, yet the rows may have changed, so
    // the layout is requested explicitly.
    requestLayout();
  }

 protected:
  void layoutChildren() override {
    icon_->setGeometry(24, 22, 22, 22);
    title_->setGeometry(54, 20, width() - 78, 26);
    const int bottom = height() - 56;
    scroll_->setGeometry(24, 60, width() - 48, std::max(0, bottom - 60));
    // The body gets its full height even when that exceeds the scroll view, which shows a part of
    // it.
    body_->resize(width() - 48, body_->heightForWidth(width() - 48));
    const int w = done_->sizeHint().width();
    done_->setGeometry(width() - 16 - w, height() - 48, w, 36);
  }

 private:
  QPointer<QWidget> toastContext_;
  FolderPicker pickFolder_;
  TextLine* title_;
  IconTile* icon_;
  ui::ScrollView* scroll_;
  Column* body_;
  ActionButton* done_;
};

}  // namespace

QCoro::Task<> showShareInvitesDialog(QWidget* context, FolderPicker pickFolder) {
  if (!context) co_return;
  auto* card = new InvitesCard(context, std::move(pickFolder));
  const ui::RouteFuture closed = ui::openModalCard(context, card);
  // The card can only be placed once it has a parent window, so this follows the opening.
  card->place();
  co_await closed;
}

// Gives nullopt when the user cancels, an empty string for the home screen, and otherwise what the
// folder picker returned. Callers must keep the first two apart.
QCoro::Task<std::optional<QString>> pickPlacement(QWidget* context, FolderPicker pickFolder) {
  if (!context) co_return std::nullopt;
  QPointer<QWidget> asking(context);
  const QStringList options{QStringLiteral("Home screen"), QStringLiteral("Choose a folder…")};
  const ui::RouteFuture chosen = ui::showDialog(context, QStringLiteral("Add to"), QString(), options);
  const QVariant answer = co_await chosen;
  if (!answer.isValid()) co_return std::nullopt;
  // The answer is the index into options, so the order of that list decides what 0 means.
  if (answer.toInt() == 0) co_return QString();
  // The widget may have gone while the dialog was open. Without it, or without a picker to call,
  // choosing a folder counts as cancelled.
  if (!asking || !pickFolder) co_return std::nullopt;
  auto picking = pickFolder(asking);
  const std::optional<QString> folder = co_await std::move(picking);
  if (!asking) co_return std::nullopt;
  co_return folder;
}

// One title reads: A copy of "Plan" is already in your app. Six titles read: 6 of these files (a,
// b, c, d, …) are already in your app. Up to four titles are listed in full, without the ellipsis.
QString divergenceText(const QStringList& titles) {
  QString lead;
  if (titles.size() == 1) {
    lead = QStringLiteral("A copy of ") + quoted(titles.first()) + QStringLiteral(" is");
  } else {
    lead = QString::number(titles.size()) + QStringLiteral(" of these files (") +
           titles.mid(0, 4).join(QStringLiteral(", ")) +
           (titles.size() >= 5 ? QStringLiteral(", …") : QString()) + QStringLiteral(") are");
  }
  return lead +
         QStringLiteral(
             " already in your app — from an earlier share — with changes of their own (edits, added files, "
             "or a new name).");
}

// Returns "merge", "separate", or nullopt when the user cancels or closes the dialog. Other code
// compares against these exact words, so they must not change on one side alone.
QCoro::Task<std::optional<QString>> askDivergenceChoice(QWidget* context, QStringList titles) {
  if (!context) co_return std::nullopt;
  const QString text = divergenceText(titles) +
                       QStringLiteral(
                           "\n\nKeep it as a separate copy, or ask the owner to merge your changes into the "
                           "shared version? Merging only happens after the owner reviews and approves it.");
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Ask to merge"),
                            QStringLiteral("Keep separate copy")};
  const ui::RouteFuture asked =
      ui::showDialog(context, QStringLiteral("You already have this"), text, actions);
  const QVariant answer = co_await asked;
  // The invalid answer of a dismissed dialog must be caught along with index 0, Cancel. After
  // that, 1 is the merge request and what remains is the separate copy, in the order of actions.
  if (!answer.isValid() || answer.toInt() == 0) co_return std::nullopt;
  co_return answer.toInt() == 1 ? QStringLiteral("merge") : QStringLiteral("separate");
}

}  // namespace share_ui
