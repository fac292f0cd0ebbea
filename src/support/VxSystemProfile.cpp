/*
 * Assembles a plain-text profile of the program and the machine in titled sections, one "Label :
 * value" line each, joined with VxTools::EndOfLine. The values come from Qt, from Linux /proc and
 * /sys files, and from a throwaway in-memory SQLite connection. Anything that cannot be found
 * shows as "n/a". FillSystemData gathers everything afresh on each call and keeps no state.
 */
#include "VxSystemProfile.h"

#include "core/VxAppServices.h"
#include "core/UiHooks.h"
#include "core/VxTools.h"
#include "pages/VxQELXHTML.h"
#include "platform/network/VxNetworkInterfaces.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QInputMethod>
#include <QLocale>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <unistd.h>

namespace VxSystemProfile {

namespace {
const QString kNotAvailable = QStringLiteral("n/a");

QString sqliteVersion()
{
    // The random suffix keeps this connection name apart from any other name in Qt's process-wide
    // connection list.
    const QString name = QStringLiteral("corvello-profile-") + QString::number(QRandomGenerator::global()->generate());
    QString version;
    {
        // The inner braces destroy the query and the database handle before removeDatabase runs.
        // Qt expects no handle to a connection to remain when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("select sqlite_version()")) && query.next())
                version = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // An empty version means the open or the query failed.
    return version.isEmpty() ? kNotAvailable : version;
}

// The first line of a /proc or /sys file that starts with the label.
QString procField(const QString &path, const QString &label)
{
    // An unreadable file or a missing label gives an empty string, not "n/a". Callers test
    // isEmpty.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // These files tell no size, so they are read to their end in one go.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(label)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            // "model name\t: X" gives "X". A line without a colon has colon -1, so the whole line
            // is returned, trimmed.
            return line.mid(colon + 1).trimmed();
        }
    }
    return QString();
}

// A fixed English (US) locale, so 20480000 always reads "20,480,000" whatever the system locale
// is.
QString grouped(qint64 n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

QString memoryUsed()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return kNotAvailable;
    const QList<QByteArray> fields = f.readAll().split(' ');
    bool ok = false;
    // The second field of statm counts resident pages. If the field is missing, value() returns an
    // empty array, ok stays false, and the result is "n/a".
    const qint64 pages = fields.value(1).toLongLong(&ok);
    // Pages times page size gives bytes, for example 5000 × 4096 = 20,480,000.
    return ok ? grouped(pages * sysconf(_SC_PAGESIZE)) : kNotAvailable;
}

QString processor()
{
    QString model = procField(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"));
    if (model.isEmpty())
        model = procField(QStringLiteral("/proc/cpuinfo"), QStringLiteral("Model"));
    QString text = QStringLiteral("ELF ") + QSysInfo::currentCpuArchitecture();
    if (!model.isEmpty())
        text += QStringLiteral(", ") + model;
    // For example "ELF x86_64, <model>, 8 processors". Without a model name, the middle part is
    // left out.
    return text + QStringLiteral(", %1 processors").arg(QThread::idealThreadCount());
}

int serialPorts()
{
    int count = 0;
    const QDir ttys(QStringLiteral("/sys/class/tty"));
    const QStringList names = ttys.entryList({QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"),
                                              QStringLiteral("ttyACM*"), QStringLiteral("ttyAMA*")},
                                             QDir::AllEntries | QDir::System);
    // Only names whose entry has a "device" subentry are counted, so tty names without one are not
    // counted.
    for (const QString &name : names)
        if (QFileInfo::exists(ttys.filePath(name) + QStringLiteral("/device")))
            ++count;
    return count;
}

bool guiShown()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && !UiHooks::IsHeadless();
}

// inputMethod() needs a QGuiApplication. If the input locale names no script, the system locale is
// asked next.
QString keyboardScript()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return kNotAvailable;
    QLocale::Script script = QGuiApplication::inputMethod()->locale().script();
    if (script == QLocale::AnyScript)
        script = QLocale::system().script();
    return script == QLocale::AnyScript ? kNotAvailable : QLocale::scriptToString(script);
}

bool hasMenuBar()
{
    // allWidgets() needs a QApplication, so a GUI-only or console instance reports no menu bar.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](QWidget *w) { return qobject_cast<QMenuBar *>(w); });
}

// Asks the same place the snapshot reads from.
bool hasAddressBook() { return QFileInfo::exists(VxQELXHTML::AddressBookLocation()); }
} // namespace

// The text starts with one line end. Every heading except the first gets an extra line end before
// it, so sections are separated by a blank line and each title is followed by one.
QString FillSystemData()
{
    QString text = VxTools::EndOfLine;
    bool first = true;
    const auto heading = [&](const QString &title) {
        if (!first)
            text += VxTools::EndOfLine;
        first = false;
        text += title + VxTools::EndOfLine + VxTools::EndOfLine;
    };
    const auto line = [&](const QString &content) { text += content + VxTools::EndOfLine; };
    const auto n = [](qint64 value) { return QString::number(value); };
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const QString qtVersion = QString::fromLatin1(qVersion());

    heading(QStringLiteral("- Application specific"));
    // For example "Version 2.0 [ BV : 1, NV : 5, SC : 3 ]".
    line(QStringLiteral("Version ") + n(VxAppServices::MajorVersion) + QLatin1Char('.') + n(VxAppServices::MinorVersion)
         + QStringLiteral(" [ BV : ") + n(VxAppServices::BugVersion) + QStringLiteral(", NV : ") + n(VxAppServices::NonReleaseVersion)
         + QStringLiteral(", SC : ") + n(VxAppServices::StageCode) + QStringLiteral(" ]"));
    // Arguments are joined with single spaces and are not quoted.
    line(QStringLiteral("Cmd : ") + QCoreApplication::arguments().join(QLatin1Char(' ')));
    line(QStringLiteral("Executable Display Name : ") + exe.fileName());
    line(QStringLiteral("Executable Name : ") + exe.fileName());
    line(QStringLiteral("Executable Path : ") + exe.absoluteFilePath());
    line(QStringLiteral("LongVersion : ") + VxAppServices::LongVersion());
    line(QStringLiteral("Short Version : ") + VxAppServices::ShortVersion());
    line(QStringLiteral("PackageInfo : Qt ") + qtVersion + QStringLiteral(", SQLite ") + sqliteVersion());
    line(QStringLiteral("Region Code : ") + n(VxAppServices::RegionCode));
    line(QStringLiteral("App Locale : EN"));
    line(hasMenuBar() ? QStringLiteral("Menu Bar : Defined") : QStringLiteral("Menu Bar : Undefined"));

    heading(QStringLiteral("- Application Runtime"));
    line(QStringLiteral("Object Count: ") + kNotAvailable);
    line(QStringLiteral("Memory Used: ") + memoryUsed());

    heading(QStringLiteral("- Operating System"));
    line(QStringLiteral("OS : ") + QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion());
    line(QStringLiteral("Runtime Mode : ") + processor());
    // The platform name in brackets is added only when the instance is a QGuiApplication.
    line(QStringLiteral("Runtime Mode : Qt ") + qtVersion
         + (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                ? QStringLiteral(" (") + QGuiApplication::platformName() + QLatin1Char(')')
                : QString()));
    line(guiShown() ? QStringLiteral("Has GUI : Yes") : QStringLiteral("Has GUI : No"));
    line(QStringLiteral("Keyboard Script : ") + keyboardScript());

    heading(QStringLiteral("- Network related"));
    line(QStringLiteral("NIC Count : ") + n(VxNetworkInterfaces::List().size()));
    line(QStringLiteral("Serial Count : ") + n(serialPorts()));
    line(QStringLiteral("PPP Status : ") + kNotAvailable);

    heading(QStringLiteral("- Quitcktime"));
    line(QStringLiteral("QT Access : ") + kNotAvailable);

    heading(QStringLiteral("- OS X specific"));
    line(hasAddressBook() ? QStringLiteral("Has Address Book : Yes") : QStringLiteral("Has Address Book : No"));
    return text;
}

} // namespace VxSystemProfile
