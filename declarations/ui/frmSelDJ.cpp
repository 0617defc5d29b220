/*
 * Lets the user pick which of the three kinds of declaration to work on. It shows a tree with a
 * "DIO" root and one node per kind, pictured "lleno" when the taxpayer already has declarations of
 * that kind in the session's own database. Clicking a kind sets session().dj and opens the
 * register, and the tree is rebuilt when the register closes. Only one selector is tracked at a
 * time, in g_selector.
 */
#include "declarations/ui/frmSelDJ.h"

#include "declarations/Register.h"
#include "declarations/ui/frmDDJJ.h"
#include "platform/Help.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/WindowSupport.h"
#include "store/Session.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvrs {

namespace {
// The selector that is showing; Open reuses it, and the destructor, closeEvent and CloseIfOpen
// clear it.
frmSelDJ *g_selector = nullptr;
}

frmSelDJ::frmSelDJ(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSelDJ"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Selección de Declaración Jurada"));

    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(
        QStringLiteral("Por favor, elija el tipo de Declaración Jurada con la que quiere comenzar a trabajar:"), this);
    text->setObjectName(QStringLiteral("lblTexto"));
    text->setWordWrap(true);
    layout->addWidget(text);
    Arbol = new QTreeWidget(this);
    Arbol->setObjectName(QStringLiteral("Arbol"));
    Arbol->setHeaderHidden(true);
    Arbol->setExpandsOnDoubleClick(false);
    Arbol->setMinimumSize(360, 110);
    layout->addWidget(Arbol);
    connect(Arbol, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) { nodeClicked(item); });
    connect(Arbol, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        // Expanding on double click is off, so only a double click on the root expands the tree,
        // and it expands all of it.
        if (nodeKey(item) == QLatin1String("DIO"))
            Arbol->expandAll();
    });
    setFixedSize(QSize(400, 190));
    g_selector = this;
}

frmSelDJ::~frmSelDJ()
{
    if (g_selector == this)
        g_selector = nullptr;
}

frmSelDJ *frmSelDJ::instance()
{
    return g_selector;
}

frmSelDJ *frmSelDJ::Open()
{
    if (frmSelDJ *w = g_selector) {
        bringForward(w);
        return w;
    }
    auto *w = new frmSelDJ();
    frmAyuda::instance();
    w->CargarArbol();
    Help::setWindowTopic(w, 49);
    showFixedChild(w, 800, true);
    return w;
}

void frmSelDJ::CloseIfOpen()
{
    if (frmSelDJ *w = g_selector) {
        // Cleared before closing, so instance() and Open stop returning the window being closed.
        g_selector = nullptr;
        closeChild(w);
    }
}

void frmSelDJ::CargarArbol()
{
    Arbol->clear();
    QTreeWidgetItem *root = addNode(Arbol, nullptr, QStringLiteral("DIO"), QStringLiteral("Declaraciones Juradas"),
                                    QStringLiteral("declaracion"));
    Session &s = session();
    // Kinds 1 to 3; without an own database, filled stays false and every kind shows "vacio".
    for (int n = 1; n <= 3; ++n) {
        bool filled = false;
        if (s.ownDb) {
            RunReporting(
                [&] { filled = DeclarationRegister(*s.ownDb, nullptr, nullptr).kindHasDeclarations(s.cuit, n); });
        }
        addNode(Arbol, root, QStringLiteral("op%1").arg(n), kindName(n),
                filled ? QStringLiteral("lleno") : QStringLiteral("vacio"));
    }
    root->setExpanded(true);
}

void frmSelDJ::nodeClicked(QTreeWidgetItem *item)
{
    const QString key = nodeKey(item);
    static const QStringList kinds = {QStringLiteral("op1"), QStringLiteral("op2"), QStringLiteral("op3")};
    // indexOf gives -1 for the root or any other key, so n is 0 and the click is ignored; "op2"
    // gives index 1, so n is 2.
    const int n = int(kinds.indexOf(key)) + 1;
    if (n < 1)
        return;
    try {
        session().dj = qint16(n);
        frmDDJJ *reg = frmDDJJ::Open();
        // When the register closes the pictures show what it left.
        connect(reg, &frmDDJJ::closed, this, &frmSelDJ::CargarArbol, Qt::UniqueConnection);
    } catch (...) {
        // A failing click leaves the selector as it was.
    }
}

void frmSelDJ::closeEvent(QCloseEvent *event)
{
    if (g_selector == this)
        g_selector = nullptr;
    QWidget::closeEvent(event);
}

}  // namespace qvrs
