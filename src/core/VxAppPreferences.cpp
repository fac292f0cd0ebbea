#include "VxAppPreferences.h"

namespace {
struct Default
{
    const char *key;
    QVariant value;
    bool reset;
};

QList<Default> defaults()
{
    return {
        {"enableUpdateCheck", false, true},
        {"HTTPPortNumber", QStringLiteral("8080"), true},
        {"reqAuth", false, true},
        {"adminPass", QString(), true},
        {"serverName", QStringLiteral("ACME Pellrun"), true},
        {"serverCompanyName", QStringLiteral("ACME Corp"), true},
        {"serverManagerName", QStringLiteral("IT Support"), true},
        {"serverManagerEmail", QStringLiteral("it-support@corvello.example"), true},
        {"publishServerManagerDetails", false, true},
        {"enableBonjour", false, true},
        {"autoStartServer", false, true},
        {"enableCompanyLogo", false, true},
        {"companyLogoURL", QStringLiteral("http://www.corvello.example/logo.png"), true},
        {"control_HSplit", true, false},
        {"contro_VSplit", true, false},
        {"feature_BirthdayEnabled", true, false},
        {"feature_searchEnabled", true, false},
    };
}
} // namespace

VxAppPreferences::VxAppPreferences()
{
    for (const Default &d : defaults())
        SetDefaultProperty(QString::fromLatin1(d.key), d.value);
}

void VxAppPreferences::ResetDefaults()
{
    for (const Default &d : defaults())
        if (d.reset)
            SetProperty(QString::fromLatin1(d.key), d.value);
}
