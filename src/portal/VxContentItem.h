#pragma once

#include "core/Dictionary.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// One page's properties: plain ones (its page number "page.id", its alias
// "page.alias", ...), and per locale a dictionary of properties, among them
// numbered entries (images, links) whose keys come from a template with "%"
// standing for the entry's index.
//
// An item is a handle on its property dictionary: copies of an item, the
// dictionary it was made from and the store's dictionary form all share it.
class VxContentItem
{
public:
    // A new, empty property dictionary.
    VxContentItem();
    // Takes the dictionary itself (not a copy) as the property dictionary.
    explicit VxContentItem(const Dictionary &properties);

    Dictionary GetAsDictionary() const { return myProperties; }

    void SetProperty(const QString &name, const QVariant &value);
    // An invalid variant when the name is absent.
    QVariant GetProperty(const QString &name) const;
    bool HasProperty(const QString &name) const;
    bool HasLocale(const QString &locale) const;

    // Creates the locale's dictionary when there is none yet.
    void SetPropertyForLocale(const QString &locale, const QString &name, const QVariant &value);
    bool HasPropertyForLocale(const QString &locale, const QString &name) const;
    QVariant GetPropertyForLocale(const QString &locale, const QString &name) const;

    // The template with every "%" replaced by the index.
    static QString InsertIndex(int index, const QString &nameTemplate);
    static QString InsertIndex(const QString &index, const QString &nameTemplate);

    void SetIndexedPropertyForLocale(const QString &locale, const QString &index, const QString &nameTemplate,
                                     const QVariant &value);
    bool HasIndexedPropertyForLocale(const QString &locale, const QString &index, const QString &nameTemplate) const;
    QVariant GetIndexedPropertyForLocale(const QString &locale, const QString &index,
                                         const QString &nameTemplate) const;

    // Adds an empty entry at the locale's first free index and returns it.
    void AddNewImageForLocale(const QString &locale);
    int AddNewLinkForLocale(const QString &locale);

    // The names of the item's content attributes, in their fixed order.
    static QStringList GetContentAtributeList();

private:
    // The locale's dictionary; a new, empty one not in the item when the
    // locale is absent.
    Dictionary Locale(const QString &locale) const;
    // The first index whose id property the locale lacks.
    int FreeIndex(const QString &locale, const QString &idTemplate) const;

    Dictionary myProperties;
};
