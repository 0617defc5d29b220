// The operations editor driven through its window, as a user does: the three
// frames, the checks with their messages and focus, numbering, exact sums,
// deleting, the defaults kept by Agregar and the tariff heading lookup.
#include "WindowTest.h"
#include "tst_frmddjj_support.h"

#include "../logic/test_operations_fixture.h"
#include "content/ui/frmOpAnual969.h"
#include "declarations/ui/Sections.h"
#include "platform/Help.h"
#include "store/Session.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

using namespace qvrs;
using namespace qvrs::test;

namespace {

const QString kFueraDelMes = QStringLiteral("La fecha de operación debe corresponder al mes de la DJ.");

}  // namespace

class TestFrmOpAnual969 : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OperationsStore> store;
    std::unique_ptr<MessageSink> sink;
    std::unique_ptr<frmOpAnual969> w;

    // Rebuilds the fixture for one declaration key and subject code, by default opKey(2009, 6) and
    // subject 1, which the tests' queries find as MES = 6, DJ = 1, COD_sociedad = 1. It tears down
    // in a fixed order: the window, then the store, then it builds a new store and a new sink, so
    // messages recorded before this call are dropped.
    void world(const DeclarationKey &key = opKey(2009, 6), qint32 codSociedad = 1)
    {
        // The window goes before the store so it never holds on to data that is being cleared.
        w.reset();
        // The old store clears the session when it goes: it goes first.
        store.reset();
        // Built only after the reset: if the old store were destroyed after this one was made, its
        // clearing of the session would wipe what this one sets up.
        store = std::make_unique<OperationsStore>(key, codSociedad);
        // A fresh sink each time, so errors() and last() only see messages shown since this call.
        sink = std::make_unique<MessageSink>();
    }

    // Creates and shows the editor, then waits for it to become the active window, because the
    // focus checks compare against the application's focus widget. A timeout only warns, and the
    // test carries on.
    frmOpAnual969 *open()
    {
        w = std::make_unique<frmOpAnual969>();
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("the editor did not become active");
        // Lets queued events run, so work the window does on showing has happened before the first
        // check.
        QApplication::processEvents();
        return w.get();
    }

    // Returns the text of each Error message shown so far, in order, leaving out those flagged
    // custom. Tests compare the whole list, so one extra error fails them, and errors().size() ==
    // 1 after an earlier refusal shows that a later save raised nothing new.
    QStringList errors() const
    {
        QStringList out;
        for (const ShownMessage &m : sink->shown)
            if (m.kind == MessageKind::Error && !m.custom)
                out << m.text;
        return out;
    }

    // Compared against named children to prove where a refusal put the cursor.
    QWidget *focused() const { return QApplication::focusWidget(); }

    // Replaces a line edit's content the way a user does: focus, select all, Backspace, then one
    // key click per character. Whatever the edit does on each key runs, unlike setText; this is
    // how the heading test sees characters being refused.
    void type(const QString &name, const QString &text)
    {
        auto *e = child<QLineEdit>(w.get(), name);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }

    // The edit's text as displayed, with the editor's formatting, such as "100,00" for a typed
    // 100.
    QString text(const QString &name) const { return child<QLineEdit>(w.get(), name)->text(); }
    // Treats index -1 as empty, so a combo the editor has cleared compares equal to an empty
    // string.
    QString comboText(const QString &name) const
    {
        auto *c = child<QComboBox>(w.get(), name);
        return c->currentIndex() < 0 ? QString() : c->currentText();
    }
    // Each entry of a combo, in order; used to count the country and unit lists and to check the
    // single type offered on kind-3 returns.
    QStringList items(const QString &name) const
    {
        auto *c = child<QComboBox>(w.get(), name);
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // Reads the description box that the tariff heading lookup fills.
    QString description(const QString &name) const { return child<QPlainTextEdit>(w.get(), name)->toPlainText(); }
    // The operations list; its row count and current row follow the stored operations of the open
    // return and subject.
    QTableView *grid() const { return child<QTableView>(w.get(), QStringLiteral("GrillaOperaciones")); }

    // Names of the visible command buttons in this fixed order, so comparing against a list also
    // proves that every other button is hidden.
    QStringList visibleButtons() const
    {
        QStringList out;
        for (const char *b : {"cmdAgregar", "cmdModificar", "cmdEliminar", "cmdEliminarTodos", "cmdImportar",
                              "cmdAceptar", "cmdCancelar", "cmdSalir"})
            if (visible(w.get(), QLatin1String(b)))
                out << QLatin1String(b);
        return out;
    }

    // Comma-joined names of the visible frames; empty when none shows, and two names would mean
    // two frames at once.
    QString frameShown() const
    {
        QStringList out;
        for (const char *f : {"fraImportacion", "fraExportacion", "fraGeneral"})
            if (visible(w.get(), QLatin1String(f)))
                out << QLatin1String(f);
        return out.join(u',');
    }

    // Fills every field of the general frame with a fixed counterparty and country. Date and
    // amount come from the caller because those are what the month and sum checks vary.
    void fillGeneral(const QString &fecha, const QString &monto)
    {
        type(QStringLiteral("txtGenSujetoEmisor"), QStringLiteral("CONSULTORA DEL SUR"));
        type(QStringLiteral("txtGenDomicilio"), QStringLiteral("AV. SIEMPRE VIVA 742"));
        choose(w.get(), QStringLiteral("cboGenPais"), kAlemania);
        type(QStringLiteral("txtGenFecha"), fecha);
        type(QStringLiteral("txtGenMonto"), monto);
    }

    // Fills the import frame with values that pass its checks; the customs document number is a
    // parameter.
    void fillImport(const QString &despacho = kDespacho2009)
    {
        type(QStringLiteral("txtImpSujetoEmisor"), QStringLiteral("ACME TRADING LLC"));
        type(QStringLiteral("txtImpDomicilio"), QStringLiteral("MAIN STREET 1"));
        choose(w.get(), QStringLiteral("cboImpPais"), kAfganistan);
        type(QStringLiteral("txtImpFechaOficializacion"), QStringLiteral("10062009"));
        type(QStringLiteral("txtImpPartida"), kPartida);
        type(QStringLiteral("txtImpDespacho"), despacho);
        choose(w.get(), QStringLiteral("cboImpPaisOrigen"), kAlemania);
        choose(w.get(), QStringLiteral("cboImpPaisProcedencia"), kAfganistan);
        choose(w.get(), QStringLiteral("cboImpUnidad"), kKilogramo);
        // Typed with a decimal comma; once saved it is shown back as "12,50", with two decimals.
        type(QStringLiteral("txtImpCantidad"), QStringLiteral("12,5"));
        // Six decimals, read back unchanged as "1,234567", so the unit value is not cut to two.
        type(QStringLiteral("txtImpFobUnitario"), QStringLiteral("1,234567"));
        // The total is typed on its own, not computed from quantity and unit value; the import sum
        // later shows it as "1.543,21".
        type(QStringLiteral("txtImpFobTotal"), QStringLiteral("1543,21"));
    }

    // The export counterpart of fillImport; the completion date is the parameter because the year
    // check is what the export test varies.
    void fillExport(const QString &fecha)
    {
        type(QStringLiteral("txtExpSujetoReceptor"), QStringLiteral("NORDIC PARTS AB"));
        type(QStringLiteral("txtExpDomicilio"), QStringLiteral("KUNGSGATAN 2"));
        choose(w.get(), QStringLiteral("cboExpPais"), kAlemania);
        type(QStringLiteral("txtExpFechaCumplido"), fecha);
        type(QStringLiteral("txtExpPermiso"), documento(QStringLiteral("09001EC01000002")));
        type(QStringLiteral("txtExpPartida"), kPartida);
        choose(w.get(), QStringLiteral("cboExpPaisDestino"), kAfganistan);
        choose(w.get(), QStringLiteral("cboExpUnidad"), kKilogramo);
        type(QStringLiteral("txtExpCantidad"), QStringLiteral("2"));
        type(QStringLiteral("txtExpFobUnitario"), QStringLiteral("10"));
        type(QStringLiteral("txtExpFobTotal"), QStringLiteral("20"));
    }

    // Counts stored operation rows matching a where clause with bound parameters. The default "1 =
    // 1" counts every row in the store, across months, return kinds and subjects, which is why the
    // deletion tests expect totals that still include other subjects' rows.
    qint64 stored(const QString &where = QStringLiteral("1 = 1"), const Params &p = {})
    {
        return store->countWhere(where, p);
    }

private slots:
    // Every test starts from June 2009, subject 1, with an empty store and sink.
    void init() { world(); }
    // Tears down the window, then the sink, then the store. It then clears the registered section
    // editors and registers the program's windows again, because the import test replaces the
    // FormatosImportacion editor with a local lambda and the modal test needs Operaciones
    // registered.
    void cleanup()
    {
        w.reset();
        sink.reset();
        store.reset();
        DeclarationSections::clear();
        registerProgramWindows();
    }

    // Each row gives a return kind, its caption, its help topic and how many operation types the
    // type combo offers.
    void captionHelpAndTheEmptyEditor_data()
    {
        QTest::addColumn<int>("dj");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("topic");
        QTest::addColumn<int>("types");
        // Kinds 1 and 2 offer 7 operation types; kind 3 offers one.
        QTest::newRow("1") << 1 << QStringLiteral("Operaciones - Artículo N° 8 Inciso a") << 53 << 7;
        QTest::newRow("2") << 2 << QStringLiteral("Operaciones - Artículo N° 8 Inciso b y c") << 58 << 7;
        QTest::newRow("3") << 3 << QStringLiteral("Operaciones - Artículo N° 14") << 64 << 1;
    }
    // Opens an empty editor for each kind and checks its resting state: modal, Browse mode, type
    // code "99", only Agregar, Importar and Salir visible, no frame, an empty grid and a locked
    // type combo.
    void captionHelpAndTheEmptyEditor()
    {
        QFETCH(int, dj);
        QFETCH(QString, caption);
        QFETCH(int, topic);
        QFETCH(int, types);
        // Rebuilt for this row's return kind before the window opens, since the editor reads the
        // kind when it is created.
        world(opKey(2009, 6, dj));
        open();
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(Help::windowTopic(w.get()), topic);
        QVERIFY(w->isModal());
        QVERIFY(w->mode() == EditMode::Browse);
        QCOMPARE(w->tipoOperacion(), QStringLiteral("99"));
        QCOMPARE(visibleButtons(), (QStringList{"cmdAgregar", "cmdImportar", "cmdSalir"}));
        QVERIFY(child<QPushButton>(w.get(), QStringLiteral("cmdAgregar"))->isDefault());
        QCOMPARE(child<QPushButton>(w.get(), QStringLiteral("cmdImportar"))->toolTip(),
                 QStringLiteral("Importar / Exportar"));
        // EliminarTodos carries no caption text.
        QVERIFY(child<QPushButton>(w.get(), QStringLiteral("cmdEliminarTodos"))->text().isEmpty());
        QCOMPARE(frameShown(), QString());
        QCOMPARE(grid()->model()->rowCount(), 0);
        QVERIFY(!child<QComboBox>(w.get(), QStringLiteral("cboTipoOperacion"))->isEnabled());
        QCOMPARE(child<QComboBox>(w.get(), QStringLiteral("cboTipoOperacion"))->count(), types);
        // Returns of kind 3 offer imports only.
        if (dj == 3)
            QCOMPARE(items(QStringLiteral("cboTipoOperacion")), QStringList{QStringLiteral("Importación de bienes")});
        // The country and unit lists are loaded in full even with no operation: 259 and 52
        // entries.
        QCOMPARE(items(QStringLiteral("cboImpPais")).size(), 259);
        QCOMPARE(items(QStringLiteral("cboExpUnidad")).size(), 52);
        QCOMPARE(errors(), QStringList());
        grab(w.get(), QStringLiteral("frmOpAnual969-empty-kind%1").arg(dj));
    }

    // Walks the month rule for general operations in a June return: the 30th of June is accepted,
    // the 1st of July refused, and the 15th of May accepted.
    void generalOperationsBelongToTheMonthOfTheReturn()
    {
        open();
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        // Agregar switches to Add mode: only Aceptar and Cancelar are visible, Aceptar becomes the
        // default button, and the grid is disabled.
        QVERIFY(w->mode() == EditMode::Add);
        QCOMPARE(visibleButtons(), (QStringList{"cmdAceptar", "cmdCancelar"}));
        QVERIFY(child<QPushButton>(w.get(), QStringLiteral("cmdAceptar"))->isDefault());
        QVERIFY(!grid()->isEnabled());
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Prestación de servicios"));
        // Choosing "Prestación de servicios" sets type code "3" and brings up the general frame,
        // enabled.
        QCOMPARE(w->tipoOperacion(), QStringLiteral("3"));
        QCOMPARE(frameShown(), QStringLiteral("fraGeneral"));
        QVERIFY(child<QWidget>(w.get(), QStringLiteral("fraGeneral"))->isEnabled());
        // The last day of June.
        fillGeneral(QStringLiteral("30062009"), QStringLiteral("100"));
        // Choosing the country fills its CUIT field from the country list.
        QCOMPARE(text(QStringLiteral("txtGenCuitPais")), kCuitAlemania);
        grab(w.get(), QStringLiteral("frmOpAnual969-general-adding"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(errors(), QStringList());
        QVERIFY(w->mode() == EditMode::Browse);
        // One row stored; the sum shows "100,00", with two decimals and a comma separator.
        QCOMPARE(stored(), 1);
        QCOMPARE(cellText(grid(), 0, 0), QStringLiteral("Prestación de servicios"));
        QCOMPARE(text(QStringLiteral("txtGenSumaMonto")), QStringLiteral("100,00"));
        QCOMPARE(visibleButtons(), (QStringList{"cmdAgregar", "cmdModificar", "cmdEliminar", "cmdEliminarTodos",
                                                "cmdImportar", "cmdSalir"}));
        grab(w.get(), QStringLiteral("frmOpAnual969-general-browse"));

        // The first day of July is refused, with the focus on the date.
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Otras operaciones"));
        // Counterparty, address and country are kept from the saved entry, so only type, date and
        // amount are typed; the one error that follows is the month message.
        type(QStringLiteral("txtGenFecha"), QStringLiteral("01072009"));
        type(QStringLiteral("txtGenMonto"), QStringLiteral("5"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // Exactly the month message: the entry stays in Add mode with the focus on the date, and
        // nothing new is stored.
        QCOMPARE(errors(), QStringList{kFueraDelMes});
        QVERIFY(w->mode() == EditMode::Add);
        QCOMPARE(focused(), child<QWidget>(w.get(), QStringLiteral("txtGenFecha")));
        QCOMPARE(stored(), 1);
        grab(w.get(), QStringLiteral("frmOpAnual969-general-refused"));

        // An earlier month is accepted.
        type(QStringLiteral("txtGenFecha"), QStringLiteral("15052009"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // errors() still holds the earlier refusal, so a size of 1 means this save raised nothing
        // new.
        QCOMPARE(errors().size(), 1);
        QCOMPARE(stored(), 2);
        // The new row got ID 2, type code 7 for "Otras operaciones", and the date 15 May 2009.
        QCOMPARE(stored(QStringLiteral("ID = 2 and COD_OPERACION = 7 and Fecha = ?"), {QDate(2009, 5, 15)}), 1);
        // The saved operation is the current one; the sum covers every general type.
        QCOMPARE(grid()->currentIndex().row(), 1);
        QCOMPARE(cellText(grid(), 1, 0), QStringLiteral("Otras operaciones"));
        // 100 + 5 shows as "105,00": the general sum adds rows of different general types.
        QCOMPARE(text(QStringLiteral("txtGenSumaMonto")), QStringLiteral("105,00"));
    }

    // After one saved import, checks what Agregar keeps, what it empties, what Aceptar then
    // refuses, and that Cancelar shows the stored row again.
    void agregarKeepsTheCounterpartyAndEmptiesAmountsAndDates()
    {
        open();
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Importación de bienes"));
        // Other kinds of return have no contributions.
        for (const char *f : {"txtImpCuitAce", "txtImpValorAporte", "txtImpFechaAporte"})
            QVERIFY2(!visible(w.get(), QLatin1String(f)), f);
        fillImport();
        // Typing the heading fills the description through the lookup.
        QCOMPARE(description(QStringLiteral("txtImpDescripcionPartida")), kDescripcionPartida);
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(errors(), QStringList());
        QCOMPARE(frameShown(), QStringLiteral("fraImportacion"));
        // The sum uses a point as thousands separator: 1543,21 shows as "1.543,21".
        QCOMPARE(text(QStringLiteral("txtImpSumaFob")), QStringLiteral("1.543,21"));
        grab(w.get(), QStringLiteral("frmOpAnual969-import-browse"));

        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        // The frame shown before stays in view, disabled, until a type is chosen.
        QCOMPARE(frameShown(), QStringLiteral("fraImportacion"));
        QVERIFY(!child<QWidget>(w.get(), QStringLiteral("fraImportacion"))->isEnabled());
        // The type combo is cleared to index -1, so no frame is enabled until a type is chosen
        // again.
        QCOMPARE(child<QComboBox>(w.get(), QStringLiteral("cboTipoOperacion"))->currentIndex(), -1);
        // Kept: who, where, the country and the document number.
        QCOMPARE(text(QStringLiteral("txtImpSujetoEmisor")), QStringLiteral("ACME TRADING LLC"));
        QCOMPARE(text(QStringLiteral("txtImpDomicilio")), QStringLiteral("MAIN STREET 1"));
        QCOMPARE(comboText(QStringLiteral("cboImpPais")), kAfganistan);
        QCOMPARE(text(QStringLiteral("txtImpCuitPais")), kCuitAfganistan);
        QCOMPARE(text(QStringLiteral("txtImpDespacho")), kDespacho2009);
        // Emptied: the amounts, the dates, the heading, the goods' countries and unit.
        for (const char *f :
             {"txtImpFechaOficializacion", "txtImpPartida", "txtImpCantidad", "txtImpFobUnitario", "txtImpFobTotal"})
            QVERIFY2(text(QLatin1String(f)).isEmpty(), f);
        // The goods' countries and unit are left unselected.
        for (const char *c : {"cboImpPaisOrigen", "cboImpPaisProcedencia", "cboImpUnidad"})
            QVERIFY2(comboText(QLatin1String(c)).isEmpty(), c);
        // The description stays until a heading is typed.
        QCOMPARE(description(QStringLiteral("txtImpDescripcionPartida")), kDescripcionPartida);
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Importación de bienes"));
        QVERIFY(child<QWidget>(w.get(), QStringLiteral("fraImportacion"))->isEnabled());
        grab(w.get(), QStringLiteral("frmOpAnual969-import-adding"));

        // Aceptar now names the first field emptied.
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // The refusal names the official date, and the focus moves to that field.
        QCOMPARE(errors(), QStringList{QStringLiteral("Debe ingresar la fecha de Oficialización.")});
        QCOMPARE(focused(), child<QWidget>(w.get(), QStringLiteral("txtImpFechaOficializacion")));

        // Cancelar shows the stored operation again.
        QVERIFY(click(w.get(), QStringLiteral("cmdCancelar")));
        QVERIFY(w->mode() == EditMode::Browse);
        // Cancelar restores the stored values in display form: the typed 10062009 shows as
        // "10/06/2009", 12,5 as "12,50", the unit value keeps six decimals, and the cleared combos
        // are selected again.
        QCOMPARE(text(QStringLiteral("txtImpFechaOficializacion")), QStringLiteral("10/06/2009"));
        QCOMPARE(text(QStringLiteral("txtImpCantidad")), QStringLiteral("12,50"));
        QCOMPARE(text(QStringLiteral("txtImpFobUnitario")), QStringLiteral("1,234567"));
        QCOMPARE(comboText(QStringLiteral("cboImpUnidad")), kKilogramo);
        QCOMPARE(comboText(QStringLiteral("cboImpPaisOrigen")), kAlemania);
        QCOMPARE(stored(), 1);
    }

    // In a June 2009 return, an export completion date of 4 January 2010 is refused, while 31
    // December 2009 is accepted even though it falls after the month.
    void exportDatesMayNotPassTheYearOfTheReturn()
    {
        open();
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Exportación de bienes"));
        QCOMPARE(frameShown(), QStringLiteral("fraExportacion"));
        fillExport(QStringLiteral("04012010"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(errors(),
                 QStringList{QStringLiteral("La fecha de cumplido no puede ser mayor que el año de la DDJJ.")});
        QCOMPARE(focused(), child<QWidget>(w.get(), QStringLiteral("txtExpFechaCumplido")));
        QCOMPARE(stored(), 0);
        grab(w.get(), QStringLiteral("frmOpAnual969-export-refused"));
        type(QStringLiteral("txtExpFechaCumplido"), QStringLiteral("31122009"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(errors().size(), 1);
        // Stored with type code 2; the destination column holds the chosen country's CUIT, not its
        // name.
        QCOMPARE(stored(QStringLiteral("COD_OPERACION = 2 and Sujeto_Receptor = ? and Pais_Origen_Destino = ?"),
                        {QStringLiteral("NORDIC PARTS AB"), kCuitAfganistan}),
                 1);
        // The typed total of 20 shows as "20,00" in the export sum.
        QCOMPARE(text(QStringLiteral("txtExpSumaFob")), QStringLiteral("20,00"));
        grab(w.get(), QStringLiteral("frmOpAnual969-export-browse"));
    }

    // On a kind-3 return the import frame shows the contribution fields, the ACE CUIT must have 11
    // digits, and the import/export button disappears once operations exist.
    void contributionsOfAReturnOfKind3()
    {
        world(opKey(2009, 6, 3));
        open();
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Importación de bienes"));
        // The import frame has the contribution rows.
        for (const char *f : {"txtImpCuitAce", "txtImpValorAporte", "txtImpFechaAporte"})
            QVERIFY2(visible(w.get(), QLatin1String(f)), f);
        // The contribution value starts at "0,00", not empty.
        QCOMPARE(text(QStringLiteral("txtImpValorAporte")), QStringLiteral("0,00"));
        fillImport();
        // Ten digits: this is refused with the 11-position message, with the focus on the field.
        type(QStringLiteral("txtImpCuitAce"), QStringLiteral("2012345678"));
        type(QStringLiteral("txtImpValorAporte"), QStringLiteral("500"));
        type(QStringLiteral("txtImpFechaAporte"), QStringLiteral("01062009"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Debe ingresar un CUIT de 11 posiciones sin guiones.")});
        QCOMPARE(focused(), child<QWidget>(w.get(), QStringLiteral("txtImpCuitAce")));
        grab(w.get(), QStringLiteral("frmOpAnual969-kind3-refused"));
        type(QStringLiteral("txtImpCuitAce"), kCuitAce);
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(errors().size(), 1);
        // 500 is stored as Money scaled by 10000 (500 × 10000 = 5000000), the same scale that
        // turns 12,34 into 123400 in the Modificar test.
        QCOMPARE(stored(QStringLiteral("Cuit_ACE = ? and Valor_Aporte = ? and Fecha_Aporte = ?"),
                        {kCuitAce, QVariant::fromValue(Money::fromScaled(5000000)), QDate(2009, 6, 1)}),
                 1);
        // With operations, a return of kind 3 offers no "Importar / Exportar".
        QCOMPARE(visibleButtons(),
                 (QStringList{"cmdAgregar", "cmdModificar", "cmdEliminar", "cmdEliminarTodos", "cmdSalir"}));
        QCOMPARE(text(QStringLiteral("txtImpCuitAce")), kCuitAce);
        grab(w.get(), QStringLiteral("frmOpAnual969-kind3-browse"));
    }

    // Seeds seven rows for subject 1 and one for subject 2, with amounts of up to 16 digits, to
    // check that each frame adds only its own rows and stays exact to the cent.
    void framesShowTheirSumsExactly()
    {
        const DeclarationKey k = opKey(2009, 6);
        store->addOperation(k, 1, 1, 3, QStringLiteral("0.10"));
        store->addOperation(k, 1, 2, 7, QStringLiteral("0.20"));
        // Three imports of 9999999999999.99 and one of 7777777777777.77 add up to
        // 37777777777777.74, 16 significant digits, which is more than a double holds exactly; the
        // import sum must show every digit.
        for (int id = 3; id <= 5; ++id)
            store->addOperation(k, 1, id, 1, QStringLiteral("9999999999999.99"));
        store->addOperation(k, 1, 6, 1, QStringLiteral("7777777777777.77"));
        store->addOperation(k, 1, 7, 2, QStringLiteral("1234567890123.45"));
        // Subject 2's row is left out of the grid, which shows 7 rows.
        store->addOperation(k, 2, 8, 1, QStringLiteral("1"));  // another subject
        open();
        QCOMPARE(grid()->model()->rowCount(), 7);
        QCOMPARE(grid()->currentIndex().row(), 0);
        QCOMPARE(frameShown(), QStringLiteral("fraGeneral"));
        QCOMPARE(text(QStringLiteral("txtGenMonto")), QStringLiteral("0,10"));
        // The general sum adds 0,10 (type 3) and 0,20 (type 7) to give "0,30"; the first row is
        // current on opening.
        QCOMPARE(text(QStringLiteral("txtGenSumaMonto")), QStringLiteral("0,30"));
        // Rows follow ID order here: row 2 holds ID 3, an import, and row 6 holds ID 7, the
        // export.
        clickRow(grid(), 2);
        QCOMPARE(frameShown(), QStringLiteral("fraImportacion"));
        QCOMPARE(w->tipoOperacion(), QStringLiteral("1"));
        QCOMPARE(comboText(QStringLiteral("cboTipoOperacion")), QStringLiteral("Importación de bienes"));
        QCOMPARE(text(QStringLiteral("txtImpFobTotal")), QStringLiteral("9.999.999.999.999,99"));
        QCOMPARE(text(QStringLiteral("txtImpSumaFob")), QStringLiteral("37.777.777.777.777,74"));
        grab(w.get(), QStringLiteral("frmOpAnual969-sums-import"));
        clickRow(grid(), 6);
        QCOMPARE(frameShown(), QStringLiteral("fraExportacion"));
        QCOMPARE(text(QStringLiteral("txtExpSumaFob")), QStringLiteral("1.234.567.890.123,45"));
        // Only the type's frame is shown, disabled, while browsing.
        QVERIFY(!child<QWidget>(w.get(), QStringLiteral("fraExportacion"))->isEnabled());
        QVERIFY(!child<QComboBox>(w.get(), QStringLiteral("cboTipoOperacion"))->isEnabled());
    }

    // IDs run on across months and subjects of the year: with ID 7 already used in March by
    // subject 4, a new June row for subject 1 gets 8, and subject 2's next row gets 9.
    void numbersContinueAcrossMonthsAndSubjects()
    {
        store->addOperation(opKey(2009, 3), 4, 7, 3);  // another month and subject of 2009
        open();
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Servicios recibidos"));
        fillGeneral(QStringLiteral("01062009"), QStringLiteral("1"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(errors(), QStringList());
        QCOMPARE(stored(QStringLiteral("MES = 6 and COD_sociedad = 1 and ID = 8")), 1);
        // The next subject continues from there.
        w.reset();
        OperationsStore::select(opKey(2009, 6), 2);
        open();
        // Subject 2 has no June rows, yet its new row continues from 8.
        QCOMPARE(grid()->model()->rowCount(), 0);
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Servicios recibidos"));
        fillGeneral(QStringLiteral("01062009"), QStringLiteral("1"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(stored(QStringLiteral("COD_sociedad = 2 and ID = 9")), 1);
    }

    // Modificar on a seeded row keeps the type combo locked, enables the frame with the row's
    // values, and rewrites the same ID.
    void modificarRewritesTheOperationShown()
    {
        store->addOperation(opKey(2009, 6), 1, 5, 3, QStringLiteral("10"));
        open();
        QVERIFY(click(w.get(), QStringLiteral("cmdModificar")));
        QVERIFY(w->mode() == EditMode::Modify);
        QVERIFY(!child<QComboBox>(w.get(), QStringLiteral("cboTipoOperacion"))->isEnabled());
        QVERIFY(child<QWidget>(w.get(), QStringLiteral("fraGeneral"))->isEnabled());
        QCOMPARE(text(QStringLiteral("txtGenSujetoEmisor")), QStringLiteral("EMISOR 5"));
        type(QStringLiteral("txtGenMonto"), QStringLiteral("12,34"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(errors(), QStringList());
        // 12,34 is stored as scaled 123400, and the count stays 1, so the row was rewritten in
        // place rather than added.
        QCOMPARE(
            stored(QStringLiteral("ID = 5 and Monto_FOB_Total = ?"), {QVariant::fromValue(Money::fromScaled(123400))}),
            1);
        QCOMPARE(stored(), 1);
        QCOMPARE(text(QStringLiteral("txtGenSumaMonto")), QStringLiteral("12,34"));
    }

    // Seeds two rows of the open return and subject, plus three of another month, kind and
    // subject; Eliminar asks first and removes only the current row.
    void eliminarRemovesExactlyTheCurrentOperation()
    {
        const DeclarationKey k = opKey(2009, 6);
        store->addOperation(k, 1, 1, 3);
        store->addOperation(k, 1, 2, 3);
        store->addOperation(opKey(2009, 5), 1, 1, 3);
        store->addOperation(opKey(2009, 6, 2), 1, 1, 3);
        store->addOperation(k, 2, 1, 3);
        open();
        // No: nothing happens.
        sink->queueAnswer(false);
        // The queued No answers the confirmation, so the count stays 5, and the question is
        // checked for text, title, icon and buttons.
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        QCOMPARE(stored(), 5);
        const ShownMessage *asked = sink->last();
        QVERIFY(asked);
        QCOMPARE(asked->text, QStringLiteral("Desea eliminar en forma completa la operación actual?"));
        QCOMPARE(asked->title, QStringLiteral("Confirmar!"));
        QVERIFY(asked->icon == BoxIcon::Question);
        QVERIFY(asked->buttons == BoxButtons::YesNo);
        sink->queueAnswer(true);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        // The current row was ID 1 of the open return; after it goes, ID 2 becomes the one shown.
        QCOMPARE(stored(), 4);
        QCOMPARE(stored(QStringLiteral("MES = 6 and DJ = 1 and COD_sociedad = 1 and ID = 1")), 0);
        QCOMPARE(grid()->model()->rowCount(), 1);
        QCOMPARE(text(QStringLiteral("txtGenSujetoEmisor")), QStringLiteral("EMISOR 2"));
        sink->queueAnswer(true);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        QCOMPARE(stored(), 3);
        // Deleting the last row hides every frame and brings back the buttons of the empty editor.
        QCOMPARE(frameShown(), QString());
        // With the delete buttons hidden, both commands are then called directly; their messages
        // differ only in the case of "Operaciones".
        QCOMPARE(visibleButtons(), (QStringList{"cmdAgregar", "cmdImportar", "cmdSalir"}));
        // The command with nothing to delete says so.
        w->Eliminar();
        QCOMPARE(sink->last()->text, QStringLiteral("No hay Operaciones para eliminar!"));
        QVERIFY(sink->last()->kind == MessageKind::Informacion);
        w->EliminarTodos();
        QCOMPARE(sink->last()->text, QStringLiteral("No hay operaciones para eliminar!"));
    }

    // EliminarTodos clears the three rows of the open return and subject and keeps the rows of the
    // other subject, of July and of kind 3.
    void eliminarTodosLeavesOtherSubjectsAndReturns()
    {
        const DeclarationKey k = opKey(2009, 6);
        for (int id = 1; id <= 3; ++id)
            store->addOperation(k, 1, id, id == 1 ? 1 : 3);
        store->addOperation(k, 2, 4, 1);
        store->addOperation(opKey(2009, 7), 1, 5, 1);
        store->addOperation(opKey(2009, 6, 3), 1, 6, 1);
        open();
        sink->queueAnswer(true);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminarTodos")));
        QCOMPARE(sink->last()->text, QStringLiteral("Desea eliminar todas las Operaciones ingresadas?"));
        QCOMPARE(sink->last()->title, QStringLiteral("Confirmar!"));
        QCOMPARE(stored(QStringLiteral("MES = 6 and DJ = 1 and COD_sociedad = 1")), 0);
        QCOMPARE(stored(), 3);
        QCOMPARE(grid()->model()->rowCount(), 0);
        QCOMPARE(frameShown(), QString());
    }

    // The heading lookup runs as characters are typed, in both the import and the export frames.
    void theHeadingLookupFillsAndClearsTheDescription()
    {
        open();
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Importación de bienes"));
        type(QStringLiteral("txtImpPartida"), kPartida);
        QCOMPARE(description(QStringLiteral("txtImpDescripcionPartida")), kDescripcionPartida);
        // Two characters leave the description as it was; an unknown heading clears it.
        type(QStringLiteral("txtImpPartida"), QStringLiteral("01"));
        // "01", two characters, leaves the previous description in place.
        QCOMPARE(description(QStringLiteral("txtImpDescripcionPartida")), kDescripcionPartida);
        type(QStringLiteral("txtImpPartida"), QStringLiteral("0101.21.99"));
        // "0101.21.99" is not found, so the description is emptied.
        QCOMPARE(description(QStringLiteral("txtImpDescripcionPartida")), QString());
        // Only digits, letters and points can be typed.
        type(QStringLiteral("txtImpPartida"), QStringLiteral("9506 91-00"));
        // The space and the dash are refused as they are typed, so "9506 91-00" arrives as
        // "95069100".
        QCOMPARE(text(QStringLiteral("txtImpPartida")), QStringLiteral("95069100"));
        type(QStringLiteral("txtImpPartida"), QStringLiteral("9506.91.00"));
        QCOMPARE(description(QStringLiteral("txtImpDescripcionPartida")),
                 QStringLiteral("Artículos y material para cultura física, gimnasia o atletismo"));
        // An unknown heading keeps the focus in the export frame's heading.
        QVERIFY(click(w.get(), QStringLiteral("cmdCancelar")));
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        choose(w.get(), QStringLiteral("cboTipoOperacion"), QStringLiteral("Exportación de bienes"));
        // The export frame uses the same lookup and shows the same description for this heading.
        type(QStringLiteral("txtExpPartida"), QStringLiteral("0101.21.00"));
        QCOMPARE(description(QStringLiteral("txtExpDescripcionPartida")), kDescripcionPartida);
        type(QStringLiteral("txtExpPartida"), QStringLiteral("123"));
        QCOMPARE(description(QStringLiteral("txtExpDescripcionPartida")), QString());
        // An unknown heading keeps the focus on the heading and raises no error message.
        QCOMPARE(focused(), child<QWidget>(w.get(), QStringLiteral("txtExpPartida")));
        QCOMPARE(errors(), QStringList());
    }

    // Aceptar with no type chosen is refused with this message, the focus goes to the type combo,
    // the mode stays Add, and nothing is stored.
    void aceptarWithoutATypeIsRefused()
    {
        open();
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(errors(), QStringList{QStringLiteral(
                               "Se ha producido el Error N° 381 - Índice de matriz de propiedades no válido")});
        QCOMPARE(focused(), child<QWidget>(w.get(), QStringLiteral("cboTipoOperacion")));
        QVERIFY(w->mode() == EditMode::Add);
        QCOMPARE(stored(), 0);
    }

    void escapeCancelsAnEntryAndThenLeaves()
    {
        open();
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(w->mode() == EditMode::Browse);
        QVERIFY(w->isVisible());
        // An add that ended without saving still offers the import into the empty list.
        QCOMPARE(visibleButtons(), (QStringList{"cmdAgregar", "cmdImportar", "cmdSalir"}));
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        // The first Escape cancels the entry; the second closes the window, and leaving this way
        // reports Accepted, not Rejected.
        QCOMPARE(w->result(), int(QDialog::Accepted));
    }

    // With no import editor registered, the button shows no message. Once a lambda is registered
    // that records its owner and adds one type-2 row of 3, clicking passes this editor as the
    // owner and reloads the grid afterwards.
    void importarExportarOpensTheImportWindowAndRefreshes()
    {
        open();
        // Until the import window is registered the button does nothing.
        DeclarationSections::clear();
        QVERIFY(click(w.get(), QStringLiteral("cmdImportar")));
        QCOMPARE(sink->shown.size(), size_t(0));
        QWidget *opener = nullptr;
        DeclarationSections::registerEditor(DeclarationSections::FormatosImportacion, [&](QWidget *owner) {
            opener = owner;
            store->addOperation(opKey(2009, 6), 1, 1, 2, QStringLiteral("3"));
        });
        QVERIFY(click(w.get(), QStringLiteral("cmdImportar")));
        QCOMPARE(opener, static_cast<QWidget *>(w.get()));
        // After the import window returns, the grid shows the new row in the export frame, with
        // the sum "3,00".
        QCOMPARE(grid()->model()->rowCount(), 1);
        QCOMPARE(frameShown(), QStringLiteral("fraExportacion"));
        QCOMPARE(text(QStringLiteral("txtExpSumaFob")), QStringLiteral("3,00"));
    }

    // Opening Operaciones through DeclarationSections shows this editor as the active modal
    // widget. A zero-delay timer fires inside its event loop, records that it saw the editor, and
    // closes it with Salir so that open() returns.
    void theSubjectsEditorOpensItModally()
    {
        QVERIFY(DeclarationSections::hasEditor(DeclarationSections::Operaciones));
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<frmOpAnual969 *>(QApplication::activeModalWidget());
            seen = editor != nullptr;
            if (editor)
                editor->Salir();
        });
        QWidget owner;
        QVERIFY(DeclarationSections::open(DeclarationSections::Operaciones, &owner));
        QVERIFY(seen);
    }
};

QVRS_WINDOW_TEST_MAIN(TestFrmOpAnual969)
#include "tst_frmopanual969.moc"
