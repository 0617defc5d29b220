/*
 * Imports a fixed-width text file, line by line, into the declaration's subjects or into one
 * subject's operations. run() resets the counters and calls runSteps(), which loads and checks the
 * layout, opens the input and errores.log, and then loops. Lines the ImportScanner marks as not
 * accepted are logged. Accepted lines go to a Stage (SubjectStage for table type 1, OperationStage
 * otherwise), which converts, checks and inserts them. All inserts share one Transaction in m_tx:
 * beginBatch() opens it, storedOne() counts into it and commitBatch() closes it. finish(),
 * cancel(), every question and run()'s error handlers all call commitBatch() first, so committed
 * work survives any ending. Conversion helpers turn a bad field into a TransferError that ends the
 * run.
 */
#include "transfer/TextImport.h"

#include "platform/Decimal.h"
#include "platform/ErrorReport.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "store/ImportLayouts.h"
#include "store/Tables.h"
#include "transfer/ImportChecks.h"
#include "transfer/ImportLayout.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace qvrs {

namespace {

// A position the layout does not have (a table type with fewer fields than
// its record stage reads).
constexpr int kSubscriptOutOfRange = 9;
// A value that does not convert to the type of its column.
constexpr int kConversionError = 3421;

// Gives field k of a cut line. A layout with fewer fields than the stage reads throws error 9,
// naming the field one-based: k = 9 on a nine-field line reports field 10.
const QString &position(const QStringList &values, int k)
{
    if (k >= values.size())
        throw TransferError(
            kSubscriptOutOfRange,
            QStringLiteral("Subíndice fuera del intervalo (el formato no tiene el campo %1)").arg(k + 1));
    return values[k];
}

// Error 3421 names the line number, the column and the raw text. It is thrown, so run()'s DbError
// handler reports it and cancels the run.
[[noreturn]] void throwConversion(const QString &value, const QString &column, qint64 n)
{
    throw TransferError(kConversionError, QStringLiteral("Error de conversión del tipo de datos (línea %1, campo %2: "
                                                         "\"%3\")")
                                              .arg(n)
                                              .arg(column, value));
}

// Error for a number too large for its column. It is chosen over a conversion error when
// isProgramNumber accepts the text.
[[noreturn]] void throwOverflow(const QString &value, const QString &column, qint64 n)
{
    throw TransferError(
        DbErr::NumericOverflow,
        QStringLiteral("Desbordamiento del campo numérico (línea %1, campo %2: \"%3\")").arg(n).arg(column, value));
}

// Only a text that is no number fails here; doubles have no overflow branch.
double toDouble(const QString &value, const QString &column, qint64 n)
{
    const auto v = toDoubleValue(value);
    if (!v)
        throwConversion(value, column, n);
    return *v;
}

// When toInt16Value fails, a text that isProgramNumber still accepts reports an overflow, and any
// other text reports a conversion error.
qint16 toInt16(const QString &value, const QString &column, qint64 n)
{
    const auto v = toInt16Value(value);
    if (!v)
        isProgramNumber(value) ? throwOverflow(value, column, n) : throwConversion(value, column, n);
    return *v;
}

// Same split as toInt16: a number Money cannot hold is an overflow, anything else is a conversion
// error.
Money toMoney(const QString &value, const QString &column, qint64 n)
{
    const auto v = toMoneyValue(value);
    if (!v)
        isProgramNumber(value) ? throwOverflow(value, column, n) : throwConversion(value, column, n);
    return *v;
}

bool toBool(const QString &value, const QString &column, qint64 n)
{
    const auto v = toBoolValue(value);
    if (!v)
        throwConversion(value, column, n);
    return *v;
}

// Takes any text toDateTimeValue reads and keeps only its date, dropping a time part.
QDate toDate(const QString &value, const QString &column, qint64 n)
{
    const auto v = toDateTimeValue(value);
    if (!v)
        throwConversion(value, column, n);
    return v->date();
}

QString trimmed(const QString &value)
{
    return trimBlanks(value).toString();
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Texts of the messages the run shows through ShowMessage; each missing-layout message ends the
// run as Failed.
const QString kNoFormat = QStringLiteral("No se han definido formatos para importacion!");
const QString kNoFields = QStringLiteral("No se han definido campos para importacion!");
const QString kNoPositions = QStringLiteral("No se han definido longitudes de campos para importacion!");
const QString kNoFieldTypes = QStringLiteral("No se han definido los tipos de campos para importacion!");
const QString kCancelled = QStringLiteral("La importacion ha sido cancelada!");
const QString kFinished = QStringLiteral("La Importación ha finalizado correctamente!");
const QString kErrorsPrefix = QStringLiteral("Se han producido Errores en la Importación. Revise: ");
const QString kNoSubject = QStringLiteral("Debe seleccionar un Sujeto del Exterior para importar sus operaciones.");

// Rejected lines, counted from this many on, bring the error-limit question.
constexpr qint64 kFirstErrorLimit = 100;

}  // namespace

// ---------------------------------------------------------------- record stages

class TextImport::Stage {
public:
    virtual ~Stage() = default;
    // Stores the record of an accepted line, or gives the errores.log line that
    // rejects it. Throws DbError (engine errors, conversions).
    virtual std::optional<QString> store(const QStringList &values, qint64 n) = 0;
    // After a duplicate key: the next number is read from the table again.
    virtual void resync() = 0;
};

// Proceso_Importacion_1: SOCIEDADES_EXTRANJERAS.
class TextImport::SubjectStage : public Stage {
public:
    // Reads the next import number once; after that store() counts it up itself, and only resync()
    // rereads it. The key is set in the reused record here because store() never overwrites it.
    SubjectStage(Database &db, const DeclarationKey &key)
        : m_db(db), m_key(key), m_table(db), m_insert(m_table.inserter()), m_next(m_table.nextImportNumber(key))
    {
        m_record.key = key;
    }

    // Checks run in a fixed order, and the first failure names the rejection: identification
    // (field 1), name (2) and address (4), each trimmed; then a CUIT already loaded in the
    // declaration; then ValidaSujeto. A CUIT or code that does not convert throws instead of
    // rejecting, which ends the whole run.
    std::optional<QString> store(const QStringList &v, qint64 n) override
    {
        const QString identificacion = trimmed(position(v, 1));
        if (identificacion.isEmpty())
            return subjectRejectionLine(SubjectRejection::EmptyIdentification, n);
        const QString denominacion = trimmed(position(v, 2));
        if (denominacion.isEmpty())
            return subjectRejectionLine(SubjectRejection::EmptyName, n);
        const QString domicilio = trimmed(position(v, 4));
        if (domicilio.isEmpty())
            return subjectRejectionLine(SubjectRejection::EmptyAddress, n);
        const double cuit = toDouble(position(v, 0), QStringLiteral("cuitext"), n);
        if (m_table.countWithCuit(m_key, cuit) > 0)
            return subjectRejectionLine(SubjectRejection::AlreadyLoaded, n);
        const qint16 caracter = toInt16(position(v, 5), QStringLiteral("caracter_sujeto_Exterior"), n);
        // Field 7 is read twice: as a number here for ValidaSujeto, and as a flag for the stored
        // record.
        const qint16 paraiso = toInt16(position(v, 7), QStringLiteral("paraisos_fiscales"), n);
        if (!ValidaSujeto(m_db, cuit, caracter, paraiso, m_key.dj))
            return invalidSubjectLine(n, position(v, 0), caracter, paraiso);

        SubjectRecord &r = m_record;
        r.codSociedad = m_next;
        r.cuitExt = cuit;
        r.identificacion = identificacion;
        r.denominacion = denominacion;
        // Only the nationality is trimmed before conversion; the other numeric fields are
        // converted as cut.
        r.nacionalidad = toInt16(trimmed(position(v, 3)), QStringLiteral("nacionalidad"), n);
        r.domicilio = domicilio;
        r.caracterSujetoExterior = caracter;
        r.domicilioPais = toInt16(position(v, 6), QStringLiteral("domicilio_pais"), n);
        r.paraisosFiscales = toBool(position(v, 7), QStringLiteral("paraisos_fiscales"), n);
        r.independiente = toBool(position(v, 8), QStringLiteral("Independiente"), n);
        // A duplicate key thrown here skips ++m_next, and runSteps then calls resync().
        m_insert.insert(r);
        // The counter advances only after a successful insert, so rejected lines use no number.
        ++m_next;
        return std::nullopt;
    }

    void resync() override { m_next = m_table.nextImportNumber(m_key); }

private:
    Database &m_db;
    DeclarationKey m_key;
    SubjectsTable m_table;
    RecordInserter<SubjectRecord> m_insert;
    qint32 m_next;
    SubjectRecord m_record;
};

// Proceso_Importacion_2: Operaciones of the selected subject. No check beyond
// the field types; the values are stored as cut.
class TextImport::OperationStage : public Stage {
public:
    // The inserter and the first id each come from an OperationsTable made for the call. The key
    // and subject are set in the reused record once, since store() never changes them.
    OperationStage(Database &db, const DeclarationKey &key, qint32 codSociedad)
        : m_db(db), m_key(key), m_codSociedad(codSociedad), m_dj(key.dj), m_insert(OperationsTable(db).inserter()),
          m_next(OperationsTable(db).nextImportNumber(key, codSociedad))
    {
        m_record.key = key;
        m_record.codSociedad = codSociedad;
    }

    // Reads fields 1 to 15 in order, plus 16 and 17 for some codes; a field missing from the
    // layout throws error 9 through position(). Every column is assigned on every call, so nothing
    // carries over from the previous line in the reused record.
    std::optional<QString> store(const QStringList &v, qint64 n) override
    {
        OperationRecord &r = m_record;
        r.id = m_next;
        const qint16 code = toInt16(position(v, 1), QStringLiteral("COD_OPERACION"), n);
        r.codOperacion = code;
        r.sujetoEmisor = position(v, 2);
        r.sujetoReceptor = position(v, 3);
        r.denominacion = position(v, 4);
        r.domicilio = position(v, 5);
        r.pais = position(v, 6);
        r.fecha = toDate(position(v, 7), QStringLiteral("Fecha"), n);
        r.permisoDespacho = position(v, 8);
        r.partidaArancelaria = position(v, 9);
        r.paisOrigenDestino = position(v, 10);
        r.paisProcedencia = position(v, 11);
        r.unidad = position(v, 12);
        r.cantUnidades = toMoney(position(v, 13), QStringLiteral("Cant_Unidades"), n);
        r.fobUnitario = toDouble(position(v, 14), QStringLiteral("FOB_Unitario"), n);
        r.montoFobTotal = toMoney(position(v, 15), QStringLiteral("Monto_FOB_Total"), n);
        // Only codes 1 and 2 carry the ACE columns, and only declarations of kind 3 read them from
        // the file. For example, code 2 in a kind-1 declaration stores a single space and a
        // default Money.
        if (code == 1 || code == 2) {
            if (m_dj == 3) {
                r.cuitAce = position(v, 16);
                r.valorAporte = toMoney(position(v, 17), QStringLiteral("Valor_Aporte"), n);
            } else {
                r.cuitAce = QStringLiteral(" ");
                r.valorAporte = Money();
            }
        } else {
            // Not written: the columns keep their defaults.
            r.cuitAce = QStringLiteral("");
            r.valorAporte.reset();
        }
        // As in SubjectStage, a duplicate key thrown here leaves m_next unchanged until resync().
        m_insert.insert(r);
        ++m_next;
        return std::nullopt;
    }

    void resync() override { m_next = OperationsTable(m_db).nextImportNumber(m_key, m_codSociedad); }

private:
    Database &m_db;
    DeclarationKey m_key;
    qint32 m_codSociedad;
    qint16 m_dj;
    RecordInserter<OperationRecord> m_insert;
    qint32 m_next;
    OperationRecord m_record;
};

// ---------------------------------------------------------------- the run

struct TextImport::State {
    ImportResult result;
    ErrorLog log;
    InFileDevice input;
    // Declared after input because it reads through a pointer to it; members are destroyed in
    // reverse order, so the scanner goes first.
    std::unique_ptr<ImportScanner> scanner;
    std::unique_ptr<Stage> stage;
    qint64 estimate = 0;
    // The rejected count at which the error-limit question is next asked; it doubles after each
    // question.
    qint64 errorLimit = kFirstErrorLimit;
};

// A null monitor falls back to m_silent, whose members do nothing, so the run never checks the
// pointer.
TextImport::TextImport(Database &db, ImportRequest request, TransferMonitor *monitor)
    : m_db(db), m_request(std::move(request)), m_monitor(monitor ? monitor : &m_silent)
{
    if (m_request.errorLogPath.isEmpty())
        m_request.errorLogPath = defaultErrorLogPath();
}

TextImport::~TextImport()
{
    // A run always ends committed; this only guards a run left by an exception.
    m_tx.reset();
}

bool TextImport::hasProcedure(qint32 tableType)
{
    return tableType == 1 || tableType == 2 || tableType == 3;
}

QString TextImport::defaultErrorLogPath()
{
    return programFolder() + QStringLiteral("/errores.log");
}

// Opens a transaction only when none is open, so consecutive records share one until
// commitBatch().
void TextImport::beginBatch()
{
    if (!m_tx)
        m_tx = std::make_unique<Transaction>(m_db);
}

void TextImport::storedOne()
{
    // With the default size of 20000, the 20000th stored record commits the batch and the count
    // starts again from zero.
    ++m_inBatch;
    if (m_inBatch >= m_batchSize)
        commitBatch();
}

void TextImport::commitBatch()
{
    // Takes the transaction and zeroes the count before committing. If the commit throws, m_tx is
    // already empty, so a second call from an error handler does nothing, and m_committed grows
    // only after a commit that succeeds.
    std::unique_ptr<Transaction> tx = std::move(m_tx);
    const qint64 batch = m_inBatch;
    m_inBatch = 0;
    if (!tx)
        return;
    // A commit that fails rolls the batch back as the transaction goes.
    tx->commit();
    m_committed += batch;
}

void TextImport::checkpoint()
{
    commitBatch();
}

ImportResult TextImport::run()
{
    State s;
    s.result.errorLogPath = m_request.errorLogPath;
    if (!hasProcedure(m_request.tableType)) {
        m_monitor->ended(TransferOutcome::NotRun);
        return s.result;
    }
    m_cancel = false;
    m_committed = 0;
    m_inBatch = 0;
    // Every exception from the steps lands here. Both handlers commit what the open batch holds,
    // ignore a failing commit, report, and cancel as Failed. TransferError is a DbError, so file
    // errors take the first handler with their own numbers.
    try {
        runSteps(s);
    } catch (const DbError &e) {
        // The batch in course was not committed when the error came: what it
        // held is what an engine error takes back.
        try {
            commitBatch();
        } catch (const DbError &) {
        }
        ReportError(e, ErrorStyle::NoColon);
        cancel(s, TransferOutcome::Failed);
    } catch (const std::exception &e) {
        try {
            commitBatch();
        } catch (const DbError &) {
        }
        ReportError(DbErr::Generic, QString::fromUtf8(e.what()), ErrorStyle::NoColon);
        cancel(s, TransferOutcome::Failed);
    }
    m_tx.reset();
    // Only committed records count as stored, so this can be less than the inserts made when a
    // commit fails.
    s.result.stored = m_committed;
    return s.result;
}

void TextImport::runSteps(State &s)
{
    ImportLayouts layouts(m_db);

    // The error file of the last run goes first, whatever this one finds.
    QFile::remove(m_request.errorLogPath);

    // Operations belong to a subject of the declaration: none would be seen again.
    if (m_request.tableType != 1 && !SubjectsTable(m_db).find(m_request.key, m_request.codSociedad)) {
        ShowMessage(kNoSubject, MessageKind::Informacion);
        return cancel(s, TransferOutcome::Failed);
    }

    const std::optional<ImportFormatRecord> format = layouts.format(m_request.formatId);
    if (!format) {
        ShowMessage(kNoFormat, MessageKind::Informacion);
        return cancel(s, TransferOutcome::Failed);
    }
    // The decimal separator comes from the format and is handed to the LineChecker.
    const QChar separator = importSeparator(format->separadorDecimal);
    const std::vector<ImportFieldRecord> fieldRecords = layouts.fields(m_request.tableType);
    if (fieldRecords.empty()) {
        ShowMessage(kNoFields, MessageKind::Informacion);
        return cancel(s, TransferOutcome::Failed);
    }
    const std::vector<FieldPositionRecord> positionRecords = layouts.positions(m_request.formatId, m_request.tableType);
    if (positionRecords.empty()) {
        ShowMessage(kNoPositions, MessageKind::Informacion);
        return cancel(s, TransferOutcome::Failed);
    }
    if (!layouts.hasFieldTypes()) {
        ShowMessage(kNoFieldTypes, MessageKind::Informacion);
        return cancel(s, TransferOutcome::Failed);
    }

    std::vector<FieldRow> fields;
    for (const ImportFieldRecord &f : fieldRecords)
        fields.push_back({f.idCampo, f.nombreCampo, f.longitudP, f.tipoCampo});
    std::vector<PositionRow> positions;
    for (const FieldPositionRecord &p : positionRecords)
        positions.push_back({p.idCampo, p.desde, p.hasta, p.importa});
    // The line length the checker expects is derived from the position rows alone.
    const int length = recordLength(positions);

    // A No or Cancel to the open-error question ends the run as Cancelled, not Failed; errores.log
    // is not open yet.
    if (!openInput(s))
        return cancel(s, TransferOutcome::Cancelled);
    // Failing to create errores.log throws, and run() reports it as a Failed run.
    if (!s.log.open(m_request.errorLogPath))
        throw TransferError(FileErr::PathAccess, QStringLiteral("Error de acceso a la ruta o el archivo (%1): %2")
                                                     .arg(nativePath(m_request.errorLogPath), s.log.errorString()));

    s.scanner =
        std::make_unique<ImportScanner>(&s.input, LineChecker(buildFieldLayout(fields, positions), length, separator));
    // The estimate only measures progress; the loop ends at end of file, not at the estimate.
    s.estimate = s.scanner->estimatedLines();
    m_monitor->started(s.estimate);

    if (m_request.tableType == 1)
        s.stage = std::make_unique<SubjectStage>(m_db, m_request.key);
    else
        s.stage = std::make_unique<OperationStage>(m_db, m_request.key, m_request.codSociedad);

    CheckedLine line;
    for (;;) {
        // Yields first, so a Cancelar pressed during yield() is seen before the next line is read.
        m_monitor->yield();
        if (m_cancel)
            return cancel(s, TransferOutcome::Cancelled);
        // next() returning false without an error is end of file. With an error the user chooses:
        // Yes clears it and reads again from where the file stood; any other answer cancels.
        if (!s.scanner->next(&line)) {
            if (!s.scanner->hasError())
                break;
            if (!askDeviceError(fileError(s.input.systemError(), m_request.filePath)))
                return cancel(s, TransferOutcome::Cancelled);
            s.scanner->clearError();
            continue;
        }
        // n counts every line read, blank ones included, and is the number the rejection lines
        // show.
        const qint64 n = s.scanner->lineNumber();
        s.result.linesRead = n;
        m_monitor->progress(n, s.estimate);
        if (!line.accepted) {
            reject(s, line.rejection);
            // Only a line the checker rejects can bring the question; stage rejections raise the
            // count without asking. For example, with the limit at 200, stage rejections reaching
            // 230 ask nothing until the next checker rejection, which asks and moves the limit to
            // 400.
            if (s.result.rejected > kFirstErrorLimit - 1 && s.result.rejected >= s.errorLimit) {
                // Committed first, so a cancel chosen in the question keeps every stored record.
                commitBatch();
                bool cancelRequest = m_cancel;
                ValidarMalos(s.result.rejected, s.errorLimit, true, &cancelRequest);
                // Yes sets m_cancel and the loop cancels on its next pass. No clears it, including
                // a cancel requested before the question.
                m_cancel = cancelRequest;
                // Asked again each time the count doubles, not at every line.
                s.errorLimit *= 2;
            }
            continue;
        }
        // Opened before store(), so the stage's own reads and its insert run inside the batch.
        beginBatch();
        try {
            // A stage rejection is logged but not counted in the batch; only inserted records move
            // toward a commit.
            if (const std::optional<QString> rejection = s.stage->store(line.values, n)) {
                reject(s, *rejection);
                continue;
            }
        } catch (const DbError &e) {
            // A duplicate key rejects just this line and resynchronises the numbering. Any other
            // engine error leaves through run() and cancels.
            if (e.number() != DbErr::DuplicateKey)
                throw;
            reject(s, duplicateLine(n));
            s.stage->resync();
            continue;
        }
        storedOne();
    }
    finish(s);
}

bool TextImport::openInput(State &s)
{
    // Retries the open for as long as the user answers Yes, rebuilding the file error from the
    // device's errno each time.
    for (;;) {
        if (s.input.openFile(m_request.filePath))
            return true;
        // Yes tries the step again.
        if (!askDeviceError(fileError(s.input.systemError(), m_request.filePath)))
            return false;
    }
}

bool TextImport::askDeviceError(const TransferError &error)
{
    QString text, title;
    // Only errors 53, 57, 68 and 71 get a question. Any other file error, such as 75, is thrown
    // and ends the run as Failed.
    switch (error.number()) {
    case FileErr::FileNotFound:
        text = QStringLiteral("No se puede encontrar el archivo especificado!. Desea Continuar?");
        title = QStringLiteral("Error");
        break;
    case FileErr::DeviceIo:
        text = QStringLiteral("Se produjo al intentar leer datos del dispositivo especificado!. Desea Continuar?");
        title = QStringLiteral("Error!");
        break;
    case FileErr::DeviceUnavailable:
        text = QStringLiteral("El dispositivo al que intenta acceder no esta disponible!. Desea Continuar?");
        title = QStringLiteral("Error");
        break;
    case FileErr::DiskNotReady:
        text = QStringLiteral("El disco no esta listo!. Desea Continuar?");
        title = QStringLiteral("Error!");
        break;
    default:
        // Not a question of its own: the generic report, and the run cancels.
        throw error;
    }
    // The batch is committed before the box appears.
    commitBatch();
    // Only Yes goes on; No and Cancel both return false.
    return AskBox(text, title, BoxIcon::Question, BoxButtons::YesNoCancel) == Answer::Yes;
}

void TextImport::reject(State &s, const QString &line)
{
    // The count rises only after the line is written, so rejected matches the lines in the log.
    if (!s.log.writeLine(line))
        throw TransferError(FileErr::PathAccess, QStringLiteral("Error de acceso a la ruta o el archivo (%1): %2")
                                                     .arg(nativePath(m_request.errorLogPath), s.log.errorString()));
    ++s.result.rejected;
}

void TextImport::finish(State &s)
{
    s.input.close();
    // The log is closed before the commit, but its failure is thrown only after it, so stored
    // records stay committed even when errores.log could not be closed.
    const bool logClosed = s.log.close();
    commitBatch();
    if (!logClosed)
        throw TransferError(
            FileErr::PathAccess,
            QStringLiteral("Error de acceso a la ruta o el archivo (%1)").arg(nativePath(m_request.errorLogPath)));
    s.result.outcome = TransferOutcome::Completed;
    // A completed run with rejections shows the log path and then the log itself, instead of the
    // success message.
    if (s.result.rejected == 0) {
        ShowMessage(kFinished, MessageKind::Informacion);
    } else {
        ShowMessage(kErrorsPrefix + nativePath(m_request.errorLogPath), MessageKind::Informacion);
        m_monitor->showErrorLog(m_request.errorLogPath);
    }
    m_monitor->ended(TransferOutcome::Completed);
}

// CancelImportacion.
void TextImport::cancel(State &s, TransferOutcome outcome)
{
    // Called on every ending except finish(), including from run()'s error handlers, so a failing
    // commit here is reported and not thrown again. The cancel message is shown for Failed
    // outcomes too.
    s.input.close();
    s.log.close();
    try {
        commitBatch();
    } catch (const DbError &e) {
        ReportError(e, ErrorStyle::NoColon);
    }
    s.result.outcome = outcome;
    ShowMessage(kCancelled, MessageKind::Informacion);
    // Reset, so the object can run again with no cancel pending.
    m_cancel = false;
    m_monitor->ended(outcome);
    if (s.result.rejected > 0) {
        ShowMessage(kErrorsPrefix + nativePath(m_request.errorLogPath), MessageKind::Informacion);
        m_monitor->showErrorLog(m_request.errorLogPath);
    }
}

// ---------------------------------------------------------------- checks

bool ValidaSujeto(Database &db, double cuit, int caracter, int paraiso, int dj)
{
    // A haven flag other than 0 or 1 fails without querying the database.
    if (paraiso != 0 && paraiso != 1)
        return false;
    // sum(1) counts the matching rows. Over no rows SQL gives NULL, which the return reads as not
    // valid.
    QString sql = QStringLiteral("select sum(1) from CUITEXTR where cuitext = ? and cod_tipo_sujeto = ?");
    Params values = {cuit, caracter};
    // Declarations of kind 1 skip the haven-flag comparison; every other kind must match it too.
    if (dj != 1) {
        sql += QStringLiteral(" and es_paraiso_fiscal = ?");
        values << paraiso;
    }
    Cursor c = db.cursor(sql, values);
    return c.next() && !c.isNull(0) && c.int64(0) > 0;
}

bool ValidarMalos(qint64 count, qint64 limit, bool ask, bool *cancelRequest)
{
    // Asks nothing and returns false below the limit or when asking is off. The text speaks of
    // more than 100 whatever the count.
    if (count < limit || !ask)
        return false;
    const bool yes = ShowBox(QStringLiteral("La cantidad de registros no importados asciende a más de 100.")
                                 + QStringLiteral("\r\n\r\n") + QStringLiteral("¿Desea cancelar la importación?"),
                             QStringLiteral("Advertencia"), BoxIcon::Question, BoxButtons::YesNo);
    // A null cancelRequest still gets the question asked; only the answer is dropped.
    if (cancelRequest)
        *cancelRequest = yes;
    return true;
}

}  // namespace qvrs
