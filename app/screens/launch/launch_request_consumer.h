#pragma once
// Carries out the host program's launch requests, one at a time in queue
// order, once the repository is ready: a PDF opened from the shell becomes
// a temporary sketchpad that the user keeps or drops on closing; a share
// link becomes the pending link; the other types open, create or configure. Every home view holds one; it
// draws nothing.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "platform/quick_launch.h"
#include "platform/resume_state.h"

#include "ui/popups.h"

class SpanText;
namespace ui {
class Button;
class Route;
}  // namespace ui

// The answer of the save question: a folder ("" Home), or don't save.
struct SavePdfAnswer {
  bool dontSave = false;
  QString folder;
  bool operator==(const SavePdfAnswer&) const = default;
};

// "Save this PDF?": the target folder with its Change row, and the buttons
// "Don't save" and "Save", on the dialog scaffold.
class SavePdfDialog : public ui::DialogScaffold {
 public:
  SavePdfDialog(QString text, QString target,
                std::function<QCoro::Task<std::optional<QString>>(QString current)> pick,
                QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  const QString& target() const { return target_; }
  QString targetLabel() const;
  ui::Button* saveButton() const { return save_; }
  ui::Button* dontSaveButton() const { return dontSave_; }
  // Opens the folder picker as a tap on the target row does.
  void change();

  static const QString kTitle;

 private:
  QCoro::Task<> pickAndReplace();

  QString text_;
  QString target_;
  std::function<QCoro::Task<std::optional<QString>>(QString current)> pick_;
  QWidget* row_;
  ui::Button* dontSave_;
  ui::Button* save_;
};

class LaunchRequestConsumer : public QWidget {
 public:
  // onChanged runs after every change this makes to the documents.
  explicit LaunchRequestConsumer(std::function<void()> onChanged, QWidget* parent = nullptr);
  ~LaunchRequestConsumer() override;

  bool running() const { return running_; }
  bool coverShown() const { return cover_ != nullptr; }

  // The title of a PDF of that name: up to its last "." unless that "." comes first.
  static QString pdfTitle(const QString& name);
  // "Home" for "", else the folder's title in double quotes ("Untitled" when blank).
  static QString folderLabel(const QString& folderId);
  // The folders around a document, outermost first, at most 16.
  static QList<TrailFolder> trailOf(const QString& id);

  static void resetForTests();

  static constexpr int kMaxTrail = 16;
  static constexpr qint64 kToastMs = 3000;
  // The notice for a link of another shape than the program's share links.
  static const QString kRefusedLink;

 private:
  void onPending();
  void maybeRun();
  QCoro::Task<> run();
  QCoro::Task<> carryOut(LaunchRequest request);
  QCoro::Task<> pdf(LaunchRequest request);
  QCoro::Task<> view(QString id, QString title, QString firstFingerprint);
  QCoro::Task<std::optional<SavePdfAnswer>> askSavePdf(QWidget* context, QString id, bool cancellable,
                                                       bool interrupted);
  QCoro::Task<> savePdf(QString id, bool changed, bool interrupted);
  QCoro::Task<> settleLeftoverPdf();
  QCoro::Task<> open(LaunchRequest request);
  QCoro::Task<> create(QString kind);
  QCoro::Task<> configure(LaunchRequest request);
  static QCoro::Task<bool> confirmLeave(QPointer<LaunchRequestConsumer> self, QPointer<QWidget> document,
                                        QString id, QString firstFingerprint,
                                        std::shared_ptr<struct PdfOutcome> outcome);
  static QCoro::Task<> keepPdf(QString id, QString folder);
  static QCoro::Task<> dropPdf(QString id);
  static void settledPdf(const QString& id);

  void toast(const QString& text);
  void pdfFailed(const QString& text);
  void showPdfCover();
  void hidePdfCover();

  std::function<void()> onChanged_;
  bool running_ = false;
  ui::Route* cover_ = nullptr;
  std::vector<Subscription> subscriptions_;

  static bool _leftoverChecked;
};
