/*
 * Implements MessageBackend with Qt's standard dialogs: message boxes for show, input and file
 * dialogs for prompt, each parented to the active modal window, else the active window.
 * installWidgetMessages registers one instance that lives for the whole process. Line ends are
 * turned into line feeds and pipe-separated filters rewritten into Qt's form before display.
 */
#include "platform/ui/WidgetMessages.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qvrs {

namespace {

QWidget *parentWindow()
{
    // A running modal dialog comes first so the new box stacks above it; this may return null when
    // no window of the program is active, giving a parentless box.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// Texts are kept with the line ends the program writes (CR, or CR LF); the box
// shows each as a line break.
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF is replaced first; replacing lone CRs first would turn each CR LF into two line
    // breaks.
    text.replace(u'\r', u'\n');
    return text;
}

QMessageBox::Icon iconOf(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Critical:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::None:
        break;
    }
    // BoxIcon::None and any value outside the enum give no icon.
    return QMessageBox::NoIcon;
}

// The file dialogs take "Archivos *.txt|*.txt|" as Qt's "Archivos *.txt (*.txt)".
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|', Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    return out.isEmpty() ? filter : out.join(QStringLiteral(";;"));
}

}  // namespace

Answer WidgetMessages::show(const ShownMessage &message)
{
    // Ok is also what any BoxButtons value not listed below gets.
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (message.buttons) {
    case BoxButtons::Ok:
        break;
    case BoxButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case BoxButtons::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case BoxButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    QMessageBox box(iconOf(message.icon), message.title, displayText(message.text), buttons, parentWindow());
    if (message.defaultNo)
        box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        // The close box of a question counts as its refusal.
        return message.buttons == BoxButtons::YesNo ? Answer::No
               : message.buttons == BoxButtons::Ok  ? Answer::Ok
                                                    : Answer::Cancel;
    }
}

QString WidgetMessages::prompt(PromptKind kind, const ShownMessage &message, const QString &initial,
                               const QString &filter)
{
    switch (kind) {
    case PromptKind::Text: {
        bool ok = false;
        const QString t =
            QInputDialog::getText(parentWindow(), message.title, message.text, QLineEdit::Normal, initial, &ok);
        // Cancelling returns a null string rather than whatever was typed.
        return ok ? t : QString();
    }
    case PromptKind::OpenFile:
        // The message text serves as the dialog caption; cancelling gives an empty string.
        return QFileDialog::getOpenFileName(parentWindow(), message.text, initial, qtFilter(filter));
    case PromptKind::SaveFile:
        return QFileDialog::getSaveFileName(parentWindow(), message.text, initial, qtFilter(filter));
    }
    return QString();
}

void installWidgetMessages()
{
    // Static, so the backend outlives every call and repeated installs pass the same object.
    static WidgetMessages widgets;
    installMessageBackend(&widgets);
}

}  // namespace qvrs
