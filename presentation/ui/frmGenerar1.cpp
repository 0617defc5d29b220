/*
 * Builds and runs the generation window over one GenerationRun and that run's pipeline. The
 * constructor lays out one tab per entry of kMedios, a progress bar with a two-panel status bar
 * and the VERQBot1 buttons. It also registers progreso as the pipeline's progress callback, which
 * the destructor clears. The buttons call Generar, ImprimirFormulario and Salir; each keeps a busy
 * pointer while it works and reports exceptions itself. Whether the window ends through done or is
 * destroyed, cerrarArchivos runs once and has the pipeline delete the fixed text and clean up.
 */
#include "presentation/ui/frmGenerar1.h"

#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Icons.h"
#include "presentation/Generation.h"
#include "presentation/OutputPipeline.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qvrs {

namespace {

// The window's own help topic; MostrarPantalla sets the topic again from its argument.
constexpr int kHelpTopic = 38;

// The busy pointer for the length of a command.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};

// key is both the tab page's objectName and what quitarMedios and tabKeys look for; label names
// the tab, and icon is its standard picture.
struct Medio {
    const char *key;
    const char *label;
    QStyle::StandardPixmap icon;
};

// The order matters: quitarMedios indexes this array in the order of its arguments, diskette, cd,
// internet.
const Medio kMedios[] = {
    {"GDiskette", "Generar Diskette", QStyle::SP_DriveFDIcon},
    {"GCD", "Generar Archivo para presentación en CD", QStyle::SP_DriveCDIcon},
    {"GB64", "Generar Archivo para Presentaciones vía Internet", QStyle::SP_DriveNetIcon},
};

}  // namespace

frmGenerar1::frmGenerar1(GenerationRun &run, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_run(run),
      m_pipeline(run.pipeline())
{
    setObjectName(QStringLiteral("frmGenerar1"));
    setModal(true);
    // The caption stored with the window is replaced on opening: the register
    // always asks for the form to be printable.
    setWindowTitle(QStringLiteral("Generar Disquete / CD / Archivo "));
    // Read at construction only; a later change on the pipeline does not retitle the window.
    if (m_pipeline.EsFormulario())
        setWindowTitle(QStringLiteral("Generar diskette / Imprimir Formulario"));
    Help::setWindowTopic(this, kHelpTopic);

    TabMedios = new QTabWidget(this);
    TabMedios->setObjectName(QStringLiteral("TabMedios"));
    TabMedios->setIconSize(QSize(24, 24));
    for (const Medio &m : kMedios) {
        auto *page = new QWidget(TabMedios);
        page->setObjectName(QString::fromLatin1(m.key));
        auto *pageLayout = new QVBoxLayout(page);
        // Only the GB64 page gets the folder chooser; activar, Generar and the loop below use
        // VrqDir without a null check.
        if (QLatin1String(m.key) == QLatin1String("GB64")) {
            VrqDir = new VERQDir(page);
            VrqDir->setObjectName(QStringLiteral("VrqDir"));
            pageLayout->addWidget(VrqDir);
        } else {
            auto *l = new QLabel(QString::fromUtf8(m.label), page);
            pageLayout->addWidget(l);
            pageLayout->addStretch();
        }
        TabMedios->addTab(page, QApplication::style()->standardIcon(m.icon), QString::fromUtf8(m.label));
    }

    BarraProgreso = new QProgressBar(this);
    BarraProgreso->setObjectName(QStringLiteral("BarraProgreso"));
    // progreso clamps each reported percent into this range: 130 shows as 100, -5 as 0.
    BarraProgreso->setRange(0, 100);
    BarraProgreso->setValue(0);
    BarraProgreso->setTextVisible(false);

    BarraEstado = new QStatusBar(this);
    BarraEstado->setObjectName(QStringLiteral("BarraEstado"));
    BarraEstado->setSizeGripEnabled(false);
    m_panel1 = new QLabel(QStringLiteral("Porcentaje completado"), BarraEstado);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel2 = new QLabel(BarraEstado);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    BarraEstado->addWidget(m_panel1, 1);
    BarraEstado->addWidget(m_panel2, 1);
    // The hidden percentage label: every change of it shows in panel 2.
    PorcentajeMostrar = new QLabel(this);
    PorcentajeMostrar->setObjectName(QStringLiteral("PorcentajeMostrar"));
    PorcentajeMostrar->hide();

    VERQBot1 = new VERQBot(this);
    VERQBot1->setObjectName(QStringLiteral("VERQBot1"));
    VERQBot1->setBot_Generar(true);
    VERQBot1->setBot_ImprimirDecla(true);
    VERQBot1->setBot_Aceptar(true);
    VERQBot1->setBot_Cancelar(true);
    VERQBot1->setBot_Salir(true);
    VERQBot1->setEstado(VERQBot::Navegando);
    VERQBot1->setImage(backgroundPicture());
    VERQBot1->setStretch(true);
    // "Aceptar" and "Cancelar" are never offered here.
    VERQBot1->HacerOperacion(VERQBot::Mostrar, VERQBot::Aceptar, false);
    VERQBot1->HacerOperacion(VERQBot::Mostrar, VERQBot::Cancelar, false);
    // Enter presses this default button (see the loop below).
    VERQBot1->PonerDefault(VERQBot::Generar);
    connect(VERQBot1, &VERQBot::BotonGenerar, this, &frmGenerar1::Generar);
    connect(VERQBot1, &VERQBot::BotonImprimirDecla, this, &frmGenerar1::ImprimirFormulario);
    connect(VERQBot1, &VERQBot::BotonSalir, this, &frmGenerar1::Salir);

    auto *left = new QVBoxLayout;
    left->addWidget(TabMedios, 1);
    left->addWidget(BarraProgreso);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 0, 0);
    top->addLayout(left, 1);
    top->addWidget(VERQBot1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(top, 1);
    layout->addWidget(BarraEstado);
    resize(640, 400);
    VERQBot1->setFixedHeight(330);

    // Enter presses "Generar" wherever the focus is, except on another
    // button of the column: the chooser's buttons never take the default.
    for (QPushButton *b : VrqDir->findChildren<QPushButton *>())
        b->setAutoDefault(false);

    // The lambda captures this, so the destructor clears the callback before the window goes.
    m_pipeline.setProgress([this](int percent, const QString &label) { progreso(percent, label); });
}

frmGenerar1::~frmGenerar1()
{
    // Unhooked before the cleanup; cerrarArchivos does nothing if done has already run it.
    m_pipeline.setProgress({});
    cerrarArchivos();
}

void frmGenerar1::setPicBotonera(const QPixmap &picture)
{
    VERQBot1->setImage(picture);
}

void frmGenerar1::quitarMedios(bool diskette, bool cd, bool internet)
{
    // Tabs are found by key, not by index, so removing one does not shift the lookup of the next.
    // For example, (true, false, false) removes GB64, then GCD, and leaves GDiskette. A key whose
    // tab is already gone finds no match and is skipped.
    const bool enabled[] = {diskette, cd, internet};
    for (int i = 2; i >= 0; --i) {
        if (enabled[i])
            continue;
        for (int t = 0; t < TabMedios->count(); ++t)
            if (TabMedios->widget(t)->objectName() == QLatin1String(kMedios[i].key)) {
                QWidget *page = TabMedios->widget(t);
                TabMedios->removeTab(t);
                // removeTab does not delete the page, so it is hidden to keep it from being drawn.
                page->hide();
                break;
            }
    }
    // With all three media disabled no tab remains and the index is left alone.
    if (TabMedios->count() > 0)
        TabMedios->setCurrentIndex(0);
}

// The keys of the remaining tabs, in display order.
QStringList frmGenerar1::tabKeys() const
{
    QStringList keys;
    for (int t = 0; t < TabMedios->count(); ++t)
        keys << TabMedios->widget(t)->objectName();
    return keys;
}

void frmGenerar1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, so the chooser goes back to the program folder each time the window
    // appears.
    activar();
}

void frmGenerar1::activar()
{
    // The pointer is normal here: every command restores its own busy pointer.
    VrqDir->setPath(programFolder());
    if (TabMedios->count() > 0 && TabMedios->currentIndex() < 0)
        TabMedios->setCurrentIndex(0);
    VERQBot1->HacerOperacion(VERQBot::DarFoco, VERQBot::Generar);
}

void frmGenerar1::progreso(int percent, const QString &label)
{
    BarraProgreso->setValue(std::clamp(percent, 0, 100));
    // Panel 1 names what panel 2 counts; after a failure both are emptied.
    m_panel1->setText(label.isEmpty() ? QString() : QStringLiteral("Porcentaje completado"));
    // The text passes through the hidden label first, so panel 2 always matches it.
    PorcentajeMostrar->setText(label);
    m_panel2->setText(PorcentajeMostrar->text());
    // Repaints the bar and panels during a long pipeline step while holding back clicks, so no
    // button can start a second command inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmGenerar1::Generar()
{
    try {
        BusyPointer busy;
        // The destination is the chooser's path at the moment the button is pressed.
        m_run.Generar(VrqDir->Path());
    } catch (const std::exception &e) {
        // The pipeline tells its own failures; anything else is reported here.
        ReportError(DbErr::Generic, QString::fromLocal8Bit(e.what()));
    }
}

void frmGenerar1::ImprimirFormulario()
{
    try {
        QStringList names;
        {
            // The busy pointer covers the packing only; it is restored before the print window
            // opens.
            BusyPointer busy;
            names << m_run.EmpaquetarParaFormulario();
        }
        // With no print callback set, the names are packed and dropped.
        if (m_imprimirFormulario)
            m_imprimirFormulario(names);
    } catch (const std::exception &e) {
        ReportError(DbErr::Generic, QString::fromLocal8Bit(e.what()));
    }
    // The window is active again once the preview has closed.
    activar();
}

void frmGenerar1::Salir()
{
    // For a QDialog, close leads to reject and done, where the run's files are deleted.
    close();
}

void frmGenerar1::cerrarArchivos()
{
    // done and the destructor both call this; the flag makes the pipeline's cleanup run once per
    // window.
    if (m_closed)
        return;
    m_closed = true;
    // The text stays for further "Generar" and "Imprimir Formulario" until the
    // window goes; then the run's folder goes with everything in it.
    m_pipeline.BorrarFijo();
    m_pipeline.Limpiar();
}

void frmGenerar1::done(int result)
{
    // Runs before QDialog::done, so the files are gone by the time exec returns to
    // MostrarPantalla.
    cerrarArchivos();
    QDialog::done(result);
}

}  // namespace qvrs
