/*
 * Tests VxContentStore, an indexed list of VxContentItem objects, along with VxContentItem's
 * per-locale properties. Each item added to a store receives a page.id equal to its position plus
 * one, unless it already carries a page.id. Items can be fetched by position, or by page number or
 * alias. An item's properties live in a Dictionary it shares with whoever built it and with the
 * store, so a change made through one is seen by the others. The store saves to and loads from a
 * plist file and reports file errors through the recorded UI hooks.
 */
#include "RecordingUiHooks.h"
#include "core/XMLDictionary.h"
#include "portal/VxContentStore.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_VxContentStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void numbersItemsFromOne();
    void badIndexGivesNothing();
    void findsByPageNumberOrAlias_data();
    void findsByPageNumberOrAlias();
    void entriesTakeTheFirstFreeIndex();
    void itemSharesItsDictionary();
    void savesAndLoadsTwelveItemsInOrder();
    void dictionaryFormIsOrderedByPosition();
    void fileFailuresKeepTheStoreAndTellTheOwner();

private:
    // An item carrying only an alias, which the tests use to tell items apart.
    static VxContentItem Item(const QString &alias)
    {
        VxContentItem item;
        item.SetProperty(QStringLiteral("page.alias"), alias);
        return item;
    }
    // Aliases of all items in index order, from 0 up to GetLastCIIndex.
    static QStringList Aliases(const VxContentStore &store)
    {
        QStringList out;
        for (int i = 0; i <= store.GetLastCIIndex(); ++i)
            out << store.GetCIByIndex(i)->GetProperty(QStringLiteral("page.alias")).toString();
        return out;
    }
    // One recorder lives as long as the test object, so messages from one test stay there for
    // later tests unless they are cleared.
    RecordingUiHooks hooks;
};

void tst_VxContentStore::numbersItemsFromOne()
{
    VxContentStore store;
    // An empty store reports -1 as its last index.
    QCOMPARE(store.GetLastCIIndex(), -1);
    QVERIFY(store.GetAsDictionary().isEmpty());
    VxContentItem numbered = Item(QStringLiteral("own"));
    numbered.SetProperty(QStringLiteral("page.id"), 7);
    for (const VxContentItem &item : {Item(QStringLiteral("a")), Item(QStringLiteral("b")), numbered,
                                      Item(QStringLiteral("c"))})
        store.AddContentItem(item);
    QList<int> ids;
    for (int i = 0; i <= store.GetLastCIIndex(); ++i)
        ids << store.GetCIByIndex(i)->GetProperty(QStringLiteral("page.id")).toInt();
    // The item that came with page.id 7 keeps it; the others get their position plus one, so the
    // fourth item gets 4, not 8.
    QCOMPARE(ids, (QList<int>{1, 2, 7, 4}));
    // ReInit empties the store, and numbering starts again from 1.
    store.ReInit();
    QCOMPARE(store.GetLastCIIndex(), -1);
    store.AddContentItem(Item(QStringLiteral("d")));
    QCOMPARE(store.GetCIByIndex(0)->GetProperty(QStringLiteral("page.id")).toInt(), 1);
}

void tst_VxContentStore::badIndexGivesNothing()
{
    VxContentStore store;
    // Any index outside the range from 0 to the last index gives a null result instead of an item.
    QVERIFY(!store.GetCIByIndex(0));
    QVERIFY(!store.GetCIByIndex(-1));
    store.AddContentItem(Item(QStringLiteral("a")));
    QVERIFY(store.GetCIByIndex(0));
    QVERIFY(!store.GetCIByIndex(1));
    QVERIFY(!store.GetCIByIndex(-1));
    // The smallest int is refused like any other negative index.
    QVERIFY(!store.GetCIByIndex(std::numeric_limits<int>::min()));
    QVERIFY(hooks.messages.isEmpty()); // and the program goes on
}

void tst_VxContentStore::findsByPageNumberOrAlias_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("found"); // alias of the item found, empty for none
    QTest::newRow("page number") << "2" << "home";
    // A page number is matched as written, so a leading zero finds nothing.
    QTest::newRow("page number as written only") << "02" << "";
    QTest::newRow("alias") << "news" << "news";
    QTest::newRow("alias in other letter case") << "NEWS" << "news";
    // Numeric text is taken only as a page number; no page 3 exists here, so the alias 3 is not
    // found.
    QTest::newRow("a number-like alias is not looked at as an alias") << "3" << "";
    // No item has page 0 because numbering starts at 1, yet this row expects the alias 0 to be
    // found.
    QTest::newRow("zero is an alias") << "0" << "0";
    QTest::newRow("empty text") << "" << "";
    QTest::newRow("unknown word") << "nothing" << "";
}

void tst_VxContentStore::findsByPageNumberOrAlias()
{
    QFETCH(QString, id);
    QFETCH(QString, found);
    VxContentStore store;
    store.AddContentItem(Item(QStringLiteral("news")));
    store.AddContentItem(Item(QStringLiteral("home")));
    VxContentItem numberAlias = Item(QStringLiteral("3"));
    // Given page.id 30 so that no item has page number 3.
    numberAlias.SetProperty(QStringLiteral("page.id"), 30);
    store.AddContentItem(numberAlias);
    store.AddContentItem(Item(QStringLiteral("0")));
    const std::optional<VxContentItem> item = store.GetContentItemForPageID(id);
    QCOMPARE(item ? item->GetProperty(QStringLiteral("page.alias")).toString() : QString(), found);
}

void tst_VxContentStore::entriesTakeTheFirstFreeIndex()
{
    VxContentItem item;
    QVERIFY(!item.HasLocale(QStringLiteral("en")));
    // Returns the index of the new link; the first link in a locale gets 0, and adding it creates
    // the locale.
    QCOMPARE(item.AddNewLinkForLocale(QStringLiteral("en")), 0);
    QVERIFY(item.HasLocale(QStringLiteral("en")));
    QCOMPARE(item.AddNewLinkForLocale(QStringLiteral("en")), 1);
    QCOMPARE(item.GetPropertyForLocale(QStringLiteral("en"), QStringLiteral("content.links.1.id")), QVariant(QStringLiteral("1")));
    // A new link's title starts as -, and here it is reached by putting the index into the %
    // pattern.
    QCOMPARE(item.GetIndexedPropertyForLocale(QStringLiteral("en"), QStringLiteral("1"), QStringLiteral("content.links.%.title")),
             QVariant(QStringLiteral("-")));
    // The dictionary returned is the item's own, so removing the id of link 0 frees index 0.
    item.GetAsDictionary().value(QStringLiteral("en")).value<Dictionary>().remove(QStringLiteral("content.links.0.id"));
    // The next link fills the freed index 0 rather than going past the highest index.
    QCOMPARE(item.AddNewLinkForLocale(QStringLiteral("en")), 0);
    // Far beyond a hundred entries the next one still gets its own index.
    for (int i = 2; i < 150; ++i)
        item.AddNewLinkForLocale(QStringLiteral("en"));
    // With 0 and 1 taken, the loop fills 2 through 149, so the next free index is 150.
    QCOMPARE(item.AddNewLinkForLocale(QStringLiteral("en")), 150);
    // Link 101 holds its id as text, just as link 1 does.
    QCOMPARE(item.GetPropertyForLocale(QStringLiteral("en"), QStringLiteral("content.links.101.id")),
             QVariant(QStringLiteral("101")));

    item.AddNewImageForLocale(QStringLiteral("de"));
    item.AddNewImageForLocale(QStringLiteral("de"));
    QCOMPARE(item.GetPropertyForLocale(QStringLiteral("de"), QStringLiteral("content.images.1.id")), QVariant(QStringLiteral("1")));
    // A new image gets an id, a subtitle and a url entry.
    QVERIFY(item.HasPropertyForLocale(QStringLiteral("de"), QStringLiteral("content.images.1.subtitle")));
    QVERIFY(item.HasIndexedPropertyForLocale(QStringLiteral("de"), QStringLiteral("1"), QStringLiteral("content.images.%.url")));
    QVERIFY(!item.HasIndexedPropertyForLocale(QStringLiteral("de"), QStringLiteral("2"), QStringLiteral("content.images.%.id")));
    QVERIFY(!item.HasPropertyForLocale(QStringLiteral("fr"), QStringLiteral("content.images.0.id")));
    // Asking about an unknown locale gives an invalid QVariant.
    QVERIFY(!item.GetPropertyForLocale(QStringLiteral("fr"), QStringLiteral("x")).isValid());
    QVERIFY(!item.HasLocale(QStringLiteral("fr"))); // asking creates nothing

    // Every % in the pattern is replaced, negative indexes included.
    QCOMPARE(VxContentItem::InsertIndex(-3, QStringLiteral("a.%.b.%")), QStringLiteral("a.-3.b.-3"));
    // A plain property used as a locale name becomes that locale.
    item.SetProperty(QStringLiteral("it"), QStringLiteral("plain"));
    item.SetPropertyForLocale(QStringLiteral("it"), QStringLiteral("title"), QStringLiteral("Ciao"));
    QCOMPARE(item.GetPropertyForLocale(QStringLiteral("it"), QStringLiteral("title")), QVariant(QStringLiteral("Ciao")));
}

void tst_VxContentStore::itemSharesItsDictionary()
{
    Dictionary properties;
    // Built over properties, the item writes into that same Dictionary.
    VxContentItem item(properties);
    VxContentStore store;
    store.AddContentItem(item);
    item.SetPropertyForLocale(QStringLiteral("en"), QStringLiteral("content.pagetitle"), QStringLiteral("Home"));
    QVERIFY(properties.hasKey(QStringLiteral("en")));
    // Adding the item to the store wrote page.id 1 into the caller's dictionary.
    QCOMPARE(properties.value(QStringLiteral("page.id")), QVariant(qint32(1)));
    // The store holds that same Dictionary under position 0, not a copy of it.
    QVERIFY(store.GetAsDictionary().value(qint32(0)).value<Dictionary>().isSameAs(properties));
    QVERIFY(item.GetAsDictionary().isSameAs(properties));
}

void tst_VxContentStore::savesAndLoadsTwelveItemsInOrder()
{
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(QStringLiteral("project.plist")));
    VxContentStore store;
    QStringList aliases;
    // Twelve items give positions 10 and 11, whose order as text differs from their order as
    // numbers.
    for (int i = 0; i < 12; ++i) {
        aliases << QStringLiteral("page%1").arg(i);
        VxContentItem item = Item(aliases.last());
        item.SetPropertyForLocale(QStringLiteral("en"), QStringLiteral("content.pagetitle"), QStringLiteral("Title %1").arg(i));
        item.AddNewLinkForLocale(QStringLiteral("en"));
        store.AddContentItem(item);
    }
    store.SaveToFile(file);
    QVERIFY(hooks.messages.isEmpty());

    VxContentStore loaded;
    // Loading replaces what the store held, so this item is not among the loaded ones.
    loaded.AddContentItem(Item(QStringLiteral("replaced")));
    loaded.LoadFromFile(file);
    QVERIFY(hooks.messages.isEmpty());
    QCOMPARE(Aliases(loaded), aliases);
    const VxContentItem last = *loaded.GetCIByIndex(11);
    // The page.id written when the item was added survives the round trip.
    QCOMPARE(last.GetProperty(QStringLiteral("page.id")).toInt(), 12);
    QCOMPARE(last.GetPropertyForLocale(QStringLiteral("en"), QStringLiteral("content.pagetitle")),
             QVariant(QStringLiteral("Title 11")));
    QCOMPARE(last.GetPropertyForLocale(QStringLiteral("en"), QStringLiteral("content.links.0.title")),
             QVariant(QStringLiteral("-")));

    VxContentStore empty;
    // Saving an empty store and loading that file empties the store that loads it.
    empty.SaveToFile(file);
    loaded.LoadFromFile(file);
    QCOMPARE(loaded.GetLastCIIndex(), -1);
}

void tst_VxContentStore::dictionaryFormIsOrderedByPosition()
{
    // A file written elsewhere may list the positions in any order, as texts.
    Dictionary contents;
    for (const char *position : {"10", "2", "0", "1", "11"}) {
        Dictionary properties;
        properties.setValue(QStringLiteral("page.alias"), QString::fromLatin1(position));
        contents.setValue(QString::fromLatin1(position), QVariant::fromValue(properties));
    }
    // A value that is not a dictionary is left out of the store.
    contents.setValue(QStringLiteral("junk"), QStringLiteral("not an item"));
    VxContentStore store;
    store.SetDictionary(contents);
    // Positions are sorted as numbers, so 10 and 11 come after 2.
    QCOMPARE(Aliases(store), (QStringList{"0", "1", "2", "10", "11"}));
    QVERIFY(!store.GetCIByIndex(0)->HasProperty(QStringLiteral("page.id"))); // taken as it is
}

void tst_VxContentStore::fileFailuresKeepTheStoreAndTellTheOwner()
{
    QTemporaryDir dir;
    VxContentStore store;
    store.AddContentItem(Item(QStringLiteral("kept")));
    QFile broken(dir.filePath(QStringLiteral("broken.plist")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // A plist cut off after its first key, which cannot be parsed.
    broken.write("<plist version=\"1.0\"><dict><key>0</key>");
    broken.close();
    for (const QString &name : {QStringLiteral("missing.plist"), QStringLiteral("broken.plist")})
        store.LoadFromFile(QFileInfo(dir.filePath(name)));
    // Each failed load raises one message.
    QCOMPARE(hooks.messages, QStringList(2, QStringLiteral("Sorry, failed to load your project!")));
    QCOMPARE(Aliases(store), QStringList{QStringLiteral("kept")});

    hooks.messages.clear();
    // Saving into a folder that does not exist raises a message.
    store.SaveToFile(QFileInfo(dir.filePath(QStringLiteral("no/such/folder/project.plist"))));
    QCOMPARE(hooks.messages, QStringList{QStringLiteral("Sorry, failed to save your project")});
}

QTEST_GUILESS_MAIN(tst_VxContentStore)
#include "tst_VxContentStore.moc"
