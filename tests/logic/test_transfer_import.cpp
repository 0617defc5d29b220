// The import run on a real store: the record stages, the driver's messages and
// questions, cancelling, device errors, batches and the error-limit question.
#include "test_transfer_fixture.h"

#include "platform/FileIo.h"
#include "store/Tables.h"
#include "transfer/ImportLayout.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>

using namespace qvrs;
using namespace qvrs::test;

namespace {

QStringList texts(const MessageSink &sink)
{
    // Shorthand for the texts the sink recorded, in the order they were shown.
    return sink.texts_shown();
}

QString errorsMessage(const TransferStore &store)
{
    // The message expected after a run that rejected lines. The path uses native separators, as
    // the driver shows it.
    return QStringLiteral("Se han producido Errores en la Importación. Revise: ")
           + QDir::toNativeSeparators(store.errorLog());
}

QStringList logLines(const TransferStore &store)
{
    // Decodes as Windows-1252 and splits on CR LF. The empty piece after the final CR LF is
    // removed, so an empty error file gives an empty list.
    QStringDecoder d("windows-1252");
    const QString text = d(readBytes(store.errorLog()));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<QByteArray> operationLines(int count, int firstAmount = 1)
{
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i) {
        OperationLine l;
        // Line i carries the amount firstAmount + i. With the default, the n-th line stores n, so
        // tests can tell from montoFobTotal how far a run got.
        l.monto = QString::number(firstAmount + i) + QStringLiteral(",00");
        lines << l.text();
    }
    return lines;
}

std::vector<OperationRecord> operations(TransferStore &store, int subject = 1)
{
    // Lists the operations of one subject of the selected declaration.
    return OperationsTable(store.db()).listOfSubject(store.key(), subject).all();
}

}  // namespace

// ---------------------------------------------------------------- subjects

TEST(ImportSubjects, StoresTrimmedTextsNumbersAndFlags)
{
    // Declaration kind 2, in which the haven flag is checked; the default line's flag 0 for
    // Germany passes.
    TransferStore store(2);
    MessageSink sink;
    SubjectLine a;
    a.identificacion = QStringLiteral("  NIF 77  ");
    a.denominacion = QStringLiteral(" Müller GmbH ");
    a.domicilio = QStringLiteral(" Hauptstraße 1 ");
    // Left-aligned in a 3-wide field, the file holds " 38", and the import must trim it before the
    // number converts.
    a.nacionalidad = QStringLiteral(" 38");
    a.independiente = QStringLiteral("0");
    // Format 1 into table type 1, the subjects.
    const ImportResult r = store.import(1, 1, crlfLines({a.text()}));
    EXPECT_EQ(r.outcome, TransferOutcome::Completed);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(texts(sink), QStringList{QStringLiteral("La Importación ha finalizado correctamente!")});

    const auto subjects = SubjectsTable(store.db()).all(store.key());
    ASSERT_EQ(subjects.size(), 1u);
    const SubjectRecord &s = subjects.front();
    // The first subject of a declaration that had none gets code 1.
    EXPECT_EQ(s.codSociedad, 1);
    EXPECT_EQ(s.cuitExt, 55000004382.0);
    EXPECT_EQ(s.identificacion, QStringLiteral("NIF 77"));
    EXPECT_EQ(s.denominacion, QStringLiteral("Müller GmbH"));
    EXPECT_EQ(s.domicilio, QStringLiteral("Hauptstraße 1"));
    EXPECT_EQ(s.nacionalidad, qint16(38));
    EXPECT_EQ(s.caracterSujetoExterior, qint16(0));
    EXPECT_EQ(s.domicilioPais, qint16(438));
    EXPECT_EQ(s.paraisosFiscales, false);
    EXPECT_EQ(s.independiente, false);
    // The error file of a clean run exists and is empty.
    EXPECT_TRUE(QFile::exists(store.errorLog()));
    EXPECT_TRUE(readBytes(store.errorLog()).isEmpty());
}

TEST(ImportSubjects, RecordChecksInTheirOrderWithTheirLines)
{
    TransferStore store(2);
    MessageSink sink;
    QList<QByteArray> lines;
    SubjectLine blankId;
    blankId.identificacion = QStringLiteral("   ");
    blankId.denominacion = QString();  // the first failing check is the one reported
    lines << blankId.text();
    SubjectLine blankName;
    blankName.denominacion = QString();
    lines << blankName.text();
    SubjectLine blankAddress;
    blankAddress.domicilio = QString();
    lines << blankAddress.text();
    SubjectLine wrongKind;  // the CUIT of a company given as a natural person
    wrongKind.caracter = QStringLiteral("1");
    lines << wrongKind.text();
    SubjectLine wrongHaven;  // Germany is no tax haven; the flag counts in kind 2
    wrongHaven.paraiso = QStringLiteral("1");
    lines << wrongHaven.text();
    SubjectLine other;
    other.cuit = QString::fromLatin1(kGermanyOther);
    other.caracter = QStringLiteral("2");
    lines << other.text();
    // Of the six lines, five fail one check each, and only the kind 2 subject of the last line is
    // stored.
    const ImportResult r = store.import(1, 1, crlfLines(lines));
    EXPECT_EQ(r.outcome, TransferOutcome::Completed);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.rejected, 5);
    // The log text is compared exactly, spacing included: the blank-field messages have two spaces
    // after Línea and the subject messages one.
    EXPECT_EQ(logLines(store),
              (QStringList{
                  QStringLiteral("Línea  1: La Identificación Tributaria no puede ser una cadena vacía!."),
                  QStringLiteral("Línea  2: La Denominación del Sujeto no puede ser una cadena vacía!."),
                  QStringLiteral("Línea  3: El Domicilio no puede ser una cadena vacía!."),
                  QStringLiteral(
                      "Línea 4: El Sujeto del Exterior es inválido!. Se obtuvo: 55000004382 - Persona Físicas - No "
                      "es Paraíso Fiscal"),
                  QStringLiteral(
                      "Línea 5: El Sujeto del Exterior es inválido!. Se obtuvo: 55000004382 - Persona Jurídica - Es "
                      "Paraíso Fiscal"),
              }));
    // A completed run with rejected lines shows only the errors message, not the success message.
    EXPECT_EQ(texts(sink), QStringList{errorsMessage(store)});
    // A rejected subject does not bring the error-limit question, and the file is
    // written as Windows-1252 with CR LF.
    EXPECT_TRUE(readBytes(store.errorLog()).contains("L\xednea  1: La Identificaci\xf3n"));
}

TEST(ImportSubjects, HavenFlagCountsOutsideKindOne)
{
    struct Case {
        int dj;
        const char *cuit;
        const char *caracter;
        const char *paraiso;
        bool valid;
    } cases[] = {
        {1, kGermanyCompany, "0", "1", true},   // kind 1: the flag is not compared
        {2, kGermanyCompany, "0", "1", false},  // kind 2: it is
        {3, kGermanyCompany, "0", "1", false}, {2, kAfghanCompany, "0", "1", true},
        {2, kAfghanCompany, "0", "0", false},  {1, kGermanyCompany, "0", "2", false},  // a flag of 2 is never valid
        {1, kGermanyPerson, "1", "0", true},   {1, kGermanyPerson, "0", "0", false},
        {1, "55000000001", "0", "0", false},  // not in CUITEXTR
    };
    // A default store is enough, because ValidaSujeto receives the kind of return as its own
    // argument and the store's declaration plays no part.
    TransferStore store;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cuit) + " dj " + std::to_string(c.dj));
        // The CUIT reaches ValidaSujeto as a double, and the kind and flag as integers.
        EXPECT_EQ(ValidaSujeto(store.db(), QString::fromLatin1(c.cuit).toDouble(),
                               QString::fromLatin1(c.caracter).toInt(), QString::fromLatin1(c.paraiso).toInt(), c.dj),
                  c.valid);
    }
}

TEST(ImportSubjects, NumbersContinueOverEveryMonthOfTheYearSequenceAndKind)
{
    TransferStore store(1, 2024, 2);
    // February of kind 1 holds codes 1 to 7.
    for (int n = 1; n <= 7; ++n)
        store.addSubject(n);
    store.select(2, 2024, 5);  // another kind: its numbers do not count
    store.addSubject(40);
    store.select(1, 2024, 3);
    store.addSubject(1, QStringLiteral("55000000050"));
    store.addSubject(2, QStringLiteral("50000000059"));
    MessageSink sink;
    SubjectLine a, b;
    b.cuit = QString::fromLatin1(kGermanyPerson);
    b.caracter = QStringLiteral("1");
    store.import(1, 1, crlfLines({a.text(), b.text()}));
    std::vector<qint32> codes;
    for (const SubjectRecord &s : SubjectsTable(store.db()).all(store.key()))
        codes.push_back(s.codSociedad);
    // March already holds 1 and 2, below February's 7. The two imported subjects therefore get 8
    // and 9: the next code follows the highest code of the year for this kind and sequence,
    // February included, while May's 40 of kind 2 is left out.
    EXPECT_EQ(codes, (std::vector<qint32>{1, 2, 8, 9}));
}

// ---------------------------------------------------------------- operations

TEST(ImportOperations, ValuesAreStoredAsCutAndNumbersAsExactMoney)
{
    TransferStore store(1);
    // Two subjects, so the import into subject 2 can be shown to leave subject 1 without
    // operations.
    store.addSubject(1);
    store.addSubject(2);
    MessageSink sink;
    OperationLine l;
    l.emisor = QStringLiteral("  Proveedor  ");
    l.monto = QStringLiteral("1.234.567,89");
    l.cantidad = QStringLiteral("0,0001");
    l.fob = QStringLiteral("12,123456");
    // Format 2 into table type 2, the operations, for subject 2.
    const ImportResult r = store.import(2, 2, crlfLines({l.text()}), 2);
    ASSERT_EQ(r.outcome, TransferOutcome::Completed) << texts(sink).join(u'|').toStdString();
    const auto ops = operations(store, 2);
    ASSERT_EQ(ops.size(), 1u);
    const OperationRecord &o = ops.front();
    EXPECT_EQ(o.id, 1);
    EXPECT_EQ(o.codSociedad, 2);
    // Texts are stored as cut from the line, not trimmed: the whole 80-byte field, spaces
    // included.
    EXPECT_EQ(o.sujetoEmisor, fitted(QStringLiteral("  Proveedor  "), 80));
    EXPECT_EQ(o.sujetoReceptor, QString(80, u' '));
    EXPECT_EQ(o.pais, QStringLiteral("55000004382"));
    EXPECT_EQ(o.fecha, QDate(2024, 3, 15));
    // Money counts ten-thousandths: 1.234.567,89 is 1 234 567.89 × 10 000 = 12 345 678 900, and
    // 0,0001 below is 1.
    EXPECT_EQ(o.montoFobTotal, Money::fromScaled(12345678900));
    EXPECT_EQ(o.cantUnidades, Money::fromScaled(1));
    // The unit FOB is a double and keeps all six decimals.
    EXPECT_EQ(o.fobUnitario, 12.123456);
    EXPECT_TRUE(operations(store, 1).empty());
}

TEST(ImportOperations, ContributionColumnsByCodeAndKindOfReturn)
{
    struct Case {
        int dj;
        const char *code;
        std::optional<QString> cuitAce;
        std::optional<Money> valor;
    };
    // Kinds 1 and 2 go through format 2 and kind 3 through format 3. Under kind 1, codes 1 and 2
    // store a single space and Money() in place of what the line holds. Code 3 stores an empty
    // CUIT and no value in both kinds. Under kind 3, codes 1 and 2 store the line's CUIT and
    // 500,00 as 5 000 000 ten-thousandths.
    const Case cases[] = {
        {1, "1", QStringLiteral(" "), Money()},
        {1, "2", QStringLiteral(" "), Money()},
        {1, "3", QStringLiteral(""), std::nullopt},
        {3, "1", QStringLiteral("30500010912"), Money::fromScaled(5000000)},
        {3, "2", QStringLiteral("30500010912"), Money::fromScaled(5000000)},
        {3, "3", QStringLiteral(""), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.dj) + "/" + c.code);
        // Each case gets a fresh store, so its operation is the subject's only one.
        TransferStore store(c.dj);
        store.addSubject(1);
        MessageSink sink;
        OperationLine l;
        l.codigo = QString::fromLatin1(c.code);
        l.cuitAce = QStringLiteral("30500010912");
        l.valorAporte = QStringLiteral("500,00");
        const int format = c.dj == 3 ? 3 : 2;
        store.import(format, format, crlfLines({l.text()}));
        const auto ops = operations(store);
        EXPECT_EQ(ops.size(), 1u) << texts(sink).join(u'|').toStdString();
        if (ops.size() != 1)
            continue;  // the other cases still run
        EXPECT_EQ(ops.front().cuitAce, c.cuitAce);
        EXPECT_EQ(ops.front().valorAporte, c.valor);
    }
}

TEST(ImportOperations, NumbersFollowTheSubjectsOwnOperationsOnly)
{
    TransferStore store(1);
    store.addSubject(1);
    store.addSubject(2);
    MessageSink sink;
    // Subject 1's numbers go 1-5, then 6-7 on the third import; the nine operations of subject 2
    // in between do not move its count.
    store.import(2, 2, crlfLines(operationLines(5)), 1);
    store.import(2, 2, crlfLines(operationLines(9)), 2);
    store.import(2, 2, crlfLines(operationLines(2)), 1);
    std::vector<qint32> ids;
    for (const OperationRecord &o : operations(store, 1))
        ids.push_back(o.id);
    EXPECT_EQ(ids, (std::vector<qint32>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(ImportOperations, RefusedWithoutASubjectOfTheDeclaration)
{
    TransferStore store(1);
    MessageSink sink;
    // No subject was added, so subject 4 does not exist in the declaration. The run fails and
    // stores nothing.
    const ImportResult r = store.import(2, 2, crlfLines(operationLines(1)), 4);
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_EQ(texts(sink), (QStringList{QStringLiteral("Debe seleccionar un Sujeto del Exterior para importar sus "
                                                       "operaciones."),
                                        QStringLiteral("La importacion ha sido cancelada!")}));
    EXPECT_EQ(store.count(QStringLiteral("Operaciones")), 0);
}

// ---------------------------------------------------------------- the driver

TEST(ImportDriver, MissingLayoutPartsEndTheRunWithTheirMessage)
{
    struct Case {
        const char *sql;
        const char *message;
    } cases[] = {
        {"delete from Importacion_Formatos where idformato = 2", "No se han definido formatos para importacion!"},
        {"delete from Importacion_Campos where codigo_import = 2", "No se han definido campos para importacion!"},
        {"delete from Importacion_DesdeHasta where idformato = 2",
         "No se han definido longitudes de campos para importacion!"},
        {"delete from Importacion_TipoCampo", "No se han definido los tipos de campos para importacion!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        // Each case gets a fresh store, since each one deletes reference rows for good.
        TransferStore store(1);
        store.addSubject(1);
        // An old error file is written first, to show that the run removes it even when it stops
        // at the layout check.
        writeBytes(store.errorLog(), "old errors\r\n");
        store.db().execute(QString::fromLatin1(c.sql));
        MessageSink sink;
        const ImportResult r = store.import(2, 2, crlfLines(operationLines(2)));
        EXPECT_EQ(r.outcome, TransferOutcome::Failed);
        EXPECT_EQ(texts(sink),
                  (QStringList{QString::fromUtf8(c.message), QStringLiteral("La importacion ha sido cancelada!")}));
        EXPECT_EQ(store.count(QStringLiteral("Operaciones")), 0);
        // The error file of the last run is gone all the same.
        EXPECT_FALSE(QFile::exists(store.errorLog()));
    }
}

TEST(ImportDriver, CancellingHalfWayKeepsExactlyTheRecordsReadBefore)
{
    // With a batch of 1 every line is committed alone. With 4, the cancel falls inside the third
    // batch, since 11 is not a multiple of 4. With 1000, it comes before any full batch. All three
    // keep 11 lines, so the open batch is committed on cancelling.
    for (int batch : {1, 4, 1000}) {
        SCOPED_TRACE(batch);
        TransferStore store(1);
        store.addSubject(1);
        MessageSink sink;
        HookMonitor monitor;
        // Set after the run object exists; the yield hook dereferences it only while run() is
        // running.
        TextImport *running = nullptr;
        qint64 lines = 0;
        monitor.onProgress = [&](qint64 done) { lines = done; };
        monitor.onYield = [&] {
            // The user presses "Cancelar" after the 11th line was read.
            if (lines == 11)
                running->requestCancel();
        };
        writeBytes(store.path(QStringLiteral("in.txt")), crlfLines(operationLines(30)));
        TextImport run(store.db(), store.importRequest(2, 2, store.path(QStringLiteral("in.txt"))), &monitor);
        run.setBatchSize(batch);
        running = &run;
        const ImportResult r = run.run();
        EXPECT_EQ(r.outcome, TransferOutcome::Cancelled);
        EXPECT_EQ(r.stored, 11);
        EXPECT_EQ(r.linesRead, 11);
        EXPECT_EQ(texts(sink), QStringList{QStringLiteral("La importacion ha sido cancelada!")});
        EXPECT_EQ(monitor.endings, QList<TransferOutcome>{TransferOutcome::Cancelled});
        const auto ops = operations(store);
        ASSERT_EQ(ops.size(), 11u);
        // The 11th line's amount, 11, in ten-thousandths.
        EXPECT_EQ(ops.back().montoFobTotal, Money::fromScaled(110000));
        // Committed: another connection sees them.
        auto other = Database::open(store.install.ownPath(), store.install.connect());
        EXPECT_EQ(other->scalar(QStringLiteral("select count(*) from Operaciones")).toInt(), 11);
    }
}

TEST(ImportDriver, CancelAfterRejectedLinesShowsTheErrorsAndTheViewer)
{
    TransferStore store(1);
    store.addSubject(1);
    MessageSink sink;
    HookMonitor monitor;
    QList<QByteArray> lines = operationLines(6);
    lines[1] = "short line";
    TextImport *running = nullptr;
    qint64 lines_ = 0;
    monitor.onProgress = [&](qint64 done) { lines_ = done; };
    monitor.onYield = [&] {
        if (lines_ == 3)
            running->requestCancel();
    };
    writeBytes(store.path(QStringLiteral("in.txt")), crlfLines(lines));
    TextImport run(store.db(), store.importRequest(2, 2, store.path(QStringLiteral("in.txt"))), &monitor);
    running = &run;
    const ImportResult r = run.run();
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(r.rejected, 1);
    // When the run is cancelled after rejected lines, the cancel message comes first and the
    // errors message second, and the monitor is asked to show the error file.
    EXPECT_EQ(texts(sink), (QStringList{QStringLiteral("La importacion ha sido cancelada!"), errorsMessage(store)}));
    EXPECT_EQ(monitor.logsShown, QStringList{store.errorLog()});
    EXPECT_EQ(logLines(store),
              QStringList{QStringLiteral("Línea  2: El largo del registro es menor o sobrepasa el definido en el "
                                         "formato.")});
}

TEST(ImportDriver, ProgressCountsLinesAgainstTheEstimate)
{
    TransferStore store(1);
    store.addSubject(1);
    MessageSink sink;
    HookMonitor monitor;
    QList<qint64> seen;
    monitor.onProgress = [&](qint64 done) { seen << done; };
    store.import(2, 2, crlfLines(operationLines(7)), 1, &monitor);
    EXPECT_EQ(monitor.total, 7);  // 7 × 484 bytes / 484
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(monitor.endings, QList<TransferOutcome>{TransferOutcome::Completed});
}

TEST(ImportDriver, AValueThatDoesNotConvertEndsTheRunAndKeepsWhatWasStored)
{
    TransferStore store(1);
    store.addSubject(1);
    // The operation code typed as text: a letter passes the field check, not the column.
    store.db().execute(QStringLiteral("update Importacion_Campos set tipo_campo = 2 where idcampo = 22"));
    // The bad line becomes the third of five, after two good ones.
    QList<QByteArray> lines = operationLines(4);
    OperationLine bad;
    bad.codigo = QStringLiteral("X");
    lines.insert(2, bad.text());
    MessageSink sink;
    // A batch of 1000 puts all five lines in one batch. Even so, the two lines before the bad one
    // stay stored, while nothing after it is stored.
    const ImportResult r = store.import(2, 2, crlfLines(lines), 1, nullptr, 1000);
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_EQ(r.stored, 2);
    ASSERT_EQ(texts(sink).size(), 2);
    // Only the start of the message, with the error number and its description, is compared.
    EXPECT_TRUE(texts(sink)[0].startsWith(QStringLiteral("Se ha producido el Error N° 3421 - Error de conversión del "
                                                         "tipo de datos")))
        << texts(sink)[0].toStdString();
    EXPECT_EQ(texts(sink)[1], QStringLiteral("La importacion ha sido cancelada!"));
    EXPECT_EQ(operations(store).size(), 2u);
}

TEST(ImportDriver, ADuplicateCostsItsLineAndNotTheBatch)
{
    TransferStore store(1);
    store.addSubject(1);
    MessageSink sink;
    HookMonitor monitor;
    qint64 read = 0;
    monitor.onProgress = [&](qint64 done) { read = done; };
    monitor.onYield = [&] {
        // Someone stores operation 3 of the subject while line 3 waits to be read.
        if (read == 2)
            store.db().execute(
                QStringLiteral("insert into Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                               "COD_sociedad, ID, COD_OPERACION, Denominacion, Domicilio, Pais) values "
                               "(?, 2024, 3, 0, 1, 1, 0, 1, 3, 1, 'X', 'X', 'X')"),
                {kTransferCuit});
    };
    const ImportResult r = store.import(2, 2, crlfLines(operationLines(5)), 1, &monitor, 1000);
    EXPECT_EQ(r.outcome, TransferOutcome::Completed);
    EXPECT_EQ(r.stored, 4);
    EXPECT_EQ(logLines(store), QStringList{QStringLiteral("Línea  3: Datos duplicados. No se guardo el registro.")});
    std::vector<qint32> ids;
    for (const OperationRecord &o : operations(store))
        ids.push_back(o.id);
    // The numbering goes on after the intruder.
    EXPECT_EQ(ids, (std::vector<qint32>{1, 2, 3, 4, 5}));
}

TEST(ImportDriver, ErrorLimitQuestionIsAskedAtOneHundredAndAgainWhenTheCountDoubles)
{
    const QString question = QStringLiteral("La cantidad de registros no importados asciende a más de 100.\r\n\r\n"
                                            "¿Desea cancelar la importación?");
    {
        TransferStore store(1);
        store.addSubject(1);
        MessageSink sink;
        // Answering false to each question keeps the run going. The 450 bad lines bring the
        // question at 100, 200 and 400 rejections but not at 300, and the three good lines stay
        // stored.
        sink.defaultAnswer = false;
        QList<QByteArray> lines = operationLines(3);
        for (int i = 0; i < 450; ++i)
            lines << "bad";
        store.import(2, 2, crlfLines(lines));
        int asked = 0;
        for (const ShownMessage &m : sink.shown)
            if (m.text == question) {
                ++asked;
                EXPECT_EQ(m.title, QStringLiteral("Advertencia"));
                EXPECT_EQ(m.icon, BoxIcon::Question);
                EXPECT_EQ(m.buttons, BoxButtons::YesNo);
            }
        EXPECT_EQ(asked, 3);  // at 100, 200 and 400
        EXPECT_EQ(operations(store).size(), 3u);
    }
    {
        TransferStore store(1);
        store.addSubject(1);
        // Here the sink's default answer cancels at the first question. The run ends at 100
        // rejections, keeps the three lines before them, and never reaches the two good lines at
        // the end.
        MessageSink sink;
        QList<QByteArray> lines = operationLines(3);
        for (int i = 0; i < 150; ++i)
            lines << "bad";
        lines << operationLines(2);
        const ImportResult r = store.import(2, 2, crlfLines(lines));
        EXPECT_EQ(r.outcome, TransferOutcome::Cancelled);
        EXPECT_EQ(r.rejected, 100);
        EXPECT_EQ(r.stored, 3);
        EXPECT_EQ(texts(sink),
                  (QStringList{question, QStringLiteral("La importacion ha sido cancelada!"), errorsMessage(store)}));
    }
}

// ---------------------------------------------------------------- device errors

struct DeviceCase {
    // An errno value to inject, with the question and title the driver must show for it; ENODEV's
    // title has no exclamation mark.
    int error;
    const char *question;
    const char *title;
};

class ImportDeviceErrors : public ::testing::TestWithParam<DeviceCase> {
protected:
    // Injected failures are cleared after each test, so one that never fired cannot strike a later
    // test.
    void TearDown() override { fileio::clearInjectedFailures(); }
};

TEST_P(ImportDeviceErrors, YesGoesOnWithoutLosingALine)
{
    const DeviceCase &c = GetParam();
    TransferStore store(1);
    store.addSubject(1);
    MessageSink sink;
    // 400 lines are about 190 KB: the reader fails its third read of 64 KB.
    fileio::injectFailure(fileio::Op::Read, 3, c.error);
    // 400 lines of 484 bytes make 193 600 bytes, so the file needs a third 64 KB read. The
    // question is answered with the sink's default, and the run goes on to store all 400 lines.
    const ImportResult r = store.import(2, 2, crlfLines(operationLines(400)));
    EXPECT_EQ(r.outcome, TransferOutcome::Completed);
    EXPECT_EQ(r.stored, 400);
    ASSERT_GE(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, QString::fromUtf8(c.question));
    EXPECT_EQ(sink.shown[0].title, QString::fromUtf8(c.title));
    EXPECT_EQ(sink.shown[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(sink.shown[0].icon, BoxIcon::Question);
    const auto ops = operations(store);
    ASSERT_EQ(ops.size(), 400u);
    // The last line's amount, 400, in ten-thousandths.
    EXPECT_EQ(ops.back().montoFobTotal, Money::fromScaled(4000000));
}

TEST_P(ImportDeviceErrors, NoAndCancelCancelKeepingWhatWasStored)
{
    const DeviceCase &c = GetParam();
    for (Answer answer : {Answer::No, Answer::Cancel}) {
        TransferStore store(1);
        store.addSubject(1);
        MessageSink sink;
        // One answer is queued per pass, each with a fresh store and sink.
        sink.queueButton(answer);
        fileio::injectFailure(fileio::Op::Read, 3, c.error);
        // The first two reads give 131 072 bytes, which is 270.8 lines of 484 bytes. A batch of
        // 1000 exceeds the file, so those 270 lines are kept without any full batch.
        const ImportResult r = store.import(2, 2, crlfLines(operationLines(400)), 1, nullptr, 1000);
        EXPECT_EQ(r.outcome, TransferOutcome::Cancelled);
        // Two reads of 64 KB hold 270 whole lines.
        EXPECT_EQ(r.stored, 270);
        EXPECT_EQ(texts(sink),
                  (QStringList{QString::fromUtf8(c.question), QStringLiteral("La importacion ha sido cancelada!")}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Questions, ImportDeviceErrors,
    ::testing::Values(
        DeviceCase{EIO, "Se produjo al intentar leer datos del dispositivo especificado!. Desea Continuar?", "Error!"},
        DeviceCase{ENODEV, "El dispositivo al que intenta acceder no esta disponible!. Desea Continuar?", "Error"},
        DeviceCase{ENOMEDIUM, "El disco no esta listo!. Desea Continuar?", "Error!"}));

TEST(ImportDeviceErrorsOpen, AMissingFileIsAskedForAgain)
{
    TransferStore store(1);
    store.addSubject(1);
    const QString file = store.path(QStringLiteral("later.txt"));
    {
        MessageSink sink;
        sink.queueButton(Answer::Yes);
        // The user puts the file back while the question is open, and says Yes.
        sink.onShown = [&](const ShownMessage &m) {
            // The file is written when the question titled Error is shown, before the queued Yes
            // answers it. The run then opens the file and stores its 3 lines.
            if (m.title == QStringLiteral("Error"))
                writeBytes(file, crlfLines(operationLines(3)));
        };
        TextImport run(store.db(), store.importRequest(2, 2, file));
        const ImportResult r = run.run();
        EXPECT_EQ(r.outcome, TransferOutcome::Completed);
        EXPECT_EQ(r.stored, 3);
        EXPECT_EQ(texts(sink), (QStringList{QStringLiteral("No se puede encontrar el archivo especificado!. Desea "
                                                           "Continuar?"),
                                            QStringLiteral("La Importación ha finalizado correctamente!")}));
    }
    {
        MessageSink sink;
        sink.queueButton(Answer::No);
        // none.txt is never written, and answering No to the same question cancels the run.
        TextImport run(store.db(), store.importRequest(2, 2, store.path(QStringLiteral("none.txt"))));
        EXPECT_EQ(run.run().outcome, TransferOutcome::Cancelled);
        EXPECT_EQ(texts(sink).last(), QStringLiteral("La importacion ha sido cancelada!"));
    }
}

TEST(ImportDriver, OtherTableTypesDoNothing)
{
    TransferStore store(1);
    MessageSink sink;
    HookMonitor monitor;
    // Table type 4 is neither subjects nor operations, and x.txt is never written. The run returns
    // NotRun and shows nothing, while the monitor still receives the ending.
    TextImport run(store.db(), store.importRequest(4, 4, store.path(QStringLiteral("x.txt"))), &monitor);
    EXPECT_EQ(run.run().outcome, TransferOutcome::NotRun);
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(monitor.endings, QList<TransferOutcome>{TransferOutcome::NotRun});
}

TEST(ImportDriver, StandardFormatTwoTakesOperationsWithoutContributions)
{
    // Format 2 does not import the contribution fields: a file that leaves them
    // blank (kinds 1 and 2 never store them) is taken whole.
    TransferStore store(2);
    store.addSubject(1);
    MessageSink sink;
    OperationLine l;
    l.cuitAce = QString();
    l.valorAporte = QString();
    // Two identical lines are both stored, each with its own number, so identical content is not a
    // duplicate.
    const ImportResult r = store.import(2, 2, crlfLines({l.text(), l.text()}));
    EXPECT_EQ(r.rejected, 0);
    EXPECT_EQ(r.stored, 2);
}

TEST(ImportDriver, AnErrorFileThatCannotBeCreatedEndsTheRunBeforeAnyLine)
{
    TransferStore store(1);
    store.addSubject(1);
    MessageSink sink;
    writeBytes(store.path(QStringLiteral("in.txt")), crlfLines(operationLines(3)));
    ImportRequest request = store.importRequest(2, 2, store.path(QStringLiteral("in.txt")));
    // The folder does not exist, so the error file cannot be created and no line is stored.
    request.errorLogPath = store.path(QStringLiteral("no-such-folder/errores.log"));
    const ImportResult r = TextImport(store.db(), request).run();
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_EQ(r.stored, 0);
    ASSERT_EQ(sink.texts_shown().size(), 2);
    // Only the start of the message, with the error number and its description, is compared.
    EXPECT_TRUE(sink.texts_shown()[0].startsWith(
        QStringLiteral("Se ha producido el Error N° 75 - Error de acceso a la ruta o el archivo")))
        << sink.texts_shown()[0].toStdString();
    EXPECT_EQ(sink.texts_shown()[1], QStringLiteral("La importacion ha sido cancelada!"));
}

TEST(ImportDriver, ANumberBeyondItsColumnIsAnOverflow)
{
    TransferStore store(1);
    store.addSubject(1);
    MessageSink sink;
    // COD_OPERACION is a 16-bit column: a layout that widens its field to six
    // digits lets through a code the column cannot hold.
    OperationLine l;
    // Field 22 is widened to six digits at bytes 3-8 and field 21 is cut to bytes 1-2. The two
    // still fill the first eight bytes, so the line keeps its 482 bytes.
    store.db().execute(QStringLiteral("update Importacion_Campos set LongitudP = 6 where idcampo = 22"));
    store.db().execute(QStringLiteral("update Importacion_DesdeHasta set Desde = 3, Hasta = 8 where idformato = 2 and "
                                      "idcampo = 22"));
    store.db().execute(QStringLiteral("update Importacion_DesdeHasta set Hasta = 2 where idformato = 2 and "
                                      "idcampo = 21"));
    QByteArray line = l.text();
    // Bytes 1-8 become "1 " for field 21 and "040000" for the operation code. That is 40 000,
    // above 32 767, the largest signed 16-bit value.
    line.replace(0, 8, "1 040000");
    const ImportResult r = store.import(2, 2, crlfLines({line}));
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    ASSERT_FALSE(sink.texts_shown().isEmpty());
    EXPECT_TRUE(sink.texts_shown()[0].startsWith(
        QStringLiteral("Se ha producido el Error N° 3349 - Desbordamiento del campo numérico")))
        << sink.texts_shown()[0].toStdString();
}
