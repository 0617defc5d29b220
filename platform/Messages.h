// Every message box of the program goes through here. The service hands each
// box to one back end:
//   - the window back end (the program installs it at start): modal boxes;
//   - MessageSink (tests): records each box and answers it, so no dialog waits;
//   - ConsoleMessages (command-line front, and the default when nothing else is
//     installed): writes "<title>: <text>" to standard error and answers every
//     question No (Cancel where there is one) unless the caller set an answer.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace qvrs {

enum class MessageKind { Error, Informacion, Aviso, Critico, Advertencia, Consulta, Eliminacion, Confirmacion };

QString messageTitle(MessageKind kind);
// The kinds that ask a question (Advertencia, Consulta, Eliminacion, Confirmacion).
bool isQuestion(MessageKind kind);

// Shows the text in a modal box of the kind (Error, Informacion, Aviso, Critico).
void ShowMessage(const QString &text, MessageKind kind);
// Asks and returns the answer: true on Yes/OK (Error always answers true).
bool AskUser(const QString &text, MessageKind kind);

// Boxes outside the eight kinds, with a title of their own.
enum class BoxIcon { None, Information, Warning, Critical, Question };
enum class BoxButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class Answer { Ok, Yes, No, Cancel };
// Returns true on Yes/OK. `defaultNo` preselects No.
bool ShowBox(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons, bool defaultNo = false);
// The same with the button pressed (for Yes/No/Cancel questions).
Answer AskBox(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons, bool defaultNo = false);
// A one-line input ("" when cancelled).
QString AskText(const QString &prompt, const QString &title, const QString &initial = QString());
// File pickers; empty when cancelled.
QString AskOpenFileName(const QString &title, const QString &folder, const QString &filter);
QString AskSaveFileName(const QString &title, const QString &folder, const QString &filter);

// One box as the program asked for it.
struct ShownMessage {
    QString text;
    QString title;
    MessageKind kind = MessageKind::Informacion;
    bool custom = false;  // a ShowBox/AskText/file picker, not one of the eight kinds
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    bool defaultNo = false;
};

enum class PromptKind { Text, OpenFile, SaveFile };

// What shows boxes. The service keeps one; installing another replaces it
// while the installer lives (see MessageBackendScope).
class MessageBackend {
public:
    virtual ~MessageBackend() = default;
    // Shows the box and returns the button pressed (Ok for a box with one button).
    virtual Answer show(const ShownMessage &message) = 0;
    // An input or a file picker: `message.text` is the prompt or the picker's title.
    virtual QString prompt(PromptKind kind, const ShownMessage &message, const QString &initial,
                           const QString &filter) = 0;
};

// The back end in use (the console one when none was installed).
MessageBackend &messageBackend();
// Installs a back end for the whole process (the window back end at start).
void installMessageBackend(MessageBackend *backend);

// Console back end: "<title>: <text>" on standard error, then the answer taken.
class ConsoleMessages : public MessageBackend {
public:
    // Decides a question's answer; nothing means the default (No, or Cancel where there is one).
    using Answerer = std::function<std::optional<Answer>(const ShownMessage &)>;
    void setAnswerer(Answerer answerer) { m_answerer = std::move(answerer); }
    Answer show(const ShownMessage &message) override;
    QString prompt(PromptKind kind, const ShownMessage &message, const QString &initial,
                   const QString &filter) override;

private:
    Answerer m_answerer;
};

// Recording back end for tests: replaces the real dialogs while it lives.
// Answers are taken in order; when none is queued, questions are answered
// with `defaultAnswer` (Yes/OK when true, No otherwise).
class MessageSink : public MessageBackend {
public:
    MessageSink();
    ~MessageSink() override;
    MessageSink(const MessageSink &) = delete;
    MessageSink &operator=(const MessageSink &) = delete;

    void queueAnswer(bool yes) { answers.push_back(yes ? Answer::Yes : Answer::No); }
    void queueButton(Answer answer) { answers.push_back(answer); }
    void queueText(const QString &text) { texts.push_back(text); }
    void clear() { shown.clear(); }
    QStringList texts_shown() const;
    bool contains(const QString &text) const;
    const ShownMessage *last() const { return shown.empty() ? nullptr : &shown.back(); }

    Answer show(const ShownMessage &message) override;
    QString prompt(PromptKind kind, const ShownMessage &message, const QString &initial,
                   const QString &filter) override;

    std::vector<ShownMessage> shown;
    std::deque<Answer> answers;
    std::deque<QString> texts;  // for AskText and the file pickers
    bool defaultAnswer = true;
    // Called after each box is recorded (a test may act while "the box is open").
    std::function<void(const ShownMessage &)> onShown;

private:
    MessageBackend *m_previous = nullptr;
};

}  // namespace qvrs
