/*
 * One fixed table of tabs drives both the navigation HTML and the list of tab operations. A tab
 * with a preference is drawn only when that preference is true. A tab is drawn "Down" when op
 * matches one of its operations, ignoring letter case.
 */
#include "VxNavigationBar.h"

#include "server/VxWebServices.h"
#include "core/VxPreferences.h"

namespace {
struct Tab
{
    const char *label;
    const char *link;
    // Up to two operations select the tab, and an unused slot is null.
    const char *ops[2];
    const char *shownBy; // preference that hides the tab when false; null: always shown
};

const Tab tabs[] = {
    {"Search", "qel?op=search", {"search", nullptr}, "feature_searchEnabled"},
    {"Contacts", "qel?op=persons&amp;letter=A", {"persons", "person"}, nullptr},
    {"Groups", "qel?op=groups", {"groups", "group"}, nullptr},
    {"Companies", "qel?op=companies&amp;letter=A", {"companies", "company"}, nullptr},
    {"Birthdays", "qel?op=birthdays", {"birthdays", "birthday"}, "feature_BirthdayEnabled"},
};

bool selects(const Tab &tab, const QString &op)
{
    for (const char *name : tab.ops)
        if (name && op.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

QString VxNavigationBar::GetNavigationCode(const QString &op)
{
    // With no services instance, prefs is null and every tab that names a preference is hidden.
    const VxPreferences *prefs = VxWebServices::instance() ? VxWebServices::instance()->GetPreferences() : nullptr;
    QString out;
    for (const Tab &tab : tabs) {
        if (tab.shownBy && !(prefs && prefs->GetBool(QLatin1String(tab.shownBy))))
            continue;
        // The same suffix picks the classes of all three parts of the tab.
        const QLatin1String state(selects(tab, op) ? "Down" : "Up");
        out += QStringLiteral("<div class='navLeft") + state + QStringLiteral("'> </div><div class='navCenter") + state
               + QStringLiteral("'><a href='") + QLatin1String(tab.link) + QStringLiteral("'>")
               + QLatin1String(tab.label) + QStringLiteral("</a></div><div class='navRight") + state
               + QStringLiteral("'> </div>");
    }
    return out;
}

QStringList VxNavigationBar::TabOperations()
{
    // Hidden tabs are included too, since preferences are not consulted. The null slots are
    // skipped, which gives nine names.
    QStringList ops;
    for (const Tab &tab : tabs)
        for (const char *name : tab.ops)
            if (name)
                ops << QLatin1String(name);
    return ops;
}
