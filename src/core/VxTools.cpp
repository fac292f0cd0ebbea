#include "VxTools.h"

#include "App.h"
#include "RuntimeException.h"
#include "UiHooks.h"
#include "VxPreferences.h"
#include "VxYield.h"
#include "pages/VxQELXHTML.h"
#include "platform/network/VxNetworkInterfaces.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethod>
#include <QLocale>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QResource>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QWidget>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <new>
#include <syslog.h>
#include <unistd.h>

namespace VxTools {

namespace {
constexpr int kFailureStatus = 1;

// The hooks end the process; the exit below only tells the compiler so.
[[noreturn]] void endProcess()
{
    UiHooks::instance().terminate(kFailureStatus);
    std::_Exit(kFailureStatus);
}

template <typename T> bool is(const std::exception &e) { return dynamic_cast<const T *>(&e) != nullptr; }

// The class name shown by ReportException; empty when the error is not of a named kind.
QString nameOf(const std::exception &e)
{
    if (is<IllegalCastException>(e)) return QStringLiteral("IllegalCastException");
    if (is<KeyNotFoundException>(e)) return QStringLiteral("KeyNotFoundException");
    if (is<NilObjectException>(e)) return QStringLiteral("NilObjectException");
    if (is<OutOfBoundsException>(e)) return QStringLiteral("OutOfBoundsException");
    if (is<OutOfMemoryException>(e) || is<std::bad_alloc>(e)) return QStringLiteral("OutOfMemoryException");
    if (is<RegExException>(e)) return QStringLiteral("RegExException");
    if (is<ShellNotRunningException>(e)) return QStringLiteral("ShellNotRunningException");
    if (is<StackOverflowException>(e)) return QStringLiteral("StackOverflowException");
    if (is<TypeMismatchException>(e)) return QStringLiteral("TypeMismatchException");
    if (is<UnsupportedFormatException>(e)) return QStringLiteral("UnsupportedFormatException");
    return QString();
}

template <typename F> auto withException(const std::exception_ptr &error, F f)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return f(&e);
    } catch (...) {
    }
    return f(nullptr);
}
} // namespace

void VxMsgBox(const QString &message) { UiHooks::instance().msgBox(message); }

void Assert(bool condition, const QString &message, const QString &detail)
{
    if (condition)
        return;
    VxMsgBox(message + EndOfLine + EndOfLine + detail);
    endProcess();
}

void Assert(bool condition, const QString &message)
{
    if (condition)
        return;
    syslog(LOG_ERR, "%s", qUtf8Printable(QStringLiteral("Quenta - ") + message));
    Assert(false, message, QStringLiteral("Please report an error to Selvarin!"));
}

void ReportException(const std::exception &error, const QString &source)
{
    const QString name = nameOf(error);
    if (!name.isEmpty())
        Assert(false, name, source);
    Assert(false, QStringLiteral("Unknown Exception"));
    endProcess();
}

void ReportException(const std::exception_ptr &error, const QString &source)
{
    withException(error, [&](const std::exception *e) {
        if (e)
            ReportException(*e, source);
        Assert(false, QStringLiteral("Unknown Exception"));
    });
    endProcess();
}

QString DescribeException(const std::exception &e)
{
    if (is<NilObjectException>(e)) return QStringLiteral("NOE");
    if (is<IllegalCastException>(e)) return QStringLiteral("ICE");
    if (is<KeyNotFoundException>(e)) return QStringLiteral("KNFE");
    if (is<OutOfMemoryException>(e) || is<std::bad_alloc>(e)) return QStringLiteral("OOME");
    if (is<OutOfBoundsException>(e)) return QStringLiteral("OOBE");
    if (is<RegExException>(e)) return QStringLiteral("REE");
    if (is<ShellNotAvailableException>(e)) return QStringLiteral("SNAE");
    if (is<StackOverflowException>(e)) return QStringLiteral("SOE");
    if (is<TypeMismatchException>(e)) return QStringLiteral("TME");
    if (is<UnsupportedFormatException>(e)) return QStringLiteral("USFE");
    return QStringLiteral("GE");
}

QString HTMLForText(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case ';': out += QLatin1String("&#059;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\'': out += QLatin1String("&#039;"); break;
        case '[': out += QLatin1String("&#091;"); break;
        case '\r':
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("<br/>");
            break;
        case '\n': out += QLatin1String("<br/>"); break;
        default: out += c;
        }
    }
    return out;
}

QString ReadableHashForString(const QByteArray &bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += QLatin1Char('-');
        out += QStringLiteral("%1").arg(quint8(bytes.at(i)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString MonthStringForNumber(int month)
{
    static const char *const names[] = {"January", "February", "March", "April", "May", "June",
                                        "July", "August", "September", "October", "November", "December"};
    if (month < 1 || month > 12)
        throw OutOfBoundsException(QStringLiteral("month %1").arg(month));
    return QString::fromLatin1(names[month - 1]);
}

QString LeftBut(const QString &text, int count)
{
    if (count <= 0)
        return text;
    return count >= text.size() ? QString() : text.left(text.size() - count);
}

QString ApplicationName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

double Val(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    if (text.mid(i, 2).compare(QLatin1String("&h"), Qt::CaseInsensitive) == 0) {
        qsizetype end = i + 2;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text.at(end).toLatin1())))
            ++end;
        bool ok = false;
        const qulonglong v = text.mid(i + 2, end - i - 2).toULongLong(&ok, 16);
        return ok ? double(v) : 0.0;
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(QStringView(text).mid(i));
    return m.hasMatch() ? m.captured(0).toDouble() : 0.0;
}

namespace {
VxPreferences *preferences()
{
    App *app = App::instance();
    return app ? app->GetPreferences() : nullptr;
}

// The top-left corner at which a window of the size lies wholly on the
// screen it mostly covers (the primary screen when it covers none), as far
// as it fits there.
QPoint onScreen(const QPoint &topLeft, const QSize &size)
{
    const QRect wanted(topLeft, size);
    QScreen *best = nullptr;
    qint64 bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(wanted);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        best = QGuiApplication::screenAt(topLeft);
    if (!best)
        best = QGuiApplication::primaryScreen();
    if (!best)
        return topLeft;
    const QRect area = best->availableGeometry();
    return QPoint(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
                  std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
}
} // namespace

void SetWindowPositionBasedOnPostfix(QWidget *window, const QString &postfix)
{
    VxPreferences *prefs = preferences();
    if (!window || !prefs)
        return;
    const QStringList fields = prefs->GetProperty(QStringLiteral("window_") + postfix).toString().split(QLatin1Char(','));
    if (fields.size() < 2)
        return;
    bool leftOk = false;
    bool topOk = false;
    const int left = fields.at(0).trimmed().toInt(&leftOk);
    const int top = fields.at(1).trimmed().toInt(&topOk);
    if (!leftOk || !topOk)
        return;
    // Position and frame size are both of the frame, as the store takes them.
    window->move(onScreen(QPoint(left, top), window->frameGeometry().size()));
}

void SaveWindowPositionBasedOnPostfix(QWidget *window, const QString &postfix)
{
    VxPreferences *prefs = preferences();
    if (!window || !prefs)
        return;
    prefs->SetProperty(QStringLiteral("window_") + postfix,
                       QString::number(window->x()) + QLatin1Char(',') + QString::number(window->y()));
}

namespace {
const QString kArchiveResource = QStringLiteral(":/app/vvol.rcc");

[[noreturn]] void unpackingFailed(QTemporaryFile *temp)
{
    if (temp)
        temp->remove();
    VxMsgBox(QStringLiteral("Problem unpacking ressource data. Shutting down [E-VV1]"));
    endProcess();
}
} // namespace

Dictionary GetFileDictFromEmbeddedVVol()
{
    QFile archive(kArchiveResource);
    if (!archive.open(QIODevice::ReadOnly))
        unpackingFailed(nullptr);
    return GetFileDictFromEmbeddedVVol(archive.readAll());
}

Dictionary GetFileDictFromEmbeddedVVol(const QByteArray &archive)
{
    // The archive is a resource file: written to a file of its own, it is
    // registered under a root of its own and read like a folder.
    // A temporary folder that is not there reads as "", which is no place
    // for the file either.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        unpackingFailed(nullptr);
    QTemporaryFile temp(folder + QStringLiteral("/corvello-vvol-XXXXXX.rcc"));
    if (!temp.open())
        unpackingFailed(nullptr);
    if (temp.write(archive) != archive.size() || !temp.flush())
        unpackingFailed(&temp);
    temp.close();
    const QString root = QStringLiteral("/") + QFileInfo(temp.fileName()).completeBaseName();
    if (!QResource::registerResource(temp.fileName(), root))
        unpackingFailed(&temp);

    Dictionary files;
    bool ok = true;
    const QFileInfoList entries = QDir(QLatin1Char(':') + root)
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        QFile file(entry.filePath());
        if (entry.isDir() || !file.open(QIODevice::ReadOnly)) {
            ok = false;
            break;
        }
        files.setValue(entry.fileName(), file.read(MaxEmbeddedFileBytes));
        VxYield::Yield();
    }
    QResource::unregisterResource(temp.fileName(), root);
    if (!ok)
        unpackingFailed(&temp);
    return files;
}

namespace {
const QString kNotAvailable = QStringLiteral("n/a");

QString sqliteVersion()
{
    const QString name = QStringLiteral("corvello-profile-") + QString::number(QRandomGenerator::global()->generate());
    QString version;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("select sqlite_version()")) && query.next())
                version = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return version.isEmpty() ? kNotAvailable : version;
}

// The first line of a /proc or /sys file that starts with the label.
QString procField(const QString &path, const QString &label)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // These files tell no size, so they are read to their end in one go.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(label)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            return line.mid(colon + 1).trimmed();
        }
    }
    return QString();
}

QString grouped(qint64 n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

QString memoryUsed()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return kNotAvailable;
    const QList<QByteArray> fields = f.readAll().split(' ');
    bool ok = false;
    const qint64 pages = fields.value(1).toLongLong(&ok);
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
    return text + QStringLiteral(", %1 processors").arg(QThread::idealThreadCount());
}

int serialPorts()
{
    int count = 0;
    const QDir ttys(QStringLiteral("/sys/class/tty"));
    const QStringList names = ttys.entryList({QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"),
                                              QStringLiteral("ttyACM*"), QStringLiteral("ttyAMA*")},
                                             QDir::AllEntries | QDir::System);
    for (const QString &name : names)
        if (QFileInfo::exists(ttys.filePath(name) + QStringLiteral("/device")))
            ++count;
    return count;
}

bool guiShown()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && !UiHooks::IsHeadless();
}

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
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](QWidget *w) { return qobject_cast<QMenuBar *>(w); });
}

// Asks the same place the snapshot reads from.
bool hasAddressBook() { return QFileInfo::exists(VxQELXHTML::AddressBookLocation()); }
} // namespace

QString FillSystemData()
{
    QString text = EndOfLine;
    bool first = true;
    const auto heading = [&](const QString &title) {
        if (!first)
            text += EndOfLine;
        first = false;
        text += title + EndOfLine + EndOfLine;
    };
    const auto line = [&](const QString &content) { text += content + EndOfLine; };
    const auto n = [](qint64 value) { return QString::number(value); };
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const QString qtVersion = QString::fromLatin1(qVersion());

    heading(QStringLiteral("- Application specific"));
    line(QStringLiteral("Version ") + n(App::MajorVersion) + QLatin1Char('.') + n(App::MinorVersion)
         + QStringLiteral(" [ BV : ") + n(App::BugVersion) + QStringLiteral(", NV : ") + n(App::NonReleaseVersion)
         + QStringLiteral(", SC : ") + n(App::StageCode) + QStringLiteral(" ]"));
    line(QStringLiteral("Cmd : ") + QCoreApplication::arguments().join(QLatin1Char(' ')));
    line(QStringLiteral("Executable Display Name : ") + exe.fileName());
    line(QStringLiteral("Executable Name : ") + exe.fileName());
    line(QStringLiteral("Executable Path : ") + exe.absoluteFilePath());
    line(QStringLiteral("LongVersion : Corvello ") + App::VersionText());
    line(QStringLiteral("Short Version : ") + App::VersionText());
    line(QStringLiteral("PackageInfo : Qt ") + qtVersion + QStringLiteral(", SQLite ") + sqliteVersion());
    line(QStringLiteral("Region Code : ") + n(App::RegionCode));
    line(QStringLiteral("App Locale : EN"));
    line(hasMenuBar() ? QStringLiteral("Menu Bar : Defined") : QStringLiteral("Menu Bar : Undefined"));

    heading(QStringLiteral("- Application Runtime"));
    line(QStringLiteral("Object Count: ") + kNotAvailable);
    line(QStringLiteral("Memory Used: ") + memoryUsed());

    heading(QStringLiteral("- Operating System"));
    line(QStringLiteral("OS : ") + QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion());
    line(QStringLiteral("Runtime Mode : ") + processor());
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

QString DescribeException(const std::exception_ptr &error)
{
    return withException(error, [](const std::exception *e) {
        return e ? DescribeException(*e) : QStringLiteral("GE");
    });
}

} // namespace VxTools
