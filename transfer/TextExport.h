// The export of the declaration's foreign subjects (table type 1) or of the
// operations of one subject (table types 2 and 3) to a fixed-width text file
// laid out by an import format: the file the import reads back with the same
// format.
//
//     ExportRequest request;
//     request.formatId = 1;                 // gFormato
//     request.tableType = 1;                // gConfig
//     request.key = DeclarationKey::fromSession();
//     request.codSociedad = session().codSociedad;
//     request.filePath = path;              // ArchivoImportar
//     const ExportResult r = TextExport(*session().ownDb, request, &monitor).run();
//
// One line of L characters and CR LF per record, in Windows-1252; every
// position row writes its field's value formatted by the field's type
// (transfer/ExportFormat.h). The file is written beside its target and put in
// its place in one step when the run ends, completed or cancelled (a cancel
// keeps the lines written before it); when an error ends the run, a file that
// was there stays as it was and nothing is left behind. A number that its
// field cannot hold, or a text that is no number in a numeric field, ends the
// run with an error instead of writing a value that would read back as
// another.
#pragma once

#include "platform/Database.h"
#include "store/DeclarationKey.h"
#include "transfer/TransferRun.h"

#include <QString>

namespace qvrs {

struct ExportRequest {
    qint32 formatId = 0;     // gFormato
    qint32 tableType = 0;    // gConfig: 1 foreign subjects, 2 and 3 operations
    DeclarationKey key;      // the declaration
    qint32 codSociedad = 0;  // the subject whose operations are written (table types 2 and 3)
    QString filePath;        // ArchivoImportar
};

struct ExportResult {
    TransferOutcome outcome = TransferOutcome::NotRun;
    qint64 records = 0;  // records of the declaration (or subject) to write
    qint64 written = 0;  // lines written
    // Operations whose last position row took a missing value or an empty
    // text: their lines are not written.
    qint64 skipped = 0;
};

class TextExport {
public:
    TextExport(Database &db, ExportRequest request, TransferMonitor *monitor = nullptr);

    // Proceso_Exportacion. Nothing escapes: every failure was reported and
    // ends the run. A table type other than 1, 2 and 3 writes nothing (NotRun).
    ExportResult run();

    // The user asked to cancel: the run stops before the next record.
    void requestCancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel; }

    static bool hasProcedure(qint32 tableType);

private:
    ExportResult runSteps();

    Database &m_db;
    ExportRequest m_request;
    TransferMonitor *m_monitor;
    TransferMonitor m_silent;
    bool m_cancel = false;
};

}  // namespace qvrs
