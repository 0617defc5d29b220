/*
 * Runs the register's generate command from start to end. It checks that the declaration is
 * complete and the own database is open, then prepares the one shared output pipeline. It opens
 * the wait window, whose work calls the register's GenerarDiskette through the hooks, or
 * GenerarDisketteDeclaracion when no hook is set. A process-wide Context carries the pipeline, the
 * current run and the open wait window between these calls, so GenerarDisketteDeclaracion can tell
 * whether it runs inside the command or alone. Only when the pipeline reports success is the
 * generation window shown on the same run.
 */
#include "presentation/ui/GenerationWindows.h"

#include "declarations/ui/Sections.h"
#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/ui/Icons.h"
#include "presentation/Generation.h"
#include "presentation/OutputPipeline.h"
#include "presentation/ui/frmGenerar1.h"
#include "presentation/ui/frmReloj.h"
#include "store/Session.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace qvrs {

namespace {

// The run of the last generation: the wait window and the register's
// GenerarDiskette meet through it.
struct Context {
    // Created on first use by sharedFileDisk and kept for the life of the program; runs and
    // windows borrow it by reference.
    std::unique_ptr<ClsFileDisk> pipeline;
    // Set by GenerarCDDisqueteArchivo for the length of the command, or by
    // GenerarDisketteDeclaracion when called alone; it refers to the session's database.
    std::unique_ptr<GenerationRun> run;
    // A QPointer, so it reads null once the wait window is destroyed; non-null only while the
    // command's wait window is open.
    QPointer<frmReloj> reloj;
    // MostrarPantalla falls back to its own parent when this is null.
    QPointer<QWidget> objPasar;
    GenerationHooks hooks;
};

// A function-local static, built on the first call and shared by every function here.
Context &context()
{
    static Context c;
    return c;
}

// The busy pointer for as long as the object lives.
class BusyPointer {
public:
    // Each set of the override cursor is matched by one restore in the destructor, even when an
    // exception leaves the scope.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};

// Dialogs opened while another is modal belong to it, so that they stand in
// front of it and take the input.
QWidget *dialogParent(QWidget *owner)
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    // With no modal widget open the caller's owner is used, which may be null.
    return owner;
}

}  // namespace

void ImprimirFormularioSinRegistro(QWidget *owner, const QStringList &names)
{
    Session &s = session();
    // An empty list gives an empty barcode text; otherwise only the first name counts.
    s.barcodeText = names.isEmpty() ? QString() : textoBarraDe(names.front());
    s.printOption = 3;
    DeclarationSections::showPrintWindow(owner);
}

void setGenerationHooks(GenerationHooks hooks)
{
    // Replaces both hooks together; an empty std::function in either makes its caller use the
    // function in this file instead.
    context().hooks = std::move(hooks);
}

ClsFileDisk &sharedFileDisk()
{
    Context &c = context();
    if (!c.pipeline)
        c.pipeline = std::make_unique<ClsFileDisk>();
    return *c.pipeline;
}

void GenerarCDDisqueteArchivo(QWidget *owner)
{
    Context &c = context();
    try {
        // Checked before anything is built, so an incomplete declaration leaves the pipeline and
        // the context untouched.
        if (!ValidarDatosDeclaracion()) {
            ShowMessage(kMensajeIncompletoGenerar, MessageKind::Informacion);
            return;
        }
        Session &s = session();
        if (!s.ownDb) {
            ReportError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
            return;
        }
        ClsFileDisk &pipeline = sharedFileDisk();
        {
            BusyPointer busy;
            pipeline.setEsFormulario(true);
            pipeline.setCantArchivos(1);
            // Sets which media the generation window will offer; MostrarPantalla reads them back
            // to choose the tabs.
            pipeline.HabilitarMedios(false, false, true);
            pipeline.setExito(false);  // a run that never gets to write is no success
            c.objPasar = owner;
            // Made before the wait window, so GenerarDisketteDeclaracion, called from its work,
            // finds run and reloj set and uses this run instead of making its own.
            c.run = std::make_unique<GenerationRun>(*s.ownDb, DeclarationKey::fromSession(), pipeline);

            frmReloj reloj(dialogParent(owner));
            c.reloj = &reloj;
            // Captured as a QPointer so the work passes null rather than a dangling widget if the
            // owner is destroyed meanwhile.
            const QPointer<QWidget> objPasar = owner;
            reloj.setWork([objPasar] {
                const GenerationHooks &hooks = context().hooks;
                if (hooks.generarDiskette)
                    hooks.generarDiskette(objPasar.data());
                else
                    GenerarDisketteDeclaracion(objPasar.data());
            });
            // Blocks in a nested event loop until the window's timer has run the work and the
            // window accepts itself.
            reloj.exec();
            c.reloj = nullptr;
        }
        // Success was cleared above, so it can only come from the work; the failure paths of
        // GenerarDisketteDeclaracion clear it again.
        if (pipeline.Exito() && c.run)
            MostrarPantalla(*c.run, owner, 38);
    } catch (const DbError &e) {
        ReportError(e);
    } catch (const std::exception &e) {
        ReportError(DbErr::Generic, QString::fromLocal8Bit(e.what()));
    }
    // The run names the session's database: it does not outlive the command.
    c.reloj = nullptr;
    c.run.reset();
}

void GenerarDisketteDeclaracion(QWidget *)
{
    Context &c = context();
    try {
        // Outside the command (no wait window) the register's operation makes a run of its own.
        if (!c.reloj || !c.run) {
            Session &s = session();
            // With no open database it returns without a message.
            if (!s.ownDb)
                return;
            c.run = std::make_unique<GenerationRun>(*s.ownDb, DeclarationKey::fromSession(), sharedFileDisk());
        }
        const QPointer<frmReloj> reloj = c.reloj;
        // The total is counted only when a wait window can show it.
        if (reloj)
            reloj->setTotal(c.run->contarRegistros());
        c.run->GenerarDiskette([reloj](qint64 written) {
            if (reloj)
                reloj->setWritten(written);
        });
        // A run made here for a call outside the command is dropped at once; the command's own run
        // is kept for MostrarPantalla.
        if (!reloj)
            c.run.reset();
    } catch (const DbError &e) {
        // Clearing success keeps the command from going on to the generation window.
        sharedFileDisk().setExito(false);
        ReportError(e);
    } catch (const std::exception &e) {
        sharedFileDisk().setExito(false);
        ReportError(DbErr::Generic, QString::fromLocal8Bit(e.what()));
    }
}

int MostrarPantalla(GenerationRun &run, QWidget *parent, int helpTopic)
{
    ClsFileDisk &pipeline = run.pipeline();
    frmGenerar1 window(run, dialogParent(parent));
    window.setPicBotonera(backgroundPicture());
    window.setWindowModality(Qt::ApplicationModal);
    // The tabs follow the media enabled on the pipeline.
    window.quitarMedios(pipeline.disketteEnabled(), pipeline.cdEnabled(), pipeline.internetEnabled());
    Help::setWindowTopic(&window, helpTopic);
    // Prefers the window that ordered the last generation; the print callback holds it as a
    // QPointer and may pass null.
    const QPointer<QWidget> objPasar = context().objPasar ? context().objPasar : QPointer<QWidget>(parent);
    window.setImprimirFormulario([objPasar](const QStringList &names) {
        const GenerationHooks &hooks = context().hooks;
        if (hooks.imprimirFormulario)
            hooks.imprimirFormulario(objPasar.data(), names);
        else
            ImprimirFormularioSinRegistro(objPasar.data(), names);
    });
    return window.exec();
}

}  // namespace qvrs
