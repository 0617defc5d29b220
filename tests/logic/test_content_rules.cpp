// The rules of a declaration's parts without windows: foreign subjects (country
// CUITs, checks, numbering, cascades, tree, printed list), forms of linkage and
// the questionnaire with its printed form.
#include "test_content_fixture.h"

#include "content/ForeignSubjects.h"
#include "content/Linkages.h"
#include "content/Questionnaire.h"
#include "platform/Program.h"
#include "platform/Report.h"
#include "platform/ReportSelection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// Fonts and painting need an application object; gtest_main does not make one.
void ensureApp()
{
    // Creates one QGuiApplication per process, on the offscreen platform so no display is needed.
    // argc and argv are static because QCoreApplication requires them to stay valid for its whole
    // lifetime. The object is never deleted.
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_content_rules";
    static char *argv[] = {name, nullptr};
    // Must be set before construction, because the platform plugin is chosen when the application
    // is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

// The texts of every page, joined with newlines.
QString allText(const ReportEngine &r)
{
    QStringList all;
    for (int p = 0; p < r.pageCount(); ++p)
        all << r.document().texts(p);
    return all.join(u'\n');
}

// Where a rendered PDF goes: QVRS_GRAB_DIR when set (to be looked at), else the test's folder.
QString pdfPath(const QString &fallbackDir, const QString &name)
{
    const QString grab = qEnvironmentVariable("QVRS_GRAB_DIR");
    if (!grab.isEmpty()) {
        // Creates the folder if it is missing.
        QDir().mkpath(grab);
        return grab + u'/' + name;
    }
    return fallbackDir + u'/' + name;
}

// An entry that passes every check. Tests change one field at a time. Its CUIT and country 240
// match the fixture's default subject, which matters for the duplicate cases.
SubjectEntry validEntry(const QString &name = QStringLiteral("Grenada Trading Ltd."))
{
    SubjectEntry e;
    e.cuitPais = QStringLiteral("55000002884");
    e.identificacion = QStringLiteral("GD-12345");
    e.denominacion = name;
    e.domicilio = QStringLiteral("Young Street 4; St. George's");
    e.nacionalidad = 240;
    e.caracter = 0;
    e.domicilioPais = 240;
    return e;
}

// Each test gets a fresh ContentStore with k1 selected. `other`, the next month, is present but
// unselected, so tests can show its rows stay untouched.
class ContentRulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override
    {
        store = std::make_unique<ContentStore>();
        store->addDeclaration(k1);
        store->addDeclaration(other, false);
    }
    void TearDown() override { store.reset(); }

    // A new ForeignSubjects each call, with the reference database available for country lookups.
    ForeignSubjects subjects(const DeclarationKey &k) { return ForeignSubjects(store->own(), &store->reference(), k); }

    std::unique_ptr<ContentStore> store;
    const DeclarationKey k1 = declaration(2010, 3, 0, 1);
    const DeclarationKey other = declaration(2010, 4, 0, 1);
};

}  // namespace

// ---------------------------------------------------------------- country CUITs

TEST_F(ContentRulesTest, CountryCuitFollowsResidenceAndKindOfSubject)
{
    // The CUIT depends on both the residence description and the kind: kinds 0 and 1 give
    // different CUITs. No kind or an unknown country gives an empty result.
    ForeignSubjects s = subjects(k1);
    EXPECT_EQ(s.countryCuit(QStringLiteral("GRENADA"), 0), QStringLiteral("55000002884"));
    EXPECT_EQ(s.countryCuit(QStringLiteral("GRENADA"), 1), QStringLiteral("50000002882"));
    EXPECT_EQ(s.countryCuit(QStringLiteral("GRENADA"), std::nullopt), QString());
    EXPECT_EQ(s.countryCuit(QStringLiteral("NO EXISTE"), 0), QString());
    // The description is a value: an apostrophe cannot break the lookup.
    EXPECT_EQ(s.countryCuit(QStringLiteral("GRENADA' or 1=1 --"), 0), QString());
    EXPECT_EQ(s.countryOfCuit(QStringLiteral("55000005069")), QStringLiteral("SAMOA OCCIDENTAL"));
    EXPECT_EQ(s.countryOfCuit(QStringLiteral("20123456786")), QString());

    // Without the reference database, every lookup comes back empty or false.
    ForeignSubjects without(store->own(), nullptr, k1);
    EXPECT_EQ(without.countryCuit(QStringLiteral("GRENADA"), 0), QString());
    EXPECT_FALSE(without.isCountryCuit(QStringLiteral("55000002884")));
}

TEST_F(ContentRulesTest, CountryCuitsAreValidEvenWhereTheirCheckDigitFails)
{
    ForeignSubjects s = subjects(k1);
    const struct {
        const char *cuit;
        bool valid;
    } cases[] = {
        {"50000002882", true},                           // a country CUIT whose check digit fails
        {"55000002884", true},                           // idem
        {"55000005069", true},                           // idem
        {" 55000005069 ", true},                         // blanks around do not count
        {"55000002883", false},                          // not a country CUIT and a wrong check digit
        {"20123456786", true},                           // not a country CUIT, right check digit
        {"20123456787", false},  {"5500000288", false},  // ten digits
        {"550000028841", false},                         // twelve
        {"5500000288A", false},  {"", false},
    };
    // SCOPED_TRACE names the case in any failure output.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cuit);
        EXPECT_EQ(s.cuitPaisValido(QString::fromLatin1(c.cuit)), c.valid);
    }
    EXPECT_TRUE(s.isCountryCuit(QStringLiteral("50000002882")));
    EXPECT_FALSE(s.isCountryCuit(QStringLiteral("20123456786")));
}

// ---------------------------------------------------------------- checks

TEST_F(ContentRulesTest, ChecksStopAtTheFirstFailureWithItsMessageKindAndField)
{
    using namespace campos_sujeto;
    // Cases in the order the checks run. "no name, no address" reports the name. "duplicate before
    // the address" is refused as a duplicate although its address is empty, with the focus on the
    // CUIT. Together these show the duplicate check comes after the name check and before the
    // address checks.
    const struct {
        const char *what;
        std::function<void(SubjectEntry &)> change;
        const char *message;
        MessageKind kind;
        QString focus;
    } cases[] = {
        {"no CUIT", [](SubjectEntry &e) { e.cuitPais = QStringLiteral("   "); }, "Debe ingresar el número de C.U.I.T.",
         MessageKind::Informacion, CuitPais},
        {"bad CUIT", [](SubjectEntry &e) { e.cuitPais = QStringLiteral("55000002883"); },
         "El número de C.U.I.T. ingresado no es válido", MessageKind::Informacion, CuitPais},
        {"no NIF", [](SubjectEntry &e) { e.identificacion = QStringLiteral(" "); },
         "Debe ingresar la Identificación en el país", MessageKind::Informacion, Identificacion},
        {"no name, no address",
         [](SubjectEntry &e) {
             e.denominacion.clear();
             e.domicilio.clear();
         },
         "Debe ingresar la Denominación de la Sociedad", MessageKind::Informacion, Denominacion},
        {"duplicate before the address",
         [](SubjectEntry &e) {
             e.denominacion = QStringLiteral("  EXISTING S.A. ");
             e.domicilio.clear();
         },
         "La Sociedad ingresada ya se encuentra cargada", MessageKind::Error, CuitPais},
        {"no address", [](SubjectEntry &e) { e.domicilio = QStringLiteral("  "); }, "Debe ingresar el Domicilio Social",
         MessageKind::Informacion, Domicilio},
        {"no address country", [](SubjectEntry &e) { e.domicilioPais.reset(); },
         "Debe ingresar el Pais del Domicilio Social", MessageKind::Informacion, PaisDomicilio},
        {"address country 0", [](SubjectEntry &e) { e.domicilioPais = 0; },
         "Debe ingresar el Pais del Domicilio Social", MessageKind::Informacion, PaisDomicilio},
        {"valid", [](SubjectEntry &) {}, "", MessageKind::Informacion, QString()},
    };
    // "  EXISTING S.A. " matches this subject once trimmed and letter case is folded, because both
    // use the default CUIT.
    store->addSubject(k1, 1, QStringLiteral("Existing S.A."));
    ForeignSubjects s = subjects(k1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SubjectEntry e = validEntry();
        c.change(e);
        // Arguments false and 0 mean adding, not modifying a code.
        const EntryRefusal r = s.validate(e, false, 0);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // An EntryRefusal tests true only when the entry is refused. The valid case has an empty
        // message and skips the kind and focus checks.
        if (r) {
            EXPECT_EQ(r.kind, c.kind);
            EXPECT_EQ(r.focus, c.focus);
        }
    }
}

TEST_F(ContentRulesTest, DuplicatesAreRefusedWhenAddingAndWhenAModificationMakesOne)
{
    store->addSubject(k1, 1, QStringLiteral("Compañía O'Higgins Ñandú S.A."));
    store->addSubject(k1, 2, QStringLiteral("Otra S.A."));
    store->addSubject(other, 1, QStringLiteral("Solo en otra declaración"));
    ForeignSubjects s = subjects(k1);
    const QString dup = QStringLiteral("La Sociedad ingresada ya se encuentra cargada");

    // Adding: the same CUIT and name, letter case aside (Spanish letters included).
    EXPECT_EQ(s.validate(validEntry(QStringLiteral("COMPAÑÍA O'HIGGINS ÑANDÚ S.A.")), false, 0).message, dup);
    EXPECT_EQ(s.validate(validEntry(QStringLiteral("compañía o'higgins ñandú s.a.")), false, 0).message, dup);
    // Only letter case is folded, not accents: "Compania ... Nandu" differs from "Compañía ...
    // Ñandú".
    EXPECT_FALSE(s.validate(validEntry(QStringLiteral("Compania O'Higgins Nandu S.A.")), false, 0));
    // Another CUIT, or a name of another declaration, is no duplicate.
    SubjectEntry otherCuit = validEntry(QStringLiteral("Otra S.A."));
    otherCuit.cuitPais = QStringLiteral("50000002882");
    EXPECT_FALSE(s.validate(otherCuit, false, 0));
    EXPECT_FALSE(s.validate(validEntry(QStringLiteral("Solo en otra declaración")), false, 0));

    // Modifying subject 1: its own name never counts, a change of letter case is no change.
    EXPECT_FALSE(s.validate(validEntry(QStringLiteral("Compañía O'Higgins Ñandú S.A.")), true, 1));
    EXPECT_FALSE(s.validate(validEntry(QStringLiteral("COMPAÑÍA O'HIGGINS ÑANDÚ S.A.")), true, 1));
    // Renamed after subject 2: refused.
    EXPECT_EQ(s.validate(validEntry(QStringLiteral("otra s.a.")), true, 1).message, dup);
    EXPECT_EQ(s.validate(validEntry(QStringLiteral("otra s.a.")), false, 0).message, dup);

    // A third subject with subject 1's name under another CUIT is no duplicate...
    SubjectEntry third = validEntry(QStringLiteral("Compañía O'Higgins Ñandú S.A."));
    third.cuitPais = QStringLiteral("50000002882");
    ASSERT_FALSE(s.validate(third, false, 0));
    // save returns the new code. Validating as a modification of that code excludes the subject
    // itself.
    const qint32 code = s.save(third, false, 0, true);
    EXPECT_FALSE(s.validate(third, true, code));
    // ...until a modification moves it onto subject 1's CUIT, its name unchanged.
    third.cuitPais = QStringLiteral("55000002884");
    // Moving the CUIT onto 55000002884 makes the CUIT and name pair equal subject 1's.
    EXPECT_EQ(s.validate(third, true, code).message, dup);
}

// ---------------------------------------------------------------- saving and numbering

TEST_F(ContentRulesTest, NumbersAreOneMoreThanTheGreatestAndNotReusedBelowIt)
{
    // Codes are the declaration's maximum plus one. Removing 2 leaves 3 as the maximum, so D gets
    // 4. Removing 4 brings the maximum back to 3, so F gets 4 again.
    ForeignSubjects s = subjects(k1);
    EXPECT_EQ(s.save(validEntry(QStringLiteral("A")), false, 0, true), 1);
    EXPECT_EQ(s.save(validEntry(QStringLiteral("B")), false, 0, true), 2);
    EXPECT_EQ(s.save(validEntry(QStringLiteral("C")), false, 0, true), 3);
    s.remove(2);
    EXPECT_EQ(s.save(validEntry(QStringLiteral("D")), false, 0, true), 4);
    // Another declaration numbers on its own.
    EXPECT_EQ(subjects(other).save(validEntry(QStringLiteral("E")), false, 0, true), 1);
    s.remove(4);
    EXPECT_EQ(s.save(validEntry(QStringLiteral("F")), false, 0, true), 4);
}

TEST_F(ContentRulesTest, SavingStoresTheTrimmedFieldsExactlyAndModifyingKeepsTheNumber)
{
    ForeignSubjects s = subjects(k1);
    SubjectEntry e = validEntry(QStringLiteral("  José Ñúñez O'Brien & Cía.  "));
    e.identificacion = QStringLiteral(" NIF-'ñ' ");
    e.domicilio = QStringLiteral(" Rúa dos Açores 5; Ponta Delgada ");
    e.nacionalidad.reset();
    e.paraisosFiscales = true;
    // The first save keeps an apostrophe and Spanish letters and trims outer blanks. A reset
    // nationality is stored as 0.
    const qint32 code = s.save(e, false, 0, true);
    std::optional<SubjectRecord> r = s.find(code);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->denominacion, QStringLiteral("José Ñúñez O'Brien & Cía."));
    EXPECT_EQ(r->identificacion, QStringLiteral("NIF-'ñ'"));
    EXPECT_EQ(r->domicilio, QStringLiteral("Rúa dos Açores 5; Ponta Delgada"));
    EXPECT_EQ(r->cuitExt, 55000002884.0);
    EXPECT_EQ(r->nacionalidad, 0);
    EXPECT_EQ(r->caracterSujetoExterior, 0);
    EXPECT_EQ(r->domicilioPais, 240);
    EXPECT_EQ(r->paraisosFiscales, true);
    EXPECT_EQ(r->independiente, true);
    EXPECT_EQ(r->key, k1);

    e.denominacion = QStringLiteral("Renombrada");
    // After this modification with last argument false, independiente reads false. After the first
    // save with true, it read true.
    EXPECT_EQ(s.save(e, true, code, false), code);
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(s.find(code)->denominacion, QStringLiteral("Renombrada"));
    EXPECT_EQ(s.find(code)->independiente, false);
    // A subject that went away while it was modified is added again under a new number.
    s.remove(code);
    // With no subject left, the maximum is 0, so the new number is 0+1, which equals the removed
    // code 1.
    EXPECT_EQ(s.save(e, true, code, false), code);
}

TEST_F(ContentRulesTest, IndependenceFollowsTheKind)
{
    // For dj 1 the result is true whatever the flag. For dj 2 it is false. For dj 3 it follows the
    // flag.
    EXPECT_TRUE(ForeignSubjects::independenceFor(1, false));
    EXPECT_FALSE(ForeignSubjects::independenceFor(2, true));
    EXPECT_TRUE(ForeignSubjects::independenceFor(3, true));
    EXPECT_FALSE(ForeignSubjects::independenceFor(3, false));
}

// ---------------------------------------------------------------- deleting

TEST_F(ContentRulesTest, DeletingASubjectTakesOnlyItsOwnLinkageAndOperations)
{
    // Subject 1 has two operations and subject 2 has three. Another subject 2 with one operation
    // exists under `other`, so removal must match both the declaration and the code.
    store->addSubject(k1, 1, QStringLiteral("Uno"), 2);
    store->addSubject(k1, 2, QStringLiteral("Dos"), 3);
    store->addSubject(other, 2, QStringLiteral("Dos de otra"), 1);
    subjects(k1).remove(2);
    EXPECT_EQ(store->count(QStringLiteral("SOCIEDADES_EXTRANJERAS"), k1), 1);
    EXPECT_EQ(store->count(QStringLiteral("FORMAS_VINCULACION"), k1), 1);
    EXPECT_EQ(store->count(QStringLiteral("Operaciones"), k1), 2);
    EXPECT_EQ(store->count(QStringLiteral("Operaciones"), k1, QStringLiteral("COD_sociedad = 1")), 2);
    for (const char *t : {"SOCIEDADES_EXTRANJERAS", "FORMAS_VINCULACION", "Operaciones"})
        EXPECT_EQ(store->count(QLatin1String(t), other), 1) << t;

    subjects(k1).removeAll();
    for (const char *t : {"SOCIEDADES_EXTRANJERAS", "FORMAS_VINCULACION", "Operaciones"}) {
        EXPECT_EQ(store->count(QLatin1String(t), k1), 0) << t;
        EXPECT_EQ(store->count(QLatin1String(t), other), 1) << t;
    }
}

TEST_F(ContentRulesTest, ADeletionThatFailsHalfWayLeavesEverything)
{
    store->addSubject(k1, 1, QStringLiteral("Uno"), 2);
    store->addSubject(k1, 2, QStringLiteral("Dos"), 2);
    // A temporary trigger aborts any delete on Operaciones. The counts must stay at 2, 2 and 4
    // afterwards. So the subject and linkage deletions must be undone together with the failed
    // one, whatever their order.
    store->own().execute(QStringLiteral("create temp trigger refuse before delete on main.Operaciones "
                                        "begin select raise(abort, 'forced failure'); end"));
    EXPECT_THROW(subjects(k1).remove(2), DbError);
    EXPECT_THROW(subjects(k1).removeAll(), DbError);
    EXPECT_EQ(store->count(QStringLiteral("SOCIEDADES_EXTRANJERAS"), k1), 2);
    EXPECT_EQ(store->count(QStringLiteral("FORMAS_VINCULACION"), k1), 2);
    EXPECT_EQ(store->count(QStringLiteral("Operaciones"), k1), 4);
}

// ---------------------------------------------------------------- the tree

TEST(SubjectTreeTest, NodesFollowTheKindAndTheIndependenceFlag)
{
    // Renders the nodes in order as key=picture, separated by spaces.
    auto keys = [](const std::vector<SubjectTreeNode> &nodes) {
        QStringList out;
        for (const SubjectTreeNode &n : nodes)
            out << n.key + u'=' + n.picture;
        return out.join(u' ');
    };
    // Example: dj 2, not independent, no linkage, with operations gives op2=vacio and op3=lleno;
    // dj 3 shows only op3.
    const struct {
        int dj;
        bool independiente, linkage, operations;
        const char *expected;
    } cases[] = {
        {1, true, true, false, "DIO=declaracion op1=lleno op3=vacio"},
        {1, false, true, true, "DIO=declaracion op1=vacio op2=lleno op3=lleno"},
        {2, false, false, true, "DIO=declaracion op2=vacio op3=lleno"},
        {2, true, true, true, "DIO=declaracion op3=lleno"},
        {3, false, true, false, "DIO=declaracion op3=vacio"},
        {3, true, true, true, "DIO=declaracion op3=lleno"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(keys(SubjectTree(c.dj, c.independiente, c.linkage, c.operations)), QString::fromLatin1(c.expected));
    }
    // Node texts depend on kind and flag: dj 2 not independent gives the linkage text at node 1,
    // while dj 1 independent gives "Independiente".
    const auto nodes = SubjectTree(2, false, false, false);
    EXPECT_EQ(nodes[0].text, QStringLiteral("Declaraciones Juradas"));
    EXPECT_EQ(nodes[1].text, QStringLiteral("Vinculado - Supuestos de Vinculación Económica"));
    EXPECT_EQ(nodes[2].text, QStringLiteral("Operaciones"));
    EXPECT_EQ(SubjectTree(1, true, false, false)[1].text, QStringLiteral("Independiente"));
}

TEST_F(ContentRulesTest, TreeCountsAreThoseOfTheSubject)
{
    // Subject 1 has neither linkage nor operations; subject 2 has both. `other` has no subjects,
    // so hasOperations(2) is false there: the counts are per declaration.
    store->addSubject(k1, 1, QStringLiteral("Uno"), 0, false);
    store->addSubject(k1, 2, QStringLiteral("Dos"), 1, true);
    ForeignSubjects s = subjects(k1);
    EXPECT_FALSE(s.hasLinkage(1));
    EXPECT_FALSE(s.hasOperations(1));
    EXPECT_TRUE(s.hasLinkage(2));
    EXPECT_TRUE(s.hasOperations(2));
    EXPECT_FALSE(subjects(other).hasOperations(2));
}

// ---------------------------------------------------------------- the printed list

TEST_F(ContentRulesTest, PrintedListFillsTmpWithEverySubjectAndDropsIt)
{
    store->addSubject(k1, 1, QStringLiteral("Smith & O'Connor Trading Co."));
    store->addSubject(k1, 2, QStringLiteral("Compañía Ñandú"), 1, true, 50000002882.0);
    // A nationality and a kind without description must not hide the subject.
    store->own().execute(QStringLiteral("update SOCIEDADES_EXTRANJERAS set nacionalidad = 0, "
                                        "caracter_sujeto_exterior = 9, paraisos_fiscales = 1 where CODSOCIEDAD = 2"));
    store->addSubject(other, 1, QStringLiteral("De otra declaración"));
    {
        // The listing holds TMP only while it lives. The block ends it before the hasTable check
        // below.
        SubjectListing listing(store->own(), k1);
        EXPECT_EQ(listing.rowCount(), 2);
        // Ordering by denominacion puts "Compañía Ñandú" first, so rows[1] is the Smith subject.
        const Rows rows = store->own().query(QStringLiteral("select * from TMP order by denominacion"));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].value(QStringLiteral("denominacion")).toString(), QStringLiteral("Compañía Ñandú"));
        // cuitExt was stored as a double, yet TMP and the printed text show no ".0".
        EXPECT_EQ(rows[0].value(QStringLiteral("cuitExt")).toString(), QStringLiteral("50000002882"));
        EXPECT_TRUE(rows[0].value(QStringLiteral("nacionalidad")).isNull());
        EXPECT_EQ(rows[1].value(QStringLiteral("nacionalidad")).toString(), QStringLiteral("GRENADA"));
        EXPECT_EQ(rows[1].value(QStringLiteral("caracter_sujeto_exterior")).toString(),
                  QStringLiteral("Persona Jurídica"));
        EXPECT_EQ(rows[1].value(QStringLiteral("Cuit")).toString(), kContentCuit);

        // The report reads TMP through the program's connection.
        ReportEngine r;
        r.setDataSource(&store->own());
        r.setReportFileName(programFile(QStringLiteral("djsoart8.rpt")));
        r.setDestination(ReportEngine::Destination::File);
        const QString pdf = pdfPath(store->install.root(), QStringLiteral("djsoart8-consultar.pdf"));
        r.setPrintFileName(pdf);
        ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
        EXPECT_TRUE(QFileInfo(pdf).size() > 1000);
        EXPECT_EQ(r.pageCount(), 1);
        const QString all = allText(r);
        // The texts include the declaration's period, 2010-03 from k1, and the total of two
        // subjects.
        for (const char *text : {"Smith & O'Connor Trading Co.", "Compañía Ñandú", "55000002884", "50000002882",
                                 "GRENADA", "Persona Jurídica", "Cantidad de sujetos del exterior: 2", "Independiente",
                                 "Artículo 8 Inciso a - (F.2664)", "2010-03"})
            EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
        EXPECT_FALSE(all.contains(QStringLiteral("De otra declaración")));
        EXPECT_FALSE(all.contains(QStringLiteral("50000002882.0")));
    }
    EXPECT_FALSE(store->own().hasTable(QStringLiteral("TMP")));
}

TEST_F(ContentRulesTest, PrintedListReplacesALeftOverTmp)
{
    // A left-over TMP with a different column and row must be replaced. The listing then holds
    // only "Uno".
    store->own().execute(QStringLiteral("create table TMP (x TEXT)"));
    store->own().execute(QStringLiteral("insert into TMP values ('left over')"));
    store->addSubject(k1, 1, QStringLiteral("Uno"));
    {
        SubjectListing listing(store->own(), k1);
        EXPECT_EQ(listing.rowCount(), 1);
        EXPECT_EQ(store->own().scalar(QStringLiteral("select denominacion from TMP")).toString(),
                  QStringLiteral("Uno"));
    }
    EXPECT_FALSE(store->own().hasTable(QStringLiteral("TMP")));
}

// ---------------------------------------------------------------- forms of linkage

TEST_F(ContentRulesTest, LinkageCasesReadDescriptionAndContinuation)
{
    // The two cases come from the reference data through the own database's links. The first
    // case's text is read whole.
    const std::vector<LinkageCase> cases = linkageCases(store->own());
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].codigo, 1);
    EXPECT_EQ(cases[0].texto, QStringLiteral("Participación en el capital del sujeto del exterior (directa, "
                                             "indirecta o ambas), con el porcentaje de participación."));
    EXPECT_EQ(cases[1].codigo, 2);
    EXPECT_TRUE(cases[1].texto.startsWith(QStringLiteral("Vinculación sin participación en el capital (")));
}

TEST(LinkageRulesTest, ChecksAndTheCaseWithoutParticipation)
{
    // `caso` is the chosen index (0 or 1), and -1 means none. Participation must lie between 0 and
    // 100 inclusive: 100.01 and -1 are refused as errors. The case without participation accepts
    // anything.
    const struct {
        const char *what;
        int caso;
        std::optional<FormaVinculacion> forma;
        std::optional<double> participacion;
        QString message;
        MessageKind kind;
    } cases[] = {
        {"second case: nothing else counts", 1, std::nullopt, std::nullopt, QString(), MessageKind::Informacion},
        {"second case with options", 1, FormaVinculacion::Ambas, 250, QString(), MessageKind::Informacion},
        {"no case", -1, FormaVinculacion::Directa, 25, LinkageRules::kSinSupuesto, MessageKind::Informacion},
        {"no option", 0, std::nullopt, 25, LinkageRules::kSinForma, MessageKind::Informacion},
        {"no percentage", 0, FormaVinculacion::Indirecta, std::nullopt, LinkageRules::kNoNumerico,
         MessageKind::Informacion},
        {"above 100", 0, FormaVinculacion::Directa, 100.01, LinkageRules::kMayorA100, MessageKind::Error},
        {"below 0", 0, FormaVinculacion::Directa, -1, LinkageRules::kNoCorrecto, MessageKind::Error},
        {"100", 0, FormaVinculacion::Directa, 100, QString(), MessageKind::Informacion},
        {"0", 0, FormaVinculacion::Ambas, 0, QString(), MessageKind::Informacion},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LinkageEntry e;
        e.caso = c.caso;
        // codigo is set only when a case is chosen, as caso+1.
        if (c.caso >= 0)
            e.codigo = qint16(c.caso + 1);
        e.forma = c.forma;
        e.participacion = c.participacion;
        // validate takes a pointer because it may change the entry: for the case without
        // participation it clears forma and participation.
        const EntryRefusal r = LinkageRules::validate(&e);
        EXPECT_EQ(r.message, c.message);
        if (r) {
            EXPECT_EQ(r.kind, c.kind);
        }
        if (c.caso == LinkageRules::kCasoSinParticipacion) {
            EXPECT_FALSE(e.forma);
            EXPECT_FALSE(e.participacion);
        }
    }
    // kSinForma ends in a blank.
    EXPECT_EQ(LinkageRules::kSinForma.back(), u' ');
}

TEST_F(ContentRulesTest, OneLinkageRowPerSubjectAndTheSecondCaseStoresZeros)
{
    // Both subjects start without linkage, so subject 1 has no row to load.
    store->addSubject(k1, 1, QStringLiteral("Uno"), 0, false);
    store->addSubject(k1, 2, QStringLiteral("Dos"), 0, false);
    LinkageRules rules(store->own(), k1, 1);
    EXPECT_FALSE(rules.load());

    LinkageEntry e;
    e.caso = 0;
    e.codigo = 1;
    e.forma = FormaVinculacion::Directa;
    e.participacion = 25;
    ASSERT_FALSE(LinkageRules::validate(&e));
    // The first save inserts and later saves rewrite the same row, keeping the count at 1. Directa
    // is stored as forma 0 and Ambas as 2.
    rules.save(e);
    std::optional<LinkageRecord> r = rules.load();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->codVinculacion, 1);
    EXPECT_EQ(r->forma, 0);
    EXPECT_EQ(r->participacion, 25.0);
    EXPECT_TRUE(LinkageRules::showsForma(*r));

    e.forma = FormaVinculacion::Ambas;
    e.participacion = 33.33;
    rules.save(e);
    EXPECT_EQ(store->count(QStringLiteral("FORMAS_VINCULACION"), k1), 1);
    EXPECT_EQ(rules.load()->forma, 2);
    EXPECT_EQ(rules.load()->participacion, 33.33);

    // The second case: 0 and 0 whatever was set.
    e.caso = 1;
    e.codigo = 2;
    ASSERT_FALSE(LinkageRules::validate(&e));
    rules.save(e);
    r = rules.load();
    EXPECT_EQ(r->codVinculacion, 2);
    EXPECT_EQ(r->forma, 0);
    EXPECT_EQ(r->participacion, 0.0);
    EXPECT_FALSE(LinkageRules::showsForma(*r));
    EXPECT_EQ(store->count(QStringLiteral("FORMAS_VINCULACION"), k1), 1);

    // remove reports true only when a row was deleted, so a second call gives false.
    EXPECT_TRUE(rules.remove());
    EXPECT_FALSE(rules.remove());
    EXPECT_EQ(store->count(QStringLiteral("FORMAS_VINCULACION"), k1), 0);
}

// ---------------------------------------------------------------- questionnaire

TEST(QuestionnaireRulesTest, EveryItemMustBeAnswered)
{
    // With every item answered the check passes. Clearing any single item must produce the
    // message.
    QuestionnaireAnswers a;
    a.fill(false);
    EXPECT_EQ(QuestionnaireRules::check(a), QString());
    for (size_t i = 0; i < a.size(); ++i) {
        QuestionnaireAnswers nine = a;
        nine[i].reset();
        EXPECT_EQ(QuestionnaireRules::check(nine), QStringLiteral("Han quedado items sin especificar!")) << i;
    }
    EXPECT_EQ(questionnaireItems()[8].pregunta,
              QStringLiteral("Efectuó operaciones internacionales por más de $5.000.000"));
    EXPECT_EQ(questionnaireItems()[9].columna, QStringLiteral("practicanormal"));
}

TEST_F(ContentRulesTest, QuestionnaireIsAddedRewrittenDeletedAndAddedAgain)
{
    QuestionnaireRules rules(store->own(), k1);
    EXPECT_FALSE(rules.load());
    QuestionnaireAnswers a;
    // Items 0, 3, 6 and 9 are true.
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = i % 3 == 0;
    rules.save(a, false);
    ASSERT_TRUE(rules.load());
    EXPECT_EQ(rules.load()->answers, a);
    // Adding once more is a duplicate: the mode must follow what is stored.
    EXPECT_THROW(rules.save(a, false), DbError);
    // Flips item 9 so the rewrite is visible.
    a[9] = !*a[9];
    rules.save(a, true);
    EXPECT_EQ(rules.load()->answers, a);
    EXPECT_EQ(store->count(QStringLiteral("CUESTIONARIO"), k1), 1);
    EXPECT_TRUE(rules.remove());
    EXPECT_FALSE(rules.load());
    rules.save(a, false);
    EXPECT_EQ(store->count(QStringLiteral("CUESTIONARIO"), k1), 1);
    EXPECT_EQ(store->count(QStringLiteral("CUESTIONARIO"), other), 0);
}

TEST(QuestionnaireSelectionTest, TheCuitTravelsAsAQuotedTextThatMatchesOnlyItself)
{
    // The CUIT contains an apostrophe. The formula doubles it inside single quotes, so
    // 20-1234'5678-6 becomes '20-1234''5678-6'.
    const DeclarationKey k = declaration(2009, 11, 2, 3, 1, QStringLiteral("20-1234'5678-6"));
    const QString formula = QuestionnaireRules::selectionFormula(k);
    EXPECT_EQ(formula, QStringLiteral("{cuestionario.CUIT}='20-1234''5678-6' and {cuestionario.PERIODO}=2009 and "
                                      "{cuestionario.mes}=11 and {cuestionario.SECUENCIA}=2 and {cuestionario.DJ}=3 "
                                      "and {cuestionario.TIPO_DJ}=1 and {cuestionario.irregular}=1"));
    // Seven clauses give seven terms. Parsing undoes the doubling, so the value is the CUIT as
    // stored.
    const std::vector<report::SelectionTerm> terms = report::parseSelection(formula);
    ASSERT_EQ(terms.size(), 7u);
    EXPECT_EQ(terms[0].column, QStringLiteral("CUIT"));
    EXPECT_EQ(terms[0].value, QVariant(QStringLiteral("20-1234'5678-6")));
    EXPECT_EQ(terms[6].value.toLongLong(), 1);
    // Each apostrophe is doubled inside the quotes: a''b becomes 'a''''b'.
    EXPECT_EQ(selectionText(QStringLiteral("a''b")), QStringLiteral("'a''''b'"));
    EXPECT_EQ(report::parseSelection(QStringLiteral("{t.c}=") + selectionText(QStringLiteral("x' or '1'='1")))[0].value,
              QVariant(QStringLiteral("x' or '1'='1")));
}

TEST_F(ContentRulesTest, PrintedQuestionnaireOfACuitWithAnApostropheShowsOnlyItsOwnRow)
{
    // `plain` is `odd` cut at its apostrophe, so a formula that stopped at the quote would match
    // `plain` instead.
    const DeclarationKey odd = declaration(2010, 3, 0, 1, 0, QStringLiteral("20-123'5678-6"));
    const DeclarationKey plain = declaration(2010, 3, 0, 1, 0, QStringLiteral("20-123"));
    QuestionnaireAnswers yes, no;
    yes.fill(true);
    no.fill(false);
    // Only `odd` answers yes. Ten SI and no NO on the single page mean that only its row was
    // printed.
    QuestionnaireRules(store->own(), odd).save(yes, false);
    QuestionnaireRules(store->own(), plain).save(no, false);
    QuestionnaireRules(store->own(), k1).save(no, false);

    ReportEngine r;
    r.clearFormulas();
    r.setDataSource(&store->own());
    r.setReportFileName(programFile(QuestionnaireRules::reportFile()));
    r.setSelectionFormula(QuestionnaireRules::selectionFormula(odd));
    r.setDestination(ReportEngine::Destination::File);
    r.setPrintFileName(pdfPath(store->install.root(), QStringLiteral("cuestion-apostrofo.pdf")));
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    ASSERT_EQ(r.pageCount(), 1);
    const QStringList texts = r.document().texts(0);
    EXPECT_TRUE(texts.contains(QStringLiteral("20-123'5678-6")));
    EXPECT_FALSE(texts.contains(QStringLiteral("20-123")));
    EXPECT_FALSE(texts.contains(kContentCuit));
    EXPECT_EQ(texts.count(QStringLiteral("SI")), 10);
    EXPECT_EQ(texts.count(QStringLiteral("NO")), 0);
}
