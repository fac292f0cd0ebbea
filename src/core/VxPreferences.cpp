#include "VxPreferences.h"

VxPreferences::VxPreferences() = default;

QVariant VxPreferences::GetProperty(const QString &key) const
{
    return myProperties.value(key, NotFound());
}

void VxPreferences::SetProperty(const QString &key, const QVariant &value)
{
    myProperties.setValue(key, value);
    Save();
}

bool VxPreferences::Load() { return true; }

bool VxPreferences::Save() { return true; }

bool VxPreferences::HasProperty(const QString &key) { return myProperties.hasKey(key); }

void VxPreferences::SetColorProperty(const QString &key, const QColor &colour)
{
    SetProperty(key, QStringLiteral("%1%2%3")
                         .arg(colour.red(), 3, 10, QLatin1Char('0'))
                         .arg(colour.green(), 3, 10, QLatin1Char('0'))
                         .arg(colour.blue(), 3, 10, QLatin1Char('0')));
}

QColor VxPreferences::GetColorProperty(const QString &key) const
{
    const QString text = myProperties.value(key).toString();
    if (text.size() != 9)
        return QColor(Qt::white);
    return QColor(text.mid(0, 3).toInt(), text.mid(3, 3).toInt(), text.mid(6, 3).toInt());
}

void VxPreferences::SetDefaultProperty(const QString &key, const QVariant &value)
{
    if (!myProperties.hasKey(key)) {
        myProperties.setValue(key, value);
        Save();
    }
}

void VxPreferences::SetDefaultColorProperty(const QString &key, const QColor &colour)
{
    if (!myProperties.hasKey(key))
        SetColorProperty(key, colour);
}

bool VxPreferences::GetBool(const QString &key) const
{
    const QVariant v = GetProperty(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    return s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes");
}

void VxPreferences::SetAdminPassword(const QString &password)
{
    SetProperty(QStringLiteral("adminPass"), password);
}

bool VxPreferences::CheckAdminPassword(const QString &password) const
{
    const QString stored = GetProperty(QStringLiteral("adminPass")).toString();
    return !stored.isEmpty() && stored != NotFound() && stored == password;
}
