// backup and restore: the program's own database, under the folder's lock.
#include "app/Backup.h"
#include "app/Process.h"
#include "cli/Commands.h"
#include "platform/Program.h"
#include "store/Session.h"
#include "store/Store.h"

#include <QFileInfo>

namespace qvrs::cli {

namespace {

// Used in the backup command's options; its help text promises status 4 when an existing file is
// met without the flag.
const CommandOption kReplace = {QStringLiteral("--replace"), QString(),
                                QStringLiteral("reemplaza un archivo que ya existe (sin ella: estado 4)")};

// Done maps to 0 and Refused to 4. Failed, and any kind outside these three, falls through to
// ExitFailure.
int statusOf(const BackupOutcome &o)
{
    switch (o.kind) {
    case BackupOutcome::Done:
        return ExitDone;
    case BackupOutcome::Refused:
        return ExitRefused;
    case BackupOutcome::Failed:
        break;
    }
    return ExitFailure;
}

class BackupCommand : public Command {
public:
    QString name() const override { return QStringLiteral("backup"); }
    QString synopsis() const override { return QStringLiteral("--out ARCHIVO [--replace] [opciones]"); }
    QString summary() const override
    {
        return QStringLiteral("escribe una copia de respaldo de la base de datos QVRS.mdb");
    }
    QString description() const override
    {
        return QStringLiteral(
            "La copia la escribe el motor de base de datos mientras la carpeta está bloqueada, cifrada con la\n"
            "misma contraseña; se verifica (abre, pasa la verificación de integridad y tiene las mismas filas)\n"
            "antes de ponerla en su lugar de una vez. Se recupera con «qvrs-cli restore ARCHIVO».");
    }
    std::vector<CommandOption> options() const override
    {
        return {{QStringLiteral("--out"), QStringLiteral("ARCHIVO"), QStringLiteral("el archivo de la copia")},
                kReplace};
    }
    int run(Invocation &call) override
    {
        const QString out = call.path(call.args.value(QStringLiteral("--out")));
        if (out.isEmpty())
            throw UsageError{QStringLiteral("falta --out ARCHIVO")};
        const bool replace = call.args.has(QStringLiteral("--replace"));
        // An existing file is refused before the session opens, so without --replace the folder is
        // never locked and nothing is copied.
        if (QFileInfo::exists(out) && !replace) {
            call.console.error(QStringLiteral("el archivo %1 ya existe; use --replace para reemplazarlo").arg(out));
            return ExitRefused;
        }
        return runInSession(call, [&](ProgramSession &) {
            call.console.progress(QStringLiteral("Copiando la base de datos..."));
            // replace is passed on too, so the copy step itself is also told whether an existing
            // file may be overwritten.
            const BackupOutcome o = backupOwnDatabase(*session().ownDb, out, replace);
            if (o.kind != BackupOutcome::Done) {
                call.console.error(o.message);
                return statusOf(o);
            }
            call.console.out(QStringLiteral("Copia de respaldo escrita en %1").arg(out));
            // The cast gives every return of the lambda the type int. statusOf returns int while
            // ExitDone is an enum value, and a deduced return type must agree.
            return int(ExitDone);
        });
    }
};

// Replaces the program's own database from a backup file named by the single positional argument,
// holding only the folder lock.
class RestoreCommand : public Command {
public:
    QString name() const override { return QStringLiteral("restore"); }
    QString synopsis() const override { return QStringLiteral("ARCHIVO [opciones]"); }
    QString summary() const override
    {
        return QStringLiteral("repone la base de datos QVRS.mdb desde una copia de respaldo");
    }
    QString description() const override
    {
        return QStringLiteral(
            "Antes de reemplazar nada comprueba que ARCHIVO abre con la contraseña del aplicativo, pasa la\n"
            "verificación de integridad y tiene las cinco tablas del aplicativo. La base reemplazada queda\n"
            "como QVRS.mdb.bak; el reemplazo se hace de una vez y la base repuesta queda protegida como la\n"
            "deja el aplicativo al cerrar.");
    }
    int minArguments() const override { return 1; }
    int maxArguments() const override { return 1; }
    int run(Invocation &call) override
    {
        // The argument count has been checked against minArguments and maxArguments (both 1)
        // before run, so at(0) exists.
        const QString source = call.path(call.args.positional.at(0));
        // A missing or non-file source fails with status 1, before any lock is taken.
        if (!QFileInfo(source).isFile()) {
            call.console.error(QStringLiteral("no existe el archivo %1").arg(source));
            return ExitFailure;
        }
        // Only the lock: the database being replaced may be the damaged one.
        return runInSession(
            call,
            [&](ProgramSession &) {
                // The password must be this installation's: its reference
                // database opens with it, as the program opens it.
                if (!OpenProtectedDatabase(programFile(QStringLiteral("Kv010000.mdb")), Unscramble::AsItLiesFirst,
                                           session().connectSuffix)) {
                    // Returning here leaves the current database untouched; the restore is never
                    // attempted.
                    call.console.error(QStringLiteral("la contraseña configurada no abre las bases de datos de esta "
                                                      "instalación; no se hizo nada."));
                    return int(ExitFailure);
                }
                call.console.progress(QStringLiteral("Verificando %1...").arg(source));
                // The restore gets the same connect suffix the reference database just opened
                // with, so the backup is checked against this installation's password.
                const BackupOutcome o = restoreOwnDatabase(source, ownDatabasePath(), session().connectSuffix);
                if (o.kind != BackupOutcome::Done) {
                    call.console.error(o.message + QStringLiteral("; no se reemplazó nada."));
                    return statusOf(o);
                }
                call.console.out(QStringLiteral("Base de datos repuesta desde %1").arg(source));
                // The name the replaced database was kept under is printed only when the outcome
                // names one.
                if (!o.keptAs.isEmpty())
                    call.console.out(QStringLiteral("La base reemplazada quedó en %1").arg(o.keptAs));
                return int(ExitDone);
            },
            ProgramSession::Databases::LockOnly);
    }
};

}  // namespace

// Each call makes a new instance; allCommands() calls it once.
std::unique_ptr<Command> makeBackupCommand()
{
    return std::make_unique<BackupCommand>();
}

std::unique_ptr<Command> makeRestoreCommand()
{
    return std::make_unique<RestoreCommand>();
}

}  // namespace qvrs::cli
