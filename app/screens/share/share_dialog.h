#pragma once
// The share dialog of one document or folder: who has access and who is here
// now, the invite box with its people suggestions, each member's access, the
// general link access with the owner's copy row, the merge requests and the
// activity; "Stop sharing", "Leave" and "Done". Every action runs through one
// runner that shows a failure in the dialog's error notice.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "share/share_models.h"
#include "ui/overlay.h"
#include "ui/popups.h"

class QLineEdit;
class SuggestionPanel;

namespace ui {
class ScrollView;
class ProgressIndicator;
}  // namespace ui

namespace share_ui {

class Column;
class TextLine;
class InviteBox;
class DialogHeader;
class DialogFooter;

// Opens the share dialog for the document as a modal dialog over the window
// of context; completes when it closes.
QCoro::Task<> showShareDialog(QWidget* context, QString docId);

class ShareDialog : public ui::PopupCard {
 public:
  // toastContext: where the dialog's toasts go (the widget it was opened from).
  ShareDialog(QString docId, QWidget* toastContext);
  ~ShareDialog() override;

  const QString& docId() const { return docId_; }
  bool busy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }
  const std::optional<QString>& link() const { return link_; }
  bool historyLoaded() const { return historyLoaded_; }
  bool compact() const { return compact_; }
  bool suggestionsOpen() const { return !peopleOverlay_.expired(); }
  const QList<Collaborator>& suggestions() const { return suggestions_; }
  SuggestionPanel* suggestionPanel() const;
  QLineEdit* inviteField() const;
  ShareRole inviteRole() const { return inviteRole_; }
  // The header's two lines and its presence dot.
  QString titleLine() const;
  QString statusLine() const;
  bool presenceDot() const;
  // Every text the body and the footer show, top to bottom: section titles, lines, notices and labels.
  QStringList texts() const;

  // Sizes and places the card in its window.
  void place();

  // ---- what the controls run ----
  void _invite();
  void _chooseInviteRole(ShareRole role);
  void _memberChoice(const QString& email, const QString& value);
  void _setLinkModeChoice(const QString& mode);
  void _copyLink();
  void _stopSharing();
  void _leave();
  void _resolveMerge(const QString& email, bool approve);
  void _cancelMerge();
  void _toggleFiles();
  void _toggleEvents();
  void _pickPerson(const QString& email);
  void _syncPeople();
  void _removePeopleNow();

  // Runs an action of the dialog: busy while it runs, a failure into the error notice.
  static QCoro::Task<> _run(QPointer<ShareDialog> self, std::function<QCoro::Task<>()> action);

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class InviteBox;
  std::optional<ShareInfo> info() const;
  std::optional<ShareInfo> historyInfo() const;
  bool isOwner() const;
  QStringList presentEmails() const;
  void rebuildSoon();
  void rebuild();
  void buildBody();
  QWidget* peopleSection(const std::optional<ShareInfo>& share);
  QWidget* accessSection(const std::optional<ShareInfo>& share);
  void mergeSection(const ShareInfo& share);
  void activitySections(const ShareInfo& share);
  QWidget* feedRow(const ShareInfo& share, const ShareActivity& event);
  QWidget* fileRow(const ShareInfo& share, const QString& docId, const DocEdit& edit);
  QWidget* moreToggle(bool expanded, int n, const QString& noun, void (ShareDialog::*toggle)());
  QString docLabel(const QString& id) const;
  void startOpening();
  void showToast(const QString& text);
  void placePeople();

  QString docId_;
  QPointer<QWidget> toastContext_;
  QString myEmail_;
  bool compact_ = false;
  bool focused_ = false;
  ShareRole inviteRole_ = ShareRole::editor;
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<QString> link_;
  bool showAllFiles_ = false;
  bool showAllEvents_ = false;
  std::optional<QList<ShareActivity>> history_;
  bool historyLoaded_ = false;
  // Weak: the window's overlay owns its entries and may go first.
  std::weak_ptr<ui::OverlayEntry> peopleOverlay_;
  std::unique_ptr<Timer> hideTimer_;
  QList<Collaborator> suggestions_;
  std::optional<QString> pickedText_;
  bool rebuildPending_ = false;
  bool pendingRefocus_ = false;

  DialogHeader* header_;
  ui::ProgressIndicator* progress_;
  QWidget* divider_;
  ui::ScrollView* scroll_;
  Column* body_;
  QWidget* footerDivider_;
  DialogFooter* footer_;
  InviteBox* inviteBox_;
};

}  // namespace share_ui
