/*
 * Builds a person's page from one contact. FillPerson holds a ReadScope on the generator's address
 * book for the whole page and reads the nickname first, as a test that the card still exists. It
 * then appends rows made by GetPersonRow: the headline, the birth date, organisation, department,
 * homepage, one row per non-empty labelled list, notes, and the modification and creation dates.
 * Values enter the markup through VxPageText: escaped as text, encoded as query values, or as link
 * targets that WebLinkTarget has checked.
 */
#include "VxPersonPage.h"

#include "VxPageText.h"
#include "VxQELXHTML.h"

#include "core/VxYield.h"
#include "platform/addressbook/AddressBookAddress.h"
#include "platform/framework/RuntimeException.h"

#include <functional>

namespace {

QString Escaped(const QString &text) { return VxPageText::Escaped(text); }

// The entries of a labelled value, each as its markup followed by " [" + its
// label + "]", one per line.
QString entries(const AddressBookData &data, const std::function<QString(const QVariant &)> &entry)
{
    // Each value is rendered by the entry function, followed by its escaped label in brackets,
    // with "<br/>" between entries. Two emails labelled work and home give "link [work]<br/>link
    // [home]"; data without entries gives the empty text.
    QString out;
    for (int i = 0; i < data.Count(); ++i) {
        if (i > 0)
            out += QStringLiteral("<br/>");
        out += entry(data.Value(i)) + QStringLiteral(" [") + Escaped(data.Label(i)) + QLatin1Char(']');
        VxYield::Yield();
    }
    return out;
}

// A link with a scheme of its own (mailto:, xmpp:, ...) to the address the entry names.
std::function<QString(const QVariant &)> linkWith(const QString &scheme, bool extern_ = true)
{
    return [scheme, extern_](const QVariant &value) {
        const QString text = value.toString();
        return QStringLiteral("<a href='") + scheme + VxPageText::AddressPart(text) + QLatin1Char('\'')
               + (extern_ ? QStringLiteral(" class='extern'>") : QStringLiteral(">")) + Escaped(text)
               + QStringLiteral("</a>");
    };
}

QString plain(const QVariant &value) { return Escaped(value.toString()); }

} // namespace

VxPersonPage::VxPersonPage(VxQELXHTML &generator) : myGenerator(generator) {}

QString VxPersonPage::GetPersonRow(const QString &property, const QString &value)
{
    return QStringLiteral("<tr bgcolor=\"FFFFFF\">\r<td width=\"100\" valign=\"top\"> ") + property
           + QStringLiteral(" </td>\r<td valign=\"top\"> ") + value + QStringLiteral(" </td>\r</tr>");
}

QString VxPersonPage::FillPerson(const AddressBookContact &contact)
{
    // One look at the card's file for the whole page.
    const AddressBook::ReadScope oneState(myGenerator.theAB);
    // The nickname is read before any markup is built, so a card that has gone yields the empty
    // text rather than half a page.
    QString nickname;
    try {
        nickname = contact.Value(QStringLiteral("Nickname")).toString();
    } catch (const KeyNotFoundException &) {
        return QString(); // the card was deleted after the snapshot
    }

    QString page = QStringLiteral("[[head]]<div class='subMenuButtons'><div class='subMenuUp'>"
                                  "<a href='http://[[host]]/card.vcf?op=person&amp;personID=")
                   + myGenerator.GetHashForPerson(contact.UniqueID())
                   + QStringLiteral("&amp;asVCard=1'>Copy to local addressbook</a></div></div>[[companyLogo]]"
                                    "<div class='contentArea'>  <div class='textarea'> <table border='0' class='nolines'>");

    page += GetPersonRow(QString(), QStringLiteral("<span class='headline'>") + Headline(contact, nickname)
                                        + QStringLiteral("</span>"));
    // The born row appears only when Born could read a three-part date.
    const QString born = Born(contact.Birthday().Text());
    if (!born.isEmpty())
        page += GetPersonRow(QString(), born);
    // An empty row of one non-breaking space sets the name block apart from the details.
    page += GetPersonRow(QString(), QStringLiteral("&#160;"));
    // The Organisation row is always present; without a company it shows "-".
    page += GetPersonRow(QStringLiteral("Organisation"), Organisation(contact.CompanyName().Text()));
    const QString department = contact.Value(QStringLiteral("ABDepartment")).toString();
    if (!department.isEmpty())
        page += GetPersonRow(QStringLiteral("Department"), Escaped(department));
    const QString homepage = Homepage(contact);
    if (!homepage.isEmpty())
        page += GetPersonRow(QStringLiteral("Homepage"), homepage);

    // Each list brings its own way of rendering entries: mailto links for email, Address for
    // addresses, plain text for phones and links with their own schemes for the messenger ids. A
    // list without entries adds no row.
    const struct
    {
        const char *label;
        AddressBookData data;
        std::function<QString(const QVariant &)> entry;
    } lists[] = {
        {"Email", contact.EmailAddresses(), linkWith(QStringLiteral("mailto:"))},
        {"Address", contact.Addresses(), &VxPersonPage::Address},
        {"Phone", contact.PhoneNumbers(), plain},
        {"ICQ", contact.ICQNumbers(), linkWith(QStringLiteral("icq:"))},
        {"Jabber", contact.JabberScreenNames(), linkWith(QStringLiteral("xmpp:"))},
        {"AIM", contact.AIMScreenNames(), linkWith(QStringLiteral("aim:"))},
        {"MSN", contact.MSNScreenNames(), linkWith(QStringLiteral("msn:"))},
    };
    for (const auto &list : lists)
        if (list.data.Count() > 0)
            page += GetPersonRow(QLatin1String(list.label), entries(list.data, list.entry));

    const QString note = contact.Note().Text();
    if (!note.isEmpty()) {
        page += GetPersonRow(QString(), QStringLiteral("&#160;"));
        page += GetPersonRow(QStringLiteral("Notes"), Escaped(note)); // each line end one break
    }

    // The modification and creation values are read as strings and escaped, whatever form they
    // come in.
    page += QStringLiteral("</table><br/>&#160;<br/><hr/>Modified ")
            + Escaped(contact.Value(QStringLiteral("Modification")).toString()) + QStringLiteral(". Created ")
            + Escaped(contact.Value(QStringLiteral("Creation")).toString())
            + QStringLiteral(".</div> </div>[[foot]]");
    return page;
}

QString VxPersonPage::Headline(const AddressBookContact &contact, const QString &nickname) const
{
    QString headline = Escaped(myGenerator.GetNiceNameForContact(contact));
    if (!nickname.isEmpty())
        headline += QStringLiteral("<br/>") + Escaped(nickname) + QStringLiteral(" [Nickname]");
    const QString jobTitle = contact.Value(QStringLiteral("JobTitle")).toString();
    if (!jobTitle.isEmpty())
        headline += QStringLiteral("<br/>") + Escaped(jobTitle);
    return headline;
}

QString VxPersonPage::Born(const QString &birthday)
{
    // "YYYY-MM-DD HH:MM:SS", the year "0000" when the card keeps none
    const QStringList date = birthday.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('-'));
    // "1975-04-09 00:00:00" gives "Born 04.09.1975", and "0000-12-24 ..." gives "Born 12.24". The
    // parts are escaped but not checked as numbers.
    if (date.size() != 3)
        return QString();
    QString born = QStringLiteral("Born ") + Escaped(date.at(1)) + QLatin1Char('.') + Escaped(date.at(2));
    if (date.at(0) != QLatin1String("0000"))
        born += QLatin1Char('.') + Escaped(date.at(0));
    return born;
}

QString VxPersonPage::Organisation(const QString &company) const
{
    // Without a company the page shows "-" and no link.
    if (company.isEmpty())
        return QStringLiteral("-");
    return QStringLiteral("<b><a href='http://[[host]]/qel?op=company&amp;companyName=") + VxPageText::Encoded(company)
           + QStringLiteral("'>") + Escaped(company) + QStringLiteral("</a> </b>");
}

QString VxPersonPage::Homepage(const AddressBookContact &contact)
{
    const QString stored = contact.Homepage().Text();
    if (!stored.isEmpty()) {
        const QString target = VxPageText::WebLinkTarget(stored);
        // an address of another scheme is shown, never linked
        if (target.isEmpty())
            return Escaped(stored);
        return QStringLiteral("<a href='") + VxPageText::Href(target)
               + QStringLiteral("' target='_blank' class='extern'>") + Escaped(stored) + QStringLiteral("</a>");
    }
    // An address is derived from the emails only when the card stores no homepage of its own.
    const QString computed = GetHomepageBasedOnEmail(contact);
    if (computed.isEmpty())
        return QString();
    return QStringLiteral("<a href='") + VxPageText::Href(computed) + QStringLiteral("' target='_blank' class='extern'>")
           + Escaped(computed) + QStringLiteral("</a> [computed]");
}

QString VxPersonPage::GetHomepageBasedOnEmail(const AddressBookContact &contact)
{
    QString homepage;
    const AddressBookData emails = contact.EmailAddresses();
    for (int i = 0; i < emails.Count(); ++i) {
        const QString domain = emails.Value(i).toString().section(QLatin1Char('@'), 1, 1).trimmed();
        // an address without a domain names no web site
        if (!domain.isEmpty())
            homepage = QStringLiteral("http://www.") + domain + QLatin1Char('/');
        VxYield::Yield();
    }
    return homepage;
}

QString VxPersonPage::Address(const QVariant &value)
{
    const AddressBookAddress a = value.value<AddressBookAddress>();
    // without a postcode the town stands alone, without a double blank
    QString zipCity = a.Zip();
    // "12345" and "Berlin" give "12345 Berlin"; with no postcode the result is "Berlin"; with no
    // town it is just the postcode.
    if (!a.City().isEmpty())
        zipCity += (zipCity.isEmpty() ? QString() : QStringLiteral(" ")) + a.City();
    QStringList parts;
    // Empty parts are dropped, so there is never a ", , " between parts. The street, postcode with
    // town, state and country are joined by ", " and escaped once as a whole.
    for (const QString &part : {a.StreetAddress(), zipCity, a.State(), a.Country()})
        if (!part.isEmpty())
            parts << part;
    return Escaped(parts.join(QStringLiteral(", ")));
}
