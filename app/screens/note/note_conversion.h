#pragma once
// The note becoming a task list: the note settings menu, converting in place,
// and following a conversion made elsewhere, each showing the task list
// instead of the note.
#include <QCoro/QCoroTask>
#include <optional>

#include "repo/doc_preview.h"

struct NoteContext;

class NoteConversion {
 public:
  static constexpr qint64 kConvertedToastMs = 4000;

  NoteConversion(NoteContext& c, std::optional<DocSummary> convertedFrom);
  NoteConversion(const NoteConversion&) = delete;
  NoteConversion& operator=(const NoteConversion&) = delete;

  // The task list this note was converted back from, if it was.
  const std::optional<DocSummary>& convertedFrom() const { return convertedFrom_; }
  // The screen gave way to another one.
  bool replaced() const { return replaced_; }

  // The note settings menu of the bottom bar: conversion and deletion.
  QCoro::Task<> openSettingsMenu();
  // Writes what is pending, converts the note in place and shows the task
  // list instead of this screen; nothing for a view-only note.
  QCoro::Task<> convertToTaskList();
  // Shows the document's new kind instead of a note that became something else; false while it is a note.
  bool follow();

 private:
  void replaceWith(DocSummary doc, std::optional<DocSummary> convertedFrom);

  NoteContext& c_;
  std::optional<DocSummary> convertedFrom_;
  bool replaced_ = false;
};
