#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// Takes on the rights of the user "nobody" while it exists when the test
// runs as the superuser, who could read any folder; ok() tells whether the
// test now reads with an ordinary user's rights. The folders above the given
// one (a private temporary folder among them) let others pass meanwhile, so
// that the test's own files stay in reach, and the folder
// itself can be listed.
class UnprivilegedScope
{
public:
    explicit UnprivilegedScope(const QString &folder)
    {
        if (::geteuid() != 0)
            return;
        mode_t wanted = S_IROTH | S_IXOTH; // the folder itself is listed
        for (QString path = QDir(folder).absolutePath(); path != QLatin1String("/");
             path = QFileInfo(path).absolutePath(), wanted = S_IXOTH) {
            const QByteArray name = QFile::encodeName(path);
            struct stat st;
            if (::stat(name.constData(), &st) == 0 && (st.st_mode & wanted) != wanted
                && ::chmod(name.constData(), (st.st_mode & 07777) | wanted) == 0)
                myOpened << qMakePair(name, mode_t(st.st_mode & 07777));
        }
        myGroup = ::setegid(65534) == 0;
        myUser = myGroup && ::seteuid(65534) == 0;
    }
    ~UnprivilegedScope()
    {
        if (myUser)
            [[maybe_unused]] const int u = ::seteuid(0);
        if (myGroup)
            [[maybe_unused]] const int g = ::setegid(0);
        for (const auto &[name, mode] : myOpened)
            ::chmod(name.constData(), mode);
    }
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;

    bool ok() const { return myUser || ::geteuid() != 0; }

private:
    bool myGroup = false;
    bool myUser = false;
    QList<QPair<QByteArray, mode_t>> myOpened;
};
