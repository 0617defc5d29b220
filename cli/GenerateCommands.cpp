// generate and print-form: what the register's "Generar CD/ Disquete /
// Archivo" and the generation window's "Generar" and "Imprimir Formulario" do
// for one return, through the same core and in the same order, with a folder
// or a PDF file of the command line as the destination.
#include "cli/Commands.h"
#include "cli/ReturnKey.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/Report.h"
#include "presentation/Generation.h"
#include "presentation/OutputPipeline.h"
#include "presentation/RecordFields.h"
#include "printing/ReturnForm.h"
#include "store/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace qvrs::cli {

namespace {

const CommandOption kReplace = {QStringLiteral("--replace"), QString(),
                                QStringLiteral("reemplaza un archivo que ya existe (sin ella: estado 4)")};

std::vector<CommandOption> withReturnKey(std::vector<CommandOption> own)
{
    std::vector<CommandOption> all = returnKeyOptions();
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// Why the text of a large return takes a while, on the progress line.
RecordProgress writingProgress(Console &console, qint64 total)
{
    return [&console, total, shown = -1](qint64 written) mutable {
        const int percent = total > 0 ? int(std::min<qint64>(100, written * 100 / total)) : 0;
        if (percent == shown)
            return;
        shown = percent;
        console.progress(QStringLiteral("Generando el archivo de presentación: %1 de %2 registros (%3 %)")
                             .arg(written)
                             .arg(total)
                             .arg(percent));
    };
}

// The copy's progress of the pipeline ("Porcentaje completado: 42%"), on the progress line.
ClsFileDisk::Progress copyProgress(Console &console, const QString &what)
{
    return [&console, what](int percent, const QString &label) {
        if (label.isEmpty() || percent <= 0 || percent >= 100)
            console.clearProgress();
        else
            console.progress(what + QStringLiteral(": ") + label);
    };
}

// A refused replace question ends as input refused; anything else was a failure.
int notCopied(const Console &console)
{
    return console.replaceRefused() ? int(ExitRefused) : int(ExitFailure);
}

class GenerateCommand : public Command {
public:
    QString name() const override { return QStringLiteral("generate"); }
    QString synopsis() const override
    {
        return returnKeySynopsis() + QStringLiteral(" --out CARPETA [--keep-dat] [--replace] --cuit CUIT");
    }
    QString summary() const override
    {
        return QStringLiteral("genera el archivo de presentación empaquetado de una declaración jurada");
    }
    QString description() const override
    {
        return QStringLiteral(
            "Hace lo mismo que «Generar CD/ Disquete / Archivo» y «Generar» en las ventanas: verifica que la\n"
            "declaración esté completa (si no, estado 2), calcula el número verificador, escribe el archivo de\n"
            "presentación (línea de volumen y registros), lo empaqueta y copia el archivo empaquetado en\n"
            "CARPETA. La misma declaración da los mismos bytes aquí y en las ventanas.\n"
            "Escribe en la salida estándar, una por línea: el número verificador, la ruta del archivo\n"
            "empaquetado y, con --keep-dat, la del .dat.");
    }
    std::vector<CommandOption> options() const override
    {
        return withReturnKey({
            {QStringLiteral("--out"), QStringLiteral("CARPETA"),
             QStringLiteral("la carpeta de destino del archivo empaquetado (debe existir)")},
            {QStringLiteral("--keep-dat"), QString(),
             QStringLiteral("deja también en CARPETA el .dat que se empaquetó (línea de volumen y registros)")},
            kReplace,
        });
    }

    int run(Invocation &call) override
    {
        Console &console = call.console;
        const DeclarationKey key = returnKeyOf(call);
        const QString out = call.path(call.args.value(QStringLiteral("--out")));
        if (out.isEmpty())
            throw UsageError{QStringLiteral("falta --out CARPETA")};
        const bool keepDat = call.args.has(QStringLiteral("--keep-dat"));
        const bool replace = call.args.has(QStringLiteral("--replace"));
        if (!QFileInfo(out).isDir()) {
            console.error(QStringLiteral("no existe la carpeta %1").arg(out));
            return ExitFailure;
        }

        return runInSession(call, [&](ProgramSession &) -> int {
            if (!selectReturn(call, key))
                return ExitRefused;
            // The register's command: the completeness check first.
            if (!ValidarDatosDeclaracion()) {
                ShowMessage(kMensajeIncompletoGenerar, MessageKind::Informacion);
                return ExitIncomplete;
            }
            Session &s = session();
            ClsFileDisk pipeline;
            GenerationRun run(*s.ownDb, DeclarationKey::fromSession(), pipeline);

            // The register's GenerarDiskette, as the wait window runs it.
            const bool written = run.GenerarDiskette(writingProgress(console, run.contarRegistros()));
            console.clearProgress();
            if (!written)
                return ExitFailure;  // the message was shown, nothing of the run is left

            const QString datName = run.nombreArchivo();
            const QString datTarget = QDir(out).filePath(datName);
            // Refused before anything is written, so that a refusal leaves the folder as it was.
            if (keepDat && QFileInfo::exists(datTarget) && !replace) {
                console.error(
                    QStringLiteral("el archivo %1 ya existe; use --replace para reemplazarlo").arg(datTarget));
                return ExitRefused;
            }

            // "Generar" with CARPETA chosen: packs and copies, asking before it replaces.
            console.progress(QStringLiteral("Empaquetando %1...").arg(datName));
            pipeline.setProgress(copyProgress(console, QStringLiteral("Copiando el archivo empaquetado")));
            if (run.Generar(out) == 0)
                return notCopied(console);
            console.out(run.nroVerificador());
            console.out(run.copiedPath());

            if (keepDat) {
                // The named .dat the packing took, volume line and records, left by the run in its folder.
                pipeline.setProgress(copyProgress(console, QStringLiteral("Copiando ") + datName));
                if (pipeline.CopyFile(pipeline.DirTemp() + datName, datTarget) == 0)
                    return notCopied(console);
                console.out(datTarget);
            }
            return int(ExitDone);
        });
    }
};

// "<11 digits>_<32 hex digits>.zip": the name the packing gives an archive.
bool isPackedFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{11}_[0-9a-fA-F]{32}\\.zip$"));
    return pattern.match(name).hasMatch();
}

// True when `path` is a file the program works with: its databases (open or
// at rest, the host register above the folder) or any other file of the
// program folder that is not a PDF. --replace must never put a form there.
bool isProgramFile(const QString &path)
{
    const QFileInfo target(path);
    const QString canonical = target.exists() ? target.canonicalFilePath() : target.absoluteFilePath();
    QStringList files = {hostRegisterPath(), programFile(QStringLiteral("SBaseAux.mdb"))};
    const Session &s = session();
    for (const Database *db : {s.ownDb.get(), s.referenceDb.get(), s.nomenclatorDb.get(), s.hostDb.get()})
        if (db)
            files << db->path();
    for (const QString &f : files) {
        const QFileInfo fi(f);
        if ((fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath()) == canonical)
            return true;
    }
    const QFileInfo folder(programFolder());
    return target.exists() && target.absoluteDir().canonicalPath() == folder.canonicalFilePath()
           && target.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0;
}

class PrintFormCommand : public Command {
public:
    QString name() const override { return QStringLiteral("print-form"); }
    QString synopsis() const override
    {
        return returnKeySynopsis() + QStringLiteral(" --pdf ARCHIVO [--archive NOMBRE] [--replace] --cuit CUIT");
    }
    QString summary() const override
    {
        return QStringLiteral("escribe el formulario de la declaración jurada, con su código de barras, como PDF");
    }
    QString description() const override
    {
        return QStringLiteral(
            "Hace lo mismo que «Imprimir Formulario» en la ventana de generación, con un PDF como destino. El\n"
            "código de barras sale de la declaración (formulario, CUIT, año y número verificador). Bajo él va\n"
            "la identificación del archivo empaquetado (caracteres 13 a 44 de su nombre): la de NOMBRE con\n"
            "--archive (el nombre que dio «qvrs-cli generate» o la ventana), o, sin ella, la que da empaquetar\n"
            "la declaración otra vez, como hace la ventana. Una declaración incompleta da el estado 2.\n"
            "Escribe en la salida estándar la ruta del PDF.");
    }
    std::vector<CommandOption> options() const override
    {
        return withReturnKey({
            {QStringLiteral("--pdf"), QStringLiteral("ARCHIVO"), QStringLiteral("el PDF del formulario")},
            {QStringLiteral("--archive"), QStringLiteral("NOMBRE"),
             QStringLiteral("el archivo empaquetado que se presenta (CUIT_....zip; basta su nombre)")},
            kReplace,
        });
    }
    bool needsGraphics() const override { return true; }

    int run(Invocation &call) override
    {
        Console &console = call.console;
        const DeclarationKey key = returnKeyOf(call);
        const QString pdf = call.path(call.args.value(QStringLiteral("--pdf")));
        if (pdf.isEmpty())
            throw UsageError{QStringLiteral("falta --pdf ARCHIVO")};
        const bool replace = call.args.has(QStringLiteral("--replace"));
        const bool givenArchive = call.args.has(QStringLiteral("--archive"));
        const QString archive = QFileInfo(call.args.value(QStringLiteral("--archive"))).fileName();
        if (givenArchive) {
            // The text under the barcode ties the paper to the file filed: a
            // name that is not one of this taxpayer's packed files would print
            // a tie to nothing.
            const FieldText cuit = CuitSinGuiones(key.cuit);
            if (!isPackedFileName(archive)) {
                console.error(QStringLiteral("%1 no es el nombre de un archivo empaquetado (CUIT, \"_\", 32 cifras "
                                             "hexadecimales y \".zip\")")
                                  .arg(call.args.value(QStringLiteral("--archive"))));
                return ExitRefused;
            }
            if (!cuit.ok() || !archive.startsWith(cuit.text + u'_')) {
                console.error(QStringLiteral("el archivo empaquetado %1 no es del CUIT %2").arg(archive, key.cuit));
                return ExitRefused;
            }
        }
        if (QFileInfo::exists(pdf) && !replace) {
            console.error(QStringLiteral("el archivo %1 ya existe; use --replace para reemplazarlo").arg(pdf));
            return ExitRefused;
        }
        if (QFileInfo(pdf).isDir() || !QFileInfo(QFileInfo(pdf).absolutePath()).isDir()) {
            console.error(
                QStringLiteral("no se puede escribir el PDF en %1: no existe la carpeta o es una carpeta").arg(pdf));
            return ExitFailure;
        }

        return runInSession(call, [&](ProgramSession &program) -> int {
            if (isProgramFile(pdf)) {
                console.error(
                    QStringLiteral("%1 es un archivo del aplicativo; el formulario va a otro archivo").arg(pdf));
                return ExitRefused;
            }
            if (!selectReturn(call, key))
                return ExitRefused;
            // Nothing is packed or written for a return that cannot be printed.
            if (!ValidarDatosDeclaracion()) {
                ShowMessage(kMensajeIncompletoImprimir, MessageKind::Informacion);
                return ExitIncomplete;
            }
            Session &s = session();
            QString packedName = archive;
            ClsFileDisk pipeline;
            if (!givenArchive) {
                // The generation the window was opened with, then "Imprimir
                // Formulario"'s packing of that text. A failed packing prints
                // without the archive's text, as the window does.
                GenerationRun run(*s.ownDb, DeclarationKey::fromSession(), pipeline);
                const bool written = run.GenerarDiskette(writingProgress(console, run.contarRegistros()));
                console.clearProgress();
                if (!written)
                    return ExitFailure;
                console.progress(QStringLiteral("Empaquetando %1...").arg(run.nombreArchivo()));
                packedName = run.EmpaquetarParaFormulario();
                console.clearProgress();
            }

            // The register's ImprimirFormulario, then frmTimer's PrepararFormulario.
            s.barcodeText = textoBarraDe(packedName);
            s.printOption = 3;
            console.progress(QStringLiteral("Preparando Formulario..."));
            ReportEngine report;
            const FormPreparation prepared = PrepararFormulario(report);
            console.clearProgress();
            switch (prepared) {
            case FormPreparation::Incomplete:
                return ExitIncomplete;
            case FormPreparation::Failed:
                return ExitFailure;
            case FormPreparation::Ready:
                break;
            }
            // The totals per operation code were written for the report.
            program.markWritten();

            report.setDestination(ReportEngine::Destination::File);
            report.setPrintFileName(pdf);
            if (report.run() != ReportEngine::NoError) {
                console.error(QStringLiteral("no se pudo escribir el formulario (error %1): %2")
                                  .arg(report.lastErrorNumber())
                                  .arg(report.lastErrorString()));
                return ExitFailure;
            }
            console.out(pdf);
            return int(ExitDone);
        });
    }
};

}  // namespace

std::unique_ptr<Command> makeGenerateCommand()
{
    return std::make_unique<GenerateCommand>();
}

std::unique_ptr<Command> makePrintFormCommand()
{
    return std::make_unique<PrintFormCommand>();
}

}  // namespace qvrs::cli
