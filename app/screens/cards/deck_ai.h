#pragma once
// The rows and captions of the deck screen's two AI menus: the deck's own,
// and the one for a card or the selected cards.
#include <QtCore/QList>
#include <QtCore/QString>
#include <vector>

#include "screens/ai_ui/ai_menu.h"
#include "screens/cards/card_data.h"
#include "ui/icons.h"

namespace deck_ai {

// The mark of a PDF that cards are made from.
inline const QString kPdfIcon = QString(QChar(icons::pdf));

QString deckCaption(int count);
std::vector<AiMenuEntry> deckEntries(const QList<CardData>& cards);
QString cardsCaption(int count);
std::vector<AiMenuEntry> cardsEntries(int count);

}  // namespace deck_ai
