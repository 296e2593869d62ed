#pragma once
// The media of a task's cell: picked files, camera photos, audio files made recordings and links added
// at the front, renamed, removed after a question and reordered; a PDF opened in a sketchpad; a
// recording made into the cell; and what the player bar changes of a played entry written back. Every
// change is one rewrite of the cell's stored list, so what others wrote meanwhile is kept.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "audio/audio_tools_io.h"
#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/cell_playback.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_list_view.h"
#include "tasks/task_media.h"

class CellMedia {
 public:
  // What the media need of the rest of the list.
  struct Steps {
    // A hold on the list, and so on these media, while a step waits.
    std::function<std::shared_ptr<const void>()> keep;
    // Rewrites the task's stored cell through the transform and reads the row again.
    std::function<QCoro::Task<>(QString taskId, QString key,
                                std::function<QString(const QString&)> transform)>
        rewrite;
    // Whether the list has loaded once.
    std::function<bool()> loaded;
    // Loads the whole list again.
    std::function<QCoro::Task<>()> reload;
  };

  CellMedia(TaskListModel& model, CellEditors& cells, CellPlayback& playback, const TaskListView& view,
            Steps steps);
  CellMedia(const CellMedia&) = delete;
  CellMedia& operator=(const CellMedia&) = delete;

  // "a:" + a file's id, "l:" + a link's document, "r:" + a recording's id.
  static QString key(const MediaEntry& entry);
  // The entries of the keys in key order, then the others in stored order; entries sharing a key
  // collapse into the later one, at the earlier one's place.
  static QList<MediaEntry> orderedByKeys(const QList<MediaEntry>& entries, const QStringList& keys);
  // A camera photo's name in local time: "Photo 2024-03-05 09.07.jpg".
  static QString photoName(const QDateTime& local);
  // An audio file's name without its extension, trimmed; "Audio" when nothing is left.
  static QString audioTitle(const QString& fileName);
  // Whether the running recording goes into this task's cell of the column.
  static bool recordingInto(const QString& taskId, const QString& key);

  // The parsed list of the task's cell as the list last loaded it.
  QList<MediaEntry> of(const QString& taskId, const QString& key) const;

  // Adds a picked file, or a camera photo, at the front of the cell.
  QCoro::Task<> addAttachment(TaskRow row, QString key, bool camera = false);
  // Adds an audio file as a recording entry.
  QCoro::Task<> insertAudio(TaskRow row, QString key, audio_tools_io::DeviceFile picked);
  QCoro::Task<> addDocLink(TaskRow row, QString key);
  // Sets the name of a file or the title of a recording in every entry with its id.
  QCoro::Task<> rename(QString taskId, QString key, MediaEntry entry, QString name);
  // Each asks first, unless `confirmed`; then every entry with the id goes.
  QCoro::Task<> removeAttachment(TaskRow row, QString key, TaskAtt att, bool confirmed = false);
  QCoro::Task<> deleteAudio(TaskRow row, QString key, MediaRecording recording);
  QCoro::Task<> removeDocLink(TaskRow row, QString key, DocLink link);
  // Writes the stored list in the order of the keys; entries added meanwhile follow the ordered ones.
  QCoro::Task<> reorder(QString taskId, QString key, QStringList order);
  // Opens the PDF's sketchpad, made from the bytes when it has none; a new one written on is kept and
  // noted in the entry, one left unchanged is discarded.
  QCoro::Task<> editPdfInSketchpad(TaskRow row, QString key, TaskAtt att, QByteArray bytes);

  QCoro::Task<> startRecording(TaskRow row, QString key);
  // Stops and saves the running recording, then says how it went; a failed stop passes on.
  QCoro::Task<> stopRecording();
  // The recording started or ended anywhere: an ended one shows in its cell after a reload.
  void onRecordingState();

  // The store of a played recording into the cell its tag names; it holds the list only while it writes.
  CellPlayback::Persist persistFor(CellPlayback::Tag tag);

 private:
  void notice(const QString& text) const;
  // Only the rows a recording went into or left are drawn again.
  void redrawRecordingRows();
  // Waits on the hold of the list alone: a player playing on after the list went writes nothing.
  static QCoro::Task<> persistPlayed(CellMedia* media, std::weak_ptr<const void> list, CellPlayback::Tag tag,
                                     SketchRecording recording);
  // The id of a file of the list stored with exactly these bytes; none when there is none.
  QCoro::Task<std::optional<QString>> sameStoredFile(QByteArray bytes);
  // One rewrite that puts the entry at the front of the cell's list.
  QCoro::Task<> insert(QString taskId, QString key, MediaEntry entry);
  QCoro::Task<> remove(QString taskId, QString key, QString id);
  QCoro::Task<> confirmRemoval(TaskRow row, QString key, QString id, QString title, QString text,
                               QString action);

  TaskListModel& model_;
  CellEditors& cells_;
  CellPlayback& playback_;
  const TaskListView& view_;
  Steps steps_;
  bool stopping_ = false;
  // The task the running recording goes into, as the rows last showed it.
  std::optional<QString> recordingRow_;
};
