// The generation of a declaration without windows: the completeness check,
// the verification number and the file name, the presentation text, the
// packing and the copy to the user's folder. The register's command, the
// generation window and the command-line front all run it through here.
//
//     ClsFileDisk pipeline;
//     GenerationRun run(db, key, pipeline);
//     if (run.ValidarDatosDeclaracion() != Completeness::Complete) ...;    // nothing was written
//     if (!run.GenerarDiskette(progress)) ...;        // the message was shown, nothing is left
//     run.Generar(folder);                            // packs and copies; 0 bytes: not copied
//     QString packed = run.EmpaquetarParaFormulario();  // the packed name the form identifies
//
// Messages go through the message service, as the windows show them; the
// command-line front writes them to standard error.
#pragma once

#include "platform/Database.h"
#include "presentation/PresentationFile.h"
#include "store/DeclarationKey.h"

#include <QString>

namespace qvrs {

class ClsFileDisk;

// "F2664", "F2665", "F2666" by DJ; empty for another DJ.
QString nombreFormulario(int dj);

// The messages of an incomplete declaration: before generating, and before printing.
extern const QString kMensajeIncompletoGenerar;   // "Verifique haber cargado Sujetos del Exterior y Operaciones ..."
extern const QString kMensajeIncompletoImprimir;  // "... Sujetos del Exterior, Vinculos y Operaciones ..."

// ---------------------------------------------------------------- completeness

enum class Completeness {
    Complete,
    Incomplete,
    CheckFailed,  // a database error kept the check from answering
};

struct CompletenessCheck {
    Completeness result = Completeness::Incomplete;
    bool sinMovimientos = false;  // the declaration is marked "Sin Movimientos"
    int errorNumber = 0;          // CheckFailed: the engine's number and text
    QString errorDescription;
};

// A declaration is complete when it is marked "Sin Movimientos", or when it
// has foreign subjects, a questionnaire, every subject has operations and,
// outside form 2666, every subject that is not independent has its form of
// linkage. Never throws.
CompletenessCheck verificarDeclaracion(Database &db, const DeclarationKey &key);

// The check as the windows run it on the declaration selected in the
// session: sets Session.sinMovimientos. A database error is reported
// ("Se ha producido el Error N°: ...", kind Informacion) and the answer is
// then true, so that the error the generation itself meets is the one that
// stops it.
bool ValidarDatosDeclaracion();

// ---------------------------------------------------------------- verification number

// The verification number of the declaration from its DDJJ.HORA and the sum
// of its operations (Verifier.h). A declaration without its DDJJ row counts
// its time as midnight. Throws DbError.
FieldText CalcularNroVerificador(Database &db, const DeclarationKey &key);

// ---------------------------------------------------------------- one run

class GenerationRun {
public:
    // `pipeline` carries the run's files; it outlives the run object.
    GenerationRun(Database &db, DeclarationKey key, ClsFileDisk &pipeline);

    const DeclarationKey &key() const { return m_key; }
    ClsFileDisk &pipeline() { return m_pipeline; }

    // The completeness check; true sinMovimientos() afterwards for a
    // declaration marked "Sin Movimientos". A failed check was not reported.
    Completeness ValidarDatosDeclaracion();
    bool sinMovimientos() const { return m_sinMovimientos; }
    const CompletenessCheck &lastCheck() const { return m_check; }

    // The records the text will hold, for a progress display (0 when they
    // cannot be counted).
    qint64 contarRegistros();

    // New temporary files of the pipeline, the name of the text (the
    // verification number, the form name and ".dat") and the text itself.
    // On failure the message was shown and nothing of the run is left.
    bool GenerarDiskette(const RecordProgress &progress = {});
    QString nroVerificador() const { return m_nroVerificador; }
    QString nombreArchivo() const;  // "703021F2664.dat"; empty before GenerarDiskette
    qint64 lineas() const;          // of the finished file, the volume line included

    // Packs the text (EncriptarPakWin): the bare name of the packed file in
    // the pipeline's folder, empty when packing failed (its message was shown).
    QString Empaquetar();

    // The command "Generar": packs and copies the packed file to `folder`.
    // Answers the bytes copied, 0 when nothing was copied (every cause was
    // told to the user: no folder, the replace question answered No, a disk
    // error, a packing failure). After a copy "El proceso finalizó
    // correctamente." is shown. The pipeline's scratch files go afterwards.
    qint64 Generar(const QString &folder);
    // The path of the last copy made by Generar.
    QString copiedPath() const { return m_copiedPath; }

    // Step 1 of "Imprimir Formulario": packs again and answers the packed
    // file's name, empty when packing failed (the form then prints without it).
    QString EmpaquetarParaFormulario();

private:
    qint64 CopiarAlDestino(const QString &name, const QString &folder);

    Database &m_db;
    DeclarationKey m_key;
    ClsFileDisk &m_pipeline;
    CompletenessCheck m_check;
    bool m_sinMovimientos = false;
    QString m_nroVerificador;
    QString m_copiedPath;
};

// Characters 13 to 44 of a packed file's name (fewer when it is shorter): the
// text printed under the form's barcode.
QString textoBarraDe(const QString &packedFileName);

}  // namespace qvrs
