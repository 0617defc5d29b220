/*
 * Shows help topics in one shared non-modal dialog and routes the F1 key to them.
 * installHelpViewer installs an application-wide key filter once and registers showViewer as
 * Help's viewer. On F1 the filter walks from the widget that got the key up to the first ancestor
 * with a positive topic and asks Help to show it. The dialog and its text browser live in guarded
 * pointers, so a viewer the user closed (and so deleted) is rebuilt on next use, and each call
 * re-parents it under whatever modal window is active. frmAyuda is a lazily created single
 * instance that carries topic 1.
 */
#include "platform/ui/HelpViewer.h"

#include "platform/Help.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qvrs {

namespace {

// Both reset to null on their own when the dialog closes, since WA_DeleteOnClose deletes it and
// the browser with it.
QPointer<QDialog> g_viewer;
QPointer<QTextBrowser> g_browser;

// F1 anywhere inside a window with a topic opens that topic.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
            // The nearest widget with a positive topic wins, so a control inside a window uses
            // that window's topic unless it has one of its own.
            for (auto *w = qobject_cast<QWidget *>(watched); w; w = w->parentWidget()) {
                const int topic = Help::windowTopic(w);
                if (topic > 0) {
                    Help::showTopic(topic);
                    // The key is consumed only when a topic was found; otherwise F1 passes on to
                    // the window untouched.
                    return true;
                }
            }
        }
        return false;
    }
};

void showViewer(int topic)
{
    // Without a widget application there is nothing to show, so the call does nothing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // A window waiting in exec() blocks every window but its own: opened from
    // one, the help belongs to it, so that it shows in front of it and can be
    // read, scrolled and closed while that window waits. Otherwise it stands
    // on its own.
    QWidget *owner = QApplication::activeModalWidget();
    // An existing viewer whose parent is not the current modal window is moved under it; the size
    // is saved and restored around setParent so the move keeps the user's size.
    if (g_viewer && g_viewer->parentWidget() != owner) {
        const QSize size = g_viewer->size();
        g_viewer->setParent(owner, Qt::Window);
        g_viewer->resize(size);
    }
    if (!g_viewer) {
        // Built only when absent: on first use, or after the user closed it and WA_DeleteOnClose
        // destroyed it.
        g_viewer = new QDialog(owner, Qt::Window);
        g_viewer->setObjectName(QStringLiteral("frmAyudaVisor"));
        g_viewer->setWindowModality(Qt::NonModal);
        g_viewer->setAttribute(Qt::WA_DeleteOnClose);
        g_viewer->resize(560, 420);
        auto *layout = new QVBoxLayout(g_viewer);
        g_browser = new QTextBrowser(g_viewer);
        g_browser->setObjectName(QStringLiteral("txtAyuda"));
        layout->addWidget(g_browser);
        auto *buttons = new QHBoxLayout;
        auto *cerrar = new QPushButton(QStringLiteral("&Cerrar"), g_viewer);
        cerrar->setObjectName(QStringLiteral("cmdCerrar"));
        // Not auto-default, so Enter does not trigger the close button.
        cerrar->setAutoDefault(false);
        QObject::connect(cerrar, &QPushButton::clicked, g_viewer.data(), &QDialog::close);
        buttons->addStretch();
        buttons->addWidget(cerrar);
        layout->addLayout(buttons);
    }
    const QMap<int, HelpTopic> &topics = Help::topics();
    HelpTopic t;
    // An unknown topic falls back to the first topic in key order, and with no topics at all the
    // body names the help file that could not be found.
    if (topics.contains(topic))
        t = topics.value(topic);
    else if (!topics.isEmpty())
        t = topics.first();
    else
        t.body = QStringLiteral("No se encuentra el archivo de ayuda %1.").arg(Help::helpFile());
    g_viewer->setWindowTitle(t.title.isEmpty() ? QStringLiteral("Ayuda") : QStringLiteral("Ayuda - ") + t.title);
    // The title is escaped, but the body is inserted as HTML as it stands.
    g_browser->setHtml(QStringLiteral("<h3>%1</h3>%2").arg(t.title.toHtmlEscaped(), t.body));
    // Show, raise and activate together bring an existing viewer, possibly hidden by re-parenting
    // or buried, to the front.
    g_viewer->show();
    g_viewer->raise();
    g_viewer->activateWindow();
}

QPointer<frmAyuda> g_ayuda;

}  // namespace

frmAyuda::frmAyuda(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAyuda"));
    // A 1x1 fixed size: the widget exists to carry help topic 1.
    setFixedSize(1, 1);
    Help::setWindowTopic(this, 1);
}

frmAyuda *frmAyuda::instance()
{
    // Created on first request, and again after CloseIfOpen or any deletion has reset the guarded
    // pointer.
    if (!g_ayuda)
        g_ayuda = new frmAyuda();
    return g_ayuda;
}

void frmAyuda::CloseIfOpen()
{
    if (g_ayuda) {
        g_ayuda->close();
        // deleteLater rather than delete, so code still handling its events is not left with a
        // deleted object; the pointer is cleared at once so instance() builds a new one.
        g_ayuda->deleteLater();
        g_ayuda = nullptr;
    }
}

void installHelpViewer()
{
    // The filter is made once per process and parented to qApp; later calls only register the
    // viewer again. If qApp does not exist yet no filter is installed, and a later call can still
    // add it.
    static HelpKeyFilter *filter = nullptr;
    if (!filter && qApp) {
        filter = new HelpKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
    Help::setViewer(&showViewer);
}

}  // namespace qvrs
