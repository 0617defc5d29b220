#include "printing/ui/frmConsul.h"
#include "platform/Program.h"

#include "platform/Help.h"
#include "platform/Messages.h"
#include "store/Session.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace qvrs {

namespace {

const char *const kPrintFailed =
    "Ha ocurrido un error al imprimir por favor verifique la configuración de su impresora";

// Height of the band under the preview that holds the buttons, and how far
// the buttons' lower edge stands above the window's.
constexpr int kButtonBand = 50;
constexpr int kButtonHeight = 26;
constexpr int kButtonLift = 20;

}  // namespace

frmConsul::frmConsul(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConsul"));
    setWindowTitle(QStringLiteral("Impresión"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(480, 360);
    setWindowState(Qt::WindowMaximized);

    auto makeButton = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);  // Enter must never start a print by itself
        b->setEnabled(false);
        return b;
    };
    cmdImprimir = makeButton("cmdImprimir", "Im&primir");
    cmdGuardarPDF = makeButton("cmdGuardarPDF", "&Guardar PDF");
    cmdSalir = makeButton("cmdSalir", "&Salir");
    connect(cmdImprimir, &QPushButton::clicked, this, &frmConsul::Imprimir);
    connect(cmdGuardarPDF, &QPushButton::clicked, this, &frmConsul::GuardarPDF);
    connect(cmdSalir, &QPushButton::clicked, this, &frmConsul::Salir);

    m_readyTimer = new QTimer(this);
    m_readyTimer->setObjectName(QStringLiteral("tmrListo"));
    m_readyTimer->setSingleShot(true);
    connect(m_readyTimer, &QTimer::timeout, this, &frmConsul::buttonsReady);
}

frmConsul::~frmConsul() = default;

void frmConsul::setHelpTopic(int topic)
{
    Help::setWindowTopic(this, topic);
}

int frmConsul::exec()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    return QDialog::exec();
}

void frmConsul::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        // Run once the window stands on the screen, so the preview gets its final size.
        QTimer::singleShot(0, this, &frmConsul::activate);
    }
}

void frmConsul::activate()
{
    update();
    m_report.setWindowParent(this);
    m_report.setWindowPlacement(0, 0, width(), height() - 30);
    m_report.setWindowBorder(false);
    const int error = m_report.run();
    placeControls();
    if (error != 0) {
        setNormalPointer();
        ShowMessage(QStringLiteral("Se ha producido el Error N°: %1 - %2").arg(error).arg(m_report.lastErrorString()),
                    MessageKind::Error);
        // Nothing to print: only the way out is offered.
        cmdSalir->setEnabled(true);
        return;
    }
    m_readyTimer->start(timerInterval(1000));
}

void frmConsul::buttonsReady()
{
    setNormalPointer();
    cmdImprimir->setEnabled(true);
    cmdGuardarPDF->setEnabled(true);
    cmdSalir->setEnabled(true);
    m_ready = true;
}

void frmConsul::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void frmConsul::placeControls()
{
    const int w = width();
    const int h = height();
    if (QWidget *preview = m_report.previewWidget())
        preview->setGeometry(0, 0, w, std::max(0, h - kButtonBand));
    // The buttons share the width in equal parts that overlap by a few pixels,
    // so that they read as one bar.
    QPushButton *buttons[] = {cmdImprimir, cmdGuardarPDF, cmdSalir};
    const int n = 3;
    const int top = h - kButtonLift - kButtonHeight;
    for (int i = 0; i < n; ++i) {
        const int left = i == 0 ? -2 : i * w / n - 3;
        buttons[i]->setGeometry(left, top, w / n + 3 + (i == n - 1 ? 3 : 0), kButtonHeight);
    }
}

void frmConsul::paintEvent(QPaintEvent *event)
{
    setNormalPointer();
    QDialog::paintEvent(event);
}

void frmConsul::keyPressEvent(QKeyEvent *event)
{
    // Esc means "Salir", and only once "Salir" can be used.
    if (event->key() == Qt::Key_Escape && !cmdSalir->isEnabled()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmConsul::Imprimir()
{
    setBusyPointer();
    try {
        m_report.setDestination(ReportEngine::Destination::Printer);
        m_report.setCopies(1);
        const int error = m_report.run();
        setNormalPointer();
        if (error == ReportEngine::ErrBusy)
            return;  // a print already under way goes on by itself
        if (error != 0)
            ShowMessage(QString::fromUtf8(kPrintFailed), MessageKind::Error);
        else
            ShowMessage(QStringLiteral("La Impresión ha finalizado correctamente!"), MessageKind::Informacion);
    } catch (const std::exception &) {
        setNormalPointer();
        ShowMessage(QString::fromUtf8(kPrintFailed), MessageKind::Critico);
    }
}

void frmConsul::GuardarPDF()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString suggested =
        folder + u'/' + QFileInfo(m_report.reportFileName()).completeBaseName() + QStringLiteral(".pdf");
    QString path = AskSaveFileName(QStringLiteral("Guardar PDF"), suggested, QStringLiteral("Documentos PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    setBusyPointer();
    const bool written = m_report.writePdf(path);
    setNormalPointer();
    if (written)
        ShowMessage(QStringLiteral("El informe se ha guardado en ") + QDir::toNativeSeparators(path),
                    MessageKind::Informacion);
    else
        ShowMessage(QStringLiteral("No se pudo guardar el archivo PDF: ") + m_report.lastErrorString(),
                    MessageKind::Error);
}

void frmConsul::Salir()
{
    setNormalPointer();
    close();
}

void frmConsul::setBusyPointer()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void frmConsul::setNormalPointer()
{
    // The pointer is the program's, not this window's: whoever set the
    // waiting pointer before opening the viewer, it ends here.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

}  // namespace qvrs
