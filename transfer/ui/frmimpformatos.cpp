/*
 * Manages the import formats of each table type and runs imports and exports with them. The
 * table-type combo sets m_gConfig and reloads the format grid; the grid's current row sets
 * m_gFormato and the name box. setState switches among three button sets: Normal; Rename, while a
 * name is edited; and Running, during a transfer. While m_banderaimporta is set, every button but
 * Cancelar does nothing and the window cannot close. A transfer runs inside the button's handler
 * with a RunMonitor that updates the status line and lets events run, so Cancelar can reach the
 * running TextImport or TextExport through m_import or m_export.
 */
#include "transfer/ui/frmimpformatos.h"

#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/QueryModel.h"
#include "platform/ui/EditorSupport.h"
#include "printing/ui/frmConsul.h"
#include "store/DeclarationKey.h"
#include "store/ImportLayouts.h"
#include "store/Session.h"
#include "transfer/ImportLayout.h"
#include "transfer/TextExport.h"
#include "transfer/TextImport.h"
#include "transfer/ui/frmErrores.h"
#include "transfer/ui/frmconfigcampos.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace qvrs {

namespace {

// Indexes into cmdImportar and names; the table in buildControls lists Exportar right after
// Importar, though its index is the last.
enum Button {
    kAgregar = 0,
    kModificar = 1,
    kEliminar = 2,
    kDetallar = 3,
    kImportar = 4,
    kAceptar = 5,
    kCancelar = 6,
    kSalir = 7,
    kExportar = 8,
};

const QString kIdle = QStringLiteral("Esperando Inicialización...");
// The same filter goes to the open and the save dialogs.
const QString kFileFilter = QStringLiteral("Archivos *.txt|*.txt|");

// Throws when the session has no open database; each use in this file is inside RunReporting,
// which reports the error.
Database &ownDb()
{
    Session &s = session();
    if (!s.ownDb)
        throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
    return *s.ownDb;
}

// The images of the status icon: a sheet at rest, then a sheet with an arrow
// going through it in three steps.
QPixmap statusImage(int index)
{
    // Index 0 draws the sheet alone. Indexes 1 to 3 add the arrow centred at y = 5 + 6 × index,
    // that is 11, 17 and 23 on the 28-pixel image, stepping down the sheet.
    QPixmap pm(28, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
    p.setBrush(Qt::white);
    QPainterPath sheet;
    sheet.moveTo(6, 3);
    sheet.lineTo(17, 3);
    sheet.lineTo(22, 8);
    sheet.lineTo(22, 25);
    sheet.lineTo(6, 25);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1));
    // Four ruled lines, at y 10, 13, 16 and 19.
    for (int y = 10; y <= 21; y += 3)
        p.drawLine(9, y, 19, y);
    if (index > 0) {
        const int y = 5 + 6 * index;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x6f, 0xd0));
        QPainterPath arrow;
        arrow.moveTo(1, y - 2);
        arrow.lineTo(14, y - 2);
        arrow.lineTo(14, y - 5);
        arrow.lineTo(21, y);
        arrow.lineTo(14, y + 5);
        arrow.lineTo(14, y + 2);
        arrow.lineTo(1, y + 2);
        arrow.closeSubpath();
        p.drawPath(arrow);
    }
    return pm;
}

void centreOnScreen(QWidget *w)
{
    // Falls back to the primary screen when the widget has no screen yet.
    const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (screen)
        w->move(screen->availableGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
}

// The combo changes only by choosing from its list: typed letters do not pick entries.
class ListOnlyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Only keys that produce printable text are dropped; arrows, Enter and Esc have empty
            // or non-printable text and still work.
            if (!key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
        }
        return false;
    }
};

// The whole text of the name is selected whenever the box takes the focus.
class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The selection is made after the focus event, so the line edit's own handling of it, or
        // of the click that gave the focus, does not replace it.
        if (event->type() == QEvent::FocusIn)
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        return false;
    }
};

}  // namespace

// What the window shows of a run: the line or record count, the progress bar,
// the status text when it ends, the error file; and waiting events run
// between records so that "Cancelar" can be pressed.
class frmimpformatos::RunMonitor : public TransferMonitor {
public:
    // The clock starts here, so the first yield shows progress only after 40 ms.
    RunMonitor(frmimpformatos *window, bool import) : m_w(window), m_import(import) { m_clock.start(); }

    void started(qint64 total) override
    {
        m_total = total;
        m_w->lblTotalLineas->setText(numberWithLeadingBlank(total));
        if (m_import) {
            // A total of 0 still gives a range of 0 to 1, since a maximum of 0 would turn the bar
            // into a busy indicator; totals beyond int are capped.
            m_w->Progreso->setRange(0, int(std::clamp<qint64>(total, 1, std::numeric_limits<int>::max())));
            m_w->Progreso->setValue(0);
        } else {
            // An export shows its count in the status texts; the progress bar stays hidden for it.
            m_w->setStatus(QStringLiteral(" Exportando Registros... "));
            m_w->lblDe->setText(QStringLiteral("Registros: "));
        }
        // Lets the new texts paint before the first record is handled.
        QApplication::processEvents();
    }
    void yield() override
    {
        // Waiting events run every few hundredths of a second, not at every line.
        if (m_clock.elapsed() < 40)
            return;
        m_clock.restart();
        showProgress();
        // Queued clicks, Cancelar among them, are handled here; they may call requestCancel on the
        // transfer that is running.
        QApplication::processEvents();
    }
    // Only stores the count; the bar is painted in yield and ended, so a fast run does not repaint
    // at each line.
    void progress(qint64 done, qint64) override { m_done = done; }
    void ended(TransferOutcome outcome) override
    {
        showProgress();
        // afterRun clears m_banderaimporta, which the importing or exporting method checks
        // afterwards to learn whether the run reached its end.
        m_w->afterRun(outcome, m_import);
    }
    // Opens the error viewer modally over this window; Mostrar itself reports a missing file.
    void showErrorLog(const QString &path) override { frmErrores::Mostrar(path, m_w); }

private:
    void showProgress()
    {
        // The bar is used only for imports.
        if (!m_import)
            return;
        // The estimate may fall short of the lines a file really has.
        if (m_done > m_w->Progreso->maximum())
            m_w->Progreso->setMaximum(int(std::min<qint64>(m_done, std::numeric_limits<int>::max())));
        // Example: with a maximum of 1000 and 1200 lines done, the maximum is raised to 1200
        // before the value is set.
        m_w->Progreso->setValue(int(std::min<qint64>(m_done, m_w->Progreso->maximum())));
    }

    frmimpformatos *m_w;
    bool m_import;
    QElapsedTimer m_clock;
    qint64 m_total = 0;
    qint64 m_done = 0;
};

frmimpformatos::frmimpformatos(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmimpformatos"));
    setWindowTitle(QStringLiteral("Formatos de Importacion"));
    setModal(true);
    Help::setWindowTopic(this, 17);
    buildControls();

    // Opening: the table types, the first one chosen with its formats.
    RunReporting(
        [&] {
            // Each type keeps its codigoTabla as item data, which selectTableType reads into
            // m_gConfig.
            for (const TableTypeRecord &t : ImportLayouts(ownDb()).tableTypes())
                combotipo->addItem(t.nombreTabla, int(t.codigoTabla));
        },
        ErrorStyle::NoColon);
    combotipo->setCurrentIndex(combotipo->count() > 0 ? 0 : -1);
    // Called directly because the activated signal comes only from a user's choice; with no types,
    // index -1 makes it return and nothing loads.
    selectTableType(combotipo->currentIndex());
    m_banderaimporta = false;
    setState(State::Normal);
    resetStatus();
    adjustSize();
    // The window keeps this size; the fixed label widths and the bar's Ignored policy keep the
    // contents within it.
    setFixedSize(sizeHint());
    centreOnScreen(this);
}

frmimpformatos::~frmimpformatos() = default;

void frmimpformatos::buildControls()
{
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(8, 8, 0, 8);
    auto *left = new QVBoxLayout;
    main->addLayout(left, 1);

    m_fraTipo = new QGroupBox(QStringLiteral(" Importación de "), this);
    m_fraTipo->setObjectName(QStringLiteral("fraTipo"));
    auto *tl = new QVBoxLayout(m_fraTipo);
    combotipo = new QComboBox(m_fraTipo);
    combotipo->setObjectName(QStringLiteral("combotipo"));
    combotipo->setEditable(false);
    combotipo->installEventFilter(new ListOnlyFilter(combotipo));
    // activated fires whenever the user picks an entry, even the same one, so picking it again
    // reloads the formats.
    connect(combotipo, &QComboBox::activated, this, [this](int index) { selectTableType(index); });
    tl->addWidget(combotipo);
    left->addWidget(m_fraTipo);

    m_fraFormatos = new QGroupBox(QStringLiteral(" Formatos "), this);
    m_fraFormatos->setObjectName(QStringLiteral("fraFormatos"));
    auto *fl = new QVBoxLayout(m_fraFormatos);
    m_formats = new QueryModel(this);
    m_formats->setColumns({{QStringLiteral("Nombre"), QStringLiteral("Nombre"), {}}});
    grdimport = new QTableView(m_fraFormatos);
    grdimport->setObjectName(QStringLiteral("grdimport"));
    grdimport->setModel(m_formats);
    grdimport->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdimport->setSelectionMode(QAbstractItemView::SingleSelection);
    grdimport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdimport->horizontalHeader()->setStretchLastSection(true);
    grdimport->horizontalHeader()->setSectionsClickable(false);
    grdimport->verticalHeader()->setDefaultSectionSize(22);
    grdimport->verticalHeader()->setFixedWidth(18);
    grdimport->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdimport->setMinimumSize(430, 150);
    connect(grdimport->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Skipped while loadFormats or selectFormat move the row themselves.
                if (!m_selectingFormat)
                    selectFormat(current.row());
            });
    fl->addWidget(grdimport);
    auto *nameRow = new QHBoxLayout;
    auto *lblFormato = new QLabel(QStringLiteral("Formato:"), m_fraFormatos);
    txtformato = new QLineEdit(m_fraFormatos);
    txtformato->setObjectName(QStringLiteral("txtformato"));
    txtformato->setMaxLength(kFormatNameWidth);
    txtformato->setToolTip(QStringLiteral("Formato seleccionado"));
    txtformato->installEventFilter(new SelectAllOnFocus(txtformato));
    lblFormato->setBuddy(txtformato);
    nameRow->addWidget(lblFormato);
    nameRow->addWidget(txtformato, 1);
    fl->addLayout(nameRow);
    left->addWidget(m_fraFormatos, 1);

    // The status line.
    auto *status = new QFrame(this);
    status->setObjectName(QStringLiteral("fraEstado"));
    status->setFrameShape(QFrame::StyledPanel);
    auto *sl = new QHBoxLayout(status);
    sl->setContentsMargins(6, 2, 6, 2);
    lblEstado = new QLabel(QStringLiteral("Estado:"), status);
    lblEstado->setObjectName(QStringLiteral("lblEstado"));
    lblimportacion = new QLabel(status);
    lblimportacion->setObjectName(QStringLiteral("lblimportacion"));
    // Fixed widths: the texts change while the window keeps its size.
    lblimportacion->setFixedWidth(190);
    lblDe = new QLabel(status);
    lblDe->setObjectName(QStringLiteral("lblDe"));
    lblDe->setFixedWidth(90);
    lblTotalLineas = new QLabel(status);
    lblTotalLineas->setObjectName(QStringLiteral("lblTotalLineas"));
    lblTotalLineas->setFixedWidth(80);
    Progreso = new QProgressBar(status);
    Progreso->setObjectName(QStringLiteral("Progreso"));
    Progreso->setRange(0, 100);
    Progreso->setValue(0);
    Progreso->setTextVisible(true);
    // It takes the room of the texts it replaces: its own minimum would widen
    // the fixed window at the first import.
    Progreso->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Progreso->hide();
    picAnimacion = new QLabel(status);
    picAnimacion->setObjectName(QStringLiteral("picAnimacion"));
    picAnimacion->setFixedSize(28, 28);
    sl->addWidget(lblEstado);
    sl->addWidget(lblimportacion);
    sl->addWidget(lblDe);
    sl->addWidget(lblTotalLineas);
    sl->addWidget(Progreso, 1);
    sl->addStretch(0);
    sl->addWidget(picAnimacion);
    status->setFixedHeight(36);
    left->addWidget(status);

    m_editor = new EditorSupport(this);
    struct ColumnButton {
        int index;
        const char *tip;
        const char *picture;
        void (frmimpformatos::*command)();
    };
    const ColumnButton buttons[] = {
        {kAgregar, "Agregar", "agregar", &frmimpformatos::Agregar},
        {kModificar, "Modificar", "modificar", &frmimpformatos::Modificar},
        {kEliminar, "Eliminar", "eliminar", &frmimpformatos::Eliminar},
        {kDetallar, "Detallar", "detallar", &frmimpformatos::Detallar},
        {kImportar, "Importar", "importar", &frmimpformatos::ImportarArchivo},
        {kExportar, "Exportar", "exportar", &frmimpformatos::ExportarArchivo},
        {kAceptar, "Aceptar", "aceptar", &frmimpformatos::Aceptar},
        {kCancelar, "Cancelar", "cancelar", &frmimpformatos::Cancelar},
        {kSalir, "Salir", "salir", &frmimpformatos::Salir},
    };
    // Object names by button index, so index 4 is cmdImportar(4), whatever its place in the table
    // above.
    static const char *const names[] = {"cmdImportar(0)", "cmdImportar(1)", "cmdImportar(2)",
                                        "cmdImportar(3)", "cmdImportar(4)", "cmdImportar(5)",
                                        "cmdImportar(6)", "cmdImportar(7)", "cmdImportar(8)"};
    for (const ColumnButton &button : buttons) {
        const int index = button.index;
        const auto command = button.command;
        cmdImportar[index] = m_editor->addButton(names[index], QString::fromUtf8(button.tip),
                                                 QString::fromLatin1(button.picture), [this, index, command] {
                                                     // While a run goes, only "Cancelar" is heard.
                                                     if (m_banderaimporta && index != kCancelar)
                                                         return;
                                                     (this->*command)();
                                                 });
    }
    m_editor->addStretch();
    m_editor->setEscape(nullptr, cmdImportar[kSalir]);
    m_editor->setEnterOrder({cmdImportar[kAceptar], cmdImportar[kAgregar]});
    main->addWidget(m_editor->buttonColumn());

    tmrlabel = new QTimer(this);
    tmrlabel->setObjectName(QStringLiteral("tmrlabel"));
    // Each timeout returns the status line to its idle text; afterRun starts the timer after a
    // run.
    tmrlabel->setInterval(timerInterval(3000));
    connect(tmrlabel, &QTimer::timeout, this, &frmimpformatos::statusTimerFired);
    tmrAnimacion = new QTimer(this);
    tmrAnimacion->setObjectName(QStringLiteral("tmrAnimacion"));
    tmrAnimacion->setInterval(timerInterval(500));
    // Steps the image 1, 2, 3, 1, ...; from the resting image 0 it goes to 1.
    connect(tmrAnimacion, &QTimer::timeout, this, [this] { showImage(m_image >= 3 ? 1 : m_image + 1); });
}

// ---------------------------------------------------------------- choosing

void frmimpformatos::selectTableType(int index)
{
    // Entries with an empty text are ignored.
    if (index < 0 || combotipo->itemText(index).isEmpty())
        return;
    m_gConfig = combotipo->itemData(index).toInt();
    loadFormats();
    // The first format of the new type, or none when it has no formats.
    selectFormat(m_formats->rowCount() > 0 ? 0 : -1);
    // Reapplied only in Normal, so the enabled commands match the new type's format count.
    if (m_state == State::Normal)
        setState(State::Normal);
}

void frmimpformatos::loadFormats()
{
    // While set, the row changes that the refresh causes are not taken as a choice; callers pick
    // the row afterwards with selectFormat.
    m_selectingFormat = true;
    RunReporting(
        [&] {
            // idformato is the key column, which rowOfKey uses after a reload.
            m_formats->setQuery(&ownDb(), QStringLiteral("FROM Importacion_Formatos WHERE tipo_tabla = ?"), {m_gConfig},
                                {QStringLiteral("idformato")});
            m_formats->refresh();
        },
        ErrorStyle::NoColon);
    m_selectingFormat = false;
}

void frmimpformatos::selectFormat(int row)
{
    // Cleared first, so that when no row is chosen the name box is left empty.
    txtformato->clear();
    if (row < 0 || row >= m_formats->rowCount()) {
        // 0 means that no format is chosen; each command on a format returns at once on it.
        m_gFormato = 0;
        return;
    }
    const Row r = m_formats->rowAt(row);
    m_gFormato = r.value(QStringLiteral("idformato")).toInt();
    txtformato->setText(r.value(QStringLiteral("Nombre")).toString());
    // The grid is moved only when its row differs, with the guard set so that the move does not
    // call back into this method.
    if (grdimport->currentIndex().row() != row) {
        m_selectingFormat = true;
        grdimport->selectionModel()->setCurrentIndex(m_formats->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_selectingFormat = false;
    }
}

// ---------------------------------------------------------------- states

void frmimpformatos::setState(State state)
{
    m_state = state;
    QPushButton *const *b = cmdImportar;
    switch (state) {
    case State::Normal: {
        m_editor->showOnly(
            {b[kAgregar], b[kModificar], b[kEliminar], b[kDetallar], b[kImportar], b[kExportar], b[kSalir]});
        txtformato->setReadOnly(true);
        qint64 count = 0;
        // The count is read from the database each time; after an error it stays 0, which disables
        // the grid and the format commands.
        RunReporting([&] { count = ImportLayouts(ownDb()).formatCount(m_gConfig); }, ErrorStyle::NoColon);
        if (count == 0)
            txtformato->clear();
        grdimport->setEnabled(count > 0);
        combotipo->setEnabled(true);
        // The commands on a format wait for one to be chosen.
        const bool chosen = count > 0 && m_gFormato != 0;
        for (int i : {kModificar, kEliminar, kDetallar, kImportar, kExportar})
            b[i]->setEnabled(chosen);
        break;
    }
    case State::Rename:
        // Renaming locks the grid and the type, so m_gFormato cannot change until Aceptar or
        // Cancelar.
        m_editor->showOnly({b[kAceptar], b[kCancelar]});
        txtformato->setReadOnly(false);
        grdimport->setEnabled(false);
        combotipo->setEnabled(false);
        break;
    case State::Running:
        // Only Cancelar is shown; the button lambda also ignores the others while m_banderaimporta
        // is set.
        m_editor->showOnly({b[kCancelar]});
        txtformato->setReadOnly(true);
        grdimport->setEnabled(false);
        combotipo->setEnabled(false);
        break;
    }
}

void frmimpformatos::setStatus(const QString &text)
{
    lblimportacion->setText(text);
}

void frmimpformatos::resetStatus()
{
    setStatus(kIdle);
    lblDe->clear();
    lblTotalLineas->clear();
    stopAnimation();
    showImage(0);
}

void frmimpformatos::statusTimerFired()
{
    resetStatus();
}

void frmimpformatos::startAnimation()
{
    tmrAnimacion->start();
}

void frmimpformatos::stopAnimation()
{
    tmrAnimacion->stop();
}

void frmimpformatos::showImage(int image)
{
    m_image = image;
    picAnimacion->setPixmap(statusImage(image));
}

void frmimpformatos::afterRun(TransferOutcome outcome, bool import)
{
    // NotRun changes no status text; every outcome starts the idle timer and unlocks the window.
    if (outcome == TransferOutcome::Completed)
        setStatus(import ? QStringLiteral(" Importación Finalizada ") : QStringLiteral(" Exportación Finalizada "));
    else if (outcome != TransferOutcome::NotRun)
        setStatus(import ? QStringLiteral(" Importación Cancelada ") : QStringLiteral(" Exportación Cancelada "));
    tmrlabel->start();
    m_banderaimporta = false;
    setState(State::Normal);
    combotipo->setFocus();
}

// ---------------------------------------------------------------- commands

void frmimpformatos::Agregar()
{
    ShowMessage(QStringLiteral("No se pueden agregar nuevos formatos en esta Versión!"), MessageKind::Informacion);
}

void frmimpformatos::Modificar()
{
    if (m_gFormato == 0)
        return;
    m_banderaCadena = txtformato->text();
    // Rename shows only Aceptar and Cancelar and makes txtformato editable.
    m_banderaModif = true;
    setState(State::Rename);
    txtformato->setFocus();
    txtformato->selectAll();
}

void frmimpformatos::Aceptar()
{
    const QString name = txtformato->text();
    ImportLayouts::RenameResult result = ImportLayouts::RenameResult::NoFormat;
    // A database error returns here and leaves the window in Rename with the typed name.
    if (!RunReporting([&] { result = ImportLayouts(ownDb()).rename(m_gFormato, name); }, ErrorStyle::NoColon))
        return;
    switch (result) {
    // An empty or already used name keeps Rename open, with the focus on the name.
    case ImportLayouts::RenameResult::EmptyName:
        ShowMessage(QStringLiteral("El nombre del formato no es válido."), MessageKind::Error);
        txtformato->setFocus();
        return;
    case ImportLayouts::RenameResult::NameTaken:
        ShowMessage(QStringLiteral("El nombre de formato especificado ya se encuentra cargado."), MessageKind::Error);
        txtformato->setFocus();
        return;
    case ImportLayouts::RenameResult::Renamed:
    // Renamed and NoFormat both reload the list and leave Rename.
    case ImportLayouts::RenameResult::NoFormat:
        break;
    }
    const qint32 kept = m_gFormato;
    loadFormats();
    // The row is found again by its key, as the new name may move it in the reloaded list; if the
    // row is gone, the first row or none is chosen.
    const int row = m_formats->rowOfKey({kept});
    selectFormat(row >= 0 ? row : (m_formats->rowCount() > 0 ? 0 : -1));
    m_banderaModif = false;
    setState(State::Normal);
}

void frmimpformatos::Cancelar()
{
    if (m_banderaimporta) {
        // What is stored so far is committed before the question waits for its answer.
        if (m_import)
            RunReporting([&] { m_import->checkpoint(); }, ErrorStyle::NoColon);
        // No lets the run go on; Yes only asks the run to stop, and afterRun ends the Running
        // state when it does.
        if (ShowBox(QStringLiteral("Desea Cancelar el Proceso Actual?"), QStringLiteral("Confirmar!"),
                    BoxIcon::Question, BoxButtons::YesNo)) {
            // Only one of the two pointers is set, by whichever of ImportarArchivo and
            // ExportarArchivo is running.
            if (m_import)
                m_import->requestCancel();
            if (m_export)
                m_export->requestCancel();
        }
        return;
    }
    // Outside a run this is the Cancelar of Rename.
    if (!ShowBox(QStringLiteral("Desea Cancelar el Proceso Actual?"), QStringLiteral("Confirmar!"), BoxIcon::Question,
                 BoxButtons::YesNo))
        return;
    m_banderaModif = false;
    setState(State::Normal);
    // The stored name again.
    const int row = grdimport->currentIndex().row();
    // selectFormat refills the name from the model row, dropping the typed text.
    selectFormat(row >= 0 ? row : (m_formats->rowCount() > 0 ? 0 : -1));
}

void frmimpformatos::Eliminar()
{
    if (m_gFormato == 0)
        return;
    // Formats with ids up to kLastStandardFormat cannot be removed.
    if (m_gFormato <= kLastStandardFormat) {
        ShowMessage(QStringLiteral("Los Formatos Estandar no se pueden eliminar!!"), MessageKind::Informacion);
        return;
    }
    if (!AskUser(QStringLiteral("¿Confirma la eliminación del Formato de Importación seleccionado?"),
                 MessageKind::Advertencia))
        return;
    // After a failed remove, the list and the choice stay as they were.
    const bool removed = RunReporting([&] { ImportLayouts(ownDb()).remove(m_gFormato); }, ErrorStyle::NoColon);
    if (!removed)
        return;
    loadFormats();
    // After a removal the first format is chosen.
    selectFormat(m_formats->rowCount() > 0 ? 0 : -1);
    setState(State::Normal);
}

void frmimpformatos::Detallar()
{
    if (m_gFormato == 0)
        return;
    {
        // The enclosing block destroys the detail dialog before the list is reloaded.
        frmconfigcampos detail(m_gConfig, m_gFormato, combotipo->currentText(), this);
        detail.exec();
    }
    // The format's row again (its separator may have changed).
    const qint32 kept = m_gFormato;
    loadFormats();
    const int row = m_formats->rowOfKey({kept});
    selectFormat(row >= 0 ? row : (m_formats->rowCount() > 0 ? 0 : -1));
    setState(State::Normal);
}

void frmimpformatos::ImportarArchivo()
{
    if (m_gFormato == 0)
        return;
    // The idle timer is stopped so that it cannot reset the status line during the run.
    tmrlabel->stop();
    // The status texts give way to the progress bar even before the file is chosen.
    lblimportacion->hide();
    lblDe->hide();
    lblTotalLineas->hide();
    picAnimacion->hide();
    Progreso->setRange(0, 100);
    Progreso->setValue(0);
    Progreso->show();
    setStatus(QStringLiteral(" Importando Archivo... "));
    lblDe->setText(QStringLiteral("Total Líneas: "));

    // An empty path, from a cancelled dialog, or a missing file restores the idle status without a
    // run.
    const QString path = AskOpenFileName(QStringLiteral("Abrir"), programFolder(), kFileFilter);
    m_archivoImportar = path;
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        m_banderaimporta = true;
        setState(State::Running);
        picAnimacion->show();
        startAnimation();
        RunReporting(
            [&] {
                ImportRequest request;
                request.formatId = m_gFormato;
                request.tableType = m_gConfig;
                request.key = DeclarationKey::fromSession();
                request.codSociedad = session().codSociedad;
                request.filePath = path;
                // The monitor and the run live only inside this lambda; m_import points to the run
                // just for the time of run().
                RunMonitor monitor(this, true);
                TextImport run(ownDb(), request, &monitor);
                m_import = &run;
                run.run();
                m_import = nullptr;
            },
            ErrorStyle::NoColon);
        // Cleared again in case an exception left the lambda before its own reset.
        m_import = nullptr;
        // When the run reached its end, afterRun, called from ended, has already cleared the flag.
        if (m_banderaimporta) {
            // A failure before the run could start.
            m_banderaimporta = false;
            setState(State::Normal);
        }
    } else {
        setStatus(kIdle);
        lblDe->clear();
        lblTotalLineas->clear();
        Progreso->setValue(0);
    }
    // In every case the bar is hidden and the status texts come back.
    Progreso->hide();
    Progreso->setValue(0);
    lblimportacion->show();
    lblDe->show();
    lblTotalLineas->show();
    picAnimacion->show();
}

void frmimpformatos::ExportarArchivo()
{
    if (m_gFormato == 0)
        return;
    // Unlike an import, the status texts stay in view; RunMonitor::started writes the export texts
    // into them.
    const QString path = AskSaveFileName(QStringLiteral("Guardar como"), programFolder(), kFileFilter);
    m_archivoImportar = path;
    startAnimation();
    if (!path.isEmpty()) {
        tmrlabel->stop();
        m_banderaimporta = true;
        setState(State::Running);
        RunReporting(
            [&] {
                ExportRequest request;
                request.formatId = m_gFormato;
                request.tableType = m_gConfig;
                request.key = DeclarationKey::fromSession();
                request.codSociedad = session().codSociedad;
                request.filePath = path;
                RunMonitor monitor(this, false);
                TextExport run(ownDb(), request, &monitor);
                m_export = &run;
                run.run();
                m_export = nullptr;
            },
            ErrorStyle::NoColon);
        m_export = nullptr;
        // Still set when ended never ran, as after an error before or during the run.
        if (m_banderaimporta) {
            m_banderaimporta = false;
            setState(State::Normal);
        }
    }
    stopAnimation();
}

void frmimpformatos::Salir()
{
    accept();
}

// Reached by Esc and by the title-bar close button.
void frmimpformatos::reject()
{
    // The window stays while a run goes; Esc is "Salir" only while it is shown.
    if (m_banderaimporta)
        return;
    // Salir is hidden in Rename, so Esc does nothing there.
    if (cmdImportar[kSalir]->isVisible())
        QDialog::reject();
}

// Static, so frmconfigcampos can print a format without this window.
void frmimpformatos::ImprimirFormato(qint32 gConfig, qint32 gFormato, QWidget *parent)
{
    frmConsul viewer(parent);
    bool ready = RunReporting(
        [&] {
            Database &db = ownDb();
            ReportEngine &r = viewer.report();
            r.clearFormulas();
            // The password comes from the session's connect suffix and is given to the report
            // twice: alone and as a connect string.
            const QString password = Database::passwordOf(session().connectSuffix);
            r.setPassword(password);
            r.setConnect(QStringLiteral(";PWD=") + password);
            r.setDataSource(&db);
            r.setReportFileName(programFile(QStringLiteral("fimporta.rpt")));
            // The report names the format by the third column of its row.
            const Rows rows =
                db.query(QStringLiteral("select * from Importacion_Formatos where idformato = ?"), {gFormato});
            // Empty when the format's row is missing or has fewer than three columns.
            const QString name =
                rows.empty() || rows.front().columnCount() < 3 ? QString() : rows.front().value(2).toString();
            r.setFormula(0, QStringLiteral("Formula = '") + name + u'\'');
            // The report's rows are filtered to this table type and this format.
            r.setSelectionFormula(QStringLiteral("{importacion_desdehasta.codigo_import} = %1 and "
                                                 "{importacion_desdehasta.IdFormato} = %2")
                                      .arg(gConfig)
                                      .arg(gFormato));
        },
        ErrorStyle::NoColon);
    // The viewer opens only when every step above ran without error.
    if (ready)
        viewer.exec();
}

}  // namespace qvrs
