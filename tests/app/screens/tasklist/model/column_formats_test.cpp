// The column types and amount formats a list's settings hold, and what they make of a column key.
#include "screens/tasklist/model/column_formats.h"

#include <gtest/gtest.h>

#include "json_object.h"

namespace {

// Entries of the wrong kind are dropped one by one: "Bad" has a number for its type and "X" a
// number for its symbol, yet their neighbours are still read.
TEST(ColumnFormats, ReadsWhatTheSettingsHoldAndSkipsWhatIsMalformed) {
  ColumnFormats formats;
  formats.read(jsonObject(R"({"colTypes": {"Cost": "number", "Files": "files", "Bad": 3},
      "colSymbols": {"Cost": "€", "X": 1},
      "colDecimals": {"Cost": 9, "A": -4, "B": 2.7, "C": "2"}})"));
  EXPECT_EQ(formats.types(), (QHash<QString, QString>{{"Cost", "number"}, {"Files", "files"}}));
  EXPECT_EQ(formats.symbols(), (QHash<QString, QString>{{"Cost", "€"}}));
  // Decimals end up as whole numbers from -1 to 6: 9 becomes 6, -4 becomes -1 and 2.7 becomes 2.
  // The text "2" is not a JSON number, so C gets no entry.
  EXPECT_EQ(formats.decimals(), (QHash<QString, int>{{"Cost", 6}, {"A", -1}, {"B", 2}}));
  // A second read replaces the first.
  formats.read(jsonObject(R"({"colTypes": {"N": "count"}})"));
  EXPECT_EQ(formats.types(), (QHash<QString, QString>{{"N", "count"}}));
  // The second text has no colSymbols or colDecimals, and a missing map has to empty the one held
  // before.
  EXPECT_TRUE(formats.symbols().isEmpty());
  EXPECT_TRUE(formats.decimals().isEmpty());
}

TEST(ColumnFormats, WhatAColumnKeyIs) {
  ColumnFormats formats;
  formats.read(jsonObject(R"({"colTypes": {"Cost": "number", "Files": "files", "N": "count"}})"));
  struct Case {
    const char* key;
    const char* type;
    bool number, count, media, text, date;
  };
  // typeOf falls back to "text" for a key without a stored type, so it cannot tell a free text
  // column from a built-in one. isText can: it holds for notes and the unknown Mine, but not for
  // status, location, created or the two dates.
  const Case cases[] = {
      {"Cost", "number", true, false, false, false, false},
      {"N", "count", false, true, false, false, false},
      {"Files", "files", false, false, true, false, false},
      {"notes", "text", false, false, false, true, false},
      {"Mine", "text", false, false, false, true, false},
      {"status", "text", false, false, false, false, false},
      {"location", "text", false, false, false, false, false},
      {"created", "text", false, false, false, false, false},
      {"deadline", "text", false, false, false, false, true},
      {"completed_date", "text", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    const QString key = QString::fromLatin1(c.key);
    SCOPED_TRACE(c.key);
    EXPECT_EQ(formats.typeOf(key), QString::fromLatin1(c.type));
    EXPECT_EQ(formats.isNumber(key), c.number);
    EXPECT_EQ(formats.isCount(key), c.count);
    EXPECT_EQ(formats.isMedia(key), c.media);
    EXPECT_EQ(formats.isText(key), c.text);
    // isDate needs no ColumnFormats object, so the key alone decides and no stored type can change
    // it.
    EXPECT_EQ(ColumnFormats::isDate(key), c.date);
  }
}

TEST(ColumnFormats, ATextTypeOrAnEmptySymbolTakesTheColumnsOwnAway) {
  ColumnFormats formats;
  formats.setType("Cost", "number");
  formats.setAmountFormat("Cost", "$", 0);
  EXPECT_EQ(formats.symbolOf("Cost"), "$");
  EXPECT_EQ(formats.decimalsOf("Cost"), 0);
  EXPECT_EQ(formats.decimalsOf("Other"), 2) << "a column without its own decimals has two";
  // The empty symbol removes its entry, while -1 is kept as a value of its own, distinct from the
  // 2 given when nothing is stored.
  formats.setAmountFormat("Cost", "", -1);
  EXPECT_FALSE(formats.symbols().contains("Cost"));
  EXPECT_EQ(formats.decimalsOf("Cost"), -1);
  formats.setType("Cost", "text");
  EXPECT_FALSE(formats.types().contains("Cost"));
  EXPECT_EQ(formats.typeOf("Cost"), "text");
}

}  // namespace
