/*
 * Checks for a newer version by fetching the version file through HTTPSocket and reading it as a
 * property list. The answer goes through productVersion, the release notes, the product page and
 * the download addresses, then compareVersion, which cuts both versions into parts and compares
 * them part by part. Every path, success included, ends in returnError, which closes the
 * connection and emits Finished once.
 */
#include "MacPADVersionCheckSocket.h"

#include "core/Collection.h"
#include "core/Dictionary.h"
#include "core/XMLDictionary.h"

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Rank of a part's type: letters below the dot, the dot below numbers.
int rankOf(int type) { return type == 2 ? 0 : type == 3 ? 1 : 2; }

// Compares two runs of digits by their value, however long they are.
int compareNumbers(const QString &a, const QString &b)
{
    // Leading zeros are dropped but the last character stays, so "007" becomes "7" and "000"
    // becomes "0".
    const auto significant = [](const QString &s) {
        qsizetype i = 0;
        while (i < s.size() - 1 && s[i] == QLatin1Char('0'))
            ++i;
        return s.mid(i);
    };
    const QString x = significant(a);
    const QString y = significant(b);
    // With the zeros gone the longer run is the larger: "10" against "9" gives 1 without looking
    // at the digits.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

QString stringValue(const Dictionary &plist, const char *key)
{
    // A missing value or one that is not a string gives an empty string.
    const QVariant v = plist.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

MacPADVersionCheckSocket::MacPADVersionCheckSocket(QObject *parent) : HTTPSocket(parent)
{
    SetTimeout(TimeoutSeconds);
    SetMaxBodyBytes(MaxVersionFileBytes);
    connect(this, &HTTPSocket::PageReceived, this, &MacPADVersionCheckSocket::Event_PageReceived);
    connect(this, &HTTPSocket::Error, this, &MacPADVersionCheckSocket::Event_Error);
}

void MacPADVersionCheckSocket::CheckVersion(const QString &url, const QString &currentVersion)
{
    // Kept in lower case, as the new version is, so both sides compare case-insensitively.
    pCurrentVersion = currentVersion.toLower();
    pNewVersion.clear();
    pReleaseNotes.clear();
    pErrorMessage.clear();
    // A failed check must not leave the addresses of an earlier offer behind.
    pProductPageURL.clear();
    pDownloadURLs.clear();
    if (url.isEmpty())
        return returnError(ArgumentMissing, QStringLiteral("URL was not given"));
    if (currentVersion.isEmpty())
        return returnError(ArgumentMissing, QStringLiteral("Current version was not given"));
    Get(QUrl(url));
}

void MacPADVersionCheckSocket::returnError(int code, const QString &message)
{
    pErrorMessage = message;
    // The connection is closed before Finished, so a slot may start the next check at once.
    Close();
    Q_EMIT Finished(code);
}

// The client reports a closed connection only when it came before a complete
// reply, so every error, the time-out included, ends the check.
void MacPADVersionCheckSocket::Event_Error(int code)
{
    // The body limit set in the constructor reports TooLarge; that counts as no version file.
    if (code == TooLarge)
        return returnError(NoVersionFile, QStringLiteral("File was too large"));
    returnError(NoReply, QStringLiteral("Socket error ") + QString::number(code));
}

void MacPADVersionCheckSocket::Event_PageReceived(const QUrl &, int httpStatus, const HTTPSocket::Headers &,
                                                  const QByteArray &body)
{
    // An error page (or a captive portal's page) is no version file.
    if (httpStatus < 200 || httpStatus > 299)
        return returnError(NoVersionFile, QString::number(httpStatus) + QStringLiteral(" error returned from server"));
    // Anything before "<?xml", such as leading whitespace, is skipped; a body without it is no
    // version file.
    const qsizetype start = body.indexOf("<?xml");
    Dictionary plist;
    if (start < 0 || !XMLDictionary::LoadXML(plist, body.mid(start)))
        return returnError(NoVersionFile, QStringLiteral("File was not valid XML"));

    const QVariant version = plist.value(QStringLiteral("productVersion"));
    if (!version.isValid())
        return returnError(NoVersionInFile, QStringLiteral("productVersion tag was not found"));
    if (version.typeId() != QMetaType::QString)
        return returnError(NoVersionInFile, QStringLiteral("string key after productVersion tag was not found"));
    pNewVersion = version.toString().toLower();
    pReleaseNotes = stringValue(plist, "productReleaseNotes");
    pProductPageURL = stringValue(plist, "productPageURL");
    const QVariant downloads = plist.value(QStringLiteral("productDownloadURL"));
    // Download addresses come only from a collection; entries that are not strings are skipped,
    // and any other value leaves the list empty.
    if (downloads.canConvert<Collection>())
        for (const QVariant &v : downloads.value<Collection>().values())
            if (v.typeId() == QMetaType::QString)
                pDownloadURLs << v.toString();

    if (compareVersion(pNewVersion, pCurrentVersion))
        returnError(NewVersionFound, QStringLiteral("New version found"));
    else
        returnError(NoNewVersion, QStringLiteral("No new version"));
}

int MacPADVersionCheckSocket::getCharType(const QString &s)
{
    // A single character gives 3 for ".", 1 for any digit and 2 for anything else; for longer
    // runs, "05" gives 1, while an empty string gives 2.
    if (s == QLatin1String("."))
        return 3;
    if (s == QLatin1String("0"))
        return 1;
    for (QChar c : s) {
        if (!isDigit(c))
            break;
        if (c != QLatin1Char('0'))
            return 1;
    }
    return 2;
}

QStringList MacPADVersionCheckSocket::splitVersion(const QString &version)
{
    QStringList parts;
    // Characters of one type gather into one part, but each dot stands alone: "1.10b2" gives "1",
    // ".", "10", "b", "2", and "1..2" keeps both dots. An empty version gives one empty part.
    QString cur = version.left(1);
    int t = getCharType(cur);
    for (qsizetype i = 1; i < version.size(); ++i) {
        const QString c = version.mid(i, 1);
        const int type = getCharType(c);
        if (type != t || t == 3) {
            parts << cur;
            cur = c;
        } else {
            cur += c;
        }
        t = type;
    }
    parts << cur;
    return parts;
}

bool MacPADVersionCheckSocket::compareVersion(const QString &newVersion, const QString &currentVersion)
{
    const QStringList c = splitVersion(currentVersion);
    const QStringList n = splitVersion(newVersion);
    // Only the parts both versions have are walked; "1.1" against "1.0" is decided at the third
    // part, 1 against 0.
    const qsizetype count = qMin(c.size(), n.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int tc = getCharType(c[i]);
        const int tn = getCharType(n[i]);
        // Parts of different types decide by rank alone: a number where the other has a dot makes
        // its version the newer.
        if (tc != tn)
            return rankOf(tn) > rankOf(tc);
        // Numbers compare by value, letters by their character codes, and two dots are equal.
        const int order = tc == 1 ? compareNumbers(n[i], c[i]) : tc == 2 ? n[i].compare(c[i]) : 0;
        if (order != 0)
            return order > 0;
    }
    if (c.size() == n.size())
        return false;
    // After the shared parts, extra letters make the longer version the older: "1.0b" is not newer
    // than "1.0", while "1.0.1" is newer than "1.0".
    const QString next = (n.size() > c.size() ? n : c).at(count);
    const bool newIsLonger = n.size() > c.size();
    return getCharType(next) == 2 ? !newIsLonger : newIsLonger;
}
