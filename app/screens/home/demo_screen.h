#pragma once
// The demo screen: the published sample tiles, each opened as a sandbox
// document that is never saved and returns to its published state when it
// closes. Leaving the screen removes every sandbox document.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <functional>
#include <memory>
#include <optional>

#include "kit/page_search.h"
#include "repo/doc_preview.h"
#include "theme/app_theme.h"
#include "ui/pressable.h"
#include "ui/view.h"

class PageHeaderBar;
namespace ui {
class Button;
class ProgressIndicator;
class ScrollView;
}  // namespace ui

// A tile of the demo grid: the one the home's tile module makes when it is
// installed, else a plain card with the kind and the title.
class DemoTileCard : public ui::Pressable {
 public:
  DemoTileCard(DocPreview preview, QWidget* parent = nullptr);
  const DocPreview& preview() const { return preview_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DocPreview preview_;
};

class DemoScreen : public ui::View {
 public:
  // The tile view of a preview that runs onTap when tapped.
  using TileFactory =
      std::function<QWidget*(const DocPreview& preview, AppThemeKey key, std::function<void()> onTap)>;
  // The grid's tile view; empty restores the plain card.
  static void setTileFactory(TileFactory factory);

  explicit DemoScreen(AppThemeKey key, QWidget* parent = nullptr);
  ~DemoScreen() override;

  // The signed-in account is the demo publisher (never, while the build names none).
  static bool isPublisher();
  // The build's publisher address; tests name their own.
  static QString& publisher();

  bool loading() const { return loading_; }
  bool isPublisherScreen() const { return publisher_; }
  bool folderMode() const { return folderMode_; }
  bool publishing() const { return publishing_; }
  const std::optional<QString>& folderId() const { return folderId_; }
  // The publisher's card that picks or makes the demo folder; hidden in folder mode.
  QWidget* setupCard() const { return setupCard_; }
  bool sandboxReady() const { return sandboxReady_; }
  bool introShown() const { return introShown_; }
  const QList<DocPreview>& tiles() const { return tiles_; }
  // The tiles shown for the search, in order.
  QList<DocPreview> shownTiles() const;
  QString leadText() const;
  // The line shown instead of tiles, empty while tiles are shown.
  QString emptyText() const;
  PageSearch& search() { return search_; }
  PageHeaderBar* header() const { return header_; }
  QList<QWidget*> tileViews() const { return tileViews_; }

  static QString introText(bool sandboxReady);
  // The toast of a finished publication.
  static QString publishedText(int shared, int skipped);
  QCoro::Task<> showIntro();
  QCoro::Task<> openTile(DocPreview preview);
  // The publisher's actions.
  QCoro::Task<> addTile();
  QCoro::Task<> pickExistingFolder();
  QCoro::Task<> createFolder();
  QCoro::Task<> publish();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> load();
  QCoro::Task<> loadFolder();
  void enterFolderMode(const QString& folderId);
  void buildHeader();
  void showTiles();

  AppThemeKey key_;
  bool publisher_;
  std::optional<QString> folderId_;
  bool folderMode_ = false;
  bool publishing_ = false;
  QList<DocPreview> tiles_;
  bool sandboxReady_ = false;
  bool introShown_ = false;
  bool loading_ = true;
  PageSearch search_{QStringLiteral("Search the demo…")};
  PageHeaderBar* header_ = nullptr;
  QWidget* setupCard_ = nullptr;
  ui::ScrollView* scroll_;
  QWidget* grid_;
  ui::ProgressIndicator* spinner_;
  QList<QWidget*> tileViews_;
  Subscription searchListener_;
};
