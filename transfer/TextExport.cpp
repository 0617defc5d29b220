/*
 * Writes the records of one table type to a fixed-width Windows-1252 text file laid out by an
 * import format's position rows. run() refuses table types without a procedure, then runs
 * runSteps() and turns any DbError or other exception into a reported error and a Failed outcome.
 * runSteps() loads the positions, counts and opens the records, builds the layout, and for each
 * record yields to the monitor, tests the cancel flag, fills an ExportLineBuilder and appends the
 * line to an ExportFile that replaces the target only when committed.
 */
#include "transfer/TextExport.h"

#include "platform/ErrorReport.h"
#include "platform/FileIo.h"
#include "platform/Messages.h"
#include "store/ImportLayouts.h"
#include "transfer/ExportFormat.h"
#include "transfer/ExportRecord.h"
#include "transfer/ImportChecks.h"
#include "transfer/LineReader.h"

#include <QFileInfo>

namespace qvrs {

namespace {

// A number its field cannot hold, and a value that is no number in a numeric field.
constexpr int kOverflow = 6;
constexpr int kTypeMismatch = 13;
// A position row whose field does not exist.
constexpr int kNoCurrentRecord = 3021;
// Bytes gathered before they are written.
constexpr qsizetype kWriteChunk = 64 * 1024;

const QString kNoPositions = QStringLiteral("No se han definido longitudes de campo para efectuar la Exportación!");
const QString kCancelled = QStringLiteral("La Exportación ha sido cancelada!");
const QString kFinished = QStringLiteral("La Exportación ha finalizado correctamente!.");

// The file being written: beside its target until it is put in place.
class ExportFile {
public:
    explicit ExportFile(QString target) : m_target(std::move(target)) {}

    void open()
    {
        if (!m_file.open(QFileInfo(m_target).absolutePath()))
            throw fileError(m_file.error(), m_target);
    }
    void writeLine(QStringView line)
    {
        m_bytes += encodeWindows1252(line);
        m_bytes += "\r\n";
        // Lines gather in m_bytes and reach the file once 64 KiB pile up; any failed write or
        // commit throws fileError naming the target.
        if (m_bytes.size() >= kWriteChunk)
            flush();
    }
    // Puts the file in place of its target.
    void commit()
    {
        // Pending bytes must reach the file before the commit, or the tail of the export would be
        // lost.
        flush();
        if (!m_file.commit(m_target, true))
            throw fileError(m_file.error(), m_target);
    }

private:
    void flush()
    {
        if (!m_bytes.isEmpty() && !m_file.write(m_bytes.constData(), m_bytes.size()))
            throw fileError(m_file.error(), m_target);
        m_bytes.clear();
    }

    QString m_target;
    fileio::AtomicFile m_file;  // discarded (the target untouched) unless committed
    QByteArray m_bytes;
};

std::vector<FieldRow> allFields(Database &db)
{
    // The export finds a field by idcampo alone, over every table type.
    std::vector<FieldRow> out;
    // Every table type's fields, ordered by idcampo, so buildExportLayout can match each position
    // row's idcampo to any field.
    Cursor c = db.cursor(
        QStringLiteral("select idcampo, Nombre_Campo, LongitudP, tipo_campo from Importacion_Campos order by idcampo"));
    while (c.next())
        out.push_back({int(c.int64(0)), c.text(1), int(c.int64(2)), int(c.int64(3))});
    return out;
}

}  // namespace

TextExport::TextExport(Database &db, ExportRequest request, TransferMonitor *monitor)
    : m_db(db), m_request(std::move(request)), m_monitor(monitor ? monitor : &m_silent)
{
}

bool TextExport::hasProcedure(qint32 tableType)
{
    return tableType == 1 || tableType == 2 || tableType == 3;
}

ExportResult TextExport::run()
{
    // Any type but 1, 2 or 3 ends as NotRun with an empty result and no file touched.
    if (!hasProcedure(m_request.tableType)) {
        m_monitor->ended(TransferOutcome::NotRun);
        return {};
    }
    try {
        return runSteps();
    } catch (const DbError &e) {
        ReportError(e, ErrorStyle::NoColon);
    } catch (const std::exception &e) {
        ReportError(DbErr::Generic, QString::fromUtf8(e.what()), ErrorStyle::NoColon);
    }
    // The cancel flag is reset on failure too, so a cancel asked for during a failed run does not
    // stop the next one.
    m_cancel = false;
    m_monitor->ended(TransferOutcome::Failed);
    ExportResult failed;
    failed.outcome = TransferOutcome::Failed;
    return failed;
}

ExportResult TextExport::runSteps()
{
    ExportResult result;
    ImportLayouts layouts(m_db);

    std::vector<PositionRow> positions;
    for (const FieldPositionRecord &p : layouts.positions(m_request.formatId, m_request.tableType))
        positions.push_back({p.idCampo, p.desde, p.hasta, p.importa});
    // Without position rows nothing is opened; the message is shown and the run ends Failed
    // without throwing.
    if (positions.empty()) {
        ShowMessage(kNoPositions, MessageKind::Error);
        result.outcome = TransferOutcome::Failed;
        m_monitor->ended(TransferOutcome::Failed);
        return result;
    }

    // The records, in key order.
    const Criteria c = DeclarationCriteria(m_request.key);
    const bool subjects = m_request.tableType == 1;
    QString from = subjects
                       ? QStringLiteral("from SOCIEDADES_EXTRANJERAS where ") + c.text
                       : QStringLiteral("from Operaciones where ") + c.text + QStringLiteral(" and COD_sociedad = ?");
    // COD_sociedad goes after the criteria's own values, matching the trailing ? of the operations
    // query; count and cursor share clause and values, so the total given to started() matches the
    // rows walked.
    Params values = c.values;
    if (!subjects)
        values << m_request.codSociedad;
    result.records = m_db.scalar(QStringLiteral("select count(*) ") + from, values).toLongLong();
    Cursor records =
        m_db.cursor(QStringLiteral("select * ") + from
                        + (subjects ? QStringLiteral(" order by CODSOCIEDAD") : QStringLiteral(" order by ID")),
                    values);
    m_cancel = false;
    // The file opens only after both queries succeed; from here on an exception leaves it
    // uncommitted.
    ExportFile file(m_request.filePath);
    file.open();

    const std::optional<ImportFormatRecord> format = layouts.format(m_request.formatId);
    const QChar separator = exportSeparator(format ? format->separadorDecimal : 0);
    std::vector<ExportField> layout;
    int missing = 0;
    // A position row whose idcampo has no field aborts the export, naming that idcampo.
    if (!buildExportLayout(allFields(m_db), positions, &layout, &missing))
        throw TransferError(kNoCurrentRecord, QStringLiteral("No hay registro activo (campo %1)").arg(missing));
    ExportLineBuilder line(recordLength(positions), separator);
    m_monitor->started(result.records);

    qint64 done = 0;
    while (records.next()) {
        // Yielding before the test lets a cancel requested while events run stop the export at
        // this record.
        m_monitor->yield();
        if (m_cancel) {
            // A cancel commits what was written so far, so the target is replaced by a partial
            // export.
            file.commit();
            ShowMessage(kCancelled, MessageKind::Informacion);
            m_cancel = false;
            result.outcome = TransferOutcome::Cancelled;
            m_monitor->ended(TransferOutcome::Cancelled);
            return result;
        }
        const Row row = records.row();
        line.start();
        bool lastMissing = false;
        for (const ExportField &field : layout) {
            const QVariant value =
                subjects ? row.value(field.name) : operationExportValue(row, field.name, field.type, m_request.key.dj);
            // Each field overwrites lastMissing, so only the layout's last field decides the skip
            // below.
            lastMissing = isMissingExportValue(value);
            switch (line.put(field, value)) {
            case ExportFit::Fitted:
                break;
            case ExportFit::TooWide:
                // A value too wide or not a number aborts the whole export uncommitted; done + 1
                // is the 1-based number of the record at fault.
                throw TransferError(kOverflow, QStringLiteral("Desbordamiento (registro %1, campo %2: %3)")
                                                   .arg(done + 1)
                                                   .arg(field.name, value.toString()));
            case ExportFit::NotANumber:
                throw TransferError(kTypeMismatch, QStringLiteral("No coinciden los tipos (registro %1, campo %2: "
                                                                  "\"%3\")")
                                                       .arg(done + 1)
                                                       .arg(field.name, value.toString()));
            }
        }
        // Skipped operations still count in done and progress since they were read; result.written
        // counts only the lines written.
        ++done;
        m_monitor->progress(done, result.records);
        if (!subjects && lastMissing) {
            ++result.skipped;
            continue;
        }
        file.writeLine(line.line());
        ++result.written;
    }
    file.commit();
    result.outcome = TransferOutcome::Completed;
    m_monitor->ended(TransferOutcome::Completed);
    ShowMessage(kFinished, MessageKind::Informacion);
    return result;
}

}  // namespace qvrs
