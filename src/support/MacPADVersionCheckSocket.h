#pragma once

#include "platform/http/HTTPSocket.h"

#include <QString>
#include <QStringList>

// Asks the maker's web server for its version file and tells whether it
// offers a version newer than the installed one. Every check ends in exactly
// one Finished(code), success included; ErrorMessage() then says what
// happened.
class MacPADVersionCheckSocket : public HTTPSocket
{
    Q_OBJECT
public:
    enum : int {
        NoNewVersion = 0,
        ArgumentMissing = 1,
        NoReply = 2,          // the connection failed, or the server stayed silent
        NoVersionFile = 3,    // an HTTP error status, or no property list
        NoVersionInFile = 4,
        NewVersionFound = 5,
    };

    // Seconds a check waits for any progress before it gives up.
    static constexpr int TimeoutSeconds = 30;
    // A version file is a few hundred bytes; a larger reply is no version file.
    static constexpr qint64 MaxVersionFileBytes = 1024 * 1024;

    explicit MacPADVersionCheckSocket(QObject *parent = nullptr);

    // url: the full address of the version file. A check that is still
    // pending is dropped without an outcome. Every result of the check
    // before is cleared at once.
    void CheckVersion(const QString &url, const QString &currentVersion);

    QString ErrorMessage() const { return pErrorMessage; }
    QString ReleaseNotes() const { return pReleaseNotes; }
    // In lower case.
    QString NewVersion() const { return pNewVersion; }
    QString ProductPageURL() const { return pProductPageURL; }
    // "" for an index outside the list.
    QString DownloadURL(int index) const { return pDownloadURLs.value(index); }
    int DownloadURLCount() const { return int(pDownloadURLs.size()); }

    // Whether newVersion is newer than currentVersion (both in lower case).
    // Versions are cut into runs of digits, of other characters, and single
    // dots; numbers rank above dots, dots above letters.
    static bool compareVersion(const QString &newVersion, const QString &currentVersion);
    static QStringList splitVersion(const QString &version);
    // 1 a number (a run of zeros counts as letters, a lone "0" as a number),
    // 2 letters, 3 the dot.
    static int getCharType(const QString &s);

Q_SIGNALS:
    void Finished(int code);

private Q_SLOTS:
    void Event_PageReceived(const QUrl &url, int httpStatus, const HTTPSocket::Headers &headers,
                            const QByteArray &body);
    void Event_Error(int code);

private:
    void returnError(int code, const QString &message);

    QString pNewVersion;
    QString pCurrentVersion;
    QString pReleaseNotes;
    QString pErrorMessage;
    QString pProductPageURL;
    QStringList pDownloadURLs;
};
