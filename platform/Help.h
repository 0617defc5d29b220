// The help layer: a help file of numbered topics, and F1 on every window that has one.
//
// The help file is UTF-8 text. A line "#topic N Title" starts topic N; the
// lines up to the next such line are its contents (simple HTML allowed).
// Lines starting with "##" are comments.
#pragma once

#include <QMap>
#include <QString>

class QWidget;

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
    // The last topic asked for (tests).
    static int lastTopicShown();
    // Makes F1 on the window (and its children) open the topic.
    static void setWindowTopic(QWidget *window, int topic);
    static int windowTopic(const QWidget *window);
    // Parses help text (exposed for tests).
    static QMap<int, HelpTopic> parse(const QString &text);
};

}  // namespace qvrs
