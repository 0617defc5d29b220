/*
 * Shows the register of declarations of the session's taxpayer for the session's kind: a grid of
 * its rows, the fields of the row picked, and a tree of its sections. Only one window is tracked
 * at a time, through g_instance, and Open reuses it, reloading only when the session's kind has
 * changed. Showing a grid row through showCurrentRow writes that row's key into the session, and
 * GCadena and keyFromFields turn it into the criteria that the register calls use. Agregar
 * switches to edit mode, Aceptar stores the new row and Cancelar returns to browsing. Copiar runs
 * frmCopiarDDJJ modally and rereads the register afterwards.
 */
#include "declarations/ui/frmDDJJ.h"

#include "declarations/ui/Sections.h"
#include "declarations/ui/frmCopiarDDJJ.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/QueryModel.h"
#include "platform/ui/EditorSupport.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowHost.h"
#include "platform/ui/WindowSupport.h"
#include "store/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvrs {

namespace {

// Guarded pointer to the open window. QPointer turns null by itself when the widget is destroyed,
// and Salir, CloseIfOpen and closeEvent clear it earlier, so Open builds a new window rather than
// reusing one that is closing.
QPointer<frmDDJJ> g_instance;

// Caption and help topic for one kind of declaration, as chosen by lookOf.
struct KindLook {
    QString caption;
    int helpTopic;
};

// Kinds 2 and 3 have their own look; any other value, including 1, falls to the default caption
// and topic.
KindLook lookOf(int dj)
{
    switch (dj) {
    case 2:
        return {QStringLiteral("Datos de la Declaración Jurada - Artículo N° 8 Inciso b y c"), 54};
    case 3:
        return {QStringLiteral("Datos de la Declaración Jurada - Artículo N° 14"), 59};
    default:
        return {QStringLiteral("Datos de la Declaración Jurada - Artículo N° 8 Inciso a"), 50};
    }
}

// Builds a register over the session's databases. Only the own database is required; the reference
// and host databases are passed as raw pointers that may be null. Throws DbError when the own
// database is not open, and RunReporting callers report it.
DeclarationRegister registerOf()
{
    Session &s = session();
    if (!s.ownDb)
        throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
    return DeclarationRegister(*s.ownDb, s.referenceDb.get(), s.hostDb.get());
}

// Appends the texts 1 to 12 with no item data, so the month boxes are searched with findText and
// read back with toInt.
void fillNumbers(QComboBox *box)
{
    for (int m = 1; m <= 12; ++m)
        box->addItem(QString::number(m));
}

}  // namespace

frmDDJJ::frmDDJJ(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDDJJ"));
    // The window is deleted on close, so g_instance must be cleared before or during closing.
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    // Registered before load, so anything reached during the first load already sees this window
    // as the open one.
    g_instance = this;
    load();
}

frmDDJJ::~frmDDJJ()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmDDJJ *frmDDJJ::instance()
{
    return g_instance;
}

frmDDJJ *frmDDJJ::Open()
{
    // An open window is reused. It reloads only when the session's kind differs from the kind it
    // was loaded for; otherwise its rows and selection are kept.
    if (frmDDJJ *w = g_instance) {
        if (w->m_kind != session().dj)
            w->load();
        bringForward(w);
        return w;
    }
    auto *w = new frmDDJJ();
    showFixedChild(w, 900);
    return w;
}

void frmDDJJ::CloseIfOpen()
{
    if (frmDDJJ *w = g_instance) {
        // Cleared first, so an Open call made while the window is closing makes a new window.
        g_instance = nullptr;
        closeChild(w);
    }
}

void frmDDJJ::buildControls()
{
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(6, 6, 0, 6);

    m_fraSeleccionar = new QGroupBox(QStringLiteral("Seleccionar"), this);
    m_fraSeleccionar->setObjectName(QStringLiteral("fraSeleccionar"));
    auto *selLayout = new QVBoxLayout(m_fraSeleccionar);
    m_grid = new QueryModel(this);
    m_grid->setColumns({
        {QStringLiteral("Año"), QStringLiteral("Periodo"), {}},
        {QStringLiteral("Mes"), QStringLiteral("Mes"), {}},
        {QStringLiteral("Secuencia"), QStringLiteral("sec"), {}},
        {QStringLiteral("TipoDJ"), QStringLiteral("Tipo_dj"), {}},
    });
    GrillaDJ = new QTableView(m_fraSeleccionar);
    GrillaDJ->setObjectName(QStringLiteral("GrillaDJ"));
    GrillaDJ->setModel(m_grid);
    // The Tipo_dj column stays in the model for the query but is not shown.
    GrillaDJ->setColumnHidden(3, true);
    GrillaDJ->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GrillaDJ->horizontalHeader()->setSectionsClickable(false);
    GrillaDJ->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GrillaDJ->verticalHeader()->setDefaultSectionSize(22);
    GrillaDJ->verticalHeader()->setFixedWidth(18);
    GrillaDJ->setColumnWidth(0, 60);
    GrillaDJ->setColumnWidth(1, 50);
    GrillaDJ->setColumnWidth(2, 120);
    GrillaDJ->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrillaDJ->setSelectionMode(QAbstractItemView::SingleSelection);
    GrillaDJ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrillaDJ->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width is the three visible column widths plus the row header plus 22: 60 + 50 + 120 + 18
    // + 22 = 270. The horizontal scroll bar is off.
    GrillaDJ->setFixedWidth(60 + 50 + 120 + 18 + 22);
    GrillaDJ->setMinimumHeight(300);
    selLayout->addWidget(GrillaDJ);
    // A click shows the row again even when it already was the current one.
    connect(GrillaDJ->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                // Only a row change that comes from the user shows the row. selectGridRow sets
                // m_selectingRow, so moves made in code stay quiet. m_rowJustShown tells the click
                // signal that follows that the row is already shown.
                if (current.row() != previous.row() && !m_selectingRow) {
                    m_rowJustShown = true;
                    showCurrentRow();
                }
            });
    // A click on the row that is already current emits only clicked, so the row is shown here. The
    // click that moved the row only clears the flag, so the row is not shown twice.
    connect(GrillaDJ, &QTableView::clicked, this, [this](const QModelIndex &) {
        if (!m_rowJustShown)
            showCurrentRow();
        m_rowJustShown = false;
    });

    m_fraDatos = new QGroupBox(QStringLiteral("Datos de la Declaración Jurada"), this);
    m_fraDatos->setObjectName(QStringLiteral("fraDatos"));
    auto *form = new QGridLayout(m_fraDatos);
    auto label = [this](const QString &text) { return new QLabel(text, m_fraDatos); };

    txtPeriodo = new ValidatedTextBox(m_fraDatos);
    txtPeriodo->setObjectName(QStringLiteral("txtPeriodo"));
    txtPeriodo->setTipodatos(ValidatedTextBox::Entero);
    txtPeriodo->setMaxlength(4);
    txtPeriodo->setMascara(QStringLiteral("####"));
    txtPeriodo->setNromin(1998);
    txtPeriodo->setNromax(2050);
    txtPeriodo->setMensajeerrmin(QStringLiteral("El año fiscal es inválido"));
    txtPeriodo->setMensajeerrmax(QStringLiteral("El año fiscal es inválido"));
    txtPeriodo->setFixedWidth(60);
    // m_yearRefused records whether leaving the box found the year out of range, so Aceptar does
    // not report it a second time. Any edit resets it.
    connect(txtPeriodo, &EntryBox::changed, this, [this] { m_yearRefused = false; });
    connect(txtPeriodo, &EntryBox::lostFocus, this, [this] { m_yearRefused = !yearInRange(); });

    cboMes = new QComboBox(m_fraDatos);
    cboMes->setObjectName(QStringLiteral("cboMes"));
    cboSecuencia = new QComboBox(m_fraDatos);
    cboSecuencia->setObjectName(QStringLiteral("cboSecuencia"));
    cbotipodj = new QComboBox(m_fraDatos);
    cbotipodj->setObjectName(QStringLiteral("cbotipodj"));
    ChkPeriodoIrreg = new QCheckBox(QStringLiteral("Período Irregular"), m_fraDatos);
    ChkPeriodoIrreg->setObjectName(QStringLiteral("ChkPeriodoIrreg"));
    cboMesCierre = new QComboBox(m_fraDatos);
    cboMesCierre->setObjectName(QStringLiteral("cboMesCierre"));
    ChkSinMov = new QCheckBox(QStringLiteral("Sin Movimientos"), m_fraDatos);
    ChkSinMov->setObjectName(QStringLiteral("ChkSinMov"));
    tvwDatos = new QTreeWidget(m_fraDatos);
    tvwDatos->setObjectName(QStringLiteral("tvwDatos"));
    tvwDatos->setHeaderHidden(true);
    tvwDatos->setMinimumSize(250, 110);
    connect(tvwDatos, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) { treeClicked(item); });

    for (QComboBox *box : {cboMes, cboSecuencia, cbotipodj, cboMesCierre})
        box->setMinimumWidth(140);
    form->addWidget(label(QStringLiteral("Año Fiscal:")), 0, 0);
    form->addWidget(txtPeriodo, 0, 1, Qt::AlignLeft);
    form->addWidget(label(QStringLiteral("Mes:")), 1, 0);
    form->addWidget(cboMes, 1, 1);
    form->addWidget(label(QStringLiteral("Original / Rectificativa:")), 2, 0);
    form->addWidget(cboSecuencia, 2, 1);
    form->addWidget(label(QStringLiteral("Tipo DJ:")), 3, 0);
    form->addWidget(cbotipodj, 3, 1);
    form->addWidget(ChkPeriodoIrreg, 4, 0, 1, 2);
    form->addWidget(label(QStringLiteral("Mes de Cierre:")), 5, 0);
    form->addWidget(cboMesCierre, 5, 1);
    form->addWidget(ChkSinMov, 6, 0, 1, 2);
    form->addWidget(tvwDatos, 7, 0, 1, 2);
    form->setRowStretch(7, 1);

    m_editor = new EditorSupport(this);
    cmdAgregar =
        m_editor->addButton("cmdAgregar", QStringLiteral("Agregar"), QStringLiteral("agregar"), [this] { Agregar(); });
    cmdEliminar = m_editor->addButton("cmdEliminar", QStringLiteral("Eliminar"), QStringLiteral("eliminar"),
                                      [this] { Eliminar(); });
    cmdCopiar =
        m_editor->addButton("cmdCopiar", QStringLiteral("Copiar DDJJ"), QStringLiteral("copiar"), [this] { Copiar(); });
    cmdGenerar = m_editor->addButton("cmdGenerar", QStringLiteral("Generar CD/ Disquete / Archivo"),
                                     QStringLiteral("opciones"), [this] { Generar(); });
    cmdAceptar =
        m_editor->addButton("cmdAceptar", QStringLiteral("Aceptar"), QStringLiteral("aceptar"), [this] { Aceptar(); });
    cmdCancelar = m_editor->addButton("cmdCancelar", QStringLiteral("Cancelar"), QStringLiteral("cancelar"),
                                      [this] { Cancelar(); });
    cmdSalir = m_editor->addButton("cmdSalir", QStringLiteral("Salir"), QStringLiteral("salir"), [this] { Salir(); });
    m_editor->addStretch();
    m_editor->setEscape(cmdCancelar, cmdSalir);
    m_editor->setEnterOrder({cmdAceptar, cmdAgregar});

    main->addWidget(m_fraSeleccionar);
    main->addWidget(m_fraDatos, 1);
    main->addWidget(m_editor->buttonColumn());

    // The size of the window does not depend on the kind shown.
    setFixedSize(sizeHint());
}

void frmDDJJ::load()
{
    Session &s = session();
    // m_kind remembers the kind that was loaded; Open compares it with the session's kind to
    // decide on a reload.
    m_kind = s.dj;
    m_editing = false;

    // Caption, help topic and, for kind 3, the tree over the place of "Sin Movimientos".
    const KindLook look = lookOf(m_kind);
    setWindowTitle(look.caption);
    Help::setWindowTopic(this, look.helpTopic);
    ChkSinMov->setVisible(m_kind != 3);

    // The lists.
    for (QComboBox *box : {cboMes, cboSecuencia, cbotipodj, cboMesCierre})
        box->clear();
    fillNumbers(cboMesCierre);
    fillNumbers(cboMes);
    // Only one tipo DJ is offered. Its item data is the stored code, which showCurrentRow matches
    // with findData.
    cbotipodj->addItem(QStringLiteral("MENSUAL"), int(kTipoDjMensual));
    // Each entry's index is its sequence number: showCurrentRow selects an entry by sequence, and
    // keyFromFields reads the index back as the sequence.
    cboSecuencia->addItems(sequenceList());
    // A window loaded for a kind starts with both boxes clear: the hidden
    // "Sin Movimientos" of kind 3 must not carry a tick from another kind.
    ChkPeriodoIrreg->setChecked(false);
    ChkSinMov->setChecked(false);

    // The grid of this kind, on its last row.
    m_grid->setQuery(
        s.ownDb.get(), QStringLiteral("FROM ddjj WHERE cuit = ? AND dj = ?"), {s.cuit, int(m_kind)},
        {QStringLiteral("periodo"), QStringLiteral("mes"), QStringLiteral("secuencia"), QStringLiteral("irregular")},
        QStringLiteral("*, CASE WHEN Secuencia = 0 THEN 'Original' ELSE 'Rectificativa ' || Secuencia "
                       "END AS sec"));
    // m_kept holds every declaration of the taxpayer, of all kinds. The SinMovim of its first row
    // decides below whether the tree starts enabled.
    RunReporting([&] { m_kept = registerOf().allOfTaxpayer(s.cuit); });
    refreshGrid(false);
    // The last row is selected; on an empty grid that is row -1, which clears the selection.
    // selectGridRow does not show the row, so showCurrentRow is called at the end.
    selectGridRow(gridRowCount() - 1);

    setBrowseButtons(true);
    setFieldsEditable(false);
    tvwDatos->setEnabled(gridRowCount() > 0
                         && !(!m_kept.empty() && m_kept.front().value(QStringLiteral("SinMovim")).toBool()));
    showCurrentRow();
}

int frmDDJJ::gridRowCount() const
{
    return m_grid->rowCount();
}

void frmDDJJ::refreshGrid(bool keepCurrent)
{
    // The key of the current row is taken before the refresh, because row numbers can shift.
    const int before = currentGridRow();
    const Row current = before >= 0 ? m_grid->rowAt(before) : Row();
    // A failed refresh has already been reported, and the selection is left as it was.
    if (!RunReporting([&] { m_grid->refresh(); }))
        return;
    int keep = -1;
    // The row is found again by the four key columns the query declared. Otherwise the row number
    // is clamped: a former row 5 in a grid now of 3 rows becomes row 2, a former -1 becomes 0, and
    // an empty grid gives -1, which clears the selection.
    if (keepCurrent && current.columnCount() > 0)
        keep =
            m_grid->rowOfKey({current.value(QStringLiteral("PERIODO")), current.value(QStringLiteral("MES")),
                              current.value(QStringLiteral("SECUENCIA")), current.value(QStringLiteral("IRREGULAR"))});
    if (keep >= 0)
        selectGridRow(keep);
    else
        selectGridRow(std::min(std::max(before, 0), gridRowCount() - 1));
}

void frmDDJJ::selectGridRow(int row)
{
    // The flag keeps the currentRowChanged handler from showing the row; callers show it
    // themselves.
    m_selectingRow = true;
    if (row < 0 || row >= gridRowCount()) {
        GrillaDJ->selectionModel()->clear();
    } else {
        const QModelIndex index = m_grid->index(row, 0);
        GrillaDJ->selectionModel()->setCurrentIndex(index,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        GrillaDJ->scrollTo(index);
    }
    m_selectingRow = false;
}

int frmDDJJ::currentGridRow() const
{
    // A current index left past the end by a refresh counts as no row.
    const int r = GrillaDJ->currentIndex().row();
    return r >= 0 && r < gridRowCount() ? r : -1;
}

void frmDDJJ::clearFields()
{
    txtPeriodo->clear();
    // The two boxes keep what they show: a rectificativa added over an irregular
    // declaration starts irregular too, as its previous sequence must be.
    for (QComboBox *box : {cboMes, cboSecuencia, cbotipodj, cboMesCierre})
        box->setCurrentIndex(-1);
    // Clears any sequence text that showCurrentRow shows in place of a selection.
    cboSecuencia->setPlaceholderText(QString());
    m_yearRefused = false;
}

void frmDDJJ::rereadHostTaxpayer()
{
    Session &s = session();
    // Without a host database, the session keeps its closing month and taxpayer number.
    if (!s.hostDb)
        return;
    RunReporting([&] {
        const HostTaxpayer t = readHostTaxpayer(*s.hostDb, s.cuit);
        // A taxpayer not found in the host leaves the session values unchanged.
        if (t.found) {
            s.closingMonth = t.closingMonth;
            s.taxpayerNumber = t.number;
        }
    });
}

void frmDDJJ::showCurrentRow()
{
    Session &s = session();
    // Fields and tree are cleared first, so with no current row the window shows nothing and the
    // tree stays disabled.
    clearFields();
    // The host values are reread first; for a shown row, the closing month stored with the row
    // then replaces the host's in the session.
    rereadHostTaxpayer();
    tvwDatos->clear();
    tvwDatos->setEnabled(false);
    m_rowShown = false;

    const int r = currentGridRow();
    if (r >= 0) {
        const Row row = m_grid->rowAt(r);
        // The session takes the row's key, and GCadena and DeclarationKey::fromSession read it
        // from there.
        s.cuit = row.value(QStringLiteral("CUIT")).toString();
        s.periodo = row.value(QStringLiteral("PERIODO")).toInt();
        s.mes = row.value(QStringLiteral("MES")).toInt();
        s.secuencia = qint16(row.value(QStringLiteral("SECUENCIA")).toInt());
        s.dj = qint16(row.value(QStringLiteral("DJ")).toInt());
        s.tipoDj = qint16(row.value(QStringLiteral("TIPO_DJ")).toInt());
        s.closingMonth = qint16(row.value(QStringLiteral("MESCIERRE")).toInt());
        s.irregular = qint16(row.value(QStringLiteral("IRREGULAR")).toInt());
        const bool sinMov = row.value(QStringLiteral("SinMovim")).toBool();
        // m_shownKey keeps the key exactly as stored; Eliminar and keyFromFields fall back on it.
        m_shownKey = DeclarationKey::fromSession();
        m_rowShown = true;

        txtPeriodo->setText(QString::number(s.periodo));
        cboMes->setCurrentIndex(cboMes->findText(QString::number(s.mes)));
        // Example: sequence 1 selects the second entry of the list.
        if (s.secuencia >= 0 && s.secuencia < cboSecuencia->count()) {
            cboSecuencia->setCurrentIndex(s.secuencia);
        } else {
            // A sequence the list does not hold (stored by an earlier copy) is still shown.
            cboSecuencia->setCurrentIndex(-1);
            cboSecuencia->setPlaceholderText(sequenceText(s.secuencia));
        }
        // A code that the list lacks gives index -1 and an empty box.
        cbotipodj->setCurrentIndex(cbotipodj->findData(int(s.tipoDj)));
        ChkPeriodoIrreg->setChecked(s.irregular == 1);
        cboMesCierre->setCurrentIndex(cboMesCierre->findText(QString::number(s.closingMonth)));
        ChkSinMov->setChecked(sinMov);
        // The tree of a declaration without movements is disabled.
        tvwDatos->setEnabled(!sinMov);
        LlenarArbol();
    }
    if (WindowHost *host = WindowHost::instance())
        host->refreshHeaderLine();
    setBrowseButtons(true);
}

void frmDDJJ::setBrowseButtons(bool browse)
{
    // Eliminar, Copiar and Generar need a row to act on. Aceptar and Cancelar show only while
    // editing.
    const bool rows = gridRowCount() > 0;
    const bool shown = browse && rows;
    cmdEliminar->setVisible(shown);
    cmdCopiar->setVisible(shown);
    cmdGenerar->setVisible(shown);
    cmdSalir->setVisible(browse);
    cmdAgregar->setVisible(browse);
    cmdAceptar->setVisible(!browse);
    cmdCancelar->setVisible(!browse);
    if (WindowHost *host = WindowHost::instance())
        host->setCompactarEnabled(browse);
    const Session &s = session();
    // In agency mode, Eliminar is hidden while the session's sequence is below 4. For example,
    // sequence 3 hides it and sequence 4 leaves it as set above.
    if (s.agencyMode && s.secuencia < 4)
        cmdEliminar->setVisible(false);
    cmdAgregar->setDefault(browse);
    cmdAceptar->setDefault(!browse);
}

void frmDDJJ::setFieldsEditable(bool editable)
{
    m_editing = editable;
    // The grid is locked while editing, so the row cannot change under the fields.
    GrillaDJ->setEnabled(!editable);
    for (QWidget *w : std::initializer_list<QWidget *>{txtPeriodo, cboMes, cboSecuencia, cbotipodj, ChkPeriodoIrreg,
                                                       cboMesCierre, ChkSinMov})
        w->setEnabled(editable);
    tvwDatos->setEnabled(editable);
}

bool frmDDJJ::yearInRange() const
{
    // An empty or unreadable box counts as in range, because Aceptar checks for an empty year on
    // its own. Example: 1997 fails and 2050 passes.
    const auto year = txtPeriodo->numberValue();
    return !year || (*year >= 1998 && *year <= 2050);
}

DeclarationKey frmDDJJ::keyFromFields()
{
    // Starts from the session, so the parts of the key that are not on the form come along. Throws
    // through throwKeyNotFormed when the year or the month cannot be read.
    DeclarationKey k = DeclarationKey::fromSession();
    bool ok = false;
    k.periodo = txtPeriodo->text().trimmed().toInt(&ok);
    if (!ok)
        throwKeyNotFormed();
    k.mes = cboMes->currentText().toInt(&ok);
    if (cboMes->currentIndex() < 0 || !ok)
        throwKeyNotFormed();
    // The list index is the sequence, and -1 means nothing is selected.
    k.secuencia = qint16(cboSecuencia->currentIndex());
    // The row shown holds a sequence the list cannot show: its stored one.
    if (k.secuencia < 0 && !m_editing && m_rowShown)
        k.secuencia = m_shownKey.secuencia;
    k.irregular = ChkPeriodoIrreg->isChecked() ? 1 : 0;
    return k;
}

// Writes the fields' key into the session and returns the matching criteria text. When values is
// given, the criteria's bound values are appended to it. Throws when the key cannot be formed.
QString frmDDJJ::GCadena(Params *values)
{
    Session &s = session();
    const DeclarationKey k = keyFromFields();
    s.periodo = k.periodo;
    s.mes = k.mes;
    s.secuencia = k.secuencia;
    s.irregular = k.irregular;
    const Criteria c = DeclarationCriteria(DeclarationKey::fromSession());
    if (values)
        *values += c.values;
    return c.text;
}

void frmDDJJ::LlenarArbol()
{
    tvwDatos->clear();
    // The tree is rebuilt each time. Each child's icon tells whether its part has rows for the
    // current key.
    QTreeWidgetItem *root = addNode(tvwDatos, nullptr, QStringLiteral("DIO"), QStringLiteral("Declaraciones Juradas"),
                                    QStringLiteral("declaracion"));
    bool cuestionario = false;
    // A failing check is reported and leaves the node marked empty.
    RunReporting([&] {
        Params p;
        const QString c = GCadena(&p);
        cuestionario = registerOf().partHasRows(QStringLiteral("cuestionario"), {c, p});
    });
    addNode(tvwDatos, root, DeclarationSections::Cuestionario, QStringLiteral("Cuestionario"),
            cuestionario ? QStringLiteral("lleno") : QStringLiteral("vacio"));
    bool sujetos = false;
    // The exterior part is checked only when the grid has rows, while the questionnaire check
    // always runs.
    if (gridRowCount() > 0) {
        RunReporting([&] {
            Params p;
            const QString c = GCadena(&p);
            sujetos = registerOf().partHasRows(QStringLiteral("sociedades_extranjeras"), {c, p});
        });
    }
    addNode(tvwDatos, root, DeclarationSections::SujetosExterior, QStringLiteral("Datos del Sujeto del Exterior"),
            sujetos ? QStringLiteral("lleno") : QStringLiteral("vacio"));
    root->setExpanded(true);
}

void frmDDJJ::ControlarTildes()
{
    // With an empty grid the tree is left as it was.
    if (gridRowCount() > 0)
        LlenarArbol();
}

void frmDDJJ::treeClicked(QTreeWidgetItem *item)
{
    // Only leaves open a section, and only while a year is shown.
    if (!item || item->childCount() > 0 || txtPeriodo->text().trimmed().isEmpty())
        return;
    const QString key = nodeKey(item);
    bool opened = false;
    try {
        opened = DeclarationSections::open(key, this);
    } catch (...) {
        // A failure of the section window leaves the register as it was.
    }
    if (opened) {
        ControlarTildes();
        if (QTreeWidgetItem *again = findNode(tvwDatos, key))
            tvwDatos->setCurrentItem(again);
    }
    // Removes any wait cursor the section window left, however many times it was set.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void frmDDJJ::Agregar()
{
    tvwDatos->clear();
    clearFields();
    rereadHostTaxpayer();
    setFieldsEditable(true);
    tvwDatos->setEnabled(false);
    Session &s = session();
    // The closing month is taken from the host's record of the taxpayer. With no record, or a
    // month text not in the list, the box stays empty.
    if (s.hostDb) {
        RunReporting([&] {
            const Rows rows = s.hostDb->query(QStringLiteral("select * from contribs where [cuit] = ?"), {s.cuit});
            cboMesCierre->setCurrentIndex(
                rows.empty() ? -1
                             : cboMesCierre->findText(rows.front().value(QStringLiteral("mescierreejcom")).toString()));
        });
    }
    setBrowseButtons(false);
    txtPeriodo->setFocus();
}

void frmDDJJ::Aceptar()
{
    const auto refuse = [](const QString &message, QWidget *focus) { EditorSupport::refuse(message, focus); };
    if (txtPeriodo->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Debe ingresar el Período fiscal"), txtPeriodo);
    if (!yearInRange()) {
        // The year box refuses such a year itself; it has said so already when it was left.
        if (!m_yearRefused)
            txtPeriodo->validarRango();
        txtPeriodo->setFocus();
        return;
    }
    // The sequence can come only from the list, so a sequence outside the list cannot be entered
    // here.
    if (cboSecuencia->currentIndex() < 0)
        return refuse(QStringLiteral("Debe seleccionar la secuencia"), cboSecuencia);

    Session &s = session();
    CheckFailure failure;
    NewDeclaration d;
    // stored is false when anything inside threw and was reported. failure is set when the key is
    // refused, and then nothing is written.
    const bool stored = RunReporting([&] {
        DeclarationRegister reg = registerOf();
        const DeclarationKey key = keyFromFields();
        // Puts the new key into the session before the key check and the activity lookup.
        GCadena(nullptr);
        failure = reg.checkNewKey(key);
        if (failure)
            return;
        // Every value is gathered before the row is written, so that it is stored whole or not at all.
        if (cbotipodj->currentIndex() < 0)
            throw DbError(381, QStringLiteral("Índice de matriz de propiedades no válido"));
        d.key = key;
        d.key.tipoDj = qint16(cbotipodj->currentData().toInt());
        d.mesCierre = qint16(cboMesCierre->currentText().toInt());
        d.actividad = reg.activityOfNew(s.cuit, key.periodo, cboSecuencia->currentText(), s.taxpayerNumber);
        d.hora = QTime::currentTime();
        d.sinMovim = ChkSinMov->isChecked();
        reg.create(d);
    });
    if (!stored)
        return;
    // The refusal focuses the sequence box only when the check names it; any other failure focuses
    // the year.
    if (failure)
        return refuse(failure.message, failure.focus == QLatin1String("cboSecuencia")
                                           ? static_cast<QWidget *>(cboSecuencia)
                                           : txtPeriodo);

    // The new row is found by its key and selected; if it is not found, the selection left by the
    // refresh stays.
    refreshGrid();
    RunReporting([&] { m_kept = registerOf().allOfTaxpayer(s.cuit); });
    const int added =
        m_grid->rowOfKey({int(d.key.periodo), int(d.key.mes), int(d.key.secuencia), int(d.key.irregular)});
    setBrowseButtons(true);
    setFieldsEditable(false);
    // If the grid is empty after storing, there is no row to show.
    if (gridRowCount() == 0) {
        tvwDatos->setEnabled(false);
        return;
    }
    tvwDatos->setEnabled(true);
    if (added >= 0)
        selectGridRow(added);
    showCurrentRow();
}

void frmDDJJ::Cancelar()
{
    // The grid is refreshed only when it has rows. The current row is then shown again, which
    // drops the unsaved fields.
    if (gridRowCount() > 0)
        refreshGrid();
    setFieldsEditable(false);
    showCurrentRow();
    setBrowseButtons(true);
}

void frmDDJJ::Eliminar()
{
    if (!ShowBox(QStringLiteral("Desea eliminar la DDJJ actual?"), QStringLiteral("Confirmar!!"), BoxIcon::Question,
                 BoxButtons::YesNo))
        return;
    // While the row is deleted, the buttons are hidden and the wait cursor is set; both are
    // restored whatever the outcome.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setBrowseButtons(false);
    const bool removed = RunReporting([&] {
        Params p;
        const QString c = GCadena(&p);
        // The row shown is deleted by the key it is stored with.
        registerOf().remove(m_rowShown ? DeclarationCriteria(m_shownKey) : Criteria{c, p});
    });
    if (removed) {
        // After a deletion the selection stays at the same row number, clamped to the new last
        // row.
        refreshGrid(false);
        setFieldsEditable(false);
        showCurrentRow();
        if (gridRowCount() == 0) {
            clearFields();
            tvwDatos->clear();
        }
    }
    setBrowseButtons(true);
    QApplication::restoreOverrideCursor();
}

void frmDDJJ::Copiar()
{
    Criteria origin;
    // The origin criteria come from the fields. If they cannot be formed, the error is reported
    // and the dialog is not opened.
    if (!RunReporting([&] { origin.text = GCadena(&origin.values); }))
        return;
    // The register is disabled while the modal dialog runs. The dialog is destroyed at the end of
    // the block, before the register is enabled again.
    setEnabled(false);
    {
        // The dialog's parent is the top-level window that holds the register, or none when the
        // register is itself the top-level window.
        QWidget *owner = window() != this ? window() : nullptr;
        frmCopiarDDJJ dialog(origin, owner);
        dialog.exec();
    }
    // The register shows what the copies added, and stays in front.
    setEnabled(true);
    bringForward(this);
    Inicio();
    ControlarTildes();
}

void frmDDJJ::Generar()
{
    RunReporting([&] { DeclarationSections::runGenerateCommand(this); });
}

void frmDDJJ::GenerarDiskette()
{
    DeclarationSections::runGenerateDiskette(this);
}

void frmDDJJ::ImprimirFormulario(const QStringList &packedFileNames)
{
    Session &s = session();
    // With no file names the barcode text is empty; otherwise it is taken from the first name.
    s.barcodeText = packedFileNames.isEmpty() ? QString() : packedFileNames.front().mid(12, 32);
    s.printOption = 3;
    DeclarationSections::showPrintWindow(this);
}

void frmDDJJ::Inicio()
{
    setFieldsEditable(false);
    // Rereads all the taxpayer's declarations and the grid, keeping the current row where the
    // refresh allows.
    RunReporting([&] { m_kept = registerOf().allOfTaxpayer(session().cuit); });
    refreshGrid();
    tvwDatos->setEnabled(gridRowCount() > 0);
    showCurrentRow();
    setBrowseButtons(true);
}

void frmDDJJ::Salir()
{
    if (WindowHost *host = WindowHost::instance())
        host->refreshHeaderLine();
    // Cleared before closing, so a later Open builds a new window.
    g_instance = nullptr;
    closeChild(this);
}

void frmDDJJ::closeEvent(QCloseEvent *event)
{
    // A close by any path frees the slot and re-enables compacting in the host, which edit mode
    // disables through setBrowseButtons.
    if (g_instance == this)
        g_instance = nullptr;
    if (WindowHost *host = WindowHost::instance())
        host->setCompactarEnabled(true);
    QWidget::closeEvent(event);
    // closed is emitted only when the close is accepted.
    if (event->isAccepted())
        emit closed();
}

}  // namespace qvrs
