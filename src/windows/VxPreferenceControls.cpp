/*
 * Moves one setting between a control and the preference store held by the web-services
 * application object. Every call fetches that store again. When there is no application object, or
 * it has no store, the call changes nothing.
 */
#include "VxPreferenceControls.h"

#include "server/VxWebServices.h"
#include "core/VxAppPreferences.h"

#include <QCheckBox>
#include <QLineEdit>

VxAppPreferences *VxPreferenceControls::Preferences()
{
    VxWebServices *app = VxWebServices::instance();
    // Null here makes each Fill and Store return without touching the control or the store.
    return app ? app->myPreferences : nullptr;
}

void VxPreferenceControls::Fill(QLineEdit *field, const char *key)
{
    if (VxAppPreferences *p = Preferences())
        field->setText(p->GetProperty(QString::fromLatin1(key)).toString());
}

void VxPreferenceControls::Fill(QCheckBox *box, const char *key)
{
    if (VxAppPreferences *p = Preferences())
        box->setChecked(p->GetBool(QString::fromLatin1(key)));
}

void VxPreferenceControls::Store(QLineEdit *field, const char *key)
{
    if (VxAppPreferences *p = Preferences())
        p->SetProperty(QString::fromLatin1(key), field->text());
}

void VxPreferenceControls::Store(QCheckBox *box, const char *key)
{
    // The state is stored as a Boolean value, not as text.
    if (VxAppPreferences *p = Preferences())
        p->SetProperty(QString::fromLatin1(key), box->isChecked());
}
