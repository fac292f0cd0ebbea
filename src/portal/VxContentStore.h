#pragma once

#include "VxContentItem.h"

#include <QFileInfo>
#include <QList>
#include <optional>

// An ordered list of content items: it numbers the items it is given, finds
// one by page number or alias, and keeps the whole list in a property-list
// file. The application keeps one, empty, for its whole run.
//
// The store holds handles on the items, so an item changed by its caller is
// changed in the store too.
class VxContentStore
{
public:
    VxContentStore();

    // Empties the list.
    void ReInit();
    // Appends the item; one without "page.id" gets the number of items before
    // it plus 1.
    void AddContentItem(const VxContentItem &item);
    // The item at the 0-based position; none outside the list.
    std::optional<VxContentItem> GetCIByIndex(int index) const;
    // The position of the last item, -1 when the store is empty.
    int GetLastCIIndex() const;

    // Position (0, 1, ...) to each item's own property dictionary.
    Dictionary GetAsDictionary() const;
    // Replaces the list with items made from the dictionary's values, in the
    // order of their positions; values that are not dictionaries are skipped.
    void SetDictionary(const Dictionary &contents);

    // Replaces the list with the file's items; when the file cannot be read
    // the list stays as it was and the owner is told.
    void LoadFromFile(const QFileInfo &file);
    // Writes the list as a property list; the owner is told when it fails.
    void SaveToFile(const QFileInfo &file) const;

    // The first item whose page number (a text starting with a number other
    // than 0) or else whose alias reads as the text.
    std::optional<VxContentItem> GetContentItemForPageID(const QString &id) const;

private:
    QList<VxContentItem> myContentItems;
};
