// The register of declarations driven through its window, as a user does.
#include "WindowTest.h"
#include "tst_frmddjj_support.h"

#include "declarations/ui/Sections.h"
#include "platform/Help.h"
#include "store/Session.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QtTest>

using namespace qvrs;
using namespace qvrs::test;

namespace {
}

// Each slot builds a new world and clears the registered section editors before and after the
// test, so an editor or print window registered by one test never reaches another.
class TestFrmDDJJ : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WindowWorld> world;

    // Sets the kind in the session before opening, then runs pending events so the register has
    // loaded. Called again with another kind it reloads the same register, which
    // agregarKeepsTheBoxesOfTheRowShown relies on.
    frmDDJJ *open(int dj)
    {
        session().dj = qint16(dj);
        frmDDJJ *w = frmDDJJ::Open();
        QApplication::processEvents();
        return w;
    }

    // Agregar, the fields as given, Aceptar.
    void add(frmDDJJ *w, const QString &year, const QString &month, const QString &sequence, bool irregular = false,
             bool sinMov = false, bool type = true)
    {
        QVERIFY(click(w, QStringLiteral("cmdAgregar")));
        typeInto(w, QStringLiteral("txtPeriodo"), year);
        if (!month.isEmpty())
            choose(w, QStringLiteral("cboMes"), month);
        if (!sequence.isEmpty())
            choose(w, QStringLiteral("cboSecuencia"), sequence);
        if (type)
            choose(w, QStringLiteral("cbotipodj"), QStringLiteral("MENSUAL"));
        child<QCheckBox>(w, QStringLiteral("ChkPeriodoIrreg"))->setChecked(irregular);
        child<QCheckBox>(w, QStringLiteral("ChkSinMov"))->setChecked(sinMov);
        QVERIFY(click(w, QStringLiteral("cmdAceptar")));
    }

    // One line per grid row, made of the first three cells, for example "2005/4 Original".
    QStringList gridTexts(frmDDJJ *w)
    {
        auto *g = child<QTableView>(w, QStringLiteral("GrillaDJ"));
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << cellText(g, r, 0) + u'/' + cellText(g, r, 1) + u' ' + cellText(g, r, 2);
        return out;
    }

    // Error messages not flagged custom, in the order shown; reports shown as Informacion are not
    // included.
    QStringList errors()
    {
        QStringList out;
        for (const ShownMessage &m : world->sink.shown)
            if (m.kind == MessageKind::Error && !m.custom)
                out << m.text;
        return out;
    }

    // The where fragment is pasted into the SQL and its values are bound from p. HORA is also read
    // as text as horaText. Ordering by key with irregular last puts a month's regular row before
    // its irregular one.
    Rows ddjj(const QString &where = QStringLiteral("1 = 1"), const Params &p = {})
    {
        return world->store.own().query(QStringLiteral("select *, cast(HORA as text) as horaText from DDJJ where ")
                                            + where + QStringLiteral(" order by periodo, mes, secuencia, irregular"),
                                        p);
    }

private slots:
    void init()
    {
        world = std::make_unique<WindowWorld>();
        DeclarationSections::clear();
    }
    void cleanup()
    {
        world.reset();
        DeclarationSections::clear();
    }

    // For each kind: the window title, the help topic, and whether the "Sin Movimientos" box is
    // shown. Kind 3 hides that box.
    void captionsAndHelpTopicsFollowTheKind_data()
    {
        QTest::addColumn<int>("dj");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("topic");
        QTest::addColumn<bool>("sinMovShown");
        QTest::newRow("1") << 1 << QStringLiteral("Datos de la Declaración Jurada - Artículo N° 8 Inciso a") << 50
                           << true;
        QTest::newRow("2") << 2 << QStringLiteral("Datos de la Declaración Jurada - Artículo N° 8 Inciso b y c") << 54
                           << true;
        QTest::newRow("3") << 3 << QStringLiteral("Datos de la Declaración Jurada - Artículo N° 14") << 59 << false;
    }
    void captionsAndHelpTopicsFollowTheKind()
    {
        QFETCH(int, dj);
        QFETCH(QString, caption);
        QFETCH(int, topic);
        QFETCH(bool, sinMovShown);
        frmDDJJ *w = open(dj);
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(Help::windowTopic(w), topic);
        QCOMPARE(visible(w, QStringLiteral("ChkSinMov")), sinMovShown);
        // An empty register offers only Agregar and Salir.
        QVERIFY(visible(w, QStringLiteral("cmdAgregar")));
        QVERIFY(visible(w, QStringLiteral("cmdSalir")));
        for (const char *hidden : {"cmdEliminar", "cmdCopiar", "cmdGenerar", "cmdAceptar", "cmdCancelar"})
            QVERIFY2(!visible(w, QLatin1String(hidden)), hidden);
        QCOMPARE(child<QPushButton>(w, QStringLiteral("cmdCopiar"))->toolTip(), QStringLiteral("Copiar DDJJ"));
        QCOMPARE(child<QPushButton>(w, QStringLiteral("cmdGenerar"))->toolTip(),
                 QStringLiteral("Generar CD/ Disquete / Archivo"));
        QVERIFY(child<QPushButton>(w, QStringLiteral("cmdAgregar"))->text().isEmpty());
        QVERIFY(!child<QTreeWidget>(w, QStringLiteral("tvwDatos"))->isEnabled());
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        QVERIFY(sub);
        // The subwindow has no close button, so the register is left only through its own
        // controls, such as Escape while browsing.
        QVERIFY(!(sub->windowFlags() & Qt::WindowCloseButtonHint));
        grab(world->mdi.get(), QStringLiteral("frmDDJJ-empty-kind%1").arg(dj));
    }

    // A kind 1 register takes an original and then rectificativas only in order. A refused add
    // stays in edit mode with Compactar disabled, and Cancelar turns it back on. A second original
    // of the same key is refused, and the focus goes to the year box.
    void originalThenRectificativasFollowTheCorrelativeRule()
    {
        frmDDJJ *w = open(1);
        add(w, QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("Original"));
        QCOMPARE(errors(), QStringList());
        QCOMPARE(gridTexts(w), QStringList{QStringLiteral("2005/4 Original")});
        QVERIFY(world->mdi->headerLine().contains(kCuit));
        QVERIFY(world->mdi->actionCompactar()->isEnabled());

        // Rectificativa 2 needs rectificativa 1: the window stays in edit mode.
        add(w, QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("Rectificativa 2"));
        QCOMPARE(errors(), QStringList{QStringLiteral("La secuencia debe ser correlativa")});
        QVERIFY(visible(w, QStringLiteral("cmdAceptar")));
        QVERIFY(!world->mdi->actionCompactar()->isEnabled());
        // After the correlative error the focus goes to the sequence box so it can be corrected.
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, QStringLiteral("cboSecuencia")));
        QVERIFY(click(w, QStringLiteral("cmdCancelar")));
        QVERIFY(world->mdi->actionCompactar()->isEnabled());

        add(w, QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("Rectificativa 1"));
        add(w, QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("Rectificativa 2"));
        // Still only the one earlier error, so rectificativas 1 and 2 were both accepted.
        QCOMPARE(errors().size(), 1);
        QCOMPARE(gridTexts(w), (QStringList{QStringLiteral("2005/4 Original"), QStringLiteral("2005/4 Rectificativa 1"),
                                            QStringLiteral("2005/4 Rectificativa 2")}));
        // The new declaration is the current row and the session's key.
        QCOMPARE(child<QTableView>(w, QStringLiteral("GrillaDJ"))->currentIndex().row(), 2);
        QCOMPARE(int(session().secuencia), 2);
        QCOMPARE(child<QComboBox>(w, QStringLiteral("cboSecuencia"))->currentText(), QStringLiteral("Rectificativa 2"));
        QVERIFY(visible(w, QStringLiteral("cmdEliminar")));

        // A second original of the same key.
        add(w, QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("Original"));
        QCOMPARE(errors().last(), QStringLiteral("Esa declaración jurada ya existe"));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, QStringLiteral("txtPeriodo")));
        QVERIFY(click(w, QStringLiteral("cmdCancelar")));

        const Rows rows = ddjj();
        QCOMPARE(int(rows.size()), 3);
        // The original takes the host's main activity, each rectificativa the previous one's.
        for (const Row &r : rows) {
            QCOMPARE(r[QStringLiteral("ACTIVIDAD")].toDouble(), 511100.0);
            // The closing month 6 is the value cboMesCierre offers when adding starts, as
            // escapeCancelsWhileAddingAndLeavesOtherwise checks.
            QCOMPARE(r[QStringLiteral("MESCIERRE")].toInt(), 6);
            QCOMPARE(r[QStringLiteral("TIPO_DJ")].toInt(), 1);
            QVERIFY(r[QStringLiteral("horaText")].toString().startsWith(QStringLiteral("1899-12-30 ")));
            QCOMPARE(r[QStringLiteral("SinMovim")].toBool(), false);
        }
        grab(world->mdi.get(), QStringLiteral("frmDDJJ-three-rows"));
    }

    // In kind 2 a regular and an irregular original of the same month can both be stored, told
    // apart by IRREGULAR. The sequence rule is kept separately for each flag.
    void regularAndIrregularOfTheSameMonth()
    {
        frmDDJJ *w = open(2);
        add(w, QStringLiteral("2006"), QStringLiteral("3"), QStringLiteral("Original"));
        add(w, QStringLiteral("2006"), QStringLiteral("3"), QStringLiteral("Original"), /*irregular*/ true);
        QCOMPARE(errors(), QStringList());
        const Rows rows = ddjj();
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0][QStringLiteral("IRREGULAR")].toInt(), 0);
        QCOMPARE(rows[1][QStringLiteral("IRREGULAR")].toInt(), 1);
        QCOMPARE(rows[1][QStringLiteral("DJ")].toInt(), 2);
        QVERIFY(child<QCheckBox>(w, QStringLiteral("ChkPeriodoIrreg"))->isChecked());
        QCOMPARE(int(session().irregular), 1);
        // Rectificativa 1 of the irregular one only needs the irregular original.
        add(w, QStringLiteral("2006"), QStringLiteral("3"), QStringLiteral("Rectificativa 1"), true);
        QCOMPARE(errors(), QStringList());
        // Refused: the only rectificativa 1 here is the irregular one, so the regular side still
        // lacks its rectificativa 1.
        add(w, QStringLiteral("2006"), QStringLiteral("3"), QStringLiteral("Rectificativa 2"), false);
        QCOMPARE(errors(), QStringList{QStringLiteral("La secuencia debe ser correlativa")});
    }

    // Agregar keeps the current row's irregular and "Sin Movimientos" ticks. A rectificativa added
    // without touching them stores IRREGULAR 1 and SinMovim true.
    void agregarKeepsTheBoxesOfTheRowShown()
    {
        world->store.addDeclaration(kCuit, 2006, 3, 0, 1, /*irregular*/ 1, 0, /*sinMovim*/ true);
        frmDDJJ *w = open(1);
        auto *irregular = child<QCheckBox>(w, QStringLiteral("ChkPeriodoIrreg"));
        auto *sinMov = child<QCheckBox>(w, QStringLiteral("ChkSinMov"));
        QVERIFY(click(w, QStringLiteral("cmdAgregar")));
        QVERIFY(irregular->isChecked());
        QVERIFY(sinMov->isChecked());
        // The rectificativa of the irregular original needs no tick of its own.
        typeInto(w, QStringLiteral("txtPeriodo"), QStringLiteral("2006"));
        choose(w, QStringLiteral("cboMes"), QStringLiteral("3"));
        choose(w, QStringLiteral("cboSecuencia"), QStringLiteral("Rectificativa 1"));
        choose(w, QStringLiteral("cbotipodj"), QStringLiteral("MENSUAL"));
        QVERIFY(click(w, QStringLiteral("cmdAceptar")));
        QCOMPARE(errors(), QStringList());
        const Rows rows = ddjj(QStringLiteral("secuencia = 1"));
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0][QStringLiteral("IRREGULAR")].toInt(), 1);
        QVERIFY(rows[0][QStringLiteral("SinMovim")].toBool());

        // Another kind loads with both boxes clear, the hidden "Sin Movimientos" of kind 3 included.
        open(3);
        QVERIFY(click(w, QStringLiteral("cmdAgregar")));
        QVERIFY(!irregular->isChecked());
        QVERIFY(!sinMov->isChecked());
    }

    void missingMonthOrTypeIsReportedAndNothingIsStored()
    {
        frmDDJJ *w = open(1);
        add(w, QStringLiteral("2005"), QString(), QStringLiteral("Rectificativa 1"));
        // A refused add leaves edit mode, where Agregar is hidden, so Cancelar is needed before
        // the next add can click it.
        QVERIFY(click(w, QStringLiteral("cmdCancelar")));
        add(w, QStringLiteral("2005"), QString(), QStringLiteral("Original"));
        QVERIFY(click(w, QStringLiteral("cmdCancelar")));
        add(w, QStringLiteral("2005"), QStringLiteral("5"), QStringLiteral("Original"), false, false, /*type*/ false);
        QStringList reports;
        // These failures come as Informacion reports carrying an error number, not as Error
        // messages. The two adds with no month give the same report, and the add with no type
        // gives another.
        for (const ShownMessage &m : world->sink.shown)
            if (m.kind == MessageKind::Informacion)
                reports << m.text;
        QCOMPARE(reports, (QStringList{QStringLiteral("Se ha producido el Error N°: 13 - No coinciden los tipos"),
                                       QStringLiteral("Se ha producido el Error N°: 13 - No coinciden los tipos"),
                                       QStringLiteral("Se ha producido el Error N°: 381 - Índice de matriz de "
                                                      "propiedades no válido")}));
        QVERIFY(ddjj().empty());
        QVERIFY(visible(w, QStringLiteral("cmdAceptar")));
    }

    // Empty fields are reported in order: first the fiscal year, then the sequence. The year check
    // accepts 2050 and refuses 1997 and 2051, each reported once, and Enter in the year box runs
    // Aceptar because Aceptar is the default button.
    void emptyYearAndSequenceAndAYearOutOfRange()
    {
        frmDDJJ *w = open(1);
        QVERIFY(click(w, QStringLiteral("cmdAgregar")));
        QVERIFY(click(w, QStringLiteral("cmdAceptar")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Debe ingresar el Período fiscal")});
        typeInto(w, QStringLiteral("txtPeriodo"), QStringLiteral("2005"));
        choose(w, QStringLiteral("cboMes"), QStringLiteral("1"));
        QVERIFY(click(w, QStringLiteral("cmdAceptar")));
        QCOMPARE(errors().last(), QStringLiteral("Debe seleccionar la secuencia"));
        // A year the box refuses is never stored, and is said once.
        choose(w, QStringLiteral("cboSecuencia"), QStringLiteral("Original"));
        choose(w, QStringLiteral("cbotipodj"), QStringLiteral("MENSUAL"));
        world->sink.clear();
        // After the clear, one error shows that the click's leave check and Aceptar do not both
        // report the bad year.
        typeInto(w, QStringLiteral("txtPeriodo"), QStringLiteral("1997"));
        QVERIFY(click(w, QStringLiteral("cmdAceptar")));
        QApplication::processEvents();
        QCOMPARE(errors(), QStringList{QStringLiteral("El año fiscal es inválido")});
        QVERIFY(ddjj().empty());
        // Enter in the box runs the default button, Aceptar, which says it too.
        world->sink.clear();
        typeInto(w, QStringLiteral("txtPeriodo"), QStringLiteral("2051"));
        QTest::keyClick(child<QWidget>(w, QStringLiteral("txtPeriodo")), Qt::Key_Return);
        QCOMPARE(errors(), QStringList{QStringLiteral("El año fiscal es inválido")});
        QVERIFY(ddjj().empty());
        typeInto(w, QStringLiteral("txtPeriodo"), QStringLiteral("2050"));
        QTest::keyClick(child<QWidget>(w, QStringLiteral("txtPeriodo")), Qt::Key_Return);
        QCOMPARE(int(ddjj().size()), 1);
    }

    // In agency mode Eliminar shows only on rows with sequence 4 or more, while Copiar shows on
    // every row. The rows are ordered by sequence, so clicking row n makes session().secuencia
    // equal n, 0 to 5.
    void agencyModeHidesEliminarBelowSequenceFour()
    {
        for (int seq = 0; seq <= 5; ++seq)
            world->store.addDeclaration(kCuit, 2007, 1, seq, 1);
        session().agencyMode = true;
        frmDDJJ *w = open(1);
        auto *grid = child<QTableView>(w, QStringLiteral("GrillaDJ"));
        QCOMPARE(grid->model()->rowCount(), 6);
        for (int row = 0; row < 6; ++row) {
            clickRow(grid, row);
            QCOMPARE(int(session().secuencia), row);
            QCOMPARE(visible(w, QStringLiteral("cmdEliminar")), row >= 4);
            QVERIFY(visible(w, QStringLiteral("cmdCopiar")));
        }
        grab(world->mdi.get(), QStringLiteral("frmDDJJ-agency-seq5"));
        // Outside agency mode Eliminar shows even for the original.
        session().agencyMode = false;
        clickRow(grid, 0);
        QVERIFY(visible(w, QStringLiteral("cmdEliminar")));
    }

    // A stored sequence the list lacks is still shown in the grid. The combo box has no selection
    // and shows the sequence as placeholder text, and Eliminar removes that row and its parts.
    void aRowWithASequenceTheListDoesNotHoldIsShownAndDeleted()
    {
        // Stored by an earlier copy that took sequence 10.
        world->store.addDeclaration(kCuit, 2007, 1, 10, 1);
        world->store.addParts(kCuit, 2007, 1, 10, 1);
        world->store.addDeclaration(kCuit, 2007, 1, 0, 1);
        frmDDJJ *w = open(1);
        auto *grid = child<QTableView>(w, QStringLiteral("GrillaDJ"));
        QCOMPARE(gridTexts(w),
                 (QStringList{QStringLiteral("2007/1 Original"), QStringLiteral("2007/1 Rectificativa 10")}));
        clickRow(grid, 1);
        QCOMPARE(int(session().secuencia), 10);
        auto *secuencia = child<QComboBox>(w, QStringLiteral("cboSecuencia"));
        QCOMPARE(secuencia->currentIndex(), -1);
        QCOMPARE(secuencia->placeholderText(), QStringLiteral("Rectificativa 10"));
        Params p;
        // GCadena returns a where clause and appends its bound values to p in the clause's order;
        // the fourth value is the sequence, here 10.
        QVERIFY(w->GCadena(&p).contains(QStringLiteral("secuencia = ?")));
        QCOMPARE(p.at(3).toInt(), 10);

        world->sink.queueAnswer(true);
        QVERIFY(click(w, QStringLiteral("cmdEliminar")));
        QCOMPARE(errors(), QStringList());
        QCOMPARE(int(ddjj(QStringLiteral("secuencia = 10")).size()), 0);
        for (const char *t : {"CUESTIONARIO", "SOCIEDADES_EXTRANJERAS", "FORMAS_VINCULACION", "Operaciones"})
            QCOMPARE(world->store.count(QLatin1String(t), kCuit, 2007, 1, 10, 1), 0);
        QCOMPARE(gridTexts(w), QStringList{QStringLiteral("2007/1 Original")});
        // After the row is gone, the current row is the original, so the placeholder is cleared
        // and the list shows it.
        QVERIFY(secuencia->placeholderText().isEmpty());
        QCOMPARE(secuencia->currentText(), QStringLiteral("Original"));
    }

    // Cancelar ignores a year the box would refuse, shows nothing and puts back the current row's
    // year. Leaving the box any other way does report that year.
    void cancelarWorksWhateverTheYearHolds()
    {
        world->store.addDeclaration(kCuit, 2010, 1, 0, 1);
        frmDDJJ *w = open(1);
        QVERIFY(click(w, QStringLiteral("cmdAgregar")));
        typeInto(w, QStringLiteral("txtPeriodo"), QStringLiteral("19"));
        QVERIFY(click(w, QStringLiteral("cmdCancelar")));
        QApplication::processEvents();
        QCOMPARE(errors(), QStringList());
        QVERIFY(visible(w, QStringLiteral("cmdAgregar")));
        QVERIFY(!visible(w, QStringLiteral("cmdAceptar")));
        QCOMPARE(child<ValidatedTextBox>(w, QStringLiteral("txtPeriodo"))->text(), QStringLiteral("2010"));
        // A year the box refuses is still refused when the focus goes elsewhere.
        QVERIFY(click(w, QStringLiteral("cmdAgregar")));
        typeInto(w, QStringLiteral("txtPeriodo"), QStringLiteral("19"));
        child<QWidget>(w, QStringLiteral("cboMes"))->setFocus();
        QApplication::processEvents();
        QCOMPARE(errors(), QStringList{QStringLiteral("El año fiscal es inválido")});
    }

    // Two declarations share the key and differ only in kind, both with parts, so the tree shows
    // both sections as filled. Declining the confirmation keeps both rows. Accepting deletes kind
    // 1 and all its parts, leaves kind 2's, and empties the window, as kind 1 then has no rows.
    void deletingTheLastDeclarationEmptiesTheWindow()
    {
        world->store.addDeclaration(kCuit, 2008, 2, 0, 1);
        world->store.addParts(kCuit, 2008, 2, 0, 1);
        world->store.addDeclaration(kCuit, 2008, 2, 0, 2);  // another kind stays
        world->store.addParts(kCuit, 2008, 2, 0, 2);
        frmDDJJ *w = open(1);
        QCOMPARE(pictures(child<QTreeWidget>(w, QStringLiteral("tvwDatos"))),
                 (QStringList{QStringLiteral("op1=lleno"), QStringLiteral("op2=lleno")}));

        world->sink.queueAnswer(false);
        QVERIFY(click(w, QStringLiteral("cmdEliminar")));
        QCOMPARE(world->sink.last()->text, QStringLiteral("Desea eliminar la DDJJ actual?"));
        QCOMPARE(world->sink.last()->title, QStringLiteral("Confirmar!!"));
        QCOMPARE(int(ddjj().size()), 2);

        world->sink.queueAnswer(true);
        QVERIFY(click(w, QStringLiteral("cmdEliminar")));
        QCOMPARE(int(ddjj().size()), 1);
        for (const char *t : {"CUESTIONARIO", "SOCIEDADES_EXTRANJERAS", "FORMAS_VINCULACION", "Operaciones"}) {
            QCOMPARE(world->store.count(QLatin1String(t), kCuit, 2008, 2, 0, 1), 0);
            QVERIFY(world->store.count(QLatin1String(t), kCuit, 2008, 2, 0, 2) > 0);
        }
        QCOMPARE(child<QTableView>(w, QStringLiteral("GrillaDJ"))->model()->rowCount(), 0);
        QVERIFY(child<ValidatedTextBox>(w, QStringLiteral("txtPeriodo"))->text().isEmpty());
        QCOMPARE(child<QComboBox>(w, QStringLiteral("cboMes"))->currentIndex(), -1);
        QCOMPARE(child<QTreeWidget>(w, QStringLiteral("tvwDatos"))->topLevelItemCount(), 0);
        for (const char *hidden : {"cmdEliminar", "cmdCopiar", "cmdGenerar", "cmdAceptar", "cmdCancelar"})
            QVERIFY2(!visible(w, QLatin1String(hidden)), hidden);
        QVERIFY(visible(w, QStringLiteral("cmdAgregar")));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        grab(world->mdi.get(), QStringLiteral("frmDDJJ-after-delete"));
    }

    void failingDeletionKeepsEverything()
    {
        world->store.addDeclaration(kCuit, 2008, 2, 0, 1);
        world->store.addParts(kCuit, 2008, 2, 0, 1);
        // A temporary trigger makes every delete on Operaciones abort.
        world->store.own().execute(QStringLiteral("create temp trigger refuse before delete on main.Operaciones "
                                                  "begin select raise(abort, 'forced failure'); end"));
        frmDDJJ *w = open(1);
        world->sink.queueAnswer(true);
        QVERIFY(click(w, QStringLiteral("cmdEliminar")));
        QVERIFY(world->sink.last()->text.startsWith(QStringLiteral("Se ha producido el Error N°: ")));
        // The declaration and its two SOCIEDADES_EXTRANJERAS rows remain, so the other tables'
        // deletes were undone as well, and the window stays browsing on that row.
        QCOMPARE(int(ddjj().size()), 1);
        QCOMPARE(world->store.count(QStringLiteral("SOCIEDADES_EXTRANJERAS"), kCuit, 2008, 2, 0, 1), 2);
        QVERIFY(visible(w, QStringLiteral("cmdEliminar")));
        QVERIFY(!visible(w, QStringLiteral("cmdAceptar")));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A declaration marked "Sin Movimientos" disables the section tree. Moving to a row without
    // the mark turns the tree back on, so the tree's state follows the current row.
    void sinMovimientosDisablesTheTree()
    {
        frmDDJJ *w = open(1);
        add(w, QStringLiteral("2009"), QStringLiteral("6"), QStringLiteral("Original"), false, /*sinMov*/ true);
        QCOMPARE(errors(), QStringList());
        QVERIFY(ddjj()[0][QStringLiteral("SinMovim")].toBool());
        auto *tree = child<QTreeWidget>(w, QStringLiteral("tvwDatos"));
        QVERIFY(!tree->isEnabled());
        QVERIFY(child<QCheckBox>(w, QStringLiteral("ChkSinMov"))->isChecked());
        grab(world->mdi.get(), QStringLiteral("frmDDJJ-sin-movimientos"));

        add(w, QStringLiteral("2009"), QStringLiteral("7"), QStringLiteral("Original"));
        QVERIFY(tree->isEnabled());
        QCOMPARE(pictures(tree), (QStringList{QStringLiteral("op1=vacio"), QStringLiteral("op2=vacio")}));
        clickRow(child<QTableView>(w, QStringLiteral("GrillaDJ")), 0);
        QVERIFY(!tree->isEnabled());
        clickRow(child<QTableView>(w, QStringLiteral("GrillaDJ")), 1);
        QVERIFY(tree->isEnabled());
    }

    // The root node DIO opens nothing. Each section node calls the editor registered for it with
    // the register as owner, and after the editor returns its picture is redrawn from the stored
    // rows.
    void treeNodesOpenTheRegisteredEditorsAndShowTheirPictures()
    {
        world->store.addDeclaration(kCuit, 2010, 1, 0, 1);
        frmDDJJ *w = open(1);
        auto *tree = child<QTreeWidget>(w, QStringLiteral("tvwDatos"));
        QCOMPARE(nodeKey(tree->topLevelItem(0)), QStringLiteral("DIO"));
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Declaraciones Juradas"));
        QCOMPARE(nodePicture(tree->topLevelItem(0)), QStringLiteral("declaracion"));
        QCOMPARE(pictures(tree), (QStringList{QStringLiteral("op1=vacio"), QStringLiteral("op2=vacio")}));

        // No editor yet: a click does nothing visible.
        clickNode(tree, QStringLiteral("op1"));
        QVERIFY(world->sink.shown.empty());

        QStringList opened;
        DeclarationSections::registerEditor(DeclarationSections::Cuestionario, [&](QWidget *owner) {
            QCOMPARE(owner, static_cast<QWidget *>(w));
            opened << QStringLiteral("op1");
            Params p;
            // The clause from GCadena picks out the current declaration, so the inserted
            // CUESTIONARIO row takes that declaration's key.
            const QString c = w->GCadena(&p);
            Params values = p;
            world->store.own().execute(QStringLiteral("insert into CUESTIONARIO (CUIT, PERIODO, MES, SECUENCIA, DJ, "
                                                      "TIPO_DJ, IRREGULAR) select CUIT, PERIODO, MES, SECUENCIA, DJ, "
                                                      "TIPO_DJ, IRREGULAR from DDJJ where ")
                                           + c,
                                       values);
        });
        DeclarationSections::registerEditor(DeclarationSections::SujetosExterior,
                                            [&](QWidget *) { opened << QStringLiteral("op2"); });
        clickNode(tree, QStringLiteral("op1"));
        clickNode(tree, QStringLiteral("op2"));
        clickNode(tree, QStringLiteral("DIO"));
        QCOMPARE(opened, (QStringList{QStringLiteral("op1"), QStringLiteral("op2")}));
        QCOMPARE(pictures(tree), (QStringList{QStringLiteral("op1=lleno"), QStringLiteral("op2=vacio")}));
        QCOMPARE(nodeKey(tree->currentItem()), QStringLiteral("DIO"));
        grab(world->mdi.get(), QStringLiteral("frmDDJJ-tree"));

        // Rows written behind the register's back show once the row is clicked again.
        world->store.own().execute(QStringLiteral("delete from CUESTIONARIO"));
        world->store.addParts(kCuit, 2010, 1, 0, 1);
        clickRow(child<QTableView>(w, QStringLiteral("GrillaDJ")), 0);
        QCOMPARE(pictures(tree), (QStringList{QStringLiteral("op1=lleno"), QStringLiteral("op2=lleno")}));
    }

    // Escape while adding acts as Cancelar: it restores the current row's year, keeps the register
    // open and makes Agregar the default button again. Escape while browsing closes the register,
    // and once pending events have run instance() returns null.
    void escapeCancelsWhileAddingAndLeavesOtherwise()
    {
        world->store.addDeclaration(kCuit, 2010, 1, 0, 1);
        frmDDJJ *w = open(1);
        QVERIFY(click(w, QStringLiteral("cmdAgregar")));
        QVERIFY(child<ValidatedTextBox>(w, QStringLiteral("txtPeriodo"))->text().isEmpty());
        QCOMPARE(child<QComboBox>(w, QStringLiteral("cboMesCierre"))->currentText(), QStringLiteral("6"));
        QVERIFY(!child<QTableView>(w, QStringLiteral("GrillaDJ"))->isEnabled());
        QVERIFY(!child<QTreeWidget>(w, QStringLiteral("tvwDatos"))->isEnabled());
        QVERIFY(child<QPushButton>(w, QStringLiteral("cmdAceptar"))->isDefault());
        grab(world->mdi.get(), QStringLiteral("frmDDJJ-adding"));
        QTest::keyClick(child<QWidget>(w, QStringLiteral("txtPeriodo")), Qt::Key_Escape);
        QVERIFY(frmDDJJ::instance());
        QVERIFY(visible(w, QStringLiteral("cmdAgregar")));
        QCOMPARE(child<ValidatedTextBox>(w, QStringLiteral("txtPeriodo"))->text(), QStringLiteral("2010"));
        QVERIFY(child<QPushButton>(w, QStringLiteral("cmdAgregar"))->isDefault());
        QTest::keyClick(child<QWidget>(w, QStringLiteral("GrillaDJ")), Qt::Key_Escape);
        QApplication::processEvents();
        QCOMPARE(frmDDJJ::instance(), nullptr);
    }

    // The session CUIT contains an apostrophe, and other rows are stored under two different
    // CUITs, one of them also holding quotes. Listing, adding and deleting touch only the rows of
    // the session CUIT, and the rows of the other CUITs remain.
    void apostropheInTheCuitFindsItsOwnDeclarationsOnly()
    {
        world.reset();
        const QString odd = QStringLiteral("20-1234'678-6");
        world = std::make_unique<WindowWorld>(odd);
        world->store.addTaxpayer(kCuit, QStringLiteral("OTRA"), 88, 3, 100);
        world->store.addDeclaration(kCuit, 2005, 1, 0, 1);
        world->store.addDeclaration(QStringLiteral("x' or '1'='1"), 2005, 2, 0, 1);
        world->store.addDeclaration(odd, 2005, 3, 0, 1);
        frmDDJJ *w = open(1);
        QCOMPARE(gridTexts(w), QStringList{QStringLiteral("2005/3 Original")});
        QVERIFY(world->mdi->headerLine().contains(odd));
        add(w, QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("Rectificativa 1"));
        QCOMPARE(errors(), QStringList());
        QCOMPARE(int(ddjj(QStringLiteral("cuit = ?"), {odd}).size()), 2);
        world->sink.queueAnswer(true);
        QVERIFY(click(w, QStringLiteral("cmdEliminar")));
        QCOMPARE(int(ddjj(QStringLiteral("cuit = ?"), {odd}).size()), 1);
        // Three rows remain in all: kCuit's, the quoted CUIT's and the odd CUIT's original.
        QCOMPARE(int(ddjj().size()), 3);
    }

    // ImprimirFormulario with one file name copies 32 characters from offset 12 of the name into
    // the session's barcode text, sets print option 3 and opens the registered print window once.
    void imprimirFormularioSetsTheBarcodeTextAndPrintOption()
    {
        frmDDJJ *w = open(1);
        int shown = 0;
        DeclarationSections::setPrintWindow([&](QWidget *) { ++shown; });
        w->ImprimirFormulario({QStringLiteral("F2664.20123456786.20050400.0000.0001.B1F2664ABCDEFGH.zip")});
        QCOMPARE(session().barcodeText,
                 QStringLiteral("F2664.20123456786.20050400.0000.0001.B1F2664ABCDEFGH.zip").mid(12, 32));
        QCOMPARE(int(session().printOption), 3);
        QCOMPARE(shown, 1);
    }
};

QVRS_WINDOW_TEST_MAIN(TestFrmDDJJ)
#include "tst_frmddjj.moc"
