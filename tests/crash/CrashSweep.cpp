/*
 * Runs qvrs-cli operations against a throwaway installation and judges what a run left behind. A
 * Sweep builds the installation once, running the command line to save snapshots named "fresh",
 * "one-return" and "two-returns", and every Operation names the snapshot it starts from. expect()
 * resets to that snapshot twice, once for a plain start and once for a fault-free run of the
 * operation, and records the database rows before and after, the reference tables and the files in
 * salida/. check() then starts the program once more on whatever the work folder holds and
 * compares it with that record, returning an empty string when everything agrees. Databases are
 * compared as text dumps of sorted rows, and Tally counts the points tried and keeps the failure
 * messages.
 */
#include "CrashSweep.h"

#include "TestSupport.h"

#include "platform/Database.h"
#include "store/ReferenceData.h"
#include "store/Schema.h"
#include "store/Store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

namespace qvrs::crash {

namespace {

// Throws, so any setup problem ends the sweep with its message; [[noreturn]] lets operation() end
// without a return after its loop.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing output simply compares unequal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure just as a failed open does.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    // Hidden entries are copied too; folders are made as they are met, so every file's parent
    // exists before it is copied.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + u'/' + QDir(from).relativeFilePath(src);
        if (it.fileInfo().isDir()) {
            QDir().mkpath(dst);
        } else if (!QFile::copy(src, dst)) {
            fail(QStringLiteral("cannot copy %1 to %2").arg(src, dst));
        }
    }
}

// A return of the demo taxpayer that the generation takes as complete: a
// questionnaire and an independent subject with one operation.
QByteArray returnDocument(int month)
{
    // The first placeholder takes the month as it is and the second pads it to two digits, so
    // month 5 gives "MES": 5 and "Fecha": "2023-05-10".
    return QStringLiteral(R"({
  "format": "qvrs-return/1",
  "key": {"CUIT": "20-12345678-6", "PERIODO": 2023, "MES": %1, "SECUENCIA": 0, "DJ": 1, "TIPO_DJ": 1, "IRREGULAR": 0},
  "DDJJ": {"MESCIERRE": 12, "ACTIVIDAD": 620100, "HORA": "10:30:00", "SinMovim": false},
  "SOCIEDADES_EXTRANJERAS": [
    {"CODSOCIEDAD": 1, "cuitExt": 55000002884, "identificacion": "NIF-1", "denominacion": "Uno S.A.",
     "nacionalidad": 240, "domicilio": "Calle 1", "domicilio_pais": 240, "Independiente": true}
  ],
  "CUESTIONARIO": [
    {"OperaTitulos": false, "OperaDerivFin": false, "ContratosFran": false, "OperaLeasing": false,
     "AdquisInt": false, "VentasInt": false, "OperFacInter": false, "ReorgEmpInter": false,
     "masde5mill": false, "practicanormal": false}
  ],
  "Operaciones": [
    {"COD_sociedad": 1, "ID": 1, "COD_OPERACION": 3, "Denominacion": "GRENADA", "Domicilio": "Calle",
     "Pais": "55000002884", "Fecha": "2023-%2-10", "Monto_FOB_Total": "10.5000"}
  ]
}
)")
        .arg(month)
        .arg(month, 2, 10, QChar(u'0'))
        .toUtf8();
}

// Two foreign subjects in the standard format 1 (270 characters a line).
QByteArray subjectLines()
{
    // leftJustified with truncation makes each field exactly its width, padded with spaces or cut;
    // the widths 11+50+100+3+100+1+3+1+1 add up to the 270 characters, followed by CR LF.
    auto fitted = [](const char *text, int width) { return QByteArray(text).leftJustified(width, ' ', true); };
    QByteArray out;
    // Companies of Germany and Brazil (CUITEXTR, kind 0, no tax haven).
    for (const char *cuit : {"55000004382", "55000000050"})
        out += fitted(cuit, 11) + fitted("ID 123456789", 50) + fitted("Sociedad", 100) + fitted("438", 3)
               + fitted("Calle 1", 100) + "0" + fitted("438", 3) + "0" + "1" + "\r\n";
    return out;
}

QString valueText(const QVariant &v)
{
    // Nulls print as NULL, Money with four decimals, dates in ISO form and doubles with 17
    // significant digits, so two values that differ in any stored digit never print the same.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(4);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODate);
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

QByteArray dump(Database &db, const QStringList &tables)
{
    QByteArray out;
    for (const QString &table : tables) {
        QStringList lines;
        // For each table: its name, its row count, then its rows with cells joined by '|' and
        // sorted, so the order the database returns rows in does not matter; an empty table gives
        // "name 0" and an empty line.
        for (const Row &r : db.query(QStringLiteral("SELECT * FROM main.\"%1\"").arg(table))) {
            QStringList cells;
            for (int i = 0; i < r.columnCount(); ++i)
                cells << valueText(r.value(i));
            lines << cells.join(u'|');
        }
        lines.sort();
        out += table.toUtf8() + ' ' + QByteArray::number(lines.size()) + '\n' + lines.join(u'\n').toUtf8() + '\n';
    }
    return out;
}

// The tables of a database file (its header scrambled or not), read from a copy.
std::optional<QByteArray> tablesOf(const QString &path, const QStringList &tables, QString *why)
{
    // The process id keeps the copy apart from that of another sweep running at the same time, and
    // working on a copy leaves the file under test as it was.
    const QString copy = QDir::tempPath() + QStringLiteral("/qvrs-sweep-dump-%1.mdb").arg(::getpid());
    // Any integrity result other than "ok", and any database error while opening or reading,
    // yields no dump, with the reason in why when it is given.
    auto attempt = [&]() -> std::optional<QByteArray> {
        try {
            auto db = Database::openUnlinked(copy, test::connect());
            const QString integrity = db->scalar(QStringLiteral("PRAGMA integrity_check")).toString();
            if (integrity != QLatin1String("ok")) {
                if (why)
                    *why = QStringLiteral("integrity check: ") + integrity.left(200);
                return std::nullopt;
            }
            return dump(*db, tables);
        } catch (const DbError &e) {
            if (why)
                *why = QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
            return std::nullopt;
        }
    };
    // The earlier copy is removed first because QFile::copy will not overwrite it.
    QFile::remove(copy);
    if (!QFile::copy(path, copy)) {
        if (why)
            *why = QStringLiteral("missing");
        return std::nullopt;
    }
    std::optional<QByteArray> rows = attempt();
    // A failed first read flips the header scramble of the copy and tries exactly once more, so a
    // file in either form can be read.
    if (!rows && ToggleHeaderScramble(copy) == ToggleResult::Done)
        rows = attempt();
    // The copy is removed whether or not either attempt succeeded.
    QFile::remove(copy);
    return rows;
}

// The tables of Kv010000.mdb that check() requires no operation to change.
const QStringList kReferenceTables = {
    QStringLiteral("Importacion_Formatos"),  QStringLiteral("Importacion_Campos"),
    QStringLiteral("Importacion_DesdeHasta"), QStringLiteral("Importacion_CodigoImport"),
    QStringLiteral("Importacion_CodigoTabla"), QStringLiteral("Importacion_TipoCampo"),
    QStringLiteral("MSCONFIG"),              QStringLiteral("SELECCION_DJ"),
    QStringLiteral("PARAMETROS")};

// Where two dumps first differ, for a failure message.
QString firstDifference(const QByteArray &a, const QByteArray &b)
{
    // QList::value gives an empty line past the end, so when one dump is shorter the difference
    // shows at its end; each side is cut to 160 characters, and equal dumps give an empty string.
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i)
        if (la.value(i) != lb.value(i))
            return QStringLiteral("line %1: \"%2\" instead of \"%3\"")
                .arg(i + 1)
                .arg(QString::fromUtf8(la.value(i)).left(160), QString::fromUtf8(lb.value(i)).left(160));
    return QString();
}

}  // namespace

QString RunResult::describe() const
{
    // Output is trimmed and cut to 300 characters, errors to 600, to keep failure messages short.
    return QStringLiteral("exit %1%2; stdout: %3; stderr: %4")
        .arg(code)
        .arg(crashed ? QStringLiteral(" (killed)") : QString())
        .arg(out.trimmed().left(300), err.trimmed().left(600));
}

const std::vector<Operation> &operations()
{
    // Built once on first call and kept for the life of the process; "{w}" in the arguments stands
    // for the work folder and is replaced by argsOf().
    static const std::vector<Operation> all = [] {
        // The key of the May 2023 return that prepare() imports from a.json.
        const QStringList returnA = {QStringLiteral("--cuit"),  kCuit,
                                     QStringLiteral("--dj"),    QStringLiteral("1"),
                                     QStringLiteral("--year"),  QStringLiteral("2023"),
                                     QStringLiteral("--month"), QStringLiteral("5"),
                                     QStringLiteral("--sequence"), QStringLiteral("0")};
        std::vector<Operation> ops;
        // first_start and start_and_close both run only a list and differ just in the snapshot
        // they start from.
        ops.push_back({QStringLiteral("first_start"), QStringLiteral("fresh"),
                       {QStringLiteral("list"), QStringLiteral("--cuit"), kCuit}});
        ops.push_back({QStringLiteral("start_and_close"), QStringLiteral("one-return"),
                       {QStringLiteral("list"), QStringLiteral("--cuit"), kCuit}});
        ops.push_back({QStringLiteral("return_import"), QStringLiteral("one-return"),
                       {QStringLiteral("return"), QStringLiteral("import"), QStringLiteral("{w}/input/b.json"),
                        QStringLiteral("--cuit"), kCuit}});
        ops.push_back({QStringLiteral("text_import"), QStringLiteral("one-return"),
                       QStringList{QStringLiteral("import-text"), QStringLiteral("--layout"), QStringLiteral("1")}
                           + returnA + QStringList{QStringLiteral("{w}/input/subjects.txt")}});
        ops.push_back({QStringLiteral("generate"), QStringLiteral("one-return"),
                       QStringList{QStringLiteral("generate")} + returnA
                           + QStringList{QStringLiteral("--out"), QStringLiteral("{w}/salida"),
                                         QStringLiteral("--keep-dat")},
                       Operation::Archive});
        ops.push_back({QStringLiteral("backup"), QStringLiteral("one-return"),
                       {QStringLiteral("backup"), QStringLiteral("--out"), QStringLiteral("{w}/salida/copia.mdb")},
                       Operation::Backup});
        // Starts from two returns and restores the backup taken while only the first return was
        // in, so a finished restore takes the database back to one return.
        ops.push_back({QStringLiteral("restore"), QStringLiteral("two-returns"),
                       {QStringLiteral("restore"), QStringLiteral("{w}/input/backup.mdb")}});
        return ops;
    }();
    return all;
}

const Operation &operation(const QString &name)
{
    // A linear search; an unknown name ends the sweep.
    for (const Operation &op : operations())
        if (op.name == name)
            return op;
    fail(QStringLiteral("no operation %1").arg(name));
}

std::optional<QByteArray> rowsOf(const QString &path, QString *why)
{
    return tablesOf(path, dataTableNames(), why);
}

Sweep::Sweep()
{
    // m_root is the temporary folder everything lives in; prepare() then builds every snapshot, so
    // a constructed Sweep is ready for expect() and check().
    if (!m_root.isValid())
        fail(QStringLiteral("cannot create a temporary folder"));
    prepare();
}

Sweep::~Sweep() = default;

QString Sweep::work() const
{
    // The live installation and its inputs; snapshots sit next to it as "base-<name>".
    return m_root.path() + QStringLiteral("/w");
}

QStringList Sweep::argsOf(const Operation &op) const
{
    QStringList args = op.args;
    for (QString &a : args)
        a.replace(QStringLiteral("{w}"), work());
    return args;
}

QProcessEnvironment Sweep::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Display variables and QVRS_POWER_LOSS are dropped from the inherited environment; a caller
    // that wants a fault passes its own environment to run().
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QVRS_POWER_LOSS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QVRS_PROGRAM_DIR"), programDir());
    env.insert(QStringLiteral("QVRS_DB_PASSWORD"), test::password());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // The generation's scratch folder lies in the installation, put back with it.
    env.insert(QStringLiteral("TMPDIR"), work() + QStringLiteral("/tmp"));
    return env;
}

RunResult Sweep::run(const QString &program, const QStringList &args, const QProcessEnvironment &env) const
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work());
    p.start(program, args);
    RunResult r;
    // A run gets 30 seconds to start and ten minutes to finish; past either it is killed and
    // counted as crashed.
    if (!p.waitForStarted(30000) || !p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        r.crashed = true;
    }
    r.code = p.exitCode();
    // A run is also crashed when it ended abnormally; its exit code then means nothing.
    r.crashed = r.crashed || p.exitStatus() != QProcess::NormalExit;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

RunResult Sweep::runCli(const QStringList &args) const
{
    // Preparation, the baselines and check() all go through here, with the environment that
    // injects no fault.
    return run(qEnvironmentVariable("QVRS_CLI_BINARY"), args, environment());
}

void Sweep::prepare()
{
    // The snapshot "fresh" is taken before any input file is written, so it holds empty input,
    // salida and tmp folders.
    if (qEnvironmentVariable("QVRS_CLI_BINARY").isEmpty())
        fail(QStringLiteral("QVRS_CLI_BINARY is not set"));
    for (const char *folder : {"input", "salida", "tmp"})
        QDir().mkpath(work() + u'/' + QLatin1String(folder));
    layOutInstallation(test::dataDir(), programDir(), test::password());
    snapshot(QStringLiteral("fresh"));

    writeAll(work() + QStringLiteral("/input/a.json"), returnDocument(5));
    writeAll(work() + QStringLiteral("/input/b.json"), returnDocument(6));
    writeAll(work() + QStringLiteral("/input/subjects.txt"), subjectLines());
    // Any crash or nonzero exit while preparing ends the sweep.
    auto must = [this](const QStringList &args) {
        const RunResult r = runCli(args);
        if (r.crashed || r.code != 0)
            fail(QStringLiteral("preparing: qvrs-cli %1: %2").arg(args.join(u' '), r.describe()));
    };
    must({QStringLiteral("return"), QStringLiteral("import"), work() + QStringLiteral("/input/a.json"),
          QStringLiteral("--cuit"), kCuit});
    // The backup is taken with only the first return in, before the "one-return" snapshot, so
    // every later snapshot carries input/backup.mdb.
    must({QStringLiteral("backup"), QStringLiteral("--out"), work() + QStringLiteral("/input/backup.mdb")});
    snapshot(QStringLiteral("one-return"));
    // b.json was written before the "one-return" snapshot, so return_import finds it there, and
    // importing it here gives "two-returns".
    must({QStringLiteral("return"), QStringLiteral("import"), work() + QStringLiteral("/input/b.json"),
          QStringLiteral("--cuit"), kCuit});
    snapshot(QStringLiteral("two-returns"));
}

void Sweep::snapshot(const QString &name)
{
    // The whole work folder is copied, installation and inputs alike; taking a name twice would
    // fail in copyTree.
    copyTree(work(), m_root.path() + QStringLiteral("/base-") + name);
}

void Sweep::reset(const QString &base)
{
    QDir(work()).removeRecursively();
    copyTree(m_root.path() + QStringLiteral("/base-") + base, work());
}

// Two runs from the same snapshot: a plain start gives "before", the operation without faults
// gives "after", so every check compares against exactly these two states.
Sweep::Expected Sweep::expect(const Operation &op, const QString &program, const QProcessEnvironment &env)
{
    Expected e;
    QString why;
    // Before: what the next start finds when the operation never ran.
    reset(op.base);
    // The start runs before the rows are read because check() also reads them after one start, so
    // "before" includes whatever a start alone changes.
    const RunResult start = runCli({QStringLiteral("list"), QStringLiteral("--cuit"), kCuit});
    if (start.crashed || start.code != 0)
        fail(QStringLiteral("a start on the snapshot %1 failed: %2").arg(op.base, start.describe()));
    const std::optional<QByteArray> before = rowsOf(programDir() + QStringLiteral("/QVRS.mdb"), &why);
    if (!before)
        fail(QStringLiteral("QVRS.mdb of the snapshot %1 does not open: %2").arg(op.base, why));
    e.before = *before;
    const std::optional<QByteArray> reference =
        tablesOf(programDir() + QStringLiteral("/Kv010000.mdb"), kReferenceTables, &why);
    if (!reference)
        fail(QStringLiteral("Kv010000.mdb of the snapshot %1 does not open: %2").arg(op.base, why));
    e.reference = *reference;

    reset(op.base);
    const RunResult done = run(program, argsOf(op), env);
    if (done.crashed || done.code != 0)
        fail(QStringLiteral("%1 without faults: %2").arg(op.name, done.describe()));
    const std::optional<QByteArray> after = rowsOf(programDir() + QStringLiteral("/QVRS.mdb"), &why);
    if (!after)
        fail(QStringLiteral("QVRS.mdb after %1 does not open: %2").arg(op.name, why));
    e.after = *after;
    // Outputs are kept by file name with their bytes, and only files in salida/ count.
    for (const QString &name : QDir(work() + QStringLiteral("/salida")).entryList(QDir::Files))
        e.outputs[name] = readAll(work() + QStringLiteral("/salida/") + name);
    // An operation declared to produce output that wrote nothing ends the sweep.
    if (op.output != Operation::None && e.outputs.empty())
        fail(QStringLiteral("%1 wrote nothing into salida/").arg(op.name));
    return e;
}

QString Sweep::check(const Operation &op, const Expected &expected, bool mustBeAfter)
{
    const RunResult next = runCli({QStringLiteral("list"), QStringLiteral("--cuit"), kCuit});
    if (next.crashed || next.code != 0)
        return QStringLiteral("the next start fails: ") + next.describe();
    // A start that reports damage on standard error fails the check even when it exits 0.
    if (next.err.contains(QStringLiteral("dañada")))
        return QStringLiteral("the next start finds the database damaged: ") + next.describe();

    QString why;
    const std::optional<QByteArray> rows = rowsOf(programDir() + QStringLiteral("/QVRS.mdb"), &why);
    if (!rows)
        return QStringLiteral("QVRS.mdb does not open after the next start: ") + why;
    // The rows must equal one of the two recorded states exactly; anything in between is reported
    // by its first difference from "after".
    if (*rows != expected.before && *rows != expected.after)
        return QStringLiteral("QVRS.mdb holds rows of neither before nor after the operation (against after, ")
               + firstDifference(*rows, expected.after) + u')';
    // The caller passes mustBeAfter when the operation is known to have finished, and then only
    // "after" is accepted.
    if (mustBeAfter && *rows != expected.after)
        return QStringLiteral("a finished commit was lost: QVRS.mdb holds the rows of before the operation");

    const std::optional<QByteArray> reference =
        tablesOf(programDir() + QStringLiteral("/Kv010000.mdb"), kReferenceTables, &why);
    if (!reference)
        return QStringLiteral("Kv010000.mdb does not open after the next start: ") + why;
    if (*reference != expected.reference)
        return QStringLiteral("Kv010000.mdb changed: ") + firstDifference(*reference, expected.reference);

    // Outputs: each one there is whole; once the work is done, all are there.
    const QString out = work() + QStringLiteral("/salida/");
    const QStringList present = QDir(out).entryList(QDir::Files);
    for (const QString &name : present) {
        const auto it = expected.outputs.find(name);
        if (it == expected.outputs.end())
            return QStringLiteral("salida/%1 is not an output of the operation").arg(name);
        // A backup is judged by its rows, which must be those of "before", the state it copied;
        // other outputs must match the recorded bytes exactly.
        if (op.output == Operation::Backup) {
            const std::optional<QByteArray> copy = rowsOf(out + name, &why);
            if (!copy)
                return QStringLiteral("the backup salida/%1 is not whole: %2").arg(name, why);
            if (*copy != expected.before)
                return QStringLiteral("the backup salida/%1 holds other rows").arg(name);
        } else if (readAll(out + name) != it->second) {
            return QStringLiteral("salida/%1 is not whole (%2 bytes instead of %3)")
                .arg(name)
                .arg(QFileInfo(out + name).size())
                .arg(it->second.size());
        }
    }
    // Before the operation finishes an output may be missing, as long as any that is there is
    // whole; once it has finished, every recorded output must be present.
    if (mustBeAfter)
        for (const auto &[name, bytes] : expected.outputs)
            if (!present.contains(name))
                return QStringLiteral("salida/%1 is missing after the operation ended").arg(name);

    // The file a restore replaced is kept whole.
    const QString bak = programDir() + QStringLiteral("/QVRS.mdb.bak");
    // A .bak is required only to be whole and to hold the "before" rows when it exists.
    if (op.name == QLatin1String("restore") && QFileInfo::exists(bak)) {
        const std::optional<QByteArray> kept = rowsOf(bak, &why);
        if (!kept || *kept != expected.before)
            return QStringLiteral("QVRS.mdb.bak is not the replaced database: ") + why;
    }
    // An empty string means the point passed.
    return QString();
}

void Tally::add(const QString &what, const QString &failure)
{
    // Every point is counted; an empty failure counts as a success.
    ++tried;
    if (!failure.isEmpty())
        failures.push_back(what + QStringLiteral(": ") + failure);
}

QString Tally::summary(const QString &title) const
{
    QString text = QStringLiteral("%1: %2 points tried, %3 failures").arg(title).arg(tried).arg(failures.size());
    // Only the first 30 failures are listed; the count in the heading covers them all.
    for (size_t i = 0; i < failures.size() && i < 30; ++i)
        text += QStringLiteral("\n  ") + failures[i];
    return text;
}

}  // namespace qvrs::crash
