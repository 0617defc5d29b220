// list, return export and return import: the taxpayer's returns, and a whole
// return moved in and out as a JSON document (app/ReturnExchange.h,
// docs/return-format.md).
#include "app/Backup.h"
#include "app/ReturnExchange.h"
#include "app/ReturnList.h"
#include "cli/Commands.h"
#include "cli/ReturnKey.h"
#include "declarations/Register.h"
#include "platform/SafeFile.h"
#include "store/Session.h"

#include <QFileInfo>

#include <cstdio>

namespace qvrs::cli {

namespace {

// Shared flag for export. Without it, an existing output file ends the command with ExitRefused
// before any session is opened.
const CommandOption kReplaceFile = {QStringLiteral("--replace"), QString(),
                                    QStringLiteral("reemplaza un archivo que ya existe (sin ella: estado 4)")};

QString yesNo(bool v)
{
    return v ? QStringLiteral("Sí") : QStringLiteral("No");
}

// Only n == 1 takes the singular. plural(1, "sujeto", "sujetos") gives "1 sujeto", and plural(0,
// ...) gives "0 sujetos". The words are decoded as UTF-8, so accented forms such as "operación"
// come out intact.
QString plural(qint64 n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

// Example: 3 subjects, 1 linkage, a questionnaire and 12 operations give "3 sujetos, 1 forma de
// vinculación, cuestionario, 12 operaciones".
QString partsText(const ReturnParts &p)
{
    return QStringList{plural(p.subjects, "sujeto", "sujetos"),
                       plural(p.linkages, "forma de vinculación", "formas de vinculación"),
                       p.questionnaires ? QStringLiteral("cuestionario") : QStringLiteral("sin cuestionario"),
                       plural(p.operations, "operación", "operaciones")}
        .join(QStringLiteral(", "));
}

class ListCommand : public Command {
public:
    QString name() const override { return QStringLiteral("list"); }
    QString synopsis() const override { return QStringLiteral("--cuit CUIT [--json] [opciones]"); }
    QString summary() const override
    {
        return QStringLiteral("lista las declaraciones juradas del contribuyente, de todos los tipos");
    }
    QString description() const override
    {
        return QStringLiteral(
            "Una línea por declaración: tipo (DJ), año, mes, secuencia, período irregular, «Sin Movimientos»,\n"
            "cantidad de sujetos del exterior y de operaciones, por tipo, año, mes y secuencia. Con --json, una\n"
            "lista JSON de objetos con las claves dj, year, month, sequence, irregular, sinMovimientos,\n"
            "subjects y operations.");
    }
    std::vector<CommandOption> options() const override
    {
        return {{QStringLiteral("--json"), QString(), QStringLiteral("escribe la lista en JSON")}};
    }
    int run(Invocation &call) override
    {
        // The CUIT and --json are read before runInSession, so a bad CUIT is reported before any
        // session is opened.
        const QString cuit = call.requireCuit();
        const bool json = call.args.has(QStringLiteral("--json"));
        return runInSession(call, [&](ProgramSession &) {
            // Reads every return of the CUIT from the program's own database, whatever its kind.
            const std::vector<ReturnSummary> list = listReturns(*session().ownDb, cuit);
            if (json) {
                QStringList rows;
                // Each object is built as text with QString::arg. The two-string arg call fills %5
                // and %6 in one step, and the later single calls fill %7 and %8.
                for (const ReturnSummary &r : list)
                    rows << QStringLiteral("  {\"dj\": %1, \"year\": %2, \"month\": %3, \"sequence\": %4, "
                                           "\"irregular\": %5, \"sinMovimientos\": %6, \"subjects\": %7, "
                                           "\"operations\": %8}")
                                .arg(r.dj)
                                .arg(r.periodo)
                                .arg(r.mes)
                                .arg(r.secuencia)
                                .arg(r.irregular ? QStringLiteral("true") : QStringLiteral("false"),
                                     r.sinMovimientos ? QStringLiteral("true") : QStringLiteral("false"))
                                .arg(r.subjects)
                                .arg(r.operations);
                // No returns gives "[]". Otherwise the objects are joined with ",\n" inside
                // brackets on their own lines.
                call.console.out(rows.isEmpty() ? QStringLiteral("[]")
                                                : QStringLiteral("[\n") + rows.join(QStringLiteral(",\n"))
                                                      + QStringLiteral("\n]"));
                return int(ExitDone);
            }
            const auto line = [](const QStringList &cells) {
                // One width per column. The last is 0, so "Operaciones" is not padded and lines
                // have no trailing spaces. leftJustified pads but never cuts, so a longer cell
                // pushes the columns after it to the right.
                static const int widths[] = {4, 6, 5, 17, 11, 17, 9, 0};
                QString text;
                for (qsizetype i = 0; i < cells.size(); ++i)
                    text += widths[i] ? cells[i].leftJustified(widths[i]) : cells[i];
                return text;
            };
            call.console.out(
                line({QStringLiteral("DJ"), QStringLiteral("Año"), QStringLiteral("Mes"), QStringLiteral("Secuencia"),
                      QStringLiteral("Irregular"), QStringLiteral("Sin Movimientos"), QStringLiteral("Sujetos"),
                      QStringLiteral("Operaciones")}));
            for (const ReturnSummary &r : list)
                call.console.out(line({QString::number(r.dj), QString::number(r.periodo), QString::number(r.mes),
                                       sequenceText(r.secuencia), yesNo(r.irregular), yesNo(r.sinMovimientos),
                                       QString::number(r.subjects), QString::number(r.operations)}));
            // With no returns, the header is still written to standard output and the note goes to
            // standard error. The exit status is still ExitDone.
            if (list.empty())
                call.console.error(QStringLiteral("el contribuyente %1 no tiene declaraciones juradas").arg(cuit));
            return int(ExitDone);
        });
    }
};

class ReturnExportCommand : public Command {
public:
    QString name() const override { return QStringLiteral("return export"); }
    QString synopsis() const override
    {
        return QStringLiteral("--cuit CUIT ") + returnKeySynopsis()
               + QStringLiteral(" --out ARCHIVO [--replace] [opciones]");
    }
    QString summary() const override
    {
        return QStringLiteral("escribe una declaración jurada entera en un documento JSON");
    }
    QString description() const override
    {
        return QStringLiteral(
            "El documento (formato qvrs-return/1, descrito en docs/return-format.md) tiene la fila del\n"
            "registro, los sujetos del exterior, sus formas de vinculación, el cuestionario y las operaciones.\n"
            "Es canónico: la misma declaración da siempre los mismos bytes, y exportar lo que se importó\n"
            "devuelve el mismo archivo. Se lee con «qvrs-cli return import ARCHIVO». Con --out - se escribe\n"
            "en la salida estándar.");
    }
    std::vector<CommandOption> options() const override
    {
        std::vector<CommandOption> all = returnKeyOptions();
        all.push_back({QStringLiteral("--out"), QStringLiteral("ARCHIVO"),
                       QStringLiteral("el documento que se escribe (- para la salida estándar)")});
        all.push_back(kReplaceFile);
        return all;
    }
    int run(Invocation &call) override
    {
        // The key and --out are checked before the session opens. returnKeyOf throws UsageError
        // for a missing or out-of-range option.
        const DeclarationKey key = returnKeyOf(call);
        const QString given = call.args.value(QStringLiteral("--out"));
        if (given.isEmpty())
            throw UsageError{QStringLiteral("falta --out ARCHIVO")};
        // "-" is kept as it is and never resolved through call.path.
        const bool toStdout = given == QLatin1String("-");
        const QString out = toStdout ? given : call.path(given);
        // An existing file without --replace is refused here, before the databases are touched.
        if (!toStdout && QFileInfo::exists(out) && !call.args.has(QStringLiteral("--replace"))) {
            call.console.error(QStringLiteral("el archivo %1 ya existe; use --replace para reemplazarlo").arg(out));
            return ExitRefused;
        }
        return runInSession(call, [&](ProgramSession &) {
            // Inside the session, the output path is refused if it is a database of the program,
            // so the document cannot overwrite one.
            if (!toStdout && isProgramDatabase(out)) {
                call.console.error(
                    QStringLiteral("%1 es una base de datos del aplicativo; el documento va a otro archivo").arg(out));
                return int(ExitRefused);
            }
            // selectReturn has already written why it failed. A successful selection also sets the
            // session's closing month and "Sin Movimientos" mark before exporting.
            if (!selectReturn(call, key))
                return int(ExitRefused);
            const std::optional<ExportedReturn> exported = exportReturn(*session().ownDb, key);
            // Export can still find nothing even after selectReturn found the register row. Both
            // cases end with ExitRefused.
            if (!exported) {
                call.console.error(
                    QStringLiteral("no existe la declaración %1 del CUIT %2").arg(describeReturn(key), key.cuit));
                return int(ExitRefused);
            }
            // " a <path>" is added only when writing to a file, because on standard output the
            // path is just "-".
            const QString done = QStringLiteral("Declaración jurada %1 exportada%2: %3")
                                     .arg(describeReturn(key), toStdout ? QString() : QStringLiteral(" a ") + out,
                                          partsText(exported->parts));
            // Texts the editors let through and the format does not take: the
            // document is still the return as it is, said so.
            const auto warnRefusedTexts = [&] {
                // refusedTexts may hold fewer problems than refusedTextCount. Only the listed ones
                // are printed, and the rest are summed up. Example: count 25 with 20 listed prints
                // 20 warnings and then "... y 5 más".
                if (exported->refusedTextCount == 0)
                    return;
                for (const ReturnProblem &p : exported->refusedTexts)
                    call.console.error(QStringLiteral("advertencia: %1: %2").arg(p.path, p.message));
                if (exported->refusedTextCount > qint64(exported->refusedTexts.size()))
                    call.console.error(QStringLiteral("advertencia: ... y %1 más")
                                           .arg(exported->refusedTextCount - qint64(exported->refusedTexts.size())));
                // The warnings do not change the outcome. The document is still written and the
                // command returns ExitDone.
                call.console.error(QStringLiteral("el documento tiene %1 que «return import» rechaza: corríjalos en la "
                                                  "declaración y expórtela de nuevo para poder importarla.")
                                       .arg(plural(exported->refusedTextCount, "texto", "textos")));
            };
            if (toStdout) {
                // Standard output must carry only the document bytes. So the progress line is
                // cleared first, and the summary and warnings go to standard error.
                call.console.clearProgress();
                // A short write or a failed flush counts as failure. Without the flush, a write
                // error on a pipe could surface only at exit, after ExitDone.
                if (std::fwrite(exported->text.constData(), 1, size_t(exported->text.size()), stdout)
                        != size_t(exported->text.size())
                    || std::fflush(stdout) != 0) {
                    call.console.error(QStringLiteral("no se pudo escribir en la salida estándar"));
                    return int(ExitFailure);
                }
                call.console.error(done);
                warnRefusedTexts();
                return int(ExitDone);
            }
            QString error;
            // The document holds the taxpayer's data: readable by its owner only.
            if (!writeFileAtomically(out, exported->text, &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                call.console.error(QStringLiteral("no se pudo escribir %1: %2").arg(out, error));
                return int(ExitFailure);
            }
            // When writing a file, the summary goes to standard output, since the document is not
            // there.
            call.console.out(done);
            warnRefusedTexts();
            return int(ExitDone);
        });
    }
};

class ReturnImportCommand : public Command {
public:
    QString name() const override { return QStringLiteral("return import"); }
    QString synopsis() const override
    {
        return QStringLiteral("ARCHIVO --cuit CUIT [--replace] [--strict] [opciones]");
    }
    QString summary() const override
    {
        return QStringLiteral("guarda una declaración jurada entera desde un documento JSON");
    }
    QString description() const override
    {
        return QStringLiteral(
            "ARCHIVO es un documento qvrs-return/1 (docs/return-format.md; - para la entrada estándar), como\n"
            "lo escribe «qvrs-cli return export». Antes de guardar nada se revisa entero: cada valor contra\n"
            "su columna (tipo, largo, texto vacío, rangos), la clave (\"key\".CUIT debe ser el de --cuit), que\n"
            "cada fila sea de esa declaración y que las formas de vinculación y las operaciones sean de sujetos\n"
            "del documento. Con un solo error no se guarda nada (estado 4) y se listan todos, con su ruta JSON.\n"
            "Los valores que las ventanas de edición rechazan (CUIT del país, CUIT de la ACE, despacho o\n"
            "permiso de embarque, fechas de las operaciones) se listan como advertencias y se guardan; con\n"
            "--strict son errores. La declaración se guarda en una sola transacción; una que ya existe se\n"
            "reemplaza solo con --replace (sin ella: estado 4).");
    }
    std::vector<CommandOption> options() const override
    {
        return {
            {QStringLiteral("--replace"), QString(),
             QStringLiteral("reemplaza la declaración si ya existe (sin ella: estado 4)")},
            {QStringLiteral("--strict"), QString(),
             QStringLiteral("rechaza también lo que las ventanas de edición rechazan")},
        };
    }
    int minArguments() const override { return 1; }
    int maxArguments() const override { return 1; }
    int run(Invocation &call) override
    {
        const QString cuit = call.requireCuit();
        // minArguments and maxArguments both being 1 guarantee exactly one positional argument
        // here.
        const QString given = call.args.positional.at(0);
        const bool fromStdin = given == QLatin1String("-");
        const QString path = fromStdin ? given : call.path(given);
        // A missing path ends with ExitFailure. A file that cannot be read, or that readReturnFile
        // refuses, ends with ExitRefused below.
        if (!fromStdin && !QFileInfo(path).isFile()) {
            call.console.error(QStringLiteral("no existe el archivo %1").arg(path));
            return ExitFailure;
        }
        // One default limits object is given both to the reader, as the byte ceiling, and to the
        // importer.
        const ReturnExchangeLimits limits;
        QByteArray text;
        QString readError;
        if (!readReturnFile(path, limits.maxFileBytes, &text, &readError)) {
            call.console.error(readError + QStringLiteral("; no se guardó nada."));
            return ExitRefused;
        }
        ReturnImportOptions options;
        options.cuit = cuit;
        options.replace = call.args.has(QStringLiteral("--replace"));
        options.strict = call.args.has(QStringLiteral("--strict"));
        // The importer polls cancelled to stop on an interrupt, which yields the Cancelled
        // outcome. progress reports stored rows out of the total while saving.
        options.cancelled = [] { return interruptRequested(); };
        options.progress = [&call](qint64 stored, qint64 total) {
            call.console.progress(QStringLiteral("Guardando la declaración: %1 de %2 filas...").arg(stored).arg(total));
        };
        return runInSession(call, [&](ProgramSession &s) {
            call.console.progress(QStringLiteral("Revisando %1...").arg(path));
            // The importer works on the own database and is also given the reference database as a
            // pointer.
            ReturnImporter importer(*session().ownDb, session().referenceDb.get(), limits);
            const ReturnImportResult r = importer.import(text, options);
            // Prints the listed problems with their JSON path. If the count is larger than the
            // list, it adds "... y N más" for the rest, as in export.
            const auto list = [&](const char *kind, const std::vector<ReturnProblem> &problems, qint64 count) {
                for (const ReturnProblem &p : problems)
                    call.console.error(QStringLiteral("%1: %2: %3").arg(QLatin1String(kind), p.path, p.message));
                if (count > qint64(problems.size()))
                    call.console.error(QStringLiteral("%1: ... y %2 más")
                                           .arg(QLatin1String(kind))
                                           .arg(count - qint64(problems.size())));
            };
            // All errors and warnings are printed before the outcome is judged, so a refusal shows
            // every problem that was listed.
            list("error", r.errors, r.errorCount);
            list("advertencia", r.warnings, r.warningCount);
            // Without a readable key, the messages name "el documento" instead of a return.
            const QString which = r.keyRead ? QStringLiteral("la declaración jurada ") + describeReturn(r.key)
                                            : QStringLiteral("el documento");
            // Refused and Exists mean the document or the flags were not accepted, so they return
            // ExitRefused. Cancelled and Failed return ExitFailure. Each message says nothing was
            // saved.
            switch (r.outcome) {
            case ReturnImportResult::Outcome::Refused:
                call.console.error(QStringLiteral("%1 no se importó: %2; no se guardó nada.")
                                       .arg(which, plural(r.errorCount, "error", "errores")));
                return int(ExitRefused);
            case ReturnImportResult::Outcome::Exists:
                call.console.error(
                    QStringLiteral("%1 ya existe; use --replace para reemplazarla. No se guardó nada.").arg(which));
                return int(ExitRefused);
            case ReturnImportResult::Outcome::Cancelled:
                call.console.error(QStringLiteral("importación interrumpida: no se guardó nada."));
                return int(ExitFailure);
            case ReturnImportResult::Outcome::Failed:
                call.console.error(r.failure + QStringLiteral("; no se guardó nada."));
                return int(ExitFailure);
            case ReturnImportResult::Outcome::Imported:
                break;
            }
            // Reached only on the Imported outcome, so the session is marked written only when the
            // return was stored.
            s.markWritten();
            QString done =
                QStringLiteral("Declaración jurada %1 importada%2: %3")
                    .arg(describeReturn(r.key), r.replaced ? QStringLiteral(" (reemplazó a la que había)") : QString(),
                         partsText(r.parts));
            // Warnings were saved along with the data, so their count is appended to the success
            // line. Example: "; 2 advertencias".
            if (r.warningCount > 0)
                done += QStringLiteral("; ") + plural(r.warningCount, "advertencia", "advertencias");
            call.console.out(done);
            return int(ExitDone);
        });
    }
};

}  // namespace

// Factories for the three commands, so callers see them only as Command.
std::unique_ptr<Command> makeListCommand()
{
    return std::make_unique<ListCommand>();
}

std::unique_ptr<Command> makeReturnExportCommand()
{
    return std::make_unique<ReturnExportCommand>();
}

std::unique_ptr<Command> makeReturnImportCommand()
{
    return std::make_unique<ReturnImportCommand>();
}

}  // namespace qvrs::cli
