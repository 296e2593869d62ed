#pragma once
// How sharing shows in the rest of the application: the share control of
// document headers, the collaborator strip of tiles, the drawer's "Shared
// Files" entry with its count badge, and the invites dialog.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "share/share_models.h"
#include "ui/controls.h"
#include "ui/pressable.h"
#include "ui/view.h"

namespace share_ui {

class CollaboratorAvatar;

// A share icon, or for a document shared with two or more accepted members
// an avatar stack with their count and a presence dot; it opens the share dialog.
class HeaderShareButton : public ui::Button {
 public:
  explicit HeaderShareButton(QString docId, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const QString& docId() const { return docId_; }
  // What it shows, for its tests.
  bool grouped() const { return accepted_.size() >= 2; }
  int count() const { return int(accepted_.size()); }
  int avatarsShown() const;
  bool presenceShown() const { return someoneHere_; }
  bool viewOnlyPill() const { return viewer_; }
  QString tooltipText() const;

 protected:
  void activate() override;
  void layoutChildren() override;
  // A stadium whose state layer is the on-surface colour.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  // The person-add icon, or the view-only pill, the avatar stack, the presence dot and the count.
  void paintContent(QPainter& p) const;
  void sync();
  double stackLeft() const;
  QString docId_;
  QList<Collaborator> accepted_;
  bool someoneHere_ = false;
  bool viewer_ = false;
  std::vector<CollaboratorAvatar*> avatars_;
};

// The avatars of a tile's accepted collaborators other than the user, fitted
// to the width it is given, with a "+n" chip for those that do not fit.
class TileCollaboratorRow : public ui::View {
 public:
  explicit TileCollaboratorRow(QList<Collaborator> members, QWidget* parent = nullptr);
  const QList<Collaborator>& others() const { return others_; }
  // What the current width shows.
  int avatarsShown() const;
  int moreCount() const;
  // The strip's width for the avatars and chip that fit in `available`; 0 when nothing shows.
  int widthFor(double available) const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<Collaborator> others_;
  std::vector<CollaboratorAvatar*> avatars_;
  int more_ = 0;
};

// Lets a share's owner approve or decline a member's request to merge earlier changes.
class MergeApprovalCard : public ui::View {
 public:
  MergeApprovalCard(ShareInfo share, MergeReq request, QWidget* parent = nullptr);
  QString text() const;
  QString changedText() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ShareInfo share_;
  MergeReq request_;
  QWidget* decline_;
  QWidget* merge_;
};

// Shows the share notices the share client collects as toasts, then clears them.
class ShareNoticeListener : public ui::View {
 public:
  explicit ShareNoticeListener(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _show();
};

// Offers a pending share link once Drive is connected: asks whether to add
// the shared item and where, then joins the share. It asks while its window
// shows, also when a screen covers the home it sits in; each pane's home has
// one, and only one of them asks at a time.
class ShareLinkJoiner : public ui::View {
 public:
  using FolderPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;
  explicit ShareLinkJoiner(FolderPicker pickFolder, QWidget* parent = nullptr);
  bool busy() const { return busy_; }
  // Whether any joiner is asking now.
  static bool prompting() { return prompting_; }
  static void resetForTests() { prompting_ = false; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _maybePrompt();
  static QCoro::Task<> prompt(QPointer<ShareLinkJoiner> self);
  FolderPicker pickFolder_;
  bool busy_ = false;
  static inline bool prompting_ = false;
};

// What waits in the inbox: pending invitations and merge requests waiting for this owner.
int pendingInboxCount();
// Runs the listener on every change of the share store.
Subscription listenShares(std::function<void()> listener);

// Picks a folder for a joined share: its id, "" for the home screen, none when dismissed.
using FolderPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;

// "Shared with you": the merge requests waiting for this owner and the pending invitations,
// each answered in place; completes when it closes.
QCoro::Task<> showShareInvitesDialog(QWidget* context, FolderPicker pickFolder);
// "Add to": the home screen (""), a folder from the picker, or none.
QCoro::Task<std::optional<QString>> pickPlacement(QWidget* context, FolderPicker pickFolder);
// "You already have this": "merge", "separate", or none when cancelled.
QCoro::Task<std::optional<QString>> askDivergenceChoice(QWidget* context, QStringList titles);
// The first paragraph of that question.
QString divergenceText(const QStringList& titles);

}  // namespace share_ui
