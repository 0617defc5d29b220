// The export run on a real store: the records per table type, the lines byte
// for byte, cancelling, and a target that is replaced only by a finished run.
#include "test_transfer_fixture.h"

#include "platform/FileIo.h"
#include "store/Tables.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// Ten-thousandths to Money: money(125000) is 12.5 and money(5550000) is 555.
QVariant money(qint64 tenThousandths)
{
    return QVariant::fromValue(Money::fromScaled(tenThousandths));
}

// An operation of the selected declaration, every column given.
void addOperation(TransferStore &store, int subject, int id, int code, const QVariant &monto,
                  const QVariant &cantidad = money(125000), const QVariant &fob = 12.5,
                  const QString &emisor = QStringLiteral("Proveedor GmbH"),
                  const QString &cuitAce = QStringLiteral("30500010912"), const QVariant &valor = money(5550000))
{
    // Every row is filed under the store's selected declaration key, which is what the export
    // reads.
    const DeclarationKey k = store.key();
    // The columns not passed in are fixed text. Fecha 2024-03-15 is what appears as "15/03/2024"
    // in the exported lines.
    store.db().execute(
        QStringLiteral("insert into Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, COD_sociedad, "
                       "ID, COD_OPERACION, Sujeto_Emisor, Sujeto_Receptor, Denominacion, Domicilio, Pais, Fecha, "
                       "Permiso_Despacho, Partida_Arancelaria, Pais_Origen_Destino, Pais_Procedencia, Unidad, "
                       "Cant_Unidades, FOB_Unitario, Monto_FOB_Total, Cuit_ACE, Valor_Aporte, Fecha_Aporte) values "
                       "(?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, '', 'ALEMANIA, REP. FED.', 'Hauptstraße 1', '55000004382', "
                       "?, '24001IC04000123A', '8471.30.12.000A', '55000004382', '55000004382', '07', ?, ?, ?, ?, ?, "
                       "?)"),
        {k.cuit, int(k.periodo), int(k.mes), int(k.secuencia), int(k.dj), int(k.irregular), subject, id, code, emisor,
         QDateTime(QDate(2024, 3, 15), QTime(0, 0)), cantidad, fob, monto, cuitAce, valor,
         QDateTime(QDate(2024, 3, 20), QTime(0, 0))});
}

// Updates the separator code of one format. The tests show code 0 writes '.' and code 1 writes
// ','.
void setSeparator(TransferStore &store, int format, int separator)
{
    store.db().execute(QStringLiteral("update Importacion_Formatos set Separador_Decimal = ? where idformato = ?"),
                       {separator, format});
}

// Replaces the positions of a format: (idcampo, desde, hasta) in order.
void setPositions(TransferStore &store, int format, int type, const QList<std::array<int, 3>> &rows)
{
    // All of the format's positions are deleted first, so only the given rows remain, each with
    // importa set to 1.
    store.db().execute(QStringLiteral("delete from Importacion_DesdeHasta where idformato = ?"), {format});
    for (const auto &r : rows)
        store.db().execute(QStringLiteral("insert into Importacion_DesdeHasta (idformato, codigo_import, idcampo, "
                                          "Desde, Hasta, importa) values (?, ?, ?, ?, ?, 1)"),
                           {format, type, r[0], r[1], r[2]});
}

QList<QByteArray> linesOf(const QByteArray &bytes)
{
    // Splitting on LF after a final CR LF leaves one empty piece at the end. Its check shows the
    // file ends with a line break.
    QList<QByteArray> lines = bytes.split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "the file ends with CR LF";
    lines.removeLast();
    for (QByteArray &l : lines) {
        // Each line must end with CR, which is then dropped.
        EXPECT_TRUE(l.endsWith('\r'));
        l.chop(1);
    }
    return lines;
}

QByteArray at(const QByteArray &line, int desde, int hasta)
{
    // Converts 1-based inclusive Desde-Hasta into mid arguments: at(line, 442, 456) is mid(441,
    // 15).
    return line.mid(desde - 1, hasta - desde + 1);
}

ExportResult exportTo(TransferStore &store, int format, int type, const QString &file, int subject = 1,
                      TransferMonitor *monitor = nullptr)
{
    // Runs the export to completion before returning its result.
    TextExport run(store.db(), store.exportRequest(format, type, file, subject), monitor);
    return run.run();
}

QStringList leftovers(const QString &folder)
{
    // Hidden files matching .qvrs-* are what an unfinished write would leave in the folder.
    return QDir(folder).entryList({QStringLiteral(".qvrs-*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

TEST(ExportRun, ADeclarationWithoutSubjectsGivesAnEmptyFile)
{
    TransferStore store(1);
    MessageSink sink;
    HookMonitor monitor;
    const QString file = store.path(QStringLiteral("out.txt"));
    const ExportResult r = exportTo(store, 1, 1, file, 1, &monitor);
    EXPECT_EQ(r.outcome, TransferOutcome::Completed);
    // With no subjects the monitor is given a total of 0. The file is still created empty and
    // reported as a success.
    EXPECT_EQ(monitor.total, 0);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_EQ(sink.texts_shown(), QStringList{QStringLiteral("La Exportación ha finalizado correctamente!.")});
}

TEST(ExportRun, ThreeSubjectsGiveThreeLinesOfTheRecordLength)
{
    TransferStore store(1);
    store.addSubject(1, QString::fromLatin1(kGermanyCompany));
    store.addSubject(2, QString::fromLatin1(kGermanyPerson));
    store.addSubject(3, QString::fromLatin1(kAfghanCompany));
    MessageSink sink;
    const QString file = store.path(QStringLiteral("out.txt"));
    const ExportResult r = exportTo(store, 1, 1, file);
    EXPECT_EQ(r.written, 3);
    const QByteArray bytes = readBytes(file);
    // Format 1 has a 270-character record, so 3 lines take 3 × 272 bytes.
    EXPECT_EQ(bytes.size(), 3 * (270 + 2));
    const QList<QByteArray> lines = linesOf(bytes);
    ASSERT_EQ(lines.size(), 3);
    // By subject number; every field at its place (format 1).
    EXPECT_EQ(lines[0], QByteArray("55000004382") + QByteArray("ID").leftJustified(50)
                            + QByteArray("Sujeto").leftJustified(100) + "438" + QByteArray("Calle").leftJustified(100)
                            + "0" + "438" + "0" + "0");
    // Lines come in subject-number order, so subject 2's first 11 characters are second.
    EXPECT_EQ(at(lines[1], 1, 11), "50000004380");
    EXPECT_EQ(at(lines[2], 1, 11), "55000003017");
}

TEST(ExportRun, AGapInTheFormatStaysBlank)
{
    TransferStore store(1);
    store.addSubject(1);
    setPositions(store, 1, 1,
                 {{1, 1, 11},
                  {2, 12, 49},
                  {3, 60, 99},
                  {4, 100, 102},
                  {5, 103, 114},
                  {6, 115, 115},
                  {7, 116, 118},
                  {8, 119, 119},
                  {9, 120, 120}});
    MessageSink sink;
    const QString file = store.path(QStringLiteral("out.txt"));
    exportTo(store, 1, 1, file);
    const QList<QByteArray> lines = linesOf(readBytes(file));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].size(), 120);
    EXPECT_EQ(at(lines[0], 50, 59), QByteArray(10, ' '));
    // Field 3 now takes 40 characters starting at 60.
    EXPECT_EQ(at(lines[0], 60, 99), QByteArray("Sujeto").leftJustified(40));
}

TEST(ExportRun, NumbersByWidthAndSeparator)
{
    struct Case {
        int separator;
        const char *monto;     // Monto_FOB_Total 1234,5 in 15 characters
        const char *fob;       // FOB_Unitario 12,5 in 16
        const char *cantidad;  // Cant_Unidades 12,5 in 16
    } cases[] = {
        {0, "000000001234.50", "000000012.500000", "0000000000012.50"},
        {1, "000000001234,50", "000000012,500000", "0000000000012,50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.separator);
        TransferStore store(1);
        store.addSubject(1);
        // Monto 1234.5, Cant_Unidades 12.5 as Money and FOB_Unitario 12.5 as a double.
        addOperation(store, 1, 1, 1, money(12345000), money(125000), 12.5);
        setSeparator(store, 2, c.separator);
        MessageSink sink;
        const QString file = store.path(QStringLiteral("out.txt"));
        exportTo(store, 2, 2, file);
        const QList<QByteArray> lines = linesOf(readBytes(file));
        ASSERT_EQ(lines.size(), 1);
        // Format 2 has a 482-character record.
        EXPECT_EQ(lines[0].size(), 482);
        EXPECT_EQ(at(lines[0], 442, 456), c.monto);
        EXPECT_EQ(at(lines[0], 426, 441), c.fob);
        EXPECT_EQ(at(lines[0], 410, 425), c.cantidad);
    }
}

TEST(ExportRun, AnOperationLineByteForByte)
{
    TransferStore store(1);
    store.addSubject(1);
    addOperation(store, 1, 1, 1, money(12345000), money(125000), 12.5, QStringLiteral("Niño Müller"));
    setSeparator(store, 2, 0);
    MessageSink sink;
    const QString file = store.path(QStringLiteral("out.txt"));
    exportTo(store, 2, 2, file);
    // Sujeto_Receptor is stored empty, so it becomes 80 spaces. Non-ASCII letters take one byte
    // each.
    const QByteArray expected = QByteArray("000001") + "01" + QByteArray("Ni\xf1o M\xfcller").leftJustified(80)
                                + QByteArray(80, ' ') + QByteArray("ALEMANIA, REP. FED.").leftJustified(80)
                                + QByteArray("Hauptstra\xdf"
                                             "e 1")
                                      .leftJustified(80)
                                + "55000004382" + "15/03/2024" + "24001IC04000123A"
                                + QByteArray("8471.30.12.000A").leftJustified(20) + "55000004382" + "55000004382" + "07"
                                + "0000000000012.50" + "000000012.500000"
                                + "000000001234.50"
                                // Kind 1: the contribution fields take their empty values.
                                + QByteArray(11, ' ') + "000000000000.00" + "\r\n";
    EXPECT_EQ(readBytes(file), expected);
}

TEST(ExportRun, ALongTextIsCutAndLeavesTheNextFieldAlone)
{
    TransferStore store(1);
    store.addSubject(1);
    // Sujeto_Emisor in 20 characters at 9-28, the receiver right after it.
    setPositions(store, 2, 2,
                 {{21, 1, 6},
                  {22, 7, 8},
                  {23, 9, 28},
                  {24, 29, 108},
                  {25, 109, 188},
                  {26, 189, 268},
                  {27, 269, 279},
                  {28, 280, 289},
                  {29, 290, 305},
                  {30, 306, 325},
                  {31, 326, 336},
                  {32, 337, 347},
                  {33, 348, 349},
                  {34, 350, 365},
                  {35, 366, 381},
                  {36, 382, 396},
                  {37, 397, 407},
                  {38, 408, 422}});
    // The 30-character emitter must be cut to its first 20 characters.
    addOperation(store, 1, 1, 1, money(10000), money(10000), 1.0, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"));
    MessageSink sink;
    const QString file = store.path(QStringLiteral("out.txt"));
    exportTo(store, 2, 2, file);
    const QList<QByteArray> lines = linesOf(readBytes(file));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(at(lines[0], 9, 28), "ABCDEFGHIJKLMNOPQRST");
    // The receiver is empty, so its columns stay spaces and show no spill from the cut.
    EXPECT_EQ(at(lines[0], 29, 108), QByteArray(80, ' '));
}

TEST(ExportRun, ContributionFieldsOfKindThreeByOperationCode)
{
    // Kind 3 is the only kind whose contribution columns are filled.
    TransferStore store(3);
    store.addSubject(1);
    addOperation(store, 1, 1, 1, money(10000));
    // Operation code 3 gets empty contribution values even under kind 3.
    addOperation(store, 1, 2, 3, money(20000));
    MessageSink sink;
    const QString file = store.path(QStringLiteral("out.txt"));
    exportTo(store, 3, 3, file);
    const QList<QByteArray> lines = linesOf(readBytes(file));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(at(lines[0], 457, 467), "30500010912");
    // Valor_Aporte 555 written with a comma in its 15 characters.
    EXPECT_EQ(at(lines[0], 468, 482), "000000000555,00");
    EXPECT_EQ(at(lines[1], 457, 467), QByteArray(11, ' '));
    EXPECT_EQ(at(lines[1], 468, 482), "000000000000,00");
}

TEST(ExportRun, OnlyTheSelectedSubjectsOperationsInNumberOrder)
{
    TransferStore store(1);
    store.addSubject(1);
    store.addSubject(2);
    // Operations are added out of ID order, and one belongs to subject 2, which is not exported.
    addOperation(store, 1, 7, 1, money(70000));
    addOperation(store, 2, 1, 1, money(990000));
    addOperation(store, 1, 3, 1, money(30000));
    MessageSink sink;
    HookMonitor monitor;
    const QString file = store.path(QStringLiteral("out.txt"));
    exportTo(store, 2, 2, file, 1, &monitor);
    // The monitor total counts only subject 1's two operations.
    EXPECT_EQ(monitor.total, 2);
    const QList<QByteArray> lines = linesOf(readBytes(file));
    ASSERT_EQ(lines.size(), 2);
    // ID 3 (amount 3) is written before ID 7, so lines follow operation ID rather than insertion
    // order.
    EXPECT_EQ(at(lines[0], 442, 456), "000000000003,00");
    EXPECT_EQ(at(lines[1], 442, 456), "000000000007,00");
}

TEST(ExportRun, CancelPutsTheLinesWrittenBeforeInPlace)
{
    TransferStore store(1);
    store.addSubject(1);
    // Ten operations, so cancelling after four leaves work undone.
    for (int id = 1; id <= 10; ++id)
        addOperation(store, 1, id, 1, money(id * 10000));
    const QString file = store.path(QStringLiteral("out.txt"));
    // An existing file shows what happens to earlier content.
    writeBytes(file, "an older export\r\n");
    MessageSink sink;
    HookMonitor monitor;
    TextExport *running = nullptr;
    qint64 done = 0;
    // The latest progress count is stored so the yield hook can act once four lines are done.
    monitor.onProgress = [&](qint64 d) { done = d; };
    monitor.onYield = [&] {
        if (done == 4)
            running->requestCancel();
    };
    TextExport run(store.db(), store.exportRequest(2, 2, file), &monitor);
    // Set before run() so the yield hook can reach the running export.
    running = &run;
    const ExportResult r = run.run();
    EXPECT_EQ(r.outcome, TransferOutcome::Cancelled);
    EXPECT_EQ(r.written, 4);
    EXPECT_EQ(sink.texts_shown(), QStringList{QStringLiteral("La Exportación ha sido cancelada!")});
    EXPECT_EQ(monitor.endings, QList<TransferOutcome>{TransferOutcome::Cancelled});
    // The file now holds the four lines, each 482 characters plus CR LF, and the older content is
    // gone.
    EXPECT_EQ(readBytes(file).size(), 4 * 484);
    // No temporary file is left after cancelling.
    EXPECT_TRUE(leftovers(store.install.root()).isEmpty());
}

TEST(ExportRun, AnErrorLeavesTheOldFileUntouched)
{
    struct Case {
        const char *why;
        std::function<void(TransferStore &)> arrange;
        const char *messageStart;
    };
    // Each case fails at a different stage, and every one must leave the old file and no temporary
    // file.
    const Case cases[] = {
        {"write fails", [](TransferStore &) { fileio::injectFailure(fileio::Op::Write, 1, ENOSPC); },
         "Se ha producido el Error N° 61 - Disco lleno"},
        {"rename fails", [](TransferStore &) { fileio::injectFailure(fileio::Op::Rename, 1, EACCES); },
         "Se ha producido el Error N° 75 - Error de acceso a la ruta o el archivo"},
        {"an amount too wide for its field",
         [](TransferStore &store) { addOperation(store, 1, 99, 1, money(10000000000000000LL)); },
         "Se ha producido el Error N° 6 - Desbordamiento"},
        {"a missing date",
         [](TransferStore &store) {
             // Only the start of the message is checked for the null date.
             store.db().execute(QStringLiteral("update Operaciones set Fecha = null where ID = 2"));
         },
         "Se ha producido el Error N° 94 - "},
        {"no positions",
         [](TransferStore &store) {
             // With no positions for format 2 the run fails with its own message.
             store.db().execute(QStringLiteral("delete from Importacion_DesdeHasta where idformato = 2"));
         },
         "No se han definido longitudes de campo para efectuar la Exportación!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TransferStore store(1);
        store.addSubject(1);
        // Three valid operations, so a run can write lines before it fails.
        for (int id = 1; id <= 3; ++id)
            addOperation(store, 1, id, 1, money(id * 10000));
        const QString file = store.path(QStringLiteral("out.txt"));
        // Old content the failed run must not replace.
        writeBytes(file, "an older export\r\n");
        c.arrange(store);
        MessageSink sink;
        HookMonitor monitor;
        const ExportResult r = exportTo(store, 2, 2, file, 1, &monitor);
        // Cleared before any ASSERT can leave the test, so a pending injected failure does not
        // reach the next case.
        fileio::clearInjectedFailures();
        EXPECT_EQ(r.outcome, TransferOutcome::Failed);
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_TRUE(sink.shown[0].text.startsWith(QString::fromUtf8(c.messageStart)))
            << sink.shown[0].text.toStdString();
        EXPECT_EQ(monitor.endings, QList<TransferOutcome>{TransferOutcome::Failed});
        // The target keeps its old bytes exactly.
        EXPECT_EQ(readBytes(file), QByteArray("an older export\r\n"));
        EXPECT_TRUE(leftovers(store.install.root()).isEmpty())
            << leftovers(store.install.root()).join(u' ').toStdString();
    }
}

TEST(ExportRun, AnOperationWhoseLastFieldIsMissingIsNotWritten)
{
    TransferStore store(3);
    store.addSubject(1);
    addOperation(store, 1, 1, 1, money(10000));
    // Valor_Aporte is null here. Under kind 3 with code 1 it is exported, so this operation is
    // skipped rather than written with a blank amount.
    addOperation(store, 1, 2, 1, money(20000), money(10000), 1.0, QStringLiteral("x"), QStringLiteral("30500010912"),
                 QVariant());
    addOperation(store, 1, 3, 1, money(30000));
    MessageSink sink;
    const QString file = store.path(QStringLiteral("out.txt"));
    const ExportResult r = exportTo(store, 3, 3, file);
    // One written line for each of IDs 1 and 3, and ID 2 is counted as skipped.
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(linesOf(readBytes(file)).size(), 2);
}
