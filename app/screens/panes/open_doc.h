#pragma once
// Opening documents: the route that shows a document's screen in the pane the
// request came from, the resume entry while it is open, and the steps after
// it closed (a demo document back to its pristine state, a just-created
// document left blank discarded). Each document kind's screen registers here;
// a kind without a screen in the build opens a plain page that says so.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "kit/doc_close_guard.h"
#include "platform/resume_state.h"
#include "repo/doc_preview.h"
#include "theme/app_theme.h"
#include "ui/view.h"

class DocBackButton;

class QWidget;

// What a document screen reveals when it opens.
struct RevealTarget {
  QString query;  // trimmed
  std::optional<qint64> noteOffset;
  std::optional<QString> taskId;
  std::optional<QString> cardId;
  std::optional<int> sketchPage;  // zero-based
  bool operator==(const RevealTarget&) const = default;
};

// What a document screen is made from.
struct DocScreenArgs {
  DocSummary doc{};
  AppThemeKey themeKey = AppThemeKey::lucid;
  std::optional<DocSummary> convertedFrom{};
  QList<TrailFolder> folderTrail{};
  std::optional<RevealTarget> reveal{};
  // Sketchpads: the page to show first; the explicit page, else the reveal's.
  std::optional<int> sketchPage{};
};

struct OpenDocOptions {
  DocCloseGuard::ConfirmClose confirmClose;  // none: no guard
  QList<TrailFolder> folderTrail;
  bool instant = false;             // no slide in either direction
  bool justCreated = false;         // the document was created for this opening
  std::function<void()> onClosing;  // once, as soon as the route is popped
  std::optional<RevealTarget> reveal;
};

namespace open_doc {

using ScreenFactory = std::function<QWidget*(const DocScreenArgs& args)>;

// Makes `factory` the screen of `kind` ("note" also serves every kind
// outside the known ones); an empty factory removes it.
void registerScreen(const QString& kind, ScreenFactory factory);
void resetScreensForTests();

// The screen of the kind, inside its escape boundary and tile-bar clearance,
// on its document (or folder) surface.
QWidget* screenForDoc(DocScreenArgs args);
// The bare screen the registry gives for the arguments, before it is wrapped.
QWidget* _screenOf(const DocScreenArgs& args);
QWidget* _escapable(QWidget* screen);

// Completes when the document has closed and the steps after it are done.
QCoro::Task<> openDoc(QWidget* context, DocSummary doc, AppThemeKey key, OpenDocOptions options = {});

void markJustCreated(const QString& id);
// Whether the id was marked; the mark is gone afterwards.
bool takeJustCreated(const QString& id);
bool _isJustCreated(const QString& id);

// Prepares a just-created document before it is opened: a sketchpad's first page.
QCoro::Task<> seedNewDocDefaults(QString id, QString kind, AppThemeKey key);

// The label of a kind in the discard toast; none for kinds never discarded.
std::optional<QString> kindLabel(const QString& kind);

}  // namespace open_doc

// The page of a kind whose screen is not part of the build: its title and a line saying so.
class MissingScreenPage : public ui::View {
 public:
  explicit MissingScreenPage(const DocSummary& doc, QWidget* parent = nullptr);
  QString message() const { return message_; }
  DocBackButton* backButton() const { return back_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QString message_;
  DocBackButton* back_;
};
