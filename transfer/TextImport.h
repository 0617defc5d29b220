// The import of a fixed-width text file into the declaration: foreign subjects
// (table type 1) or the operations of one subject (table types 2 and 3).
//
//     ImportRequest request;
//     request.formatId = 2;                 // gFormato
//     request.tableType = 2;                // gConfig
//     request.key = DeclarationKey::fromSession();
//     request.codSociedad = session().codSociedad;
//     request.filePath = path;              // ArchivoImportar
//     TextImport import(*session().ownDb, request, &monitor);
//     const ImportResult r = import.run();
//
// The run reads the layout (Importacion_Formatos, _Campos, _DesdeHasta,
// _TipoCampo through the links of the program's database), reads the file as
// a stream, checks every line (transfer/ImportLayout.h), and hands each
// accepted line to the record stage of its table, which checks it further and
// stores it or rejects it. Every rejected line is one line of errores.log
// (Windows-1252, CR LF); rejected lines never stop the run. It shows its own
// messages and asks its own questions through the message service: the
// missing-layout messages, the device error questions (53, 57, 68, 71: Yes
// goes on, No and Cancel cancel), the error-limit question, the cancel
// message and the closing messages; the error file is shown through
// TransferMonitor::showErrorLog.
//
// Storing: records are written through one prepared insert and committed in
// batches. A batch is also committed before every question and message and
// before the run ends, whichever way it ends, so what was stored before a
// cancel or an error stays stored. A duplicate key costs its own line only:
// the engine undoes the one failed insert, never the batch. Any other engine
// error, or a value that does not convert to its column, is reported
// ("Se ha producido el Error N° ...") and cancels the run.
#pragma once

#include "platform/Database.h"
#include "store/DeclarationKey.h"
#include "transfer/TransferRun.h"

#include <QString>

#include <memory>

namespace qvrs {

struct ImportRequest {
    qint32 formatId = 0;     // gFormato
    qint32 tableType = 0;    // gConfig: 1 foreign subjects, 2 and 3 operations
    DeclarationKey key;      // the declaration the records join
    qint32 codSociedad = 0;  // the subject whose operations are imported (table types 2 and 3)
    QString filePath;        // ArchivoImportar
    QString errorLogPath;    // empty: errores.log in the program folder
};

struct ImportResult {
    TransferOutcome outcome = TransferOutcome::NotRun;
    qint64 linesRead = 0;  // n: lines read, blank ones included
    qint64 stored = 0;     // records stored (and committed)
    qint64 rejected = 0;   // RejectedLineCount: lines written to errores.log
    QString errorLogPath;
};

class TextImport {
public:
    TextImport(Database &db, ImportRequest request, TransferMonitor *monitor = nullptr);
    ~TextImport();
    TextImport(const TextImport &) = delete;
    TextImport &operator=(const TextImport &) = delete;

    // Proceso_Importacion_1 (table type 1) or Proceso_Importacion_2 (2 and 3).
    // Nothing escapes: every failure was reported and ends the run. A table
    // type without a procedure does nothing (outcome NotRun).
    ImportResult run();

    // The user asked to cancel: the run stops before it reads the next line.
    void requestCancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel; }
    // Commits what is stored so far. A driver that asks a question of its own
    // in the middle of the run (the window's "Cancelar") calls it first.
    void checkpoint();

    // Records per commit (tests and benchmarks; the default suits large files).
    void setBatchSize(int records) { m_batchSize = records < 1 ? 1 : records; }

    // Table types this system imports: 1, 2 and 3.
    static bool hasProcedure(qint32 tableType);
    // errores.log in the program folder.
    static QString defaultErrorLogPath();

private:
    class Stage;
    class SubjectStage;
    class OperationStage;
    struct State;

    void runSteps(State &s);
    bool openInput(State &s);
    bool askDeviceError(const TransferError &error);
    void cancel(State &s, TransferOutcome outcome);
    void finish(State &s);
    void reject(State &s, const QString &line);
    void beginBatch();
    void storedOne();
    void commitBatch();

    Database &m_db;
    ImportRequest m_request;
    TransferMonitor *m_monitor;
    TransferMonitor m_silent;
    bool m_cancel = false;
    int m_batchSize = 20000;
    std::unique_ptr<Transaction> m_tx;
    qint64 m_inBatch = 0;
    qint64 m_committed = 0;
};

// ValidaSujeto: the country CUIT stands for a foreign subject of the declared
// kind in CUITEXTR, with the declared tax-haven flag except in declarations of
// kind 1. A haven flag other than 0 and 1 is never valid.
bool ValidaSujeto(Database &db, double cuit, int caracter, int paraiso, int dj);

// ValidarMalos: when `count` has reached `limit` and `ask` is set, asks
// whether to cancel the import; Yes sets *cancelRequest, No clears it. Returns
// whether the question was asked.
bool ValidarMalos(qint64 count, qint64 limit, bool ask, bool *cancelRequest);

}  // namespace qvrs
