/*
 * Routes every message box and prompt to one MessageBackend: the installed one, or else a
 * function-local ConsoleMessages. The free functions build a ShownMessage in one of two ways: from
 * one of the eight kinds, which sets title, icon and buttons, or from an explicit title, icon and
 * buttons. They hand it to the backend and turn its Answer into what the caller wants. MessageSink
 * installs itself when constructed and puts back the backend it displaced when destroyed, if it is
 * still the one installed.
 */
#include "platform/Messages.h"

#include <cstdio>

namespace qvrs {

namespace {

ConsoleMessages &consoleBackend()
{
    // Built on first use, only when no backend was installed at that moment.
    static ConsoleMessages console;
    return console;
}

MessageBackend *g_backend = nullptr;

bool isYes(Answer a)
{
    return a == Answer::Yes || a == Answer::Ok;
}

BoxIcon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
    // Error and Critico share the critical icon; every question kind reaches the default case and
    // gets the question icon.
    case MessageKind::Critico:
        return BoxIcon::Critical;
    case MessageKind::Informacion:
    case MessageKind::Aviso:
        return BoxIcon::Information;
    default:
        return BoxIcon::Question;
    }
}

BoxButtons buttonsOf(MessageKind kind)
{
    // Consulta is the only kind with OK/Cancel; the other three question kinds get Yes/No and the
    // informational kinds a single OK.
    if (kind == MessageKind::Consulta)
        return BoxButtons::OkCancel;
    return isQuestion(kind) ? BoxButtons::YesNo : BoxButtons::Ok;
}

ShownMessage kindMessage(const QString &text, MessageKind kind)
{
    ShownMessage m;
    m.text = text;
    m.title = messageTitle(kind);
    m.kind = kind;
    m.icon = iconOf(kind);
    m.buttons = buttonsOf(kind);
    return m;
}

ShownMessage boxMessage(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons, bool defaultNo)
{
    ShownMessage m;
    m.text = text;
    m.title = title;
    m.custom = true;
    m.icon = icon;
    m.buttons = buttons;
    m.defaultNo = defaultNo;
    return m;
}

// The answer a box without a choice, or a refused question, gives.
Answer negativeAnswer(BoxButtons buttons)
{
    // A box with only OK has nothing to refuse with, so Ok itself is returned.
    switch (buttons) {
    case BoxButtons::Ok:
        return Answer::Ok;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel:
        return Answer::Cancel;
    case BoxButtons::YesNo:
        return Answer::No;
    }
    return Answer::No;
}

QString answerName(Answer a)
{
    switch (a) {
    case Answer::Ok:
        return QStringLiteral("Aceptar");
    case Answer::Yes:
        return QStringLiteral("Sí");
    case Answer::No:
        return QStringLiteral("No");
    case Answer::Cancel:
        return QStringLiteral("Cancelar");
    }
    return QString();
}

}  // namespace

QString messageTitle(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QStringLiteral("Error");
    case MessageKind::Informacion:
        return QStringLiteral("Información");
    case MessageKind::Aviso:
        return QStringLiteral("Aviso");
    case MessageKind::Critico:
        return QStringLiteral("Crítico");
    case MessageKind::Advertencia:
        return QStringLiteral("Advertencia");
    case MessageKind::Consulta:
        return QStringLiteral("Consulta");
    case MessageKind::Eliminacion:
        return QStringLiteral("Eliminación");
    case MessageKind::Confirmacion:
        return QStringLiteral("Confirmación");
    }
    return QString();
}

bool isQuestion(MessageKind kind)
{
    return kind == MessageKind::Advertencia || kind == MessageKind::Consulta || kind == MessageKind::Eliminacion
           || kind == MessageKind::Confirmacion;
}

MessageBackend &messageBackend()
{
    return g_backend ? *g_backend : consoleBackend();
}

void installMessageBackend(MessageBackend *backend)
{
    g_backend = backend;
}

void ShowMessage(const QString &text, MessageKind kind)
{
    messageBackend().show(kindMessage(text, kind));
}

bool AskUser(const QString &text, MessageKind kind)
{
    const Answer a = messageBackend().show(kindMessage(text, kind));
    // Error returns true whatever was answered, but only after the box has been shown or recorded.
    if (kind == MessageKind::Error)
        return true;
    // Informational kinds return false even though they are answered Ok; only question kinds count
    // Yes or Ok as true.
    return isQuestion(kind) && isYes(a);
}

Answer AskBox(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons, bool defaultNo)
{
    return messageBackend().show(boxMessage(text, title, icon, buttons, defaultNo));
}

bool ShowBox(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons, bool defaultNo)
{
    return isYes(AskBox(text, title, icon, buttons, defaultNo));
}

QString AskText(const QString &prompt, const QString &title, const QString &initial)
{
    // The prompt goes in message.text and the initial value goes in its own argument; the box is
    // also marked Consulta although custom is true.
    ShownMessage m = boxMessage(prompt, title, BoxIcon::None, BoxButtons::OkCancel, false);
    m.kind = MessageKind::Consulta;
    return messageBackend().prompt(PromptKind::Text, m, initial, QString());
}

QString AskOpenFileName(const QString &title, const QString &folder, const QString &filter)
{
    // The title doubles as the message text because backends read message.text as the picker's
    // title; the folder travels as the initial value.
    ShownMessage m = boxMessage(title, title, BoxIcon::None, BoxButtons::OkCancel, false);
    m.kind = MessageKind::Consulta;
    return messageBackend().prompt(PromptKind::OpenFile, m, folder, filter);
}

QString AskSaveFileName(const QString &title, const QString &folder, const QString &filter)
{
    ShownMessage m = boxMessage(title, title, BoxIcon::None, BoxButtons::OkCancel, false);
    m.kind = MessageKind::Consulta;
    return messageBackend().prompt(PromptKind::SaveFile, m, folder, filter);
}

// ---------------------------------------------------------------- console

Answer ConsoleMessages::show(const ShownMessage &message)
{
    QString text = message.text;
    // CRLF is folded before lone CR, so "a\r\nb" becomes one line break, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    std::fprintf(stderr, "%s: %s\n", qPrintable(message.title), qPrintable(text));
    // A box with only OK prints no answer line and never consults the answerer.
    if (message.buttons == BoxButtons::Ok)
        return Answer::Ok;
    Answer a = negativeAnswer(message.buttons);
    if (m_answerer) {
        // An answerer that returns nothing keeps the negative default, for example Cancel for
        // Yes/No/Cancel.
        if (const std::optional<Answer> chosen = m_answerer(message))
            a = *chosen;
    }
    std::fprintf(stderr, "  -> %s\n", qPrintable(answerName(a)));
    std::fflush(stderr);
    return a;
}

// Never reads input: it prints the prompt with a Cancel answer and returns an empty string, the
// cancelled result.
QString ConsoleMessages::prompt(PromptKind, const ShownMessage &message, const QString &, const QString &)
{
    std::fprintf(stderr, "%s: %s\n  -> %s\n", qPrintable(message.title), qPrintable(message.text),
                 qPrintable(answerName(Answer::Cancel)));
    std::fflush(stderr);
    return QString();
}

// ---------------------------------------------------------------- recording

MessageSink::MessageSink() : m_previous(g_backend)
{
    // Makes this sink the process backend at once; the displaced backend is kept for the
    // destructor.
    g_backend = this;
}

MessageSink::~MessageSink()
{
    // Restores the earlier backend only if nothing replaced this sink in the meantime.
    if (g_backend == this)
        g_backend = m_previous;
}

Answer MessageSink::show(const ShownMessage &message)
{
    shown.push_back(message);
    Answer a = Answer::Ok;
    // Boxes with only OK always get Ok and leave the queued answers untouched.
    if (message.buttons != BoxButtons::Ok) {
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
            // A Yes/No answer to an OK/Cancel question means OK/Cancel.
            if (message.buttons == BoxButtons::OkCancel)
                a = isYes(a) ? Answer::Ok : Answer::Cancel;
        } else if (defaultAnswer) {
            // With defaultAnswer true the positive button wins: Ok for OK/Cancel and Yes for the
            // other question boxes.
            a = message.buttons == BoxButtons::OkCancel ? Answer::Ok : Answer::Yes;
        } else {
            // With defaultAnswer false: No for Yes/No and Cancel for OK/Cancel; Yes/No/Cancel is
            // turned into No below rather than Cancel.
            a = negativeAnswer(message.buttons);
            if (message.buttons == BoxButtons::YesNoCancel)
                a = Answer::No;
        }
    }
    // Runs after the answer is chosen and before it is returned, so a test's callback acts while
    // the caller still waits on the box.
    if (onShown)
        onShown(shown.back());
    return a;
}

QString MessageSink::prompt(PromptKind, const ShownMessage &message, const QString &, const QString &)
{
    shown.push_back(message);
    if (onShown)
        onShown(shown.back());
    // An empty queue answers like a cancelled input or picker.
    if (texts.empty())
        return QString();
    QString t = texts.front();
    texts.pop_front();
    return t;
}

QStringList MessageSink::texts_shown() const
{
    QStringList out;
    for (const auto &m : shown)
        out << m.text;
    return out;
}

bool MessageSink::contains(const QString &text) const
{
    for (const auto &m : shown)
        if (m.text == text)
            return true;
    return false;
}

}  // namespace qvrs
