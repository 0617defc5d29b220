/*
 * Runs one generation of a declaration against the database and a ClsFileDisk pipeline: the
 * completeness check, the verification number that names the file, the presentation text, the
 * packing and the copy to a folder. GenerationRun keeps the key and the last check and
 * verification number, and it drives the pipeline's state in order: GenerarDiskette makes the
 * temporary files and names, then Empaquetar or Generar pack file id 1. The free
 * ValidarDatosDeclaracion runs the same check for the session's declaration and records the
 * outcome on the session.
 */
#include "presentation/Generation.h"

#include "platform/ErrorReport.h"
#include "platform/Messages.h"
#include "presentation/OutputPipeline.h"
#include "presentation/Verifier.h"
#include "store/Session.h"
#include "store/Tables.h"

namespace qvrs {

const QString kMensajeIncompletoGenerar =
    QStringLiteral("Verifique haber cargado Sujetos del Exterior y Operaciones para los mismos!");
const QString kMensajeIncompletoImprimir =
    QStringLiteral("Verifique haber cargado Sujetos del Exterior, Vinculos y Operaciones para los mismos!");

// An empty form number gives an empty name, not a lone "F".
QString nombreFormulario(int dj)
{
    const QString number = numeroFormulario(dj);
    return number.isEmpty() ? QString() : u'F' + number;
}

QString textoBarraDe(const QString &packedFileName)
{
    // Starts at index 12, so it begins with the 13th character; a name of 12 characters or fewer
    // gives an empty text.
    return packedFileName.mid(12, 32);
}

// ---------------------------------------------------------------- completeness

CompletenessCheck verificarDeclaracion(Database &db, const DeclarationKey &key)
{
    // The default result is Incomplete, so each early return below answers Incomplete.
    CompletenessCheck check;
    try {
        const std::optional<DeclarationRecord> row = DeclarationsTable(db).find(key);
        // A declaration marked "Sin Movimientos" is complete with no further reads; a missing row
        // or a null flag counts as not marked.
        if (row && row->sinMovim.value_or(false)) {
            check.sinMovimientos = true;
            check.result = Completeness::Complete;
            return check;
        }
        QuestionnaireTable questionnaire(db);
        LinkagesTable linkages(db);
        OperationsTable operations(db);
        // With no subjects the loop never runs and the result stays Incomplete, so the
        // questionnaire is not even looked at.
        bool anySubject = false;
        bool questionnaireChecked = false;
        RecordCursor<SubjectRecord> subjects = SubjectsTable(db).list(key);
        while (subjects.next()) {
            anySubject = true;
            const SubjectRecord &s = subjects.record();
            // The questionnaire is the declaration's: one look answers for every subject.
            if (!questionnaireChecked) {
                if (!questionnaire.exists(key))
                    return check;
                questionnaireChecked = true;
            }
            // DJ 3 skips the linkage count; a subject with a null independiente flag counts as not
            // independent and needs at least one linkage.
            if (key.dj != 3 && !s.independiente.value_or(false) && linkages.countOfSubject(key, s.codSociedad) == 0)
                return check;
            if (operations.countOfSubject(key, s.codSociedad) == 0)
                return check;
        }
        if (anySubject)
            check.result = Completeness::Complete;
    } catch (const DbError &e) {
        // Reset so that a sinMovimientos set before the error cannot leak into the failed answer.
        check = CompletenessCheck();
        check.result = Completeness::CheckFailed;
        check.errorNumber = e.number();
        check.errorDescription = e.description();
    }
    return check;
}

bool ValidarDatosDeclaracion()
{
    Session &s = session();
    // Cleared first so a flag from an earlier declaration never survives an incomplete or failed
    // check.
    s.sinMovimientos = false;
    if (!s.ownDb) {
        ReportError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
        // True so the caller goes on and the generation's own error is the one that stops it.
        return true;
    }
    const CompletenessCheck check = verificarDeclaracion(*s.ownDb, DeclarationKey::fromSession());
    switch (check.result) {
    case Completeness::Complete:
        s.sinMovimientos = check.sinMovimientos;
        return true;
    case Completeness::Incomplete:
        return false;
    case Completeness::CheckFailed:
        ReportError(check.errorNumber, check.errorDescription);
        return true;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

// ---------------------------------------------------------------- verification number

FieldText CalcularNroVerificador(Database &db, const DeclarationKey &key)
{
    const std::optional<DeclarationRecord> row = DeclarationsTable(db).find(key);
    // A missing row or a null HORA gives a default-constructed QTime to the verifier.
    const QTime hora = row && row->hora ? *row->hora : QTime();
    return CalcularNroVerificador(key.cuit, key.periodo, key.secuencia, OperationsTable(db).totalFob(key), hora);
}

// ---------------------------------------------------------------- one run

GenerationRun::GenerationRun(Database &db, DeclarationKey key, ClsFileDisk &pipeline)
    : m_db(db), m_key(std::move(key)), m_pipeline(pipeline)
{
}

Completeness GenerationRun::ValidarDatosDeclaracion()
{
    m_check = verificarDeclaracion(m_db, m_key);
    // True only when the check is also Complete, so a failed check never reports "Sin
    // Movimientos".
    m_sinMovimientos = m_check.result == Completeness::Complete && m_check.sinMovimientos;
    return m_check.result;
}

qint64 GenerationRun::contarRegistros()
{
    try {
        return qvrs::contarRegistros(m_db, m_key);
    } catch (const DbError &) {
        // A progress display with 0 shows no total, and the run itself reports the error later.
        return 0;  // the generation meets the same error and reports it
    }
}

QString GenerationRun::nombreArchivo() const
{
    // value(0) gives an empty string while no name has been set.
    return m_pipeline.ColecNombreArchCorto().value(0);
}

qint64 GenerationRun::lineas() const
{
    return m_pipeline.DarCantRegistros(1);
}

bool GenerationRun::GenerarDiskette(const RecordProgress &progress)
{
    // Cleared first so a failed run never leaves the previous run's number or copy path behind.
    m_nroVerificador.clear();
    m_copiedPath.clear();
    // The register's settings of the pipeline: one file, the Internet file only, printable.
    m_pipeline.setCantArchivos(1);
    m_pipeline.HabilitarMedios(false, false, true);
    m_pipeline.setEsFormulario(true);
    // The temporary files must exist before the names and the text; setExito(false) calls Limpiar,
    // which removes the run's folder.
    if (!m_pipeline.InicializarTemporarios()) {
        m_pipeline.setExito(false);
        return false;
    }
    m_pipeline.LimpiarNombreArchivos();
    m_pipeline.setIdArchivo(1);

    const QString form = nombreFormulario(m_key.dj);
    FieldText number;
    try {
        number = CalcularNroVerificador(m_db, m_key);
    } catch (const DbError &e) {
        m_pipeline.setExito(false);
        ShowMessage(generationErrorMessage(e.number(), e.description(), GenerationStep::Inicio), MessageKind::Error);
        return false;
    }
    if (!number.ok()) {
        // Only a total too large for its 15 digits refuses the number; the
        // header's TotalFOB field refuses the same value with this message.
        m_pipeline.setExito(false);
        ShowMessage(
            fieldErrorMessage(QStringLiteral("01"), QStringLiteral("TotalFOB"), number, GenerationStep::Cabecera),
            MessageKind::Error);
        return false;
    }
    // Six digits by the rule N(6,0).
    const FieldText six = CampoNumerico(QVariant(number.text), 6, 0);
    // When the six-digit form is refused the number's own text names the file instead.
    m_nroVerificador = six.ok() ? six.text : number.text;
    m_pipeline.InicializarNombreArchivos(form, m_nroVerificador);
    return GenerarArchivoPresentacion(m_db, m_key, m_pipeline, progress);
}

QString GenerationRun::Empaquetar()
{
    m_pipeline.setIdArchivo(1);
    // A text with no records is not packed and answers an empty name without a message.
    if (m_pipeline.DarCantRegistros(1) == 0)
        return QString();
    m_pipeline.EncriptarPakWin();
    // Packing's own answer is not checked here; EncriptarPakWin clears the packed name first and
    // sets it only on success, so a failure answers an empty name.
    return m_pipeline.NombreArchPakWin();
}

qint64 GenerationRun::Generar(const QString &folder)
{
    qint64 copied = 0;
    m_copiedPath.clear();
    // File ids run from 1 to CantArchivos; with one file the answer is that file's copied bytes,
    // with several only the last copy's bytes remain.
    for (int n = 1; n <= m_pipeline.CantArchivos(); ++n) {
        m_pipeline.setIdArchivo(n);
        if (m_pipeline.DarCantRegistros(n) != 0) {
            m_pipeline.EncriptarPakWin();
            const QString name = m_pipeline.NombreArchPakWin();
            if (!name.isEmpty())
                copied = CopiarAlDestino(name, folder);
            else
                ShowMessage(QStringLiteral("Se ha producido un error al generar!"), MessageKind::Error);
        }
        // Only the four scratch files go after each id; the texts stay until the pipeline is
        // cleaned.
        m_pipeline.EliminarArchivos();
    }
    return copied;
}

qint64 GenerationRun::CopiarAlDestino(const QString &name, const QString &folder)
{
    if (folder.trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("No se ha especificado correctamente el destino"), MessageKind::Error);
        return 0;
    }
    // The volume line is already inside the packed file, so the copy is made without a header
    // (encabezado false).
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    const qint64 bytes = m_pipeline.CopyFile(m_pipeline.DirTemp() + name, base + name, false);
    // The success message and the kept path come only with the last file id and a copy of more
    // than zero bytes.
    if (bytes != 0 && m_pipeline.IdArchivo() == m_pipeline.CantArchivos()) {
        m_copiedPath = base + name;
        ShowMessage(QStringLiteral("El proceso finalizó correctamente."), MessageKind::Informacion);
        m_pipeline.MostrarProgreso(0, QStringLiteral("%0"));
    }
    return bytes;
}

QString GenerationRun::EmpaquetarParaFormulario()
{
    return Empaquetar();
}

}  // namespace qvrs
