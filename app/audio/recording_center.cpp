/*
 * Looks for a stored recording draft and logs that it is kept for next time; the draft is only
 * read, and a missing or empty one ends quietly.
 */
#include "audio/recording_center.h"

#include <QDebug>

#include "platform/kv_io.h"

std::function<void(const QString& entry)> RecordingCenter::log = [](const QString& entry) {
  qWarning().noquote() << entry;
};

QCoro::Task<> RecordingCenter::recoverDraft() {
  const std::optional<QString> draft = KV::get(QString::fromLatin1(kDraftKey));
  if (!draft || draft->isEmpty()) co_return;
  log(QStringLiteral("recording draft recovery failed (kept for next time): ") +
      QStringLiteral("this build cannot attach recordings to documents yet"));
}
