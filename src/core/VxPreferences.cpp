/*
 * Keeps settings in a Dictionary in memory, mirrored to one XML property-list file that is read
 * back before each write so values saved elsewhere are merged. Values set but not yet saved wait
 * in myUnsaved and are laid over every reload until a save succeeds. A process-wide counter grows
 * on each set or reload that changes a value. The admin password passes through ForStorage and is
 * kept only as a PBKDF2-SHA256 hash text, checked first against a per-process digest cache.
 */
#include "VxPreferences.h"

#include "VxTools.h"
#include "VxWinStub.h"
#include "XMLDictionary.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<quint64> changes{0};
const QString kAdminPass = QStringLiteral("adminPass");
const QString kHashScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

struct PasswordHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// "pbkdf2-sha256$<iterations>$<salt>$<key>", salt and key in Base64.
bool parseHash(const QString &text, PasswordHash &out)
{
    const QStringList parts = text.split(QLatin1Char('$'));
    // A stored text of the scheme name, "20000", a 24-character Base64 salt and a 44-character
    // Base64 key splits into exactly four parts; any other shape is no hash.
    if (parts.size() != 4 || parts.at(0) != kHashScheme)
        return false;
    bool ok = false;
    out.iterations = parts.at(1).toInt(&ok);
    const auto strict = QByteArray::AbortOnBase64DecodingErrors;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), strict);
    const auto key = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), strict);
    // The iteration bound keeps a stored text from demanding an unbounded derivation, and the key
    // must be 32 bytes to match what derive produces.
    if (!ok || out.iterations < 1 || out.iterations > 1000000 || !salt || !key || (*salt).isEmpty()
        || (*key).size() != kKeyBytes)
        return false;
    out.salt = *salt;
    out.key = *key;
    return true;
}

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyBytes);
}

// A key of this run, so the remembered digest of a good password is worth
// nothing outside the process.
const QByteArray &processKey()
{
    static const QByteArray key = VxTools::RandomBytes(32);
    return key;
}
} // namespace

VxPreferences::VxPreferences()
{
    RemoveUnfinishedSaves();
    // A readable file ends construction here; otherwise the defaults in memory are written out as
    // a fresh file.
    if (Load())
        return;
    const QString path = FilePath();
    if (QFileInfo::exists(path)) {
        // A file that is there but cannot be read as preferences is kept for
        // the owner before a file of defaults takes its place.
        const QString backup = BackupName(path);
        if (!backup.isEmpty() && QFile::rename(path, backup))
            VxWinStub::StatusWindow_SetStatusLater(QStringLiteral("CORE: Preferences file unreadable, kept as ")
                                                   + QFileInfo(backup).fileName()
                                                   + QStringLiteral("; defaults in use."));
        else
            VxWinStub::StatusWindow_SetStatusLater(
                QStringLiteral("CORE: Preferences file unreadable and cannot be replaced; defaults in use."));
    }
    // If the fresh file cannot be written, the file is read once more, and memory keeps what it
    // has either way.
    if (!Save())
        Load();
}

QString VxPreferences::BackupName(const QString &path)
{
    // The stem is the path, ".damaged-" and the local time to the second. The first try uses it
    // bare, and later ones append "-2" up to "-1000".
    const QString stem = path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Two damaged files within one second must not share a name: the rename
    // refuses a name that is taken, and the damaged file would be lost.
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        // A dangling symbolic link reads as not existing, so it is checked separately to keep the
        // rename from landing on it.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    return QString();
}

void VxPreferences::RemoveUnfinishedSaves()
{
    // An atomic save writes "<file>.XXXXXX" and renames it over the file; an
    // end of the program in between leaves it behind.
    const QFileInfo file(FilePath());
    QDir folder = file.absoluteDir();
    // The glob below preselects any six characters after a dot, and the expression then keeps only
    // names with six letters or digits.
    const QRegularExpression unfinished(QLatin1Char('^') + QRegularExpression::escape(file.fileName())
                                        + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QStringList names = folder.entryList({file.fileName() + QStringLiteral(".??????")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (unfinished.match(name).hasMatch())
            folder.remove(name);
}

QString VxPreferences::FilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/com.Selvarin.Tessary.plist");
}

QVariant VxPreferences::GetProperty(const QString &key) const
{
    QReadLocker lock(&myLock);
    // A missing key yields the NotFound text, not an invalid variant, so callers test against
    // NotFound().
    return myProperties.value(key, NotFound());
}

void VxPreferences::Store(const QString &key, const QVariant &value)
{
    // Hashing happens before the write lock is taken, so the slow derivation never holds readers
    // off.
    const QVariant stored = ForStorage(key, value);
    {
        QWriteLocker lock(&myLock);
        myProperties.setValue(key, stored);
    }
    // The value stays recorded as unsaved until a save succeeds, so a failed Save followed by a
    // reload cannot lose it.
    myUnsaved.setValue(key, stored);
    changes.fetch_add(1, std::memory_order_acq_rel);
}

quint64 VxPreferences::Generation() { return changes.load(std::memory_order_acquire); }

void VxPreferences::SetProperty(const QString &key, const QVariant &value)
{
    // Reading first picks up values that another writer put in the file; otherwise Save, which
    // writes every entry, would overwrite them.
    Load();
    Store(key, value);
    Save();
}

bool VxPreferences::Load()
{
    QWriteLocker lock(&myLock);
    // Settings are read again before many uses (a page's chart address, every
    // set); only a reload that brings another value makes what was built
    // from the old ones out of date.
    const QString before = XMLDictionary::ExportXML(myProperties, true);
    const bool ok = XMLDictionary::LoadXML(myProperties, QFileInfo(FilePath()));
    const QList<QVariant> keys = myUnsaved.keys();
    // Unsaved values are laid back over what the file brought, so a file older than memory cannot
    // undo a set.
    for (const QVariant &key : keys)
        myProperties.setValue(key, myUnsaved.value(key));
    if (XMLDictionary::ExportXML(myProperties, true) != before)
        changes.fetch_add(1, std::memory_order_acq_rel);
    return ok;
}

bool VxPreferences::Save()
{
    const QString path = FilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool ok = XMLDictionary::SaveXML(myProperties, QFileInfo(path), true,
                                           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (ok) {
        myUnsaved.clear();
        // Resetting the flag lets the next failure after a good save be reported again, so a run
        // of failures adds one status line.
        mySaveFailureReported = false;
    } else if (!mySaveFailureReported) {
        mySaveFailureReported = true;
        VxWinStub::StatusWindow_SetStatusLater(QStringLiteral("CORE: Preferences could not be saved to ") + path);
    }
    return ok;
}

bool VxPreferences::HasProperty(const QString &key)
{
    Load();
    QReadLocker lock(&myLock);
    return myProperties.hasKey(key);
}

void VxPreferences::SetColorProperty(const QString &key, const QColor &colour)
{
    Load();
    // Each channel is padded to three digits: red 255, green 8 and blue 0 become "255008000".
    Store(key, QStringLiteral("%1%2%3")
                   .arg(colour.red(), 3, 10, QLatin1Char('0'))
                   .arg(colour.green(), 3, 10, QLatin1Char('0'))
                   .arg(colour.blue(), 3, 10, QLatin1Char('0')));
    Save();
}

QColor VxPreferences::GetColorProperty(const QString &key) const
{
    QString text;
    {
        QReadLocker lock(&myLock);
        if (!myProperties.hasKey(key))
            return QColor(Qt::white);
        text = myProperties.value(key).toString();
    }
    // Val reads each three-character slice and clamp keeps it in range: "999" gives 255 and a
    // slice without digits gives 0, so a short or odd text still yields a colour.
    const auto part = [&](int from) { return std::clamp(int(VxTools::Val(text.mid(from, 3))), 0, 255); };
    return QColor(part(0), part(3), part(6));
}

void VxPreferences::SetDefaultProperty(const QString &key, const QVariant &value)
{
    // HasProperty reloads the file, so a value saved elsewhere is never overwritten by the
    // default.
    if (HasProperty(key))
        return;
    Store(key, value);
    Save();
}

void VxPreferences::SetDefaultColorProperty(const QString &key, const QColor &colour)
{
    if (!HasProperty(key))
        SetColorProperty(key, colour);
}

bool VxPreferences::GetBool(const QString &key) const
{
    const QVariant v = GetProperty(key);
    // A real Boolean is taken as it is. Text is trimmed and lower-cased, so " Yes " and "TRUE"
    // read true, while "-not found-", "0" or "no" read false.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    return s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes");
}

QString VxPreferences::HashPassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    // A fresh 16-byte salt per call means the same password gives a different text each time, so
    // only a derivation can compare them.
    const QByteArray salt = VxTools::RandomBytes(kSaltBytes);
    return QStringList{kHashScheme, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, kIterations).toBase64())}
        .join(QLatin1Char('$'));
}

bool VxPreferences::IsPasswordHash(const QString &text)
{
    PasswordHash h;
    return parseHash(text, h);
}

QVariant VxPreferences::ForStorage(const QString &key, const QVariant &value) const
{
    // Whoever stores the site password, it never reaches the file in clear.
    if (key != kAdminPass)
        return value;
    const QString text = value.toString();
    // An already hashed text is kept, so the hash from SetAdminPassword is not hashed again. An
    // empty text stays empty and, since it does not parse as a hash, never matches.
    return IsPasswordHash(text) ? text : HashPassword(text);
}

void VxPreferences::SetAdminPassword(const QString &password) { SetProperty(kAdminPass, HashPassword(password)); }

bool VxPreferences::CheckAdminPassword(const QString &password) const
{
    const QVariant stored = GetProperty(kAdminPass);
    // A missing key returns the NotFound text, which then fails to parse; a value of any other
    // type is refused here.
    if (stored.typeId() != QMetaType::QString)
        return false;
    const QString hashText = stored.toString();
    PasswordHash h;
    if (!parseHash(hashText, h))
        return false;
    // The keyed digest is cheap to compute. When it and the stored hash text both equal the cached
    // pair, the PBKDF2 derivation is skipped, and a changed hash in the file forces a fresh
    // derivation.
    const QByteArray digest = QMessageAuthenticationCode::hash(password.toUtf8(), processKey(), QCryptographicHash::Sha256);
    if (hashText == myMatchedHash && VxTools::EqualInConstantTime(digest, myMatchedDigest))
        return true;
    if (!VxTools::EqualInConstantTime(derive(password, h.salt, h.iterations), h.key))
        return false;
    myMatchedHash = hashText;
    myMatchedDigest = digest;
    return true;
}
