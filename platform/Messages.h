// Every message box of the program goes through here. Tests install a
// MessageSink that records each box and answers it, so no dialog ever waits.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace qvrs {

enum class MessageKind { Error, Informacion, Aviso, Critico, Advertencia, Consulta, Eliminacion, Confirmacion };

QString messageTitle(MessageKind kind);

// Shows the text in a modal box of the kind (Error, Informacion, Aviso, Critico).
void ShowMessage(const QString &text, MessageKind kind);
// Asks and returns the answer: true on Yes/OK (Error always answers true).
bool AskUser(const QString &text, MessageKind kind);

// Boxes outside the eight kinds, with a title of their own.
enum class BoxIcon { None, Information, Warning, Critical, Question };
enum class BoxButtons { Ok, YesNo, OkCancel };
// Returns true on Yes/OK.
bool ShowBox(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons);
// A one-line input ("" when cancelled).
QString AskText(const QString &prompt, const QString &title, const QString &initial = QString());
// File pickers; empty when cancelled.
QString AskOpenFileName(const QString &title, const QString &folder, const QString &filter);
QString AskSaveFileName(const QString &title, const QString &folder, const QString &filter);

// One box as it was shown.
struct ShownMessage {
    QString text;
    QString title;
    MessageKind kind = MessageKind::Informacion;
    bool custom = false;  // a ShowBox/AskText/file picker, not one of the eight kinds
};

// Replaces the real dialogs while it lives (tests). Answers are taken in order;
// when none is queued, questions are answered with `defaultAnswer`.
class MessageSink {
public:
    MessageSink();
    ~MessageSink();
    MessageSink(const MessageSink &) = delete;
    MessageSink &operator=(const MessageSink &) = delete;

    void queueAnswer(bool yes) { answers.push_back(yes); }
    void queueText(const QString &text) { texts.push_back(text); }
    void clear() { shown.clear(); }
    QStringList texts_shown() const;
    bool contains(const QString &text) const;
    const ShownMessage *last() const { return shown.empty() ? nullptr : &shown.back(); }

    std::vector<ShownMessage> shown;
    std::deque<bool> answers;
    std::deque<QString> texts;  // for AskText and the file pickers
    bool defaultAnswer = true;
    // Called after each box is recorded (a test may act while "the box is open").
    std::function<void(const ShownMessage &)> onShown;
};

}  // namespace qvrs
