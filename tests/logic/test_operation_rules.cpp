// The rules of the operations of a subject, without a window: the checks of
// each type with their messages and fields, storing by type, numbering, exact
// sums, deleting, the lookups and the lazy list.
#include "test_operations_fixture.h"

#include "platform/QueryModel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// Each test gets a fresh OperationsStore, so numbering, sums and deletions start from an empty
// operations table and a filled nomenclator.
class OperationRulesTest : public ::testing::Test {
protected:
    // Holds the own database and the nomenclator that every SubjectOperations and OperationLookups
    // built here reads and writes.
    OperationsStore store;

    // Returns a new SubjectOperations by value over the same stores, so several of them for
    // different keys or subjects can work on the same rows. The defaults are the key opKey(2009,
    // 6) and subject 1.
    SubjectOperations ops(const DeclarationKey &key = opKey(2009, 6), qint32 codSociedad = 1)
    {
        return SubjectOperations(store.own(), store.nomenclator(), key, codSociedad);
    }
};

// One change to a valid entry and what the rules answer.
struct Refusal {
    // Names the case in the failure output.
    const char *name;
    // Spoils one or more fields of a copy of the valid entry.
    std::function<void(OperationEntry &)> change;
    // The exact text expected from validar, compared character for character.
    QString message;
    // The field validar must point at, where an editor would put the focus.
    OperationField field;
};

// Checks the valid entry first, so each later refusal can only come from its own change. Each case
// then starts from a fresh copy, so changes never pile up from one case to the next.
void expectRefusals(SubjectOperations &ops, const OperationEntry &valid, const std::vector<Refusal> &cases)
{
    ASSERT_TRUE(ops.validar(valid).valid()) << ops.validar(valid).message().toStdString();
    for (const Refusal &c : cases) {
        // A copy, so the valid entry stays untouched for the next case.
        OperationEntry e = valid;
        c.change(e);
        const OperationVerdict v = ops.validar(e);
        EXPECT_EQ(v.message(), c.message) << c.name;
        EXPECT_EQ(v.field, c.field) << c.name;
    }
}

// The import's year message has several lines, with "\r\n" breaks and leading blanks, and must
// match exactly, spaces included.
const QString kYearMessageImport = QStringLiteral("           El Número de Despacho es inválido.\r\n"
                                                  " No corresponde el Año con la fecha de Oficialización.\r\n"
                                                  "                   Debe ser menor o igual.\r\n"
                                                  "                        (Posiciones 1 y 2)");

}  // namespace

// The cases follow the order validar checks in. Where a case clears two fields, the expected
// answer shows which check comes first.
TEST_F(OperationRulesTest, ImportChecksInOrder)
{
    using F = OperationField;
    SubjectOperations o = ops();
    expectRefusals(
        o, importacionValida(),
        {
            {"emitter", [](auto &e) { e.sujetoEmisor.clear(); }, QStringLiteral("Debe ingresar el Sujeto Emisor."),
             F::SujetoEmisor},
            // The first failure wins: an emitter and an address missing name the emitter.
            {"emitter first",
             [](auto &e) {
                 // Both fields are empty, and the emitter's message wins.
                 e.sujetoEmisor.clear();
                 e.domicilio.clear();
             },
             QStringLiteral("Debe ingresar el Sujeto Emisor."), F::SujetoEmisor},
            {"address", [](auto &e) { e.domicilio.clear(); }, QStringLiteral("Debe ingresar el domicilio del Sujeto."),
             F::Domicilio},
            {"country", [](auto &e) { e.pais.clear(); }, QStringLiteral("Debe ingresar el país del Sujeto."), F::Pais},
            {"date", [](auto &e) { e.fecha = QDate(); }, QStringLiteral("Debe ingresar la fecha de Oficialización."),
             F::Fecha},
            {"date after the year", [](auto &e) { e.fecha = QDate(2010, 1, 1); },
             QStringLiteral("La fecha de Oficialización no puede ser mayor que el año de la DDJJ."), F::Fecha},
            {"date before the limits", [](auto &e) { e.fecha = QDate(2008, 12, 31); },
             QStringLiteral("La fecha debe estar comprendida entre el 01/01/2009 y el 31/12/2050."), F::Fecha},
            {"heading", [](auto &e) { e.partida.clear(); }, QStringLiteral("Debe ingresar la Partida Arancelaria."),
             F::PartidaArancelaria},
            {"unknown heading", [](auto &e) { e.partida = QStringLiteral("0101.21.99"); },
             QStringLiteral("La Partida Arancelaria no existe."), F::PartidaArancelaria},
            {"heading without description", [](auto &e) { e.descripcionPartida.clear(); },
             QStringLiteral("La Partida Arancelaria es inválida."), F::PartidaArancelaria},
            // The heading comes before the clearance number for an import.
            {"heading before document",
             [](auto &e) {
                 e.partida.clear();
                 e.documento.clear();
             },
             QStringLiteral("Debe ingresar la Partida Arancelaria."), F::PartidaArancelaria},
            {"document", [](auto &e) { e.documento.clear(); }, QStringLiteral("Debe ingresar el Número de Despacho."),
             F::Documento},
            {"document of a later year", [](auto &e) { e.documento = documento(QStringLiteral("10001IC04000001")); },
             kYearMessageImport, F::Documento},
            {"export document type", [](auto &e) { e.documento = documento(QStringLiteral("09001DSCE000001")); },
             QStringLiteral("El Número de Despacho es inválido. No corresponde el Tipo de Aduana. "
                            "(Posiciones 6,7,8 y 9)"),
             F::Documento},
            {"origin", [](auto &e) { e.paisOrigenDestino.clear(); }, QStringLiteral("Debe ingresar el país de Origen."),
             F::PaisOrigenDestino},
            {"procedence", [](auto &e) { e.paisProcedencia.clear(); },
             QStringLiteral("Debe ingresar el país de Procedencia."), F::PaisProcedencia},
            {"unit", [](auto &e) { e.unidad.clear(); }, QStringLiteral("Debe ingresar la Unidad."), F::Unidad},
            {"quantity", [](auto &e) { e.cantUnidades.reset(); },
             QStringLiteral("Debe ingresar la Cantidad de Unidades."), F::CantUnidades},
            {"unit price", [](auto &e) { e.fobUnitario.reset(); },
             QStringLiteral("Debe ingresar el precio FOB unitario."), F::FobUnitario},
            {"FOB total", [](auto &e) { e.montoFobTotal.reset(); }, QStringLiteral("Debe ingresar el Total FOB."),
             F::MontoFobTotal},
        });
    // Zero is an amount, not an empty box.
    OperationEntry zero = importacionValida();
    // Zero values are present, unlike reset() which empties the box, and they pass. In contrast, a
    // zero contribution value is refused in the kind 3 test.
    zero.cantUnidades = zero.montoFobTotal = Money();
    zero.fobUnitario = Decimal();
    EXPECT_TRUE(o.validar(zero).valid());
    // Contributions are not asked of other kinds of return.
    OperationEntry noAporte = importacionValida();
    // An invalid CUIT passes because the key's kind is not 3, so the contribution fields are never
    // checked.
    noAporte.cuitAce = QStringLiteral("123");
    EXPECT_TRUE(o.validar(noAporte).valid());
}

// The same approach as for imports, with the receiver in place of the emitter and the export's own
// document rules.
TEST_F(OperationRulesTest, ExportChecksInOrder)
{
    using F = OperationField;
    SubjectOperations o = ops();
    expectRefusals(
        o, exportacionValida(),
        {
            {"receiver", [](auto &e) { e.sujetoReceptor.clear(); }, QStringLiteral("Debe ingresar el Sujeto Receptor."),
             F::SujetoReceptor},
            {"address", [](auto &e) { e.domicilio.clear(); }, QStringLiteral("Debe ingresar el domicilio del Sujeto."),
             F::Domicilio},
            {"country", [](auto &e) { e.pais.clear(); }, QStringLiteral("Debe ingresar el país del Sujeto."), F::Pais},
            {"date", [](auto &e) { e.fecha = QDate(); }, QStringLiteral("Debe ingresar la fecha de cumplido."),
             F::Fecha},
            {"date in the next year", [](auto &e) { e.fecha = QDate(2010, 1, 4); },
             QStringLiteral("La fecha de cumplido no puede ser mayor que el año de la DDJJ."), F::Fecha},
            // The same year passes to the document: its year is the date's.
            {"date later in the year, document checked",
             [](auto &e) {
                 // The last day of the return's year passes the date check, so the next failure is
                 // the empty document.
                 e.fecha = QDate(2009, 12, 31);
                 e.documento.clear();
             },
             QStringLiteral("Debe ingresar el Permiso de Embarque."), F::Documento},
            // The document comes before the heading for an export.
            {"document before heading",
             [](auto &e) {
                 // Nine characters fail the 16-character rule before the empty heading is reached:
                 // for an export the document comes first.
                 e.documento = QStringLiteral("09001EC01");
                 e.partida.clear();
             },
             QStringLiteral("El Permiso de Embarque debe tener 16 caracteres."), F::Documento},
            {"import document type", [](auto &e) { e.documento = documento(QStringLiteral("09001PART000001")); },
             QStringLiteral("El Permiso de Embarque es inválido. No corresponde el Tipo de Aduana. "
                            "(Posiciones 6,7,8 y 9)"),
             F::Documento},
            {"wrong check letter", [](auto &e) { e.documento[15] = e.documento[15] == u'A' ? u'B' : u'A'; },
             QStringLiteral("El Permiso de Embarque es inválido."), F::Documento},
            {"heading", [](auto &e) { e.partida.clear(); }, QStringLiteral("Debe ingresar la Partida Arancelaria."),
             F::PartidaArancelaria},
            {"destination", [](auto &e) { e.paisOrigenDestino.clear(); },
             QStringLiteral("Debe ingresar el país de Destino."), F::PaisOrigenDestino},
            {"unit", [](auto &e) { e.unidad.clear(); }, QStringLiteral("Debe ingresar la Unidad."), F::Unidad},
            {"quantity", [](auto &e) { e.cantUnidades.reset(); },
             QStringLiteral("Debe ingresar la Cantidad de Unidades."), F::CantUnidades},
            {"unit price", [](auto &e) { e.fobUnitario.reset(); },
             QStringLiteral("Debe ingresar el precio FOB unitario."), F::FobUnitario},
            {"FOB total", [](auto &e) { e.montoFobTotal.reset(); }, QStringLiteral("Debe ingresar el Total FOB."),
             F::MontoFobTotal},
        });
}

// A general operation must fall within the return's month or earlier, down to the first allowed
// day. The month ends are checked for June, a leap February and December.
TEST_F(OperationRulesTest, GeneralOperationChecksAndTheMonthOfTheReturn)
{
    using F = OperationField;
    SubjectOperations o = ops(opKey(2009, 6));
    expectRefusals(
        o, generalValida(),
        {
            {"neither emitter nor receiver", [](auto &e) { e.sujetoEmisor.clear(); },
             QStringLiteral("Debe ingresar el Sujeto Emisor o el Sujeto Receptor."), F::SujetoEmisor},
            {"address", [](auto &e) { e.domicilio.clear(); }, QStringLiteral("Debe ingresar el domicilio del Sujeto."),
             F::Domicilio},
            {"country", [](auto &e) { e.pais.clear(); }, QStringLiteral("Debe ingresar el país del Sujeto."), F::Pais},
            {"date", [](auto &e) { e.fecha = QDate(); }, QStringLiteral("Debe ingresar la fecha de operación."),
             F::Fecha},
            {"first day of the next month", [](auto &e) { e.fecha = QDate(2009, 7, 1); },
             QStringLiteral("La fecha de operación debe corresponder al mes de la DJ."), F::Fecha},
            {"amount", [](auto &e) { e.montoFobTotal.reset(); },
             QStringLiteral("Debe ingresar el total de la operación."), F::MontoFobTotal},
        });
    // A receiver alone is enough; earlier months are accepted down to the first allowed day.
    for (const QDate &d : {QDate(2009, 6, 30), QDate(2009, 5, 31), QDate(2009, 1, 1)}) {
        // Only a receiver is given, which is enough. The dates tried are the end of June, the end
        // of May and 2009-01-01.
        OperationEntry e = generalValida();
        e.sujetoEmisor.clear();
        e.sujetoReceptor = QStringLiteral("RECEPTOR");
        e.fecha = d;
        EXPECT_TRUE(o.validar(e).valid()) << d.toString(Qt::ISODate).toStdString();
    }
    // February of a leap year ends on the 29th.
    SubjectOperations feb = ops(opKey(2012, 2));
    // The same entry is checked against a key for February 2012, so the leap day is inside the
    // month and March 1 is outside it.
    OperationEntry e = generalValida();
    e.fecha = QDate(2012, 2, 29);
    EXPECT_TRUE(feb.validar(e).valid());
    e.fecha = QDate(2012, 3, 1);
    EXPECT_EQ(feb.validar(e).message(), QStringLiteral("La fecha de operación debe corresponder al mes de la DJ."));
    // December ends the year.
    SubjectOperations dec = ops(opKey(2009, 12));
    // The entry is reused with a December 2009 key: the 31st passes and the next day, in another
    // year, does not.
    e.fecha = QDate(2009, 12, 31);
    EXPECT_TRUE(dec.validar(e).valid());
    e.fecha = QDate(2010, 1, 1);
    EXPECT_FALSE(dec.validar(e).valid());
}

// The contribution checks run only for a key whose third argument is 3. The valid entry adds a
// CUIT, a value of 500 (5000000 ten-thousandths) and a date.
TEST_F(OperationRulesTest, ContributionsOfReturnsOfKind3)
{
    using F = OperationField;
    // The third argument of opKey gives the kind 3 that turns the contribution checks on.
    SubjectOperations o = ops(opKey(2009, 6, 3));
    OperationEntry valid = importacionValida();
    valid.cuitAce = kCuitAce;
    valid.valorAporte = Money::fromScaled(5000000);
    valid.fechaAporte = QDate(2009, 6, 1);
    expectRefusals(o, valid,
                   {
                       {"10 characters", [](auto &e) { e.cuitAce = QStringLiteral("2012345678"); },
                        QStringLiteral("Debe ingresar un CUIT de 11 posiciones sin guiones."), F::CuitAce},
                       {"with hyphens", [](auto &e) { e.cuitAce = QStringLiteral("20-12345678-6"); },
                        QStringLiteral("Debe ingresar un CUIT de 11 posiciones sin guiones."), F::CuitAce},
                       {"wrong check digit", [](auto &e) { e.cuitAce = QStringLiteral("20123456787"); },
                        QStringLiteral("Debe ingresar un CUIT de la ACE/QVR válido."), F::CuitAce},
                       {"value empty", [](auto &e) { e.valorAporte.reset(); },
                        QStringLiteral("Debe ingresar el Valor Aporte."), F::ValorAporte},
                       {"value zero", [](auto &e) { e.valorAporte = Money(); },
                        QStringLiteral("Debe ingresar el Valor Aporte."), F::ValorAporte},
                       {"date", [](auto &e) { e.fechaAporte = QDate(); },
                        QStringLiteral("Debe ingresar el Valor del Aporte."), F::FechaAporte},
                       // The operation's own checks come first.
                       {"FOB total first",
                        [](auto &e) {
                            // The empty FOB total is reported, not the empty CUIT, so the
                            // operation's checks come before the contribution's.
                            e.montoFobTotal.reset();
                            e.cuitAce.clear();
                        },
                        QStringLiteral("Debe ingresar el Total FOB."), F::MontoFobTotal},
                   });
    // Blanks around the CUIT do not count.
    valid.cuitAce = QStringLiteral(" ") + kCuitAce + QStringLiteral(" ");
    // The CUIT is trimmed before its length and check digit are tested, so blanks around it pass.
    EXPECT_TRUE(o.validar(valid).valid());
}

TEST_F(OperationRulesTest, NoTypeChosenIsRefused)
{
    SubjectOperations o = ops();
    // An entry with no type fails on the Tipo field, before any other check.
    const OperationVerdict v = o.validar(OperationEntry());
    EXPECT_FALSE(v.valid());
    EXPECT_EQ(v.field, OperationField::Tipo);
    EXPECT_EQ(v.message(),
              QStringLiteral("Se ha producido el Error N° 381 - Índice de matriz de propiedades no válido"));
}

// What agregar writes for each type, read back with find. Columns the type does not use are null,
// and the contribution columns have fixed values outside kind 3.
TEST_F(OperationRulesTest, EachTypeStoresItsColumnsAndLeavesTheOthersNull)
{
    SubjectOperations o = ops();
    // agregar returns the new operation's number, which find takes.
    const qint32 imp = o.agregar(importacionValida());
    const qint32 exp = o.agregar(exportacionValida());
    // generalValida(5) makes a general operation of type 5, stored as codOperacion 5 below.
    const qint32 gen = o.agregar(generalValida(5));

    // The import keeps the emitter and leaves the receiver null. The country is stored twice: its
    // name in denominacion and its CUIT in pais.
    const OperationRecord i = *o.find(imp);
    EXPECT_EQ(i.codOperacion, qint16(1));
    EXPECT_EQ(i.sujetoEmisor, QStringLiteral("ACME TRADING LLC"));
    EXPECT_FALSE(i.sujetoReceptor);
    EXPECT_EQ(i.denominacion, kAfganistan);
    EXPECT_EQ(i.pais, kCuitAfganistan);
    EXPECT_EQ(i.fecha, QDate(2009, 6, 10));
    EXPECT_EQ(i.permisoDespacho, kDespacho2009);
    EXPECT_EQ(i.partidaArancelaria, kPartida);
    EXPECT_EQ(i.paisOrigenDestino, kCuitAlemania);
    EXPECT_EQ(i.paisProcedencia, kCuitAfganistan);
    EXPECT_EQ(i.unidad, QStringLiteral("01"));
    EXPECT_EQ(i.cantUnidades, Money::fromScaled(125000));
    EXPECT_DOUBLE_EQ(*i.fobUnitario, 1.234567);
    EXPECT_EQ(i.montoFobTotal, Money::fromScaled(15432087));
    // Outside returns of kind 3 an operation carries no contribution.
    EXPECT_EQ(i.cuitAce, QStringLiteral(" "));
    // Outside kind 3, the contribution value is a stored zero and its date is null, while the CUIT
    // column holds a single blank.
    EXPECT_EQ(i.valorAporte, Money());
    EXPECT_FALSE(i.fechaAporte);

    const OperationRecord x = *o.find(exp);
    EXPECT_EQ(x.codOperacion, qint16(2));
    EXPECT_FALSE(x.sujetoEmisor);
    EXPECT_EQ(x.sujetoReceptor, QStringLiteral("NORDIC PARTS AB"));
    EXPECT_EQ(x.denominacion, kAlemania);
    EXPECT_EQ(x.pais, kCuitAlemania);
    EXPECT_EQ(x.paisOrigenDestino, kCuitAfganistan);
    EXPECT_FALSE(x.paisProcedencia);
    EXPECT_EQ(x.cuitAce, QStringLiteral(" "));

    const OperationRecord g = *o.find(gen);
    EXPECT_EQ(g.codOperacion, qint16(5));
    EXPECT_EQ(g.sujetoEmisor, QStringLiteral("CONSULTORA DEL SUR"));
    EXPECT_EQ(g.sujetoReceptor, QString());
    EXPECT_EQ(g.fecha, QDate(2009, 6, 30));
    EXPECT_EQ(g.montoFobTotal, Money::fromScaled(10000));
    for (const auto *column :
         {&g.permisoDespacho, &g.partidaArancelaria, &g.paisOrigenDestino, &g.paisProcedencia, &g.unidad})
        EXPECT_FALSE(*column);
    // The general operation has no quantity or unit price, while its receiver is an empty text
    // rather than null.
    EXPECT_FALSE(g.cantUnidades);
    EXPECT_FALSE(g.fobUnitario);
    // The null is checked straight in the table with a bound parameter, not only through the
    // record.
    EXPECT_EQ(store.countWhere(QStringLiteral("Permiso_Despacho is null and ID = ?"), {gen}), 1);

    // What the editor shows of them: countries and unit by name again.
    const OperationEntry shown = o.rules().entradaDe(i);
    // entradaDe turns stored CUITs back into country names and the unit code "01" back into its
    // name. The country's CUIT also goes into cuitPais.
    EXPECT_EQ(shown.pais, kAfganistan);
    EXPECT_EQ(shown.cuitPais, kCuitAfganistan);
    EXPECT_EQ(shown.paisOrigenDestino, kAlemania);
    EXPECT_EQ(shown.paisProcedencia, kAfganistan);
    EXPECT_EQ(shown.unidad, kKilogramo);
    // The unit price comes back as a Decimal with all six decimals, 1.234567.
    EXPECT_EQ(shown.fobUnitario->toString(), QStringLiteral("1.234567"));
    EXPECT_EQ(o.rules().entradaDe(x).paisOrigenDestino, kAfganistan);
}

// With kind 3, the contribution is stored as entered, except that the CUIT is trimmed.
TEST_F(OperationRulesTest, ContributionsAreStoredForReturnsOfKind3)
{
    SubjectOperations o = ops(opKey(2009, 6, 3));
    OperationEntry e = importacionValida();
    e.cuitAce = QStringLiteral(" ") + kCuitAce;
    e.valorAporte = Money::fromScaled(5000000);
    e.fechaAporte = QDate(2009, 6, 1);
    ASSERT_TRUE(o.validar(e).valid());
    const OperationRecord r = *o.find(o.agregar(e));
    EXPECT_EQ(r.cuitAce, kCuitAce);
    EXPECT_EQ(r.valorAporte, Money::fromScaled(5000000));
    EXPECT_EQ(r.fechaAporte, QDate(2009, 6, 1));
}

// modificar rewrites the row in place: same number, still one row.
TEST_F(OperationRulesTest, ModifyingRewritesTheTypesColumnsAndKeepsTheNumber)
{
    SubjectOperations o = ops();
    const qint32 id = o.agregar(importacionValida());
    OperationEntry e = importacionValida();
    e.sujetoEmisor = QStringLiteral("OTRO EMISOR");
    e.montoFobTotal = Money::fromScaled(1);
    o.modificar(id, e);
    const OperationRecord r = *o.find(id);
    EXPECT_EQ(r.sujetoEmisor, QStringLiteral("OTRO EMISOR"));
    EXPECT_EQ(r.montoFobTotal, Money::fromScaled(1));
    EXPECT_EQ(o.count(), 1);
    // A number with no row under this key and subject throws DbError with NoCurrentRecord, not a
    // silent no-op.
    try {
        o.modificar(id + 1, e);
        FAIL() << "modified an operation that is not there";
    } catch (const DbError &err) {
        EXPECT_EQ(err.number(), DbErrOperaciones::NoCurrentRecord);
    }
}

// Numbers are shared by every operation that has the same year, sequence and taxpayer, whatever
// the month, kind or subject. opKey's arguments are year, month, kind, sequence and taxpayer CUIT.
TEST_F(OperationRulesTest, NumbersRunAcrossMonthsKindsAndSubjectsOfTheYearAndSequence)
{
    SubjectOperations june = ops(opKey(2009, 6), 1);
    // The first two numbers under this year are 1 and 2; the next three calls make 3, 4 and 5.
    EXPECT_EQ(june.agregar(generalValida()), 1);
    EXPECT_EQ(june.agregar(generalValida()), 2);
    // Another subject, another month and another kind of the same year and sequence continue the numbering.
    EXPECT_EQ(ops(opKey(2009, 6), 2).agregar(generalValida()), 3);
    OperationEntry july = generalValida();
    july.fecha = QDate(2009, 7, 1);
    EXPECT_EQ(ops(opKey(2009, 7), 1).agregar(july), 4);
    EXPECT_EQ(ops(opKey(2009, 6, 2), 1).agregar(generalValida()), 5);
    // Another sequence, another year or another taxpayer start again.
    EXPECT_EQ(ops(opKey(2009, 6, 1, 1), 1).agregar(generalValida()), 1);
    EXPECT_EQ(ops(opKey(2010, 6), 1).agregar(generalValida()), 1);
    EXPECT_EQ(ops(opKey(2009, 6, 1, 0, QStringLiteral("30-70000001-6")), 1).agregar(generalValida()), 1);
    // An imported operation numbered higher is continued too.
    store.addOperation(opKey(2009, 3), 7, 40, 3);
    // The highest number for the year is 40, stored for subject 7 in March, so the next one is 40
    // + 1 = 41, not 6.
    EXPECT_EQ(june.agregar(generalValida()), 41);
}

// addOperation takes the key, subject, number, type and amount. Type 1 goes to the import frame,
// type 2 to exports, and the other types here (3 and 7) to general operations. Sums use exact
// amounts in ten-thousandths.
TEST_F(OperationRulesTest, SumsPerFrameAreExact)
{
    const DeclarationKey k = opKey(2009, 6);
    // General operations: 0.10 + 0.20 is 0.30, whatever binary floating point makes of it.
    store.addOperation(k, 1, 1, 3, QStringLiteral("0.10"));
    store.addOperation(k, 1, 2, 7, QStringLiteral("0.20"));
    // Imports: thirteen-digit amounts whose binary sum is off by a cent.
    for (int id = 3; id <= 5; ++id)
        store.addOperation(k, 1, id, 1, QStringLiteral("9999999999999.99"));
    // Imports: 3 × 9999999999999.99 + 7777777777777.77 = 29999999999999.97 + 7777777777777.77 =
    // 37777777777777.74.
    store.addOperation(k, 1, 6, 1, QStringLiteral("7777777777777.77"));
    store.addOperation(k, 1, 7, 2, QStringLiteral("1234567890123.45"));
    // Not of this subject or this return.
    store.addOperation(k, 2, 8, 3, QStringLiteral("5"));
    // These three rows differ from key k and subject 1 by subject, month or kind, and none of them
    // may enter the sums.
    store.addOperation(opKey(2009, 5), 1, 9, 1, QStringLiteral("5"));
    store.addOperation(opKey(2009, 6, 2), 1, 10, 2, QStringLiteral("5"));

    SubjectOperations o = ops(k, 1);
    Money general, imports;
    // The expected sums are parsed from text, so no floating point enters the expected values.
    ASSERT_TRUE(Money::parse(QStringLiteral("0.30"), &general));
    ASSERT_TRUE(Money::parse(QStringLiteral("37777777777777.74"), &imports));
    EXPECT_EQ(o.suma(OperationFrame::General), general);
    EXPECT_EQ(o.suma(OperationFrame::Importacion), imports);
    // The only export is 1234567890123.45, which is 12345678901234500 ten-thousandths.
    EXPECT_EQ(o.suma(OperationFrame::Exportacion), Money::fromScaled(12345678901234500));
    // The three at once are the same sums.
    EXPECT_EQ(o.sumas(), (FrameSums{imports, Money::fromScaled(12345678901234500), general}));
    // What a sum in binary floating point would have shown.
    double binary = 0;
    for (double a : {9999999999999.99, 9999999999999.99, 9999999999999.99, 7777777777777.77})
        binary += a;
    // Shows that a double sum of the same import amounts does not give the exact total the test
    // expects above.
    EXPECT_NE(QString::number(binary, 'f', 2), QStringLiteral("37777777777777.74"));
    EXPECT_NE(0.1 + 0.2, 0.3);
    // No operations: zero.
    EXPECT_EQ(ops(k, 9).suma(OperationFrame::General), Money());
    // Subject 9 has no operations, so every frame sums to zero and there is no empty result.
    EXPECT_EQ(ops(k, 9).sumas(), FrameSums());
}

TEST_F(OperationRulesTest, DeletingOneRemovesExactlyThatOperation)
{
    const DeclarationKey k = opKey(2009, 6);
    // The same type and number elsewhere: another month, another kind, another subject.
    store.addOperation(k, 1, 1, 3);
    store.addOperation(k, 1, 2, 3);
    store.addOperation(opKey(2009, 5), 1, 1, 3);
    store.addOperation(opKey(2009, 6, 2), 1, 1, 3);
    store.addOperation(k, 2, 1, 3);
    SubjectOperations o = ops(k, 1);
    // The first delete removes the row and returns true; the second finds nothing and returns
    // false.
    EXPECT_TRUE(o.eliminar(1));
    EXPECT_FALSE(o.eliminar(1));
    // Of the five rows, four remain: the other number of this subject and the three look-alikes.
    EXPECT_EQ(store.countWhere(QStringLiteral("1 = 1")), 4);
    EXPECT_FALSE(o.find(1));
    EXPECT_TRUE(o.find(2));
    EXPECT_TRUE(ops(opKey(2009, 5), 1).find(1));
    EXPECT_TRUE(ops(opKey(2009, 6, 2), 1).find(1));
    EXPECT_TRUE(ops(k, 2).find(1));
}

// eliminarTodas returns how many rows it removed, here the three of subject 1 under k.
TEST_F(OperationRulesTest, DeletingAllLeavesOtherSubjectsAndReturns)
{
    const DeclarationKey k = opKey(2009, 6);
    for (int id = 1; id <= 3; ++id)
        store.addOperation(k, 1, id, id);
    // The rows kept differ by subject, month, kind and taxpayer. The last one even reuses number
    // 1.
    store.addOperation(k, 2, 4, 1);
    store.addOperation(opKey(2009, 7), 1, 5, 1);
    store.addOperation(opKey(2009, 6, 2), 1, 6, 1);
    store.addOperation(opKey(2009, 6, 1, 0, QStringLiteral("30-70000001-6")), 1, 1, 1);
    // Only subject 1's three rows under k are removed.
    EXPECT_EQ(ops(k, 1).eliminarTodas(), 3);
    EXPECT_EQ(ops(k, 1).count(), 0);
    // All four other rows are still in the table.
    EXPECT_EQ(store.countWhere(QStringLiteral("1 = 1")), 4);
}

// Reads from the nomenclator: operation types, countries, units and headings.
TEST_F(OperationRulesTest, Lookups)
{
    // The lookups read the same stores as the operations, without any SubjectOperations.
    OperationLookups l(store.own(), store.nomenclator());
    // The types by description; kind 3 offers imports only.
    const std::vector<CodedItem> all = l.tiposDeOperacion(1);
    // Seven types for kind 1, sorted by description: "Exportación" comes before "Importación", so
    // code 2 comes first.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all.front(), (CodedItem{QStringLiteral("2"), QStringLiteral("Exportación de bienes")}));
    EXPECT_EQ(l.tiposDeOperacion(3),
              (std::vector<CodedItem>{{QStringLiteral("1"), QStringLiteral("Importación de bienes")}}));
    // Countries of kind 0 only, by name; a CUIT of another kind is no country.
    const QStringList paises = l.paises();
    // The count and first name depend on the nomenclator built by the fixture.
    EXPECT_EQ(paises.size(), 259);
    EXPECT_EQ(paises.front(), kAfganistan);
    EXPECT_EQ(l.cuitDePais(kAfganistan), kCuitAfganistan);
    EXPECT_EQ(l.cuitDePais(QStringLiteral("NARNIA")), QString());
    EXPECT_EQ(l.paisDeCuit(kCuitAfganistan, true), kAfganistan);
    // With the flag set, a CUIT that is not of a kind 0 country gives an empty text. With the flag
    // cleared, the same CUIT finds Afganistán.
    EXPECT_EQ(l.paisDeCuit(QStringLiteral("50000003015"), true), QString());
    // An unknown text or an empty CUIT gives an empty text, not an error.
    EXPECT_EQ(l.paisDeCuit(QStringLiteral("50000003015"), false), kAfganistan);
    EXPECT_EQ(l.paisDeCuit(QStringLiteral("no es un CUIT"), false), QString());
    EXPECT_EQ(l.paisDeCuit(QString(), false), QString());
    // A name with an apostrophe is a value like any other.
    EXPECT_EQ(l.cuitDePais(QStringLiteral("X' or '1'='1")), QString());
    // Units.
    EXPECT_EQ(l.codigoDeUnidad(kKilogramo), QStringLiteral("01"));
    EXPECT_EQ(l.unidadDeCodigo(QStringLiteral("01")), kKilogramo);
    EXPECT_EQ(l.unidades().size(), 52u);
    // Headings: exactly as written.
    EXPECT_EQ(l.descripcionPartida(kPartida), kDescripcionPartida);
    // Only an exact heading matches; a prefix like "0101" finds nothing.
    EXPECT_FALSE(l.descripcionPartida(QStringLiteral("0101")));
    // Without a nomenclator there is no description, and no failure.
    EXPECT_FALSE(OperationLookups(store.own(), nullptr).descripcionPartida(kPartida));
}

// The list shows only subject 1's operations in number order, with each type's description joined
// in. A type with no description still gives a row, with an empty description.
TEST_F(OperationRulesTest, TheListReadsLazilyWithTheTypesDescription)
{
    const DeclarationKey k = opKey(2009, 6);
    // The 452 inserts are committed together.
    Transaction tx(store.own());
    for (int id = 1; id <= 450; ++id)
        store.addOperation(k, 1, id, 1 + id % 7);
    // Number 451 uses type 42, so its description is empty in the list, but the row is still
    // there.
    store.addOperation(k, 1, 451, 42);  // a type the table does not know
    store.addOperation(k, 2, 452, 1);
    tx.commit();
    SubjectOperations o = ops(k, 1);
    QueryModel model;
    // The query text, parameters, key columns and select list all come from SubjectOperations, so
    // the model and the rules stay in step.
    model.setQuery(&store.own(), o.listFrom(), o.listParams(), SubjectOperations::listKeyColumns(),
                   SubjectOperations::listSelect());
    // Column 0 shows the type's description and column 1 its code.
    model.setColumns({{QStringLiteral("Operación"), SubjectOperations::kColumnaDescripcion, {}},
                      {QStringLiteral("Código"), SubjectOperations::kColumnaCodigo, {}}});
    model.refresh();
    // 450 + 1 rows of subject 1; subject 2's row 452 is left out.
    ASSERT_EQ(model.rowCount(), 451);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Exportación de bienes"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("2"));
    // Row 449 is number 450, so rows run in number order: number n is row n - 1.
    EXPECT_EQ(model.rowAt(449).value(SubjectOperations::kColumnaId).toInt(), 450);
    // The row for type 42 has an empty description and keeps its code.
    EXPECT_EQ(model.data(model.index(450, 0)).toString(), QString());
    EXPECT_EQ(model.data(model.index(450, 1)).toString(), QStringLiteral("42"));
    // The key is (subject, number): {1, 300} is row 299.
    EXPECT_EQ(model.rowOfKey({1, 300}), 299);
    // Number 452 belongs to subject 2, so it is not in the list and the lookup gives -1.
    EXPECT_EQ(model.rowOfKey({2, 452}), -1);
    EXPECT_EQ(model.lastError(), QString());
}
