#pragma once

#include "VxPreferences.h"

// The application's settings with their defaults.
class VxAppPreferences : public VxPreferences
{
public:
    VxAppPreferences();
    // Puts the keys of the preferences window (the first thirteen) back.
    void ResetDefaults();
};
