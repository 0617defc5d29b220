// Writing the presentation file of a large return: the generator
// (escribirArchivoPresentacion: the header row, the two sums of record 01,
// then every subject, linkage, the questionnaire and every operation, each
// formatted and written as it is read) next to the same SQL statements run
// bare through the SQLCipher C API, reading every column of every row. The
// ratio of the two is the cost of the records and the writing. The packing
// of the resulting file is measured apart.
//
// The files (a return of 20,000 and of 200,000 operations, 500 per foreign
// subject) are built once into $QVRS_BENCH_DIR (default:
// <temp>/qvrs-bench-generation) and kept for later runs. peak_rss_MB is the
// process's peak resident memory while the benchmark runs (VmHWM, reset after
// the file is built and opened); run one size per process to compare:
//
//     bench_generation --benchmark_filter='/20000$'
//     bench_generation --benchmark_filter='/200000$'
#include "BenchSupport.h"
#include "platform/Database.h"
#include "presentation/Packing.h"
#include "presentation/PresentationFile.h"
#include "store/Schema.h"
#include "store/Tables.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <string>

using namespace qvrs;
using bench::kConnect;
using bench::kPassword;
using bench::peakRssMb;
using bench::resetPeakRss;

namespace {

// Each foreign subject gets 500 operations, and the subject count below is derived from it.
constexpr int kPerSubject = 500;

DeclarationKey theReturn()
{
    return bench::benchReturn(2);
}

QString benchDir()
{
    return bench::benchDir(QStringLiteral("qvrs-bench-generation"));
}

// A complete return as the editors and the import leave it: every column
// that the file needs holds a value, texts of every length with accents,
// every kind of operation, Null where an amount or a contribution date may be
// empty. A few rows of another month around it.
void buildFile(const QString &path, int operations)
{
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    {
        auto db = Database::create(building, kConnect);
        // Every data table is created, since the generator reads the declaration, subjects,
        // linkages, questionnaire and operations.
        for (const QString &t : dataTableNames())
            db->execute(tableDefinition(t));
        const DeclarationKey k = theReturn();
        Transaction tx(*db);
        DeclarationRecord d;
        d.key = k;
        d.mesCierre = 12;
        d.actividad = 461019;
        d.hora = QTime(9, 47, 30);
        d.sinMovim = false;
        DeclarationsTable(*db).insert(d);
        QuestionnaireRecord q;
        q.key = k;
        // Every third answer true: answers 0, 3, 6 and so on, the others false.
        for (size_t i = 0; i < q.answers.size(); ++i)
            q.answers[i] = i % 3 == 0;
        QuestionnaireTable(*db).insert(q);

        static const char *const names[] = {"ACME TRADING LLC",    "COMPAÑÍA DEL SUR S.A.",
                                            "NORDIC PARTS AB",     "SHANGHAI ELECTRONICS CO LTD",
                                            "MÜLLER & SÖHNE GMBH", "EXPORTADORA ANDINA SPA"};
        static const char *const countries[] = {"55000002126", "55000000184", "55000004137", "55000003065"};
        static const char *const units[] = {"01", "07", "10", "21"};
        // Rounded up: 20,000 operations give 40 subjects, 20,001 give 41, so the last operation's
        // COD_sociedad, 1 + (operations - 1) / 500, always has a subject.
        const int subjects = (operations + kPerSubject - 1) / kPerSubject;
        RecordInserter<SubjectRecord> subject = SubjectsTable(*db).inserter();
        for (int s = 1; s <= subjects; ++s) {
            SubjectRecord r;
            r.key = k;
            r.codSociedad = s;
            r.cuitExt = 55000000000.0 + s;
            // The X padding runs from 0 to 39 characters, so the identification varies in length
            // from subject to subject.
            r.identificacion = QStringLiteral("ID-%1-%2").arg(s).arg(QString(s % 40, u'X'));
            r.denominacion = QStringLiteral("%1 N° %2").arg(QString::fromUtf8(names[s % 6])).arg(s);
            r.nacionalidad = qint16(200 + s % 100);
            r.domicilio = QStringLiteral("AVENIDA DEL LIBERTADOR GENERAL SAN MARTÍN %1, PISO %2").arg(s).arg(s % 30);
            r.caracterSujetoExterior = qint16(1 + s % 3);
            r.domicilioPais = qint16(200 + s % 50);
            r.paraisosFiscales = s % 7 == 0;
            r.independiente = false;
            subject.insert(r);
            LinkageRecord l;
            l.key = k;
            l.codSociedad = s;
            l.codVinculacion = qint16(1 + s % 4);
            l.forma = qint16(s % 3);
            // Participation cycles through 100 divided by 1 to 7: subject 1 gets 50, subject 6
            // gets 100 / 7.
            l.participacion = 100.0 / (1 + s % 7);
            // One linkage per subject, with the same COD_sociedad as the subject row.
            LinkagesTable(*db).insert(l);
        }
        RecordInserter<OperationRecord> insert = OperationsTable(*db).inserter();
        for (int i = 0; i < operations; ++i) {
            OperationRecord o;
            o.key = k;
            o.codSociedad = 1 + i / kPerSubject;
            o.id = i + 1;
            const int code = 1 + (i * 7) % 9;
            o.codOperacion = qint16(code);
            const QString name = QString::fromUtf8(names[i % 6]);
            // Code 2 swaps the sides: the demo exporter is then the issuer and the foreign name
            // the receiver; every other code has the foreign name as issuer.
            o.sujetoEmisor = code == 2 ? QStringLiteral("QUENVAR DEMO EXPORTADORA S.A.") : name + QString::number(i);
            o.sujetoReceptor = code == 2 ? name + QString::number(i) : QStringLiteral("QUENVAR DEMO EXPORTADORA S.A.");
            o.denominacion = name;
            o.domicilio = QStringLiteral("CALLE %1 N° %2, PISO %3").arg(i % 997).arg(100 + i % 5000).arg(i % 30);
            o.pais = QString::fromLatin1(countries[i % 4]);
            o.fecha = QDate(2024, 6, 1 + i % 30);
            if (code == 1 || code == 2) {
                o.permisoDespacho = QStringLiteral("24%1IC04%2A")
                                        .arg(i % 1000, 3, 10, QLatin1Char('0'))
                                        .arg(i % 1000000, 6, 10, QLatin1Char('0'));
                o.partidaArancelaria =
                    QStringLiteral("%1.%2.00.%3A").arg(8400 + i % 100).arg(10 + i % 80).arg(100 + i % 800);
                o.paisOrigenDestino = QString::fromLatin1(countries[(i + 1) % 4]);
                o.paisProcedencia = QString::fromLatin1(countries[(i + 2) % 4]);
                o.unidad = QString::fromLatin1(units[i % 4]);
                o.cantUnidades = Money::fromScaled(qint64(1 + i % 5000) * 10000);
                o.fobUnitario = 0.5 + (i % 100000) / 7.0;
            } else {
                // Empty strings rather than Null for the customs texts, so the columns the file
                // needs hold a value, while the two numbers stay Null.
                o.permisoDespacho = o.partidaArancelaria = o.paisOrigenDestino = o.paisProcedencia = o.unidad =
                    QString();
                o.cantUnidades = std::nullopt;
                o.fobUnitario = std::nullopt;
            }
            o.montoFobTotal = Money::fromScaled(qint64(i) * 12347 % 99999999999LL + 1);
            // Only code 9 carries a contribution; other codes leave its amount and date unset, the
            // Null the file must accept.
            if (code == 9) {
                o.cuitAce = QStringLiteral("30712345671");
                o.valorAporte = Money::fromScaled(qint64(i) * 1000);
                o.fechaAporte = QDate(2024, 6, 1 + i % 28);
            } else {
                o.cuitAce = QString();
            }
            insert.insert(o);
        }
        // Other months of the taxpayer.
        for (int m = 1; m <= 3; ++m) {
            OperationRecord o;
            o.key = k;
            o.key.mes = m;
            o.codSociedad = 1;
            o.id = operations + m;
            o.denominacion = o.domicilio = o.pais = QStringLiteral("X");
            o.fecha = QDate(2024, m, 1);
            insert.insert(o);
        }
        tx.commit();
    }
    QFile::rename(building, path);
}

QString fileFor(int operations)
{
    const QString path = benchDir() + QStringLiteral("/declaracion-%1.mdb").arg(operations);
    if (!QFileInfo::exists(path))
        buildFile(path, operations);
    return path;
}

// The statements the generator runs, in its order, with their values.
std::vector<Criteria> generatorStatements()
{
    // All seven statements share this filter and so the same bound values.
    const Criteria c = DeclarationCriteria(theReturn());
    auto select = [&](const QString &table, const QString &orderBy) {
        QStringList cols;
        for (const QString &name : dataTable(table).columnNames())
            cols << u'"' + name + u'"';
        Criteria s = c;
        // Columns, table name, where text and order; orderBy starts with a space or is empty, so
        // it can be pasted straight after the where text.
        s.text = QStringLiteral("select %1 from \"%2\" where %3%4")
                     .arg(cols.join(QStringLiteral(", ")), dataTable(table).name, c.text, orderBy);
        return s;
    };
    Criteria total = c, others = c;
    // The two sums of record 01: all operations, and those other than codes 1 and 2.
    total.text = QStringLiteral("select sum(\"Monto_FOB_Total\") from \"Operaciones\" where ") + c.text;
    others.text = QStringLiteral("select sum(\"Monto_FOB_Total\") from \"Operaciones\" where ") + c.text
                  + QStringLiteral(" and \"COD_OPERACION\" not in (1, 2)");
    // Seven statements, one row each for the two sums, in the order the generator runs them.
    return {select(QStringLiteral("DDJJ"), QString()),
            total,
            others,
            select(QStringLiteral("SOCIEDADES_EXTRANJERAS"), QStringLiteral(" order by \"CODSOCIEDAD\"")),
            select(QStringLiteral("FORMAS_VINCULACION"), QStringLiteral(" order by \"COD_sociedad\"")),
            select(QStringLiteral("CUESTIONARIO"), QString()),
            select(QStringLiteral("Operaciones"), QStringLiteral(" order by \"COD_sociedad\", \"ID\""))};
}

void report(benchmark::State &state, qint64 rows, qint64 bytes)
{
    state.counters["peak_rss_MB"] = peakRssMb();
    // Rows per pass, as the totals add up over the iterations.
    state.counters["rows"] = double(rows) / double(state.iterations());
    // file_MB is only reported when bytes were counted; the bare loop and the record count pass 0.
    if (bytes > 0)
        state.counters["file_MB"] = double(bytes) / double(state.iterations()) / 1e6;
    state.SetItemsProcessed(rows);
}

void BM_BareSqlcipher(benchmark::State &state)
{
    const QString path = fileFor(int(state.range(0)));
    const std::vector<Criteria> statements = generatorStatements();
    const QByteArray pw = kPassword.toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_key(db, pw.constData(), int(pw.size()));
    // Every statement is prepared once before the timed loop, so preparing is not measured.
    std::vector<sqlite3_stmt *> prepared;
    for (const Criteria &s : statements) {
        const QByteArray sql = s.text.toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_close(db);
            return;
        }
        prepared.push_back(st);
    }
    // The taxpayer of the first statement, bound as text to every statement since all share one
    // filter.
    const QByteArray cuit = statements[0].values[0].toString().toUtf8();
    resetPeakRss();
    qint64 rowsRead = 0;
    for (auto _ : state) {
        qint64 ints = 0, bytes = 0, nulls = 0;
        double reals = 0;
        for (size_t k = 0; k < prepared.size(); ++k) {
            sqlite3_stmt *st = prepared[k];
            sqlite3_reset(st);
            // Each statement is reset and rebound in every pass, as the generator runs each of
            // them every time.
            sqlite3_bind_text(st, 1, cuit.constData(), int(cuit.size()), SQLITE_TRANSIENT);
            for (int i = 1; i < statements[k].values.size(); ++i)
                sqlite3_bind_int64(st, i + 1, statements[k].values[i].toLongLong());
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < n; ++c) {
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                        ints += sqlite3_column_int64(st, c);
                        break;
                    case SQLITE_FLOAT:
                        reals += sqlite3_column_double(st, c);
                        break;
                    case SQLITE_TEXT: {
                        const unsigned char *t = sqlite3_column_text(st, c);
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
                // rowsRead also counts the one row of each sum statement.
                ++rowsRead;
            }
        }
        benchmark::DoNotOptimize(ints);
        benchmark::DoNotOptimize(reals);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(nulls);
    }
    for (sqlite3_stmt *st : prepared)
        sqlite3_finalize(st);
    sqlite3_close(db);
    report(state, rowsRead, 0);
}
BENCHMARK(BM_BareSqlcipher)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(3);

// The generator: every record formatted, encoded and written, the file put in place.
void BM_GenerateDat(benchmark::State &state)
{
    const QString path = fileFor(int(state.range(0)));
    auto db = Database::open(path, kConnect);
    QTemporaryDir out;
    // The same output path in every iteration, so each pass writes the file afresh and its size is
    // read back below.
    const QString dat = out.filePath(QStringLiteral("703021F2665.dat"));
    const DeclarationKey k = theReturn();
    resetPeakRss();
    qint64 records = 0, bytes = 0;
    for (auto _ : state) {
        const PresentationResult r = escribirArchivoPresentacion(*db, k, dat);
        if (!r.ok) {
            // A failed generation skips the benchmark with the generator's own message and leaves
            // the loop.
            state.SkipWithError(r.message.toUtf8().constData());
            return;
        }
        // Every line written except the header row, so records counts the records proper.
        records += r.lines - 1;
        // The size is read after each write; report divides the total by the iterations for
        // file_MB.
        bytes += QFileInfo(dat).size();
    }
    report(state, records, bytes);
}
BENCHMARK(BM_GenerateDat)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(3);

// What the wait window adds before writing: the records to count against.
void BM_CountRecords(benchmark::State &state)
{
    const QString path = fileFor(int(state.range(0)));
    auto db = Database::open(path, kConnect);
    const DeclarationKey k = theReturn();
    qint64 n = 0;
    // No peak reset here, so peak_rss_MB also holds the building and opening of the file.
    for (auto _ : state)
        n += contarRegistros(*db, k);
    report(state, n, 0);
}
// MinTime(1): at least one second per size.
BENCHMARK(BM_CountRecords)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(1);

// Packing the finished file (the volume line and the records) into the archive.
void BM_PackDat(benchmark::State &state)
{
    const QString path = fileFor(int(state.range(0)));
    QTemporaryDir out;
    const QString text = out.filePath(QStringLiteral("records.txt"));
    // The records are written once, outside the timed loop; the database scope closes before the
    // packing starts.
    PresentationResult r;
    {
        auto db = Database::open(path, kConnect);
        r = escribirArchivoPresentacion(*db, theReturn(), text);
    }
    if (!r.ok) {
        state.SkipWithError(r.message.toUtf8().constData());
        return;
    }
    const QString dat = out.filePath(QStringLiteral("703021F2665.dat"));
    {
        // Inner scope so both files are closed, and the volume line and records written out,
        // before pakwin reads dat.
        QFile in(text), f(dat);
        in.open(QIODevice::ReadOnly);
        f.open(QIODevice::WriteOnly);
        // The volume line first, numbered 1 of 1 with the generator's line count, then the records
        // exactly as written.
        f.write(ArmarLineaVolumen(1, 1, r.lines).text.toLatin1() + '\n');
        f.write(in.readAll());
    }
    resetPeakRss();
    qint64 bytes = 0;
    for (auto _ : state) {
        QString packed;
        // pakwin writes the archive's path into packed; any result other than PakWinOk skips the
        // benchmark.
        if (pakwin(dat, &packed) != PakWinOk) {
            state.SkipWithError("packing failed");
            return;
        }
        bytes += QFileInfo(dat).size();
        // Overwritten in every iteration, so the counter shows the archive size of the last pass.
        state.counters["archive_MB"] = double(QFileInfo(packed).size()) / 1e6;
    }
    // Reports the lines of the packed file per pass and, through bytes, the size of the input
    // file.
    report(state, r.lines, bytes);
}
BENCHMARK(BM_PackDat)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
