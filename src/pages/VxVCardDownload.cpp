/*
 * Builds the card downloads that pages hand out. BeingSaved() makes a placeholder for a card whose
 * file is still being written. The main constructor keeps the bytes and the character set, and
 * turns the person's name into a safe file name.
 */
#include "VxVCardDownload.h"

VxVCardDownload VxVCardDownload::BeingSaved()
{
    VxVCardDownload card;
    card.myBeingSaved = true;
    return card;
}

VxVCardDownload::VxVCardDownload(const QByteArray &text, const QByteArray &charset, const QString &personName)
    : myText(text), myCharset(charset)
{
    QString name;
    for (QChar c : personName) {
        // Control characters, DEL and each character that common file systems reserve become an
        // underscore, so "A/B" gives "A_B".
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c))
            name += QLatin1Char('_');
        else
            name += c;
    }
    // a leading dot hides the file; a trailing one or a blank is lost on some systems
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    // The name is cut to at most 120 UTF-16 units. When the cut would split a surrogate pair, the
    // high half is dropped too, so no half character is left at the end.
    qsizetype length = std::min<qsizetype>(name.size(), 120);
    if (length > 0 && name.at(length - 1).isHighSurrogate())
        --length;
    // A name with nothing left, for example one of only dots and blanks, falls back to "card.vcf".
    myFileName = (length == 0 ? QStringLiteral("card") : name.left(length)) + QStringLiteral(".vcf");
}
