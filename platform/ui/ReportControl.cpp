/*
 * Drives report output through Qt's print support for ReportEngine's two destinations. showPreview
 * replaces any earlier preview with a ReportPreview, a frame around QPrintPreviewWidget on its own
 * high-resolution printer whose pages are drawn by paintReportPages, the same routine print uses
 * on a real printer. print sets up a printer from the document's page size, orientation, title and
 * copy count, lets the process-wide hook adjust it, and reports ErrPrinter through fail when
 * starting or finishing the job goes wrong.
 */
#include "platform/ui/ReportControl.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsView>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qvrs {

using namespace report;

namespace {

// A function-local static, shared by every ReportControl and empty until setPrinterSetup is
// called.
std::function<void(QPrinter &)> &printerSetup()
{
    static std::function<void(QPrinter &)> setup;
    return setup;
}

// The preview: the pages as the printer would receive them, drawn by the same
// code, fitted to the width of the window. Ctrl + wheel zooms.
class ReportPreview : public QFrame {
public:
    // The shared pointer keeps the document alive for as long as the preview may repaint.
    ReportPreview(std::shared_ptr<const ReportDocument> doc, QWidget *parent)
        : QFrame(parent), m_doc(std::move(doc)), m_printer(QPrinter::HighResolution)
    {
        setObjectName(QStringLiteral("vistaPrevia"));
        // Full page, so painter coordinates start at the paper edge, the same as in print().
        m_printer.setFullPage(true);
        m_printer.setPageSize(m_doc->pageSize);
        m_printer.setPageOrientation(m_doc->orientation);
        m_printer.setDocName(m_doc->title);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QPrintPreviewWidget(&m_printer, this);
        layout->addWidget(m_view);
        // Pages are drawn on demand whenever the preview widget emits paintRequested, as it does
        // on updatePreview.
        QObject::connect(m_view, &QPrintPreviewWidget::paintRequested, m_view, [this](QPrinter *printer) {
            QPainter painter(printer);
            paintReportPages(painter, *printer, *m_doc);
        });
        m_view->setViewMode(QPrintPreviewWidget::SinglePageView);
        m_view->fitToWidth();
        // The graphics view is an internal child of QPrintPreviewWidget; when it is not found,
        // wheel zoom and the return to the top are simply absent.
        if (auto *view = m_view->findChild<QGraphicsView *>()) {
            view->viewport()->installEventFilter(this);
            // The page is read from its top: every fitting of the page to the
            // window (which centres it) goes back there, until the user scrolls
            // or zooms; from then on the place is theirs. (A user's scrolling
            // announces itself before the value moves.)
            QScrollBar *bar = view->verticalScrollBar();
            auto toTop = [this, bar] {
                if (!m_userMoved && bar->value() != bar->minimum())
                    bar->setValue(bar->minimum());
            };
            QObject::connect(bar, &QScrollBar::rangeChanged, this, toTop);
            QObject::connect(bar, &QScrollBar::valueChanged, this, toTop);
            // actionTriggered comes from user interaction with the bar, not from setValue, so
            // toTop's own reset never counts as a user move.
            QObject::connect(bar, &QScrollBar::actionTriggered, this, [this] { m_userMoved = true; });
        }
    }
    ~ReportPreview() override
    {
        // The preview draws on the printer: it goes first.
        delete m_view;
    }
    // Asks the preview widget to repaint its pages through paintRequested.
    void draw() { m_view->updatePreview(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            // Any wheel turn, plain scroll or zoom, hands the position to the user.
            m_userMoved = true;
            // Ctrl + wheel zooms by a factor of 1.1 per event and is consumed so the view does not
            // also scroll; a zero vertical delta is consumed without zooming.
            if (wheel->modifiers() & Qt::ControlModifier) {
                if (wheel->angleDelta().y() > 0)
                    m_view->zoomIn(1.1);
                else if (wheel->angleDelta().y() < 0)
                    m_view->zoomOut(1.1);
                return true;
            }
        }
        return QFrame::eventFilter(watched, event);
    }

private:
    std::shared_ptr<const ReportDocument> m_doc;
    QPrinter m_printer;
    QPrintPreviewWidget *m_view = nullptr;
    bool m_userMoved = false;
};

}  // namespace

ReportControl::~ReportControl()
{
    // The QPointer is null if the preview was already deleted, for instance with its parent
    // window, and deleting null does nothing.
    delete m_preview.data();
}

void ReportControl::setPrinterSetup(std::function<void(QPrinter &)> setup)
{
    printerSetup() = std::move(setup);
}

bool ReportControl::showPreview()
{
    // Each run to the window replaces the previous preview.
    delete m_preview.data();
    auto *preview = new ReportPreview(sharedDocument(), m_windowParent.data());
    preview->setFrameShape(m_windowBorder ? QFrame::StyledPanel : QFrame::NoFrame);
    // A set placement wins; without one a parentless preview becomes a top-level window of
    // 900x700, while one with a parent keeps its default size.
    if (m_placement.isValid())
        preview->setGeometry(m_placement);
    else if (!m_windowParent)
        preview->resize(900, 700);
    m_preview = preview;
    preview->draw();
    preview->show();
    // Always reports success; the preview has no failure path of its own.
    return true;
}

bool ReportControl::print()
{
    const ReportDocument &doc = document();
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageSize(doc.pageSize);
    printer.setPageOrientation(doc.orientation);
    printer.setDocName(doc.title);
    // The hook runs after these settings and can override any of them, such as pointing the job at
    // a file.
    printer.setCopyCount(copies());
    if (printerSetup())
        printerSetup()(printer);
    QPainter painter;
    // begin fails when no job can be started; nothing is painted then.
    if (!painter.begin(&printer)) {
        fail(ErrPrinter,
             QStringLiteral("No se pudo iniciar la impresión en la impresora \"%1\"").arg(printer.printerName()));
        return false;
    }
    const bool ok = paintReportPages(painter, printer, doc);
    // painter.end() is evaluated first, so the job is always closed, even when painting failed,
    // before the error is raised.
    if (!painter.end() || !ok || printer.printerState() == QPrinter::Error) {
        fail(ErrPrinter, QStringLiteral("La impresora \"%1\" no completó la impresión").arg(printer.printerName()));
        return false;
    }
    return true;
}

}  // namespace qvrs
