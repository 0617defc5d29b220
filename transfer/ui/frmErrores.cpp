/*
 * Shows a text file in a modal, read-only viewer. Mostrar builds the dialog on the stack and calls
 * load. It then either reports that there is nothing to show, or centres the dialog and runs it
 * until Salir or Esc closes it. load reads at most kShownBytes and decodes them as Windows-1252.
 * It trims a cut-off last line, marks the cut, and turns CR LF into line feeds.
 */
#include "transfer/ui/frmErrores.h"

#include "platform/Messages.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace qvrs {

// Without WindowCloseButtonHint the title bar has no close button, so the dialog ends through
// Salir or Esc.
frmErrores::frmErrores(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmErrores"));
    setWindowTitle(QStringLiteral(" Errores de Importación"));
    setModal(true);

    auto *main = new QVBoxLayout(this);
    Errores = new QPlainTextEdit(this);
    Errores->setObjectName(QStringLiteral("Errores"));
    Errores->setReadOnly(true);
    Errores->setLineWrapMode(QPlainTextEdit::NoWrap);
    Errores->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Errores->installEventFilter(this);
    main->addWidget(Errores, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdSalir = new QPushButton(QStringLiteral("&Salir"), this);
    cmdSalir->setObjectName(QStringLiteral("cmdSalir"));
    cmdSalir->setAutoDefault(false);
    connect(cmdSalir, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cmdSalir);
    main->addLayout(buttons);
    resize(820, 460);
}

bool frmErrores::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Errores && event->type() == QEvent::KeyPress) {
        // The text cannot be changed or walked with keys; Esc still closes.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            reject();
        // Returning true consumes every key, Esc included, so none of them reaches the box.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool frmErrores::load(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    // Reading stops after kShownBytes; for a longer file the position is then short of the end,
    // which atEnd tests below.
    const QByteArray bytes = file.read(kShownBytes);
    QStringDecoder decoder("windows-1252");
    QString text = decoder(bytes);
    if (!file.atEnd()) {
        // Cut at the last whole line.
        const qsizetype lastLine = text.lastIndexOf(u'\n');
        // Example: a read ending in "abc\r\nde" keeps "abc\r\n" and gets "...\r\n" added; a read
        // with no line feed at all is kept whole.
        if (lastLine >= 0)
            text.truncate(lastLine + 1);
        text += QStringLiteral("...\r\n");
    }
    // The lines end in CR LF; the box wants plain line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Errores->setPlainText(text);
    return true;
}

void frmErrores::Mostrar(const QString &path, QWidget *parent)
{
    frmErrores viewer(parent);
    // A missing file and one that cannot be opened give the same message.
    if (!viewer.load(path)) {
        ShowBox(QStringLiteral("No hay errores para mostrar"), QCoreApplication::applicationName(), BoxIcon::None,
                BoxButtons::Ok);
        return;
    }
    // Centred on the parent's screen, or on the primary screen when there is no parent.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        viewer.move(screen->availableGeometry().center() - viewer.rect().center());
    viewer.exec();
}

}  // namespace qvrs
