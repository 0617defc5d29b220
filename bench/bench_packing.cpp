// Packing of a large presentation file: 200,000 operations (records 06 of 408
// characters), about 82 MB of text, into the archive that is filed.
#include "presentation/Packing.h"
#include "presentation/RecordFields.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace qvrs;

namespace {

// Also sets the header count below, which is this number plus the two lines written before the
// operations.
constexpr int kOperations = 200000;

// Text that compresses like real records: names and addresses from a small
// vocabulary, amounts and dates that vary from record to record.
QByteArray operationRecord(int i, quint32 &x)
{
    static const char *words[] = {"COMERCIAL", "INDUSTRIAS", "SOCIEDAD", "ANONIMA", "LIMITED", "GMBH",
                                  "AVENIDA",   "CALLE",      "PUERTO",   "NORTE",   "SUR",     "TRADING"};
    // Linear congruential step on the caller's state. The value returned is the upper 16 bits, so
    // it lies in 0..65535, and each call advances x for the next one.
    const auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 16;
    };
    // Appends random words, each with a trailing space, until the text reaches at least width
    // bytes, then cuts it to width, so each text field is exactly that long.
    const auto text = [&](int width) {
        QByteArray t;
        while (t.size() < width)
            t += QByteArray(words[next() % 12]) + ' ';
        return t.left(width);
    };
    // The fixed widths add up to 408: 10 here, 240 of text, 11, 8 for the date, 16, 20, 24, 45 of
    // amounts and 34 of filler. The subject cycles through 1..500, so i = 499 gives 000500.
    QByteArray r = "06" + QByteArray::number(i % 500 + 1).rightJustified(6, '0') + "01";
    r += text(80) + text(80) + text(80);
    r += QByteArray::number(next() % 300).leftJustified(11, ' ');
    r += "2024" + QByteArray::number(next() % 12 + 1).rightJustified(2, '0') + "15";
    // next() is at most 65535, and next() times 97 stays under seven digits, so no number outgrows
    // its justified width.
    r += QByteArray::number(next()).rightJustified(16, '0');
    r += QByteArray("8471.30.12.000A").leftJustified(20, ' ');
    r += QByteArray("212").leftJustified(11, ' ') + QByteArray("212").leftJustified(11, ' ') + "07";
    for (int amount = 0; amount < 3; ++amount)
        r += QByteArray::number(qulonglong(next()) * 97).rightJustified(15, '0');
    r += QByteArray(11, ' ') + QByteArray(15, '0') + "00000000";
    return r;
}

class DatFile {
public:
    DatFile()
    {
        m_path = m_dir.filePath(QStringLiteral("703021F2664.dat"));
        QFile f(m_path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        QByteArray chunk = ArmarLineaVolumen(1, 1, kOperations + 2).text.toLatin1() + '\n';
        chunk += "01201234567862664001001038772008051000000000000123450000000000000000000123\n";
        // The fixed seed makes every run write the same file.
        quint32 x = 7;
        for (int i = 0; i < kOperations; ++i) {
            const QByteArray r = operationRecord(i, x);
            Q_ASSERT(r.size() == 408);
            chunk += r + '\n';
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }
    QString path() const { return m_path; }
    qint64 size() const { return QFileInfo(m_path).size(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void BM_Pakwin200kOperations(benchmark::State &state)
{
    // Static, so the file is generated once, on the first run, before the timed loop starts.
    static DatFile dat;
    QString out;
    for (auto _ : state) {
        if (pakwin(dat.path(), &out) != PakWinOk) {
            state.SkipWithError("packing failed");
            break;
        }
    }
    // Throughput is counted on the input file's size, not on the archive's.
    state.SetBytesProcessed(state.iterations() * dat.size());
    state.counters["archive_bytes"] = double(QFileInfo(out).size());
}
BENCHMARK(BM_Pakwin200kOperations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
