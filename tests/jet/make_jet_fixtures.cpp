// Writes every Jet fixture file into a folder, as NAME.mdb, and says what reading each must give.
#include "JetFixtures.h"

#include <QDir>
#include <QFile>

#include <cstdio>

// Takes exactly one argument, the folder, which is made if missing; exits 2 on wrong usage, 1 when
// the folder cannot be made or a file cannot be written in full, and 0 once every fixture is
// written and listed.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    for (const jetfixture::Fixture &fixture : jetfixture::fixtures()) {
        QFile file(folder.filePath(fixture.name + QStringLiteral(".mdb")));
        if (!file.open(QIODevice::WriteOnly) || file.write(fixture.file) != fixture.file.size()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
            return 1;
        }
        // Only a fixture that carries a code page gets one printed, in the form of the --code-page
        // option its import needs.
        const QString codePage =
            fixture.codePage ? QStringLiteral(" --code-page %1").arg(*fixture.codePage) : QString();
        // An empty error text means the fixture must import, so its row count is printed;
        // otherwise the line gives the error the import must report.
        const QString outcome = fixture.error.isEmpty() ? QStringLiteral("%1 rows").arg(fixture.rows.size())
                                                        : QStringLiteral("error: %1").arg(fixture.error);
        std::printf("%s.mdb%s: %s\n", qPrintable(fixture.name), qPrintable(codePage), qPrintable(outcome));
    }
    return 0;
}
