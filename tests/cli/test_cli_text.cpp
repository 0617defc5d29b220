// qvrs-cli import-text and export-text on a temporary installation: the exit
// statuses, errores.log where the program writes it, refusals that change
// nothing, and an export byte for byte the same as the formats window's.
#include "CliTest.h"

#include "../logic/test_transfer_fixture.h"

#include "store/Session.h"
#include "transfer/TextExport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

#include <csignal>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// The return the tests work on: kind 1, March 2024, sequence 0.
QStringList returnArgs(int month = 3)
{
    return {QStringLiteral("--cuit"),     kTransferCuit,          QStringLiteral("--dj"),    QStringLiteral("1"),
            QStringLiteral("--year"),     QStringLiteral("2024"), QStringLiteral("--month"), QString::number(month),
            QStringLiteral("--sequence"), QStringLiteral("0")};
}

QStringList importArgs(int layout, const QString &file, const QStringList &more = {})
{
    return QStringList{QStringLiteral("import-text"), QStringLiteral("--layout"), QString::number(layout)}
           + returnArgs() + more + QStringList{file};
}

QStringList exportArgs(int layout, const QString &out, const QStringList &more = {})
{
    return QStringList{QStringLiteral("export-text"), QStringLiteral("--layout"), QString::number(layout)}
           + returnArgs() + more + QStringList{QStringLiteral("--out"), out};
}

const QStringList kSubjectOne = {QStringLiteral("--subject"), QStringLiteral("1")};

class CliText : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // A first run creates QVRS.mdb as the program's first start does.
        const CliRun first = run({QStringLiteral("backup"), QStringLiteral("--out"), inst.root() + "/first.mdb"});
        ASSERT_EQ(first.code, 0) << first;
        QFile::remove(inst.root() + "/first.mdb");
        withOwnDatabase([](Database &db) {
            db.execute(QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                                      "VALUES (?, 2024, 3, 0, 1, 1, 0)"),
                       {kTransferCuit});
            db.execute(QStringLiteral("INSERT INTO SOCIEDADES_EXTRANJERAS (CUIT, PERIODO, MES, SECUENCIA, DJ, "
                                      "TIPO_DJ, IRREGULAR, CODSOCIEDAD, cuitExt, identificacion, denominacion, "
                                      "nacionalidad, domicilio, caracter_sujeto_exterior, domicilio_pais, "
                                      "paraisos_fiscales, Independiente) VALUES "
                                      "(?, 2024, 3, 0, 1, 1, 0, 1, ?, 'ID', 'Sujeto', 438, 'Calle', 0, 438, 0, 1)"),
                       {kTransferCuit, QString::fromLatin1(kGermanyCompany).toDouble()});
        });
    }

    QString input(const QByteArray &bytes, const QString &name = QStringLiteral("entrada.txt")) const
    {
        const QString path = inst.root() + u'/' + name;
        writeBytes(path, bytes);
        return path;
    }

    qint64 countAtRest(const QString &table)
    {
        qint64 n = -1;
        withOwnDatabase([&](Database &db) {
            n = db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE CUIT = ? AND PERIODO = 2024 AND MES = 3")
                              .arg(table),
                          {kTransferCuit})
                    .toLongLong();
        });
        return n;
    }

    QString errorLog() const { return file(QStringLiteral("errores.log")); }
};

TEST_F(CliText, ImportOfGoodLinesStoresEveryOneAndEndsWithZero)
{
    SubjectLine company, person, other;
    company.cuit = QString::fromLatin1(kAfghanCompany);
    company.paraiso = QStringLiteral("1");
    person.cuit = QString::fromLatin1(kGermanyPerson);
    person.caracter = QStringLiteral("1");
    other.cuit = QString::fromLatin1(kGermanyOther);
    other.caracter = QStringLiteral("2");
    const CliRun r = run(importArgs(1, input(crlfLines({company.text(), person.text(), other.text()}))));
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("Registros guardados: 3"))) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("Líneas rechazadas: 0"))) << r;
    EXPECT_FALSE(r.err.contains(u'\r')) << "a progress line on a standard error that is no terminal";
    EXPECT_EQ(countAtRest(QStringLiteral("SOCIEDADES_EXTRANJERAS")), 4);
    // The error file of the run is there, empty, as the program leaves it.
    EXPECT_TRUE(QFileInfo::exists(errorLog()));
    EXPECT_EQ(fileBytes(errorLog()), QByteArray());
    // The session was written: QVRS.mdb rests as the program leaves it.
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
    EXPECT_EQ(strayFiles(inst.programDir()), QStringList());

    // The operations of subject 1, numbered from 1.
    const CliRun ops =
        run(importArgs(2, input(crlfLines({OperationLine().text(), OperationLine().text()})), kSubjectOne));
    ASSERT_EQ(ops.code, 0) << ops;
    EXPECT_TRUE(ops.out.contains(QStringLiteral("Registros guardados: 2"))) << ops;
    QList<int> ids;
    withOwnDatabase([&](Database &db) {
        for (const Row &row : db.query(QStringLiteral("SELECT ID FROM Operaciones WHERE COD_sociedad = 1 ORDER BY ID")))
            ids << row.value(0).toInt();
    });
    EXPECT_EQ(ids, (QList<int>{1, 2}));
}

TEST_F(CliText, RejectedLinesEndWithFiveAndAreWrittenToTheErrorFile)
{
    OperationLine negative;
    negative.monto = QStringLiteral("-5,00");
    const QByteArray good = OperationLine().text();
    const QString path = input(crlfLines({good, good.chopped(1), good, negative.text(), good}));
    const CliRun r = run(importArgs(2, path, kSubjectOne));
    ASSERT_EQ(r.code, 5) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("Registros guardados: 3"))) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("Líneas rechazadas: 2"))) << r;
    EXPECT_TRUE(r.out.contains(errorLog())) << r;
    EXPECT_EQ(countAtRest(QStringLiteral("Operaciones")), 3);

    ASSERT_TRUE(QFileInfo::exists(errorLog()));
    QStringDecoder decode("windows-1252");
    const QString log = decode(fileBytes(errorLog()));
    EXPECT_EQ(log, QStringLiteral("Línea  2: El largo del registro es menor o sobrepasa el definido en el formato.\r\n"
                                  "Línea  4: Se esperaba importe númerico positivo con signo decimal coma para el "
                                  "campo Monto_FOB_Total .Se obtuvo:           -5,00\r\n"));

    // A later run with no rejected line leaves none of the last run's lines.
    const CliRun clean = run(importArgs(2, input(crlfLines({good})), kSubjectOne));
    ASSERT_EQ(clean.code, 0) << clean;
    EXPECT_EQ(fileBytes(errorLog()), QByteArray());
    EXPECT_EQ(countAtRest(QStringLiteral("Operaciones")), 4);
}

TEST_F(CliText, UnknownTargetsAndWrongCommandLinesChangeNothing)
{
    const QString path = input(crlfLines({OperationLine().text()}));
    struct Case {
        const char *what;
        QStringList args;
        int code;
    };
    const QStringList unknownReturn =
        QStringList{QStringLiteral("import-text"), QStringLiteral("--layout"), QStringLiteral("2")} + returnArgs(4)
        + kSubjectOne + QStringList{path};
    const std::vector<Case> cases = {
        {"unknown layout", importArgs(99, path, kSubjectOne), 4},
        {"unknown return", unknownReturn, 4},
        {"unknown subject", importArgs(2, path, {QStringLiteral("--subject"), QStringLiteral("7")}), 4},
        {"export of an unknown layout", exportArgs(99, inst.root() + "/x.txt"), 4},
        {"operations layout without --subject", importArgs(2, path), 64},
        {"subjects layout with --subject", importArgs(1, path, kSubjectOne), 64},
        {"no --layout", QStringList{QStringLiteral("import-text")} + returnArgs() + QStringList{path}, 64},
        {"no file",
         QStringList{QStringLiteral("import-text"), QStringLiteral("--layout"), QStringLiteral("2")} + returnArgs()
             + kSubjectOne,
         64},
        {"export without --out",
         QStringList{QStringLiteral("export-text"), QStringLiteral("--layout"), QStringLiteral("1")} + returnArgs(),
         64},
        {"a month out of range",
         QStringList{QStringLiteral("import-text"), QStringLiteral("--layout"), QStringLiteral("1"),
                     QStringLiteral("--cuit"), kTransferCuit, QStringLiteral("--dj"), QStringLiteral("1"),
                     QStringLiteral("--year"), QStringLiteral("2024"), QStringLiteral("--month"), QStringLiteral("13"),
                     QStringLiteral("--sequence"), QStringLiteral("0"), path},
         64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r;
        EXPECT_FALSE(r.err.isEmpty()) << r;
        EXPECT_FALSE(r.crashed) << r;
    }
    EXPECT_EQ(countAtRest(QStringLiteral("Operaciones")), 0);
    EXPECT_FALSE(QFileInfo::exists(errorLog()));
    EXPECT_FALSE(QFileInfo::exists(inst.root() + "/x.txt"));
    EXPECT_TRUE(restsScrambled(inst.ownPath()));

    // A missing input file is no refusal of the return: nothing is read.
    const CliRun missing = run(importArgs(2, inst.root() + "/no-existe.txt", kSubjectOne));
    EXPECT_EQ(missing.code, 1) << missing;
    EXPECT_TRUE(missing.err.contains(QStringLiteral("no-existe.txt"))) << missing;
}

TEST_F(CliText, ExportWritesTheSameBytesAsTheWindowsExport)
{
    OperationLine second;
    second.codigo = QStringLiteral("3");
    second.monto = QStringLiteral("0,01");
    second.emisor = QStringLiteral("Señor Ñandú");
    const CliRun imported = run(importArgs(2, input(crlfLines({OperationLine().text(), second.text()})), kSubjectOne));
    ASSERT_EQ(imported.code, 0) << imported;

    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        const QString out = inst.root() + QStringLiteral("/salida%1.txt").arg(layout);
        const CliRun r = run(exportArgs(layout, out, layout == 2 ? kSubjectOne : QStringList()));
        ASSERT_EQ(r.code, 0) << r;
        EXPECT_TRUE(r.out.contains(out)) << r;
        EXPECT_TRUE(r.out.contains(QStringLiteral("Registros exportados: %1").arg(layout == 1 ? 1 : 2))) << r;

        // The formats window's core export of the same return and subject.
        const QString window = inst.root() + QStringLiteral("/ventana%1.txt").arg(layout);
        withOwnDatabase([&](Database &db) {
            MessageSink sink;
            ExportRequest request;
            request.formatId = layout;
            request.tableType = layout;
            request.key.cuit = kTransferCuit;
            request.key.periodo = 2024;
            request.key.mes = 3;
            request.key.secuencia = 0;
            request.key.dj = 1;
            request.key.tipoDj = 1;
            request.key.irregular = 0;
            request.codSociedad = 1;
            request.filePath = window;
            EXPECT_EQ(TextExport(db, request).run().outcome, TransferOutcome::Completed);
        });
        const QByteArray expected = fileBytes(window);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(fileBytes(out), expected);
    }
    // Reading the export back gives the same operations again.
    const CliRun again = run(importArgs(2, inst.root() + "/salida2.txt", kSubjectOne));
    ASSERT_EQ(again.code, 0) << again;
    EXPECT_EQ(countAtRest(QStringLiteral("Operaciones")), 4);
}

TEST_F(CliText, AnExistingFileIsReplacedOnlyWithReplace)
{
    const QString out = inst.root() + QStringLiteral("/existente.txt");
    writeBytes(out, "lo que había\r\n");
    const CliRun refused = run(exportArgs(1, out));
    EXPECT_EQ(refused.code, 4) << refused;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--replace"))) << refused;
    EXPECT_EQ(fileBytes(out), QByteArray("lo que había\r\n"));

    const CliRun replaced = run(exportArgs(1, out, {QStringLiteral("--replace")}));
    ASSERT_EQ(replaced.code, 0) << replaced;
    EXPECT_TRUE(replaced.out.contains(QStringLiteral("Registros exportados: 1"))) << replaced;
    EXPECT_TRUE(fileBytes(out).startsWith(QByteArray(kGermanyCompany))) << fileBytes(out).toStdString();
    EXPECT_TRUE(fileBytes(out).endsWith("\r\n"));
    EXPECT_EQ(strayFiles(inst.root()), QStringList());
}

TEST_F(CliText, AnInterruptionCancelsKeepingExactlyTheLinesRead)
{
    QByteArray lines;
    const QByteArray good = OperationLine().text() + "\r\n";
    for (int i = 0; i < 100000; ++i)
        lines += good;
    const QString path = input(lines);
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(cliBinary(), importArgs(2, path, kSubjectOne));
    ASSERT_TRUE(p.waitForStarted(10000));
    // The error file is opened just before the first line is read: interrupt then.
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(errorLog()) && t.elapsed() < 60000 && p.state() == QProcess::Running)
        QThread::usleep(200);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("La importacion ha sido cancelada!"))) << err.toStdString();
    const QRegularExpressionMatch stored = QRegularExpression(QStringLiteral("Registros guardados: (\\d+)")).match(out);
    ASSERT_TRUE(stored.hasMatch()) << out.toStdString();
    const qint64 n = stored.captured(1).toLongLong();
    EXPECT_LT(n, 100000);
    EXPECT_TRUE(err.contains(QStringLiteral("después de leer %1 líneas").arg(n))) << err.toStdString();
    EXPECT_EQ(countAtRest(QStringLiteral("Operaciones")), n);
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
    EXPECT_EQ(strayFiles(inst.programDir()), QStringList());
}

}  // namespace
