// Reading and checking an import file of operations (standard format 2, lines of
// 482 characters) without the database: the part of an import whose time and
// memory grow with the file. Reports lines per second and how much the peak
// resident memory grew while reading (it must stay flat).
#include "transfer/ImportLayout.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <map>
#include <memory>

using namespace qvrs;

namespace {

// Importacion_Campos of table type 2 and the positions of format 2.
const std::vector<FieldRow> kFields = {
    {21, "Codigo_Sociedad", 6, 4},
    {22, "COD_OPERACION", 2, 4},
    {23, "Sujeto_Emisor", 80, 2},
    {24, "Sujeto_Receptor", 80, 2},
    {25, "Denominacion", 80, 2},
    {26, "Domicilio", 80, 2},
    {27, "Pais", 11, 2},
    {28, "Fecha", 10, 3},
    {29, "Permiso_Despacho", 16, 2},
    {30, "Partida_Arancelaria", 20, 2},
    {31, "Pais_Origen_Destino", 11, 2},
    {32, "Pais_Procedencia", 11, 2},
    {33, "Unidad", 2, 2},
    {34, "Cant_Unidades", 16, 4},
    {35, "FOB_Unitario", 16, 4},
    {36, "Monto_FOB_Total", 15, 4},
    {37, "Cuit_ACE", 11, 2},
    {38, "Valor_Aporte", 15, 4},
};
const std::vector<PositionRow> kPositions = {
    {21, 1, 6, true},     {22, 7, 8, true},     {23, 9, 88, true},    {24, 89, 168, true},  {25, 169, 248, true},
    {26, 249, 328, true}, {27, 329, 339, true}, {28, 340, 349, true}, {29, 350, 365, true}, {30, 366, 385, true},
    {31, 386, 396, true}, {32, 397, 407, true}, {33, 408, 409, true}, {34, 410, 425, true}, {35, 426, 441, true},
    {36, 442, 456, true}, {37, 457, 467, true}, {38, 468, 482, true},
};

// Truncation is on, so the result is exactly width bytes whatever the value's length.
QByteArray field(const QByteArray &value, int width, bool right)
{
    return right ? value.rightJustified(width, ' ', true) : value.leftJustified(width, ' ', true);
}

// Builds one 482-character record plus CRLF. Lines with i ending in 99 carry a fault chosen by (i
// / 100) % 4: 99 gets 0, 199 gets 1, 299 gets 2, 399 gets 3, and 499 gets 0 again.
QByteArray operationLine(int i)
{
    // One line in a hundred is rejected, by a different check each time.
    const int fault = i % 100 == 99 ? (i / 100) % 4 : -1;
    QByteArray l;
    l += field(QByteArray::number(1 + i % 50), 6, true);
    l += field(QByteArray::number(1 + i % 3), 2, true);
    l += field("Proveedor del exterior n\xfamero " + QByteArray::number(i), 80, false);
    l += field("Receptor S.A.", 80, false);
    l += field("Rep\xfa"
               "blica Federal de Alemania",
               80, false);
    l += field("Calle " + QByteArray::number(i % 9000) + ", Berl\xedn", 80, false);
    // The fixed 11-character country codes are appended without padding.
    l += "55000000000";
    // Fault 0 is an impossible date. Otherwise, i = 5 gives 15/06/2024, always 10 characters.
    l += fault == 0 ? QByteArray("31/02/2024")
                    : QByteArray::number(10 + i % 18) + "/0" + QByteArray::number(1 + i % 9) + "/2024";
    l += field("09001IC04000001U", 16, false);
    l += field("8471.30.12.000A", 20, false);
    l += "55000000000";
    l += "55000000000";
    l += "07";
    // Uses a comma as the decimal mark; i = 5 gives 6,05, right-aligned in 16.
    l += field(QByteArray::number(1 + i % 997) + "," + QByteArray::number(i % 100).rightJustified(2, '0'), 16, true);
    // Fault 1 writes a point as the decimal mark instead of a comma.
    l += field(fault == 1 ? QByteArray("12.5") : QByteArray::number(i % 1000) + ",125", 16, true);
    // Fault 2 is a negative total. Otherwise, i = 5 gives 1.105.567,89, which fits in 15.
    l += field(fault == 2 ? QByteArray("-5,00") : "1." + QByteArray::number(100 + i % 900) + ".567,89", 15, true);
    l += "30500010912";
    l += field("0,00", 15, true);
    // Fault 3 leaves the line one character short of the record length.
    if (fault == 3)
        l.chop(1);
    return l + "\r\n";
}

// The generated file of each size, made once per process.
const QString &operationsFile(int lines)
{
    static QTemporaryDir dir;
    // Paths are cached per line count. std::map nodes do not move, so the returned reference stays
    // valid while the static map lives.
    static std::map<int, QString> files;
    auto it = files.find(lines);
    if (it != files.end())
        return it->second;
    const QString path = dir.path() + QStringLiteral("/operaciones_%1.txt").arg(lines);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    for (int i = 0; i < lines; ++i) {
        chunk += operationLine(i);
        // Flushed in chunks of a little over 1 MiB, so memory stays bounded even for a million
        // lines.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    file.close();
    return files.emplace(lines, path).first->second;
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is reported in kibibytes on Linux, so dividing by 1024 gives MiB.
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_ReadAndCheckOperations(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString &path = operationsFile(lines);
    // The layout and the record length are built once, outside the timed loop.
    const auto layout = buildFieldLayout(kFields, kPositions);
    const int length = recordLength(kPositions);
    qint64 accepted = 0;
    qint64 rejected = 0;
    // A high-water mark taken before reading. The growth after the loop shows whether reading
    // raised the peak.
    const double rssBefore = peakResidentMiB();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        // The comma passed here is the decimal mark the generated amounts use.
        ImportScanner scan(&file, LineChecker(layout, length, u','));
        CheckedLine out;
        // Reset on each pass, so the counters report a single read of the file.
        accepted = rejected = 0;
        while (scan.next(&out)) {
            if (out.accepted)
                ++accepted;
            else
                ++rejected;
            benchmark::DoNotOptimize(out);
        }
        // Every line, accepted or rejected, must be counted; the count must equal the lines
        // generated.
        if (scan.lineNumber() != lines)
            state.SkipWithError("wrong line count");
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()) * lines, benchmark::Counter::kIsRate);
    state.counters["rejected"] = double(rejected);
    state.counters["accepted"] = double(accepted);
    state.counters["peak_rss_growth_MiB"] = peakResidentMiB() - rssBefore;
}
// One pass per size in real time. The million-line file is about 484 MB.
BENCHMARK(BM_ReadAndCheckOperations)
    ->Arg(10000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
