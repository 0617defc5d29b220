// Bulk writes into the program's database and its compaction, the two database
// operations whose time grows with the size of a return.
#include "platform/Database.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

using namespace qvrs;

namespace {

const QString kConnect = QStringLiteral(";PWD=benchmark");

// Removes any earlier file first, so creation always starts from an empty database with just the
// Operaciones table.
std::unique_ptr<Database> freshDatabase(const QTemporaryDir &dir)
{
    const QString path = dir.path() + QStringLiteral("/QVRS.mdb");
    QFile::remove(path);
    auto db = Database::create(path, kConnect);
    db->execute(tableDefinition(QStringLiteral("Operaciones")));
    return db;
}

void insertOperations(Database &db, int rows)
{
    // All rows are inserted under one transaction and committed at the end.
    Transaction tx(db);
    Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, COD_sociedad, ID, "
        "COD_OPERACION, Denominacion, Domicilio, Pais, Permiso_Despacho, Cant_Unidades, Monto_FOB_Total) "
        "VALUES ('20-12345678-6', 2024, 3, 0, 1, 1, 0, 1, ?, 1, 'PROVEEDOR', 'CALLE 1', '55000000000', "
        "'09001IC04000001U', ?, ?)"));
    // IDs run from 1 to rows. The two money columns grow with i.
    for (int i = 1; i <= rows; ++i)
        insert.execute(
            {i, QVariant::fromValue(Money::fromScaled(i * 10000)), QVariant::fromValue(Money::fromScaled(i * 12345))});
    tx.commit();
}

void BM_InsertOperations(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        // Creating the database is paused, so only the inserts are timed.
        state.PauseTiming();
        auto db = freshDatabase(dir);
        state.ResumeTiming();
        insertOperations(*db, int(state.range(0)));
    }
    // Items processed are rows times iterations.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertOperations)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_CompactDatabase(benchmark::State &state)
{
    QTemporaryDir dir;
    // Set to the suffix the file is created with; the compaction is given only the path.
    session().connectSuffix = kConnect;
    const QString path = dir.path() + QStringLiteral("/QVRS.mdb");
    {
        auto db = freshDatabase(dir);
        insertOperations(*db, int(state.range(0)));
    }
    // Every iteration compacts the same file, which has already been compacted after the first
    // one.
    for (auto _ : state)
        benchmark::DoNotOptimize(CompactOwnDatabase(path));
}
BENCHMARK(BM_CompactDatabase)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
