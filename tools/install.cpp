// qvrs-install: lays out an installation of the program from the CSV sources of data/.
//
//   qvrs-install <dataDir> <programDir> [--password-from-env] [--program <path>] [--cli <path>] [--force]
//
// Builds Kv010000.mdb and pos_aran.mdb in <programDir> and the (demo) host register
// verq.mdb in its parent folder, copies the help file and report templates found in
// <dataDir>, optionally the program itself and its command-line front qvrs-cli
// (beside it: given by --cli, or found beside the program being installed, as in a
// build folder), and writes <programDir>/qvrs.ini with the
// database password (readable by its owner only). The password is taken from the
// environment variable QVRS_DB_PASSWORD and is never printed. QVRS.mdb is never
// touched: the program creates it at its first start.

#include "platform/Database.h"
#include "platform/SafeFile.h"
#include "store/ReferenceData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kPasswordVariable = "QVRS_DB_PASSWORD";

void usage(std::ostream &out)
{
    out << "usage: qvrs-install <dataDir> <programDir> [--password-from-env] [--program <path>] [--cli <path>]\n"
           "                    [--force]\n"
           "\n"
           "  <dataDir>            folder with kv010000/, pos_aran/ and verq/ (schema.sql + CSV files)\n"
           "  <programDir>         program folder to lay out; verq.mdb goes into its parent folder\n"
           "  --password-from-env  take the database password from "
        << kPasswordVariable
        << " (the only source)\n"
           "  --program <path>     also copy the program executable into <programDir>, with the\n"
           "                       command-line front qvrs-cli when it lies beside it\n"
           "  --cli <path>         also copy the command-line front qvrs-cli into <programDir>\n"
           "  --force              replace the databases of an existing installation\n";
}

std::string local(const QString &s)
{
    return s.toLocal8Bit().toStdString();
}

// Writes bytes to path so that the file is never readable by others, not even
// for a moment, and is either old or complete.
void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!qvrs::writeFileAtomically(path, bytes, &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(local(path) + ": " + local(error));
}

// qvrs.ini in the program's own format (QSettings, as the program reads it), keeping
// any other setting an existing file holds. The text is composed in a private
// temporary folder and then written with owner-only permissions.
void writeSettings(const QString &programDir, const QString &password)
{
    const QString ini = programDir + QStringLiteral("/qvrs.ini");
    QTemporaryDir scratch;  // mode 0700
    if (!scratch.isValid())
        throw std::runtime_error("cannot create a temporary folder: " + local(scratch.errorString()));
    const QString draft = scratch.filePath(QStringLiteral("qvrs.ini"));
    if (QFileInfo::exists(ini) && !QFile::copy(ini, draft))
        throw std::runtime_error(local(ini) + ": cannot be read");
    {
        QSettings settings(draft, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Database/Password"), password);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            throw std::runtime_error(local(ini) + ": cannot be composed");
    }
    QFile f(draft);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(local(ini) + ": cannot be composed");
    writePrivateFile(ini, f.readAll());
}

// Copies an executable into the program folder, under `name` when given.
void copyProgram(const QString &program, const QString &programDir, const QString &name)
{
    const QFileInfo src(program);
    if (!src.isFile())
        throw std::runtime_error(local(program) + ": no such program file");
    const QString dst = programDir + QLatin1Char('/') + (name.isEmpty() ? src.fileName() : name);
    if (QFileInfo(dst).canonicalFilePath() == src.canonicalFilePath())
        return;  // installing from the program folder itself
    QString error;
    if (!qvrs::copyFileAtomically(program, dst, &error))  // keeps the permissions, execute bits included
        throw std::runtime_error(local(program) + ": cannot be copied to " + local(programDir) + ": " + local(error));
}

}  // namespace

int main(int argc, char **argv)
{
    QString dataDir, programDir, program, cli;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            usage(std::cout);
            return 0;
        } else if (arg == QLatin1String("--password-from-env")) {
            // The environment is the only source of the password; the option states it.
        } else if (arg == QLatin1String("--force")) {
            force = true;
        } else if (arg == QLatin1String("--program")) {
            if (++i >= argc) {
                std::cerr << "qvrs-install: --program needs the path of the program file\n";
                return 2;
            }
            program = QString::fromLocal8Bit(argv[i]);
        } else if (arg == QLatin1String("--cli")) {
            if (++i >= argc) {
                std::cerr << "qvrs-install: --cli needs the path of the qvrs-cli file\n";
                return 2;
            }
            cli = QString::fromLocal8Bit(argv[i]);
        } else if (arg.startsWith(QLatin1String("--"))) {
            std::cerr << "qvrs-install: unknown option " << local(arg) << "\n";
            usage(std::cerr);
            return 2;
        } else if (dataDir.isEmpty()) {
            dataDir = arg;
        } else if (programDir.isEmpty()) {
            programDir = arg;
        } else {
            std::cerr << "qvrs-install: unexpected argument " << local(arg) << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    if (dataDir.isEmpty() || programDir.isEmpty()) {
        usage(std::cerr);
        return 2;
    }

    const QString password = qEnvironmentVariable(kPasswordVariable);
    if (password.isEmpty()) {
        std::cerr << "qvrs-install: the database password is not set. Put it in the environment variable "
                  << kPasswordVariable << " and run again (it is never written to the screen).\n";
        return 1;
    }

    for (const char *sub : {"kv010000", "pos_aran", "verq"}) {
        if (!QFileInfo(dataDir + QLatin1Char('/') + QLatin1String(sub) + QStringLiteral("/schema.sql")).isFile()) {
            std::cerr << "qvrs-install: " << local(dataDir) << " is not a data folder (" << sub
                      << "/schema.sql is missing)\n";
            return 1;
        }
    }

    // The front goes with the program: from a build folder both come along.
    if (cli.isEmpty() && !program.isEmpty()) {
        const QString beside = QFileInfo(program).absolutePath() + QStringLiteral("/qvrs-cli");
        if (QFileInfo(beside).isFile())
            cli = beside;
    }
    if (!cli.isEmpty() && !QFileInfo(cli).isFile()) {
        std::cerr << "qvrs-install: " << local(cli) << ": no such qvrs-cli file\n";
        return 1;
    }

    const QString prog = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
    const QStringList databases = {prog + QStringLiteral("/Kv010000.mdb"), prog + QStringLiteral("/pos_aran.mdb"),
                                   QDir::cleanPath(prog + QStringLiteral("/../verq.mdb"))};
    if (!force) {
        for (const QString &db : databases) {
            if (QFileInfo::exists(db)) {
                std::cerr << "qvrs-install: " << local(db)
                          << " already exists. It may hold settings or a real host register; pass --force to "
                             "replace the databases (QVRS.mdb is never touched).\n";
                return 1;
            }
        }
    }

    try {
        qvrs::layOutInstallation(dataDir, prog, password);
        if (!program.isEmpty())
            copyProgram(program, prog, QString());
        if (!cli.isEmpty())
            copyProgram(cli, prog, QStringLiteral("qvrs-cli"));
        writeSettings(prog, password);
    } catch (const qvrs::DbError &e) {
        std::cerr << "qvrs-install: database error " << e.number() << ": " << local(e.description()) << "\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "qvrs-install: " << e.what() << "\n";
        return 1;
    }

    for (const QString &db : databases)
        std::cout << "written  " << local(db) << "\n";
    std::cout << "written  " << local(prog + QStringLiteral("/qvrs.ini")) << " (owner only)\n";
    if (!program.isEmpty())
        std::cout << "copied   " << local(prog + QLatin1Char('/') + QFileInfo(program).fileName()) << "\n";
    if (!cli.isEmpty())
        std::cout << "copied   " << local(prog + QStringLiteral("/qvrs-cli")) << "\n";
    return 0;
}
