// The stand-in web server as a program, for the end-to-end checks:
//   corvello-standin-http [--log FILE] [--reply PATH STATUS BODYFILE]...
//                         [--silence PATH]... [--close PATH]...
// It listens on a free port of 127.0.0.1, prints the port as its first line
// and appends "METHOD TARGET" for every request to the log file. It runs
// until it is ended.
#include "StandinHttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandinHttpServer server;
    QString logPath;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &option = args[i];
        auto next = [&]() -> QString {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "%s needs a value\n", qPrintable(option));
                std::exit(2);
            }
            return args[++i];
        };
        if (option == QLatin1String("--log")) {
            logPath = next();
        } else if (option == QLatin1String("--reply")) {
            const QByteArray path = next().toUtf8();
            const int status = next().toInt();
            QFile body(next());
            if (!body.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(body.fileName()));
                return 2;
            }
            server.SetReply(path, status, body.readAll(), "text/xml; charset=utf-8");
        } else if (option == QLatin1String("--silence")) {
            server.SetSilence(next().toUtf8());
        } else if (option == QLatin1String("--close")) {
            server.SetCloseWithoutReply(next().toUtf8());
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(option));
            return 2;
        }
    }
    if (!server.Start()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    QObject::connect(&server, &StandinHttpServer::RequestReceived, [&logPath](const StandinHttpServer::Request &r) {
        if (logPath.isEmpty())
            return;
        QFile log(logPath);
        if (log.open(QIODevice::Append))
            log.write(r.method + ' ' + r.target + '\n');
    });
    std::printf("%u\n", unsigned(server.Port()));
    std::fflush(stdout);
    return app.exec();
}
