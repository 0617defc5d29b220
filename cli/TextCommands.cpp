// import-text and export-text: the fixed-width text import and export of the
// import formats window, on a return and a foreign subject named on the
// command line. Both run the core runs of transfer/ as the window runs them;
// only the questions differ: the console answers them No (Cancel where there
// is one), so an import goes on past the error-limit question and a device
// error ends it.
#include "cli/Commands.h"
#include "cli/ReturnKey.h"
#include "store/ImportLayouts.h"
#include "store/Session.h"
#include "store/Tables.h"
#include "transfer/TextExport.h"
#include "transfer/TextImport.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <functional>
#include <optional>

namespace qvrs::cli {

namespace {

// Turns the import-text and export-text command lines into a layout number, a return key and an
// optional subject, checked before any database is opened. Inside a session, findTarget resolves
// them into a Target, and a TextImport or TextExport run is driven with a ConsoleMonitor; the
// run's outcome becomes an exit status. findTarget also sets session().codSociedad before the run:
// 0 for subject formats, the subject's code for operations formats. A contradiction between
// --subject and the format is kept as text and raised as UsageError only after runInSession
// returns.
const CommandOption kLayout = {QStringLiteral("--layout"), QStringLiteral("N"),
                               QStringLiteral("el formato de importación; su tipo de tabla decide si son sujetos del "
                                              "exterior u operaciones")};
const CommandOption kSubject = {QStringLiteral("--subject"), QStringLiteral("C"),
                                QStringLiteral("código del sujeto del exterior de las operaciones (obligatorio en los "
                                               "formatos de operaciones)")};
const CommandOption kOut = {QStringLiteral("--out"), QStringLiteral("ARCHIVO"),
                            QStringLiteral("el archivo a escribir")};
const CommandOption kReplace = {QStringLiteral("--replace"), QString(),
                                QStringLiteral("reemplaza un archivo que ya existe (sin ella: estado 4)")};

// Redrawing the progress line more often than this only costs time.
constexpr qint64 kProgressEveryMs = 200;

// Builds the option list in help order: --layout, then the return-key options, then --subject,
// then the command's own. For example, export-text passes {kOut, kReplace}, so those two come
// last.
std::vector<CommandOption> transferOptions(std::initializer_list<CommandOption> more)
{
    std::vector<CommandOption> all = {kLayout};
    all.insert(all.end(), returnKeyOptions().begin(), returnKeyOptions().end());
    all.push_back(kSubject);
    all.insert(all.end(), more);
    return all;
}

QString transferSynopsis()
{
    return QStringLiteral("--layout N ") + returnKeySynopsis() + QStringLiteral(" [--subject C]");
}

// Accepts only a trimmed integer of 1 or more. "0", "-3", "abc" or an empty value throw UsageError
// naming the option and the rejected text.
int positiveOption(const Invocation &call, const QString &name)
{
    const QString text = call.args.value(name).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        throw UsageError{QStringLiteral("%1 debe ser un número mayor que cero: %2").arg(name, text)};
    return value;
}

// What the command line names, read before the databases are opened.
struct TransferArgs {
    // Stays 0 until transferArgs fills it from --layout.
    qint32 layout = 0;
    DeclarationKey key;
    // Empty when --subject was not given. Whether it is required or forbidden is decided later by
    // the format's table type.
    std::optional<qint32> subject;
};

// A missing --layout is refused first. --subject is only checked here for being a positive number,
// because its fit depends on the format, which is known only after the database is open.
TransferArgs transferArgs(const Invocation &call)
{
    TransferArgs a;
    if (!call.args.has(kLayout.name))
        throw UsageError{QStringLiteral("falta --layout N (el formato de importación)")};
    a.layout = positiveOption(call, kLayout.name);
    a.key = returnKeyOf(call);
    if (call.args.has(kSubject.name))
        a.subject = positiveOption(call, kSubject.name);
    return a;
}

// The run's target as the window finds it selected: the return, the format
// and, for the operations, the subject. Looked up in the open session; an
// unknown one is written to standard error. `usage` takes the text of a
// command line that the format shows to be wrong.
struct Target {
    // The key that selectReturn confirmed, not the one typed.
    DeclarationKey key;
    ImportFormatRecord format;
    // 0 for subject formats (tipoTabla 1); otherwise the --subject code, checked to exist in this
    // return.
    qint32 codSociedad = 0;
};

// A nullopt result comes in two kinds. In the first, a message is already on the console (no
// return from selectReturn, unknown format, format with no procedure, unknown subject) and *usage
// stays empty. In the second, *usage holds the text because --subject contradicts the format.
// runOnTarget tells the two apart by whether *usage is empty.
std::optional<Target> findTarget(Invocation &call, const TransferArgs &a, QString *usage)
{
    Target t;
    const std::optional<DeclarationKey> key = selectReturn(call, a.key);
    if (!key)
        return std::nullopt;
    t.key = *key;
    Database &db = *session().ownDb;
    const std::optional<ImportFormatRecord> format = ImportLayouts(db).format(a.layout);
    if (!format) {
        call.console.error(QStringLiteral("no existe el formato de importación %1").arg(a.layout));
        return std::nullopt;
    }
    // Formats whose table type has no import procedure are refused for export too.
    if (!TextImport::hasProcedure(format->tipoTabla)) {
        call.console.error(QStringLiteral("el formato %1 (%2) no importa ni exporta datos en este aplicativo")
                               .arg(a.layout)
                               .arg(format->nombre));
        return std::nullopt;
    }
    t.format = *format;
    // Table type 1 holds the return's foreign subjects, so there is no subject to name. The
    // session's codSociedad is set to 0 so the run sees no subject selected.
    if (format->tipoTabla == 1) {
        if (a.subject) {
            *usage = QStringLiteral("--subject no corresponde: el formato %1 (%2) es de sujetos del exterior")
                         .arg(a.layout)
                         .arg(format->nombre);
            return std::nullopt;
        }
        session().codSociedad = 0;
        return t;
    }
    // Any other table type with a procedure is taken as operations and needs a subject.
    if (!a.subject) {
        *usage = QStringLiteral("falta --subject C: el formato %1 (%2) es de operaciones de un sujeto del exterior")
                     .arg(a.layout)
                     .arg(format->nombre);
        return std::nullopt;
    }
    // The subject must exist among this return's subjects, looked up by the return key and the
    // code.
    if (!SubjectsTable(db).find(t.key, *a.subject)) {
        call.console.error(QStringLiteral("no existe el sujeto del exterior %1 en la declaración %2")
                               .arg(*a.subject)
                               .arg(describeReturn(t.key)));
        return std::nullopt;
    }
    t.codSociedad = *a.subject;
    // Kept both in the target, for the request, and in the session, as the window's selection
    // would be.
    session().codSociedad = t.codSociedad;
    return t;
}

// The run's progress on the console's progress line; an interruption
// (Ctrl+C) cancels the run between two records, which keeps what it had
// stored or written.
class ConsoleMonitor : public TransferMonitor {
public:
    ConsoleMonitor(Console &console, QString what) : m_console(console), m_what(std::move(what)) {}
    // Set after construction because the run object is built with the monitor's address first, and
    // only then can a callback to that run exist.
    void setCancel(std::function<void()> cancel) { m_cancel = std::move(cancel); }

    void started(qint64) override
    {
        m_clock.start();
        m_console.progress(m_what + QStringLiteral("..."));
    }
    void yield() override
    {
        // Cancels at most once. m_cancelled keeps later yields from calling m_cancel again while
        // the interruption stays requested. Before setCancel, yield does nothing.
        if (!m_cancelled && m_cancel && interruptRequested()) {
            m_cancelled = true;
            m_cancel();
        }
    }
    void progress(qint64 done, qint64 total) override
    {
        // Before started() the clock is invalid and every call draws. After it, a call draws only
        // when 200 ms have passed since the last draw. For example, a call at 150 ms is skipped,
        // one at 230 ms is drawn, and the next is drawn at 430 ms or later.
        if (m_clock.isValid() && m_clock.elapsed() - m_shownAt < kProgressEveryMs)
            return;
        m_shownAt = m_clock.elapsed();
        // An import's total is an estimate from the file's size.
        const qint64 of = total > done ? total : done;
        m_console.progress(QStringLiteral("%1: %2 de %3%4")
                               .arg(m_what)
                               .arg(done)
                               .arg(of)
                               .arg(of > 0 ? QStringLiteral(" (%1 %)").arg(done * 100 / of) : QString()));
    }
    // The progress line is cleared whatever the outcome, so the messages that follow start on a
    // clean line.
    void ended(TransferOutcome) override { m_console.clearProgress(); }

private:
    Console &m_console;
    QString m_what;
    std::function<void()> m_cancel;
    bool m_cancelled = false;
    QElapsedTimer m_clock;
    qint64 m_shownAt = 0;
};

// Runs `work` on the target in a session; a usage error the format reveals
// is thrown once the session is closed.
int runOnTarget(Invocation &call, const TransferArgs &a,
                const std::function<int(ProgramSession &, const Target &)> &work)
{
    // Declared outside the session lambda so it survives runInSession and can be thrown after it.
    QString usage;
    const int status = runInSession(call, [&](ProgramSession &s) {
        const std::optional<Target> t = findTarget(call, a, &usage);
        if (!t)
            return int(usage.isEmpty() ? ExitRefused : ExitUsage);
        return work(s, *t);
    });
    // main catches the UsageError, prints it with this command's help hint and exits with
    // ExitUsage; the status from runInSession is then discarded.
    if (!usage.isEmpty())
        throw UsageError{usage};
    return status;
}

class ImportTextCommand : public Command {
public:
    QString name() const override { return QStringLiteral("import-text"); }
    QString synopsis() const override { return transferSynopsis() + QStringLiteral(" ARCHIVO [opciones]"); }
    QString summary() const override
    {
        return QStringLiteral("importa un archivo de texto de ancho fijo con un formato de importación");
    }
    QString description() const override
    {
        return QStringLiteral(
            "Lee ARCHIVO línea por línea según el formato --layout, como «Importar» de la ventana de formatos\n"
            "de importación: los formatos de sujetos del exterior los agregan a la declaración; los de\n"
            "operaciones las agregan al sujeto --subject. Las líneas con errores no se importan y se anotan en\n"
            "errores.log, en la carpeta del aplicativo; las preguntas de la importación se responden No, de modo\n"
            "que sigue hasta el final. Estados: 0 todas las líneas guardadas, 5 hubo líneas rechazadas (vea\n"
            "errores.log), 4 declaración, formato o sujeto desconocidos.");
    }
    std::vector<CommandOption> options() const override { return transferOptions({}); }
    // Exactly one positional argument: the text file to read.
    int minArguments() const override { return 1; }
    int maxArguments() const override { return 1; }

    int run(Invocation &call) override
    {
        const TransferArgs a = transferArgs(call);
        const QString file = call.path(call.args.positional.at(0));
        // Checked before any session is opened, so a missing file or a folder gives ExitFailure
        // without touching the databases.
        if (!QFileInfo(file).isFile()) {
            call.console.error(QStringLiteral("no existe el archivo %1").arg(file));
            return ExitFailure;
        }
        return runOnTarget(call, a, [&](ProgramSession &s, const Target &t) {
            ImportRequest request;
            request.formatId = t.format.idFormato;
            request.tableType = t.format.tipoTabla;
            request.key = t.key;
            request.codSociedad = t.codSociedad;
            request.filePath = file;
            // Declared before the import so it is destroyed after it; the import is given the
            // monitor's address.
            ConsoleMonitor monitor(call.console, QStringLiteral("Importando líneas"));
            TextImport import(*session().ownDb, request, &monitor);
            monitor.setCancel([&import] { import.requestCancel(); });
            const ImportResult r = import.run();
            // Marks the session written whenever any record was stored, including by a cancelled
            // or failed run.
            if (r.stored > 0)
                s.markWritten();

            // Both counts, and the log path when lines were rejected, are printed for every
            // outcome before the status is chosen.
            call.console.out(QStringLiteral("Registros guardados: %1").arg(r.stored));
            call.console.out(QStringLiteral("Líneas rechazadas: %1").arg(r.rejected));
            if (r.rejected > 0)
                call.console.out(QStringLiteral("Errores en: %1").arg(r.errorLogPath));
            // Completed maps to 0, or to ExitLinesRejected when any line was rejected. Cancelled
            // maps to ExitFailure with the lines read so far. Failed and NotRun fall through to
            // the ExitFailure after the switch, which also covers any other outcome value.
            switch (r.outcome) {
            case TransferOutcome::Completed:
                return int(r.rejected > 0 ? ExitLinesRejected : ExitDone);
            case TransferOutcome::Cancelled:
                call.console.error(QStringLiteral("la importación se canceló después de leer %1 líneas; los "
                                                  "registros guardados hasta entonces quedan en la declaración")
                                       .arg(r.linesRead));
                return int(ExitFailure);
            case TransferOutcome::Failed:
            case TransferOutcome::NotRun:
                break;
            }
            return int(ExitFailure);
        });
    }
};

class ExportTextCommand : public Command {
public:
    QString name() const override { return QStringLiteral("export-text"); }
    QString synopsis() const override
    {
        return transferSynopsis() + QStringLiteral(" --out ARCHIVO [--replace] [opciones]");
    }
    QString summary() const override
    {
        return QStringLiteral("exporta a un archivo de texto de ancho fijo con un formato de importación");
    }
    QString description() const override
    {
        return QStringLiteral(
            "Escribe, como «Exportar» de la ventana de formatos de importación, los sujetos del exterior de la\n"
            "declaración o las operaciones del sujeto --subject, una línea por registro según el formato\n"
            "--layout: el archivo que el mismo formato vuelve a importar. El archivo se escribe al lado y se pone\n"
            "en su lugar de una vez al terminar; si algo falla, el archivo anterior queda como estaba.");
    }
    std::vector<CommandOption> options() const override { return transferOptions({kOut, kReplace}); }

    int run(Invocation &call) override
    {
        const TransferArgs a = transferArgs(call);
        const QString out = call.path(call.args.value(kOut.name));
        // An empty path after call.path is a usage error, not a refusal.
        if (out.isEmpty())
            throw UsageError{QStringLiteral("falta --out ARCHIVO")};
        // An existing file without --replace is refused before a session is opened.
        if (QFileInfo::exists(out) && !call.args.has(kReplace.name)) {
            call.console.error(QStringLiteral("el archivo %1 ya existe; use --replace para reemplazarlo").arg(out));
            return ExitRefused;
        }
        // A folder without --replace has already been refused above as "already exists". Only with
        // --replace does it reach this check.
        if (QFileInfo(out).isDir()) {
            call.console.error(QStringLiteral("%1 es una carpeta").arg(out));
            return ExitRefused;
        }
        // The session is not marked written, because an export only reads the databases.
        return runOnTarget(call, a, [&](ProgramSession &, const Target &t) {
            ExportRequest request;
            request.formatId = t.format.idFormato;
            request.tableType = t.format.tipoTabla;
            request.key = t.key;
            request.codSociedad = t.codSociedad;
            request.filePath = out;
            ConsoleMonitor monitor(call.console, QStringLiteral("Exportando registros"));
            TextExport run(*session().ownDb, request, &monitor);
            monitor.setCancel([&run] { run.requestCancel(); });
            const ExportResult r = run.run();
            switch (r.outcome) {
            case TransferOutcome::Completed:
                call.console.out(QStringLiteral("Archivo exportado: %1").arg(out));
                call.console.out(QStringLiteral("Registros exportados: %1").arg(r.written));
                // Records left out for lacking a value in the last field are reported only on a
                // completed run.
                if (r.skipped > 0)
                    call.console.out(
                        QStringLiteral("Registros no exportados (sin valor en el último campo): %1").arg(r.skipped));
                return int(ExitDone);
            // Cancelled and the failed outcomes all end in ExitFailure; only Cancelled prints a
            // message here.
            case TransferOutcome::Cancelled:
                call.console.error(QStringLiteral("la exportación se canceló: %1 contiene los %2 registros escritos "
                                                  "hasta entonces")
                                       .arg(out)
                                       .arg(r.written));
                return int(ExitFailure);
            case TransferOutcome::Failed:
            case TransferOutcome::NotRun:
                break;
            }
            return int(ExitFailure);
        });
    }
};

}  // namespace

std::unique_ptr<Command> makeImportTextCommand()
{
    return std::make_unique<ImportTextCommand>();
}

std::unique_ptr<Command> makeExportTextCommand()
{
    return std::make_unique<ExportTextCommand>();
}

}  // namespace qvrs::cli
