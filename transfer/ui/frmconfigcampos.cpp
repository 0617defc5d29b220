/*
 * Edits, for one import format and one table type, where each field starts and ends in a line,
 * whether it is imported, and the decimal separator. Cargar_Grilla reads the fields, positions and
 * format through ImportLayouts and fills the grid while m_drawing is false. After that, each
 * change of current cell writes the open editor's text back to its cell, then lays txtdato or
 * ComboOpt over the new cell. Keys caught by eventFilter move the current cell through moveTo.
 * Aceptar writes back, validates, and saves positions and separator together before closing.
 */
#include "transfer/ui/frmconfigcampos.h"

#include "platform/ErrorReport.h"
#include "platform/Messages.h"
#include "platform/ui/Icons.h"
#include "store/Session.h"
#include "transfer/PositionGrid.h"
#include "transfer/ui/frmimpformatos.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qvrs {

namespace {

const QString kSi = QStringLiteral("Sí");
const QString kNo = QStringLiteral("No");

// Throws when the session has no open database; each caller in this file runs it inside
// RunReporting, which reports the error.
Database &ownDb()
{
    Session &s = session();
    if (!s.ownDb)
        throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
    return *s.ownDb;
}

}  // namespace

frmconfigcampos::frmconfigcampos(qint32 gConfig, qint32 gFormato, const QString &tableTypeText, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_gConfig(gConfig), m_gFormato(gFormato)
{
    setObjectName(QStringLiteral("frmconfigcampos"));
    setWindowTitle(QStringLiteral("Configuración de Importación de ") + tableTypeText);
    setModal(true);

    auto *main = new QVBoxLayout(this);
    // Zero rows here; Cargar_Grilla sets the row count from the fields it reads.
    grilla = new QTableWidget(0, 5, this);
    grilla->setObjectName(QStringLiteral("grilla"));
    grilla->setToolTip(QStringLiteral("Campos a Importar"));
    grilla->setHorizontalHeaderLabels({QString(), QStringLiteral("Concepto del dato"), QStringLiteral("Desde"),
                                       QStringLiteral("Hasta"), QStringLiteral("Importar?")});
    QFont bold = grilla->horizontalHeader()->font();
    bold.setBold(true);
    grilla->horizontalHeader()->setFont(bold);
    grilla->horizontalHeader()->setSectionsClickable(false);
    grilla->horizontalHeader()->setHighlightSections(false);
    grilla->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grilla->horizontalHeader()->setSectionResizeMode(kColConcepto, QHeaderView::Stretch);
    grilla->verticalHeader()->hide();
    grilla->verticalHeader()->setMinimumSectionSize(20);
    grilla->verticalHeader()->setDefaultSectionSize(22);
    grilla->setColumnWidth(0, 14);
    grilla->setColumnWidth(kColConcepto, 330);
    grilla->setColumnWidth(kColDesde, 70);
    grilla->setColumnWidth(kColHasta, 70);
    grilla->setColumnWidth(kColImportar, 80);
    grilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grilla->setSelectionMode(QAbstractItemView::SingleSelection);
    grilla->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The cell moves by Enter, the arrows and the mouse only.
    grilla->setTabKeyNavigation(false);
    grilla->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // At least the sum of the five column widths plus 22, with no horizontal bar.
    grilla->setMinimumSize(14 + 330 + 70 + 70 + 80 + 22, 340);
    connect(grilla, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { cellEntered(row, column); });
    // The editors sit on the viewport at a fixed geometry and do not follow a scroll, so scrolling
    // hides them.
    connect(grilla->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideEditors(); });
    main->addWidget(grilla, 1);

    // Parented to the viewport so that setGeometry with visualItemRect lays it exactly over a
    // cell.
    txtdato = new QLineEdit(grilla->viewport());
    txtdato->setObjectName(QStringLiteral("txtdato"));
    txtdato->setMaxLength(5);
    // Only up to five digits pass; an empty text is allowed, so a cell can be cleared.
    txtdato->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), txtdato));
    txtdato->setFrame(false);
    txtdato->hide();
    txtdato->installEventFilter(this);
    // Each change of the text, whether typed or set by cellEntered, goes to desdeTyped.
    connect(txtdato, &QLineEdit::textChanged, this, &frmconfigcampos::desdeTyped);

    ComboOpt = new QComboBox(grilla->viewport());
    ComboOpt->setObjectName(QStringLiteral("ComboOpt"));
    ComboOpt->addItems({kSi, kNo});
    ComboOpt->hide();
    ComboOpt->installEventFilter(this);

    auto *options = new QHBoxLayout;
    m_fraSeparador = new QGroupBox(QStringLiteral(" Separador Decimal "), this);
    m_fraSeparador->setObjectName(QStringLiteral("fraSeparador"));
    auto *sl = new QHBoxLayout(m_fraSeparador);
    chkcoma = new QRadioButton(QStringLiteral("Coma"), m_fraSeparador);
    chkcoma->setObjectName(QStringLiteral("chkcoma"));
    chkpunto = new QRadioButton(QStringLiteral("Punto"), m_fraSeparador);
    chkpunto->setObjectName(QStringLiteral("chkpunto"));
    sl->addWidget(chkcoma);
    sl->addWidget(chkpunto);
    options->addWidget(m_fraSeparador);

    m_fraFormato = new QGroupBox(QStringLiteral(" Formato de Importación "), this);
    m_fraFormato->setObjectName(QStringLiteral("fraFormato"));
    auto *fl = new QHBoxLayout(m_fraFormato);
    lblformatodes = new QLabel(m_fraFormato);
    lblformatodes->setObjectName(QStringLiteral("lblformatodes"));
    fl->addWidget(lblformatodes);
    options->addWidget(m_fraFormato, 1);
    main->addLayout(options);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);

    auto makeButton = [this](const char *name, const QString &text, const QString &picture) {
        auto *b = new QPushButton(buttonIcon(picture), text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(text);
        b->setAutoDefault(false);
        b->setMinimumSize(110, 34);
        return b;
    };
    cmdImprimir = makeButton("cmdImprimir", QStringLiteral("Imprimir"), QStringLiteral("imprimir"));
    cmdAceptar = makeButton("cmdAceptar", QStringLiteral("Aceptar"), QStringLiteral("aceptar"));
    cmdSalir = makeButton("cmdSalir", QStringLiteral("Salir"), QStringLiteral("salir"));
    cmdAceptar->setDefault(true);
    connect(cmdImprimir, &QPushButton::clicked, this, &frmconfigcampos::Imprimir);
    connect(cmdAceptar, &QPushButton::clicked, this, &frmconfigcampos::GuardarPosiciones);
    connect(cmdSalir, &QPushButton::clicked, this, &frmconfigcampos::Salir);
    bottom->addWidget(cmdImprimir);
    bottom->addWidget(cmdAceptar);
    bottom->addWidget(cmdSalir);
    main->addLayout(bottom);

    Cargar_Grilla();
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// ---------------------------------------------------------------- loading

void frmconfigcampos::Cargar_Grilla()
{
    // m_drawing stays false while the rows are rebuilt, so the currentCellChanged signals of the
    // reset open no editor; an open editor is hidden without being written back.
    m_drawing = false;
    hideEditors();
    m_editRow = m_editColumn = -1;
    grilla->setRowCount(0);
    m_fields.clear();
    std::vector<FieldPositionRecord> positions;
    std::optional<ImportFormatRecord> format;
    // On an error RunReporting reports it, and whatever was assigned before it is kept; with
    // nothing read, the grid has no rows.
    RunReporting(
        [&] {
            ImportLayouts layouts(ownDb());
            m_fields = layouts.fields(m_gConfig);
            positions = layouts.positions(m_gFormato, m_gConfig);
            format = layouts.format(m_gFormato);
        },
        ErrorStyle::NoColon);

    // One row per field, in m_fields order, so row r is m_fields[r] for desdeTyped, isMandatory
    // and GuardarPosiciones.
    grilla->setRowCount(int(m_fields.size()));
    for (int r = 0; r < int(m_fields.size()); ++r) {
        const ImportFieldRecord &f = m_fields[size_t(r)];
        // Fields and positions are paired by their place in the two lists.
        const bool positioned = r < int(positions.size());
        auto *header = new QTableWidgetItem;
        // The first column only looks like a row header: it takes the button colour and cannot be
        // selected.
        header->setFlags(Qt::NoItemFlags);
        header->setBackground(grilla->palette().button());
        grilla->setItem(r, 0, header);
        auto *conceptItem = new QTableWidgetItem(f.conceptoCampo);
        conceptItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grilla->setItem(r, kColConcepto, conceptItem);
        for (int c : {kColDesde, kColHasta}) {
            // Rows beyond the stored positions get empty Desde and Hasta cells.
            const QString text =
                positioned ? QString::number(c == kColDesde ? positions[size_t(r)].desde : positions[size_t(r)].hasta)
                           : QString();
            auto *item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grilla->setItem(r, c, item);
        }
        // Imported when mandatory, when the field has no stored position, or when its stored flag
        // says so; e.g. 5 fields and 3 positions give Sí for rows 3 and 4.
        const bool importa = f.obligatorio || !positioned || positions[size_t(r)].importa;
        auto *imported = new QTableWidgetItem(importa ? kSi : kNo);
        imported->setTextAlignment(Qt::AlignCenter);
        // A mandatory field is always imported: its cell cannot be entered.
        imported->setFlags(f.obligatorio ? Qt::NoItemFlags : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        grilla->setItem(r, kColImportar, imported);
    }
    // Separator code 0 is the point; any other code, and a missing format, checks Coma.
    // GuardarPosiciones writes 0 or 1 to match.
    const bool punto = format && format->separadorDecimal == 0;
    chkpunto->setChecked(punto);
    chkcoma->setChecked(!punto);
    lblformatodes->setText(format ? format->nombre : QString());
    // No current cell after loading, so the first click on any cell is a change and opens its
    // editor.
    grilla->setCurrentCell(-1, -1);
    m_drawing = true;
}

QString frmconfigcampos::cellText(int row, int column) const
{
    const QTableWidgetItem *item = grilla->item(row, column);
    // Empty text when the cell has no item, as for a row out of range.
    return item ? item->text() : QString();
}

void frmconfigcampos::setCellText(int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = grilla->item(row, column))
        item->setText(text);
}

// ---------------------------------------------------------------- editing

void frmconfigcampos::hideEditors()
{
    // A focused editor that is hidden would pass the focus on, and the grid
    // would take it as a Tab to the next cell.
    if (txtdato->hasFocus() || ComboOpt->hasFocus())
        grilla->setFocus();
    txtdato->hide();
    ComboOpt->hide();
}

void frmconfigcampos::writeEditorBack()
{
    // m_editRow below zero means no editor is in use, as after a write-back or on a cell that has
    // none.
    if (m_editRow < 0)
        return;
    // Importar takes the combo's Sí or No; Desde and Hasta take the line edit's digits.
    if (m_editColumn == kColImportar)
        setCellText(m_editRow, m_editColumn, ComboOpt->currentText());
    else
        setCellText(m_editRow, m_editColumn, txtdato->text());
    // Cleared so that a second call, e.g. from ValidarPosiciones right after a cell change, writes
    // nothing again.
    m_editRow = m_editColumn = -1;
}

void frmconfigcampos::placeEditor(QWidget *editor, int row, int column)
{
    // Scrolls first so that the rectangle taken next is where the cell is visible.
    grilla->scrollToItem(grilla->item(row, column));
    editor->setGeometry(grilla->visualItemRect(grilla->item(row, column)));
    editor->show();
    editor->raise();
    // With the focus, the editor's keys pass through eventFilter.
    editor->setFocus();
}

void frmconfigcampos::cellEntered(int row, int column)
{

    // Ignored while Cargar_Grilla rebuilds the grid.
    if (!m_drawing)
        return;
    // Leaving a cell writes what its editor holds.
    writeEditorBack();
    hideEditors();
    // No current cell, as after setCurrentCell(-1, -1): both editors stay hidden.
    if (row < 0 || column < 0)
        return;
    if (column == kColDesde || column == kColHasta) {
        // Set before setText, so desdeTyped, which that text change fires, already knows the row.
        m_editRow = row;
        m_editColumn = column;
        // Loading a Desde cell counts as typing it: Hasta follows when the text changes.
        txtdato->setText(cellText(row, column));
        txtdato->selectAll();
        placeEditor(txtdato, row, column);
    } else if (column == kColImportar && !isMandatory(row)) {
        m_editRow = row;
        m_editColumn = column;
        // Any text other than No selects Sí.
        ComboOpt->setCurrentIndex(cellText(row, column) == kNo ? 1 : 0);
        placeEditor(ComboOpt, row, column);
    }
}

void frmconfigcampos::desdeTyped(const QString &text)
{
    // Only while Desde is current: text loaded or typed into Hasta leaves the other cell alone.
    if (!m_drawing || m_editRow < 0 || grilla->currentColumn() != kColDesde)
        return;
    // Each change of the Desde text overwrites Hasta with suggestedHasta of that text and the
    // field's longitudP.
    setCellText(m_editRow, kColHasta, suggestedHasta(text, m_fields[size_t(m_editRow)].longitudP));
}

bool frmconfigcampos::moveTo(int row, int column)
{
    // Columns 2 to 4 only. A move left from Desde, right from Importar, or past the first or last
    // row is refused and the cell stays.
    if (row < 0 || row >= grilla->rowCount() || column < kColDesde || column > kColImportar)
        return false;
    if (column == kColImportar && isMandatory(row))
        return false;
    // Changing the current cell fires cellEntered, which writes back and opens the next editor.
    grilla->setCurrentCell(row, column);
    return true;
}

void frmconfigcampos::enterFromEditor()
{
    const int row = grilla->currentRow();
    const int column = grilla->currentColumn();

    // The row after the last is the first again.
    const int next = row + 1 < grilla->rowCount() ? row + 1 : 0;
    // The order is Desde, Hasta, Importar, then Desde of the next row, and a mandatory row skips
    // Importar. With 3 rows, Enter on Hasta of mandatory row 2 goes to Desde of row 0.
    if (column == kColDesde)
        moveTo(row, kColHasta);
    else if (column == kColHasta && !isMandatory(row))
        moveTo(row, kColImportar);
    else
        moveTo(next, kColDesde);
}

bool frmconfigcampos::arrowFromEditor(int key)
{
    const int row = grilla->currentRow();
    const int column = grilla->currentColumn();
    switch (key) {
    case Qt::Key_Up:
        return moveTo(row - 1, column);
    case Qt::Key_Down:
        return moveTo(row + 1, column);
    case Qt::Key_Left:
        return moveTo(row, column - 1);
    case Qt::Key_Right:
        return moveTo(row, column + 1);
    default:
        return false;
    }
}

bool frmconfigcampos::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the two editors are handled here; everything else goes on to QDialog.
    if (event->type() != QEvent::KeyPress || (watched != txtdato && watched != ComboOpt))
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int k = key->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        enterFromEditor();
        // Consumed, so the dialog's default button, Aceptar, does not fire on Enter.
        return true;
    }
    const bool arrow = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right;
    if (!arrow)
        return QDialog::eventFilter(watched, event);
    // In the list, plain arrows change the choice; Ctrl+arrow moves.
    if (watched == ComboOpt && !(key->modifiers() & Qt::ControlModifier))
        return QDialog::eventFilter(watched, event);
    // The arrow is consumed even when the move is refused, so it never moves the line edit's
    // cursor.
    arrowFromEditor(k);
    return true;
}

// ---------------------------------------------------------------- commands

bool frmconfigcampos::ValidarPosiciones()
{
    // The open editor's text is written first, so the value being typed is checked too.
    writeEditorBack();
    hideEditors();
    std::vector<PositionEntry> rows;
    for (int r = 0; r < grilla->rowCount(); ++r)
        rows.push_back({cellText(r, kColConcepto), cellText(r, kColDesde), cellText(r, kColHasta)});
    const std::optional<PositionProblem> problem = qvrs::ValidarPosiciones(rows);
    if (problem) {
        ShowBox(problem->message, QStringLiteral("Error!"), BoxIcon::Critical, BoxButtons::Ok);
        // The concept cell has no editor, so the failing row is only highlighted.
        grilla->setCurrentCell(problem->row, kColConcepto);
        return false;
    }
    // No current cell afterwards, so the next click on any cell reopens an editor.
    grilla->setCurrentCell(-1, -1);
    return true;
}

void frmconfigcampos::GuardarPosiciones()
{
    if (!ValidarPosiciones())
        return;
    std::vector<FieldPositionRecord> positions;
    for (int r = 0; r < grilla->rowCount(); ++r) {
        FieldPositionRecord p;
        // Row r belongs to m_fields[r], as Cargar_Grilla filled it.
        p.idCampo = m_fields[size_t(r)].idCampo;
        // cellNumber turns the digit text into a number, which is narrowed to qint16 for the
        // record.
        p.desde = qint16(cellNumber(cellText(r, kColDesde)));
        p.hasta = qint16(cellNumber(cellText(r, kColHasta)));
        // Only the exact text Sí counts as imported.
        p.importa = cellText(r, kColImportar) == kSi;
        positions.push_back(p);
    }
    // 0 for the point and 1 for the comma, the codes that Cargar_Grilla reads back.
    const qint16 separator = chkpunto->isChecked() ? 0 : 1;
    // One transaction: the positions and the separator are saved whole or not at all. When
    // they are not, the window stays open with the user's positions, so Aceptar can be tried
    // again.
    if (RunReporting([&] { ImportLayouts(ownDb()).savePositions(m_gFormato, m_gConfig, positions, separator); },
                     ErrorStyle::NoColon))
        accept();
}

void frmconfigcampos::Imprimir()
{
    // The report reads the database, so edits not yet saved with Aceptar are not in it.
    frmimpformatos::ImprimirFormato(m_gConfig, m_gFormato, this);
}

void frmconfigcampos::Salir()
{
    // The grid's changes are dropped; nothing is written to the database.
    reject();
}

}  // namespace qvrs
