#pragma once
// Reads the rows of qen::taskRowsPacked one after the other: each row's head, then its fields, each
// as the place of its name among the names asked for and its text. A read past the end, a place
// beyond the names or text that is not UTF-8 is a NativeDecodeError.
#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include "bridge/native_lib.h"
#include "bridge/result_texts.h"

class PackedTaskRows {
 public:
  struct Head {
    QString id;
    bool completed = false;
    qsizetype fields = 0;  // how many follow the head
  };
  struct Field {
    qsizetype place = 0;
    QString text;
  };

  // A field as packed: a reader that takes a number out of it needs no text.
  struct RawField {
    qsizetype place = 0;
    QByteArrayView bytes;  // inside the reader's buffer
  };

  PackedTaskRows(QByteArray packed, qsizetype names);

  bool atEnd() const { return in_.atEnd(); }
  Head head();
  Field field();
  RawField rawField();
  // The text of a raw field's bytes, as field() gives it.
  QString textOf(QByteArrayView bytes) { return recent_.text(bytes); }

 private:
  quint32 number();
  QByteArrayView bytes();

  QByteArray packed_;
  ResultReader in_;
  qsizetype names_;
  RecentTexts recent_;
};
