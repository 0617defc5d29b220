// A large return through the JSON interchange format: the canonical export,
// and the import (the whole check, the deletion of the stored return and the
// storing of every row in one transaction) of what the export wrote. Reports
// the document's size, its bytes per operation, and the process's peak
// resident memory (VmHWM, reset after the database is built); run one size
// per process to compare:
//
//     bench_return_exchange --benchmark_filter='/20000/'
//     bench_return_exchange --benchmark_filter='/200000/'
#include "BenchSupport.h"
#include "app/ReturnExchange.h"
#include "platform/Database.h"
#include "store/Schema.h"
#include "store/Tables.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace qvrs;
using bench::kConnect;
using bench::kPassword;
using bench::peakRssMb;
using bench::resetPeakRss;

namespace {

// Operations per subject. The subject count is rounded up, so 20000 operations give 40 subjects
// and 200000 give 400.
constexpr int kPerSubject = 500;

// The same key is used to build the fixture and by every benchmark that exports or imports it.
DeclarationKey theReturn()
{
    return bench::benchReturn(2);
}

// The check letter of a customs document number is not what is measured:
// every document carries the same one, and a wrong one is only a warning.
QString documento(int i)
{
    // The running number is i modulo 1000000, padded to six digits, so i = 42 gives
    // 24001IC04000042A.
    return QStringLiteral("24001IC04%1A").arg(i % 1000000, 6, 10, QLatin1Char('0'));
}

// Members are destroyed in reverse order, so the database is closed before the temporary folder
// holding its file is removed.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
};

// The program's tables and the lookup tables the import's field rules read,
// with a return of `operations` operations (500 per subject), of every kind.
Fixture &fixture(int operations)
{
    // One database per size, built on first use and kept for the whole process, so 20000 and
    // 200000 never share a file.
    static std::map<int, std::unique_ptr<Fixture>> made;
    // operator[] inserts an empty pointer on the first visit, which the test below treats as not
    // yet built.
    std::unique_ptr<Fixture> &f = made[operations];
    if (f)
        return *f;
    f = std::make_unique<Fixture>();
    f->db = Database::create(f->dir.filePath(QStringLiteral("qvrs.mdb")), QStringLiteral(";PWD=benchmark"));
    Database &db = *f->db;
    for (const QString &t : dataTableNames())
        db.execute(tableDefinition(t));
    db.executeScript(QStringLiteral("CREATE TABLE ADUANA1 (codigo TEXT); INSERT INTO ADUANA1 VALUES ('001');"
                                    "CREATE TABLE ADUANA2 (codigo TEXT); INSERT INTO ADUANA2 VALUES ('IC04');"
                                    "CREATE TABLE SUPA_CUIT_PAISES (cuitext REAL, descripcion TEXT, "
                                    "cod_tipo_sujeto INTEGER)"));
    const DeclarationKey k = theReturn();
    // Every row goes in under this one transaction, committed only after the last operation.
    Transaction tx(db);
    DeclarationRecord d;
    d.key = k;
    d.mesCierre = 12;
    d.actividad = 461019;
    d.hora = QTime(9, 47, 30);
    d.sinMovim = false;
    DeclarationsTable(db).insert(d);
    QuestionnaireRecord q;
    q.key = k;
    // Every third answer is true, starting with the first.
    for (size_t i = 0; i < q.answers.size(); ++i)
        q.answers[i] = i % 3 == 0;
    QuestionnaireTable(db).insert(q);
    // Rounds up: 20000 gives 40 subjects, and 20001 would give 41.
    const int subjects = (operations + kPerSubject - 1) / kPerSubject;
    for (int s = 1; s <= subjects; ++s) {
        SubjectRecord r;
        r.key = k;
        r.codSociedad = s;
        r.cuitExt = 55000002884.0;
        r.identificacion = QStringLiteral("ID-%1").arg(s);
        r.denominacion = QStringLiteral("COMPAÑÍA DEL SUR S.A. N° %1").arg(s);
        r.nacionalidad = qint16(200 + s % 100);
        r.domicilio = QStringLiteral("AVENIDA DEL LIBERTADOR GENERAL SAN MARTÍN %1").arg(s);
        r.domicilioPais = qint16(200 + s % 50);
        r.paraisosFiscales = false;
        r.independiente = false;
        SubjectsTable(db).insert(r);
        LinkageRecord l;
        l.key = k;
        l.codSociedad = s;
        l.codVinculacion = 1;
        // Share varies with s: s = 1 gives 50, and s = 7 gives 100.
        l.participacion = 100.0 / (1 + s % 7);
        LinkagesTable(db).insert(l);
    }
    RecordInserter<OperationRecord> insert = OperationsTable(db).inserter();
    for (int i = 0; i < operations; ++i) {
        OperationRecord o;
        o.key = k;
        // Matches the subjects built above: i = 19999 falls under subject 40.
        o.codSociedad = 1 + i / kPerSubject;
        o.id = i + 1;
        // Since 7 and 9 share no factor, the codes cycle through 1..9 every nine rows (i = 0, 1, 2
        // give 1, 8, 6). Only codes 1 and 2, about two rows in nine, get the customs fields.
        const int code = 1 + (i * 7) % 9;
        o.codOperacion = qint16(code);
        o.sujetoEmisor = QStringLiteral("NORDIC PARTS AB %1").arg(i);
        o.sujetoReceptor = QStringLiteral("QUENVAR DEMO EXPORTADORA S.A.");
        o.denominacion = QStringLiteral("SUECIA");
        o.domicilio = QStringLiteral("CALLE %1 N° %2").arg(i % 997).arg(100 + i % 5000);
        o.pais = QStringLiteral("55000002884");
        o.fecha = QDate(2024, 6, 1 + i % 30);
        if (code == 1 || code == 2) {
            o.permisoDespacho = documento(i);
            o.partidaArancelaria = QStringLiteral("8471.30.12.100A");
            o.paisOrigenDestino = o.paisProcedencia = QStringLiteral("55000002884");
            o.unidad = QStringLiteral("07");
            o.cantUnidades = Money::fromScaled(qint64(1 + i % 5000) * 10000);
            o.fobUnitario = 0.5 + (i % 100000) / 7.0;
        }
        // The product is taken in 64 bits because i times 12347 passes the int range near i =
        // 174000. The result is reduced and then incremented, so it is never below 1.
        o.montoFobTotal = Money::fromScaled(qint64(i) * 12347 % 99999999999LL + 1);
        o.cuitAce = QStringLiteral(" ");
        o.valorAporte = Money();
        insert.insert(o);
    }
    tx.commit();
    return *f;
}

void BM_ExportReturn(benchmark::State &state)
{
    const int operations = int(state.range(0));
    Database &db = *fixture(operations).db;
    // Reset after the fixture is built, so the peak reflects the export alone.
    resetPeakRss();
    qint64 bytes = 0;
    for (auto _ : state) {
        const std::optional<ExportedReturn> e = exportReturn(db, theReturn());
        // Keeps the size from the last iteration, or 0 if the export produced nothing.
        bytes = e ? e->text.size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    // Operations times iterations, divided by the elapsed time.
    state.counters["operations_per_s"] =
        benchmark::Counter(double(operations) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["document_MB"] = double(bytes) / 1e6;
    state.counters["bytes_per_operation"] = double(bytes) / operations;
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_ExportReturn)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImportReturn(benchmark::State &state)
{
    const int operations = int(state.range(0));
    Database &db = *fixture(operations).db;
    // Exported once, outside the timed loop, so only the import is measured.
    const QByteArray text = exportReturn(db, theReturn())->text;
    ReturnImporter importer(db, &db);
    ReturnImportOptions options;
    options.cuit = theReturn().cuit;
    // After the first iteration the return is already stored, so each later import must delete it
    // and store it again.
    options.replace = true;
    resetPeakRss();
    for (auto _ : state) {
        const ReturnImportResult r = importer.import(text, options);
        // An import counts only if it succeeds and brings back every operation that was built.
        if (r.outcome != ReturnImportResult::Outcome::Imported || r.parts.operations != operations) {
            state.SkipWithError("the exported return did not import");
            break;
        }
    }
    state.counters["operations_per_s"] =
        benchmark::Counter(double(operations) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_ImportReturn)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The check alone: what `return import` does before it stores anything.
void BM_CheckReturn(benchmark::State &state)
{
    const int operations = int(state.range(0));
    Database &db = *fixture(operations).db;
    const QByteArray text = exportReturn(db, theReturn())->text;
    ReturnImporter importer(db, &db);
    ReturnImportOptions options;
    options.cuit = theReturn().cuit;
    for (auto _ : state)
        benchmark::DoNotOptimize(importer.check(text, options).errorCount);
    state.counters["operations_per_s"] =
        benchmark::Counter(double(operations) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CheckReturn)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
