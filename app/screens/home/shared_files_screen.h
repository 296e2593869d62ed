#pragma once
// "Shared Files": every share of the account, by the user and with the user,
// searched and sorted, under the pending invitations and the merge requests
// waiting for this owner; a card opens its document or manages its sharing.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "kit/page_card.h"
#include "share/share_models.h"
#include "theme/app_theme.h"
#include "ui/view.h"

class PageSearch;
namespace ui {
class ScrollView;
}
namespace share_ui {
class Column;
}

namespace shared_files {

enum class Filter { all, mine, withMe };

struct Lists {
  QList<ShareInfo> byYou;
  QList<ShareInfo> withYou;
};
// The shares matching the query (trimmed, lower case; "" matches all), sorted by
// the mode ("updated" or "name"), split by the user's role.
Lists sharedLists(const QList<ShareInfo>& shares, const QString& query, const QString& sort);
// The chosen filter, or all while its list is empty.
Filter effectiveFilter(Filter chosen, const Lists& lists);
// The latest edit of any document of the share; 0 without one.
qint64 lastEdit(const ShareInfo& share);
// The parts beside the role pill, joined by " · ".
QString subtitle(const ShareInfo& share, const QString& myEmail, bool folder);
// "Edited by …" with the age of the latest edit; none without one.
std::optional<QString> lastEditLine(const ShareInfo& share, const QString& myEmail);
// The accepted members other than the user, in member order.
QList<Collaborator> others(const ShareInfo& share, const QString& myEmail);
// How many avatars a stack of n shows, and the number in its "+" circle (0: none).
std::pair<int, int> stackShown(int n);

}  // namespace shared_files

class SharedFilesScreen : public ui::View {
 public:
  explicit SharedFilesScreen(AppThemeKey key, QWidget* parent = nullptr);
  ~SharedFilesScreen() override;

  PageSearch& search() { return *search_; }
  void setFilter(shared_files::Filter filter);
  void setSort(const QString& mode);
  // Every text the list shows, top to bottom.
  QStringList texts() const;

 protected:
  void layoutChildren() override;

 private:
  void rebuild();
  void rebuildSoon();
  QWidget* shareCard(const ShareInfo& share);
  QCoro::Task<> openDoc(QString id);
  QCoro::Task<> chooseSort();

  AppThemeKey key_;
  PageBackground* background_;
  std::unique_ptr<PageSearch> search_;
  shared_files::Filter filter_ = shared_files::Filter::all;
  QString myEmail_;
  bool rebuildPending_ = false;
  QWidget* header_ = nullptr;
  ui::ScrollView* scroll_ = nullptr;
  share_ui::Column* body_ = nullptr;
};
