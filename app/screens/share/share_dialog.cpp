/*
 * Shows a modal card in which one document is shared: who has access, invitations, and whether a
 * link opens it. showShareDialog builds the card, opens it, sizes it and waits until it closes.
 * Share data is read from ShareStore, ShareSync and Repo; a change there queues a rebuild that
 * makes the body anew but keeps the one invite box with its text. Choices that change the share go
 * through _run, which marks the dialog busy, awaits the call, stores an error text and queues
 * another rebuild. Coroutines hold the dialog by QPointer and test it after waiting, since it may
 * be closed meanwhile.
 */
#include "screens/share/share_dialog.h"

#include <QtGui/QClipboard>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/glass.h"
#include "kit/suggestion_panel.h"
#include "repo/repo_docs.h"
#include "repo/repo_share_ops.h"
#include "repo/repo_sync.h"
#include "screens/share/share_text.h"
#include "screens/share/share_widgets.h"
#include "share/share_client.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace share_ui {

namespace {

// How long the suggestion panel stays up once the address field has lost focus or an action has
// begun. If the field is focused and idle again within this time, _syncPeople drops the timer and
// the panel does not go away.
constexpr qint64 kHideDelayMs = 350;
const QString kTick = QStringLiteral("✓  ");

QString roleLabel(ShareRole role) {
  switch (role) {
    case ShareRole::owner:
      return QStringLiteral("Owner");
    case ShareRole::editor:
      return QStringLiteral("Can edit");
    case ShareRole::viewer:
      return QStringLiteral("Can view");
  }
  return {};
}

// The tick is part of the text: ticked("Can edit", true) gives "✓  Can edit", and false gives the
// label unchanged. Menu answers are read by position, so the prefix never reaches the code that
// acts on them.
QString ticked(const QString& label, bool current) { return current ? kTick + label : label; }

// The tasks the actions run; free functions so that no lambda frame must outlive its call.
QCoro::Task<> inviteTask(QPointer<ShareDialog> self, QString doc, QString address, ShareRole role) {
  // The invite waits for shareDoc. If either call throws, the lines after it are skipped, so the
  // typed address stays in the field for another try.
  co_await Repo::shareDoc(doc);
  co_await ShareSync::invite(doc, address, role);
  if (self && self->inviteField()) self->inviteField()->clear();
}

// Carries the outcome of linkModeTask past _run, which returns nothing and turns exceptions into
// an error text. The separate flag is needed because an empty link is also a valid result of a
// call that succeeded.
struct LinkResult {
  bool done = false;
  std::optional<QString> link;
};

QCoro::Task<> linkModeTask(QString doc, QString mode, std::shared_ptr<LinkResult> result) {
  co_await Repo::shareDoc(doc);
  result->link = co_await Repo::setShareLinkMode(doc, mode);
  // Set last, so an exception in either call above leaves it false and the dialog keeps the link
  // it had.
  result->done = true;
}

}  // namespace

// ---- header ----

class DialogHeader : public ui::View {
 public:
  explicit DialogHeader(QWidget* parent) : View(parent) {
    tile_ = new IconTile(icons::note, 40, QColor(), QColor(), 12, this);
    title_ = new TextLine({}, 15.5, 600, Ink::normal, this);
    status_ = new TextLine({}, 12.5, 400, Ink::muted, this);
    close_ = new IconButton(icons::close, QStringLiteral("Close"), this);
  }
  void set(char16_t icon, const QString& title, const QString& status, bool dot) {
    const ui::ColorRoles& c = ui::Theme::of(this).colors;
    // The tile gets its icon and colours when it is built, so a change means a new tile. Qt keeps
    // a child hidden if it is added to a parent that is already visible, hence the show() below.
    delete tile_;
    tile_ = new IconTile(icon, 40, c.primaryContainer, c.onPrimaryContainer, 12, this);
    tile_->show();
    title_->setText(title);
    status_->setText(status);
    dot_ = dot;
    // Turning the dot on or off shifts the status text, so a repaint alone would not do.
    requestLayout();
    update();
  }
  IconButton* closeButton() const { return close_; }
  TextLine* title() const { return title_; }
  TextLine* status() const { return status_; }
  bool dot() const { return dot_; }
  // Set by ShareDialog::place(): 16 in the compact form, 24 otherwise.
  double margin = 24;

 protected:
  // Positions are worked out from both edges inwards. With width 560 and margin 24 the close
  // button sits at 504, 8 pixels into the margin, the text starts at 76 and gets 504 - 8 - 76 =
  // 420. With the dot on, the status line starts at 88 and has 408.
  void layoutChildren() override {
    const int m = int(margin);
    tile_->setGeometry(m, (height() - 40) / 2, 40, 40);
    close_->setGeometry(width() - m - 40 + 8, (height() - 40) / 2, 40, 40);
    const int x = m + 52;
    const int w = std::max(0, close_->x() - 8 - x);
    title_->setGeometry(x, height() / 2 - 21, w, 22);
    const int dotRoom = dot_ ? 12 : 0;
    status_->setGeometry(x + dotRoom, height() / 2 + 2, std::max(0, w - dotRoom), 18);
  }
  void paintEvent(QPaintEvent*) override {
    if (!dot_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPresenceGreen);
    // The dot sits in the 12 pixels that layoutChildren keeps free. With the status line at 88 its
    // centre is at 80, so it covers 76.5 to 83.5 and touches neither the text nor the margin.
    p.drawEllipse(QPointF(status_->x() - 8, status_->geometry().center().y() + 0.5), 3.5, 3.5);
  }

 private:
  IconTile* tile_;
  TextLine* title_;
  TextLine* status_;
  IconButton* close_;
  bool dot_ = false;
};

// ---- footer ----

class DialogFooter : public ui::View {
 public:
  explicit DialogFooter(QWidget* parent) : View(parent) {
    done_ = new ActionButton(QStringLiteral("Done"), std::nullopt, ActionButton::Look::filled, Ink::onPrimary,
                             this);
  }
  // The left button: "Stop sharing", "Leave" or none.
  void setLeft(ActionButton* left) {
    // The footer owns the button: the previous one is deleted here and the new one becomes a
    // child. Null leaves the left side empty.
    delete left_;
    left_ = left;
    if (left_) {
      left_->setParent(this);
      left_->show();
    }
    requestLayout();
  }
  ActionButton* done() const { return done_; }
  double margin = 24;

 protected:
  void layoutChildren() override {
    // "Done" is at least 96 wide and ends at the margin. The left button starts 8 pixels inside
    // the margin, at 16 when the margin is 24.
    const QSize d = done_->sizeHint().expandedTo(QSize(96, 0));
    done_->setGeometry(width() - int(margin) - d.width(), (height() - 44) / 2, d.width(), 44);
    if (left_) {
      const QSize s = left_->sizeHint();
      left_->setGeometry(int(margin) - 8, (height() - s.height()) / 2, s.width(), s.height());
    }
  }

 private:
  ActionButton* done_;
  ActionButton* left_ = nullptr;
};

// ---- invite box ----

// The field box: a person-add icon and the one-line address field, framed by focus.
class FieldBox : public ui::View {
 public:
  explicit FieldBox(QWidget* parent) : View(parent), editor_(new QLineEdit(this)) {
    editor_->setFrame(false);
    editor_->setPlaceholderText(QStringLiteral("Add people by Gmail address"));
    editor_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    editor_->setAccessibleName(QStringLiteral("Add people by Gmail address"));
    editor_->setFont(ui::fontOf(this, 14));
    ui::styleEditor(editor_, this);
  }
  QLineEdit* editor() const { return editor_; }
  // Written by ShareDialog::eventFilter, which then calls update(); setting it does not repaint by
  // itself.
  bool focused = false;

 protected:
  // The editor leaves 40 pixels on the left for the icon and 12 on the right, 52 together.
  void layoutChildren() override { editor_->setGeometry(40, 4, std::max(0, width() - 52), height() - 8); }
  void paintEvent(QPaintEvent*) override {
    const ui::ColorRoles& c = ui::Theme::of(this).colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = focused ? 1.6 : 1.0;
    p.setPen(QPen(focused ? c.primary : ui::withAlpha(c.outline, 0.6), w));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on the path, so the rectangle is pulled in by half its width, 0.8 for the
    // focused 1.6, to keep the whole stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
    icons::paint(p, icons::personAdd, QRectF(12, (height() - 18) / 2.0, 18, 18), inkColour(this, Ink::muted));
  }

 private:
  QLineEdit* editor_;
};

// The row with address field, access choice and "Invite" button. It starts without a parent
// because the dialog moves it into a fresh section on each build, which keeps the typed text
// across rebuilds.
class InviteBox : public ui::View {
 public:
  explicit InviteBox(ShareDialog* dialog) : View(nullptr), dialog_(dialog) {
    field_ = new FieldBox(this);
    invite_ = new ActionButton(QStringLiteral("Invite"), std::nullopt, ActionButton::Look::filled,
                               Ink::onPrimary, this);
    invite_->onPressed = [dialog] { dialog->_invite(); };
    QObject::connect(field_->editor(), &QLineEdit::returnPressed, this, [dialog] { dialog->_invite(); });
    // Has to come after field_ and invite_ are set: syncRole() ends in setBusy(), which uses both
    // of them as well as the new label.
    syncRole();
  }
  FieldBox* field() const { return field_; }
  DropLabel* role() const { return role_; }
  ActionButton* invite() const { return invite_; }
  // Replaces the access label with one that matches the dialog's inviteRole_. It runs at
  // construction and again from _chooseInviteRole.
  void syncRole() {
    delete role_;
    const bool edit = dialog_->inviteRole_ == ShareRole::editor;
    role_ = new DropLabel(edit ? QStringLiteral("Can edit") : QStringLiteral("Can view"), std::nullopt,
                          edit ? icons::pen : icons::visible, this);
    role_->setBoxed(true);
    role_->setAccessibleName(QStringLiteral("Choose access"));
    role_->setToolTip(QStringLiteral("Choose access"));
    role_->show();
    // The label can be replaced and the dialog closed while a menu is open, so the label is held
    // by QPointer here and the dialog by another one for the answer.
    QPointer<DropLabel> anchor(role_);
    ShareDialog* dialog = dialog_;
    role_->onPressed = [dialog, anchor] {
      if (!anchor) return;
      const bool current = dialog->inviteRole() == ShareRole::editor;
      QPointer<ShareDialog> live(dialog);
      ui::showMenu(
          anchor, {ticked(QStringLiteral("Can edit"), current), ticked(QStringLiteral("Can view"), !current)})
          .then([live](const QVariant& chosen) {
            // An invalid answer means that nothing was chosen. Otherwise it is the position in the
            // list above: 0 is edit, anything else view.
            if (!live || !chosen.isValid()) return;
            live->_chooseInviteRole(chosen.toInt() == 0 ? ShareRole::editor : ShareRole::viewer);
          });
    };
    // Carries the current busy state over to the new label, which would otherwise accept presses
    // during an action.
    setBusy(busy_);
    requestLayout();
  }
  void setBusy(bool busy) {
    busy_ = busy;
    // Read-only rather than disabled, because Qt takes the focus away from a widget that gets
    // disabled.
    field_->editor()->setReadOnly(busy);
    role_->setEnabled(!busy);
    invite_->setEnabled(!busy);
  }
  bool compact = false;
  bool hasHeightForWidth() const override { return true; }
  // Compact puts the field on its own row, 48 + 10 + 48 = 106 high; the second row therefore
  // starts at 58 in layoutChildren. place() must set the flag before it measures the body.
  int heightForWidth(int) const override { return compact ? 48 + 10 + 48 : 48; }

 protected:
  void layoutChildren() override {
    const int roleWidth = std::max(120, role_->sizeHint().width());
    const int inviteWidth = std::max(88, invite_->sizeHint().width());
    if (compact) {
      field_->setGeometry(0, 0, width(), 48);
      role_->setGeometry(0, 58, roleWidth, 48);
      invite_->setGeometry(width() - inviteWidth, 58, inviteWidth, 48);
    } else {
      // Laid out from the right, so the field takes what is left. With width 480, a button of 88
      // and a label of 120, they start at 392 and 264, and the field gets 256.
      invite_->setGeometry(width() - inviteWidth, 0, inviteWidth, 48);
      role_->setGeometry(invite_->x() - 8 - roleWidth, 0, roleWidth, 48);
      field_->setGeometry(0, 0, std::max(0, role_->x() - 8), 48);
    }
  }

 private:
  ShareDialog* dialog_;
  FieldBox* field_;
  DropLabel* role_ = nullptr;
  ActionButton* invite_;
  bool busy_ = false;
};

// ---- opening ----

QCoro::Task<> showShareDialog(QWidget* context, QString docId) {
  if (!context) co_return;
  auto* dialog = new ShareDialog(docId, context);
  const ui::RouteFuture closed = ui::openModalCard(context, dialog);
  // The constructor already ran place(), but the card had no parent then and measured itself. This
  // call sizes it again now that it has been opened.
  dialog->place();
  // The task ends when the card has been closed, so a caller can await the whole visit.
  co_await closed;
}

// Builds the fixed frame once. rebuild() fills the header, footer, body and invite box, so all of
// them must exist before it is called, and startOpening() then loads what needs waiting for.
ShareDialog::ShareDialog(QString docId, QWidget* toastContext)
    : PopupCard(nullptr),
      docId_(std::move(docId)),
      toastContext_(toastContext),
      myEmail_(share_ui::myEmail()) {
  setObjectName(QStringLiteral("shareDialog"));
  header_ = new DialogHeader(this);
  header_->closeButton()->onPressed = [this] { close(); };
  progress_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Linear, this);
  progress_->setLinearStyle(2, Qt::transparent);
  divider_ = new Divider(this);
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  body_ = new Column;
  scroll_->setContent(body_);
  footerDivider_ = new Divider(this);
  footer_ = new DialogFooter(this);
  footer_->done()->onPressed = [this] { close(); };
  inviteBox_ = new InviteBox(this);
  inviteBox_->field()->editor()->installEventFilter(this);
  QLineEdit* editor = inviteBox_->field()->editor();
  connect(editor, &QLineEdit::textChanged, this, [this] { _syncPeople(); });
  connect(editor, &QLineEdit::cursorPositionChanged, this, [this] { _syncPeople(); });
  // Both listeners ask for a queued rebuild instead of building at once, so a burst of changes
  // leads to one rebuild.
  keep(ShareStore::revision.listen([this](const int&) { rebuildSoon(); }));
  keep(ShareSync::_presence.listen([this](const QHash<QString, QStringList>&) { rebuildSoon(); }));
  rebuild();
  startOpening();
}

ShareDialog::~ShareDialog() {
  // The panel hangs in the window's overlay, not under this dialog, so it would not go away with
  // the dialog's own children.
  _removePeopleNow();
  // The invite box lives in a section that a rebuild may have set aside.
  if (inviteBox_ && !inviteBox_->parent()) delete inviteBox_;
}

QLineEdit* ShareDialog::inviteField() const { return inviteBox_->field()->editor(); }

// The entry is held weakly, so this gives null when no panel is open. The cast holds because
// _syncPeople inserts a SuggestionPanel.
SuggestionPanel* ShareDialog::suggestionPanel() const {
  const auto entry = peopleOverlay_.lock();
  return entry ? static_cast<SuggestionPanel*>(entry->widget()) : nullptr;
}

// The share made for this document itself, empty if it has none. A share that covers it from an
// enclosing folder is found through ShareStore::infoFor instead.
std::optional<ShareInfo> ShareDialog::info() const { return ShareStore::rootInfoFor(docId_); }

// Prefers the document's own share and falls back to the one that covers it. A tile in a shared
// folder thus shows the folder's activity and presence until it has a share of its own.
std::optional<ShareInfo> ShareDialog::historyInfo() const {
  if (auto own = info()) return own;
  return ShareStore::infoFor(docId_);
}

// A document without its own share counts as owned. That is what offers the invite box and the
// link choice before the share exists.
bool ShareDialog::isOwner() const {
  const auto share = info();
  return !share || share->myRole == ShareRole::owner;
}

QStringList ShareDialog::presentEmails() const {
  const auto share = historyInfo();
  if (!share) return {};
  return ShareSync::_presence.value().value(share->docId);
}

QString ShareDialog::titleLine() const { return header_->title()->text(); }
QString ShareDialog::statusLine() const { return header_->status()->text(); }
bool ShareDialog::presenceDot() const { return header_->dot(); }

// Three outcomes: an unknown id gives "a file", a known one with a blank title gives the untitled
// text, and otherwise the trimmed title is used.
QString ShareDialog::docLabel(const QString& id) const {
  const auto identity = Repo::docIdentity(id);
  if (!identity) return QStringLiteral("a file");
  const QString title = identity->title.trimmed();
  return title.isEmpty() ? doc_kinds::kUntitled : title;
}

// Starts up to two independent tasks. With an own share, one refreshes it and gets the link; then,
// if any share covers the document, a second one loads the history. Either may finish first, and
// each queues its own rebuild.
void ShareDialog::startOpening() {
  QPointer<ShareDialog> self(this);
  if (info()) {
    // The lambda captures nothing on purpose. A coroutine copies its parameters into its frame,
    // while captures would stay in the lambda object, which is gone after this block.
    auto opening = [](QPointer<ShareDialog> self, QString doc) -> QCoro::Task<> {
      co_await ShareSync::refreshInfo(doc);
      if (!self) co_return;
      // Read again after the wait, since the refresh may have changed the role or link mode or
      // removed the share.
      const auto share = self->info();
      if (!share || share->linkRole == QStringLiteral("off") || share->myRole != ShareRole::owner) {
        self->link_.reset();
      } else {
        try {
          // Passes the mode the share already has; the call is made for the link it returns.
          const std::optional<QString> link = co_await Repo::setShareLinkMode(doc, share->linkRole);
          if (self) self->link_ = link;
        } catch (...) {
          // The copy row stays as it was.
        }
      }
      if (self) self->rebuildSoon();
    };
    uncaught::launch(opening(self, docId_));
  }
  const auto covering = historyInfo();
  // With no share there is no history to wait for, so it counts as loaded right away.
  if (!covering) {
    historyLoaded_ = true;
    return;
  }
  auto fetching = [](QPointer<ShareDialog> self, QString root, QString doc) -> QCoro::Task<> {
    std::optional<QList<ShareActivity>> rows;
    try {
      rows = co_await Repo::fetchShareHistory(root, doc);
    } catch (...) {
      // An empty optional stands for a failed load, an empty list for a history without entries.
      // historyLoaded_ becomes true in both cases.
      rows.reset();
    }
    if (!self) co_return;
    self->history_ = rows;
    self->historyLoaded_ = true;
    self->rebuildSoon();
  };
  // The first id names the share, which may be that of an enclosing folder; the second is the
  // document shown here.
  uncaught::launch(fetching(self, covering->docId, docId_));
}

// ---- size and layout ----

void ShareDialog::place() {
  // Sizes the card to its window. It is run after each rebuild, because the height follows the
  // body.
  QWidget* window = parentWidget() ? parentWidget() : this->window();
  if (!window) return;
  const QSize area = window->size();
  // A window of 500 by 800 is compact: the card is 484 wide and at most 776 high. One of 1280 by
  // 800 is not: width 560, and a height limit of 720, the smallest of 720, 780 and 736.
  compact_ = area.width() < 600 || area.height() < 520;
  const double margin = compact_ ? 16 : 24;
  header_->margin = margin;
  footer_->margin = margin;
  // The compact flag and the insets change the body's height, so they are set before
  // heightForWidth() is asked below.
  inviteBox_->compact = compact_;
  body_->setInsets(margin, 12, margin, 12);
  int w, maxH, top;
  if (compact_) {
    w = area.width() - 16;
    maxH = area.height() - 24;
    top = 12;
  } else {
    w = std::min(560, area.width() - 48);
    maxH = int(std::min({area.height() * 0.9, 780.0, area.height() - 64.0}));
    top = 32;
  }
  const int chrome = 72 + 2 + 1 + 68;
  const int needed = chrome + body_->heightForWidth(w);
  // As high as needed, but within the limit and with at least 80 for the body if the window
  // allows. With a limit of 720, a body of 300 gives 443, one of 1000 gives 720 and one of 20
  // gives 223.
  const int h = std::max(std::min(needed, maxH), std::min(chrome + 80, maxH));
  // Centred, but never above the top distance. A height of 443 in a window of 800 starts at 178.
  const int y = compact_ ? top : std::max(top, (area.height() - h) / 2);
  setGeometry((area.width() - w) / 2, y, w, h);
  requestLayout();
}

void ShareDialog::layoutChildren() {
  header_->setGeometry(0, 0, width(), 72);
  // Progress bar and divider share the same place; rebuild() shows one of them, depending on
  // busy_.
  progress_->setGeometry(0, 72, width(), 2);
  divider_->setGeometry(0, 72, width(), 1);
  footer_->setGeometry(0, height() - 68, width(), 68);
  footerDivider_->setGeometry(0, height() - 69, width(), 1);
  scroll_->setGeometry(0, 74, width(), std::max(0, height() - 74 - 69));
  body_->resize(width(), body_->heightForWidth(width()));
  // The panel lives outside this widget tree and has to be moved along with the field by hand.
  placePeople();
}

// ---- building ----

void ShareDialog::rebuildSoon() {
  // Calls made before the event loop gets to the queued one fold into a single rebuild. Queuing
  // also lets a button's handler return before rebuild() deletes that button. With the dialog as
  // context, Qt drops the call if the dialog is destroyed first.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before building, so that a request made during the rebuild queues another one
        // instead of being lost.
        rebuildPending_ = false;
        rebuild();
      },
      Qt::QueuedConnection);
}

// Brings the whole dialog in line with the current data. The body comes before place(), which
// measures it, and the suggestions come last, as they depend on where the field ended up.
void ShareDialog::rebuild() {
  const auto share = info();
  const auto covering = ShareStore::infoFor(docId_);
  const auto identity = Repo::docIdentity(docId_);
  const QString title =
      identity && !identity->title.trimmed().isEmpty() ? identity->title.trimmed() : doc_kinds::kUntitled;
  const int present = presentOthers(presentEmails(), myEmail_);
  header_->set(icons::ofKind(identity ? identity->kind : doc_kinds::kNote),
               QStringLiteral("Share “") + title + u'”', dialogStatusLine(share, covering, present),
               present >= 1);
  progress_->setVisible(busy_);
  divider_->setVisible(!busy_);
  inviteBox_->setBusy(busy_);
  if (share) {
    const bool owner = share->myRole == ShareRole::owner;
    // Made without a parent; setLeft() below takes it over and deletes the button of the previous
    // build.
    auto* left =
        new ActionButton(owner ? QStringLiteral("Stop sharing") : QStringLiteral("Leave"),
                         owner ? icons::unlink : icons::signOut, ActionButton::Look::text, Ink::error);
    // The first lambda is wrapped in std::function because two lambdas have different types and
    // the conditional needs a common one.
    left->onPressed = owner ? std::function<void()>([this] { _stopSharing(); }) : [this] { _leave(); };
    left->setEnabled(!busy_);
    footer_->setLeft(left);
  } else {
    footer_->setLeft(nullptr);
  }
  buildBody();
  place();
  // Refreshes a panel that is open, as the known people or the busy state may have changed. A
  // rebuild does not open one here by itself.
  if (!peopleOverlay_.expired()) _syncPeople();
}

void ShareDialog::buildBody() {
  // The invite box survives the rebuild with its text and focus.
  if (inviteBox_->parentWidget()) {
    // Asked before hide(), which takes the focus away from the field.
    const bool hadFocus = inviteField()->hasFocus();
    inviteBox_->hide();
    // The box must leave its section before the body is cleared, or it could not be used again
    // with its text.
    inviteBox_->setParent(nullptr);
    if (hadFocus) pendingRefocus_ = true;
  }
  body_->clear();
  const auto share = info();
  const auto covering = ShareStore::infoFor(docId_);
  // A covering share with another id belongs to an enclosing folder, so the notice explains that
  // inviting here makes a separate share.
  if (covering && covering->docId != docId_) {
    body_->add(
        new NoticeBox(icons::sharedFolder,
                      QStringLiteral("This tile is inside the shared folder “") + titleOf(covering->docId) +
                          QStringLiteral("”. Inviting people here shares JUST this tile with them — it "
                                         "becomes its own share, separate from the folder's, with only the "
                                         "members you add."),
                      false),
        0);
  }
  // The first item gets no gap, later ones 10. Since the notices and the invite section are
  // optional, each place asks whether the body is still empty.
  if (error_) body_->add(new NoticeBox(icons::error, *error_, true), body_->items().empty() ? 0 : 10);
  if (share) mergeSection(*share);
  if (isOwner()) {
    auto* section =
        new SectionCard(QStringLiteral("Add people"),
                        QStringLiteral("They get an in-app notification to accept"), std::nullopt, 14);
    section->rows()->add(inviteBox_, 0);
    body_->add(section, body_->items().empty() ? 0 : 10);
    // Focus can be given back only now that the box is in the tree again. If this section is not
    // built, the flag stays set for a later build.
    if (pendingRefocus_) {
      pendingRefocus_ = false;
      inviteField()->setFocus();
    }
  }
  body_->add(peopleSection(share), body_->items().empty() ? 0 : 10);
  body_->add(accessSection(share), 10);
  // Uses the fallback to the covering share, so activity can appear even if the document has no
  // share of its own.
  if (const auto history = historyInfo()) activitySections(*history);
}

QWidget* ShareDialog::peopleSection(const std::optional<ShareInfo>& share) {
  // No share and a share without members are treated alike: no count in the title and one line of
  // explanation.
  const bool any = share && !share->members.isEmpty();
  auto* section = new SectionCard(QStringLiteral("People with access"), std::nullopt,
                                  any ? std::optional<int>(int(share->members.size())) : std::nullopt, 14);
  if (!any) {
    auto* text =
        new TextLine(QStringLiteral("Only you. Add someone above, or turn on the link below — the share is "
                                    "created when you do."),
                     13, 400, Ink::muted);
    text->setWrap(0);
    section->rows()->add(text);
    return section;
  }
  const QStringList present = presentEmails();
  // Both sides are put in lower case, so an address matches whatever its spelling in the presence
  // list.
  QStringList presentLower;
  for (const QString& e : present) presentLower.append(e.toLower());
  const bool owner = share->myRole == ShareRole::owner;
  for (const Collaborator& member : share->members) {
    const QString lower = member.email.toLower();
    const bool me = !myEmail_.isEmpty() && lower == myEmail_;
    auto* avatar = new CollaboratorAvatar(member, 18);
    avatar->setDimmed(member.pending);
    // Your own avatar gets no presence mark, even if your address is in the list.
    avatar->setPresent(!me && presentLower.contains(lower));
    auto* name = new TextLine(
        (member.name.isEmpty() ? member.email : member.name) + (me ? QStringLiteral(" (you)") : QString()),
        13.5, 500, Ink::normal);
    Pill* invited = nullptr;
    if (member.pending) {
      const ui::ColorRoles& c = ui::Theme::of(this).colors;
      invited = new Pill(QStringLiteral("Invited"), c.onSecondaryContainer, c.secondaryContainer);
    }
    // Without a name the first line already shows the address, so there is no second line.
    TextLine* email = member.name.isEmpty() ? nullptr : new TextLine(member.email, 12, 400, Ink::muted);
    QWidget* role = nullptr;
    // Access can be changed by an owner, and not for a member who is an owner. Other rows show the
    // role as plain text.
    if (owner && member.role != ShareRole::owner) {
      auto* drop = new DropLabel(roleLabel(member.role), std::nullopt, std::nullopt);
      drop->setAccessibleName(QStringLiteral("Change access ") + member.email);
      drop->setToolTip(QStringLiteral("Change access"));
      drop->setEnabled(!busy_);
      QPointer<DropLabel> anchor(drop);
      QPointer<ShareDialog> self(this);
      // A copy, because the handler runs long after the loop and the share it walks are gone.
      const Collaborator m = member;
      drop->onPressed = [self, anchor, m] {
        if (!self || !anchor) return;
        QStringList items;
        // Kept in step with items, as the menu answers with a position. For a member who has
        // accepted, 0, 1 and 2 mean editor, viewer and remove; for a pending one the list has one
        // entry and 0 means remove.
        QStringList values;
        if (!m.pending) {
          items << ticked(QStringLiteral("Can edit"), m.role == ShareRole::editor)
                << ticked(QStringLiteral("Can view"), m.role == ShareRole::viewer);
          values << QStringLiteral("editor") << QStringLiteral("viewer");
        }
        items << (m.pending ? QStringLiteral("Cancel invite") : QStringLiteral("Remove access"));
        values << QStringLiteral("remove");
        ui::showMenu(anchor, items).then([self, values, email = m.email](const QVariant& chosen) {
          if (!self || !chosen.isValid()) return;
          // value() gives an empty string for a position out of range, which _memberChoice
          // ignores.
          self->_memberChoice(email, values.value(chosen.toInt()));
        });
      };
      role = drop;
    } else {
      role = new TextLine(roleLabel(member.role), 13, 500, Ink::muted);
    }
    // The raw pointers stay valid because the widgets become children of the row that owns this
    // function.
    auto layout = [avatar, name, invited, email, role](Row* r) {
      avatar->setGeometry(0, (r->height() - 36) / 2, 36, 36);
      const int roleWidth = std::max(70, role->sizeHint().width() + 4);
      role->setGeometry(r->width() - roleWidth, (r->height() - 32) / 2, roleWidth, 32);
      const int x = 48;
      const int room = std::max(0, role->x() - 8 - x);
      const int pillWidth = invited ? invited->sizeHint().width() + 6 : 0;
      // A long name gives way to the pill. In a row of 480 with a role width of 84 the room is
      // 340; a pill of 50 takes 56, so the name gets at most 284 and the pill ends at 388, 8
      // before the role.
      const int nameWidth = std::min(room - pillWidth, name->sizeHint().width() + 2);
      // In a row of 52, a name with an address below starts at 7 and the address at 27; a name
      // alone is centred at 16.
      const int top = email ? r->height() / 2 - 19 : (r->height() - 20) / 2;
      name->setGeometry(x, top, std::max(0, nameWidth), 20);
      if (invited) invited->setGeometry(x + std::max(0, nameWidth) + 6, top + 1, pillWidth - 6, 18);
      if (email) email->setGeometry(x, r->height() / 2 + 1, room, 18);
    };
    auto* laidOut = new Row(52, layout);
    // Pill and address are null when not needed and are skipped. Parenting also hands the widgets
    // over to the row.
    for (QWidget* child : std::initializer_list<QWidget*>{avatar, name, invited, email, role})
      if (child) child->setParent(laidOut);
    section->rows()->add(laidOut);
  }
  return section;
}

QWidget* ShareDialog::accessSection(const std::optional<ShareInfo>& share) {
  auto* section = new SectionCard(QStringLiteral("General access"), std::nullopt, std::nullopt, 14);
  // A document without a share is shown as "off", that is, restricted.
  const QString mode = share ? share->linkRole : QStringLiteral("off");
  const bool on = mode != QStringLiteral("off");
  const QString title = on ? QStringLiteral("Anyone with the link") : QStringLiteral("Restricted");
  const QString description =
      mode == QStringLiteral("editor")   ? QStringLiteral("Anyone who has the link can open and edit")
      : mode == QStringLiteral("viewer") ? QStringLiteral("Anyone who has the link can open and view")
                                         : QStringLiteral("Only people with access can open it");
  const ui::ColorRoles& c = ui::Theme::of(this).colors;
  auto* icon = on ? new IconTile(icons::globe, 36, c.primaryContainer, c.onPrimaryContainer, 18)
                  : new IconTile(icons::lock, 36, ui::withAlpha(c.onSurface, 0.08), c.onSurfaceVariant, 18);
  QWidget* label = nullptr;
  // An owner gets a label that opens the menu, anyone else the same two texts without one.
  if (isOwner()) {
    auto* drop = new DropLabel(title, description, std::nullopt);
    drop->setAccessibleName(QStringLiteral("Change general access"));
    drop->setToolTip(QStringLiteral("Change general access"));
    drop->setEnabled(!busy_);
    QPointer<DropLabel> anchor(drop);
    QPointer<ShareDialog> self(this);
    drop->onPressed = [self, anchor, mode] {
      if (!self || !anchor) return;
      // The order must match the item texts below, since the answer is a position: 0 is off, 1
      // viewer, 2 editor.
      const QStringList values{QStringLiteral("off"), QStringLiteral("viewer"), QStringLiteral("editor")};
      const QStringList items{ticked(QStringLiteral("Restricted"), mode == values[0]),
                              ticked(QStringLiteral("Anyone with the link · view"), mode == values[1]),
                              ticked(QStringLiteral("Anyone with the link · edit"), mode == values[2])};
      ui::showMenu(anchor, items).then([self, values](const QVariant& chosen) {
        if (!self || !chosen.isValid()) return;
        self->_setLinkModeChoice(values.value(chosen.toInt()));
      });
    };
    label = drop;
  } else {
    auto* both = new Column;
    both->add(new TextLine(title, 13, 500));
    both->add(new TextLine(description, 12, 400, Ink::muted), 2);
    label = both;
  }
  auto* row = new Row(48, [icon, label](Row* r) {
    icon->setGeometry(0, (r->height() - 36) / 2, 36, 36);
    // At least 200 wide but never past the row's end: a row of 480 leaves 432 after the icon.
    const int w = std::min(r->width() - 48, std::max(label->sizeHint().width(), 200));
    label->setGeometry(48, (r->height() - 40) / 2, w, 40);
  });
  icon->setParent(row);
  label->setParent(row);
  section->rows()->add(row);
  // link_ is empty until startOpening or a change of mode has fetched it, so the copy row can
  // appear later than the rest.
  if (on && isOwner() && link_) {
    auto* text = new TextLine(*link_, 12.5, 400, Ink::normal);
    text->setAccessibleName(QStringLiteral("Share link"));
    auto* copy = new ActionButton(QStringLiteral("Copy link"), icons::link, ActionButton::Look::outlined);
    copy->onPressed = [this] { _copyLink(); };
    auto* copyRow = new Row(40, [text, copy](Row* r) {
      const int w = copy->sizeHint().width();
      copy->setGeometry(r->width() - w, 0, w, 40);
      // Starts 12 pixels in and ends 8 before the button: with the button at 362 the text is 342
      // wide and ends at 354.
      text->setGeometry(12, 0, std::max(0, copy->x() - 20), 40);
    });
    copyRow->setPaint([](QPainter& p, Row* r) {
      QColor box = ui::Theme::of(r).colors.onSurface;
      box.setAlphaF(0.06);
      p.setPen(Qt::NoPen);
      p.setBrush(box);
      p.drawRoundedRect(QRectF(0, 0, r->width() - 130, 40), 10, 10);
    });
    text->setParent(copyRow);
    copy->setParent(copyRow);
    section->rows()->add(copyRow, 8);
  }
  if (on)
    section->rows()->add(
        new TextLine(QStringLiteral("Share the link only with people you trust."), 12, 400, Ink::muted), 8);
  return section;
}

// Collects the visible wording of body and footer by walking the widget tree. The header is left
// out; titleLine() and statusLine() give its texts.
QStringList ShareDialog::texts() const {
  QStringList out;
  std::function<void(const QWidget*)> walk = [&](const QWidget* w) {
    if (auto* section = dynamic_cast<const SectionCard*>(w)) out.append(section->title());
    if (auto* line = dynamic_cast<const TextLine*>(w)) out.append(line->text());
    if (auto* runs = dynamic_cast<const RunsLine*>(w)) out.append(runs->text());
    if (auto* notice = dynamic_cast<const NoticeBox*>(w)) out.append(notice->text());
    if (auto* drop = dynamic_cast<const DropLabel*>(w)) {
      out.append(drop->text());
      if (drop->description()) out.append(*drop->description());
    }
    if (auto* button = dynamic_cast<const ActionButton*>(w)) out.append(button->label());
    if (auto* pill = dynamic_cast<const Pill*>(w)) out.append(pill->text());
    // A column is walked through its own item list, and the return keeps the same widgets from
    // being visited again as plain children.
    if (auto* column = dynamic_cast<const Column*>(w)) {
      for (const QWidget* item : column->items()) walk(item);
      return;
    }
    for (const QObject* child : w->children())
      if (auto* cw = qobject_cast<const QWidget*>(child)) walk(cw);
  };
  walk(body_);
  walk(footer_);
  return out;
}

// ---- actions ----

QCoro::Task<> ShareDialog::_run(QPointer<ShareDialog> self, std::function<QCoro::Task<>()> action) {
  // Shared path for the actions that change the share. It works through self and not this, because
  // the dialog may be destroyed while the action runs.
  if (!self) co_return;
  // QCoro tasks run at once up to their first wait, so busy_ is set before the handler that
  // started this returns, and a second press finds it set.
  self->busy_ = true;
  self->error_.reset();
  self->rebuildSoon();
  std::optional<QString> error;
  try {
    // The action is a by-value parameter and so lives in this coroutine's frame, which keeps its
    // captures alive until the awaited task ends.
    auto task = action();
    co_await std::move(task);
  } catch (const ShareException& e) {
    error = e.status() == 409 ? QStringLiteral("Invite already sent.") : e.message();
  } catch (...) {
    error = QStringLiteral("Something went wrong — check your connection.");
  }
  // The error is kept in a local until this check, as there may be no dialog left to store it in.
  if (!self) co_return;
  // On success this is empty and no notice is shown. busy_ is cleared after success and failure
  // alike, or the controls would stay locked.
  self->error_ = error;
  self->busy_ = false;
  self->rebuildSoon();
}

void ShareDialog::_invite() {
  if (busy_) return;
  // Address and role are taken at the moment of the press, so later changes do not affect a
  // running invite. Blank input is ignored without a message.
  const QString address = inviteField()->text().trimmed();
  if (address.isEmpty()) return;
  QPointer<ShareDialog> self(this);
  const QString doc = docId_;
  const ShareRole role = inviteRole_;
  std::function<QCoro::Task<>()> action = [self, doc, address, role] {
    return inviteTask(self, doc, address, role);
  };
  uncaught::launch(_run(self, std::move(action)));
}

void ShareDialog::_chooseInviteRole(ShareRole role) {
  // Affects the next invite; one already running has its own copy of the role.
  inviteRole_ = role;
  inviteBox_->syncRole();
}

void ShareDialog::_memberChoice(const QString& email, const QString& value) {
  if (busy_) return;
  // Read afresh, because the share may have gone while the menu was open.
  const auto share = info();
  if (!share) return;
  const QString doc = docId_;
  std::function<QCoro::Task<>()> action;
  if (value == QStringLiteral("remove")) {
    action = [doc, email] { return ShareSync::removeMember(doc, email); };
  } else if (value == QStringLiteral("editor") || value == QStringLiteral("viewer")) {
    const ShareRole role = share_role::parse(value);
    // Picking the role the member already has sends nothing. A member who is no longer in the list
    // does not stop the call.
    const auto it = std::find_if(share->members.cbegin(), share->members.cend(),
                                 [&](const Collaborator& c) { return c.email == email; });
    if (it != share->members.cend() && it->role == role) return;
    action = [doc, email, role] { return ShareSync::setRole(doc, email, role); };
  } else {
    return;
  }
  uncaught::launch(_run(QPointer<ShareDialog>(this), std::move(action)));
}

void ShareDialog::_setLinkModeChoice(const QString& mode) {
  if (busy_) return;
  const auto share = info();
  // No share counts as "off", so picking "Restricted" on an unshared document does not create a
  // share.
  if ((share ? share->linkRole : QStringLiteral("off")) == mode) return;
  QPointer<ShareDialog> self(this);
  const QString doc = docId_;
  auto result = std::make_shared<LinkResult>();
  std::function<QCoro::Task<>()> action = [doc, mode, result] { return linkModeTask(doc, mode, result); };
  auto running = [](QPointer<ShareDialog> self, std::function<QCoro::Task<>()> action,
                    std::shared_ptr<LinkResult> result) -> QCoro::Task<> {
    co_await _run(self, std::move(action));
    // _run does not throw when the action fails, so the flag is what tells success. After a
    // failure the old link stays.
    if (!self || !result->done) co_return;
    self->link_ = result->link;
    self->rebuildSoon();
  };
  uncaught::launch(running(self, std::move(action), result));
}

void ShareDialog::_copyLink() {
  if (!link_) return;
  QGuiApplication::clipboard()->setText(*link_);
  showToast(QStringLiteral("Link copied"));
}

void ShareDialog::showToast(const QString& text) {
  // The messenger is looked up from the widget that opened the dialog. If that is gone or has
  // none, the text is dropped.
  ui::ToastMessenger* messenger = toastContext_ ? ui::ToastMessenger::maybeOf(toastContext_) : nullptr;
  if (!messenger) return;
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.durationMs = 4000;
  messenger->showToast(glass::promoteCriticalToast(toast), toastContext_);
}

void ShareDialog::_stopSharing() {
  if (busy_) return;
  auto stopping = [](QPointer<ShareDialog> self, QString doc) -> QCoro::Task<> {
    const QStringList buttons{QStringLiteral("Cancel"), QStringLiteral("Stop sharing")};
    const ui::RouteFuture asked = ui::showDialog(
        self, QStringLiteral("Stop sharing?"),
        QStringLiteral("Everyone loses access. They keep whatever already synced to their devices; your copy "
                       "stays yours."),
        buttons);
    const QVariant answer = co_await asked;
    // 1 is the position of "Stop sharing" in the button list. "Cancel" is 0, and an invalid answer
    // means that no button was chosen; both end here without a change.
    if (!self || !answer.isValid() || answer.toInt() != 1) co_return;
    std::function<QCoro::Task<>()> action = [doc] { return ShareSync::deleteShare(doc); };
    co_await _run(self, std::move(action));
  };
  uncaught::launch(stopping(QPointer<ShareDialog>(this), docId_));
}

void ShareDialog::_leave() {
  if (busy_) return;
  auto leaving = [](QPointer<ShareDialog> self, QString doc) -> QCoro::Task<> {
    const QStringList buttons{QStringLiteral("Cancel"), QStringLiteral("Leave")};
    const ui::RouteFuture asked = ui::showDialog(
        self, QStringLiteral("Leave this share?"),
        QStringLiteral("It stops syncing with the group; your local copy stays on this account."), buttons);
    const QVariant answer = co_await asked;
    // Goes on only for 1, the "Leave" button, and only if the dialog still exists after the
    // question.
    if (!self || !answer.isValid() || answer.toInt() != 1) co_return;
    std::function<QCoro::Task<>()> action = [doc] { return ShareSync::leaveShare(doc); };
    co_await _run(self, std::move(action));
    if (self) self->close();
  };
  uncaught::launch(leaving(QPointer<ShareDialog>(this), docId_));
}

void ShareDialog::_resolveMerge(const QString& email, bool approve) {
  // Either answer to a merge request takes the same route; approve goes along with the address.
  if (busy_) return;
  const QString doc = docId_;
  std::function<QCoro::Task<>()> action = [doc, email, approve] {
    return ShareSync::resolveMerge(doc, email, approve);
  };
  uncaught::launch(_run(QPointer<ShareDialog>(this), std::move(action)));
}

void ShareDialog::_cancelMerge() {
  if (busy_) return;
  const QString doc = docId_;
  std::function<QCoro::Task<>()> action = [doc] { return Repo::cancelMergeRequest(doc); };
  uncaught::launch(_run(QPointer<ShareDialog>(this), std::move(action)));
}

void ShareDialog::_toggleFiles() {
  // Changes only what is displayed, so it needs a rebuild but neither _run nor the busy check.
  showAllFiles_ = !showAllFiles_;
  rebuildSoon();
}

void ShareDialog::_toggleEvents() {
  showAllEvents_ = !showAllEvents_;
  rebuildSoon();
}

// ---- people suggestions ----

bool ShareDialog::eventFilter(QObject* watched, QEvent* event) {
  // Tracks the editor's focus for the frame colour and the suggestions. The event is still handed
  // to the base class below, so the editor's own handling is not replaced.
  if (watched == inviteField() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    focused_ = event->type() == QEvent::FocusIn;
    inviteBox_->field()->focused = focused_;
    inviteBox_->field()->update();
    _syncPeople();
  }
  return PopupCard::eventFilter(watched, event);
}

void ShareDialog::_syncPeople() {
  // Decides between three outcomes: show a fresh panel for the current text, remove it at once if
  // there is nothing to suggest, or, without focus or while busy, let it go after the delay.
  if (focused_ && !busy_) {
    hideTimer_.reset();
    const QString text = inviteField()->text();
    // Filling in a picked address changes the text, which leads back here. Without this test the
    // panel would open again for the address just chosen; any other text forgets the pick.
    if (pickedText_ && text == *pickedText_) {
      _removePeopleNow();
      return;
    }
    pickedText_.reset();
    const QList<Collaborator> people =
        knownPeople(text, ShareStore::allShares(), ShareStore::invites.value(), info(), myEmail_);
    if (people.isEmpty()) {
      _removePeopleNow();
      return;
    }
    suggestions_ = people;
    std::vector<SuggestionItem> items;
    for (const Collaborator& person : people) {
      SuggestionItem item;
      item.value = person.email;
      // The name is the main line with the address below it. A person without a name has the
      // address as the main line and no second one.
      item.label = person.name.isEmpty() ? person.email : person.name;
      if (!person.name.isEmpty()) item.secondary = person.email;
      // A temporary avatar, made just to get the same initial that the member list shows.
      item.avatarInitials = CollaboratorAvatar(person, 15).initial();
      items.push_back(item);
    }
    // Before its first layout the field may have no width, so 280 stands in.
    const double width = inviteBox_->field()->width() > 0 ? inviteBox_->field()->width() : 280;
    auto* panel = new SuggestionPanel(std::move(items), text, width, width);
    // Clicking the panel must not take the focus from the field, since losing it would start the
    // hide timer.
    panel->setFocusPolicy(Qt::NoFocus);
    QPointer<ShareDialog> self(this);
    panel->onChoose = [self](const QString& email) {
      // The panel goes away in the pick: leave its tap handler first.
      QMetaObject::invokeMethod(
          self.data(),
          [self, email] {
            if (self) self->_pickPerson(email);
          },
          Qt::QueuedConnection);
    };
    // The panel gets its items when built, so a change of text means a new one. The old entry is
    // removed first, or two would be stacked.
    if (const auto open = peopleOverlay_.lock()) open->remove();
    peopleOverlay_ = ui::Overlay::of(this).insert(panel);
    placePeople();
    return;
  }
  // A timer that is already running is not started again, so repeated calls, for example from
  // rebuilds, cannot keep postponing the removal.
  if (!peopleOverlay_.expired() && !hideTimer_) {
    hideTimer_ = std::make_unique<Timer>([this] { _removePeopleNow(); });
    hideTimer_->start(kHideDelayMs);
  }
}

void ShareDialog::placePeople() {
  const auto entry = peopleOverlay_.lock();
  if (!entry || !entry->widget()) return;
  QWidget* panel = entry->widget();
  FieldBox* box = inviteBox_->field();
  // The panel is hidden together with the field but kept, so a later call can show it again.
  if (!box->isVisible()) {
    panel->hide();
    return;
  }
  // The position is 6 pixels below the field, converted to window coordinates.
  const QPoint at = box->mapTo(window(), QPoint(0, box->height() + 6));
  panel->setGeometry(QRect(at, panel->sizeHint()));
  panel->show();
  panel->raise();
}

void ShareDialog::_pickPerson(const QString& email) {
  // Set before setText(), which emits textChanged straight away and so runs _syncPeople, where
  // this value is compared.
  pickedText_ = email;
  _removePeopleNow();
  inviteField()->setText(email);
  inviteField()->setCursorPosition(int(email.size()));
}

void ShareDialog::_removePeopleNow() {
  // A timer may be destroyed from inside its own callback.
  hideTimer_.reset();
  // The lock fails if the overlay has already let the entry go; then there is nothing to remove.
  // Resetting the pointer lets later checks see that no panel is open.
  if (const auto entry = peopleOverlay_.lock()) entry->remove();
  peopleOverlay_.reset();
  suggestions_.clear();
}

}  // namespace share_ui
