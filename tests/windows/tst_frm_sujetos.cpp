// The foreign subjects editor driven through its window, as a user does.
#include "WindowTest.h"
#include "tst_content_support.h"

#include "content/ui/frmFormasVinculacion.h"
#include "content/ui/frm_Datos_Sujeto_Ext_F969.h"
#include "declarations/ui/Sections.h"
#include "platform/Help.h"
#include "platform/Program.h"
#include "store/Session.h"

#include <QCheckBox>
#include <QFile>
#include <QtTest>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// The text expected both when adding a duplicate and when a rename makes one.
const QString kDuplicate = QStringLiteral("La Sociedad ingresada ya se encuentra cargada");

// The default values make up a valid subject. Only name has no default, so each add gives it with
// a designated initializer and keeps the rest.
struct Subject {
    QString residencia = QStringLiteral("GRENADA");
    QString caracter = QStringLiteral("Persona Jurídica");
    QString nif = QStringLiteral("GD-100");
    QString name;
    QString address = QStringLiteral("Young Street 4; St. George's");
    QString country = QStringLiteral("GRENADA");
    QString nationality = QStringLiteral("GRENADA");
};

}  // namespace

class TestFrmSujetos : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ContentWorld> world;
    // The three kinds of one period, all added as declarations in init.
    const DeclarationKey k1 = declaration(2010, 3, 0, 1);
    const DeclarationKey k2 = declaration(2010, 3, 0, 2);
    const DeclarationKey k3 = declaration(2010, 3, 0, 3);

    // Same pattern as in the questionnaire tests: select k, create the window, show it, and wrap
    // QVERIFY in a lambda because this function returns a value.
    std::unique_ptr<frm_Datos_Sujeto_Ext_F969> open(const DeclarationKey &k)
    {
        ContentStore::select(k);
        auto w = std::make_unique<frm_Datos_Sujeto_Ext_F969>(world->mdi.get());
        w->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(w.get())); }();
        return w;
    }

    // No CUIT is typed: choosing residence and character fills txtCuitPais, as the adding test
    // shows. Every subject made through fill therefore gets the same looked-up CUIT, 55000002884
    // in the lists.
    void fill(QWidget *w, const Subject &s)
    {
        choose(w, QStringLiteral("cboResidencia"), s.residencia);
        choose(w, QStringLiteral("cboCaracter"), s.caracter);
        choose(w, QStringLiteral("cboNacionalidad"), s.nationality);
        typeInto(w, QStringLiteral("txtIdentificacion"), s.nif);
        typeInto(w, QStringLiteral("txtDenominacion"), s.name);
        typeInto(w, QStringLiteral("txtDomicilio"), s.address);
        choose(w, QStringLiteral("cboPaisDomicilio"), s.country);
    }

    // Agregar, the fields, Aceptar.
    void add(QWidget *w, const Subject &s)
    {
        // A failed QVERIFY here returns from add only, and the calling test goes on.
        QVERIFY(click(w, QStringLiteral("cmdAgregar")));
        fill(w, s);
        QVERIFY(click(w, QStringLiteral("cmdAceptar")));
    }

    // Each grid row as column 0 and column 1 joined by a space, for example "000001 50000002882":
    // the code padded to six digits, then the CUIT.
    QStringList listTexts(QWidget *w)
    {
        auto *g = child<QTableView>(w, QStringLiteral("GrillaSujetos"));
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << cellText(g, r, 0) + u' ' + cellText(g, r, 1);
        return out;
    }

    // The texts of shown messages of one kind, skipping those flagged custom.
    QStringList shown(MessageKind kind)
    {
        QStringList out;
        for (const ShownMessage &m : world->sink.shown)
            if (m.kind == kind && !m.custom)
                out << m.text;
        return out;
    }

    // Reads the stored subjects of k as "code name", with an empty name when denominacion is null.
    // The code is not padded here, for example "1 Uno", unlike in listTexts.
    QStringList names(const DeclarationKey &k)
    {
        QStringList out;
        for (const SubjectRecord &r : SubjectsTable(world->store.own()).all(k))
            out << QString::number(r.codSociedad) + u' ' + r.denominacion.value_or(QString());
        return out;
    }

private slots:
    // DeclarationSections is cleared and the program windows registered again, so editors replaced
    // by registerEditor in one test do not reach the next; cleanup repeats this after dropping the
    // world.
    void init()
    {
        world = std::make_unique<ContentWorld>();
        world->store.addDeclaration(k1, false);
        world->store.addDeclaration(k2, false);
        world->store.addDeclaration(k3, false);
        DeclarationSections::clear();
        registerProgramWindows();
    }
    void cleanup()
    {
        world.reset();
        DeclarationSections::clear();
        registerProgramWindows();
    }

    // Per kind: caption, help topic, whether the fiscal-haven check is shown (kinds 2 and 3 only),
    // and the tree node pictures with no subject stored.
    void openingFollowsTheKind_data()
    {
        QTest::addColumn<int>("dj");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("topic");
        QTest::addColumn<bool>("fiscalHaven");
        QTest::addColumn<QStringList>("tree");
        QTest::newRow("1") << 1 << QStringLiteral("Datos del Sujeto del Exterior - Artículo N° 8 Inciso a") << 52
                           << false << QStringList{QStringLiteral("op1=lleno"), QStringLiteral("op3=vacio")};
        QTest::newRow("2") << 2 << QStringLiteral("Datos del Sujeto del Exterior - Artículo N° 8 Inciso b y c") << 56
                           << true << QStringList{QStringLiteral("op2=vacio"), QStringLiteral("op3=vacio")};
        QTest::newRow("3") << 3 << QStringLiteral("Datos del Sujeto del Exterior - Artículo N° 14") << 61 << true
                           << QStringList{QStringLiteral("op3=vacio")};
    }
    void openingFollowsTheKind()
    {
        QFETCH(int, dj);
        QFETCH(QString, caption);
        QFETCH(int, topic);
        QFETCH(bool, fiscalHaven);
        QFETCH(QStringList, tree);
        auto w = open(declaration(2010, 3, 0, dj));
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(Help::windowTopic(w.get()), topic);
        QCOMPARE(visible(w.get(), QStringLiteral("chkParaisoFiscal")), fiscalHaven);
        QCOMPARE(visibleButtons(w.get()), (QStringList{QStringLiteral("cmdAgregar"), QStringLiteral("cmdImportar"),
                                                       QStringLiteral("cmdSalir")}));
        QCOMPARE(child<QPushButton>(w.get(), QStringLiteral("cmdEliminarTodos"))->toolTip(),
                 QStringLiteral("Eliminar Todos"));
        // Agregar shows no text (its name is in a tooltip, as cmdEliminarTodos's is) and is the
        // default button in browse mode.
        QVERIFY(child<QPushButton>(w.get(), QStringLiteral("cmdAgregar"))->text().isEmpty());
        QVERIFY(child<QPushButton>(w.get(), QStringLiteral("cmdAgregar"))->isDefault());
        // With nothing to show, every data field is disabled; the field's name is the failure
        // message.
        for (const char *f : {"cboResidencia", "txtCuitPais", "cboCaracter", "cboNacionalidad", "txtIdentificacion",
                              "txtDenominacion", "txtDomicilio", "cboPaisDomicilio"})
            QVERIFY2(!child<QWidget>(w.get(), QLatin1String(f))->isEnabled(), f);
        auto *t = child<QTreeWidget>(w.get(), QStringLiteral("tvwDatos"));
        QVERIFY(!t->isEnabled());
        QCOMPARE(nodeKey(t->topLevelItem(0)), QStringLiteral("DIO"));
        QCOMPARE(pictures(t), tree);
        // Both country lists must hold the same number of entries, and the character list has
        // three.
        QCOMPARE(child<VERQCbo>(w.get(), QStringLiteral("cboResidencia"))->ListCount(), 238);
        QCOMPARE(child<VERQCbo>(w.get(), QStringLiteral("cboCaracter"))->ListCount(), 3);
        QCOMPARE(child<VERQCbo>(w.get(), QStringLiteral("cboCaracter"))->lista()->itemText(0),
                 QStringLiteral("Persona Jurídica"));
        QCOMPARE(child<VERQCbo>(w.get(), QStringLiteral("cboPaisDomicilio"))->ListCount(), 238);
        QVERIFY(world->sink.shown.empty());
        grab(w.get(), QStringLiteral("frm_Datos_Sujeto_Ext_F969-empty-%1").arg(dj));
    }

    void addingLooksUpTheCountryCuitAndStoresTheTextExactly()
    {
        auto w = open(k2);
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        // In Add mode only Aceptar and Cancelar are visible and Aceptar becomes the default. The
        // grid and tree are locked, so nothing else can be selected while adding.
        QCOMPARE(visibleButtons(w.get()), (QStringList{QStringLiteral("cmdAceptar"), QStringLiteral("cmdCancelar")}));
        QVERIFY(child<QPushButton>(w.get(), QStringLiteral("cmdAceptar"))->isDefault());
        QVERIFY(!child<QTableView>(w.get(), QStringLiteral("GrillaSujetos"))->isEnabled());
        QVERIFY(!child<QTreeWidget>(w.get(), QStringLiteral("tvwDatos"))->isEnabled());
        // Focus is on the inner list widget of cboResidencia, which lista() returns, not on the
        // VERQCbo itself.
        QCOMPARE(w->focusWidget(), child<VERQCbo>(w.get(), QStringLiteral("cboResidencia"))->lista());
        QCOMPARE(child<VERQCbo>(w.get(), QStringLiteral("cboCaracter"))->GetTextoSeleccionado(),
                 QStringLiteral("Persona Jurídica"));
        // No residence is chosen at the start, while the character defaults to its first entry.
        QCOMPARE(child<VERQCbo>(w.get(), QStringLiteral("cboResidencia"))->ListIndex(), -1);

        auto *cuit = child<CuitBox>(w.get(), QStringLiteral("txtCuitPais"));
        // Choosing the residence fills the CUIT, and changing the character changes it again, so
        // the lookup uses both values.
        choose(w.get(), QStringLiteral("cboResidencia"), QStringLiteral("GRENADA"));
        QCOMPARE(cuit->text(), QStringLiteral("55000002884"));
        choose(w.get(), QStringLiteral("cboCaracter"), QStringLiteral("Persona Física"));
        QCOMPARE(cuit->text(), QStringLiteral("50000002882"));
        QVERIFY(cuit->valido());  // a country CUIT, though its check digit fails

        // Apostrophes, quotes, semicolons, ampersands and non-ASCII letters, to show that the text
        // is stored unchanged.
        const QString name = QStringLiteral("Compañía O'Higgins & Núñez Ñandú S.A.");
        const QString address = QStringLiteral("Av. L'Étoile 12, 3° \"B\"; Saint-Denis");
        choose(w.get(), QStringLiteral("cboNacionalidad"), QStringLiteral("ESPAÑA"));
        typeInto(w.get(), QStringLiteral("txtIdentificacion"), QStringLiteral("NIF-ñ'1"));
        typeInto(w.get(), QStringLiteral("txtDenominacion"), name);
        typeInto(w.get(), QStringLiteral("txtDomicilio"), address);
        choose(w.get(), QStringLiteral("cboPaisDomicilio"), QStringLiteral("GRENADA"));
        child<QCheckBox>(w.get(), QStringLiteral("chkParaisoFiscal"))->setChecked(true);
        grab(w.get(), QStringLiteral("frm_Datos_Sujeto_Ext_F969-adding"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // Nothing at all is shown on a successful add.
        QCOMPARE(world->sink.shown.size(), size_t(0));

        const std::vector<SubjectRecord> stored = SubjectsTable(world->store.own()).all(k2);
        QCOMPARE(int(stored.size()), 1);
        const SubjectRecord &r = stored.front();
        QCOMPARE(r.codSociedad, 1);
        // cuitExt is stored as a number, so it is compared as a double.
        QCOMPARE(r.cuitExt.value_or(0), 50000002882.0);
        QCOMPARE(r.denominacion.value_or(QString()), name);
        QCOMPARE(r.domicilio.value_or(QString()), address);
        QCOMPARE(r.identificacion.value_or(QString()), QStringLiteral("NIF-ñ'1"));
        // Persona Física is stored as character code 1; only the number stored for the domicile
        // country is compared, and nationality only has to be set.
        QCOMPARE(int(r.caracterSujetoExterior.value_or(-1)), 1);
        QCOMPARE(int(r.domicilioPais.value_or(0)), 240);
        QVERIFY(r.nacionalidad.value_or(0) != 0);
        QCOMPARE(r.paraisosFiscales, std::optional<bool>(true));
        QCOMPARE(r.independiente, std::optional<bool>(false));  // kind 2: linked

        // Browse again, showing what was stored.
        QCOMPARE(w->mode(), EditMode::Browse);
        // After Aceptar the window is back in browse mode: the grid lists the new subject and the
        // fields show what was stored.
        QCOMPARE(listTexts(w.get()), QStringList{QStringLiteral("000001 50000002882")});
        QCOMPARE(child<ValidatedTextBox>(w.get(), QStringLiteral("txtDenominacion"))->text(), name);
        QCOMPARE(child<ValidatedTextBox>(w.get(), QStringLiteral("txtDomicilio"))->text(), address);
        QCOMPARE(child<VERQCbo>(w.get(), QStringLiteral("cboResidencia"))->GetTextoSeleccionado(),
                 QStringLiteral("GRENADA"));
        QCOMPARE(child<VERQCbo>(w.get(), QStringLiteral("cboCaracter"))->GetTextoSeleccionado(),
                 QStringLiteral("Persona Física"));
        QCOMPARE(child<VERQCbo>(w.get(), QStringLiteral("cboNacionalidad"))->GetTextoSeleccionado(),
                 QStringLiteral("ESPAÑA"));
        QCOMPARE(cuit->text(), QStringLiteral("50000002882"));
        QCOMPARE(visibleButtons(w.get()), (QStringList{QStringLiteral("cmdAgregar"), QStringLiteral("cmdImportar"),
                                                       QStringLiteral("cmdModificar"), QStringLiteral("cmdEliminar"),
                                                       QStringLiteral("cmdEliminarTodos"),
                                                       QStringLiteral("cmdConsultar"), QStringLiteral("cmdSalir")}));
        QVERIFY(child<QTreeWidget>(w.get(), QStringLiteral("tvwDatos"))->isEnabled());
        // The session's current subject follows the one just stored.
        QCOMPARE(int(session().codSociedad), 1);
        grab(w.get(), QStringLiteral("frm_Datos_Sujeto_Ext_F969-browse"));
    }

    // The checks run in a fixed order: CUIT given, CUIT valid, identification, name, address, then
    // domicile country. Each Aceptar shows only the first failing one, moves the focus to its
    // field and stays in Add mode.
    void checksRefuseWithOneMessageAndTheFocusOnTheField()
    {
        auto w = open(k1);
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text, QStringLiteral("Debe ingresar el número de C.U.I.T."));
        QCOMPARE(world->sink.last()->kind, MessageKind::Informacion);
        QCOMPARE(w->focusWidget(), child<QWidget>(w.get(), QStringLiteral("txtCuitPais")));
        QCOMPARE(w->mode(), EditMode::Add);
        grab(w.get(), QStringLiteral("frm_Datos_Sujeto_Ext_F969-error"));

        // This CUIT is refused as invalid, while the one typed next is accepted.
        typeInto(w.get(), QStringLiteral("txtCuitPais"), QStringLiteral("55000002883"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text, QStringLiteral("El número de C.U.I.T. ingresado no es válido"));
        // A country CUIT whose check digit fails, typed by hand, is accepted.
        typeInto(w.get(), QStringLiteral("txtCuitPais"), QStringLiteral("55000005069"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text, QStringLiteral("Debe ingresar la Identificación en el país"));
        QCOMPARE(w->focusWidget(), child<QWidget>(w.get(), QStringLiteral("txtIdentificacion")));
        typeInto(w.get(), QStringLiteral("txtIdentificacion"), QStringLiteral("WS-1"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text, QStringLiteral("Debe ingresar la Denominación de la Sociedad"));
        typeInto(w.get(), QStringLiteral("txtDenominacion"), QStringLiteral("Apia Ltd."));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text, QStringLiteral("Debe ingresar el Domicilio Social"));
        typeInto(w.get(), QStringLiteral("txtDomicilio"), QStringLiteral("Beach Road; Apia"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text, QStringLiteral("Debe ingresar el Pais del Domicilio Social"));
        QCOMPARE(w->focusWidget(), child<VERQCbo>(w.get(), QStringLiteral("cboPaisDomicilio"))->lista());
        // Nothing is stored while any check fails.
        QVERIFY(names(k1).isEmpty());
        // The entered values stay.
        QCOMPARE(child<ValidatedTextBox>(w.get(), QStringLiteral("txtDenominacion"))->text(),
                 QStringLiteral("Apia Ltd."));
        choose(w.get(), QStringLiteral("cboPaisDomicilio"), QStringLiteral("SAMOA OCCIDENTAL"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(names(k1), QStringList{QStringLiteral("1 Apia Ltd.")});
        // Kind 1 stores the subject as independent, where kind 2 in the adding test stored false.
        QCOMPARE(SubjectsTable(world->store.own()).find(k1, 1)->independiente, std::optional<bool>(true));
        for (const ShownMessage &m : world->sink.shown)
            QCOMPARE(m.kind, MessageKind::Informacion);
    }

    void theVerticalBarCannotBeTyped()
    {
        auto w = open(k1);
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        typeInto(w.get(), QStringLiteral("txtIdentificacion"), QStringLiteral("A|B"));
        typeInto(w.get(), QStringLiteral("txtDenominacion"), QStringLiteral("C|D"));
        // The bar is dropped as it is typed, leaving the text on both sides of it.
        QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("txtIdentificacion"))->text(), QStringLiteral("AB"));
        QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("txtDenominacion"))->text(), QStringLiteral("CD"));
        // Nor pasted.
        auto *name = child<QLineEdit>(w.get(), QStringLiteral("txtDenominacion"));
        name->setFocus();
        // insert is a programmatic change and does not emit textEdited, so the test emits it to
        // run what the window does on an edit; "E|F" ends up as "EF" after "CD".
        name->insert(QStringLiteral("E|F"));
        emit name->textEdited(name->text());
        QCOMPARE(name->text(), QStringLiteral("CDEF"));
        // At most 50 characters of NIF, 100 of name.
        typeInto(w.get(), QStringLiteral("txtIdentificacion"), QString(60, u'N'));
        QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("txtIdentificacion"))->text(), QString(50, u'N'));
        typeInto(w.get(), QStringLiteral("txtDenominacion"), QString(110, u'D'));
        QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("txtDenominacion"))->text(), QString(100, u'D'));
    }

    void numbersAreNotReusedAfterADeletion()
    {
        auto w = open(k1);
        // The three subjects share the looked-up CUIT, so only their codes tell them apart in the
        // grid.
        for (const char *n : {"Uno", "Dos", "Tres"})
            add(w.get(), Subject{.name = QString::fromLatin1(n)});
        QCOMPARE(listTexts(w.get()),
                 (QStringList{QStringLiteral("000001 55000002884"), QStringLiteral("000002 55000002884"),
                              QStringLiteral("000003 55000002884")}));
        // Row 1 is the second subject, "Dos".
        clickRow(child<QTableView>(w.get(), QStringLiteral("GrillaSujetos")), 1);
        QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("txtDenominacion"))->text(), QStringLiteral("Dos"));
        world->sink.queueAnswer(false);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        // The confirmation names the subject by CUIT, not by name, and a no keeps all three.
        QCOMPARE(world->sink.last()->text, QStringLiteral("¿Está seguro de que desea eliminar 55000002884 ?"));
        QCOMPARE(world->sink.last()->kind, MessageKind::Eliminacion);
        QCOMPARE(names(k1).size(), 3);
        world->sink.queueAnswer(true);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        // The next add gets code 4, not the freed 2.
        QCOMPARE(names(k1), (QStringList{QStringLiteral("1 Uno"), QStringLiteral("3 Tres")}));
        // After the deletion the focus goes back to Agregar.
        QCOMPARE(w->focusWidget(), child<QWidget>(w.get(), QStringLiteral("cmdAgregar")));
        add(w.get(), Subject{.name = QStringLiteral("Cuatro")});
        QCOMPARE(names(k1),
                 (QStringList{QStringLiteral("1 Uno"), QStringLiteral("3 Tres"), QStringLiteral("4 Cuatro")}));
        QCOMPARE(listTexts(w.get()).last(), QStringLiteral("000004 55000002884"));
        // The list stands on the subject just stored.
        QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("txtDenominacion"))->text(), QStringLiteral("Cuatro"));
        // The window moves the current subject to the one just stored.
        QCOMPARE(int(session().codSociedad), 4);
    }

    void duplicatesAreRefusedWhenAddingAndWhenARenameMakesOne()
    {
        auto w = open(k1);
        add(w.get(), Subject{.name = QStringLiteral("Núñez Hermanos")});
        add(w.get(), Subject{.name = QStringLiteral("Otra Sociedad")});
        // Cleared so that last() and the emptiness checks see only the messages that follow.
        world->sink.clear();

        // Adding the same CUIT and name, in other letter case.
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        // The stored name in capitals, with the same CUIT, counts as a duplicate, so the
        // comparison ignores letter case, non-ASCII letters included.
        fill(w.get(), Subject{.name = QStringLiteral("NÚÑEZ HERMANOS")});
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text, kDuplicate);
        QCOMPARE(world->sink.last()->kind, MessageKind::Error);
        // On a duplicate the focus goes to the CUIT field and the window stays in Add mode;
        // Cancelar then drops the attempt.
        QCOMPARE(w->focusWidget(), child<QWidget>(w.get(), QStringLiteral("txtCuitPais")));
        QCOMPARE(w->mode(), EditMode::Add);
        QVERIFY(click(w.get(), QStringLiteral("cmdCancelar")));
        QCOMPARE(names(k1).size(), 2);

        // Modifying without touching the name: no check, the change is stored.
        clickRow(child<QTableView>(w.get(), QStringLiteral("GrillaSujetos")), 0);
        world->sink.clear();
        QVERIFY(click(w.get(), QStringLiteral("cmdModificar")));
        // Modify puts the focus on the identification field and locks the grid, but unlike Add it
        // leaves the tree enabled.
        QCOMPARE(w->focusWidget(), child<QWidget>(w.get(), QStringLiteral("txtIdentificacion")));
        QVERIFY(!child<QTableView>(w.get(), QStringLiteral("GrillaSujetos"))->isEnabled());
        QVERIFY(child<QTreeWidget>(w.get(), QStringLiteral("tvwDatos"))->isEnabled());
        typeInto(w.get(), QStringLiteral("txtIdentificacion"), QStringLiteral("GD-999"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // Changing only the identification runs no duplicate check and shows nothing.
        QVERIFY(world->sink.shown.empty());
        QCOMPARE(SubjectsTable(world->store.own()).find(k1, 1)->identificacion, QStringLiteral("GD-999"));

        // Renaming it after the other subject: refused.
        QVERIFY(click(w.get(), QStringLiteral("cmdModificar")));
        // The other subject's name in lower case.
        typeInto(w.get(), QStringLiteral("txtDenominacion"), QStringLiteral("otra sociedad"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text, kDuplicate);
        QCOMPARE(w->mode(), EditMode::Modify);
        // Neither stored row changes.
        QCOMPARE(names(k1), (QStringList{QStringLiteral("1 Núñez Hermanos"), QStringLiteral("2 Otra Sociedad")}));
        // Esc cancels the change and shows the stored subject again.
        QTest::keyClick(child<QWidget>(w.get(), QStringLiteral("txtDenominacion")), Qt::Key_Escape);
        // Esc while modifying returns to browse mode and shows the stored name again.
        QCOMPARE(w->mode(), EditMode::Browse);
        QVERIFY(w->isVisible());
        QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("txtDenominacion"))->text(),
                 QStringLiteral("Núñez Hermanos"));
        // In browse mode Esc leaves.
        QTest::keyClick(child<QWidget>(w.get(), QStringLiteral("GrillaSujetos")), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        // Leaving with Esc in browse mode closes the window with Accepted as its result.
        QCOMPARE(w->result(), int(QDialog::Accepted));
    }

    void deletionsTakeOnlyTheirOwnPartsAndAllOrNothing()
    {
        world->store.addSubject(k1, 1, QStringLiteral("Uno"), 2);
        world->store.addSubject(k1, 2, QStringLiteral("Dos"), 3);
        world->store.addSubject(k2, 1, QStringLiteral("Uno de otra"), 1);
        auto w = open(k1);
        // Each subject is given stored parts through addSubject, and the deletion removes only
        // those of subject 2: k1 keeps subject 1's two Operaciones rows and one FORMAS_VINCULACION
        // row, and k2 is untouched.
        QCOMPARE(listTexts(w.get()).size(), 2);
        clickRow(child<QTableView>(w.get(), QStringLiteral("GrillaSujetos")), 1);
        world->sink.queueAnswer(true);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        QCOMPARE(world->store.count(QStringLiteral("Operaciones"), k1), 2);
        QCOMPARE(world->store.count(QStringLiteral("FORMAS_VINCULACION"), k1), 1);
        QCOMPARE(world->store.count(QStringLiteral("Operaciones"), k2), 1);

        // A deletion that fails half-way leaves the subject with its parts, and says why.
        world->store.own().execute(QStringLiteral("create temp trigger refuse before delete on main.Operaciones "
                                                  "begin select raise(abort, 'forced failure'); end"));
        // The temporary trigger created above aborts every delete from Operaciones, so deleting
        // subject 1, which still has operations, fails partway.
        world->sink.clear();
        world->sink.queueAnswer(true);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        // Two messages: the confirmation and the error, which carries the store's text behind the
        // "Se ha producido el Error N°" prefix.
        QCOMPARE(world->sink.shown.size(), size_t(2));
        QVERIFY(world->sink.last()->text.startsWith(QStringLiteral("Se ha producido el Error N°: ")));
        QVERIFY(world->sink.last()->text.contains(QStringLiteral("forced failure")));
        QCOMPARE(world->sink.last()->kind, MessageKind::Advertencia);
        // Nothing was removed: the subject and all of its parts remain.
        QCOMPARE(names(k1), QStringList{QStringLiteral("1 Uno")});
        QCOMPARE(world->store.count(QStringLiteral("Operaciones"), k1), 2);
        QCOMPARE(world->store.count(QStringLiteral("FORMAS_VINCULACION"), k1), 1);
        world->sink.queueAnswer(true);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminarTodos")));
        QCOMPARE(world->sink.shown[2].text,
                 QStringLiteral("¿Está Seguro de que desea Eliminar todos los Sujetos del Exterior?. Se eliminaran "
                                "todos los datos relacionados."));
        QCOMPARE(world->sink.shown[2].kind, MessageKind::Eliminacion);
        QCOMPARE(names(k1), QStringList{QStringLiteral("1 Uno")});
        QCOMPARE(world->store.count(QStringLiteral("FORMAS_VINCULACION"), k1), 1);
        QCOMPARE(world->store.count(QStringLiteral("Operaciones"), k1), 2);

        world->store.own().execute(QStringLiteral("drop trigger refuse"));
        world->sink.queueAnswer(true);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminarTodos")));
        for (const char *t : {"SOCIEDADES_EXTRANJERAS", "FORMAS_VINCULACION", "Operaciones"}) {
            QCOMPARE(world->store.count(QLatin1String(t), k1), 0);
            QCOMPARE(world->store.count(QLatin1String(t), k2), 1);
        }
        // With no subject left the window returns to its empty browse state: fields cleared,
        // opening buttons only, tree disabled, focus on Agregar.
        QVERIFY(listTexts(w.get()).isEmpty());
        QVERIFY(child<QLineEdit>(w.get(), QStringLiteral("txtDenominacion"))->text().isEmpty());
        QCOMPARE(visibleButtons(w.get()), (QStringList{QStringLiteral("cmdAgregar"), QStringLiteral("cmdImportar"),
                                                       QStringLiteral("cmdSalir")}));
        QVERIFY(!child<QTreeWidget>(w.get(), QStringLiteral("tvwDatos"))->isEnabled());
        QCOMPARE(w->focusWidget(), child<QWidget>(w.get(), QStringLiteral("cmdAgregar")));
    }

    // Per kind: the Independiente value written for subject 1, and the tree pictures expected
    // while subject 1, which has all of its parts, is shown.
    void treeNodesFollowTheKindAndTheSubjectsIndependence_data()
    {
        QTest::addColumn<int>("dj");
        QTest::addColumn<bool>("independiente");
        QTest::addColumn<QStringList>("tree");
        QTest::newRow("1") << 1 << true << QStringList{QStringLiteral("op1=lleno"), QStringLiteral("op3=lleno")};
        // An imported subject of kind 1 that is not independent asks for its linkage.
        QTest::newRow("1 linked") << 1 << false
                                  << QStringList{QStringLiteral("op1=vacio"), QStringLiteral("op2=lleno"),
                                                 QStringLiteral("op3=lleno")};
        QTest::newRow("2") << 2 << false << QStringList{QStringLiteral("op2=lleno"), QStringLiteral("op3=lleno")};
        QTest::newRow("3") << 3 << false << QStringList{QStringLiteral("op3=lleno")};
    }
    void treeNodesFollowTheKindAndTheSubjectsIndependence()
    {
        QFETCH(int, dj);
        QFETCH(bool, independiente);
        QFETCH(QStringList, tree);
        const DeclarationKey k = declaration(2010, 3, 0, dj);
        world->store.addSubject(k, 1, QStringLiteral("Con todo"), 1, true);
        // The update has no where clause, so it sets every row; it runs before subject 2 is added
        // so that subject 2 keeps the value addSubject gave it.
        world->store.own().execute(QStringLiteral("update SOCIEDADES_EXTRANJERAS set Independiente = ?"),
                                   {independiente});
        world->store.addSubject(k, 2, QStringLiteral("Sin nada"), 0, false);
        auto w = open(k);
        auto *t = child<QTreeWidget>(w.get(), QStringLiteral("tvwDatos"));
        QVERIFY(t->isEnabled());
        QCOMPARE(pictures(t), tree);
        clickRow(child<QTableView>(w.get(), QStringLiteral("GrillaSujetos")), 1);
        // For subject 2, which has no parts, every node other than op1 is expected to turn
        // "vacio"; op1 is left as it is.
        QStringList empty = tree;
        for (QString &node : empty)
            if (!node.startsWith(QLatin1String("op1")))
                node.replace(QStringLiteral("lleno"), QStringLiteral("vacio"));
        if (dj == 1)
            empty = {QStringLiteral("op1=lleno"),
                     QStringLiteral("op3=vacio")};  // kind 1 writes every subject independent
        QCOMPARE(pictures(t), empty);
        // The data tag goes into the screenshot name with its spaces turned into dashes, so "1
        // linked" gives "1-linked".
        grab(w.get(), QStringLiteral("frm_Datos_Sujeto_Ext_F969-tree-%1")
                          .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
    }

    void treeOpensTheLinkageAndTheOperationsOfTheSubjectShown()
    {
        world->store.addSubject(k2, 1, QStringLiteral("Uno"), 0, false);
        world->store.addSubject(k2, 2, QStringLiteral("Dos"), 0, false);
        QList<int> operationsOf;
        // A stub replaces the Operaciones editor. It checks that its owner is this window, records
        // the current subject's code and inserts one operation for it, so that subject's op3 node
        // turns "lleno".
        DeclarationSections::registerEditor(DeclarationSections::Operaciones, [&](QWidget *owner) {
            QVERIFY(qobject_cast<frm_Datos_Sujeto_Ext_F969 *>(owner));
            operationsOf << session().codSociedad;
            OperationRecord o;
            o.key = k2;
            o.codSociedad = session().codSociedad;
            o.id = 1;
            o.denominacion = QStringLiteral("x");
            o.domicilio = QStringLiteral("x");
            o.pais = QStringLiteral("240");
            OperationsTable(world->store.own()).insert(o);
        });
        auto w = open(k2);
        auto *t = child<QTreeWidget>(w.get(), QStringLiteral("tvwDatos"));
        clickRow(child<QTableView>(w.get(), QStringLiteral("GrillaSujetos")), 1);
        QCOMPARE(pictures(t), (QStringList{QStringLiteral("op2=vacio"), QStringLiteral("op3=vacio")}));

        clickNode(t, QStringLiteral("op3"));
        // Clicking op3 while row 1 is shown opens the editor for subject 2 alone.
        QCOMPARE(operationsOf, QList<int>{2});
        QCOMPARE(pictures(t), (QStringList{QStringLiteral("op2=vacio"), QStringLiteral("op3=lleno")}));
        QCOMPARE(nodeKey(t->currentItem()), QStringLiteral("op3"));

        // The real forms of linkage editor, for subject 2: the second case, then Salir.
        bool ran = false;
        // The real linkage editor picks the second entry of cboSupuestos, which is stored as
        // codVinculacion 2 for subject 2 only.
        whenModal<frmFormasVinculacion>(
            this,
            [&](frmFormasVinculacion *d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Formas de Vinculación - Artículo N° 8 Inciso b y c"));
                grab(d, QStringLiteral("frmFormasVinculacion-from-tree"));
                choose(d, QStringLiteral("cboSupuestos"),
                       child<QComboBox>(d, QStringLiteral("cboSupuestos"))->itemText(1));
                QVERIFY(click(d, QStringLiteral("cmdAceptar")));
                QVERIFY(click(d, QStringLiteral("cmdSalir")));
            },
            &ran);
        clickNode(t, QStringLiteral("op2"));
        QVERIFY(ran);
        QCOMPARE(pictures(t), (QStringList{QStringLiteral("op2=lleno"), QStringLiteral("op3=lleno")}));
        const std::optional<LinkageRecord> l = LinkagesTable(world->store.own()).find(k2, 2);
        QVERIFY(l);
        QCOMPARE(int(l->codVinculacion.value_or(0)), 2);
        QVERIFY(!LinkagesTable(world->store.own()).find(k2, 1));

        // Deleting it there and leaving turns the node back to "vacio".
        whenModal<frmFormasVinculacion>(
            this,
            [&](frmFormasVinculacion *d) {
                // Answers yes to the editor's confirmation of the deletion.
                world->sink.queueAnswer(true);
                QVERIFY(click(d, QStringLiteral("cmdEliminar")));
                QVERIFY(click(d, QStringLiteral("cmdSalir")));
            },
            &ran);
        clickNode(t, QStringLiteral("op2"));
        QVERIFY(ran);
        QCOMPARE(pictures(t), (QStringList{QStringLiteral("op2=vacio"), QStringLiteral("op3=lleno")}));

        // Subject 1 shows its own state.
        clickRow(child<QTableView>(w.get(), QStringLiteral("GrillaSujetos")), 0);
        // Subject 1 got no operation and no linkage, so both of its nodes stay "vacio".
        QCOMPARE(pictures(t), (QStringList{QStringLiteral("op2=vacio"), QStringLiteral("op3=vacio")}));
    }

    void importingRefreshesTheList()
    {
        // A stub replaces the import editor and stores subject 7. After Importar the window
        // reloads its list, shows that subject in browse mode with locked fields, and offers
        // Consultar.
        DeclarationSections::registerEditor(DeclarationSections::FormatosImportacion, [&](QWidget *) {
            world->store.addSubject(k1, 7, QStringLiteral("Importada"), 0, false);
        });
        auto w = open(k1);
        QVERIFY(click(w.get(), QStringLiteral("cmdImportar")));
        QCOMPARE(listTexts(w.get()), QStringList{QStringLiteral("000007 55000002884")});
        QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("txtDenominacion"))->text(), QStringLiteral("Importada"));
        QVERIFY(!child<QLineEdit>(w.get(), QStringLiteral("txtDenominacion"))->isEnabled());
        QVERIFY(visible(w.get(), QStringLiteral("cmdConsultar")));
    }

    void consultarPrintsTheListAndDropsTmp()
    {
        world->store.addSubject(k1, 1, QStringLiteral("Smith & O'Connor Trading Co."));
        world->store.addSubject(k1, 2, QStringLiteral("Compañía Ñandú"), 1, true, 50000002882.0);
        auto w = open(k1);
        bool ran = false;
        int rowsSeen = -1;
        QString texts;
        whenModal<frmConsul>(
            this,
            [&](frmConsul *viewer) {
                waitReady(viewer);
                // Counted while the viewer is open: TMP holds one row per subject of k1, and it is
                // gone once the viewer closes.
                rowsSeen = world->store.own().scalar(QStringLiteral("select count(*) from TMP")).toInt();
                for (int p = 0; p < viewer->report().pageCount(); ++p)
                    texts += viewer->report().document().texts(p).join(u'\n');
                grab(viewer, QStringLiteral("frmConsul-djsoart8"));
                QVERIFY(click(viewer, QStringLiteral("cmdSalir")));
            },
            &ran);
        QVERIFY(click(w.get(), QStringLiteral("cmdConsultar")));
        QVERIFY(ran);
        QCOMPARE(rowsSeen, 2);
        QVERIFY(texts.contains(QStringLiteral("Smith & O'Connor Trading Co.")));
        QVERIFY(texts.contains(QStringLiteral("Compañía Ñandú")));
        QVERIFY(texts.contains(QStringLiteral("50000002882")));
        QVERIFY(!world->store.own().hasTable(QStringLiteral("TMP")));
        QVERIFY(world->sink.shown.empty());
    }

    void consultarDropsTmpWhenTheViewerFails()
    {
        world->store.addSubject(k1, 1, QStringLiteral("Uno"));
        // The report file is removed so the viewer fails; the error is shown with its number, and
        // TMP must still be dropped afterwards.
        QVERIFY(QFile::remove(programFile(QStringLiteral("djsoart8.rpt"))));
        auto w = open(k1);
        bool ran = false;
        whenModal<frmConsul>(
            this,
            [&](frmConsul *viewer) {
                waitReady(viewer);
                // TMP already exists while the viewer is open, even though the report file is
                // missing.
                QVERIFY(world->store.own().hasTable(QStringLiteral("TMP")));
                QVERIFY(click(viewer, QStringLiteral("cmdSalir")));
            },
            &ran);
        QVERIFY(click(w.get(), QStringLiteral("cmdConsultar")));
        QVERIFY(ran);
        QVERIFY(world->sink.last()->text.startsWith(QStringLiteral("Se ha producido el Error N°: 20507")));
        QVERIFY(!world->store.own().hasTable(QStringLiteral("TMP")));
    }
};

QVRS_WINDOW_TEST_MAIN(TestFrmSujetos)
#include "tst_frm_sujetos.moc"
