#include "app/ui/ProgramWindows.h"

#include "content/ui/frmFormasVinculacion.h"
#include "content/ui/frmOpAnual969.h"
#include "content/ui/frm_Cuestionario.h"
#include "content/ui/frm_Datos_Sujeto_Ext_F969.h"
#include "declarations/ui/Sections.h"
#include "declarations/ui/frmDDJJ.h"
#include "presentation/ui/GenerationWindows.h"
#include "printing/ui/frmTimer.h"

namespace qvrs {

namespace {

// The editors of the parts of a declaration: the register's tree opens the
// questionnaire and the foreign subjects, the subjects editor's tree the
// forms of linkage and the operations. Each opener rebuilds its tree once the editor closes.
void registerContentEditors()
{
    DeclarationSections::registerEditor(DeclarationSections::Cuestionario, [](QWidget *owner) {
        frm_Cuestionario editor(owner);
        // A stored or deleted questionnaire shows in the register's tree at once.
        if (auto *reg = qobject_cast<frmDDJJ *>(owner))
            QObject::connect(&editor, &frm_Cuestionario::changed, reg, &frmDDJJ::ControlarTildes);
        editor.exec();
    });
    DeclarationSections::registerEditor(DeclarationSections::SujetosExterior, [](QWidget *owner) {
        frm_Datos_Sujeto_Ext_F969 editor(owner);
        editor.exec();
    });
    DeclarationSections::registerEditor(DeclarationSections::FormasVinculacion, [](QWidget *owner) {
        frmFormasVinculacion editor(owner);
        editor.exec();
    });
    DeclarationSections::registerEditor(DeclarationSections::Operaciones,
                                        [](QWidget *owner) { frmOpAnual969::Abrir(owner); });
}

}  // namespace

void registerProgramWindows()
{
    // The editors, the generation and the printed form register here as they join.
    registerContentEditors();

    // Generation: the register's command, its GenerarDiskette and the print
    // window of the return form. The generation windows reach the register's
    // own operations through the hooks.
    DeclarationSections::setGenerateCommand([](QWidget *owner) { GenerarCDDisqueteArchivo(owner); });
    DeclarationSections::setGenerateDiskette([](QWidget *owner) { GenerarDisketteDeclaracion(owner); });
    DeclarationSections::setPrintWindow([](QWidget *owner) { ImprimirFormularioVentana(owner); });
    GenerationHooks hooks;
    hooks.generarDiskette = [](QWidget *objPasar) {
        if (auto *r = qobject_cast<frmDDJJ *>(objPasar))
            r->GenerarDiskette();
        else
            GenerarDisketteDeclaracion(objPasar);
    };
    hooks.imprimirFormulario = [](QWidget *objPasar, const QStringList &names) {
        if (auto *r = qobject_cast<frmDDJJ *>(objPasar))
            r->ImprimirFormulario(names);
        else
            ImprimirFormularioSinRegistro(objPasar, names);
    };
    setGenerationHooks(std::move(hooks));
}

}  // namespace qvrs
