#include "platform/Messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace qvrs {

namespace {
MessageSink *g_sink = nullptr;

QWidget *parentWindow()
{
    return QApplication::activeWindow();
}

bool record(const QString &text, const QString &title, MessageKind kind, bool custom, bool question)
{
    ShownMessage m{text, title, kind, custom};
    g_sink->shown.push_back(m);
    bool answer = g_sink->defaultAnswer;
    if (question && !g_sink->answers.empty()) {
        answer = g_sink->answers.front();
        g_sink->answers.pop_front();
    }
    if (g_sink->onShown)
        g_sink->onShown(m);
    return answer;
}

QString takeText()
{
    if (g_sink->texts.empty())
        return QString();
    QString t = g_sink->texts.front();
    g_sink->texts.pop_front();
    return t;
}

// Texts are kept with the line ends the program writes (CR, or CR LF); the box
// shows each as a line break.
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
    case MessageKind::Critico:
        return QMessageBox::Critical;
    case MessageKind::Informacion:
    case MessageKind::Aviso:
        return QMessageBox::Information;
    default:
        return QMessageBox::Question;
    }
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

void ShowMessage(const QString &text, MessageKind kind)
{
    if (g_sink) {
        record(text, messageTitle(kind), kind, false, false);
        return;
    }
    QMessageBox box(iconOf(kind), messageTitle(kind), displayText(text), QMessageBox::Ok, parentWindow());
    box.exec();
}

bool AskUser(const QString &text, MessageKind kind)
{
    const bool question = kind == MessageKind::Advertencia || kind == MessageKind::Consulta
                          || kind == MessageKind::Eliminacion || kind == MessageKind::Confirmacion;
    if (g_sink) {
        const bool answer = record(text, messageTitle(kind), kind, false, question);
        return kind == MessageKind::Error ? true : (question ? answer : false);
    }
    if (!question) {
        ShowMessage(text, kind);
        return kind == MessageKind::Error;
    }
    const auto buttons =
        kind == MessageKind::Consulta ? (QMessageBox::Ok | QMessageBox::Cancel) : (QMessageBox::Yes | QMessageBox::No);
    QMessageBox box(QMessageBox::Question, messageTitle(kind), displayText(text), buttons, parentWindow());
    const int r = box.exec();
    return r == QMessageBox::Yes || r == QMessageBox::Ok;
}

bool ShowBox(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons)
{
    if (g_sink)
        return record(text, title, MessageKind::Informacion, true, buttons != BoxButtons::Ok);
    QMessageBox::Icon i = QMessageBox::NoIcon;
    switch (icon) {
    case BoxIcon::Information:
        i = QMessageBox::Information;
        break;
    case BoxIcon::Warning:
        i = QMessageBox::Warning;
        break;
    case BoxIcon::Critical:
        i = QMessageBox::Critical;
        break;
    case BoxIcon::Question:
        i = QMessageBox::Question;
        break;
    case BoxIcon::None:
        break;
    }
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    if (buttons == BoxButtons::YesNo)
        b = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == BoxButtons::OkCancel)
        b = QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(i, title, displayText(text), b, parentWindow());
    const int r = box.exec();
    return r == QMessageBox::Yes || r == QMessageBox::Ok;
}

QString AskText(const QString &prompt, const QString &title, const QString &initial)
{
    if (g_sink) {
        record(prompt, title, MessageKind::Consulta, true, false);
        return takeText();
    }
    bool ok = false;
    const QString t = QInputDialog::getText(parentWindow(), title, prompt, QLineEdit::Normal, initial, &ok);
    return ok ? t : QString();
}

QString AskOpenFileName(const QString &title, const QString &folder, const QString &filter)
{
    if (g_sink) {
        record(title, title, MessageKind::Consulta, true, false);
        return takeText();
    }
    return QFileDialog::getOpenFileName(parentWindow(), title, folder, filter);
}

QString AskSaveFileName(const QString &title, const QString &folder, const QString &filter)
{
    if (g_sink) {
        record(title, title, MessageKind::Consulta, true, false);
        return takeText();
    }
    return QFileDialog::getSaveFileName(parentWindow(), title, folder, filter);
}

MessageSink::MessageSink()
{
    g_sink = this;
}

MessageSink::~MessageSink()
{
    if (g_sink == this)
        g_sink = nullptr;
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
