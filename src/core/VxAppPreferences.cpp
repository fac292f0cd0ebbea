/*
 * Builds a table of default settings and registers every entry as a default. adminPass,
 * serverManagerEmail and companyLogoURL are taken from an installation property list when one is
 * found. An adminPass stored as text that IsPasswordHash rejects is rewritten. ResetDefaults later
 * writes back only the entries flagged for reset.
 */
#include "VxAppPreferences.h"

#include "XMLDictionary.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The installation's value of a text default, or the fallback.
QString installed(const Dictionary &installation, const QString &key, const QString &fallback)
{
    const QVariant v = installation.value(key);
    // Only a text value counts; a missing key or a value of another type gives the fallback.
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}
} // namespace

QString VxAppPreferences::InstallationDefaultsPath()
{
    // Empty when no such file is found, in which case the constructor loads nothing.
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("corvello/defaults.plist"));
}

VxAppPreferences::VxAppPreferences()
{
    Dictionary installation;
    const QString path = InstallationDefaultsPath();
    if (!path.isEmpty())
        XMLDictionary::LoadXML(installation, QFileInfo(path));

    // No password is built in: without an installation file it is empty,
    // which never lets anyone in. The installation's password is kept hashed.
    const QString password = installed(installation, QStringLiteral("adminPass"), QString());
    // The third field is the reset flag: true for the first thirteen entries and false for the
    // last four, which ResetDefaults leaves alone. An installed password that is already a hash is
    // kept; any other is hashed here.
    myDefaults = {
        {QStringLiteral("enableUpdateCheck"), false, true},
        {QStringLiteral("HTTPPortNumber"), QStringLiteral("8080"), true},
        {QStringLiteral("reqAuth"), false, true},
        {QStringLiteral("adminPass"), IsPasswordHash(password) ? password : HashPassword(password), true},
        {QStringLiteral("serverName"), QStringLiteral("ACME Pellrun"), true},
        {QStringLiteral("serverCompanyName"), QStringLiteral("ACME Corp"), true},
        {QStringLiteral("serverManagerName"), QStringLiteral("IT Support"), true},
        {QStringLiteral("serverManagerEmail"),
         installed(installation, QStringLiteral("serverManagerEmail"), QStringLiteral("it-support@corvello.example")),
         true},
        {QStringLiteral("publishServerManagerDetails"), false, true},
        {QStringLiteral("enableBonjour"), false, true},
        {QStringLiteral("autoStartServer"), false, true},
        {QStringLiteral("enableCompanyLogo"), false, true},
        {QStringLiteral("companyLogoURL"),
         installed(installation, QStringLiteral("companyLogoURL"), QStringLiteral("http://www.corvello.example/logo.png")),
         true},
        {QStringLiteral("control_HSplit"), true, false},
        {QStringLiteral("contro_VSplit"), true, false},
        {QStringLiteral("feature_BirthdayEnabled"), true, false},
        {QStringLiteral("feature_searchEnabled"), true, false},
    };
    for (const Default &d : myDefaults)
        SetDefaultProperty(d.key, d.value);

    // A password that an older file holds in clear is hashed at once.
    const QVariant stored = GetProperty(QStringLiteral("adminPass"));
    // Only a non-empty text that is not a hash is written back through SetProperty.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty() && !IsPasswordHash(stored.toString()))
        SetProperty(QStringLiteral("adminPass"), stored);
}

void VxAppPreferences::ResetDefaults()
{
    for (const Default &d : myDefaults)
        if (d.reset)
            SetProperty(d.key, d.value);
}
