// What the export writes, the import reads back: a declaration exported with
// a format and imported with the same format into an empty declaration of
// another period gives the same rows, apart from the subject and operation
// numbers (renumbered) and the declaration's own key.
//
// Compared as the formats carry them: texts without their trailing blanks (a
// fixed-width field pads them), Cant_Unidades and FOB_Unitario without value
// as 0 (the export writes 0 for them), Cuit_ACE and Valor_Aporte only for
// operation codes 1 and 2 (the only ones that store them), and Fecha_Aporte
// not at all (no layout has a field for it).
#include "test_transfer_fixture.h"

#include "store/Tables.h"

#include <gtest/gtest.h>

using namespace qvrs;
using namespace qvrs::test;

namespace {

QString rtrim(const std::optional<QString> &text)
{
    if (!text)
        return QString();
    QString t = *text;
    while (t.endsWith(u' '))
        t.chop(1);
    return t;
}

SubjectRecord subject(int cod, const char *cuit, int caracter, bool haven, const QString &name)
{
    SubjectRecord s;
    s.codSociedad = cod;
    s.cuitExt = QString::fromLatin1(cuit).toDouble();
    s.identificacion = QStringLiteral("NIF-%1 ñ").arg(cod);
    s.denominacion = name;
    s.nacionalidad = qint16(400 + cod);
    s.domicilio = QStringLiteral("Avenida %1, Córdoba").arg(cod);
    s.caracterSujetoExterior = qint16(caracter);
    s.domicilioPais = qint16(438);
    s.paraisosFiscales = haven;
    s.independiente = cod % 2 == 1;
    return s;
}

OperationRecord operation(int id, int code, int dj)
{
    OperationRecord o;
    o.id = id;
    o.codOperacion = qint16(code);
    o.sujetoEmisor = code == 2 ? QString() : QStringLiteral("Emisor %1 Ñandú").arg(id);
    o.sujetoReceptor = code == 1 ? QString() : QStringLiteral("Receptor %1").arg(id);
    o.denominacion = QStringLiteral("ALEMANIA, REP. FED.");
    o.domicilio = QStringLiteral("Straße %1").arg(id);
    o.pais = QStringLiteral("55000004382");
    o.fecha = QDate(2024, 3, id % 28 + 1);
    if (code == 1 || code == 2) {
        o.permisoDespacho = QStringLiteral("24001IC0400%1A").arg(id, 4, 10, QChar(u'0'));
        o.partidaArancelaria = QStringLiteral("8471.30.12.000A");
        o.paisOrigenDestino = QStringLiteral("55000004382");
        o.paisProcedencia = code == 1 ? QStringLiteral("55000000050") : QString();
        o.unidad = QStringLiteral("07");
        o.cantUnidades = Money::fromScaled(qint64(id) * 123400);
        o.fobUnitario = QStringLiteral("17.50000%1").arg(id % 10).toDouble();
        o.montoFobTotal = Money::fromScaled(qint64(id) * 98765400 + 100);
        o.cuitAce = dj == 3 ? QStringLiteral("30500010912") : QStringLiteral(" ");
        o.valorAporte = dj == 3 ? Money::fromScaled(qint64(id) * 5000000) : Money();
        o.fechaAporte = dj == 3 ? std::optional<QDate>(QDate(2024, 3, 28)) : std::nullopt;
    } else {
        // A general operation: a date and an amount, the customs columns as the editor leaves them.
        o.montoFobTotal = Money::fromScaled(qint64(id) * 1000000);
    }
    return o;
}

struct Kind {
    int dj;
    int format;
};

void expectSameOperations(const std::vector<OperationRecord> &a, const std::vector<OperationRecord> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        const OperationRecord &x = a[i], &y = b[i];
        EXPECT_EQ(x.codOperacion, y.codOperacion);
        for (auto member :
             {&OperationRecord::sujetoEmisor, &OperationRecord::sujetoReceptor, &OperationRecord::denominacion,
              &OperationRecord::domicilio, &OperationRecord::pais, &OperationRecord::permisoDespacho,
              &OperationRecord::partidaArancelaria, &OperationRecord::paisOrigenDestino,
              &OperationRecord::paisProcedencia, &OperationRecord::unidad})
            EXPECT_EQ(rtrim(x.*member), rtrim(y.*member));
        EXPECT_EQ(x.fecha, y.fecha);
        EXPECT_EQ(x.cantUnidades.value_or(Money()), y.cantUnidades.value_or(Money()));
        EXPECT_EQ(x.fobUnitario.value_or(0.0), y.fobUnitario.value_or(0.0));
        EXPECT_EQ(x.montoFobTotal, y.montoFobTotal);
        if (x.codOperacion == 1 || x.codOperacion == 2) {
            EXPECT_EQ(x.cuitAce, y.cuitAce);
            EXPECT_EQ(x.valorAporte, y.valorAporte);
        }
    }
}

}  // namespace

class RoundTrip : public ::testing::TestWithParam<std::tuple<Kind, int>> {};

TEST_P(RoundTrip, ExportThenImportGivesTheSameRows)
{
    const auto [kind, separator] = GetParam();
    TransferStore store(kind.dj, 2024, 3);
    for (int format : {1, kind.format})
        store.db().execute(QStringLiteral("update Importacion_Formatos set Separador_Decimal = ? where idformato = ?"),
                           {separator, format});

    // The source declaration: three subjects, operations on two of them.
    SubjectsTable subjects(store.db());
    OperationsTable operations(store.db());
    std::vector<SubjectRecord> sourceSubjects = {
        subject(1, kGermanyCompany, 0, false, QStringLiteral("Müller & Söhne GmbH")),
        subject(2, kGermanyPerson, 1, false, QStringLiteral("Hans O'Brien")),
        subject(3, kAfghanCompany, 0, true, QStringLiteral("Kabul Trading \"KT\"")),
    };
    for (SubjectRecord &s : sourceSubjects) {
        s.key = store.key();
        subjects.insert(s);
    }
    const std::vector<int> codes = kind.dj == 3 ? std::vector<int>{1, 1, 1} : std::vector<int>{1, 2, 3, 5, 2, 1};
    for (int i = 0; i < int(codes.size()); ++i) {
        OperationRecord o = operation(i + 1, codes[size_t(i)], kind.dj);
        o.key = store.key();
        o.codSociedad = 1;
        operations.insert(o);
    }
    const DeclarationKey source = store.key();
    MessageSink sink;

    // Subjects: out and back in, into another period.
    const QString subjectFile = store.path(QStringLiteral("sujetos.txt"));
    ASSERT_EQ(TextExport(store.db(), store.exportRequest(1, 1, subjectFile)).run().outcome, TransferOutcome::Completed);
    const QString operationFile = store.path(QStringLiteral("operaciones.txt"));
    ASSERT_EQ(TextExport(store.db(), store.exportRequest(kind.format, kind.format, operationFile, 1)).run().outcome,
              TransferOutcome::Completed);

    store.select(kind.dj, 2025, 7);
    const DeclarationKey target = store.key();
    const ImportResult subjectsIn = TextImport(store.db(), store.importRequest(1, 1, subjectFile)).run();
    ASSERT_EQ(subjectsIn.outcome, TransferOutcome::Completed) << sink.texts_shown().join(u'|').toStdString();
    ASSERT_EQ(subjectsIn.rejected, 0);
    const std::vector<SubjectRecord> back = subjects.all(target);
    ASSERT_EQ(back.size(), sourceSubjects.size());
    for (size_t i = 0; i < back.size(); ++i) {
        SubjectRecord expected = sourceSubjects[i];
        expected.key = target;
        expected.codSociedad = back[i].codSociedad;
        EXPECT_EQ(back[i], expected) << i;
    }

    // Operations of the first subject, into the first subject of the new declaration.
    const ImportResult operationsIn =
        TextImport(store.db(), store.importRequest(kind.format, kind.format, operationFile, back[0].codSociedad)).run();
    ASSERT_EQ(operationsIn.outcome, TransferOutcome::Completed) << sink.texts_shown().join(u'|').toStdString();
    ASSERT_EQ(operationsIn.rejected, 0) << sink.texts_shown().join(u'|').toStdString();
    expectSameOperations(operations.listOfSubject(source, 1).all(),
                         operations.listOfSubject(target, back[0].codSociedad).all());
    EXPECT_EQ(sink.texts_shown().count(QStringLiteral("La Importación ha finalizado correctamente!")), 2);
}

INSTANTIATE_TEST_SUITE_P(KindsAndSeparators, RoundTrip,
                         ::testing::Combine(::testing::Values(Kind{1, 2}, Kind{2, 2}, Kind{3, 3}),
                                            ::testing::Values(0, 1)),
                         [](const auto &info) {
                             return "dj" + std::to_string(std::get<0>(info.param).dj) + "_separator"
                                    + std::to_string(std::get<1>(info.param));
                         });
