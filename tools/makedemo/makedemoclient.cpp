// Builds a demo client of the suite in a folder (see DemoClient.h for the layout):
//   makedemoclient <folder>
#include "makedemo/DemoClient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "Aufruf: makedemoclient <Ordner>\n");
        return 2;
    }
    const QString root = QDir(args.at(1)).absolutePath();
    QString error;
    if (!DemoClient::Make(root, DemoClient::TOptions(), &error)) {
        std::fprintf(stderr, "makedemoclient: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("Demo-Mandant in %s angelegt.\n", QFile::encodeName(root).constData());
    return 0;
}
