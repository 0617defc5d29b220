// The import of a large operations file with every check (standard format 3:
// all eighteen fields imported, line length, types, amounts, dates, the
// conversions to exact money), set against a bare prepared-statement insert of
// the same rows into the same encrypted table. Reports both times, their ratio
// and the peak resident memory (it must not grow with the file).
//
//   build/bench/bench_import                          1,000,000 lines (484 MB)
//   QVRS_BENCH_LINES=100000 build/bench/bench_import  fewer
//
// Run it on a Release build: cmake -DCMAKE_BUILD_TYPE=Release.
#include "platform/Database.h"
#include "platform/Messages.h"
#include "store/ReferenceData.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "transfer/TextImport.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace qvrs;

namespace {

// The same CUIT goes into the DDJJ row, the subject row and the first bound value of the bare
// insert, so both runs write rows under one declaration key.
const QString kCuit = QStringLiteral("20-12345678-6");

// ru_maxrss is the process's high-water resident size, in kilobytes on Linux; it never falls, so
// later readings minus an earlier one give only the growth since then.
qint64 peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Counts user plus system CPU time of the whole process; callers subtract two readings to get the
// time spent between them.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

qint64 lineCount()
{
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so zero and
    // negative values fall back to one million lines.
    const qint64 n = qEnvironmentVariableIntValue("QVRS_BENCH_LINES");
    return n > 0 ? n : 1000000;
}

QString password()
{
    const QString pw = qEnvironmentVariable("QVRS_DB_PASSWORD");
    return pw.isEmpty() ? QStringLiteral("benchmark") : pw;
}

// The values of row i, as the file writes them and as the bare insert binds them.
struct Values {
    int code;
    QByteArray emisor, domicilio, fecha, cant, fob, monto, valor;
    QDate date;
    qint64 cantScaled, montoScaled, valorScaled;
    double fobValue;
};

// Row i is fully determined by i. For example, i=1234 gives date 03/11/2024 (month 1+1234%12=11,
// day 1+1234%28=3) and cant "238,34" with cantScaled 2383400. It also gives monto "1.001.234,89"
// with montoScaled 10012348900. The scaled amounts carry four implied decimals.
Values valuesOf(qint64 i)
{
    Values v;
    v.code = 1;
    // emisor and domicilio hold non-ASCII bytes, which paramsOf reads back as Latin-1.
    v.emisor = "Proveedor del exterior n\xfamero " + QByteArray::number(i);
    v.domicilio = "Calle " + QByteArray::number(i % 9000) + ", Berl\xedn";
    v.date = QDate(2024, 1 + int(i % 12), 1 + int(i % 28));
    v.fecha = v.date.toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
    v.cantScaled = (1 + i % 997) * 10000 + (i % 100) * 100;
    v.cant = QByteArray::number(1 + i % 997) + "," + QByteArray::number(i % 100).rightJustified(2, '0');
    v.fob = QByteArray::number(i % 1000) + ",125";
    v.fobValue = double(i % 1000) + 0.125;
    // whole stays within 1,000,000..9,999,999, so monto always has two thousands separators and at
    // most 12 characters. That fits its 15-wide field.
    const qint64 whole = 1000000 + i % 9000000;
    v.monto = QByteArray::number(whole / 1000000) + "." + QByteArray::number(whole / 1000 % 1000).rightJustified(3, '0')
              + "." + QByteArray::number(whole % 1000).rightJustified(3, '0') + ",89";
    v.montoScaled = whole * 10000 + 8900;
    v.valor = QByteArray::number(i % 5000) + ",50";
    v.valorScaled = (i % 5000) * 10000 + 5000;
    return v;
}

QByteArray field(const QByteArray &value, int width, bool right = false)
{
    // The third argument truncates a value longer than width, so the field is always exactly width
    // bytes. right pads on the left.
    return right ? value.rightJustified(width, ' ', true) : value.leftJustified(width, ' ', true);
}

QByteArray lineOf(const Values &v)
{
    // The fixed widths add up to 482 bytes, plus CRLF gives 484. Pieces appended without field()
    // must already have their exact width; fecha is always 10 bytes as dd/MM/yyyy.
    QByteArray l;
    l.reserve(484);
    l += field("1", 6, true);
    l += field(QByteArray::number(v.code), 2, true);
    l += field(v.emisor, 80);
    l += field("", 80);
    l += field("ALEMANIA, REP. FED.", 80);
    l += field(v.domicilio, 80);
    l += "55000004382";
    l += v.fecha;
    l += "24001IC04000123A";
    l += field("8471.30.12.000A", 20);
    l += "55000004382";
    l += "55000000050";
    l += "07";
    l += field(v.cant, 16, true);
    l += field(v.fob, 16, true);
    l += field(v.monto, 15, true);
    l += "30500010912";
    l += field(v.valor, 15, true);
    l += "\r\n";
    return l;
}

// The same row bound as the import's insert binds it (values as the file cuts them).
Params paramsOf(const Values &v, qint64 id)
{
    // The text columns keep the trailing spaces of their fixed widths, as they appear in the line,
    // so both runs store values of equal length.
    const auto pad = [](const QByteArray &b, int w) { return QString::fromLatin1(field(b, w)); };
    // The values follow the column order of dataTable("Operaciones"), because the bare insert
    // names its columns in that order. The key (2024, 3, 0, 3, 1, 0) and subject 1 match the rows
    // freshOwn inserts. fob is bound as a double, the other amounts as Money, and the last column
    // as NULL.
    return {kCuit,
            2024,
            3,
            0,
            3,
            1,
            0,
            1,
            int(id),
            v.code,
            pad(v.emisor, 80),
            pad("", 80),
            pad("ALEMANIA, REP. FED.", 80),
            pad(v.domicilio, 80),
            QStringLiteral("55000004382"),
            v.date,
            QStringLiteral("24001IC04000123A"),
            pad("8471.30.12.000A", 20),
            QStringLiteral("55000004382"),
            QStringLiteral("55000000050"),
            QStringLiteral("07"),
            QVariant::fromValue(Money::fromScaled(v.cantScaled)),
            v.fobValue,
            QVariant::fromValue(Money::fromScaled(v.montoScaled)),
            QStringLiteral("30500010912"),
            QVariant::fromValue(Money::fromScaled(v.valorScaled)),
            QVariant()};
}

// The temporary directory, with the program files and the input file, is removed when World is
// destroyed. All of it is built before any timing starts.
struct World {
    QTemporaryDir dir;
    QString program, own, input;

    World()
    {
        program = dir.path() + QStringLiteral("/prog");
        layOutInstallation(QStringLiteral(QVRS_DATA_DIR), program, password());
        own = program + QStringLiteral("/QVRS.mdb");
        input = dir.path() + QStringLiteral("/operaciones.txt");
        QFile f(input);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk;
        // Once the buffer passes 4 MiB (1<<22 bytes) it is written and cleared, so generating the
        // file does not hold the whole file in memory.
        for (qint64 i = 1; i <= lineCount(); ++i) {
            chunk += lineOf(valuesOf(i));
            if (chunk.size() > (1 << 22)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        // Writes the remainder of the last, partial buffer.
        f.write(chunk);
    }

    // A fresh program database with the declaration of kind 3 and its subject 1.
    std::unique_ptr<Database> freshOwn()
    {
        // Removing the file first gives each run an empty Operaciones table with only the two
        // parent rows below.
        QFile::remove(own);
        createOwnDatabaseAt(own, program + QStringLiteral("/Kv010000.mdb"), QStringLiteral(";PWD=") + password());
        auto db = Database::open(own, QStringLiteral(";PWD=") + password());
        db->execute(QStringLiteral("insert into DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) values "
                                   "(?, 2024, 3, 0, 3, 1, 0)"),
                    {kCuit});
        db->execute(QStringLiteral("insert into SOCIEDADES_EXTRANJERAS (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, "
                                   "IRREGULAR, CODSOCIEDAD, cuitExt, identificacion, denominacion, nacionalidad, "
                                   "domicilio, caracter_sujeto_exterior, domicilio_pais) values "
                                   "(?, 2024, 3, 0, 3, 1, 0, 1, 55000004382, 'ID', 'S', 438, 'C', 0, 438)"),
                    {kCuit});
        return db;
    }
};

void BM_ImportVersusBareInsert(benchmark::State &state)
{
    World world;
    MessageSink quiet;
    const qint64 lines = lineCount();
    // World is built before this reading, so the 4 MB generation buffer and the input file's
    // writing count in the baseline, not in the import's growth.
    const qint64 rssBefore = peakRssKb();
    double importSeconds = 0, bareSeconds = 0, importCpu = 0, bareCpu = 0;
    qint64 rssAfterImport = 0;
    for (auto _ : state) {
        {
            auto db = world.freshOwn();
            ImportRequest r;
            r.formatId = 3;
            r.tableType = 3;
            r.key.cuit = kCuit;
            r.key.periodo = 2024;
            r.key.mes = 3;
            r.key.dj = 3;
            r.codSociedad = 1;
            r.filePath = world.input;
            r.errorLogPath = world.dir.path() + QStringLiteral("/errores.log");
            QElapsedTimer t;
            t.start();
            const double cpu = cpuSeconds();
            const ImportResult result = TextImport(*db, r).run();
            importSeconds = double(t.nsecsElapsed()) / 1e9;
            importCpu = cpuSeconds() - cpu;
            rssAfterImport = peakRssKb();
            // A partial import would make the comparison meaningless, so the benchmark skips here,
            // before the bare insert.
            if (result.stored != lines || result.rejected != 0) {
                state.SkipWithError("the import did not store every line");
                return;
            }
        }
        {
            auto db = world.freshOwn();
            const TableDef &t = dataTable(QStringLiteral("Operaciones"));
            QStringList marks;
            // One placeholder per column, matching columnNames().
            for (size_t i = 0; i < t.columns.size(); ++i)
                marks << QStringLiteral("?");
            // Only the inserts are timed: the rows are made ready beforehand, a
            // chunk at a time (all of them would not fit in memory).
            constexpr qint64 kChunk = 10000;
            std::vector<Params> rows;
            rows.reserve(kChunk);
            QElapsedTimer timer;
            qint64 elapsed = 0;
            timer.start();
            // A single transaction covers every insert. Its commit is timed below, so
            // bare_insert_s includes writing all pages out.
            Transaction tx(*db);
            Statement insert = db->prepare(QStringLiteral("insert into Operaciones (%1) values (%2)")
                                               .arg(t.columnNames().join(u','), marks.join(u',')));
            // Preparing the statement counts in the bare time, as opening the file counts in the
            // import's.
            elapsed += timer.nsecsElapsed();
            for (qint64 first = 1; first <= lines; first += kChunk) {
                rows.clear();
                // The bound i <= lines handles the last partial chunk. With 25000 lines, the
                // chunks are 1..10000, 10001..20000 and 20001..25000.
                for (qint64 i = first; i < first + kChunk && i <= lines; ++i)
                    rows.push_back(paramsOf(valuesOf(i), i));
                timer.restart();
                const double cpu = cpuSeconds();
                for (const Params &p : rows)
                    insert.execute(p);
                bareCpu += cpuSeconds() - cpu;
                elapsed += timer.nsecsElapsed();
            }
            timer.restart();
            const double cpu = cpuSeconds();
            tx.commit();
            bareCpu += cpuSeconds() - cpu;
            elapsed += timer.nsecsElapsed();
            bareSeconds = double(elapsed) / 1e9;
        }
    }
    state.counters["lines"] = double(lines);
    state.counters["import_s"] = importSeconds;
    state.counters["bare_insert_s"] = bareSeconds;
    // A ratio of 2.0 means the checked import took twice the wall time of the bare inserts of the
    // same rows.
    state.counters["ratio"] = importSeconds / bareSeconds;
    state.counters["import_cpu_s"] = importCpu;
    state.counters["bare_insert_cpu_s"] = bareCpu;
    state.counters["cpu_ratio"] = importCpu / bareCpu;
    state.counters["import_lines_per_s"] = double(lines) / importSeconds;
    state.counters["peak_rss_MB"] = double(rssAfterImport) / 1024.0;
    // The growth is measured from the reading taken after the file was written, so it shows the
    // memory the import itself added.
    state.counters["rss_growth_in_import_MB"] = double(rssAfterImport - rssBefore) / 1024.0;
}
// Only one iteration runs, so each counter holds the value of that single pass; the times are
// reported in seconds.
BENCHMARK(BM_ImportVersusBareInsert)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
