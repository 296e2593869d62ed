#include "screens/sketch/model/page_settings_writes.h"

#include "repo/repo_docs.h"
#include "repo/repo_notes.h"

namespace page_settings_writes {

QCoro::Task<PageSettings> changeStored(QString docId, int page, std::function<void(PageSettings&)> change) {
  const std::optional<QString> text = co_await Repo::sketchPageSettings(docId, page);
  // A page never given settings of its own shows the sketchpad's paper; the write keeps it.
  const QString paper = co_await Repo::sketchPaper(docId);
  PageSettings settings = PageSettings::fromJson(text, paper);
  change(settings);
  co_await Repo::sketchSetPageSettings(docId, page, settings.toJson());
  co_return settings;
}

QCoro::Task<PageSettings> setTextBox(QString docId, int page, QString boxId, std::optional<PageTextBox> box) {
  std::function<void(PageSettings&)> change = [boxId, box](PageSettings& settings) {
    settings.texts.removeIf([&boxId](const PageTextBox& b) { return b.id == boxId; });
    if (box) settings.texts.append(*box);
  };
  QCoro::Task<PageSettings> write = changeStored(std::move(docId), page, std::move(change));
  co_return co_await std::move(write);
}

}  // namespace page_settings_writes
