/*
 * Builds the menu markup once in the constructor: an unmarked item for each letter A to Z, then
 * one for each other initial. Text copies that markup, swaps the opening div of the chosen
 * letter's item for the marked one and puts the All item, marked or not, in front.
 */
#include "VxLetterMenu.h"

#include "VxPageText.h"

namespace {
const QString kUp = QStringLiteral("<div class='subMenuUp'>");
const QString kDown = QStringLiteral("<div class='subMenuDown'>");

// Only the 26 ASCII capitals count. "Å", "1" or an initial longer than one unit gets its own item
// after Z.
bool isBasicLetter(const QString &initial)
{
    return initial.size() == 1 && initial.at(0) >= QLatin1Char('A') && initial.at(0) <= QLatin1Char('Z');
}
} // namespace

VxLetterMenu::VxLetterMenu(const QString &op, const QStringList &initials) : myOp(op)
{
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        myItems += Item(QString(QChar(c)), false);
    // An initial that is a basic letter already has its item, so "B" among the initials adds no
    // second B.
    for (const QString &initial : initials)
        if (!isBasicLetter(initial))
            myItems += Item(initial, false);
}

QString VxLetterMenu::AllItem(bool down) const
{
    return (down ? kDown : kUp) + QStringLiteral("<a href='http://[[host]]/qel?op=") + myOp + QStringLiteral("'>All</a></div>");
}

QString VxLetterMenu::Item(const QString &letter, bool down) const
{
    return (down ? kDown : kUp) + QStringLiteral("<a href='http://[[host]]/qel?op=") + myOp
           + QStringLiteral("&amp;letter=") + VxPageText::Encoded(letter) + QStringLiteral("'>")
           + VxPageText::Escaped(letter) + QStringLiteral("</a></div>");
}

QString VxLetterMenu::Text(const QString &letter, bool allChosen) const
{
    QString items = myItems;
    if (!allChosen && !letter.isEmpty()) {
        const QString item = Item(letter, false);
        // The whole unmarked item is searched for, so the match is that letter's own link. Only
        // its opening div, kUp.size() characters long, is replaced with kDown, and the link stays
        // as it is.
        const qsizetype at = items.indexOf(item);
        if (at >= 0)
            items.replace(at, kUp.size(), kDown);
    }
    return QStringLiteral("<div class='subMenuButtons'>") + AllItem(allChosen) + items + QStringLiteral("</div>");
}
