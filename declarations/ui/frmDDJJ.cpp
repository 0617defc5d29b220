#include "declarations/ui/frmDDJJ.h"

#include "declarations/ui/Sections.h"
#include "declarations/ui/frmCopiarDDJJ.h"
#include "declarations/ui/frmSelDJ.h"
#include "platform/Help.h"
#include "platform/Messages.h"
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
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvrs {

namespace {

frmDDJJ *g_instance = nullptr;

struct KindLook {
    QString caption;
    int helpTopic;
};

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

DeclarationRegister registerOf()
{
    Session &s = session();
    if (!s.ownDb)
        throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
    return DeclarationRegister(*s.ownDb, s.referenceDb.get(), s.hostDb.get());
}

void fillNumbers(QComboBox *box)
{
    for (int m = 1; m <= 12; ++m)
        box->addItem(QString::number(m));
}

}  // namespace

frmDDJJ::frmDDJJ(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDDJJ"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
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
    GrillaDJ = new QTableWidget(0, 4, m_fraSeleccionar);
    GrillaDJ->setObjectName(QStringLiteral("GrillaDJ"));
    GrillaDJ->setHorizontalHeaderLabels(
        {QStringLiteral("Año"), QStringLiteral("Mes"), QStringLiteral("Secuencia"), QStringLiteral("TipoDJ")});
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
    GrillaDJ->setFixedWidth(60 + 50 + 120 + 18 + 22);
    GrillaDJ->setMinimumHeight(300);
    selLayout->addWidget(GrillaDJ);
    // A click shows the row again even when it already was the current one.
    connect(GrillaDJ, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row != previous && !GrillaDJ->signalsBlocked()) {
            m_rowJustShown = true;
            showCurrentRow();
        }
    });
    connect(GrillaDJ, &QTableWidget::cellClicked, this, [this](int, int) {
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

    QVBoxLayout *col = nullptr;
    m_buttonColumn = buttonColumn(this, &col);
    cmdAgregar = pictureButton(m_buttonColumn, "cmdAgregar", QStringLiteral("Agregar"), QStringLiteral("agregar"));
    cmdEliminar = pictureButton(m_buttonColumn, "cmdEliminar", QStringLiteral("Eliminar"), QStringLiteral("eliminar"));
    cmdCopiar = pictureButton(m_buttonColumn, "cmdCopiar", QStringLiteral("Copiar DDJJ"), QStringLiteral("copiar"));
    cmdGenerar = pictureButton(m_buttonColumn, "cmdGenerar", QStringLiteral("Generar CD/ Disquete / Archivo"),
                               QStringLiteral("opciones"));
    cmdAceptar = pictureButton(m_buttonColumn, "cmdAceptar", QStringLiteral("Aceptar"), QStringLiteral("aceptar"));
    cmdCancelar = pictureButton(m_buttonColumn, "cmdCancelar", QStringLiteral("Cancelar"), QStringLiteral("cancelar"));
    cmdSalir = pictureButton(m_buttonColumn, "cmdSalir", QStringLiteral("Salir"), QStringLiteral("salir"));
    for (QPushButton *b : {cmdAgregar, cmdEliminar, cmdCopiar, cmdGenerar, cmdAceptar, cmdCancelar, cmdSalir})
        col->addWidget(b);
    col->addStretch(1);
    connect(cmdAgregar, &QPushButton::clicked, this, &frmDDJJ::Agregar);
    connect(cmdEliminar, &QPushButton::clicked, this, &frmDDJJ::Eliminar);
    connect(cmdCopiar, &QPushButton::clicked, this, &frmDDJJ::Copiar);
    connect(cmdGenerar, &QPushButton::clicked, this, &frmDDJJ::Generar);
    connect(cmdAceptar, &QPushButton::clicked, this, &frmDDJJ::Aceptar);
    connect(cmdCancelar, &QPushButton::clicked, this, &frmDDJJ::Cancelar);
    connect(cmdSalir, &QPushButton::clicked, this, &frmDDJJ::Salir);

    main->addWidget(m_fraSeleccionar);
    main->addWidget(m_fraDatos, 1);
    main->addWidget(m_buttonColumn);

    // The window sees Esc and Enter before its controls.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] {
        if (cmdCancelar->isVisibleTo(this))
            Cancelar();
        else
            Salir();
    });
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            auto *focused = qobject_cast<QPushButton *>(focusWidget());
            if (focused && focused->isVisibleTo(this) && focused->isEnabled())
                focused->click();
            else if (cmdAceptar->isVisibleTo(this))
                cmdAceptar->click();
            else if (cmdAgregar->isVisibleTo(this))
                cmdAgregar->click();
        });
    }

    // The size of the window does not depend on the kind shown.
    setFixedSize(sizeHint());
}

void frmDDJJ::load()
{
    Session &s = session();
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
    cbotipodj->addItem(QStringLiteral("MENSUAL"), int(kTipoDjMensual));
    cboSecuencia->addItems(sequenceList());
    // A window loaded for a kind starts with both boxes clear: the hidden
    // "Sin Movimientos" of kind 3 must not carry a tick from another kind.
    ChkPeriodoIrreg->setChecked(false);
    ChkSinMov->setChecked(false);

    // The grid of this kind, on its last row.
    m_gridRows.clear();
    RunReporting([&] { m_kept = registerOf().allOfTaxpayer(s.cuit); });
    refreshGrid(false);
    selectGridRow(int(m_gridRows.size()) - 1);

    setBrowseButtons(true);
    setFieldsEditable(false);
    tvwDatos->setEnabled(!m_gridRows.empty()
                         && !(!m_kept.empty() && m_kept.front().value(QStringLiteral("SinMovim")).toBool()));
    showCurrentRow();
}

void frmDDJJ::refreshGrid(bool keepCurrent)
{
    const int before = currentGridRow();
    DeclarationKey current;
    if (before >= 0) {
        const Row &r = m_gridRows[size_t(before)];
        current.periodo = r.value(QStringLiteral("PERIODO")).toInt();
        current.mes = r.value(QStringLiteral("MES")).toInt();
        current.secuencia = qint16(r.value(QStringLiteral("SECUENCIA")).toInt());
        current.irregular = qint16(r.value(QStringLiteral("IRREGULAR")).toInt());
    }
    Rows rows;
    if (!RunReporting([&] { rows = registerOf().list(session().cuit, m_kind); }))
        return;
    m_gridRows = std::move(rows);

    const QSignalBlocker block(GrillaDJ);
    GrillaDJ->clearContents();
    GrillaDJ->setRowCount(int(m_gridRows.size()));
    int keep = -1;
    for (int i = 0; i < int(m_gridRows.size()); ++i) {
        const Row &r = m_gridRows[size_t(i)];
        const QStringList cells = {r.value(QStringLiteral("Periodo")).toString(),
                                   r.value(QStringLiteral("Mes")).toString(), r.value(QStringLiteral("sec")).toString(),
                                   r.value(QStringLiteral("Tipo_dj")).toString()};
        for (int c = 0; c < cells.size(); ++c)
            GrillaDJ->setItem(i, c, new QTableWidgetItem(cells[c]));
        if (before >= 0 && r.value(QStringLiteral("PERIODO")).toInt() == current.periodo
            && r.value(QStringLiteral("MES")).toInt() == current.mes
            && r.value(QStringLiteral("SECUENCIA")).toInt() == current.secuencia
            && r.value(QStringLiteral("IRREGULAR")).toInt() == current.irregular)
            keep = i;
    }
    if (keepCurrent && keep >= 0)
        selectGridRow(keep);
    else
        selectGridRow(std::min(std::max(before, 0), int(m_gridRows.size()) - 1));
}

void frmDDJJ::selectGridRow(int row)
{
    const QSignalBlocker block(GrillaDJ);
    if (row < 0 || row >= GrillaDJ->rowCount()) {
        GrillaDJ->setCurrentCell(-1, -1);
        GrillaDJ->clearSelection();
        return;
    }
    GrillaDJ->setCurrentCell(row, 0);
    GrillaDJ->selectRow(row);
    GrillaDJ->scrollToItem(GrillaDJ->item(row, 0));
}

int frmDDJJ::currentGridRow() const
{
    const int r = GrillaDJ->currentRow();
    return r >= 0 && r < int(m_gridRows.size()) ? r : -1;
}

void frmDDJJ::clearFields()
{
    txtPeriodo->clear();
    // The two boxes keep what they show: a rectificativa added over an irregular
    // declaration starts irregular too, as its previous sequence must be.
    for (QComboBox *box : {cboMes, cboSecuencia, cbotipodj, cboMesCierre})
        box->setCurrentIndex(-1);
    m_yearRefused = false;
}

void frmDDJJ::rereadHostTaxpayer()
{
    Session &s = session();
    if (!s.hostDb)
        return;
    RunReporting([&] {
        const HostTaxpayer t = readHostTaxpayer(*s.hostDb, s.cuit);
        if (t.found) {
            s.closingMonth = t.closingMonth;
            s.taxpayerNumber = t.number;
        }
    });
}

void frmDDJJ::showCurrentRow()
{
    Session &s = session();
    clearFields();
    rereadHostTaxpayer();
    tvwDatos->clear();
    tvwDatos->setEnabled(false);

    const int r = currentGridRow();
    if (r >= 0) {
        const Row &row = m_gridRows[size_t(r)];
        s.cuit = row.value(QStringLiteral("CUIT")).toString();
        s.periodo = row.value(QStringLiteral("PERIODO")).toInt();
        s.mes = row.value(QStringLiteral("MES")).toInt();
        s.secuencia = qint16(row.value(QStringLiteral("SECUENCIA")).toInt());
        s.dj = qint16(row.value(QStringLiteral("DJ")).toInt());
        s.tipoDj = qint16(row.value(QStringLiteral("TIPO_DJ")).toInt());
        s.closingMonth = qint16(row.value(QStringLiteral("MESCIERRE")).toInt());
        s.irregular = qint16(row.value(QStringLiteral("IRREGULAR")).toInt());
        const bool sinMov = row.value(QStringLiteral("SinMovim")).toBool();

        txtPeriodo->setText(QString::number(s.periodo));
        cboMes->setCurrentIndex(cboMes->findText(QString::number(s.mes)));
        cboSecuencia->setCurrentIndex(s.secuencia >= 0 && s.secuencia < cboSecuencia->count() ? s.secuencia : -1);
        cbotipodj->setCurrentIndex(cbotipodj->findData(int(s.tipoDj)));
        ChkPeriodoIrreg->setChecked(s.irregular == 1);
        cboMesCierre->setCurrentIndex(cboMesCierre->findText(QString::number(s.closingMonth)));
        ChkSinMov->setChecked(sinMov);
        tvwDatos->setEnabled(!sinMov);
        LlenarArbol();
    }
    if (WindowHost *host = WindowHost::instance())
        host->refreshHeaderLine();
    setBrowseButtons(true);
}

void frmDDJJ::setBrowseButtons(bool browse)
{
    const bool rows = !m_gridRows.empty();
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
    if (s.agencyMode && s.secuencia < 4)
        cmdEliminar->setVisible(false);
    cmdAgregar->setDefault(browse);
    cmdAceptar->setDefault(!browse);
}

void frmDDJJ::setFieldsEditable(bool editable)
{
    m_editing = editable;
    GrillaDJ->setEnabled(!editable);
    for (QWidget *w : std::initializer_list<QWidget *>{txtPeriodo, cboMes, cboSecuencia, cbotipodj, ChkPeriodoIrreg,
                                                       cboMesCierre, ChkSinMov})
        w->setEnabled(editable);
    tvwDatos->setEnabled(editable);
}

bool frmDDJJ::yearInRange() const
{
    const auto year = txtPeriodo->numberValue();
    return !year || (*year >= 1998 && *year <= 2050);
}

DeclarationKey frmDDJJ::keyFromFields()
{
    DeclarationKey k = DeclarationKey::fromSession();
    bool ok = false;
    k.periodo = txtPeriodo->text().trimmed().toInt(&ok);
    if (!ok)
        throwKeyNotFormed();
    k.mes = cboMes->currentText().toInt(&ok);
    if (cboMes->currentIndex() < 0 || !ok)
        throwKeyNotFormed();
    k.secuencia = qint16(cboSecuencia->currentIndex());
    k.irregular = ChkPeriodoIrreg->isChecked() ? 1 : 0;
    return k;
}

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
    QTreeWidgetItem *root = addNode(tvwDatos, nullptr, QStringLiteral("DIO"), QStringLiteral("Declaraciones Juradas"),
                                    QStringLiteral("declaracion"));
    bool cuestionario = false;
    RunReporting([&] {
        Params p;
        const QString c = GCadena(&p);
        cuestionario = registerOf().partHasRows(QStringLiteral("cuestionario"), {c, p});
    });
    addNode(tvwDatos, root, DeclarationSections::Cuestionario, QStringLiteral("Cuestionario"),
            cuestionario ? QStringLiteral("lleno") : QStringLiteral("vacio"));
    bool sujetos = false;
    if (!m_gridRows.empty()) {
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
    if (!m_gridRows.empty())
        LlenarArbol();
}

void frmDDJJ::treeClicked(QTreeWidgetItem *item)
{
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
    auto refuse = [](const QString &message, QWidget *focus) {
        ShowMessage(message, MessageKind::Error);
        if (focus)
            focus->setFocus();
    };
    if (txtPeriodo->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Debe ingresar el Período fiscal"), txtPeriodo);
    if (!yearInRange()) {
        // The year box refuses such a year itself; it has said so already when it was left.
        if (!m_yearRefused)
            txtPeriodo->validarRango();
        txtPeriodo->setFocus();
        return;
    }
    if (cboSecuencia->currentIndex() < 0)
        return refuse(QStringLiteral("Debe seleccionar la secuencia"), cboSecuencia);

    Session &s = session();
    CheckFailure failure;
    NewDeclaration d;
    const bool stored = RunReporting([&] {
        DeclarationRegister reg = registerOf();
        const DeclarationKey key = keyFromFields();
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
    if (failure)
        return refuse(failure.message, failure.focus == QLatin1String("cboSecuencia")
                                           ? static_cast<QWidget *>(cboSecuencia)
                                           : txtPeriodo);

    refreshGrid();
    RunReporting([&] { m_kept = registerOf().allOfTaxpayer(s.cuit); });
    int added = -1;
    for (int i = 0; i < int(m_gridRows.size()); ++i) {
        const Row &r = m_gridRows[size_t(i)];
        if (r.value(QStringLiteral("PERIODO")).toInt() == d.key.periodo
            && r.value(QStringLiteral("MES")).toInt() == d.key.mes
            && r.value(QStringLiteral("SECUENCIA")).toInt() == d.key.secuencia
            && r.value(QStringLiteral("IRREGULAR")).toInt() == d.key.irregular
            && r.value(QStringLiteral("TIPO_DJ")).toInt() == kTipoDjMensual)
            added = i;
    }
    setBrowseButtons(true);
    setFieldsEditable(false);
    if (m_gridRows.empty()) {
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
    if (!m_gridRows.empty())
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setBrowseButtons(false);
    const bool removed = RunReporting([&] {
        Params p;
        const QString c = GCadena(&p);
        registerOf().remove({c, p});
    });
    if (removed) {
        refreshGrid(false);
        setFieldsEditable(false);
        showCurrentRow();
        if (m_gridRows.empty()) {
            clearFields();
            tvwDatos->clear();
        }
    }
    setBrowseButtons(true);
    QApplication::restoreOverrideCursor();
}

void frmDDJJ::Copiar()
{
    setEnabled(false);
    {
        QWidget *owner = window() != this ? window() : nullptr;
        frmCopiarDDJJ dialog(owner);
        dialog.exec();
    }
    setEnabled(true);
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
    s.barcodeText = packedFileNames.isEmpty() ? QString() : packedFileNames.front().mid(12, 32);
    s.printOption = 3;
    DeclarationSections::showPrintWindow(this);
}

void frmDDJJ::Inicio()
{
    setFieldsEditable(false);
    RunReporting([&] { m_kept = registerOf().allOfTaxpayer(session().cuit); });
    refreshGrid();
    tvwDatos->setEnabled(!m_gridRows.empty());
    showCurrentRow();
    setBrowseButtons(true);
}

void frmDDJJ::Salir()
{
    if (WindowHost *host = WindowHost::instance())
        host->refreshHeaderLine();
    if (frmSelDJ *selector = frmSelDJ::instance())
        selector->CargarArbol();
    g_instance = nullptr;
    closeChild(this);
}

void frmDDJJ::closeEvent(QCloseEvent *event)
{
    if (g_instance == this)
        g_instance = nullptr;
    if (WindowHost *host = WindowHost::instance())
        host->setCompactarEnabled(true);
    QWidget::closeEvent(event);
}

}  // namespace qvrs
