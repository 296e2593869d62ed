// The process's recordings as start-up sees them. A recording that was cut
// short (the program ended while it ran) leaves its draft manifest in the
// settings; the next start turns it into a recording of its document.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class RecordingCenter {
 public:
  static constexpr const char* kDraftKey = "qen:recordingDraft";

  // Never fails to the caller. Recordings inside documents come with the note
  // editor's recorder; until then a draft found is kept, untouched, for a start
  // that can recover it, and the reason is logged.
  static QCoro::Task<> recoverDraft();
  // Where the outcome is logged; the debug log unless a test listens.
  static std::function<void(const QString& entry)> log;
};
