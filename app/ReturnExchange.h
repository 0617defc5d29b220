// A whole return (register row, foreign subjects, forms of linkage,
// questionnaire, operations) as one JSON document, for moving a return
// between installations, archiving it readably and feeding it from other
// systems. The format is described in docs/return-format.md.
//
//     const auto exported = exportReturn(*session().ownDb, key);     // nothing when there is no such return
//     writeFileAtomically(path, exported->text);
//
//     ReturnImporter importer(*session().ownDb, session().referenceDb.get());
//     const ReturnImportResult r = importer.import(bytes, {.cuit = cuit, .replace = replace});
//     for (const ReturnProblem &e : r.errors) ... e.path, e.message
//
// The export is canonical: the same stored return always gives the same
// bytes, and a file the export wrote imports back to the same rows, so
// export, import and export again give the same bytes. The import checks the
// whole document against the schema (store/Schema.h is the one description of
// the columns), the references between its tables and the key, and stores
// nothing unless everything passes; values the editors' field rules would
// refuse are warnings (errors when strict). Amounts are read from the
// number's text, never through a double.
#pragma once

#include "app/JsonPullReader.h"
#include "platform/Database.h"
#include "store/DeclarationKey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qvrs {

// The value of "format" this version writes and reads.
inline const QString kReturnFormat = QStringLiteral("qvrs-return/1");

struct ReturnExchangeLimits {
    // A document larger than this is refused unread. A return of 200,000
    // operations is about 130 MB as the export writes it.
    qint64 maxFileBytes = qint64(1) << 30;
    JsonLimits json;      // one string, one number, nesting
    int maxListed = 200;  // problems kept for the list; the rest are only counted
};

// Something a document gets wrong: where, as a JSON path with the names as
// written ("$.Operaciones[3].Fecha"), and why.
struct ReturnProblem {
    QString path;
    QString message;
    bool operator==(const ReturnProblem &) const = default;
};

// Rows of each part of a return.
struct ReturnParts {
    qint64 subjects = 0;
    qint64 linkages = 0;
    qint64 questionnaires = 0;
    qint64 operations = 0;
    bool operator==(const ReturnParts &) const = default;
};

struct ExportedReturn {
    QByteArray text;  // UTF-8, canonical
    ReturnParts parts;
    // Stored texts the import refuses (a character outside Windows-1252 or
    // below 32, which the editors let through): the document is written
    // as the return is, but it does not import until they are corrected.
    // The first ReturnExchangeLimits::maxListed, and how many there are.
    std::vector<ReturnProblem> refusedTexts;
    qint64 refusedTextCount = 0;
};

// The stored return in the format; nothing when the return has no DDJJ row.
// Throws DbError.
std::optional<ExportedReturn> exportReturn(Database &own, const DeclarationKey &key);

// The return has a DDJJ row or any row in one of its parts.
bool returnHasRows(Database &own, const DeclarationKey &key);

struct ReturnImportOptions {
    QString cuit;          // "key".CUIT must be this taxpayer (dashed form); empty: not compared
    bool replace = false;  // an existing return is replaced (else refused)
    bool strict = false;   // the editors' field rules refuse, as errors
    // Polled while rows are stored: true stops and stores nothing.
    std::function<bool()> cancelled;
    // Told now and then while rows are stored: rows stored so far, of all.
    std::function<void(qint64 stored, qint64 total)> progress;
};

struct ReturnImportResult {
    enum class Outcome {
        Imported,   // stored, in one transaction (warnings may be listed)
        Refused,    // the document has errors: nothing was stored
        Exists,     // the return exists and replacing it was not asked: nothing was stored
        Cancelled,  // stopped while storing: nothing was stored
        Failed,     // the database refused a write (failure says why): nothing was stored
    };
    Outcome outcome = Outcome::Refused;
    bool keyRead = false;  // `key` holds the document's key
    DeclarationKey key;
    std::vector<ReturnProblem> errors;  // the first ReturnExchangeLimits::maxListed
    qint64 errorCount = 0;              // all of them
    std::vector<ReturnProblem> warnings;
    qint64 warningCount = 0;
    bool replaced = false;  // an existing return was replaced
    ReturnParts parts;      // the rows of the document
    QString failure;
};

class ReturnImporter {
public:
    // `own` is the program's database (the customs lookup tables reach it
    // through its links); `reference` the reference database with the country
    // CUITs (SUPA_CUIT_PAISES), or null, when no country CUIT is known.
    ReturnImporter(Database &own, Database *reference, ReturnExchangeLimits limits = {});

    // Checks the document in full and stores nothing.
    ReturnImportResult check(QByteArrayView text, const ReturnImportOptions &options);
    // Checks the document and, when it passes, stores the return in one
    // transaction, replacing the stored one when asked. Throws nothing for
    // bad input; a database error while checking (DbError) goes to the caller.
    ReturnImportResult import(QByteArrayView text, const ReturnImportOptions &options);

private:
    Database &m_own;
    Database *m_reference;
    ReturnExchangeLimits m_limits;
};

// Reads a document for import, refusing one larger than `maxBytes` without
// reading it whole; "-" is standard input. False with the reason in *error.
bool readReturnFile(const QString &path, qint64 maxBytes, QByteArray *out, QString *error);

// The operations editor's checks of the dates of an operation of the return
// `key`: the limits of its date boxes, the date each type requires, the year
// of an import or export not after the return's, a general operation not
// after the return's month, and the date of a contribution (returns of kind
// 3). Each refusal with the column it concerns ("Fecha", "Fecha_Aporte") and
// the editor's message.
std::vector<std::pair<QString, QString>> operationDateRefusals(const DeclarationKey &key, int codOperacion,
                                                               const std::optional<QDate> &fecha,
                                                               const std::optional<QDate> &fechaAporte);

}  // namespace qvrs
