#pragma once
// The surface of an opened document or folder: the app backdrop, the tile
// window's own surface in the document's colour, and the screen above them
// inside the tile-window scope, the toast clearance and, for a coloured
// document, its window theme. It follows colour changes of its document.
#include <QColor>
#include <optional>

#include "base/observable.h"
#include "theme/app_theme.h"
#include "ui/view.h"

class AppBackdrop;
class TileWindowSurface;

// The document's colour as the surface shows it; none without one.
std::optional<QColor> docSurfaceColour(const QString& id);

class DocSurface : public ui::View {
 public:
  DocSurface(QString docId, AppThemeKey themeKey, QWidget* child, QWidget* parent = nullptr);
  ~DocSurface() override;
  const QString& docId() const { return docId_; }
  std::optional<QColor> colour() const { return colour_; }
  QWidget* child() const { return child_; }
  // Another document: the tile session moves to it; the colour stays.
  void setDocId(const QString& docId);

 protected:
  void layoutChildren() override;

 private:
  void applyColour();
  void listenToColour();
  void onSettingsChanged();

  QString docId_;
  Subscription colourSub_;
  AppThemeKey themeKey_;
  std::optional<QColor> colour_;
  AppBackdrop* backdrop_;
  TileWindowSurface* surface_ = nullptr;
  ui::View* content_;
  QWidget* child_;
};

class FolderSurface : public ui::View {
 public:
  FolderSurface(QString folderId, AppThemeKey themeKey, QWidget* child, QWidget* parent = nullptr);
  std::optional<QColor> colour() const { return colour_; }
  QWidget* child() const { return child_; }

  // What a folder screen paints under its tiles: the tile fill of a coloured
  // folder while no wallpaper is set, else none.
  static std::optional<QColor> bodyFill(AppThemeKey key, std::optional<QColor> colour);

 protected:
  void layoutChildren() override;

 private:
  void applyColour();

  QString folderId_;
  AppThemeKey themeKey_;
  std::optional<QColor> colour_;
  ui::View* host_;
  QWidget* child_;
};
