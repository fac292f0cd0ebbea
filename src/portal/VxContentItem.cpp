/*
 * Keeps a page's properties in one shared dictionary, with plain properties under their own names
 * and each locale's properties in a nested dictionary under the locale's name. Locale-level calls
 * reach that nested dictionary through Locale. Indexed calls build the property name from a
 * template before passing it down, so their writes also end in the nested dictionary. FreeIndex
 * probes the id property of consecutive indices, and the two Add methods use it to place a new
 * entry.
 */
#include "VxContentItem.h"

VxContentItem::VxContentItem() = default;

VxContentItem::VxContentItem(const Dictionary &properties) : myProperties(properties) {}

void VxContentItem::SetProperty(const QString &name, const QVariant &value) { myProperties.setValue(name, value); }

QVariant VxContentItem::GetProperty(const QString &name) const { return myProperties.value(name); }

bool VxContentItem::HasProperty(const QString &name) const { return myProperties.hasKey(name); }

bool VxContentItem::HasLocale(const QString &locale) const { return myProperties.hasKey(locale); }

Dictionary VxContentItem::Locale(const QString &locale) const
{
    const QVariant value = myProperties.value(locale);
    // A value under the locale's name that is not a dictionary, such as a plain property, reads as
    // an empty locale.
    return value.userType() == qMetaTypeId<Dictionary>() ? value.value<Dictionary>() : Dictionary();
}

void VxContentItem::SetPropertyForLocale(const QString &locale, const QString &name, const QVariant &value)
{
    // Tests the stored type rather than the key, so a missing locale and one held by a plain value
    // both get a fresh dictionary.
    if (myProperties.value(locale).userType() != qMetaTypeId<Dictionary>()) {
        // A plain property of the same name gives way to the locale.
        myProperties.setValue(locale, QVariant::fromValue(Dictionary()));
    }
    // Locale hands back a dictionary that shares its contents with the stored one, so the write
    // lands in the item; the step above must come first, or a missing locale would yield a
    // detached dictionary.
    Locale(locale).setValue(name, value);
}

bool VxContentItem::HasPropertyForLocale(const QString &locale, const QString &name) const
{
    return Locale(locale).hasKey(name);
}

QVariant VxContentItem::GetPropertyForLocale(const QString &locale, const QString &name) const
{
    return Locale(locale).value(name);
}

QString VxContentItem::InsertIndex(int index, const QString &nameTemplate)
{
    return InsertIndex(QString::number(index), nameTemplate);
}

QString VxContentItem::InsertIndex(const QString &index, const QString &nameTemplate)
{
    // The template is copied first because replace works in place. Example: index "3" and
    // "content.links.%.url" give "content.links.3.url".
    return QString(nameTemplate).replace(QLatin1Char('%'), index);
}

void VxContentItem::SetIndexedPropertyForLocale(const QString &locale, const QString &index,
                                                const QString &nameTemplate, const QVariant &value)
{
    SetPropertyForLocale(locale, InsertIndex(index, nameTemplate), value);
}

bool VxContentItem::HasIndexedPropertyForLocale(const QString &locale, const QString &index,
                                                const QString &nameTemplate) const
{
    return HasPropertyForLocale(locale, InsertIndex(index, nameTemplate));
}

QVariant VxContentItem::GetIndexedPropertyForLocale(const QString &locale, const QString &index,
                                                    const QString &nameTemplate) const
{
    return GetPropertyForLocale(locale, InsertIndex(index, nameTemplate));
}

int VxContentItem::FreeIndex(const QString &locale, const QString &idTemplate) const
{
    // No upper bound: a locale with many entries still gets a free index
    // instead of a later entry being overwritten.
    int i = 0;
    // Finds the first gap, not the count: with ids at 0 and 2 the result is 1, so the index of a
    // removed entry is reused.
    while (HasIndexedPropertyForLocale(locale, QString::number(i), idTemplate))
        ++i;
    return i;
}

void VxContentItem::AddNewImageForLocale(const QString &locale)
{
    const int i = FreeIndex(locale, QStringLiteral("content.images.%.id"));
    const QString index = QString::number(i);
    // The entry's id property holds its own index as text, which is what FreeIndex later probes
    // for.
    SetIndexedPropertyForLocale(locale, index, QStringLiteral("content.images.%.id"), index);
    SetIndexedPropertyForLocale(locale, index, QStringLiteral("content.images.%.subtitle"), QString());
    SetIndexedPropertyForLocale(locale, index, QStringLiteral("content.images.%.url"), QString());
}

int VxContentItem::AddNewLinkForLocale(const QString &locale)
{
    const int i = FreeIndex(locale, QStringLiteral("content.links.%.id"));
    const QString index = QString::number(i);
    SetIndexedPropertyForLocale(locale, index, QStringLiteral("content.links.%.id"), index);
    // A new link starts with title "-" and an empty url; the index is returned so the caller can
    // fill the entry in.
    SetIndexedPropertyForLocale(locale, index, QStringLiteral("content.links.%.title"), QStringLiteral("-"));
    SetIndexedPropertyForLocale(locale, index, QStringLiteral("content.links.%.url"), QString());
    return i;
}

QStringList VxContentItem::GetContentAtributeList()
{
    return {QStringLiteral("page.alias"),        QStringLiteral("page.category"), QStringLiteral("content.fulltext"),
            QStringLiteral("content.pagetitle"), QStringLiteral("page.template"), QStringLiteral("links"),
            QStringLiteral("Images")};
}
