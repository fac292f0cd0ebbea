/*
 * Turns the cards' birthdays into table rows once, per month, and puts them together on each
 * request. The contact overload of Build reduces each card to a Dated, which holds its birthday
 * text and a link for the first `limit` dated cards. It then hands these to the Dated overload.
 * That overload groups the links by month and day in a QMap, whose keys run in calendar order,
 * appends one row per day to that month's slot and sets the limit note. Page joins the twelve
 * slots, starting from the month it is asked for and wrapping past December.
 */
#include "VxBirthdayPage.h"

#include "VxPageText.h"

#include "core/VxTools.h"
#include "core/VxYield.h"

#include <QDate>
#include <QMap>

bool VxBirthdayPage::MonthAndDay(const QString &dateText, int *month, int *day)
{
    // Only the text before the first blank is the date: "1980-02-29 00:00:00" gives "1980-02-29",
    // which splits into year, month and day.
    const QString date = dateText.section(QLatin1Char(' '), 0, 0);
    const QStringList parts = date.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return false;
    bool yearOk = false, monthOk = false, dayOk = false;
    const int y = parts.at(0).toInt(&yearOk);
    const int m = parts.at(1).toInt(&monthOk);
    const int d = parts.at(2).toInt(&dayOk);
    // A date without its year is checked against a leap year, so that
    // 29 February stays.
    if (!yearOk || !monthOk || !dayOk || !QDate(y > 0 ? y : 2000, m, d).isValid())
        return false;
    *month = m;
    *day = d;
    return true;
}

QString VxBirthdayPage::Ordinal(int day)
{
    // The teens take "th" whatever their last digit: 11, 12, 13 and 112 give "th", while 21 gives
    // "21st" and 22 gives "22nd".
    const int lastTwo = day % 100;
    const char *suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        switch (day % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return QString::number(day) + QLatin1String(suffix);
}

QString VxBirthdayPage::DayLabel(int month, int day)
{
    return Ordinal(day) + QStringLiteral("  ") + VxTools::MonthStringForNumber(month);
}

void VxBirthdayPage::Build(const QList<AddressBookContact> &contacts, const LinkFor &linkFor, int limit)
{
    QList<Dated> cards;
    // Counts only cards with a valid date. Cards past the limit still enter the list, with an
    // empty link, so the second pass can count them for the note.
    int counted = 0;
    for (const AddressBookContact &contact : contacts) {
        const QString birthday = contact.Birthday().Text();
        int month = 0, day = 0;
        // only a card that is listed gets its link (and so its person id)
        if (MonthAndDay(birthday, &month, &day))
            cards << Dated{birthday, ++counted <= limit ? linkFor(contact) : QString()};
        VxYield::Yield();
    }
    Build(cards, limit);
}

void VxBirthdayPage::Build(const QList<Dated> &cards, int limit)
{
    // month * 100 + day -> the links of that day, in the cards' order
    QMap<int, QStringList> days;
    // Counts every dated card, including those past the limit. With limit 500 and 620 dated cards,
    // 500 links are kept and the note reads "first 500 of 620".
    int counted = 0;
    for (const Dated &card : cards) {
        int month = 0, day = 0;
        if (MonthAndDay(card.birthday, &month, &day)) {
            if (++counted <= limit)
                days[month * 100 + day] << card.link;
        }
    }

    myNote = counted > limit ? VxPageText::LimitNote(limit, counted) : QString();
    // Every month slot is emptied first, so a month without birthdays adds nothing and a second
    // Build does not append to the rows of the first.
    myMonthRows.fill(QString());
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        // The key is month * 100 + day: 314 gives month 3 and day 14, and its row goes into slot
        // 2, labelled by DayLabel(3, 14).
        const int month = it.key() / 100;
        myMonthRows[month - 1] += QStringLiteral("<tr bgcolor='FFFFFF'>\r<td width=\"120\" valign=\"top\">\r")
                                  + DayLabel(month, it.key() % 100)
                                  + QStringLiteral("\r</td>\r<td align=\"right\"  width=\"400\" valign=\"top\">\r")
                                  + it.value().join(QStringLiteral("<br />")) + QStringLiteral("\r</td>\r</tr>");
        VxYield::Yield();
    }
}

QString VxBirthdayPage::Page(int firstMonth) const
{
    QString page = QStringLiteral("[[head]]   <div class='subMenuButtons'></div>[[companyLogo]]"
                                  "<div class='contentArea'>")
                   + myNote + QStringLiteral("  <table border='0'>");
    // A month out of range is clamped: 0 acts as January and 13 as December. firstMonth 11 shows
    // November, December, then January to October.
    const int first = qBound(1, firstMonth, 12) - 1;
    for (int i = 0; i < 12; ++i)
        page += myMonthRows.at((first + i) % 12);
    page += QStringLiteral("</table> </div>[[foot]]\r");
    return page;
}
