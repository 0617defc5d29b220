/*
 * Keeps one process-wide help state. setHelpFile reads a UTF-8 file and parse splits it into
 * numbered topics. showTopic records the requested number and passes it to the viewer that
 * setViewer installed, and each window carries its topic as a Qt dynamic property. There are no
 * topics until setHelpFile has run, and with no viewer installed showTopic only records the
 * number.
 */
#include "platform/Help.h"

#include <QFile>
#include <QObject>
#include <QVariant>

namespace qvrs {

namespace {

QString g_file;
QMap<int, HelpTopic> g_topics;
int g_lastTopic = 0;
std::function<void(int)> g_viewer;
const char *const kTopicProperty = "qvrsHelpTopic";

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
        // A "#topic" line whose number does not parse falls through and is kept as a body line of
        // the current topic.
        if (line.startsWith(QLatin1String("#topic "))) {
            const QString rest = line.mid(7).trimmed();
            const qsizetype sp = rest.indexOf(u' ');
            bool ok = false;
            // Example: "#topic 12 Saving files" gives number 12 and title "Saving files"; a
            // repeated number replaces the earlier topic and its body.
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
        // Lines before the first topic line have no current topic and are dropped.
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
    // Cleared first so that a file that cannot be opened leaves no topics from the previous one.
    g_topics.clear();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        g_topics = parse(QString::fromUtf8(f.readAll()));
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

void Help::setViewer(std::function<void(int)> viewer)
{
    g_viewer = std::move(viewer);
}

void Help::showTopic(int topic)
{
    g_lastTopic = topic;
    if (g_viewer)
        g_viewer(topic);
}

void Help::setWindowTopic(QObject *window, int topic)
{
    if (window)
        window->setProperty(kTopicProperty, topic);
}

int Help::windowTopic(const QObject *window)
{
    // Gives 0 for a null window or for one never given a topic, because an invalid QVariant
    // converts to 0.
    return window ? window->property(kTopicProperty).toInt() : 0;
}

}  // namespace qvrs
