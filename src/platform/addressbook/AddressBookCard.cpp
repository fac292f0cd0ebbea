/*
 * Turns the parsed properties of one vCard into the fields the book shows, and parses vCard dates
 * and timestamps into fixed text forms. The constructor first collects X-ABLABEL lines by item
 * group, then walks the properties once. It keeps the first value of single-valued properties and
 * collects every email, phone, address, messenger and category. An entry's label comes from its
 * group's named label when there is one, otherwise from its TYPE values. Group cards stop once
 * their name is chosen. DateText and TimestampText share small digit helpers and return an empty
 * string for any text they cannot read.
 */
#include "AddressBookCard.h"

#include "AddressBookAddress.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimeZone>

namespace {

using Property = VCardParser::Property;

// TYPE values that say how to reach a number or address, not which one it is.
bool isTechnicalType(const QString &lower)
{
    // The caller passes lowercased text. With the x- prefix rule, a value such as "X-Custom"
    // counts as technical and never becomes a custom label.
    static const QSet<QString> technical = {
        QStringLiteral("internet"), QStringLiteral("pref"),      QStringLiteral("voice"),
        QStringLiteral("x400"),     QStringLiteral("msg"),       QStringLiteral("postal"),
        QStringLiteral("parcel"),   QStringLiteral("dom"),       QStringLiteral("intl"),
        QStringLiteral("text"),     QStringLiteral("video"),     QStringLiteral("textphone"),
        QStringLiteral("bbs"),      QStringLiteral("modem"),     QStringLiteral("isdn"),
        QStringLiteral("pcs"),      QStringLiteral("aol"),       QStringLiteral("applelink"),
        QStringLiteral("attmail"),  QStringLiteral("cis"),       QStringLiteral("eworld"),
        QStringLiteral("ibmmail"),  QStringLiteral("mcimail"),   QStringLiteral("powershare"),
        QStringLiteral("prodigy"),  QStringLiteral("tlx"),       QStringLiteral("callback")};
    return technical.contains(lower) || lower.startsWith(QLatin1String("x-"));
}

// A label that a program wrote by name (X-ABLabel): Apple's built-in ones come
// as "_$!<Name>!$_"; the standard ones map to their label, every other text is
// a custom label and stays as it is.
QString labelFromName(const QString &written)
{
    QString name = written.trimmed();
    // Strips Apple's wrapper, so "_$!<Mobile>!$_" becomes "Mobile", which the lowercased lookup
    // below maps to the mobile label.
    if (name.startsWith(QLatin1String("_$!<")) && name.endsWith(QLatin1String(">!$_")))
        name = name.mid(4, name.size() - 8);
    static const QHash<QString, QString> standard = {
        {QStringLiteral("home"), AddressBookData::kABPhoneHomeLabel},
        {QStringLiteral("work"), AddressBookData::kABPhoneWorkLabel},
        {QStringLiteral("other"), AddressBookData::kABOtherLabel},
        {QStringLiteral("mobile"), AddressBookData::kABPhoneMobileLabel},
        {QStringLiteral("main"), AddressBookData::kABPhoneMainLabel},
        {QStringLiteral("pager"), AddressBookData::kABPhonePagerLabel},
        {QStringLiteral("homefax"), AddressBookData::kABPhoneHomeFAXLabel},
        {QStringLiteral("home fax"), AddressBookData::kABPhoneHomeFAXLabel},
        {QStringLiteral("workfax"), AddressBookData::kABPhoneWorkFAXLabel},
        {QStringLiteral("work fax"), AddressBookData::kABPhoneWorkFAXLabel}};
    // The lookup uses the lowercased name, but the fallback keeps the name's own case, so "Gym"
    // stays "Gym".
    return standard.value(name.toLower(), name);
}

// The label of an entry from its TYPE values.
QString labelFromTypes(const Property &p, bool phone)
{
    // Every TYPE value is gathered into flags before any decision, so their order in the file does
    // not matter.
    bool home = false, work = false, other = false, fax = false, cell = false, pager = false, main = false;
    QString custom;
    for (const VCardParser::Param &param : p.params) {
        if (param.name != QLatin1String("TYPE"))
            continue;
        for (const QString &written : param.values) {
            const QString t = written.trimmed().toLower();
            // fax, cell, pager and main count only for phones. For an email such a value falls
            // through and can become the custom label, since it is not in the technical list. The
            // first other non-technical value is kept as the custom label, with its own case.
            if (t == QLatin1String("home"))
                home = true;
            else if (t == QLatin1String("work"))
                work = true;
            else if (t == QLatin1String("other"))
                other = true;
            else if (phone && t == QLatin1String("fax"))
                fax = true;
            else if (phone && (t == QLatin1String("cell") || t == QLatin1String("mobile") || t == QLatin1String("iphone")))
                cell = true;
            else if (phone && t == QLatin1String("pager"))
                pager = true;
            else if (phone && t == QLatin1String("main"))
                main = true;
            else if (custom.isEmpty() && !t.isEmpty() && !isTechnicalType(t))
                custom = written.trimmed();
        }
    }
    // Fax outranks every other flag: TYPE=WORK,FAX gives the work fax label, and a bare FAX gives
    // the other label. After fax come cell, pager, main, home and work in that order, so
    // TYPE=CELL,WORK gives mobile.
    if (fax)
        return home ? AddressBookData::kABPhoneHomeFAXLabel
                    : (work ? AddressBookData::kABPhoneWorkFAXLabel : AddressBookData::kABOtherLabel);
    if (cell)
        return AddressBookData::kABPhoneMobileLabel;
    if (pager)
        return AddressBookData::kABPhonePagerLabel;
    if (main)
        return AddressBookData::kABPhoneMainLabel;
    if (home)
        return AddressBookData::kABPhoneHomeLabel;
    if (work)
        return AddressBookData::kABPhoneWorkLabel;
    // other outranks a custom value, and a property with no usable TYPE at all also gets the other
    // label.
    if (other || custom.isEmpty())
        return AddressBookData::kABOtherLabel;
    return custom;
}

QString labelOf(const Property &p, bool phone, const QHash<QString, QString> &namedLabels)
{
    // A named label applies only when the property sits in an item group whose label is not blank;
    // otherwise the TYPE values decide.
    if (!p.group.isEmpty()) {
        auto it = namedLabels.constFind(p.group);
        if (it != namedLabels.constEnd() && !it->trimmed().isEmpty())
            return labelFromName(*it);
    }
    return labelFromTypes(p, phone);
}

// Joins the trimmed, non-blank parts from index from onward with ", "; for example
// ORG:Acme;Sales;;East gives "Sales, East" for from = 1.
QString firstNonEmpty(const QStringList &parts, int from)
{
    QStringList kept;
    for (int i = from; i < parts.size(); ++i)
        if (!parts.at(i).trimmed().isEmpty())
            kept << parts.at(i).trimmed();
    return kept.join(QStringLiteral(", "));
}

// None marks a property that is not an instant-messaging address.
enum class Messenger { None, Icq, Jabber, Aim, Msn };

Messenger messengerOf(const Property &p, QString &name)
{
    // name is set for every property, even one that turns out to be no messenger. Its value is
    // already unescaped and trimmed here.
    name = VCardParser::Unescape(p.value).trimmed();
    if (p.name == QLatin1String("X-ICQ"))
        return Messenger::Icq;
    if (p.name == QLatin1String("X-JABBER"))
        return Messenger::Jabber;
    if (p.name == QLatin1String("X-AIM"))
        return Messenger::Aim;
    if (p.name == QLatin1String("X-MSN"))
        return Messenger::Msn;
    if (p.name != QLatin1String("IMPP"))
        return Messenger::None;
    // For IMPP the URI scheme before the first colon is split off; a colon at position 0 leaves no
    // scheme. For example "xmpp:a@b" gives the scheme xmpp and the name "a@b".
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    const QString scheme = colon > 0 ? name.left(colon).toLower() : QString();
    if (colon > 0)
        name = name.mid(colon + 1);
    // Each prefix is tried in turn on what the previous step left, so "aim:goim?screenname=joe"
    // ends as "joe".
    for (const char *query : {"chat?contact=", "goim?screenname=", "?message"})
        if (name.startsWith(QLatin1String(query)))
            name = name.mid(qsizetype(qstrlen(query)));
    // Either the scheme or the X-SERVICE-TYPE parameter is enough to pick the service.
    const QString service = p.ParamValue(QStringLiteral("X-SERVICE-TYPE")).toLower();
    if (scheme == QLatin1String("icq") || service == QLatin1String("icq"))
        return Messenger::Icq;
    if (scheme == QLatin1String("xmpp") || scheme == QLatin1String("jabber") || service == QLatin1String("jabber"))
        return Messenger::Jabber;
    if (scheme == QLatin1String("aim") || service == QLatin1String("aim"))
        return Messenger::Aim;
    if (scheme == QLatin1String("msn") || scheme == QLatin1String("msnim") || service == QLatin1String("msn"))
        return Messenger::Msn;
    return Messenger::None;
}

} // namespace

AddressBookCard::AddressBookCard(const QList<VCardParser::Property> &properties)
{
    // Apple and Google name labels in a separate line of the same item group.
    QHash<QString, QString> namedLabels;
    // Labels are collected in a first pass, so an X-ABLABEL that comes after its TEL or EMAIL
    // still applies. A later label for the same group replaces an earlier one.
    for (const Property &p : properties)
        if (p.name == QLatin1String("X-ABLABEL") && !p.group.isEmpty())
            namedLabels.insert(p.group, VCardParser::Unescape(p.value));

    QString fullName, abUid;
    bool haveName = false, haveOrg = false, haveTitle = false, haveNickname = false;
    bool organisation = false;
    QStringList notes;
    QSet<QString> seenCategories; // a card may carry very many of them
    for (const Property &p : properties) {
        const QString &n = p.name;
        if (n == QLatin1String("UID")) {
            // The first non-blank UID wins. X-ABUID keeps its last value and is used at the end
            // only when no UID was found.
            if (uid.isEmpty())
                uid = VCardParser::Unescape(p.value).trimmed();
        } else if (n == QLatin1String("X-ABUID")) {
            abUid = VCardParser::Unescape(p.value).trimmed();
        } else if (n == QLatin1String("KIND") || n == QLatin1String("X-ADDRESSBOOKSERVER-KIND")) {
            // Each KIND line can only set the group or organisation flag, never clear it, so one
            // "group" anywhere makes the card a group.
            const QString kind = p.value.trimmed().toLower();
            isGroup = isGroup || kind == QLatin1String("group");
            organisation = organisation || kind == QLatin1String("org");
        } else if (n == QLatin1String("X-ABSHOWAS")) {
            // X-ABSHOWAS:COMPANY, in any case, marks the card as an organisation, which turns off
            // the first-name fallback at the end.
            organisation = organisation || p.value.trimmed().compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) == 0;
        } else if (n == QLatin1String("MEMBER") || n == QLatin1String("X-ADDRESSBOOKSERVER-MEMBER")) {
            const QString member = VCardParser::Unescape(p.value).trimmed();
            if (!member.isEmpty())
                memberUids << member;
        } else if (n == QLatin1String("FN")) {
            if (fullName.isEmpty())
                fullName = VCardParser::Unescape(p.value).trimmed();
        } else if (n == QLatin1String("N")) {
            // Only the first N line is read, even when all its parts are blank. Its fourth
            // component, the honorific prefix, goes into title.
            if (haveName)
                continue;
            haveName = true;
            const QStringList parts = VCardParser::SplitEscaped(p.value, QLatin1Char(';'));
            lastName = parts.value(0).trimmed();
            firstName = parts.value(1).trimmed();
            middleName = parts.value(2).trimmed();
            title = parts.value(3).trimmed();
        } else if (n == QLatin1String("ORG")) {
            if (haveOrg)
                continue;
            haveOrg = true;
            const QStringList parts = VCardParser::SplitEscaped(p.value, QLatin1Char(';'));
            company = parts.value(0).trimmed();
            department = firstNonEmpty(parts, 1);
        } else if (n == QLatin1String("TITLE")) {
            // haveTitle is set even when the first TITLE is blank, so only the first TITLE line is
            // ever used; NICKNAME works the same way.
            if (!haveTitle)
                jobTitle = VCardParser::Unescape(p.value).trimmed();
            haveTitle = true;
        } else if (n == QLatin1String("NICKNAME")) {
            if (!haveNickname)
                nickname = VCardParser::Unescape(p.value).trimmed();
            haveNickname = true;
        } else if (n == QLatin1String("NOTE")) {
            // Notes are unescaped but not trimmed. Blank notes are dropped, and the rest are
            // joined with newlines at the end.
            const QString text = VCardParser::Unescape(p.value);
            if (!text.trimmed().isEmpty())
                notes << text;
        } else if (n == QLatin1String("URL")) {
            if (homepage.isEmpty())
                homepage = VCardParser::Unescape(p.value).trimmed();
        } else if (n == QLatin1String("BDAY")) {
            // A BDAY that DateText cannot read leaves birthday empty, so a later BDAY line is
            // tried.
            if (birthday.isEmpty())
                birthday = DateText(p.value, p.ParamValue(QStringLiteral("X-APPLE-OMIT-YEAR")));
        } else if (n == QLatin1String("REV")) {
            // REV is kept as written; TimestampText is not applied here.
            if (revision.isEmpty())
                revision = p.value.trimmed();
        } else if (n == QLatin1String("EMAIL")) {
            const QString address = VCardParser::Unescape(p.value).trimmed();
            if (!address.isEmpty())
                emails << AddressBookData::Entry{address, labelOf(p, false, namedLabels)};
        } else if (n == QLatin1String("TEL")) {
            QString number = VCardParser::Unescape(p.value).trimmed();
            // A "tel:" URI prefix, in any case, is removed, so "tel:+123" keeps "+123".
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            if (!number.isEmpty())
                phones << AddressBookData::Entry{number, labelOf(p, true, namedLabels)};
        } else if (n == QLatin1String("ADR")) {
            // ADR components are box, extended address, street, city, region, postal code and
            // country. The first three become the street lines, and parts 5, 3, 4 and 6 fill zip,
            // city, state and country in the constructor's order.
            const QStringList parts = VCardParser::SplitEscaped(p.value, QLatin1Char(';'));
            QStringList street;
            for (int i = 0; i < 3; ++i)
                if (!parts.value(i).trimmed().isEmpty())
                    street << parts.value(i).trimmed();
            const AddressBookAddress address(street.join(QLatin1Char('\n')), parts.value(5).trimmed(),
                                             parts.value(3).trimmed(), parts.value(4).trimmed(),
                                             parts.value(6).trimmed());
            // An address whose parts are all blank equals the default address and is not kept.
            if (address != AddressBookAddress())
                addresses << AddressBookData::Entry{QVariant::fromValue(address), labelOf(p, false, namedLabels)};
        } else if (n == QLatin1String("CATEGORIES")) {
            for (const QString &c : VCardParser::SplitEscaped(p.value, QLatin1Char(','))) {
                const QString category = c.trimmed();
                // Categories are deduplicated by their trimmed text before being counted, so a
                // repeat never counts as dropped.
                if (category.isEmpty() || seenCategories.contains(category))
                    continue;
                seenCategories.insert(category);
                // Once kMaxCategories are kept, each further new category only raises
                // droppedCategories.
                if (categories.size() == kMaxCategories)
                    ++droppedCategories;
                else
                    categories << category;
            }
        } else {
            // Every other property is tried as a messenger; properties that are not messengers,
            // and messengers with empty names, are skipped.
            QString name;
            const Messenger m = messengerOf(p, name);
            if (m == Messenger::None || name.isEmpty())
                continue;
            const AddressBookData::Entry entry{name, labelOf(p, false, namedLabels)};
            switch (m) {
            case Messenger::Icq: icq << entry; break;
            case Messenger::Jabber: jabber << entry; break;
            case Messenger::Aim: aim << entry; break;
            case Messenger::Msn: msn << entry; break;
            case Messenger::None: break;
            }
        }
    }
    if (uid.isEmpty())
        uid = abUid;
    note = notes.join(QLatin1Char('\n'));
    // Group cards return here, so the fallback below applies only to person cards. That fallback
    // copies a lone FN into firstName unless the card is an organisation or FN equals the company.
    if (isGroup) {
        // The group's name is FN, else the family name, else the company.
        groupName = !fullName.isEmpty() ? fullName : (!lastName.isEmpty() ? lastName : company);
        return;
    }
    // Many cards carry only the formatted name (the examples of the vCard 3
    // standard among them); without it such a person would be listed under
    // the company or an address.
    if (title.isEmpty() && lastName.isEmpty() && firstName.isEmpty() && middleName.isEmpty() && !organisation
        && !fullName.isEmpty() && fullName != company)
        firstName = fullName;
}

// Trims, drops a "urn:uuid:" prefix in any case and lowercases, so "URN:UUID:AbC " and "abc"
// compare equal.
QString AddressBookCard::NormalizedUid(const QString &uid)
{
    QString u = uid.trimmed();
    if (u.startsWith(QLatin1String("urn:uuid:"), Qt::CaseInsensitive))
        u = u.mid(9);
    return u.toLower();
}

namespace {

// The digits of the text, skipping the separators "-" and ":"; false when any
// other character comes or the count is not the one expected.
bool digitsOf(QStringView text, int *out, int expected)
{
    // Stops as soon as one more digit would go past expected, so out never receives more than
    // expected entries. For example "12-31" with expected 4 gives 1, 2, 3, 1.
    int count = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('-') || c == QLatin1Char(':'))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || count == expected)
            return false;
        out[count++] = c.unicode() - '0';
    }
    return count == expected;
}

int number(const int *digits, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n = n * 10 + digits[i];
    return n;
}

QStringView beforeTime(QStringView text)
{
    // Cuts at the first T or t, which starts the time part; text without one is returned whole.
    const qsizetype t = text.indexOf(QLatin1Char('T'), 0, Qt::CaseInsensitive);
    return t < 0 ? text : text.first(t);
}

} // namespace

// Returns "yyyy-MM-dd 00:00:00", with year 0000 when the year is unknown, or an empty string for
// unreadable text; any time part is ignored.
QString AddressBookCard::DateText(const QString &value, const QString &omitYear)
{
    const QStringView v = QStringView(value).trimmed();
    int d[8];
    int year = 0, month = 0, day = 0;
    // "--MMDD" is the form without a year: "--0229" gives month 2, day 29 and year 0.
    if (v.startsWith(QLatin1String("--"))) {
        if (!digitsOf(beforeTime(v.sliced(2)), d, 4))
            return QString();
        month = number(d, 2);
        day = number(d + 2, 2);
    } else {
        if (!digitsOf(beforeTime(v), d, 8))
            return QString();
        year = number(d, 4);
        month = number(d + 4, 2);
        day = number(d + 6, 2);
        // When the year read equals the omit-year value, compared as four digits with leading
        // zeros, the year is dropped and printed as 0000. For example year 1900 with
        // X-APPLE-OMIT-YEAR=1900 gives year 0.
        if (!omitYear.isEmpty() && omitYear.trimmed() == QString::number(year).rightJustified(4, QLatin1Char('0')))
            year = 0;
    }
    // a date without a year is checked against a leap year, so 29 February stays
    if (!QDate(year > 0 ? year : 2000, month, day).isValid())
        return QString();
    // The output is fixed-width, so "--0229" gives "0000-02-29 00:00:00".
    return QStringLiteral("%1-%2-%3 00:00:00")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

// Reads a date followed by an optional time and zone, and returns it in local time as "yyyy-MM-dd
// HH:mm:ss", or an empty string when any part cannot be read.
QString AddressBookCard::TimestampText(const QString &value)
{
    const QStringView v = QStringView(value).trimmed();
    int d[8];
    const QStringView datePart = beforeTime(v);
    if (!digitsOf(datePart, d, 8))
        return QString();
    const QDate date(number(d, 4), number(d + 4, 2), number(d + 6, 2));
    if (!date.isValid())
        return QString();
    // rest is either empty or starts with the T that beforeTime cut at, and that T is skipped.
    QStringView rest = v.sliced(datePart.size());
    if (!rest.isEmpty())
        rest = rest.sliced(1); // the "T"
    // the time of day: up to six digits, then maybe a fraction, then the zone
    int t[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    qsizetype i = 0;
    // Reads up to six digits as hhmmss, skipping colons. Missing digits stay 0, so "T1230" reads
    // as 12:30:00.
    for (; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c == QLatin1Char(':'))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || count == 6)
            break;
        t[count++] = c.unicode() - '0';
    }
    // A fractional second after "." or "," is skipped, not rounded.
    if (i < rest.size() && (rest.at(i) == QLatin1Char('.') || rest.at(i) == QLatin1Char(','))) {
        ++i;
        while (i < rest.size() && rest.at(i).isDigit())
            ++i;
    }
    const QStringView zone = rest.sliced(i);
    // An hour of 24 or a minute or second of 60 makes the QTime invalid and the whole value
    // unreadable.
    const QTime time(number(t, 2), number(t + 2, 2), number(t + 4, 2));
    if (!time.isValid())
        return QString();
    // With no zone, the time is taken as local time.
    QDateTime stamp(date, time);
    int z[4];
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        stamp = QDateTime(date, time, QTimeZone::utc()).toLocalTime();
    } else if (zone.size() >= 3 && (zone.front() == QLatin1Char('+') || zone.front() == QLatin1Char('-'))) {
        const QStringView hm = zone.sliced(1);
        // The offset is ±hhmm or ±hh, with colons allowed. "+05:30" gives 5*3600 + 30*60 = 19800
        // seconds, and "-08" gives -28800; the time is then converted to local time.
        const bool full = digitsOf(hm, z, 4);
        if (!full && !digitsOf(hm, z, 2))
            return QString();
        const int sign = zone.front() == QLatin1Char('-') ? -1 : 1;
        const int offset = sign * (number(z, 2) * 3600 + (full ? number(z + 2, 2) * 60 : 0));
        stamp = QDateTime(date, time, QTimeZone(offset)).toLocalTime();
    } else if (!zone.isEmpty()) {
        // Any other text after the time makes the whole value unreadable.
        return QString();
    }
    return stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
