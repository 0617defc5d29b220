// The forms of linkage editor driven through its window, as a user does.
#include "WindowTest.h"
#include "tst_content_support.h"

#include "content/ui/frmFormasVinculacion.h"
#include "platform/Help.h"
#include "store/Session.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QtTest>

using namespace qvrs;
using namespace qvrs::test;

class TestFrmFormasVinculacion : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ContentWorld> world;
    // Declaration key used by most tests; init registers it with subjects 1 and 2, so rows can be
    // checked per subject under one declaration.
    const DeclarationKey k2 = declaration(2011, 7, 1, 2);

    // Selects the declaration and sets the subject before the form is constructed, so the form is
    // built for that pair; the window is parented to the test world's MDI area and shown.
    std::unique_ptr<frmFormasVinculacion> open(qint32 subject, const DeclarationKey &k)
    {
        ContentStore::select(k);
        session().codSociedad = subject;
        auto w = std::make_unique<frmFormasVinculacion>(world->mdi.get());
        w->show();
        // QVERIFY returns from the enclosing function on failure, which cannot compile in a
        // function returning a unique_ptr; the lambda gives it a void function to leave, so a
        // failed wait only records the failure and the window is still returned.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(w.get())); }();
        return w;
    }

    // The option buttons are named as a control array, optForma(0) to optForma(2); the tests
    // expect index 2 to read "Ambas".
    QRadioButton *option(QWidget *w, int i) { return child<QRadioButton>(w, QStringLiteral("optForma(%1)").arg(i)); }
    QComboBox *cases(QWidget *w) { return child<QComboBox>(w, QStringLiteral("cboSupuestos")); }
    ValidatedTextBox *percent(QWidget *w) { return child<ValidatedTextBox>(w, QStringLiteral("txtParticipacion")); }
    QString description(QWidget *w)
    {
        return child<QPlainTextEdit>(w, QStringLiteral("txtDescripcion"))->toPlainText();
    }

    // Reads the row straight from the store, keyed by declaration and subject, so checks do not
    // depend on what the form shows; empty when no row exists.
    std::optional<LinkageRecord> stored(qint32 subject, const DeclarationKey &k)
    {
        return LinkagesTable(world->store.own()).find(k, subject);
    }

    // Selects by the item's text rather than setting the index, so the choice goes through the
    // same path as a user picking from the list.
    void chooseCase(QWidget *w, int index) { choose(w, QStringLiteral("cboSupuestos"), cases(w)->itemText(index)); }

private slots:
    // A fresh world before every test, and its reset in cleanup, keep rows written by one test
    // away from the next.
    void init()
    {
        world = std::make_unique<ContentWorld>();
        world->store.addDeclaration(k2, false);
        world->store.addSubject(k2, 1, QStringLiteral("Uno"), 0, false);
        world->store.addSubject(k2, 2, QStringLiteral("Dos"), 0, false);
    }
    void cleanup() { world.reset(); }

    // Each row opens a declaration differing only in its last key part and expects its own caption
    // and help topic.
    void openingWithoutARowShowsEmptyFields_data()
    {
        QTest::addColumn<int>("dj");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("topic");
        QTest::newRow("1") << 1 << QStringLiteral("Formas de Vinculación - Artículo N° 8 Inciso a") << 54;
        QTest::newRow("2") << 2 << QStringLiteral("Formas de Vinculación - Artículo N° 8 Inciso b y c") << 57;
        QTest::newRow("3") << 3 << QStringLiteral("Formas de Vinculación - Artículo N° 14") << 63;
    }
    void openingWithoutARowShowsEmptyFields()
    {
        QFETCH(int, dj);
        QFETCH(QString, caption);
        QFETCH(int, topic);
        auto w = open(1, declaration(2011, 7, 1, dj));
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(Help::windowTopic(w.get()), topic);
        QCOMPARE(visibleButtons(w.get()), (QStringList{QStringLiteral("cmdEliminar"), QStringLiteral("cmdAceptar"),
                                                       QStringLiteral("cmdSalir")}));
        // Two cases are offered and none is selected until the user picks one, so the description,
        // option and percentage start empty.
        QCOMPARE(cases(w.get())->count(), 2);
        QCOMPARE(cases(w.get())->currentIndex(), -1);
        QVERIFY(description(w.get()).isEmpty());
        QVERIFY(percent(w.get())->text().isEmpty());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!option(w.get(), i)->isChecked());
            QVERIFY(option(w.get(), i)->isEnabled());
        }
        QCOMPARE(option(w.get(), 2)->text(), QStringLiteral("Ambas"));
        QVERIFY(cases(w.get())->isEnabled() && percent(w.get())->isEnabled());
        // Only one row saves a screenshot, so the image is not written three times.
        if (dj == 2)
            grab(w.get(), QStringLiteral("frmFormasVinculacion-empty"));
    }

    void participationIsStoredOnceAndEditedAfterwards()
    {
        auto w = open(1, k2);
        chooseCase(w.get(), 0);
        QCOMPARE(description(w.get()), QStringLiteral("Participación en el capital del sujeto del exterior (directa, "
                                                      "indirecta o ambas), con el porcentaje de participación."));
        // Option 0, percentage 25, then Aceptar: the first Aceptar inserts a row, shows no message
        // and keeps the window open.
        QTest::mouseClick(option(w.get(), 0), Qt::LeftButton);
        typeInto(w.get(), QStringLiteral("txtParticipacion"), QStringLiteral("25"));
        grab(w.get(), QStringLiteral("frmFormasVinculacion-entering"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QVERIFY(world->sink.shown.empty());
        QVERIFY(w->isVisible());
        std::optional<LinkageRecord> r = stored(1, k2);
        QVERIFY(r);
        // The stored case code is the list index plus one: the first case, index 0, is stored as
        // 1.
        QCOMPARE(int(r->codVinculacion.value_or(0)), 1);
        QCOMPARE(int(r->forma.value_or(-1)), 0);
        QCOMPARE(r->participacion.value_or(0), 25.0);
        QCOMPARE(r->key, k2);

        QTest::mouseClick(option(w.get(), 2), Qt::LeftButton);
        // The comma is the decimal separator the box reads: "12,5" is stored as 12.5 and shown on
        // reopening as "12,50".
        typeInto(w.get(), QStringLiteral("txtParticipacion"), QStringLiteral("12,5"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // A second Aceptar for the same subject updates the row instead of adding one, and subject
        // 2 still has no row.
        QCOMPARE(world->store.count(QStringLiteral("FORMAS_VINCULACION"), k2), 1);
        QCOMPARE(int(stored(1, k2)->forma.value_or(-1)), 2);
        QCOMPARE(stored(1, k2)->participacion.value_or(0), 12.5);
        QVERIFY(!stored(2, k2));

        // Opened again, the row shows as stored.
        w.reset();
        // A new window proves the fields are filled from the store, not carried over from the
        // destroyed one.
        w = open(1, k2);
        QCOMPARE(cases(w.get())->currentIndex(), 0);
        QVERIFY(option(w.get(), 2)->isChecked());
        QCOMPARE(percent(w.get())->text(), QStringLiteral("12,50"));
        QVERIFY(description(w.get()).startsWith(QStringLiteral("Participación en el capital")));
        grab(w.get(), QStringLiteral("frmFormasVinculacion-stored"));
    }

    void theSecondCaseStoresZeroAndZero()
    {
        auto w = open(2, k2);
        chooseCase(w.get(), 0);
        // Option and percentage are filled first, so picking the second case afterwards must clear
        // them.
        QTest::mouseClick(option(w.get(), 1), Qt::LeftButton);
        typeInto(w.get(), QStringLiteral("txtParticipacion"), QStringLiteral("40"));
        chooseCase(w.get(), 1);
        QVERIFY(description(w.get()).startsWith(QStringLiteral("Vinculación sin participación en el capital")));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QVERIFY(world->sink.shown.empty());
        // With the second case, forma and participacion are stored as 0 whatever was typed before;
        // value_or(-1) makes a missing participation fail instead of reading as zero.
        const std::optional<LinkageRecord> r = stored(2, k2);
        QVERIFY(r);
        QCOMPARE(int(r->codVinculacion.value_or(0)), 2);
        QCOMPARE(int(r->forma.value_or(-1)), 0);
        QCOMPARE(r->participacion.value_or(-1), 0.0);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!option(w.get(), i)->isChecked());
        QVERIFY(percent(w.get())->text().isEmpty());

        // A row of another case opens without option and percentage.
        w.reset();
        w = open(2, k2);
        // Reopened, stored case code 2 selects index 1, and the option and percentage stay empty.
        QCOMPARE(cases(w.get())->currentIndex(), 1);
        QVERIFY(percent(w.get())->text().isEmpty());
        QVERIFY(!option(w.get(), 0)->isChecked());
    }

    // Aceptar checks the case first, then the option, then the percentage; each refusal stores
    // nothing, and exactly three messages are shown in all.
    void incompleteEntriesAreRefusedInOrder()
    {
        auto w = open(1, k2);
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text, QStringLiteral("Por favor, seleccione un supuesto de vinculacion!"));
        QCOMPARE(world->sink.last()->kind, MessageKind::Informacion);
        // After each refusal the focus goes to the field that needs input.
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(cases(w.get())));
        chooseCase(w.get(), 0);
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(world->sink.last()->text,
                 QStringLiteral("Por favor, seleccione un tipo de vinculacion! (Directa, Indirecta o Ambas) "));
        QTest::mouseClick(option(w.get(), 1), Qt::LeftButton);
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // An empty percentage box is refused as non-numeric.
        QCOMPARE(world->sink.last()->text, QStringLiteral("El porcentaje debe ser un dato de tipo numérico"));
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(percent(w.get())));
        grab(w.get(), QStringLiteral("frmFormasVinculacion-error"));
        QVERIFY(!stored(1, k2));
        QCOMPARE(world->sink.shown.size(), size_t(3));
    }

    void aPercentageAbove100IsRefusedByTheBoxAndNeverStored()
    {
        auto w = open(1, k2);
        chooseCase(w.get(), 0);
        QTest::mouseClick(option(w.get(), 0), Qt::LeftButton);
        typeInto(w.get(), QStringLiteral("txtParticipacion"), QStringLiteral("150"));
        // Aceptar takes the focus from the box, which says it itself; Aceptar
        // then stores nothing and only puts the focus back.
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // Lets pending events run so the box's own message is recorded before the sink is read.
        QApplication::processEvents();
        // Exactly one message, the box's error, so Aceptar itself added none.
        QCOMPARE(world->sink.texts_shown(),
                 QStringList{QStringLiteral("El porcentaje de participación no puede ser mayor a 100")});
        QCOMPARE(world->sink.last()->kind, MessageKind::Error);
        QVERIFY(!stored(1, k2));
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(percent(w.get())));
        // 100 is accepted and stored, so the bound is inclusive.
        typeInto(w.get(), QStringLiteral("txtParticipacion"), QStringLiteral("100"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QCOMPARE(stored(1, k2)->participacion.value_or(0), 100.0);
    }

    void eliminarEmptiesTheFieldsAndEscDoesNothing()
    {
        // The row is inserted through the table, not the form, so the window opens on data it did
        // not write: forma 1 checks option 1 and 60 shows as "60,00".
        LinkageRecord l;
        l.key = k2;
        l.codSociedad = 1;
        l.codVinculacion = 1;
        l.forma = 1;
        l.participacion = 60;
        LinkagesTable(world->store.own()).insert(l);
        auto w = open(1, k2);
        QVERIFY(option(w.get(), 1)->isChecked());
        QCOMPARE(percent(w.get())->text(), QStringLiteral("60,00"));
        // The queued answer replies to the confirmation question; false keeps the row.
        world->sink.queueAnswer(false);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        QCOMPARE(world->sink.last()->text, QStringLiteral("¿Está seguro de que desea eliminar el registro?"));
        QCOMPARE(world->sink.last()->kind, MessageKind::Eliminacion);
        QVERIFY(stored(1, k2));
        // Confirming deletes the row and clears every field, leaving the window open.
        world->sink.queueAnswer(true);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        QVERIFY(!stored(1, k2));
        QCOMPARE(cases(w.get())->currentIndex(), -1);
        QVERIFY(percent(w.get())->text().isEmpty());
        QVERIFY(description(w.get()).isEmpty());
        QVERIFY(!option(w.get(), 1)->isChecked());

        // Esc on the case list leaves the window visible; only Salir hides it.
        QTest::keyClick(cases(w.get()), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QVERIFY(click(w.get(), QStringLiteral("cmdSalir")));
        QVERIFY(!w->isVisible());
    }
};

QVRS_WINDOW_TEST_MAIN(TestFrmFormasVinculacion)
#include "tst_frm_vinculacion.moc"
