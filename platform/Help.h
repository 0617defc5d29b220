// The help layer: a help file of numbered topics, and F1 on every window that has one.
//
// The help file is UTF-8 text. A line "#topic N Title" starts topic N; the
// lines up to the next such line are its contents (simple HTML allowed).
// Lines starting with "##" are comments.
#pragma once

#include <QMap>
#include <QString>

#include <functional>

class QObject;

namespace qvrs {

struct HelpTopic {
    int number = 0;
    QString title;
    QString body;
};

class Help {
public:
    // Sets and loads the help file (the program sets programFolder()/QVRS.hlp at start).
    static void setHelpFile(const QString &path);
    static QString helpFile();
    static const QMap<int, HelpTopic> &topics();
    // Opens the help viewer at the topic (the first topic when it does not exist).
    static void showTopic(int topic);
    // The viewer that shows a topic (the windows library installs one; without
    // it showing a topic only records it).
    static void setViewer(std::function<void(int topic)> viewer);
    // The last topic asked for (tests).
    static int lastTopicShown();
    // The window's topic: F1 on it (and its children) opens the topic once the
    // windows library's viewer is installed.
    static void setWindowTopic(QObject *window, int topic);
    static int windowTopic(const QObject *window);
    // Parses help text (exposed for tests).
    static QMap<int, HelpTopic> parse(const QString &text);
};

}  // namespace qvrs
