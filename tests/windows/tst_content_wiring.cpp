// The register's tree opens the questionnaire and the foreign subjects editor
// of its current row, and shows what they stored once they close.
#include "WindowTest.h"
#include "tst_content_support.h"

#include "content/ui/frm_Cuestionario.h"
#include "content/ui/frm_Datos_Sujeto_Ext_F969.h"
#include "declarations/ui/Sections.h"
#include "store/Session.h"

#include <QRadioButton>
#include <QtTest>

using namespace qvrs;
using namespace qvrs::test;

// Each test gets a fresh ContentWorld in init and drops it in cleanup, whose destructor closes the
// register and the main window.
class TestContentWiring : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ContentWorld> world;

    // dj is set before Open; the events processed afterwards let the new register settle before
    // its controls are searched.
    frmDDJJ *openRegister(int dj)
    {
        session().dj = qint16(dj);
        frmDDJJ *w = frmDDJJ::Open();
        QApplication::processEvents();
        return w;
    }

private slots:
    void init()
    {
        world = std::make_unique<ContentWorld>();
        DeclarationSections::clear();
        registerProgramWindows();
    }
    void cleanup() { world.reset(); }

    void theRegistersNodesOpenTheEditorsOfItsCurrentRow()
    {
        const DeclarationKey first = declaration(2013, 1, 0, 2);
        const DeclarationKey last = declaration(2013, 2, 0, 2);
        world->store.addDeclaration(first, false);
        world->store.addDeclaration(last, false);
        frmDDJJ *reg = openRegister(2);
        auto *tree = child<QTreeWidget>(reg, QStringLiteral("tvwDatos"));
        // Both declarations start with empty sections, pictured "vacio".
        QCOMPARE(pictures(tree), (QStringList{QStringLiteral("op1=vacio"), QStringLiteral("op2=vacio")}));

        // The questionnaire of the current row (the last): answered and stored,
        // the register's node fills while the window is still open.
        bool ran = false;
        QStringList whileOpen;
        // whenModal is armed before the click because the click opens the questionnaire modally
        // and does not return until it closes; the polling timer runs inside that modal loop.
        whenModal<frm_Cuestionario>(
            this,
            [&](frm_Cuestionario *q) {
                QCOMPARE(q->windowTitle(), QStringLiteral("Cuestionario - Artículo N° 8 Inciso b y c"));
                QVERIFY(click(q, QStringLiteral("cmdAgregar")));
                // Chooses the "n" option of each of the ten questions.
                for (int i = 1; i <= 10; ++i)
                    QTest::mouseClick(child<QRadioButton>(q, QStringLiteral("Opt%1n").arg(i)), Qt::LeftButton);
                QVERIFY(click(q, QStringLiteral("cmdAceptar")));
                // Taken before cmdSalir, so it proves the node filled while the questionnaire was
                // still open.
                whileOpen = pictures(tree);
                grabScreen(QStringLiteral("frm_Cuestionario-over-register"));
                QVERIFY(click(q, QStringLiteral("cmdSalir")));
            },
            &ran);
        // Returns only after the driving lambda has clicked cmdSalir.
        clickNode(tree, QStringLiteral("op1"));
        QVERIFY(ran);
        QCOMPARE(whileOpen, (QStringList{QStringLiteral("op1=lleno"), QStringLiteral("op2=vacio")}));
        QCOMPARE(pictures(tree), (QStringList{QStringLiteral("op1=lleno"), QStringLiteral("op2=vacio")}));
        // Only the current row, the last one added, got a questionnaire.
        QVERIFY(QuestionnaireTable(world->store.own()).exists(last));
        QVERIFY(!QuestionnaireTable(world->store.own()).exists(first));

        // The foreign subjects of the same row: one added, then Salir.
        whenModal<frm_Datos_Sujeto_Ext_F969>(
            this,
            [&](frm_Datos_Sujeto_Ext_F969 *s) {
                QCOMPARE(s->key(), last);
                QVERIFY(click(s, QStringLiteral("cmdAgregar")));
                choose(s, QStringLiteral("cboResidencia"), QStringLiteral("SAMOA OCCIDENTAL"));
                typeInto(s, QStringLiteral("txtIdentificacion"), QStringLiteral("WS-1"));
                typeInto(s, QStringLiteral("txtDenominacion"), QStringLiteral("Apia Ltd."));
                typeInto(s, QStringLiteral("txtDomicilio"), QStringLiteral("Beach Road; Apia"));
                choose(s, QStringLiteral("cboPaisDomicilio"), QStringLiteral("SAMOA OCCIDENTAL"));
                QVERIFY(click(s, QStringLiteral("cmdAceptar")));
                grabScreen(QStringLiteral("frm_Datos_Sujeto_Ext_F969-over-register"));
                QVERIFY(click(s, QStringLiteral("cmdSalir")));
            },
            &ran);
        // whenModal set ran back to false, so the check below is about the second window.
        clickNode(tree, QStringLiteral("op2"));
        QVERIFY(ran);
        QCOMPARE(pictures(tree), (QStringList{QStringLiteral("op1=lleno"), QStringLiteral("op2=lleno")}));
        const std::vector<SubjectRecord> subjects = SubjectsTable(world->store.own()).all(last);
        QCOMPARE(int(subjects.size()), 1);
        // value_or(0) turns a missing identifier into a failed comparison instead of an exception.
        QCOMPARE(subjects[0].cuitExt.value_or(0), 55000005069.0);
        // No message box appeared during either editor.
        QVERIFY(world->sink.shown.empty());

        // The first row shows its own, empty, sections.
        clickRow(child<QTableView>(reg, QStringLiteral("GrillaDJ")), 0);
        // Once the first row is clicked, the tree shows that row's sections, so the nodes follow
        // the current row.
        QCOMPARE(pictures(tree), (QStringList{QStringLiteral("op1=vacio"), QStringLiteral("op2=vacio")}));
    }
};

// Runs the tests under the application that QVRS_WINDOW_TEST_MAIN sets up, with the program's
// windows registered.
QVRS_WINDOW_TEST_MAIN(TestContentWiring)
#include "tst_content_wiring.moc"
