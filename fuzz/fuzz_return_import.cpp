// libFuzzer target: a return document through the whole import of
// `qvrs-cli return import` on a temporary database: the strict JSON reader,
// the checks of every value against the schema, the key, the references
// between the tables, the editors' field rules (with the customs and country
// lookup tables), and, when the document is accepted, storing it in one
// transaction over an existing return.
//
// Besides the sanitizers' findings, the target aborts when a property fails:
// every problem has a path and a message; a document is accepted exactly when
// it has no error; an accepted document is stored as a return whose export
// is accepted again without warnings it did not have, stores the same rows
// (its export is the same bytes), and counts the same parts; a document the
// strict reader accepts as an object is valid JSON for Qt's reader too
// (except for numbers beyond the range of a double, which Qt refuses).
//
//   build-fuzz/fuzz_return_import -dict=fuzz/return.dict build-fuzz/corpus_return fuzz/corpus_return
#include "app/JsonPullReader.h"
#include "app/ReturnExchange.h"
#include "platform/Database.h"
#include "store/Schema.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace qvrs;

namespace {

void require(bool condition, const char *what, const QString &detail = QString())
{
    if (!condition) {
        fprintf(stderr, "property failed: %s [%s]\n", what, detail.toUtf8().constData());
        abort();
    }
}

// The program's tables, and the lookup tables the field rules read, in one
// temporary database made once per process.
Database &database()
{
    static QTemporaryDir dir;
    static std::unique_ptr<Database> db = [] {
        require(dir.isValid(), "temporary folder");
        auto d = Database::create(dir.filePath(QStringLiteral("fuzz.mdb")), QStringLiteral(";PWD=fuzz"));
        d->executeScript(QStringLiteral("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY"));
        for (const QString &table : dataTableNames())
            d->execute(tableDefinition(table));
        d->executeScript(
            QStringLiteral("CREATE TABLE ADUANA1 (codigo TEXT);"
                           "INSERT INTO ADUANA1 VALUES ('001'), ('003');"
                           "CREATE TABLE ADUANA2 (codigo TEXT);"
                           "INSERT INTO ADUANA2 VALUES ('IC04'), ('EC01'), ('PART'), ('DSCE');"
                           "CREATE TABLE SUPA_CUIT_PAISES (cuitext REAL, descripcion TEXT, cod_tipo_sujeto INTEGER);"
                           "INSERT INTO SUPA_CUIT_PAISES VALUES (55000002884, 'GRENADA', 0), (50000000016, 'X', 1)"));
        return d;
    }();
    return *db;
}

void checkProblems(const std::vector<ReturnProblem> &list, qint64 count, int maxListed)
{
    require(count >= qint64(list.size()), "count covers the list");
    require(qint64(list.size()) == std::min<qint64>(count, maxListed), "the first problems are listed");
    for (const ReturnProblem &p : list) {
        require(p.path.startsWith(u'$'), "a path from the root", p.path);
        require(!p.message.isEmpty(), "a message", p.path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    Database &db = database();
    ReturnExchangeLimits limits;
    limits.maxListed = 20;

    // The reader alone: what it takes as an object, Qt takes as JSON too.
    {
        JsonPullReader r(text, limits.json);
        const bool object = r.next() == JsonToken::BeginObject;
        while (r.token() != JsonToken::End && r.token() != JsonToken::Error)
            r.next();
        if (object && !r.failed()) {
            QJsonParseError error;
            QJsonDocument::fromJson(text, &error);
            // Qt refuses numbers beyond the range of a double (1e999, 1e-999),
            // which JSON allows and the import judges per column.
            require(error.error == QJsonParseError::NoError || error.error == QJsonParseError::IllegalNumber,
                    "valid JSON for Qt", error.errorString());
        }
    }

    db.begin();
    {
        // A return is stored under the key the seed documents use, so that a
        // replacement deletes it first.
        db.execute(QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                                  "VALUES ('20-12345678-6', 2023, 5, 0, 1, 1, 0)"));
        ReturnImporter importer(db, &db, limits);
        ReturnImportOptions options;
        options.replace = true;
        const ReturnImportResult r = importer.import(text, options);
        checkProblems(r.errors, r.errorCount, limits.maxListed);
        checkProblems(r.warnings, r.warningCount, limits.maxListed);
        require((r.errorCount == 0) == (r.outcome != ReturnImportResult::Outcome::Refused), "refused by its errors");
        require(r.outcome != ReturnImportResult::Outcome::Failed, "the checks keep the database from refusing",
                r.failure);
        if (r.outcome == ReturnImportResult::Outcome::Imported) {
            require(r.keyRead, "the key of a stored return");
            const std::optional<ExportedReturn> first = exportReturn(db, r.key);
            require(first.has_value(), "the stored return exports");
            require(first->parts == r.parts, "the stored parts are the document's");
            const ReturnImportResult again = importer.import(first->text, options);
            require(again.outcome == ReturnImportResult::Outcome::Imported, "the export imports",
                    again.errors.empty() ? QString() : again.errors.front().path + u' ' + again.errors.front().message);
            require(again.replaced, "over the stored return");
            require(again.warningCount == r.warningCount, "the same warnings");
            const std::optional<ExportedReturn> second = exportReturn(db, r.key);
            require(second.has_value() && second->text == first->text, "export, import, export: the same bytes",
                    QString::fromUtf8(first->text));
        }
    }
    db.rollback();
    return 0;
}
