// The presentation text of a declaration: record 01, then every record 02,
// 03, 04 and 06, one line each, in Windows-1252 with a line feed after every
// line. The volume line in front of it is the output pipeline's.
//
// The rows are read through the streaming cursors of the table classes and
// each record is written as soon as its row is read, so memory does not grow
// with the declaration. Records of one type follow the primary key.
//
// A value that cannot be written stops the generation with the message
// "Se produjo el Error: <number> - <description> - Linea <step>", <step> being
// the step that was running (see GenerationStep); the text is written beside
// its name and takes its place only when complete, so a failed generation
// leaves nothing behind.
//
//     PresentationResult r = escribirArchivoPresentacion(db, key, path, [](qint64 done) { ... });
//     if (!r.ok) ShowMessage(r.message, MessageKind::Error);
//     else pipeline.SetCantRegistros(r.lines);
#pragma once

#include "platform/Database.h"
#include "presentation/RecordFields.h"
#include "store/DeclarationKey.h"
#include "store/Records.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace qvrs {

class ClsFileDisk;

// The steps of the generation; its messages name the one that was running.
// An error inside a builder is reported with the step that called it.
namespace GenerationStep {
constexpr int Inicio = 10;  // start and opening of the text file
constexpr int Contador = 90;
constexpr int Cabecera = 140;  // record 01, built and written
constexpr int LeerSociedades = 170;
constexpr int EscribirSociedades = 210;
constexpr int LeerVinculos = 280;
constexpr int EscribirVinculos = 320;
constexpr int LeerCuestionario = 860;
constexpr int EscribirCuestionario = 900;
constexpr int LeerOperaciones = 960;
constexpr int EscribirOperaciones = 975;
constexpr int Cierre = 1500;   // closing the text file
constexpr int Entrega = 1520;  // handing the count to the pipeline
}  // namespace GenerationStep

// A field of a record that cannot be written.
class RecordFailure : public std::runtime_error {
public:
    explicit RecordFailure(const RecordLine &line);
    const QString &recordType() const { return m_type; }
    const QString &column() const { return m_column; }
    const FieldText &field() const { return m_field; }
    // fieldErrorMessage() at the step.
    QString message(int step) const;

private:
    QString m_type;
    QString m_column;
    FieldText m_field;
};

// ---------------------------------------------------------------- single records
// Each answers the whole record, or the first field that cannot be written
// (RecordLine::ok() false). Widths: 01 77, 02 177, 03 16, 04 12, 06 408.

// Form number and the two codes after "00100", by DJ: "2664"/"877", "2665"/"864",
// "2666"/"865"; empty for another DJ.
QString numeroFormulario(int dj);
QString codigoFormulario(int dj);

// Record 01: year, month, DJ, TIPO_DJ and SECUENCIA from the key (the session's
// selected declaration), the rest from its DDJJ row and the two totals.
RecordLine registroCabecera(const DeclarationRecord &row, const DeclarationKey &key, Money totalFob,
                            Money totalFobOtras);
RecordLine registroSociedad(const SubjectRecord &row);
RecordLine registroVinculo(const LinkageRecord &row);
RecordLine registroCuestionario(const QuestionnaireRecord &row);
RecordLine registroOperacion(const OperationRecord &row);

// ---------------------------------------------------------------- builders over the store
// They throw DbError for a database error and RecordFailure for a value that
// cannot be written.

// Exact sums of Monto_FOB_Total of the declaration: of every operation, and of
// those whose cod_operacion is neither 1 nor 2. Zero without operations.
Money TotalFOB(Database &db, const DeclarationKey &key);
Money TotalFOBOtras(Database &db, const DeclarationKey &key);

// Record 01 of the declaration (its DDJJ row must exist: DbError 3021 otherwise).
QString ArmarRegistroCabecera(Database &db, const DeclarationKey &key);

// Each row's record handed to `sink` as soon as it is read; the answer is how
// many. The sink may throw to stop.
using LineSink = std::function<void(const QString &line)>;
qint64 ArmarRegistrosSociedades(Database &db, const DeclarationKey &key, const LineSink &sink);
qint64 ArmarRegistrosVinculos(Database &db, const DeclarationKey &key, const LineSink &sink);
qint64 ArmarRegistrosCuestionario(Database &db, const DeclarationKey &key, const LineSink &sink);
qint64 ArmarRegistrosOperaciones(Database &db, const DeclarationKey &key, const LineSink &sink);

// How many records the text of the declaration will hold (record 01 included,
// the volume line not): what a progress display counts against.
qint64 contarRegistros(Database &db, const DeclarationKey &key);

// ---------------------------------------------------------------- the whole text

struct PresentationResult {
    bool ok = false;
    // The line count of the finished file: the records and the volume line
    // the pipeline puts in front of them.
    qint64 lines = 0;
    int step = 0;         // where a failure stopped the generation
    int errorNumber = 0;  // its number (3349 for a value that cannot be written)
    QString message;      // "Se produjo el Error: ..." on failure
};

// Told the number of records written so far, after each record; the windows
// let the event loop run from here.
using RecordProgress = std::function<void(qint64 recordsWritten)>;

// Writes the text of the declaration to `path`, which is replaced only when
// the whole text is written; on failure nothing is left at `path` or beside
// it. Shows nothing and never throws.
PresentationResult escribirArchivoPresentacion(Database &db, const DeclarationKey &key, const QString &path,
                                               const RecordProgress &progress = {});

// The generation as the program runs it: the declaration selected in the
// session, written into the text file of file 1 of the pipeline. Sets the
// pipeline's Exito, hands it the line count (SetCantRegistros) and, on
// failure, shows the message (kind Error) and clears the run's files.
bool GenerarArchivoPresentacion(ClsFileDisk &pipeline, const RecordProgress &progress = {});
bool GenerarArchivoPresentacion(Database &db, const DeclarationKey &key, ClsFileDisk &pipeline,
                                const RecordProgress &progress = {});

}  // namespace qvrs
