// The copy window, driven as a user does, over a register showing the origin.
#include "WindowTest.h"
#include "tst_frmddjj_support.h"

#include "declarations/ui/frmCopiarDDJJ.h"
#include "platform/Help.h"
#include "store/Session.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QtTest>

using namespace qvrs;
using namespace qvrs::test;

namespace {
const QString kConfirm = QStringLiteral("Este proceso puede demorar varios minutos,\rdependiendo de la información a "
                                        "copiar\ry las características de su equipo\r¿Desea Ud. copiar ahora?");
}

// Each slot builds a fresh WindowWorld in init and drops it in cleanup, so stored rows and shown
// messages never pass from one test to the next; most tests first open the register on a kind 1
// origin through openOrigin and then build the copy window over the MDI frame.
class TestFrmCopiarDDJJ : public QObject {
    Q_OBJECT

private:
    // Owns the database store, the message sink and the MDI frame for one test; init replaces it
    // and cleanup resets it.
    std::unique_ptr<WindowWorld> world;
    // The register opened by openOrigin; it is not owned here and is set back to null in cleanup
    // before the world is reset.
    frmDDJJ *reg = nullptr;

    // The register of kind 1 showing 2005/4 "Original" (with parts) as its current row.
    void openOrigin(bool irregular = false)
    {
        // The flag goes in as 1 or 0 both here and to addParts, so the parts carry the same key as
        // the declaration they belong to.
        world->store.addDeclaration(kCuit, 2005, 4, 0, 1, irregular ? 1 : 0, /*actividad*/ 900, false, /*mesCierre*/ 9);
        world->store.addParts(kCuit, 2005, 4, 0, 1, irregular ? 1 : 0);
        // The register takes its kind from the session when it opens, so this has to be set before
        // Open.
        session().dj = 1;
        reg = frmDDJJ::Open();
        // Shows the register made the stored row current and put its year in the session, which
        // the copy window then shows as the origin.
        QCOMPARE(int(session().periodo), 2005);
    }

    // Returns, in the order they were shown, the texts of the messages of one kind, skipping those
    // flagged custom; the confirmation question never ends up in the Error list, which
    // checksAndTheirMessages relies on.
    QStringList shownTexts(MessageKind kind)
    {
        QStringList out;
        for (const ShownMessage &m : world->sink.shown)
            if (m.kind == kind && !m.custom)
                out << m.text;
        return out;
    }

    // Counts the rows of the given table under the test CUIT and kind 1 for one key; with no table
    // given it counts declarations.
    qint64 rowsOf(int periodo, int mes, int secuencia, const QString &table = QStringLiteral("DDJJ"))
    {
        return world->store.count(table, kCuit, periodo, mes, secuencia, 1);
    }

    // Shown and settled: the focus is on the destination year, as after opening.
    void show(frmCopiarDDJJ &d)
    {
        // Waiting for exposure and then running pending events lets queued focus changes finish,
        // so later checks of focusWidget see the settled state.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QApplication::processEvents();
    }

    // The sequence is typed before the month, so moving the focus to cboMes is what leaves the
    // sequence box and runs its leave check. findText gives -1 for a month the list lacks: "4"
    // picks the item whose text is "4", " " picks the blank first item, and a null month leaves
    // nothing chosen.
    void fill(frmCopiarDDJJ &d, const QString &year, const QString &month, const QString &sequence)
    {
        typeInto(&d, QStringLiteral("txtDato(0)"), year);
        typeInto(&d, QStringLiteral("txtDato(2)"), sequence);
        auto *mes = child<QComboBox>(&d, QStringLiteral("cboMes"));
        mes->setFocus();
        mes->setCurrentIndex(month.isNull() ? -1 : mes->findText(month));
    }

private slots:
    // A fresh world per test, so rows and messages from an earlier test cannot affect the checks
    // that follow.
    void init() { world = std::make_unique<WindowWorld>(); }
    void cleanup()
    {
        // The pointer is cleared before the world goes, so nothing keeps pointing at the register
        // afterwards.
        reg = nullptr;
        world.reset();
    }

    // At opening the destination copies the origin's year and closing month, the closing month and
    // type boxes are locked to the origin's values, and month and sequence are left for the user
    // to choose.
    void openingShowsTheOriginAndADestinationToFill()
    {
        openOrigin();
        frmCopiarDDJJ d(DeclarationCriteria(), world->mdi.get());
        show(d);
        QCOMPARE(d.windowTitle(), QStringLiteral("Copiar Declaraciones Juradas"));
        QCOMPARE(Help::windowTopic(&d), 35);
        QVERIFY(d.isModal());
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblOrigenCuit"))->text(), kCuit);
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblOrigenPeriodo"))->text(), QStringLiteral("2005"));
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblOrigenSecuencia"))->text(), QStringLiteral("Original"));
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblOrigenMesCierre"))->text(), QStringLiteral("9"));
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblOrigenTipo"))->text(), QStringLiteral("MENSUAL"));
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblOrigenMes"))->text(), QStringLiteral("4"));
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblDestinoCuit"))->text(), kCuit);
        QCOMPARE(child<ValidatedTextBox>(&d, QStringLiteral("txtDato(0)"))->text(), QStringLiteral("2005"));
        auto *mesCierre = child<ValidatedTextBox>(&d, QStringLiteral("txtDato(1)"));
        QCOMPARE(mesCierre->text(), QStringLiteral("9"));
        // The destination's closing month cannot be edited; it always follows the origin's.
        QVERIFY(!mesCierre->isEnabled());
        QVERIFY(child<ValidatedTextBox>(&d, QStringLiteral("txtDato(2)"))->text().isEmpty());
        QCOMPARE(child<QComboBox>(&d, QStringLiteral("cboSecuencia"))->currentIndex(), -1);
        // Ten entries: 7 finds Rectificativa 7 and 10 is refused further down, so the entries
        // cover sequences 0 to 9.
        QCOMPARE(child<QComboBox>(&d, QStringLiteral("cboSecuencia"))->count(), 10);
        QCOMPARE(child<QComboBox>(&d, QStringLiteral("cboMes"))->currentIndex(), -1);
        // The month list starts with a blank item, which the "month blank" data row selects to get
        // the month error.
        QCOMPARE(child<QComboBox>(&d, QStringLiteral("cboMes"))->itemText(0), QStringLiteral(" "));
        QCOMPARE(child<QComboBox>(&d, QStringLiteral("cbotipodj"))->currentText(), QStringLiteral("MENSUAL"));
        QVERIFY(!child<QComboBox>(&d, QStringLiteral("cbotipodj"))->isEnabled());
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblEstado"))->text(),
                 QStringLiteral("Estado de la Copia: Inactivo"));
        QVERIFY(child<QPushButton>(&d, QStringLiteral("cmdCopiar"))->isDefault());
        QCOMPARE(child<QPushButton>(&d, QStringLiteral("cmdSalir"))->toolTip(), QStringLiteral("Salir"));
        // Opening leaves the focus on the destination year box, which show() waits for.
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(&d, QStringLiteral("txtDato(0)")));
        grab(&d, QStringLiteral("frmCopiarDDJJ-open"));
    }

    // Picking from cboSecuencia writes the matching number into txtDato(2); typing a number and
    // then leaving the box selects the matching entry. Example: "Rectificativa 2" gives "2", and a
    // typed "3" selects "Rectificativa 3".
    void sequenceFieldsMirrorEachOther()
    {
        openOrigin();
        frmCopiarDDJJ d(DeclarationCriteria(), world->mdi.get());
        show(d);
        auto *number = child<ValidatedTextBox>(&d, QStringLiteral("txtDato(2)"));
        auto *list = child<QComboBox>(&d, QStringLiteral("cboSecuencia"));
        choose(&d, QStringLiteral("cboSecuencia"), QStringLiteral("Rectificativa 2"));
        QCOMPARE(number->text(), QStringLiteral("2"));
        choose(&d, QStringLiteral("cboSecuencia"), QStringLiteral("Original"));
        QCOMPARE(number->text(), QStringLiteral("0"));

        typeInto(&d, QStringLiteral("txtDato(2)"), QStringLiteral("3"));
        // Moving the focus away is what starts the number-to-list sync; a valid digit shows no
        // message.
        list->setFocus();
        QCOMPARE(list->currentText(), QStringLiteral("Rectificativa 3"));
        QVERIFY(world->sink.shown.empty());

        // Outside agency mode 4 and above are refused, and the focus goes back.
        typeInto(&d, QStringLiteral("txtDato(2)"), QStringLiteral("4"));
        // Outside agency mode 3 is accepted and 4 is not: the error is shown once and the focus
        // goes back to the number box.
        list->setFocus();
        QApplication::processEvents();
        QCOMPARE(shownTexts(MessageKind::Error), QStringList{QStringLiteral("El número de secuencia no es válido")});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(number));
        // Copiar does not take it either: leaving the box says it once more, Copiar adds nothing
        // and asks nothing.
        QVERIFY(click(&d, QStringLiteral("cmdCopiar")));
        // Clicking Copiar takes the focus out of the box, so the leave check fires again. That
        // makes exactly two identical errors and two messages in total, so no confirmation
        // question was asked.
        QApplication::processEvents();
        QCOMPARE(shownTexts(MessageKind::Error), QStringList(2, QStringLiteral("El número de secuencia no es válido")));
        QCOMPARE(world->sink.shown.size(), size_t(2));

        // Clearing the number clears the list selection to -1 and shows no message.
        typeInto(&d, QStringLiteral("txtDato(2)"), QString());
        list->setFocus();
        QCOMPARE(list->currentIndex(), -1);

        // Agency mode raises the upper limit; clearing the sink makes the counts that follow start
        // from zero.
        session().agencyMode = true;
        world->sink.clear();
        typeInto(&d, QStringLiteral("txtDato(2)"), QStringLiteral("7"));
        list->setFocus();
        QCOMPARE(list->currentText(), QStringLiteral("Rectificativa 7"));
        QVERIFY(world->sink.shown.empty());
        // The sequence is one digit, in agency mode too.
        typeInto(&d, QStringLiteral("txtDato(2)"), QStringLiteral("10"));
        list->setFocus();
        QApplication::processEvents();
        QCOMPARE(shownTexts(MessageKind::Error), QStringList{QStringLiteral("El número de secuencia no es válido")});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(number));
    }

    // With agency mode on and 10 typed, the leave check in fill and the Copiar click may each
    // report the sequence error. The number of errors is therefore not fixed, but each one must be
    // that error, no success is reported and no stored declaration has a sequence above 9.
    void aSequenceAboveNineIsNeverADestination()
    {
        openOrigin();
        session().agencyMode = true;
        frmCopiarDDJJ d(DeclarationCriteria(), world->mdi.get());
        show(d);
        world->sink.clear();
        fill(d, QStringLiteral("2006"), QStringLiteral("4"), QStringLiteral("10"));
        QVERIFY(click(&d, QStringLiteral("cmdCopiar")));
        QApplication::processEvents();
        QVERIFY(!shownTexts(MessageKind::Error).isEmpty());
        for (const QString &m : shownTexts(MessageKind::Error))
            QCOMPARE(m, QStringLiteral("El número de secuencia no es válido"));
        QVERIFY(!world->sink.contains(QStringLiteral("La Copia ha finalizado con exito!")));
        // Searches every DDJJ row, not only the test CUIT, for a sequence above 9.
        QCOMPARE(world->store.own().scalar(QStringLiteral("select count(*) from DDJJ where secuencia > 9")).toInt(), 0);
    }

    void salirAndTheCloseBoxWorkWhateverTheFieldsHold()
    {
        openOrigin();
        // Runs twice on a new dialog each time, once closing through Salir and once through the
        // close box. In both cases the year "19", which the box refuses, must show nothing and
        // must still let the window hide.
        for (bool closeBox : {false, true}) {
            frmCopiarDDJJ d(DeclarationCriteria(), world->mdi.get());
            show(d);
            typeInto(&d, QStringLiteral("txtDato(0)"), QStringLiteral("19"));
            world->sink.clear();
            if (closeBox)
                d.close();
            else
                QVERIFY(click(&d, QStringLiteral("cmdSalir")));
            QApplication::processEvents();
            QVERIFY2(world->sink.shown.empty(), qPrintable(world->sink.texts_shown().join(u'|')));
            QVERIFY(!d.isVisible());
        }
    }

    // The selector is opened after the register, and the second Open brings the register's
    // subwindow to the front again, as the first QCOMPARE checks.
    void afterTheCopyTheRegisterStaysInFrontOfTheSelector()
    {
        openOrigin();
        frmSelDJ *selector = frmSelDJ::Open();
        frmDDJJ::Open();
        QApplication::processEvents();
        QMdiArea *area = world->mdi->mdiArea();
        auto *regSub = qobject_cast<QMdiSubWindow *>(reg->parentWidget());
        QCOMPARE(area->activeSubWindow(), regSub);
        // The register's Copiar click blocks inside the modal copy window, so this zero-delay
        // callback runs inside that loop: it makes the selector the active subwindow and then
        // presses Escape on the copy window.
        QTimer::singleShot(0, this, [&] {
            // While the copy window is up the register is disabled: a window
            // system gives the work area's focus to the selector meanwhile.
            area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(selector->parentWidget()));
            // If no copy window is the active modal widget, nothing is pressed.
            if (auto *d = qobject_cast<frmCopiarDDJJ *>(QApplication::activeModalWidget()))
                QTest::keyClick(d, Qt::Key_Escape);
        });
        QVERIFY(click(reg, QStringLiteral("cmdCopiar")));
        QApplication::processEvents();
        // Once the copy window closes, the register must be both the active subwindow and the last
        // in stacking order, so it is on top even though the selector was activated in between.
        QCOMPARE(area->activeSubWindow(), regSub);
        QCOMPARE(area->subWindowList(QMdiArea::StackingOrder).last(), regSub);
    }

    // Each row sets the destination year, month and sequence, and whether the session CUIT is
    // cleared; it expects one error only. "year empty" also leaves the month out yet gets only the
    // year error, so the year is checked first. "before origin" uses 2004, below the origin's
    // 2005. "same as origin" repeats the key 2005/4/0. "already there" hits the 2005/5 row added
    // in the test.
    void checksAndTheirMessages_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<bool>("noOrigin");
        QTest::addColumn<QString>("message");
        QTest::newRow("year empty") << QString() << QString() << QString() << false
                                    << QStringLiteral("Debe ingresar el periodo");
        QTest::newRow("month blank") << "2005"
                                     << " "
                                     << "1" << false << QStringLiteral("Debe ingresar el Mes de Destino");
        QTest::newRow("no month") << "2005" << QString() << "1" << false
                                  << QStringLiteral("Debe ingresar el Mes de Destino");
        QTest::newRow("before origin") << "2004"
                                       << "4"
                                       << "1" << false
                                       << QStringLiteral("El Período Destino no puede ser inferior al de Origen!.");
        QTest::newRow("after 2050") << "2051"
                                    << "4"
                                    << "1" << false << QStringLiteral("El período ingresado no es correcto");
        QTest::newRow("no origin") << "2006"
                                   << "4"
                                   << "1" << true << QStringLiteral("No hay ninguna Declaración Jurada seleccionada");
        QTest::newRow("no sequence") << "2006"
                                     << "4" << QString() << false << QStringLiteral("Debe seleccionar una secuencia");
        QTest::newRow("same as origin") << "2005"
                                        << "4"
                                        << "0" << false
                                        << QStringLiteral(
                                               "La Declaración Jurada Origen debe ser distinta a la de Destino");
        QTest::newRow("already there") << "2005"
                                       << "5"
                                       << "0" << false
                                       << QStringLiteral("Ya ha sido cargada una Declaración Jurada para ese período");
    }
    void checksAndTheirMessages()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, sequence);
        QFETCH(bool, noOrigin);
        QFETCH(QString, message);
        openOrigin();
        world->store.addDeclaration(kCuit, 2005, 5, 0, 1, /*irregular*/ 1);  // blocks 2005/5 whatever the flag
        // With no CUIT in the session the window has no origin, which gives the "no origin"
        // message.
        if (noOrigin)
            session().cuit.clear();
        frmCopiarDDJJ d(DeclarationCriteria(), world->mdi.get());
        show(d);
        fill(d, year, month, sequence);
        world->sink.clear();
        // The count taken before the click lets the test prove that a refused copy writes no
        // declaration.
        const qint64 before = world->store.own().scalar(QStringLiteral("select count(*) from DDJJ")).toLongLong();
        QVERIFY(click(&d, QStringLiteral("cmdCopiar")));
        // The confirmation question comes first, before any check, and with no queued answer the
        // sink lets the checks go on.
        QVERIFY(world->sink.shown.size() >= 1);
        QCOMPARE(world->sink.shown[0].text, kConfirm);
        QCOMPARE(world->sink.shown[0].title, QStringLiteral("Confirmación"));
        QCOMPARE(shownTexts(MessageKind::Error), QStringList{message});
        QCOMPARE(world->store.own().scalar(QStringLiteral("select count(*) from DDJJ")).toLongLong(), before);
        // After a refusal the window is idle again: Copiar and the destination frame are enabled
        // and the status reads Inactivo.
        QVERIFY(child<QPushButton>(&d, QStringLiteral("cmdCopiar"))->isEnabled());
        QVERIFY(child<QWidget>(&d, QStringLiteral("fraDestino"))->isEnabled());
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblEstado"))->text(),
                 QStringLiteral("Estado de la Copia: Inactivo"));
    }

    void answeringNoCopiesNothing()
    {
        openOrigin();
        frmCopiarDDJJ d(DeclarationCriteria(), world->mdi.get());
        show(d);
        fill(d, QStringLiteral("2006"), QStringLiteral("4"), QStringLiteral("0"));
        world->sink.clear();
        // A queued "no" answers the confirmation. The test then expects only that one message, no
        // copied row, and Salir still usable.
        world->sink.queueAnswer(false);
        QVERIFY(click(&d, QStringLiteral("cmdCopiar")));
        QCOMPARE(world->sink.shown.size(), size_t(1));
        QCOMPARE(rowsOf(2006, 4, 0), 0);
        QVERIFY(child<QPushButton>(&d, QStringLiteral("cmdSalir"))->isEnabled());
    }

    // Sequence 3 may be copied into a year with no rectificativas 1 and 2. The copy warns where
    // the reference data comes from, writes the declaration and every part table, and leaves the
    // window open for another copy.
    void copyIntoRectificativa3WithoutOneAndTwo()
    {
        openOrigin();
        frmCopiarDDJJ d(DeclarationCriteria(), world->mdi.get());
        show(d);
        fill(d, QStringLiteral("2006"), QStringLiteral("4"), QStringLiteral("3"));
        auto *estado = child<QLabel>(&d, QStringLiteral("lblEstado"));
        QStringList states;
        // Runs at each message: it records the status label as it was then and checks that Salir
        // is disabled. So Salir stays disabled from the confirmation to the success message.
        world->sink.onShown = [&](const ShownMessage &) {
            states << estado->text();
            QVERIFY(!child<QPushButton>(&d, QStringLiteral("cmdSalir"))->isEnabled());
        };
        world->sink.clear();
        QVERIFY(click(&d, QStringLiteral("cmdCopiar")));
        // The hook is removed so the second copy below adds no states and runs no checks through
        // it.
        world->sink.onShown = nullptr;
        QCOMPARE(shownTexts(MessageKind::Error), QStringList());
        QCOMPARE(shownTexts(MessageKind::Informacion),
                 (QStringList{QStringLiteral("Por no tener cargada la rectificativa 2 los datos referenciales se "
                                             "tomarán del Kavant"),
                              QStringLiteral("La Copia ha finalizado con exito!")}));
        // The label reads "Inactivo" at the question, "Copiando..." at the warning and
        // "Finalizada..." at the end, and afterwards settles on "Inactiva", spelled differently
        // from the opening text.
        QCOMPARE(states, (QStringList{QStringLiteral("Estado de la Copia: Inactivo"),
                                      QStringLiteral("Estado de la Copia: Copiando..."),
                                      QStringLiteral("Estado de la Copia: Finalizada...")}));
        QCOMPARE(estado->text(), QStringLiteral("Estado de la Copia: Inactiva"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(child<QPushButton>(&d, QStringLiteral("cmdCopiar"))->isEnabled());

        const Rows row = world->store.own().query(
            QStringLiteral("select * from DDJJ where periodo = 2006 and mes = 4 and secuencia = 3"));
        QCOMPARE(int(row.size()), 1);
        // ACTIVIDAD does not come from the origin's 900, while the closing month 9 does.
        QCOMPARE(row[0][QStringLiteral("ACTIVIDAD")].toDouble(), 511100.0);
        QCOMPARE(row[0][QStringLiteral("MESCIERRE")].toInt(), 9);
        QCOMPARE(row[0][QStringLiteral("DJ")].toInt(), 1);
        // Each part table gets exactly as many rows under the destination key as the origin has.
        for (const char *t : {"CUESTIONARIO", "SOCIEDADES_EXTRANJERAS", "FORMAS_VINCULACION", "Operaciones"})
            QCOMPARE(rowsOf(2006, 4, 3, QLatin1String(t)), rowsOf(2005, 4, 0, QLatin1String(t)));
        grab(&d, QStringLiteral("frmCopiarDDJJ-after-copy"));

        // The window stays for another copy of the same origin: rectificativa 1 of 2006 takes no message
        // from the host when the original of the year exists.
        world->store.addDeclaration(kCuit, 2006, 7, 0, 2, 0, 777);
        fill(d, QStringLiteral("2006"), QStringLiteral("8"), QStringLiteral("1"));
        world->sink.clear();
        QVERIFY(click(&d, QStringLiteral("cmdCopiar")));
        QCOMPARE(shownTexts(MessageKind::Informacion),
                 QStringList{QStringLiteral("La Copia ha finalizado con exito!")});
        QCOMPARE(world->store.own()
                     .scalar(QStringLiteral("select ACTIVIDAD from DDJJ where periodo = 2006 and mes = 8"))
                     .toDouble(),
                 777.0);
    }

    // The copy stops with error 3022, reported as one Informacion message. The destination has no
    // DDJJ row and no rows in the other part tables afterwards, so all the copy's writes are
    // undone, and only the stray row stays in Operaciones. The status goes back to Inactiva and no
    // override cursor is left.
    void failingCopyLeavesNoTrace()
    {
        openOrigin();
        // A stray operation under the destination key: the last table collides.
        world->store.own().execute(
            QStringLiteral(
                "insert into Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, COD_sociedad, "
                "ID, COD_OPERACION, Denominacion, Domicilio, Pais) "
                "values (?, 2006, 4, 0, 1, 1, 0, 1, 1, 1, null, null, null)"),
            {kCuit});
        frmCopiarDDJJ d(DeclarationCriteria(), world->mdi.get());
        show(d);
        fill(d, QStringLiteral("2006"), QStringLiteral("4"), QStringLiteral("0"));
        world->sink.clear();
        QVERIFY(click(&d, QStringLiteral("cmdCopiar")));
        const QStringList info = shownTexts(MessageKind::Informacion);
        QCOMPARE(info.size(), 1);
        QVERIFY2(info[0].startsWith(QStringLiteral("Se ha producido el Error N° 3022 - ")), qPrintable(info[0]));
        QCOMPARE(rowsOf(2006, 4, 0), 0);
        for (const char *t : {"CUESTIONARIO", "SOCIEDADES_EXTRANJERAS", "FORMAS_VINCULACION"})
            QCOMPARE(rowsOf(2006, 4, 0, QLatin1String(t)), 0);
        QCOMPARE(rowsOf(2006, 4, 0, QStringLiteral("Operaciones")), 1);
        QCOMPARE(child<QLabel>(&d, QStringLiteral("lblEstado"))->text(),
                 QStringLiteral("Estado de la Copia: Inactiva"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // An irregular origin gives an irregular destination, and its Operaciones rows are copied with
    // the irregular flag too.
    void irregularOriginGivesAnIrregularDestination()
    {
        openOrigin(/*irregular*/ true);
        QCOMPARE(int(session().irregular), 1);
        frmCopiarDDJJ d(DeclarationCriteria(), world->mdi.get());
        show(d);
        fill(d, QStringLiteral("2005"), QStringLiteral("6"), QStringLiteral("0"));
        QVERIFY(click(&d, QStringLiteral("cmdCopiar")));
        QCOMPARE(world->store.own()
                     .scalar(QStringLiteral("select IRREGULAR from DDJJ where periodo = 2005 and mes = 6"))
                     .toInt(),
                 1);
        // Four rows, as many as addParts gave the origin, since a copy writes each part table's
        // rows one for one.
        QCOMPARE(world->store.own()
                     .scalar(QStringLiteral("select count(*) from Operaciones where mes = 6 and irregular = 1"))
                     .toInt(),
                 4);
    }

    // The register's Copiar blocks while the copy window is modal, so the zero-delay callback
    // drives that window from inside its loop. Meanwhile the register is disabled. When the click
    // returns, the register is enabled again and its grid has been reloaded with the copied
    // 2005/5.
    void theRegisterOpensItModallyAndReloadsAfterwards()
    {
        openOrigin();
        bool driven = false;
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<frmCopiarDDJJ *>(QApplication::activeModalWidget());
            QVERIFY(d);
            QVERIFY(!reg->isEnabled());
            grab(world->mdi.get(), QStringLiteral("frmCopiarDDJJ-over-register"));
            fill(*d, QStringLiteral("2005"), QStringLiteral("5"), QStringLiteral("0"));
            QVERIFY(click(d, QStringLiteral("cmdCopiar")));
            // Esc runs Salir.
            QTest::keyClick(d, Qt::Key_Escape);
            // Set last, so the check after the click proves the callback ran to its end before the
            // modal window closed.
            driven = true;
        });
        QVERIFY(click(reg, QStringLiteral("cmdCopiar")));
        QVERIFY(driven);
        QVERIFY(reg->isEnabled());
        // Two rows: the 2005/4 origin and the 2005/5 copy made inside the callback.
        QCOMPARE(child<QTableView>(reg, QStringLiteral("GrillaDJ"))->model()->rowCount(), 2);
        QCOMPARE(rowsOf(2005, 5, 0, QStringLiteral("Operaciones")), 4);
    }
};

QVRS_WINDOW_TEST_MAIN(TestFrmCopiarDDJJ)
#include "tst_frmcopiar.moc"
