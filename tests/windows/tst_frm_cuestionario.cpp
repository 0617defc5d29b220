// The questionnaire editor driven through its window, as a user does.
#include "WindowTest.h"
#include "tst_content_support.h"

#include "content/ui/frm_Cuestionario.h"
#include "platform/Help.h"
#include "store/Session.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

using namespace qvrs;
using namespace qvrs::test;

// Each slot works on a fresh ContentWorld built by init, opens a frm_Cuestionario for one
// declaration and checks its modes, visible buttons, messages and the row found in the store.
class TestFrmCuestionario : public QObject {
    Q_OBJECT

private:
    // Rebuilt in init and dropped in cleanup, so no stored questionnaire or queued message box
    // answer carries over from one test to the next.
    std::unique_ptr<ContentWorld> world;
    // The fourth argument of declaration is the one openingFollowsTheKind varies as dj, so k1 is a
    // kind 1 declaration.
    const DeclarationKey k1 = declaration(2012, 5, 0, 1);

    // The declaration is selected in ContentStore first, and only then is the window created as a
    // child of the world's MDI area and shown.
    std::unique_ptr<frm_Cuestionario> open(const DeclarationKey &k)
    {
        ContentStore::select(k);
        auto w = std::make_unique<frm_Cuestionario>(world->mdi.get());
        w->show();
        // QVERIFY returns from the function it sits in when it fails, which does not compile in a
        // function returning a unique_ptr; the lambda gives it a void function to return from, so
        // a failed wait is recorded and the window is still returned.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(w.get())); }();
        return w;
    }

    // Finds the SI and NO buttons of an item by object name; items count from 1, so item 3 gives
    // "Opt3s" and "Opt3n".
    QRadioButton *si(QWidget *w, int item) { return child<QRadioButton>(w, QStringLiteral("Opt%1s").arg(item)); }
    QRadioButton *no(QWidget *w, int item) { return child<QRadioButton>(w, QStringLiteral("Opt%1n").arg(item)); }

    // Answers the items by clicking: true on "&SI", false on "&NO"; nothing leaves the item alone.
    void answer(QWidget *w, const std::vector<std::optional<bool>> &answers)
    {
        // Index i belongs to item i + 1, so answers[0] clicks Opt1s or Opt1n.
        for (size_t i = 0; i < answers.size(); ++i)
            if (answers[i])
                QTest::mouseClick(*answers[i] ? si(w, int(i) + 1) : no(w, int(i) + 1), Qt::LeftButton);
    }

    // Reads the row from the store's own connection, not through the window, so it shows what
    // Aceptar really wrote; it is empty when k has no row.
    std::optional<QuestionnaireRecord> stored(const DeclarationKey &k)
    {
        return QuestionnaireTable(world->store.own()).find(k);
    }

    // Ten answers with SI on even indices: item 1 SI, item 2 NO, and so on. pattern(6) leaves item
    // 7 unanswered; the default of -1 matches no index, so all ten are set.
    static std::vector<std::optional<bool>> pattern(int missing = -1)
    {
        std::vector<std::optional<bool>> a;
        for (int i = 0; i < 10; ++i)
            a.push_back(i == missing ? std::nullopt : std::optional<bool>(i % 2 == 0));
        return a;
    }

private slots:
    // Adds k1 only; the other kinds used in openingFollowsTheKind are opened without a declaration
    // row of their own.
    void init()
    {
        world = std::make_unique<ContentWorld>();
        world->store.addDeclaration(k1, false);
    }
    void cleanup() { world.reset(); }

    // One row per kind: its caption and the help topic the window must report.
    void openingFollowsTheKind_data()
    {
        QTest::addColumn<int>("dj");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("topic");
        QTest::newRow("1") << 1 << QStringLiteral("Cuestionario - Artículo N° 8 Inciso a") << 51;
        QTest::newRow("2") << 2 << QStringLiteral("Cuestionario - Artículo N° 8 Inciso b y c") << 55;
        QTest::newRow("3") << 3 << QStringLiteral("Cuestionario - Artículo N° 14") << 60;
    }
    void openingFollowsTheKind()
    {
        QFETCH(int, dj);
        QFETCH(QString, caption);
        QFETCH(int, topic);
        auto w = open(declaration(2012, 5, 0, dj));
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(Help::windowTopic(w.get()), topic);
        // A declaration without a questionnaire opens in browse mode with only Agregar and Salir
        // and with the items disabled.
        QVERIFY(!w->modifying());
        QCOMPARE(visibleButtons(w.get()), (QStringList{QStringLiteral("cmdAgregar"), QStringLiteral("cmdSalir")}));
        QVERIFY(!child<QGroupBox>(w.get(), QStringLiteral("fraCuestionario"))->isEnabled());
        QCOMPARE(child<QGroupBox>(w.get(), QStringLiteral("fraCuestionario"))->title(),
                 QStringLiteral(" Cuestionario "));
        QCOMPARE(si(w.get(), 1)->text(), QStringLiteral("&SI"));
        QCOMPARE(no(w.get(), 10)->text(), QStringLiteral("&NO"));
        // Centred on the screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Only the horizontal centre is compared, with 2 pixels allowed for rounding.
        QVERIFY(qAbs(w->frameGeometry().center().x() - screen.center().x()) <= 2);
        // One screenshot of the empty window is enough, so only kind 1 takes it.
        if (dj == 1)
            grab(w.get(), QStringLiteral("frm_Cuestionario-empty"));
    }

    void nineAnswersAreRefusedAndNothingIsStored()
    {
        auto w = open(k1);
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        QCOMPARE(visibleButtons(w.get()), (QStringList{QStringLiteral("cmdAceptar"), QStringLiteral("cmdCancelar")}));
        QVERIFY(child<QGroupBox>(w.get(), QStringLiteral("fraCuestionario"))->isEnabled());
        // pattern(6) leaves item 7 unanswered, so Aceptar has to refuse.
        answer(w.get(), pattern(6));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // Exactly one message: the refusal alone, with no error after it.
        QCOMPARE(world->sink.texts_shown(), QStringList{QStringLiteral("Han quedado items sin especificar!")});
        QCOMPARE(world->sink.last()->kind, MessageKind::Informacion);
        QVERIFY(!stored(k1));
        // The window stays in editing, so the user can answer the missing item and accept again.
        QVERIFY(w->editing());
        grab(w.get(), QStringLiteral("frm_Cuestionario-missing-item"));
    }

    void addedOnceThenModifiedDeletedAndAddedAgain()
    {
        // Set by the window's changed signal; it is reset before the deletion to prove that
        // deleting emits it too.
        bool changed = false;
        auto w = open(k1);
        connect(w.get(), &frm_Cuestionario::changed, this, [&] { changed = true; });
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        answer(w.get(), pattern());
        grab(w.get(), QStringLiteral("frm_Cuestionario-editing"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QVERIFY(world->sink.shown.empty());
        QVERIFY(changed);
        std::optional<QuestionnaireRecord> r = stored(k1);
        QVERIFY(r);
        // Each stored answer must match pattern(): true at even indices, false at odd ones.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(r->answers[size_t(i)], std::optional<bool>(i % 2 == 0));
        QVERIFY(w->modifying());
        QCOMPARE(visibleButtons(w.get()), (QStringList{QStringLiteral("cmdModificar"), QStringLiteral("cmdImprimir"),
                                                       QStringLiteral("cmdEliminar"), QStringLiteral("cmdSalir")}));
        QVERIFY(!w->editing());
        grab(w.get(), QStringLiteral("frm_Cuestionario-stored"));

        // Modificar edits the same row.
        QVERIFY(click(w.get(), QStringLiteral("cmdModificar")));
        // Item 1 goes from SI to NO.
        QTest::mouseClick(no(w.get(), 1), Qt::LeftButton);
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // A count of 1 shows that Modificar updated the existing row and did not insert a second
        // one.
        QCOMPARE(world->store.count(QStringLiteral("CUESTIONARIO"), k1), 1);
        QCOMPARE(stored(k1)->answers[0], std::optional<bool>(false));

        // Cancelar brings back what is stored.
        QVERIFY(click(w.get(), QStringLiteral("cmdModificar")));
        QTest::mouseClick(si(w.get(), 1), Qt::LeftButton);
        QTest::mouseClick(si(w.get(), 2), Qt::LeftButton);
        QVERIFY(click(w.get(), QStringLiteral("cmdCancelar")));
        // Item 1 comes back as NO because of the modification, and item 2 as NO from pattern().
        QVERIFY(no(w.get(), 1)->isChecked());
        QVERIFY(no(w.get(), 2)->isChecked());
        QVERIFY(!si(w.get(), 2)->isChecked());

        // The queued false answers the confirmation with no, so this Eliminar only asks and the
        // row stays.
        world->sink.queueAnswer(false);
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        const ShownMessage asked = *world->sink.last();
        QCOMPARE(asked.text, QStringLiteral("Desea Eliminar el Cuestionario Actual?"));
        QCOMPARE(asked.title, QStringLiteral("Confirmar!"));
        QCOMPARE(asked.icon, BoxIcon::Question);
        QCOMPARE(asked.buttons, BoxButtons::YesNo);
        QVERIFY(stored(k1));
        world->sink.queueAnswer(true);
        changed = false;
        QVERIFY(click(w.get(), QStringLiteral("cmdEliminar")));
        QVERIFY(!stored(k1));
        QVERIFY(changed);
        QVERIFY(!w->modifying());
        // After the deletion every item has neither option checked.
        for (int i = 1; i <= 10; ++i)
            QVERIFY(!si(w.get(), i)->isChecked() && !no(w.get(), i)->isChecked());
        QCOMPARE(visibleButtons(w.get()), (QStringList{QStringLiteral("cmdAgregar"), QStringLiteral("cmdSalir")}));

        // Without a stored questionnaire Cancelar leaves every option empty.
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        // pattern(3) answers nine items, and Cancelar then discards them.
        answer(w.get(), pattern(3));
        QVERIFY(click(w.get(), QStringLiteral("cmdCancelar")));
        for (int i = 1; i <= 10; ++i)
            QVERIFY(!si(w.get(), i)->isChecked() && !no(w.get(), i)->isChecked());

        // The next Aceptar adds it again; Esc while editing cancels, in browse it leaves.
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        answer(w.get(), pattern());
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        // Adding again after the deletion still leaves a single row.
        QCOMPARE(world->store.count(QStringLiteral("CUESTIONARIO"), k1), 1);
        QVERIFY(click(w.get(), QStringLiteral("cmdModificar")));
        // Escape sent to an option while editing cancels the edit but keeps the window open; the
        // second Escape, in browse mode, hides it.
        QTest::keyClick(si(w.get(), 1), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QVERIFY(!w->editing());
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    void aQuestionnaireThatCannotBeStoredClosesTheWindowWithItsReason()
    {
        auto w = open(k1);
        // The temporary trigger aborts every insert into CUESTIONARIO with the text 'forced
        // failure', so the store fails at Aceptar.
        world->store.own().execute(QStringLiteral("create temp trigger refuse before insert on main.CUESTIONARIO "
                                                  "begin select raise(abort, 'forced failure'); end"));
        QVERIFY(click(w.get(), QStringLiteral("cmdAgregar")));
        answer(w.get(), pattern());
        QVERIFY(click(w.get(), QStringLiteral("cmdAceptar")));
        QVERIFY(world->sink.last());
        QVERIFY(world->sink.last()->text.contains(QStringLiteral("forced failure")));
        // The store's reason is shown as it is, not wrapped in the "Se ha producido" error text.
        QVERIFY(!world->sink.last()->text.startsWith(QStringLiteral("Se ha producido")));
        QCOMPARE(world->sink.last()->kind, MessageKind::Informacion);
        // A failed store closes the window and leaves no row behind.
        QVERIFY(!w->isVisible());
        QVERIFY(!stored(k1));
    }

    void printsTheQuestionnaireOfACuitWithAnApostrophe()
    {
        // A CUIT containing an apostrophe. odd is stored all SI and k1 all NO, so the printout
        // proves that the report filters on odd's CUIT.
        const DeclarationKey odd = declaration(2012, 5, 0, 1, 0, QStringLiteral("20-123'5678-6"));
        world->store.addDeclaration(odd, false);
        QuestionnaireAnswers yes, no;
        yes.fill(true);
        no.fill(false);
        QuestionnaireRules(world->store.own(), odd).save(yes, false);
        QuestionnaireRules(world->store.own(), k1).save(no, false);
        auto w = open(odd);
        QVERIFY(w->modifying());
        QVERIFY(si(w.get(), 10)->isChecked());

        bool ran = false;
        QStringList texts;
        QString selection;
        // The handler runs inside the modal frmConsul that Imprimir opens; ran tells afterwards
        // whether it ran.
        whenModal<frmConsul>(
            this,
            [&](frmConsul *viewer) {
                waitReady(viewer);
                selection = viewer->report().selectionFormula();
                for (int p = 0; p < viewer->report().pageCount(); ++p)
                    texts += viewer->report().document().texts(p);
                grab(viewer, QStringLiteral("frmConsul-cuestion-apostrofo"));
                QVERIFY(click(viewer, QStringLiteral("cmdSalir")));
            },
            &ran);
        QVERIFY(click(w.get(), QStringLiteral("cmdImprimir")));
        QVERIFY(ran);
        QVERIFY(world->sink.shown.empty());
        // The apostrophe is doubled inside the selection formula's quoted CUIT.
        QVERIFY(selection.startsWith(QStringLiteral("{cuestionario.CUIT}='20-123''5678-6' and ")));
        QVERIFY(texts.contains(QStringLiteral("20-123'5678-6")));
        QVERIFY(!texts.contains(kContentCuit));
        // Ten SI and no NO: only odd's answers are printed, not k1's all-NO ones.
        QCOMPARE(texts.count(QStringLiteral("SI")), 10);
        QCOMPARE(texts.count(QStringLiteral("NO")), 0);
        // Leaving the viewer returns to the questionnaire window, which stays open.
        QVERIFY(w->isVisible());
    }
};

QVRS_WINDOW_TEST_MAIN(TestFrmCuestionario)
#include "tst_frm_cuestionario.moc"
