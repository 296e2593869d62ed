#pragma once
// One find-aware text controller per card side, made with the first row of
// its card. Each carries the find query, so that its field marks the matches.
#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <memory>
#include <unordered_map>

class FindableTextController;

class CardTextControllers {
 public:
  CardTextControllers();
  ~CardTextControllers();

  // The side's controller; null before its card's first row.
  FindableTextController* get(const QString& cardId, bool back) const;
  // The side's controller, made with the text when it has none.
  FindableTextController* ensure(const QString& cardId, bool back, const QString& text);
  // Gives every controller the query; the ones it changes repaint their marks.
  void setQuery(const QString& query);

 private:
  std::unordered_map<QString, std::unique_ptr<FindableTextController>> front_, back_;
  QString query_;
};
