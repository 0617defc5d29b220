// Reading the operations of one return: the adapter's streaming cursor (typed
// getters, and the typed records of OperationsTable) next to a bare SQLCipher
// loop over the same encrypted file, the same SQL text and the same bound
// return filter, reading every column of every row.
//
// The files (200,000 and 1,000,000 operations of one return) are built once
// into $QVRS_BENCH_DIR (default: <temp>/qvrs-bench-cursor) and kept for later
// runs. Each benchmark reports the process's peak resident memory while
// reading (peak_rss_MB: VmHWM, reset after the file is built and opened); run
// one size per process to compare the peaks:
//
//     bench_cursor --benchmark_filter=/200000/
//     bench_cursor --benchmark_filter=/1000000/
#include "BenchSupport.h"
#include "platform/Database.h"
#include "store/Schema.h"
#include "store/Tables.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fstream>
#include <map>
#include <string>

using namespace qvrs;
using bench::kConnect;
using bench::kPassword;
using bench::peakRssMb;
using bench::resetPeakRss;

namespace {

DeclarationKey theReturn()
{
    return bench::benchReturn(2);
}

QString benchDir()
{
    return bench::benchDir(QStringLiteral("qvrs-bench-cursor"));
}

// A realistic table: the operations of one return, subject after subject as
// the import stores them, every kind of operation, varied texts, dates and
// amounts, Null where the editor leaves a column unwritten. A few rows of
// other returns around it.
void buildFile(const QString &path, int rows)
{
    // The file is built under a side name and renamed only when complete, so an interrupted build
    // never leaves a file at the final path that fileFor would take as finished; the leftover side
    // file is removed here on the next build.
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    {
        // The inner scope ends db, the table and the transaction before the rename below, so the
        // rename moves a file nothing still holds.
        auto db = Database::create(building, kConnect);
        db->execute(tableDefinition(QStringLiteral("Operaciones")));
        OperationsTable table(*db);
        RecordInserter<OperationRecord> insert = table.inserter();
        static const char *const names[] = {"ACME TRADING LLC",    "COMPAÑÍA DEL SUR S.A.",
                                            "NORDIC PARTS AB",     "SHANGHAI ELECTRONICS CO LTD",
                                            "MÜLLER & SÖHNE GMBH", "EXPORTADORA ANDINA SPA"};
        static const char *const countries[] = {"55000002126", "55000000184", "55000004137", "55000003065"};
        static const char *const units[] = {"01", "07", "10", "21"};
        Transaction tx(*db);
        const DeclarationKey k = theReturn();
        // 500 operations per subject: rows 0 to 499 get COD_sociedad 1, row 500 starts subject 2,
        // matching the subject after subject order of the import.
        const int perSubject = 500;
        for (int i = 0; i < rows; ++i) {
            OperationRecord o;
            o.key = k;
            o.codSociedad = 1 + i / perSubject;
            o.id = i + 1;
            // Since 7 and 9 share no factor, every 9 consecutive rows cover all nine codes once: i
            // = 0 gives 1, i = 1 gives 8, i = 4 gives 2.
            const int code = 1 + (i * 7) % 9;
            o.codOperacion = qint16(code);
            const char *name = names[i % 6];
            o.denominacion = QString::fromUtf8(name);
            o.domicilio = QStringLiteral("CALLE %1 N° %2, PISO %3").arg(i % 997).arg(100 + i % 5000).arg(i % 30);
            o.pais = QString::fromLatin1(countries[i % 4]);
            o.fecha = QDate(2024, 1 + i % 6, 1 + i % 28);
            // Codes 1 and 2 are the rows that carry the customs columns; every other code leaves
            // them Null.
            if (code == 1 || code == 2) {
                (code == 1 ? o.sujetoEmisor : o.sujetoReceptor) =
                    QStringLiteral("%1 %2").arg(QString::fromUtf8(name)).arg(i);
                // For code 2 this keeps the receiver just written; for code 1 it drops it.
                o.sujetoReceptor = code == 1 ? std::nullopt : o.sujetoReceptor;
                o.sujetoEmisor = code == 2 ? std::nullopt : o.sujetoEmisor;
                // Zero-padded fields, for example i = 7 gives "24007IC04000007A", so each row's
                // permit differs while keeping one fixed width.
                o.permisoDespacho = QStringLiteral("24%1IC04%2A")
                                        .arg(i % 1000, 3, 10, QLatin1Char('0'))
                                        .arg(i % 1000000, 6, 10, QLatin1Char('0'));
                o.partidaArancelaria =
                    QStringLiteral("%1.%2.00.%3A").arg(8400 + i % 100).arg(10 + i % 80).arg(100 + i % 800);
                o.paisOrigenDestino = QString::fromLatin1(countries[(i + 1) % 4]);
                // Only code 1 has a country of provenance; code 2 stores Null there.
                o.paisProcedencia =
                    code == 1 ? std::optional<QString>(QString::fromLatin1(countries[(i + 2) % 4])) : std::nullopt;
                o.unidad = QString::fromLatin1(units[i % 4]);
                o.cantUnidades = Money::fromScaled(qint64(1 + i % 5000) * 10000);
                o.fobUnitario = 0.5 + (i % 100000) / 7.0;
                // A single space rather than Null, so this text column is written on every code 1
                // and 2 row.
                o.cuitAce = QStringLiteral(" ");
                o.valorAporte = Money();
            } else {
                o.sujetoEmisor = QStringLiteral("%1 SUC. %2").arg(QString::fromUtf8(name)).arg(i % 50);
                // An empty string rather than Null, so the receiver column holds a value on these
                // rows while the customs columns below stay Null.
                o.sujetoReceptor = QString();
                o.permisoDespacho = std::nullopt;
                o.partidaArancelaria = std::nullopt;
                o.paisOrigenDestino = std::nullopt;
                o.paisProcedencia = std::nullopt;
                o.unidad = std::nullopt;
                o.cuitAce = std::nullopt;
            }
            // Never zero because of the + 1; for the sizes built here (i below 1,000,000) i *
            // 12347 stays under the modulus, so the amount is just i * 12347 + 1, for example
            // 24695 for i = 2.
            o.montoFobTotal = Money::fromScaled(qint64(i) * 12347 % 99999999999LL + 1);
            insert.insert(o);
        }
        // Other returns of the taxpayer.
        for (int m = 1; m <= 3; ++m) {
            OperationRecord o;
            o.key = k;
            o.key.mes = m;
            o.codSociedad = 1;
            o.id = rows + m;
            o.denominacion = o.domicilio = o.pais = QStringLiteral("X");
            insert.insert(o);
        }
        tx.commit();
    }
    // Until here the file exists only under the side name.
    QFile::rename(building, path);
}

QString fileFor(int rows)
{
    // One file per row count, so the 200,000 and 1,000,000 files are built and kept apart.
    const QString path = benchDir() + QStringLiteral("/operaciones-%1.mdb").arg(rows);
    if (!QFileInfo::exists(path))
        buildFile(path, rows);
    return path;
}

// The SQL text OperationsTable::list runs, and its values.
Criteria listQuery()
{
    // Every column of the table, each quoted, in the table's own order, so the bare loop reads the
    // same columns as the adapter.
    QStringList cols;
    for (const QString &c : dataTable(QStringLiteral("Operaciones")).columnNames())
        cols << u'"' + c + u'"';
    Criteria c = DeclarationCriteria(theReturn());
    // The where text comes from DeclarationCriteria and its values stay in c.values, so both
    // benchmarks bind the same filter.
    c.text = QStringLiteral("select %1 from \"Operaciones\" where %2 order by \"COD_sociedad\", \"ID\"")
                 .arg(cols.join(QStringLiteral(", ")), c.text);
    return c;
}

void report(benchmark::State &state, qint64 rowsRead)
{
    state.counters["peak_rss_MB"] = peakRssMb();
    // rowsRead adds up over all iterations, so this is the rows read by one pass;
    // SetItemsProcessed takes the total so the items per second rate is right.
    state.counters["rows"] = double(rowsRead) / double(state.iterations());
    state.SetItemsProcessed(rowsRead);
}

void BM_BareSqlcipher(benchmark::State &state)
{
    const QString path = fileFor(int(state.range(0)));
    const Criteria q = listQuery();
    const QByteArray sql = q.text.toUtf8();
    // The first value is bound as text and the rest as 64-bit integers below, which relies on the
    // criteria putting the taxpayer first and only numbers after it.
    const QByteArray cuit = q.values[0].toString().toUtf8();
    const QByteArray pw = kPassword.toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_key(db, pw.constData(), int(pw.size()));
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    // Reset after the file is built and opened and the statement prepared, so the peak covers only
    // the reading.
    resetPeakRss();
    qint64 rowsRead = 0;
    for (auto _ : state) {
        // Resetting puts the prepared statement back at its start so each iteration reads the
        // whole result again; the bindings are then set afresh.
        sqlite3_reset(st);
        // SQLITE_TRANSIENT makes SQLite copy the bytes.
        sqlite3_bind_text(st, 1, cuit.constData(), int(cuit.size()), SQLITE_TRANSIENT);
        for (int i = 1; i < q.values.size(); ++i)
            sqlite3_bind_int64(st, i + 1, q.values[i].toLongLong());
        qint64 ints = 0, bytes = 0, nulls = 0;
        double reals = 0;
        // The column count is taken from the prepared statement once per pass; every row has the
        // same columns.
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                // The type is asked per value, since SQLite stores each value with its own type
                // and a Null shows as SQLITE_NULL and lands in the default branch.
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    ints += sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    reals += sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT: {
                    const unsigned char *t = sqlite3_column_text(st, c);
                    // Adding the first byte makes the loop touch the text itself, not only its
                    // length.
                    bytes += sqlite3_column_bytes(st, c) + t[0];
                    break;
                }
                case SQLITE_BLOB:
                    bytes += sqlite3_column_bytes(st, c);
                    break;
                default:
                    ++nulls;
                }
            }
            ++rowsRead;
        }
        // The sums go to DoNotOptimize so the compiler cannot drop the reads that feed them.
        benchmark::DoNotOptimize(ints);
        benchmark::DoNotOptimize(reals);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(nulls);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    report(state, rowsRead);
}
// MinTime(3) runs each size for at least three seconds.
BENCHMARK(BM_BareSqlcipher)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(3);

// Every column through the cursor's typed getters, by the kind the cursor resolved once.
void BM_CursorGetters(benchmark::State &state)
{
    const QString path = fileFor(int(state.range(0)));
    const Criteria q = listQuery();
    auto db = Database::open(path, kConnect);
    Statement statement = db->prepare(q.text);
    resetPeakRss();
    qint64 rowsRead = 0;
    for (auto _ : state) {
        // A new cursor per iteration, binding the criteria values to the statement prepared once
        // outside the loop.
        Cursor c = statement.cursor(q.values);
        const int n = c.columnCount();
        // The kinds are asked once per cursor, so the row loop only switches on a stored value
        // instead of asking the cursor per value.
        std::vector<ColumnKind> kinds;
        for (int i = 0; i < n; ++i)
            kinds.push_back(c.columnKind(i));
        qint64 ints = 0, chars = 0, days = 0;
        double reals = 0;
        while (c.next()) {
            for (int i = 0; i < n; ++i) {
                switch (kinds[size_t(i)]) {
                case ColumnKind::Integer:
                    ints += c.int64(i);
                    break;
                case ColumnKind::Real:
                    reals += c.real(i);
                    break;
                case ColumnKind::Currency:
                    // Currency and date getters return an empty optional for Null, which adds
                    // nothing.
                    if (const auto m = c.money(i))
                        ints += m->scaled();
                    break;
                case ColumnKind::DateTime:
                    if (const auto d = c.date(i))
                        days += d->day();
                    break;
                case ColumnKind::Boolean:
                    ints += c.boolean(i).value_or(false);
                    break;
                default:
                    // Every kind not listed above is read as text.
                    chars += c.text(i).size();
                    break;
                }
            }
            ++rowsRead;
        }
        benchmark::DoNotOptimize(ints);
        benchmark::DoNotOptimize(reals);
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(days);
    }
    report(state, rowsRead);
}
BENCHMARK(BM_CursorGetters)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(3);

// The typed records of OperationsTable::list, as the generation and the export read them.
void BM_OperationRecords(benchmark::State &state)
{
    const QString path = fileFor(int(state.range(0)));
    auto db = Database::open(path, kConnect);
    OperationsTable table(*db);
    const DeclarationKey k = theReturn();
    resetPeakRss();
    qint64 rowsRead = 0;
    for (auto _ : state) {
        qint64 sum = 0, chars = 0;
        // list returns the typed records; only a few fields are summed, but every record is built
        // whole by list.
        for (const OperationRecord &o : table.list(k)) {
            // value_or covers the Null amounts and names of the rows that leave them unwritten.
            sum += o.id + o.montoFobTotal.value_or(Money()).scaled();
            chars += o.denominacion.value_or(QString()).size();
            ++rowsRead;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    report(state, rowsRead);
}
BENCHMARK(BM_OperationRecords)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(3);

// What the adapter did before: every row materialised at once.
void BM_QueryAllRows(benchmark::State &state)
{
    const QString path = fileFor(int(state.range(0)));
    const Criteria q = listQuery();
    auto db = Database::open(path, kConnect);
    resetPeakRss();
    qint64 rowsRead = 0;
    for (auto _ : state) {
        // Every row of the result held at once in Rows; the loop only counts them and keeps the
        // data alive for DoNotOptimize.
        const Rows rows = db->query(q.text, q.values);
        rowsRead += qint64(rows.size());
        benchmark::DoNotOptimize(rows.data());
    }
    report(state, rowsRead);
}
// Only the smaller size is registered for the all-rows read.
BENCHMARK(BM_QueryAllRows)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
