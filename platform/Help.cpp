#include "platform/Help.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qvrs {

namespace {

QString g_file;
QMap<int, HelpTopic> g_topics;
int g_lastTopic = 0;
QPointer<QDialog> g_viewer;
QPointer<QTextBrowser> g_browser;
const char *const kTopicProperty = "qvrsHelpTopic";

// F1 anywhere inside a window with a topic opens that topic.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
            for (auto *w = qobject_cast<QWidget *>(watched); w; w = w->parentWidget()) {
                const int topic = Help::windowTopic(w);
                if (topic > 0) {
                    Help::showTopic(topic);
                    return true;
                }
            }
        }
        return false;
    }
};

void ensureFilter()
{
    static HelpKeyFilter *filter = nullptr;
    if (!filter && qApp) {
        filter = new HelpKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

}  // namespace

QMap<int, HelpTopic> Help::parse(const QString &text)
{
    QMap<int, HelpTopic> topics;
    HelpTopic *current = nullptr;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(QLatin1String("##")))
            continue;
        if (line.startsWith(QLatin1String("#topic "))) {
            const QString rest = line.mid(7).trimmed();
            const qsizetype sp = rest.indexOf(u' ');
            bool ok = false;
            const int n = (sp < 0 ? rest : rest.left(sp)).toInt(&ok);
            if (ok) {
                HelpTopic t;
                t.number = n;
                t.title = sp < 0 ? QString() : rest.mid(sp + 1).trimmed();
                topics.insert(n, t);
                current = &topics[n];
                continue;
            }
        }
        if (current)
            current->body += line + u'\n';
    }
    for (auto &t : topics)
        t.body = t.body.trimmed();
    return topics;
}

void Help::setHelpFile(const QString &path)
{
    g_file = path;
    g_topics.clear();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        g_topics = parse(QString::fromUtf8(f.readAll()));
    ensureFilter();
}

QString Help::helpFile()
{
    return g_file;
}

const QMap<int, HelpTopic> &Help::topics()
{
    return g_topics;
}

int Help::lastTopicShown()
{
    return g_lastTopic;
}

void Help::showTopic(int topic)
{
    g_lastTopic = topic;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!g_viewer) {
        g_viewer = new QDialog(nullptr, Qt::Window);
        g_viewer->setObjectName(QStringLiteral("frmAyudaVisor"));
        g_viewer->setAttribute(Qt::WA_DeleteOnClose);
        g_viewer->resize(560, 420);
        auto *layout = new QVBoxLayout(g_viewer);
        g_browser = new QTextBrowser(g_viewer);
        g_browser->setObjectName(QStringLiteral("txtAyuda"));
        layout->addWidget(g_browser);
    }
    HelpTopic t;
    if (g_topics.contains(topic))
        t = g_topics.value(topic);
    else if (!g_topics.isEmpty())
        t = g_topics.first();
    else
        t.body = QStringLiteral("No se encuentra el archivo de ayuda %1.").arg(g_file);
    g_viewer->setWindowTitle(t.title.isEmpty() ? QStringLiteral("Ayuda") : QStringLiteral("Ayuda - ") + t.title);
    g_browser->setHtml(QStringLiteral("<h3>%1</h3>%2").arg(t.title.toHtmlEscaped(), t.body));
    g_viewer->show();
    g_viewer->raise();
    g_viewer->activateWindow();
}

void Help::setWindowTopic(QWidget *window, int topic)
{
    if (window)
        window->setProperty(kTopicProperty, topic);
    ensureFilter();
}

int Help::windowTopic(const QWidget *window)
{
    return window ? window->property(kTopicProperty).toInt() : 0;
}

}  // namespace qvrs
