#pragma once

class QCheckBox;
class QLineEdit;
class VxAppPreferences;

// How the settings windows show and store one setting: a field shows its
// key's text and stores its whole text, a check box shows the key as a
// Boolean ("-not found-" reads false) and stores its state. The store is
// read from the application object on every use.
class VxPreferenceControls
{
public:
    static VxAppPreferences *Preferences();
    static void Fill(QLineEdit *field, const char *key);
    static void Fill(QCheckBox *box, const char *key);
    static void Store(QLineEdit *field, const char *key);
    static void Store(QCheckBox *box, const char *key);
};
