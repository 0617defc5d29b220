// Opening the operations editor's data over the operations of one subject:
// the row count of the list, its first screen of rows (the first page the
// lazy model reads, with the type's description of each row) and the sums of
// the three frames, computed by the database in one pass. Next to it the same SQL texts,
// with the same bound values, run bare through the SQLCipher C API on the same
// encrypted files (the program's database with the reference database attached
// for the table of types).
//
// The files are built once into $QVRS_BENCH_DIR (default:
// <temp>/qvrs-bench-operations) and kept for later runs. Each benchmark
// reports the process's peak resident memory (peak_rss_MB, VmHWM reset after
// the files are opened); run one size per process to compare the peaks:
//
//     bench_operations_editor --benchmark_filter=/200000
#include "BenchSupport.h"
#include "content/SubjectOperations.h"
#include "platform/Database.h"
#include "platform/QueryModel.h"
#include "store/Schema.h"
#include "store/Tables.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fstream>
#include <string>

using namespace qvrs;
using bench::kConnect;
using bench::kPassword;
using bench::peakRssMb;
using bench::resetPeakRss;

namespace {

constexpr qint32 kSubject = 3;
constexpr int kScreenRows = 25;  // rows a grid shows at once

DeclarationKey theReturn()
{
    return bench::benchReturn(1);
}

QString benchDir()
{
    return bench::benchDir(QStringLiteral("qvrs-bench-operations"));
}

QString referencePath()
{
    const QString path = benchDir() + QStringLiteral("/Kv010000.mdb");
    if (QFileInfo::exists(path))
        return path;
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    {
        auto db = Database::create(building, kConnect);
        db->execute(QStringLiteral("CREATE TABLE OPERACIONES_ANUAL_DESCRIPCION (codigo_operacion SMALLINT NOT NULL "
                                   "PRIMARY KEY, Descripcion VARCHAR(100) NOT NULL)"));
        const char *const types[] = {"Importación de bienes",
                                     "Exportación de bienes",
                                     "Prestación de servicios",
                                     "Servicios recibidos",
                                     "Intereses, préstamos y otras operaciones financieras",
                                     "Regalías y transferencia de tecnología",
                                     "Otras operaciones"};
        for (int i = 0; i < 7; ++i)
            db->execute(QStringLiteral("insert into OPERACIONES_ANUAL_DESCRIPCION values (?, ?)"),
                        {i + 1, QString::fromUtf8(types[i])});
    }
    QFile::rename(building, path);
    return path;
}

// The subject's operations of every type, as the import stores them, and a
// few of other subjects and returns around them.
void buildOwn(const QString &path, int rows)
{
    const QString reference = referencePath();
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    {
        auto db = Database::create(building, kConnect);
        db->execute(tableDefinition(QStringLiteral("Operaciones")));
        db->setLink(QStringLiteral("OPERACIONES_ANUAL_DESCRIPCION"), QStringLiteral("OPERACIONES_ANUAL_DESCRIPCION"),
                    reference);
        RecordInserter<OperationRecord> insert = OperationsTable(*db).inserter();
        static const char *const countries[] = {"55000002126", "55000000184", "55000004137", "55000003065"};
        Transaction tx(*db);
        const DeclarationKey k = theReturn();
        auto add = [&](const DeclarationKey &key, qint32 subject, qint32 id, int code) {
            OperationRecord o;
            o.key = key;
            o.codSociedad = subject;
            o.id = id;
            o.codOperacion = qint16(code);
            o.denominacion = QStringLiteral("PAIS %1").arg(id % 50);
            o.domicilio = QStringLiteral("CALLE %1 N° %2").arg(id % 997).arg(100 + id % 5000);
            o.pais = QString::fromLatin1(countries[id % 4]);
            o.fecha = QDate(2024, 1 + id % 6, 1 + id % 28);
            if (code == 1 || code == 2) {
                (code == 1 ? o.sujetoEmisor : o.sujetoReceptor) = QStringLiteral("PROVEEDOR %1").arg(id % 300);
                o.permisoDespacho = QStringLiteral("24001IC04%1A").arg(id % 1000000, 6, 10, QLatin1Char('0'));
                o.partidaArancelaria = QStringLiteral("%1.%2.00").arg(8400 + id % 100).arg(10 + id % 80);
                o.paisOrigenDestino = QString::fromLatin1(countries[(id + 1) % 4]);
                o.unidad = QStringLiteral("01");
                o.cantUnidades = Money::fromScaled(qint64(1 + id % 5000) * 10000);
                o.fobUnitario = 0.5 + (id % 100000) / 7.0;
            } else {
                o.sujetoEmisor = QStringLiteral("PRESTADOR %1").arg(id % 50);
            }
            o.cuitAce = QStringLiteral(" ");
            o.valorAporte = Money();
            o.montoFobTotal = Money::fromScaled(qint64(id) * 12347 % 99999999999LL + 1);
            insert.insert(o);
        };
        for (int i = 1; i <= rows; ++i)
            add(k, kSubject, i, 1 + (i * 7) % 9 % 7);
        for (int s : {1, 2, 4})
            for (int i = 1; i <= 100; ++i)
                add(k, s, rows + s * 1000 + i, 1 + i % 7);
        DeclarationKey other = k;
        other.mes = 5;
        for (int i = 1; i <= 100; ++i)
            add(other, kSubject, rows + 10000 + i, 1 + i % 7);
        tx.commit();
    }
    QFile::rename(building, path);
}

QString ownFor(int rows)
{
    const QString path = benchDir() + QStringLiteral("/QVRS-%1.mdb").arg(rows);
    if (!QFileInfo::exists(path))
        buildOwn(path, rows);
    return path;
}

// The SQL the editor's data runs, as the lazy model and SubjectOperations write it.
struct EditorSql {
    QByteArray count, page, sums;
    Params listParams;
};

EditorSql editorSql()
{
    EditorSql s;
    s.count = (QStringLiteral("SELECT count(*) ") + SubjectOperations::listFrom()).toUtf8();
    s.page = (QStringLiteral("SELECT ") + SubjectOperations::listSelect() + u' ' + SubjectOperations::listFrom()
              + QStringLiteral(" ORDER BY \"COD_sociedad\", \"ID\" LIMIT ? OFFSET ?"))
                 .toUtf8();
    s.sums = (QStringLiteral("select sum(case when \"COD_OPERACION\" = 1 then \"Monto_FOB_Total\" end), "
                             "sum(case when \"COD_OPERACION\" = 2 then \"Monto_FOB_Total\" end), "
                             "sum(case when \"COD_OPERACION\" not in (1, 2) then \"Monto_FOB_Total\" end) "
                             "from \"Operaciones\" where ")
              + DeclarationCriteria(theReturn()).text + QStringLiteral(" and \"COD_sociedad\" = ?"))
                 .toUtf8();
    s.listParams = SubjectOperations::listParams(theReturn(), kSubject);
    return s;
}

void report(benchmark::State &state, qint64 listed, qint64 checksum)
{
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["rows_listed"] = double(listed);
    benchmark::DoNotOptimize(checksum);
}

// Through the program's classes: the lazy model counts and reads its first
// page, the subject's data gives the three sums.
void BM_EditorData(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto db = Database::open(ownFor(rows), kConnect);
    SubjectOperations ops(*db, nullptr, theReturn(), kSubject);
    resetPeakRss();
    qint64 listed = 0, checksum = 0;
    for (auto _ : state) {
        QueryModel model;
        model.setQuery(db.get(), ops.listFrom(), ops.listParams(), SubjectOperations::listKeyColumns(),
                       SubjectOperations::listSelect());
        model.setColumns({{QStringLiteral("Operación"), SubjectOperations::kColumnaDescripcion, {}},
                          {QStringLiteral("Código"), SubjectOperations::kColumnaCodigo, {}}});
        model.refresh();
        listed = model.rowCount();
        for (int r = 0; r < kScreenRows; ++r)
            checksum += model.data(model.index(r, 0)).toString().size() + model.rowAt(r).value(1).toLongLong();
        const FrameSums sums = ops.sumas();
        checksum += sums.importacion.scaled() + sums.exportacion.scaled() + sums.general.scaled();
    }
    if (listed != rows)
        state.SkipWithError("the list does not hold the subject's operations");
    report(state, listed, checksum);
}
BENCHMARK(BM_EditorData)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same statements through the C API: prepared, bound, stepped and finalised each time, as the adapter does.
void bindList(sqlite3_stmt *st, const Params &params, const QByteArray &cuit)
{
    sqlite3_bind_text(st, 1, cuit.constData(), int(cuit.size()), SQLITE_TRANSIENT);
    for (int i = 1; i < params.size(); ++i)
        sqlite3_bind_int64(st, i + 1, params[i].toLongLong());
}

// Prepares, binds the list's values, steps once and adds up the row's integers.
qint64 stepRow(sqlite3 *db, const QByteArray &sql, const Params &params, const QByteArray &cuit, int columns)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    bindList(st, params, cuit);
    qint64 v = 0;
    if (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c)
            v += sqlite3_column_int64(st, c);
    sqlite3_finalize(st);
    return v;
}

void BM_BareSqlcipher(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = ownFor(rows);
    const EditorSql sql = editorSql();
    const QByteArray cuit = theReturn().cuit.toUtf8();
    const QByteArray pw = kPassword.toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_key(db, pw.constData(), int(pw.size()));
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(referencePath()) + "' AS ref KEY '" + pw + "'";
    if (sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    resetPeakRss();
    qint64 listed = 0, checksum = 0;
    const Params &p = sql.listParams;
    for (auto _ : state) {
        listed = stepRow(db, sql.count, p, cuit, 1);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.page.constData(), int(sql.page.size()), &st, nullptr);
        bindList(st, p, cuit);
        sqlite3_bind_int64(st, int(p.size() + 1), QueryModel::kPageSize);
        sqlite3_bind_int64(st, int(p.size() + 2), 0);
        int fetched = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Every column of the page, as the model keeps it.
            for (int c = 0; c < 4; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    checksum += sqlite3_column_bytes(st, c) + sqlite3_column_text(st, c)[0];
                else
                    checksum += sqlite3_column_int64(st, c);
            }
            ++fetched;
        }
        sqlite3_finalize(st);
        // The model keeps the whole page while the screen shows part of it.
        checksum += fetched;
        // The three sums in one pass.
        checksum += stepRow(db, sql.sums, p, cuit, 3);
    }
    sqlite3_close(db);
    if (listed != rows)
        state.SkipWithError("the list does not hold the subject's operations");
    report(state, listed, checksum);
}
BENCHMARK(BM_BareSqlcipher)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
