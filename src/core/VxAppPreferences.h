#pragma once

#include "VxPreferences.h"

#include <QList>

// The application's settings with their defaults.
class VxAppPreferences : public VxPreferences
{
public:
    VxAppPreferences();
    // Puts the keys of the preferences window (the first thirteen) back.
    void ResetDefaults();

    // Where an installation keeps its own defaults of adminPass,
    // serverManagerEmail and companyLogoURL (a property list).
    static QString InstallationDefaultsPath();

private:
    struct Default
    {
        QString key;
        QVariant value;
        bool reset;
    };
    QList<Default> myDefaults;
};
