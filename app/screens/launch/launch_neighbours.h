#pragma once
// What the launch-request consumer asks of other subsystems: opening
// documents (panes), the create sheet (home), the quick-add folder and
// widget configuration (quick-add pickers) and PDF sketchpads. The base
// class gives the least behaviour each asks where that subsystem is not
// part of the build yet; tests install a recording stand-in.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "kit/doc_close_guard.h"
#include "platform/resume_state.h"
#include "repo/doc_preview.h"
#include "theme/app_theme.h"

class QWidget;

struct OpenDocRequest {
  DocSummary doc;
  AppThemeKey theme = AppThemeKey::lucid;
  DocCloseGuard::ConfirmClose confirmClose;  // none: no guard
  QList<TrailFolder> folderTrail;
  bool instant = false;
  bool justCreated = false;
};

class LaunchNeighbours {
 public:
  virtual ~LaunchNeighbours() = default;

  // Never null.
  static std::shared_ptr<LaunchNeighbours> current;

  // ---- opening documents ----
  // Completes once the document's route has closed.
  virtual QCoro::Task<> openDoc(QWidget* context, OpenDocRequest request);
  // A new sketchpad's first page.
  virtual QCoro::Task<> seedNewDocDefaults(QString id, QString kind, AppThemeKey key);

  // ---- home ----
  // The kind chosen on the create sheet; none when dismissed.
  virtual QCoro::Task<std::optional<QString>> showCreateTileSheet(QWidget* context, QStringList kinds);

  // ---- quick-add pickers ----
  // Where created documents go ("" Home); none when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> ensureQuickAddFolder(QWidget* context);
  // A folder that exists, is neither trashed nor archived, and is not view-only.
  virtual QCoro::Task<bool> usableFolder(QString id);
  // The folder picked to save to ("" Home); none when cancelled.
  virtual QCoro::Task<std::optional<QString>> pickFolder(QWidget* context, QString current, QString message,
                                                         QString title);
  virtual QCoro::Task<> configureQuickWidget(QWidget* context, qint64 widgetId);
  virtual QCoro::Task<> configureTilesWidget(QWidget* context, qint64 widgetId);

  // ---- PDF sketchpads ----
  // The new sketchpad's id; throws when the bytes are not a PDF the engine opens.
  virtual QCoro::Task<QString> createSketchpadFromPdf(QByteArray bytes, QString title, bool holdUpload);
  virtual QCoro::Task<> keepPdfSketchpad(QString id);
  virtual QCoro::Task<> discardPdfSketchpad(QString id);
  // Changes with any change of title, pages, strokes, page text or page settings.
  virtual QCoro::Task<QString> sketchFingerprint(QString id);
};
