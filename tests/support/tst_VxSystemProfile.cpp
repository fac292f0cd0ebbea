/*
 * One case checks the text that VxSystemProfile::FillSystemData builds. The text opens with a
 * blank line and the first heading and ends with a single newline. It splits into six headed
 * sections, each with a fixed number of non-empty lines. The case then checks single facts by
 * their labels against what Qt reports for this process and machine. The interface count and the
 * no-GUI line hold only for a run narrowed to the loopback interface on the offscreen platform, as
 * the line comments say.
 */
#include "server/VxWebServices.h"
#include "core/VxAppPreferences.h"
#include "support/VxSystemProfile.h"

#include <QScreen>
#include <QSysInfo>
#include <QWidget>
#include <QtTest>

class tst_VxSystemProfile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void systemProfile()
    {
        // Lives for the whole case, so the profile is built while the services exist.
        VxWebServices app;
        const QString text = VxSystemProfile::FillSystemData();
        QVERIFY(text.startsWith(QStringLiteral("\n- Application specific\n\n")));
        QVERIFY(text.endsWith(QStringLiteral("\n")));
        QVERIFY(!text.endsWith(QStringLiteral("\n\n")));

        // Sections in order, each with its number of lines, one empty line between.
        const QStringList sections = text.mid(1, text.size() - 2).split(QStringLiteral("\n\n- "));
        const QList<QPair<QString, int>> layout = {{"Application specific", 11}, {"Application Runtime", 2},
                                                   {"Operating System", 5},      {"Network related", 3},
                                                   {"Quitcktime", 1},            {"OS X specific", 1}};
        QCOMPARE(sections.size(), layout.size());
        for (int i = 0; i < layout.size(); ++i) {
            const QStringList lines = sections.at(i).split(QLatin1Char('\n'));
            QCOMPARE(lines.first(), (i == 0 ? QStringLiteral("- ") : QString()) + layout.at(i).first);
            QCOMPARE(lines.at(1), QString());
            // Each piece is heading, empty line, then the counted lines: the first section's 11
            // make 13 lines.
            QCOMPARE(lines.size() - 2, layout.at(i).second);
            for (int l = 2; l < lines.size(); ++l)
                QVERIFY2(!lines.at(l).isEmpty(), qPrintable(lines.at(l)));
        }

        // This machine's facts under their labels.
        const auto lineOf = [&](const QString &label) {
            for (const QString &l : text.split(QLatin1Char('\n')))
                if (l.startsWith(label))
                    return l.mid(label.size());
            return QStringLiteral("<missing>");
        };
        // The non-release number 0 and stage code 3 are fixed in the expected text; only major,
        // minor and bug version come from the services.
        QCOMPARE(lineOf(QStringLiteral("Version ")),
                 QStringLiteral("%1.%2 [ BV : %3, NV : 0, SC : 3 ]").arg(VxAppServices::MajorVersion).arg(VxAppServices::MinorVersion).arg(VxAppServices::BugVersion));
        // The profile names the test binary itself as the executable.
        QCOMPARE(lineOf(QStringLiteral("Executable Name : ")), QStringLiteral("support_tst_VxSystemProfile"));
        QCOMPARE(lineOf(QStringLiteral("Executable Path : ")), QCoreApplication::applicationFilePath());
        QVERIFY(lineOf(QStringLiteral("Cmd : ")).contains(QStringLiteral("support_tst_VxSystemProfile")));
        QVERIFY(lineOf(QStringLiteral("PackageInfo : ")).contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
        QVERIFY(lineOf(QStringLiteral("PackageInfo : ")).contains(QRegularExpression(QStringLiteral("SQLite 3\\.\\d+"))));
        QVERIFY(lineOf(QStringLiteral("OS : ")).startsWith(QSysInfo::prettyProductName()));
        QVERIFY(lineOf(QStringLiteral("OS : ")).contains(QSysInfo::kernelVersion()));
        // Both Runtime Mode lines must be present: the binary format with the CPU architecture,
        // and the Qt version.
        QVERIFY(text.contains(QStringLiteral("Runtime Mode : ELF ") + QSysInfo::currentCpuArchitecture()));
        QVERIFY(text.contains(QStringLiteral("Runtime Mode : Qt ") + QString::fromLatin1(qVersion())));
        // Digits in groups of three with commas, such as 12,345,678. The pattern needs at least
        // one comma, so a value under 1,000 would fail.
        QVERIFY(lineOf(QStringLiteral("Memory Used: ")).contains(QRegularExpression(QStringLiteral("^\\d{1,3}(,\\d{3})+$"))));
        QCOMPARE(lineOf(QStringLiteral("NIC Count : ")), QStringLiteral("1")); // narrowed to lo
        QVERIFY(text.contains(QStringLiteral("Has GUI : No\n"))); // offscreen
        QVERIFY(text.contains(QStringLiteral("Menu Bar : Undefined\n")));
        QVERIFY(text.contains(QStringLiteral("Has Address Book : No\n")));
        QVERIFY(text.contains(QStringLiteral("PPP Status : n/a\n")));
        QVERIFY(text.contains(QStringLiteral("QT Access : n/a\n")));
    }
};

QTEST_MAIN(tst_VxSystemProfile)
#include "tst_VxSystemProfile.moc"
