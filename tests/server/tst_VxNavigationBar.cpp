/*
 * Checks the tab bar markup that VxNavigationBar::GetNavigationCode builds for an operation name.
 * One test compares the whole output with markup put together by tab() under default preferences.
 * The other tests reduce the output to labels with tabs() and check which tab is selected and
 * which tabs the feature preferences hide. Each test builds a fresh PageChecks::AppWithPreferences
 * fixture and sets its preferences before calling GetNavigationCode.
 */
#include "PageChecks.h"

#include "server/VxNavigationBar.h"

#include <QtTest>

namespace {
// Builds the three divs of one tab as the bar should emit them: all three take the class suffix
// Down when selected and Up otherwise. For example, tab("Groups", "qel?op=groups", true) gives
// navLeftDown, navCenterDown with the link, then navRightDown. The link is inserted as given, so
// callers pass & already escaped as &amp;.
QString tab(const char *label, const char *link, bool selected)
{
    const QString s = selected ? QStringLiteral("Down") : QStringLiteral("Up");
    // The multi-argument arg() fills %1, %2 and %3 in one pass, so a % sign inside a link or label
    // is not read as another placeholder.
    return QStringLiteral("<div class='navLeft%1'> </div><div class='navCenter%1'><a href='%2'>%3</a></div>"
                          "<div class='navRight%1'> </div>")
        .arg(s, QLatin1String(link), QLatin1String(label));
}

// The labels of the tabs in order, the selected one marked with "*".
QStringList tabs(const QString &bar)
{
    QStringList out;
    // Only the center div holds the label, so matching it alone yields exactly one entry per tab.
    // The static regex is compiled once for all calls.
    static const QRegularExpression re(QStringLiteral("<div class='navCenter(Down|Up)'><a href='[^']*'>([^<]*)</a>"));
    for (auto it = re.globalMatch(bar); it.hasNext();) {
        const auto m = it.next();
        // For example, navCenterDown around Groups becomes "*Groups", while navCenterUp around
        // Search stays "Search".
        out << (m.captured(1) == QLatin1String("Down") ? QStringLiteral("*") : QString()) + m.captured(2);
    }
    return out;
}
} // namespace

class tst_VxNavigationBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With default preferences both optional tabs show and 'groups' selects only the Groups tab.
    // The Contacts and Companies links open letter A.
    void groupsWithDefaultsIsExact()
    {
        PageChecks::AppWithPreferences fixture;
        QCOMPARE(VxNavigationBar::GetNavigationCode(QStringLiteral("groups")),
                 tab("Search", "qel?op=search", false) + tab("Contacts", "qel?op=persons&amp;letter=A", false)
                     + tab("Groups", "qel?op=groups", true) + tab("Companies", "qel?op=companies&amp;letter=A", false)
                     + tab("Birthdays", "qel?op=birthdays", false));
    }

    void selection_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("birthdays");
        QTest::addColumn<QStringList>("expected");
        // Operations that match no tab, such as welcome or board, leave all five tabs unselected.
        const QStringList none{"Search", "Contacts", "Groups", "Companies", "Birthdays"};
        QTest::newRow("welcome") << "welcome" << true << true << none;
        QTest::newRow("start") << "start" << true << true << none;
        QTest::newRow("settings") << "settings" << true << true << none;
        QTest::newRow("files") << "files" << true << true << none;
        QTest::newRow("board") << "board" << true << true << none;
        // Singular operation names select the tab of the plural list.
        QTest::newRow("person") << "person" << true << true
                                << QStringList{"Search", "*Contacts", "Groups", "Companies", "Birthdays"};
        // The operation is matched regardless of case.
        QTest::newRow("persons any case") << "PERSONS" << true << true
                                          << QStringList{"Search", "*Contacts", "Groups", "Companies", "Birthdays"};
        QTest::newRow("group") << "group" << true << true
                               << QStringList{"Search", "Contacts", "*Groups", "Companies", "Birthdays"};
        QTest::newRow("company") << "company" << true << true
                                 << QStringList{"Search", "Contacts", "Groups", "*Companies", "Birthdays"};
        QTest::newRow("birthday") << "birthday" << true << true
                                  << QStringList{"Search", "Contacts", "Groups", "Companies", "*Birthdays"};
        QTest::newRow("search") << "search" << true << true
                                << QStringList{"*Search", "Contacts", "Groups", "Companies", "Birthdays"};
        // A disabled feature removes its tab entirely, so selecting search while search is off
        // leaves no tab marked.
        QTest::newRow("search hidden") << "search" << false << true
                                       << QStringList{"Contacts", "Groups", "Companies", "Birthdays"};
        QTest::newRow("birthdays hidden") << "birthdays" << true << false
                                          << QStringList{"Search", "Contacts", "Groups", "Companies"};
        QTest::newRow("both hidden") << "persons" << false << false
                                     << QStringList{"*Contacts", "Groups", "Companies"};
    }

    void selection()
    {
        QFETCH(QString, op);
        QFETCH(bool, search);
        QFETCH(bool, birthdays);
        QFETCH(QStringList, expected);
        PageChecks::AppWithPreferences fixture;
        fixture.prefs().SetProperty(QStringLiteral("feature_searchEnabled"), search);
        fixture.prefs().SetProperty(QStringLiteral("feature_BirthdayEnabled"), birthdays);
        QCOMPARE(tabs(VxNavigationBar::GetNavigationCode(op)), expected);
    }

    // Only the value true shows a tab; a string like "no" hides it. The operation "x" matches no
    // tab, so the first label shows that Search is gone.
    void valueOtherThanTrueHidesItsTab()
    {
        PageChecks::AppWithPreferences fixture;
        fixture.prefs().SetProperty(QStringLiteral("feature_searchEnabled"), QStringLiteral("no"));
        QCOMPARE(tabs(VxNavigationBar::GetNavigationCode(QStringLiteral("x"))).first(), QStringLiteral("Contacts"));
    }
};

QTEST_MAIN(tst_VxNavigationBar)
#include "tst_VxNavigationBar.moc"
