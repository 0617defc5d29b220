// The selector of kinds: its pictures, and the register it opens.
#include "WindowTest.h"
#include "tst_frmddjj_support.h"

#include "platform/Help.h"
#include "store/Session.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

using namespace qvrs;
using namespace qvrs::test;

namespace {
}

// Each slot runs against a fresh WindowWorld that init creates and cleanup drops, so store rows,
// open windows and session fields from one test never reach the next.
class TestFrmSelDJ : public QObject {
    Q_OBJECT

private:
    // Holds the store, the MDI frame and the message sink that every test reads.
    std::unique_ptr<WindowWorld> world;

    // Finds the selector's tree by its object name "Arbol"; every node lookup and click in these
    // tests goes through it.
    QTreeWidget *tree(frmSelDJ *w) { return child<QTreeWidget>(w, QStringLiteral("Arbol")); }

private slots:
    void init() { world = std::make_unique<WindowWorld>(); }
    void cleanup() { world.reset(); }

    void noDeclarationsShowsEveryKindEmpty()
    {
        // Even with a declaration in the store, every picture below stays empty, which holds only
        // if pictures count the session taxpayer's declarations alone.
        world->store.addDeclaration(QStringLiteral("30-99999999-1"), 2005, 1, 0, 1);  // another taxpayer's
        frmSelDJ *w = frmSelDJ::Open();
        QVERIFY(w);
        // A second Open hands back the same selector instead of making another one.
        QCOMPARE(frmSelDJ::Open(), w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Selección de Declaración Jurada"));
        QCOMPARE(Help::windowTopic(w), 49);
        QVERIFY(w->findChild<QLabel *>()->text().startsWith(QStringLiteral("Por favor, elija el tipo")));
        // The selector lives inside an MDI sub-window, not as a top-level window of its own.
        QVERIFY(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
        QTreeWidgetItem *root = tree(w)->topLevelItem(0);
        QCOMPARE(nodeKey(root), QStringLiteral("DIO"));
        QCOMPARE(nodePicture(root), QStringLiteral("declaracion"));
        // The root starts expanded, so all three kinds are visible without a click.
        QVERIFY(root->isExpanded());
        QCOMPARE(root->child(0)->text(0), QStringLiteral("Artículo 8 Inciso a - (F.2664)"));
        QCOMPARE(root->child(1)->text(0), QStringLiteral("Artículo 8 incisos b y c - (F.2665)"));
        QCOMPARE(root->child(2)->text(0), QStringLiteral("Artículo 14 - (F.2666)"));
        // Each entry pairs a node key with its picture name; a kind with no declarations shows
        // "vacio".
        QCOMPARE(pictures(tree(w)),
                 (QStringList{QStringLiteral("op1=vacio"), QStringLiteral("op2=vacio"), QStringLiteral("op3=vacio")}));
        grab(world->mdi.get(), QStringLiteral("frmSelDJ-empty"));
    }

    void picturesFollowTheDeclarationsOfEachKind()
    {
        frmSelDJ *w = frmSelDJ::Open();
        // A click on a kind writes its number to session().dj and opens the register for that
        // kind.
        clickNode(tree(w), QStringLiteral("op2"));
        QCOMPARE(int(session().dj), 2);
        frmDDJJ *reg = frmDDJJ::instance();
        QVERIFY(reg);
        QCOMPARE(reg->kind(), 2);

        // A new declaration of kind 2, then Salir: the selector shows it.
        QVERIFY(click(reg, QStringLiteral("cmdAgregar")));
        typeInto(reg, QStringLiteral("txtPeriodo"), QStringLiteral("2011"));
        choose(reg, QStringLiteral("cboMes"), QStringLiteral("8"));
        choose(reg, QStringLiteral("cboSecuencia"), QStringLiteral("Original"));
        choose(reg, QStringLiteral("cbotipodj"), QStringLiteral("MENSUAL"));
        // The sink staying empty shows the new declaration was accepted with no error or question
        // shown.
        QVERIFY(click(reg, QStringLiteral("cmdAceptar")));
        QVERIFY(world->sink.shown.empty());
        grab(world->mdi.get(), QStringLiteral("frmSelDJ-register-open"));
        QVERIFY(click(reg, QStringLiteral("cmdSalir")));
        // The register's closing is only seen once pending events have run, so instance() is
        // checked afterwards.
        QApplication::processEvents();
        QCOMPARE(frmDDJJ::instance(), nullptr);
        // Once the register is gone the selector refreshes, and kind 2 now has a declaration.
        QCOMPARE(pictures(tree(w)),
                 (QStringList{QStringLiteral("op1=vacio"), QStringLiteral("op2=lleno"), QStringLiteral("op3=vacio")}));
        grab(world->mdi.get(), QStringLiteral("frmSelDJ-after"));

        // Deleting the last declaration of the kind and leaving: empty again.
        clickNode(tree(w), QStringLiteral("op2"));
        reg = frmDDJJ::instance();
        // cmdEliminar asks first; the queued yes lets the delete go through.
        world->sink.queueAnswer(true);
        QVERIFY(click(reg, QStringLiteral("cmdEliminar")));
        QVERIFY(click(reg, QStringLiteral("cmdSalir")));
        QApplication::processEvents();
        QCOMPARE(pictures(tree(w)),
                 (QStringList{QStringLiteral("op1=vacio"), QStringLiteral("op2=vacio"), QStringLiteral("op3=vacio")}));
    }

    void anotherKindWhileTheRegisterIsOpenReloadsIt()
    {
        // The last argument decides the kind (op1 and op3 turn full) and the third is the month
        // that session().mes reports later.
        world->store.addDeclaration(kCuit, 2005, 1, 0, 1);
        world->store.addDeclaration(kCuit, 2006, 2, 0, 3);
        world->store.addDeclaration(kCuit, 2006, 3, 0, 3);
        frmSelDJ *w = frmSelDJ::Open();
        QCOMPARE(pictures(tree(w)),
                 (QStringList{QStringLiteral("op1=lleno"), QStringLiteral("op2=vacio"), QStringLiteral("op3=lleno")}));
        // The kind-1 register holds one row, and the session takes that row's period, 2005.
        clickNode(tree(w), QStringLiteral("op1"));
        frmDDJJ *reg = frmDDJJ::instance();
        auto *grid = child<QTableView>(reg, QStringLiteral("GrillaDJ"));
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(int(session().periodo), 2005);

        // Choosing another kind reuses the open register and reloads it: new title, two rows, and
        // the current row is the second one, hence month 3.
        clickNode(tree(w), QStringLiteral("op3"));
        QCOMPARE(frmDDJJ::instance(), reg);
        QCOMPARE(reg->kind(), 3);
        QCOMPARE(reg->windowTitle(), QStringLiteral("Datos de la Declaración Jurada - Artículo N° 14"));
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(cellText(grid, 1, 1), QStringLiteral("3"));
        QCOMPARE(int(session().dj), 3);
        QCOMPARE(int(session().mes), 3);
        QVERIFY(!visible(reg, QStringLiteral("ChkSinMov")));

        // The same kind again only brings it forward.
        clickRow(grid, 0);
        // The same kind again does not reload: row 0, picked just before, stays current and the
        // session keeps its month 2.
        clickNode(tree(w), QStringLiteral("op3"));
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(int(session().mes), 2);
        QCOMPARE(world->mdi->mdiArea()->activeSubWindow(), reg->parentWidget());

        // Kind 2 has no declarations, so the grid is empty and there is nothing to delete.
        clickNode(tree(w), QStringLiteral("op2"));
        QCOMPARE(grid->model()->rowCount(), 0);
        QVERIFY(!visible(reg, QStringLiteral("cmdEliminar")));
    }

    void rootClickDoesNothingAndDoubleClickExpands()
    {
        frmSelDJ *w = frmSelDJ::Open();
        QTreeWidgetItem *root = tree(w)->topLevelItem(0);
        // dj is cleared first so the check after the click proves the root click left the session
        // untouched.
        session().dj = 0;
        clickNode(tree(w), QStringLiteral("DIO"));
        QCOMPARE(frmDDJJ::instance(), nullptr);
        QCOMPARE(int(session().dj), 0);
        // The root is collapsed first so the double-click's expanding effect can be seen.
        root->setExpanded(false);
        const QPoint at = tree(w)->visualItemRect(root).center();
        // The mouse event goes to the viewport at the centre of the root's rectangle, where the
        // tree actually receives clicks.
        QTest::mouseDClick(tree(w)->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(root->isExpanded());
    }

    void closeIfOpenClosesBoth()
    {
        frmSelDJ *w = frmSelDJ::Open();
        clickNode(tree(w), QStringLiteral("op1"));
        QVERIFY(frmDDJJ::instance());
        // The register is closed before the selector; both are gone, and the MDI area has no
        // sub-windows, once pending events run.
        frmDDJJ::CloseIfOpen();
        frmSelDJ::CloseIfOpen();
        QApplication::processEvents();
        QCOMPARE(frmDDJJ::instance(), nullptr);
        QCOMPARE(frmSelDJ::instance(), nullptr);
        QVERIFY(world->mdi->mdiArea()->subWindowList().isEmpty());
    }
};

QVRS_WINDOW_TEST_MAIN(TestFrmSelDJ)
#include "tst_frmseldj.moc"
