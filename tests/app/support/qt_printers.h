/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they stand in the global
 * namespace with Qt's own types. Text goes out as UTF-8 between quotes, with nothing escaped.
 */
#pragma once
// Readable GoogleTest messages for Qt values.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
  *out << "bytes \"" << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[';
  for (qsizetype i = 0; i < list.size(); ++i) *out << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
  *out << ']';
}
