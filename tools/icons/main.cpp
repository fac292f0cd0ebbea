// Draws the program's icon for the desktop's icon theme: the logo exactly as
// the windows draw it, once per size named on the command line, saved as
// <folder>/<size>x<size>/apps/<name>.png (the layout of the hicolor theme).
#include "core/VxAppServices.h"

#include <QDir>
#include <QImage>
#include <QTextStream>

#include <exception>

int main(int argc, char *argv[])
{
    QTextStream err(stderr);
    if (argc < 4) {
        err << "usage: corvello-icons <folder> <name> <size>...\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    VxAppServices services;
    try {
        for (int i = 3; i < argc; ++i) {
            bool ok = false;
            const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
            if (!ok || size <= 0) {
                err << "not a size: " << argv[i] << "\n";
                return 2;
            }
            const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
            const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
            if (!QDir().mkpath(dir) || !services.GetAppLogo(size).save(file, "PNG")) {
                err << "cannot write " << file << "\n";
                return 1;
            }
        }
    } catch (const std::exception &e) {
        err << e.what() << "\n";
        return 1;
    }
    return 0;
}
