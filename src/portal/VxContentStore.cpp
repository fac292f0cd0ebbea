/*
 * Holds content items in a list and converts between that list and one dictionary keyed by
 * position, which XMLDictionary reads from and writes to a file. AddContentItem numbers items that
 * lack a page number, SetDictionary rebuilds the list in position order, and
 * GetContentItemForPageID searches the list from the front.
 */
#include "VxContentStore.h"

#include "core/VxTools.h"
#include "core/XMLDictionary.h"

#include <algorithm>

namespace {
const QString PageId = QStringLiteral("page.id");
const QString PageAlias = QStringLiteral("page.alias");

// The position a key of the dictionary form names, or -1. A file gives the
// positions back as texts; their text order ("10" before "2") is not the
// items' order.
qint64 positionOf(const QVariant &key)
{
    bool ok = false;
    // Example: the integer 3 and the text "3" both give 3, while "-2" or "abc" give -1.
    const qint64 n = Dictionary::isInteger(key) ? key.toLongLong(&ok) : key.toString().toLongLong(&ok);
    return ok && n >= 0 ? n : -1;
}
} // namespace

VxContentStore::VxContentStore() { ReInit(); }

void VxContentStore::ReInit() { myContentItems.clear(); }

void VxContentStore::AddContentItem(const VxContentItem &item)
{
    // The copy shares the item's dictionary, so the caller's item gains the page.id as well.
    VxContentItem added = item;
    // Example: the first item added to an empty store without page.id gets 1, the third gets 3; an
    // existing page.id is kept as it is, even if another item has the same one.
    if (!added.HasProperty(PageId))
        added.SetProperty(PageId, qint32(myContentItems.size() + 1));
    myContentItems.append(added);
}

std::optional<VxContentItem> VxContentStore::GetCIByIndex(int index) const
{
    // A bad position is nothing to end the program over.
    if (index < 0 || index >= myContentItems.size())
        return std::nullopt;
    return myContentItems.at(index);
}

int VxContentStore::GetLastCIIndex() const { return int(myContentItems.size()) - 1; }

Dictionary VxContentStore::GetAsDictionary() const
{
    Dictionary contents;
    for (qsizetype i = 0; i < myContentItems.size(); ++i)
        contents.setValue(qint32(i), QVariant::fromValue(myContentItems.at(i).GetAsDictionary()));
    return contents;
}

void VxContentStore::SetDictionary(const Dictionary &contents)
{
    struct Entry
    {
        qint64 position;
        int order;
        Dictionary properties;
    };
    QList<Entry> entries;
    const QList<QVariant> keys = contents.keys();
    for (int i = 0; i < keys.size(); ++i) {
        const QVariant value = contents.value(keys.at(i));
        if (value.userType() == qMetaTypeId<Dictionary>())
            entries.append({positionOf(keys.at(i)), i, value.value<Dictionary>()});
    }
    // Numbered entries by their number; any other key after them, as met.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // Example: keys "10", "x", "2" sort as 2, 10, x; the stable sort keeps keys of equal
        // position, including all unnumbered ones, in the order they were met.
        if ((a.position < 0) != (b.position < 0))
            return b.position < 0;
        return a.position < b.position;
    });
    myContentItems.clear();
    for (const Entry &e : entries)
        myContentItems.append(VxContentItem(e.properties));
}

void VxContentStore::LoadFromFile(const QFileInfo &file)
{
    Dictionary contents;
    // On a failed load SetDictionary is never reached, so the list stays as it was.
    if (!XMLDictionary::LoadXML(contents, file)) {
        VxTools::VxMsgBox(QStringLiteral("Sorry, failed to load your project!"));
        return;
    }
    SetDictionary(contents);
}

void VxContentStore::SaveToFile(const QFileInfo &file) const
{
    if (!XMLDictionary::SaveXML(GetAsDictionary(), file, true))
        VxTools::VxMsgBox(QStringLiteral("Sorry, failed to save your project"));
}

std::optional<VxContentItem> VxContentStore::GetContentItemForPageID(const QString &id) const
{
    // A nonzero Val picks page.id, otherwise page.alias; the match ignores case and compares the
    // property's text form, so page.id 3 matches the text "3".
    const QString property = VxTools::Val(id) != 0 ? PageId : PageAlias;
    for (const VxContentItem &item : myContentItems) {
        if (!item.HasProperty(property))
            continue;
        if (item.GetProperty(property).toString().compare(id, Qt::CaseInsensitive) == 0)
            return item;
    }
    return std::nullopt;
}
