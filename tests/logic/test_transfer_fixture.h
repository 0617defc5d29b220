// A store for the import and export tests: a temporary installation with the
// reference database built from data/ (the import layouts, CUITEXTR), the
// program's database created as the first start creates it (its links reach
// the layouts), opened into the session with a declaration selected. Lines of
// the standard formats are built field by field.
#pragma once

#include "TestSupport.h"
#include "platform/Database.h"
#include "platform/Messages.h"
#include "store/DeclarationKey.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "transfer/TextExport.h"
#include "transfer/TextImport.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QStringEncoder>

#include <functional>
#include <memory>
#include <stdexcept>

namespace qvrs::test {

// Taxpayer CUIT that every TransferStore writes into the session. The DDJJ rows, the subjects and
// the golden test's before-rows are all keyed by it.
inline const QString kTransferCuit = QStringLiteral("20-12345678-6");

// CUITs of CUITEXTR: Germany (no tax haven) and Afghanistan (a tax haven), by kind of subject.
inline constexpr const char *kGermanyCompany = "55000004382";  // kind 0
inline constexpr const char *kGermanyPerson = "50000004380";   // kind 1
inline constexpr const char *kGermanyOther = "51600004380";    // kind 2
inline constexpr const char *kAfghanCompany = "55000003017";   // kind 0, haven

// Encodes as Windows-1252, which takes one byte for each character it holds, so a field width in
// characters equals its width in bytes: "Müller GmbH" is 11 characters and 11 bytes.
inline QByteArray cp1252(const QString &text)
{
    QStringEncoder e("windows-1252");
    return e(text);
}

// Left-aligned and cut (texts) or right-aligned (numbers) in `width` characters.
inline QByteArray fitted(const QString &value, int width, bool right = false)
{
    // Padding and cutting act on the encoded bytes. With truncate set, a value longer than width
    // keeps only its first width bytes in both alignments: fitted("1", 6, true) gives five spaces
    // then "1", while a 120-byte name in a 100-wide field loses its last 20 bytes.
    const QByteArray b = cp1252(value);
    return right ? b.rightJustified(width, ' ', true) : b.leftJustified(width, ' ', true);
}

// A line of standard format 1 (270 characters).
struct SubjectLine {
    // The defaults form one valid line for a German company of kind 0, and the tests change one
    // field at a time to reach a single check. The widths in text() add up to
    // 11+50+100+3+100+1+3+1+1 = 270.
    QString cuit = QString::fromLatin1(kGermanyCompany);
    QString identificacion = QStringLiteral("DE 123456789");
    QString denominacion = QStringLiteral("Müller GmbH");
    QString nacionalidad = QStringLiteral("438");
    QString domicilio = QStringLiteral("Hauptstraße 1, Berlín");
    QString caracter = QStringLiteral("0");
    QString domicilioPais = QStringLiteral("438");
    QString paraiso = QStringLiteral("0");
    QString independiente = QStringLiteral("1");

    QByteArray text() const
    {
        // Field order fixes each position: the CUIT takes bytes 1-11, the identification 12-61,
        // the name 62-161 and so on. Every field here is left-aligned, so a number such as
        // nacionalidad " 38" keeps its leading space in the file.
        return fitted(cuit, 11) + fitted(identificacion, 50) + fitted(denominacion, 100) + fitted(nacionalidad, 3)
               + fitted(domicilio, 100) + fitted(caracter, 1) + fitted(domicilioPais, 3) + fitted(paraiso, 1)
               + fitted(independiente, 1);
    }
};

// A line of standard formats 2 and 3 (482 characters), decimal comma.
struct OperationLine {
    // The defaults give a valid operation dated 15/03/2024, with amounts in the decimal-comma form
    // the import parses. receptor, cuitAce and valorAporte are empty and become runs of spaces.
    QString codigoSociedad = QStringLiteral("1");
    QString codigo = QStringLiteral("1");
    QString emisor = QStringLiteral("Proveedor GmbH");
    QString receptor = QString();
    QString denominacion = QStringLiteral("ALEMANIA, REP. FED.");
    QString domicilio = QStringLiteral("Hauptstraße 1");
    QString pais = QString::fromLatin1(kGermanyCompany);
    QString fecha = QStringLiteral("15/03/2024");
    QString permiso = QStringLiteral("24001IC04000123A");
    QString partida = QStringLiteral("8471.30.12.000A");
    QString origen = QString::fromLatin1(kGermanyCompany);
    QString procedencia = QString::fromLatin1(kGermanyCompany);
    QString unidad = QStringLiteral("07");
    QString cantidad = QStringLiteral("12,50");
    QString fob = QStringLiteral("100,125");
    QString monto = QStringLiteral("1.251,56");
    QString cuitAce = QString();
    QString valorAporte = QString();

    QByteArray text() const
    {
        // Society code, operation code and the four amounts are right-aligned, the rest
        // left-aligned. The widths add up to 482, so with CR LF each line takes 484 bytes, the
        // figure behind the progress estimate in the import tests.
        return fitted(codigoSociedad, 6, true) + fitted(codigo, 2, true) + fitted(emisor, 80) + fitted(receptor, 80)
               + fitted(denominacion, 80) + fitted(domicilio, 80) + fitted(pais, 11) + fitted(fecha, 10)
               + fitted(permiso, 16) + fitted(partida, 20) + fitted(origen, 11) + fitted(procedencia, 11)
               + fitted(unidad, 2) + fitted(cantidad, 16, true) + fitted(fob, 16, true) + fitted(monto, 15, true)
               + fitted(cuitAce, 11) + fitted(valorAporte, 15, true);
    }
};

// Ends every line with CR LF, the last one included, so n lines of 482 bytes make n × 484 bytes;
// an empty list gives an empty file.
inline QByteArray crlfLines(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Truncates an existing file, and throws std::runtime_error when the file cannot be opened or
    // takes fewer bytes than given, so a test never runs on a half-written input.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file and an empty one
    // compare alike.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// TempInstall is constructed as a member before the constructor body runs, and the body relies on
// its paths and connection.
struct TransferStore {
    TempInstall install;

    explicit TransferStore(int dj = 1, int periodo = 2024, int mes = 3)
    {
        // The session is global: it is reset first so nothing from an earlier test remains, and
        // the destructor resets it again. The own database is created from the reference database
        // and then opened, and cuit must be set before select, whose DDJJ query and insert use it.
        resetSession();
        Session &s = session();
        s.connectSuffix = install.connect();
        createOwnDatabaseAt(install.ownPath(), install.referencePath(), install.connect());
        s.ownDb = Database::open(install.ownPath(), install.connect());
        s.cuit = kTransferCuit;
        select(dj, periodo, mes);
    }
    ~TransferStore() { resetSession(); }
    // Copies are deleted because each copy's destructor would reset the one shared session.
    TransferStore(const TransferStore &) = delete;
    TransferStore &operator=(const TransferStore &) = delete;

    // Dereferences the session's database, which the constructor opened.
    Database &db() { return *session().ownDb; }

    // Selects a declaration (and adds its DDJJ row when missing).
    void select(int dj, int periodo, int mes, int secuencia = 0, int irregular = 0)
    {
        Session &s = session();
        // Every key field of the session is overwritten, and tipoDj is always 1, the same value
        // that the insert below and addSubject write.
        s.dj = qint16(dj);
        s.periodo = periodo;
        s.mes = mes;
        s.secuencia = qint16(secuencia);
        s.irregular = qint16(irregular);
        s.tipoDj = 1;
        // The DDJJ row is inserted only when the count for this exact key is zero. Selecting a
        // declaration again, such as the constructor's own one, therefore adds nothing.
        if (db().scalar(QStringLiteral("select count(*) from DDJJ where cuit = ? and periodo = ? and mes = ? and "
                                       "secuencia = ? and dj = ? and irregular = ?"),
                        {s.cuit, periodo, mes, secuencia, dj, irregular})
                .toInt()
            == 0)
            db().execute(QStringLiteral("insert into DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                                        "values (?, ?, ?, ?, ?, 1, ?)"),
                         {s.cuit, periodo, mes, secuencia, dj, irregular});
    }

    // Built from the session, so it follows the last select.
    DeclarationKey key() const { return DeclarationKey::fromSession(); }

    // A subject of the selected declaration (the operations hang from it).
    void addSubject(int codSociedad, const QString &cuit = QString::fromLatin1(kGermanyCompany))
    {
        const DeclarationKey k = key();
        db().execute(QStringLiteral("insert into SOCIEDADES_EXTRANJERAS (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, "
                                    "IRREGULAR, CODSOCIEDAD, cuitExt, identificacion, denominacion, nacionalidad, "
                                    "domicilio, caracter_sujeto_exterior, domicilio_pais) values "
                                    "(?, ?, ?, ?, ?, 1, ?, ?, ?, 'ID', 'Sujeto', 438, 'Calle', 0, 438)"),
                     {k.cuit, int(k.periodo), int(k.mes), int(k.secuencia), int(k.dj), int(k.irregular), codSociedad,
                      cuit.toDouble()});
    }

    // Files a test writes go under the installation root. The error log lives in the program
    // folder, where importRequest points every import.
    QString path(const QString &name) const { return install.root() + u'/' + name; }
    QString errorLog() const { return install.programDir() + QStringLiteral("/errores.log"); }

    ImportRequest importRequest(int format, int tableType, const QString &file, int subject = 1) const
    {
        // The error log path is always the installation's errores.log; a test that needs another
        // one changes the returned request.
        ImportRequest r;
        r.formatId = format;
        r.tableType = tableType;
        r.key = key();
        r.codSociedad = subject;
        r.filePath = file;
        r.errorLogPath = errorLog();
        return r;
    }
    ExportRequest exportRequest(int format, int tableType, const QString &file, int subject = 1) const
    {
        // Sets the same fields as importRequest except the error log, which an export request does
        // not carry.
        ExportRequest r;
        r.formatId = format;
        r.tableType = tableType;
        r.key = key();
        r.codSociedad = subject;
        r.filePath = file;
        return r;
    }

    // Imports a file of these bytes.
    ImportResult import(int format, int tableType, const QByteArray &bytes, int subject = 1,
                        TransferMonitor *monitor = nullptr, int batch = 0)
    {
        // Each call overwrites the same input.txt, so a file from an earlier import in the same
        // test is lost.
        const QString file = path(QStringLiteral("input.txt"));
        writeBytes(file, bytes);
        TextImport run(db(), importRequest(format, tableType, file, subject), monitor);
        // A batch of 0 or less keeps TextImport's own batch size.
        if (batch > 0)
            run.setBatchSize(batch);
        // The run is synchronous: every monitor call happens inside it, before the result returns.
        return run.run();
    }

    qint64 count(const QString &table)
    {
        // Counts only the rows of the selected declaration. The criteria text holds placeholders
        // filled from its values, and the table name goes straight into the SQL.
        const Criteria c = DeclarationCriteria(key());
        return db()
            .scalar(QStringLiteral("select count(*) from %1 where %2").arg(table, c.text), c.values)
            .toLongLong();
    }
};

// A monitor that runs a function between records.
struct HookMonitor : TransferMonitor {
    // Both hooks are optional and called only when set. yield falls between records, which is
    // where the tests cancel a run or change the database behind it.
    std::function<void()> onYield;
    std::function<void(qint64)> onProgress;
    QList<TransferOutcome> endings;
    QStringList logsShown;
    // Stays -1 until started reports the estimated total.
    qint64 total = -1;
    void started(qint64 t) override { total = t; }
    void yield() override
    {
        if (onYield)
            onYield();
    }
    // Only the count done is passed on; the second argument is ignored.
    void progress(qint64 done, qint64) override
    {
        if (onProgress)
            onProgress(done);
    }
    // Each end of a run is appended, so a run that ended twice would show two entries.
    void ended(TransferOutcome o) override { endings << o; }
    void showErrorLog(const QString &path) override { logsShown << path; }
};

}  // namespace qvrs::test
