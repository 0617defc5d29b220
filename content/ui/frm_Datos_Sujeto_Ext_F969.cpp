/*
 * A dialog for the foreign subjects of the declaration held in the session. It combines a list of
 * subjects (a QueryModel in GrillaSujetos), the fields of the current subject, and a tree of
 * related sections that opens other editors. The list's current row flows through showCurrent into
 * the fields and into session().codSociedad, which LlenarArbol reads. Validation and saving go
 * through a ForeignSubjects built fresh by rules(). EditorSupport holds the Browse/Add/Modify mode
 * and applyMode derives the state of fields, list, tree and buttons from it, so each command sets
 * the mode and then calls applyMode. The flags m_selectingRow, m_rowJustShown and m_showing
 * suppress repeated loads and CUIT look-ups while the code itself moves the selection or fills the
 * fields.
 */
#include "content/ui/frm_Datos_Sujeto_Ext_F969.h"

#include "content/FieldRules.h"
#include "declarations/ui/Sections.h"
#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/QueryModel.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/WindowSupport.h"
#include "printing/ui/frmConsul.h"
#include "store/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvrs {

namespace {

// The character code refused by refuseVerticalBar, compared against both typed key codes and the
// characters of edited text.
constexpr int kVerticalBar = 124;

// The store errors of this window are reported as a question of kind
// Advertencia whose answer is not used.
bool run(const std::function<void()> &work)
{
    // Returns false when the work threw, after the error has been reported; callers use that to
    // stop before acting on a half-done step.
    return RunReporting(work, ErrorStyle::Colon, MessageKind::Advertencia);
}

// Throws rather than returning a null reference when the session has no open database; rules() and
// Consultar rely on that.
Database &ownDb()
{
    Session &s = session();
    if (!s.ownDb)
        throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
    return *s.ownDb;
}

// The combo gives its selected code as text; text that does not parse as an integer, such as the
// empty text of no selection, yields nullopt. Example: "7" gives 7.
std::optional<qint16> codeOf(const VERQCbo *box)
{
    bool ok = false;
    const int code = box->GetCodigoSeleccionado().toInt(&ok);
    return ok ? std::optional<qint16>(qint16(code)) : std::nullopt;
}

QString textOf(const Row &row, const char *column)
{
    const QVariant v = row.value(QLatin1String(column));
    // A NULL column becomes an empty string rather than the text of a null variant.
    return v.isNull() ? QString() : v.toString();
}

// The vertical bar cannot be typed or pasted into the box.
void refuseVerticalBar(ValidatedTextBox *box)
{
    // Typed bar: the keystroke is cancelled before it reaches the box.
    QObject::connect(box, &EntryBox::keyPressed, box, [](int keyAscii, bool *cancel) {
        if (keyAscii == kVerticalBar)
            *cancel = true;
    });
    // Pasted or otherwise edited text: every bar is stripped and the cursor moves back by the bars
    // that were before it. Example: "ab|c|d" with the cursor at 5 becomes "abcd" with the cursor
    // at 3, still after the "c". Setting text programmatically does not emit textEdited, so this
    // does not run again.
    QObject::connect(box, &QLineEdit::textEdited, box, [box](const QString &text) {
        if (!text.contains(QChar(kVerticalBar)))
            return;
        const int cursor = box->cursorPosition();
        const int before = int(text.left(cursor).count(QChar(kVerticalBar)));
        // Names the QLineEdit version of setText rather than the box's own.
        box->QLineEdit::setText(QString(text).remove(QChar(kVerticalBar)));
        box->setCursorPosition(cursor - before);
    });
}

}  // namespace

frm_Datos_Sujeto_Ext_F969::frm_Datos_Sujeto_Ext_F969(QWidget *parent)
    : QDialog(parent), m_key(DeclarationKey::fromSession()), m_kind(session().dj)
{
    setObjectName(QStringLiteral("frm_Datos_Sujeto_Ext_F969"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildControls();

    // Opening: help topic, browse mode, the list on its first row, the
    // caption, the lists, the fields locked, the current subject and the tree.
    Help::setWindowTopic(this, ForeignSubjects::helpTopic(m_kind));
    m_editor->setMode(EditMode::Browse);
    // For kinds 1 and 2 the held independence starts true for kind 1 and false for kind 2; other
    // kinds leave it as it was.
    if (m_kind == 1 || m_kind == 2)
        ForeignSubjects::holdIndependence(m_kind == 1);
    // Rows are keyed by CODSOCIEDAD, which refreshList later uses to find a just-saved subject;
    // listFilter() is built on two separate ForeignSubjects instances.
    m_list->setQuery(&ownDb(), ForeignSubjects::listFrom(rules().listFilter()), rules().listFilter().values,
                     {QStringLiteral("CODSOCIEDAD")}, ForeignSubjects::listSelect());
    // With no current row yet, before is -1, so the first row is selected, or the selection is
    // cleared when the list is empty.
    refreshList();
    setWindowTitle(ForeignSubjects::windowTitle(m_kind));
    // The tax-haven check box shows only for kinds where ForeignSubjects allows it.
    chkParaisoFiscal->setVisible(ForeignSubjects::showsParaisoFiscal(m_kind));
    loadLists();
    showCurrent();
    applyMode();
    setFixedSize(sizeHint());
}

frm_Datos_Sujeto_Ext_F969::~frm_Datos_Sujeto_Ext_F969() = default;

// A new instance per call, combining the own database, the session's reference database and this
// declaration's key; it throws when the own database is not open.
ForeignSubjects frm_Datos_Sujeto_Ext_F969::rules() const
{
    return ForeignSubjects(ownDb(), session().referenceDb.get(), m_key);
}

void frm_Datos_Sujeto_Ext_F969::buildControls()
{
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(6, 6, 0, 6);
    auto *left = new QVBoxLayout();

    // The subject's fields.
    fraDatos = new QGroupBox(this);
    fraDatos->setObjectName(QStringLiteral("fraDatos"));
    auto *form = new QGridLayout(fraDatos);
    auto label = [](const QString &text, QWidget *parent) {
        auto *l = new QLabel(text, parent);
        l->setWordWrap(true);
        return l;
    };
    // Object names come from campos_sujeto, the same names field() looks up to focus a refused
    // entry.
    auto combo = [](const QString &name, QWidget *parent) {
        auto *c = new VERQCbo(parent);
        c->setObjectName(name);
        return c;
    };

    cboResidencia = combo(campos_sujeto::Residencia, fraDatos);
    txtCuitPais = new CuitBox(fraDatos);
    txtCuitPais->setObjectName(campos_sujeto::CuitPais);
    // The country CUIT is shown without separators and has no error message of its own.
    txtCuitPais->setConseparador(false);
    txtCuitPais->setMensajeerr(QString());
    txtCuitPais->setText(QString());
    txtCuitPais->setFixedWidth(110);
    // Any country CUIT of the reference table is accepted, even where its
    // check digit fails; any other CUIT must pass ValidarCUIT.
    txtCuitPais->setCheck([this](const QString &digits) {
        // When building the rules or the look-up throws, for example with no database open, only
        // the check-digit test of ValidarCUIT decides.
        try {
            return rules().cuitPaisValido(digits);
        } catch (...) {
            return ValidarCUIT(digits);
        }
    });
    cboCaracter = combo(campos_sujeto::Caracter, fraDatos);
    chkParaisoFiscal =
        new QCheckBox(QStringLiteral("País No Cooperador a los Fines de la Tansparencia Fiscal"), fraDatos);
    chkParaisoFiscal->setObjectName(campos_sujeto::ParaisoFiscal);
    cboNacionalidad = combo(campos_sujeto::Nacionalidad, fraDatos);

    txtIdentificacion = new ValidatedTextBox(fraDatos);
    txtIdentificacion->setObjectName(campos_sujeto::Identificacion);
    txtIdentificacion->setMaxlength(50);
    refuseVerticalBar(txtIdentificacion);

    // The same setup serves the name and the address; the address box is created under fraDatos
    // and re-parented into fraDomicilio below.
    const auto nameLike = [&](const QString &name) {
        auto *box = new ValidatedTextBox(fraDatos);
        box->setObjectName(name);
        box->setMaxlength(100);
        box->setDecimales(2);
        box->setMensajeerrmin(QStringLiteral("El valor de este campo no puede ser menor a 0"));
        return box;
    };
    txtDenominacion = nameLike(campos_sujeto::Denominacion);
    refuseVerticalBar(txtDenominacion);

    form->addWidget(
        label(QStringLiteral("Residencia Fiscal del Sujeto del Exterior Receptor / Emisor de los Comprobantes"),
              fraDatos),
        0, 0, 1, 4);
    form->addWidget(cboResidencia, 1, 0, 1, 4);
    form->addWidget(label(QStringLiteral("CUIT del País"), fraDatos), 2, 0);
    form->addWidget(txtCuitPais, 2, 1, Qt::AlignLeft);
    form->addWidget(label(QStringLiteral("Carácter del Sujeto del Exterior"), fraDatos), 2, 2);
    form->addWidget(cboCaracter, 2, 3);
    form->addWidget(chkParaisoFiscal, 3, 0, 1, 4);
    form->addWidget(label(QStringLiteral("Nacionalidad / País de Radicación"), fraDatos), 4, 0);
    form->addWidget(cboNacionalidad, 4, 1, 1, 3);
    form->addWidget(label(QStringLiteral("N° Identificación Tributaria (NIF)"), fraDatos), 5, 0);
    form->addWidget(txtIdentificacion, 5, 1, 1, 3);
    form->addWidget(label(QStringLiteral("Denominación del Sujeto"), fraDatos), 6, 0);
    form->addWidget(txtDenominacion, 6, 1, 1, 3);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setColumnMinimumWidth(0, 150);

    fraDomicilio = new QGroupBox(QStringLiteral("Domicilio"), this);
    fraDomicilio->setObjectName(QStringLiteral("fraDomicilio"));
    auto *address = new QGridLayout(fraDomicilio);
    txtDomicilio = nameLike(campos_sujeto::Domicilio);
    txtDomicilio->setParent(fraDomicilio);
    cboPaisDomicilio = combo(campos_sujeto::PaisDomicilio, fraDomicilio);
    address->addWidget(label(QStringLiteral("Calle, Nro.; Localidad"), fraDomicilio), 0, 0);
    address->addWidget(txtDomicilio, 0, 1);
    address->addWidget(label(QStringLiteral("Pais"), fraDomicilio), 1, 0);
    address->addWidget(cboPaisDomicilio, 1, 1);
    address->setColumnMinimumWidth(0, 150);
    address->setColumnStretch(1, 1);

    // The list and the tree.
    fraSeleccionar = new QGroupBox(QStringLiteral("Seleccionar"), this);
    fraSeleccionar->setObjectName(QStringLiteral("fraSeleccionar"));
    auto *selection = new QVBoxLayout(fraSeleccionar);
    m_list = new QueryModel(this);
    // The Sujeto column shows CuitExt through cuitExtText, with a NULL value passed as nullopt.
    m_list->setColumns({
        {QStringLiteral("Código"), QStringLiteral("sec"), {}},
        {QStringLiteral("Sujeto"), QStringLiteral("CuitExt"),
         [](const Row &r) {
             const QVariant v = r.value(QStringLiteral("CuitExt"));
             return QVariant(cuitExtText(v.isNull() ? std::nullopt : std::optional<double>(v.toDouble())));
         }},
    });
    GrillaSujetos = new QTableView(fraSeleccionar);
    GrillaSujetos->setObjectName(QStringLiteral("GrillaSujetos"));
    GrillaSujetos->setModel(m_list);
    GrillaSujetos->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GrillaSujetos->horizontalHeader()->setSectionsClickable(false);
    GrillaSujetos->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GrillaSujetos->verticalHeader()->setDefaultSectionSize(22);
    GrillaSujetos->verticalHeader()->setFixedWidth(18);
    GrillaSujetos->setColumnWidth(0, 80);
    GrillaSujetos->setColumnWidth(1, 120);
    GrillaSujetos->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrillaSujetos->setSelectionMode(QAbstractItemView::SingleSelection);
    GrillaSujetos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrillaSujetos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed width adds the two column widths, the 18-pixel row header and 22 pixels; the
    // horizontal scroll bar is switched off.
    GrillaSujetos->setFixedWidth(80 + 120 + 18 + 22);
    GrillaSujetos->setFixedHeight(170);
    selection->addWidget(GrillaSujetos);
    // Reacts only to row changes the user makes, since selectRow raises m_selectingRow. It also
    // sets m_rowJustShown so that the click which caused the change does not show the row a second
    // time.
    connect(GrillaSujetos->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (current.row() != previous.row() && !m_selectingRow) {
                    m_rowJustShown = true;
                    showCurrent();
                }
            });
    // A click that did not change the row shows the current subject again, for example to refresh
    // its fields; the flag is always reset afterwards.
    connect(GrillaSujetos, &QTableView::clicked, this, [this](const QModelIndex &) {
        if (!m_rowJustShown)
            showCurrent();
        m_rowJustShown = false;
    });

    tvwDatos = new QTreeWidget(this);
    tvwDatos->setObjectName(QStringLiteral("tvwDatos"));
    tvwDatos->setHeaderHidden(true);
    tvwDatos->setMinimumWidth(370);
    connect(tvwDatos, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) { treeClicked(item); });

    auto *bottom = new QHBoxLayout();
    bottom->addWidget(fraSeleccionar);
    bottom->addWidget(tvwDatos, 1);
    left->addWidget(fraDatos);
    left->addWidget(fraDomicilio);
    left->addLayout(bottom, 1);

    // The CUIT of the country follows the residence, and the kind of subject
    // while a residence is chosen.
    for (VERQCbo *box : {cboResidencia, cboCaracter}) {
        connect(box, &VERQCbo::Click, this, [this, box] {
            if (box == cboResidencia || cboResidencia->ListIndex() >= 0)
                lookUpCountryCuit();
        });
        connect(box->lista(), &QComboBox::activated, this, [this, box] {
            if (box == cboResidencia || cboResidencia->ListIndex() >= 0)
                lookUpCountryCuit();
        });
    }

    m_editor = new EditorSupport(this);
    // Wraps a member-function pointer so each button calls its command on this dialog.
    const auto button = [this](const char *name, const char *tip, const char *picture,
                               void (frm_Datos_Sujeto_Ext_F969::*command)()) {
        return m_editor->addButton(name, QString::fromUtf8(tip), QString::fromLatin1(picture),
                                   [this, command] { (this->*command)(); });
    };
    cmdAgregar = button("cmdAgregar", "Agregar", "agregar", &frm_Datos_Sujeto_Ext_F969::Agregar);
    cmdImportar = button("cmdImportar", "Importar", "importar", &frm_Datos_Sujeto_Ext_F969::Importar);
    cmdModificar = button("cmdModificar", "Modificar", "modificar", &frm_Datos_Sujeto_Ext_F969::Modificar);
    cmdEliminar = button("cmdEliminar", "Eliminar", "eliminar", &frm_Datos_Sujeto_Ext_F969::Eliminar);
    // "Eliminar Todos" shows the picture of "Eliminar".
    cmdEliminarTodos =
        button("cmdEliminarTodos", "Eliminar Todos", "eliminar", &frm_Datos_Sujeto_Ext_F969::EliminarTodos);
    cmdConsultar = button("cmdConsultar", "Consultar", "consultar", &frm_Datos_Sujeto_Ext_F969::Consultar);
    cmdAceptar = button("cmdAceptar", "Aceptar", "aceptar", &frm_Datos_Sujeto_Ext_F969::Aceptar);
    cmdCancelar = button("cmdCancelar", "Cancelar", "cancelar", &frm_Datos_Sujeto_Ext_F969::Cancelar);
    cmdSalir = button("cmdSalir", "Salir", "salir", &frm_Datos_Sujeto_Ext_F969::Salir);
    m_editor->addStretch();
    m_editor->setEscape(cmdCancelar, cmdSalir);
    m_editor->setEnterOrder({cmdAceptar, cmdAgregar});

    main->addLayout(left, 1);
    main->addWidget(m_editor->buttonColumn());
    resize(760, 580);
}

void frm_Datos_Sujeto_Ext_F969::loadLists()
{
    // With no database the lists stay empty and nothing is reported. Each combo loads in its own
    // run, so one failure does not keep the others from loading. The three country combos share
    // one query.
    Database *db = session().ownDb.get();
    if (!db)
        return;
    const QString paises = QStringLiteral("select * from paisesext order by [descrip]");
    run([&] { cboResidencia->CargarRs(*db, paises, QStringLiteral("Codigo"), QStringLiteral("descrip")); });
    run([&] {
        cboCaracter->CargarRs(*db, QStringLiteral("select * from caracter_del_sujeto_del_exterior"),
                              QStringLiteral("codigo"), QStringLiteral("descripcion"));
    });
    run([&] { cboNacionalidad->CargarRs(*db, paises, QStringLiteral("Codigo"), QStringLiteral("descrip")); });
    run([&] { cboPaisDomicilio->CargarRs(*db, paises, QStringLiteral("Codigo"), QStringLiteral("descrip")); });
}

// ---------------------------------------------------------------- the list

void frm_Datos_Sujeto_Ext_F969::refreshList(std::optional<qint32> positionOn)
{
    // before is taken before the refresh, which may change the row count.
    const int before = currentRow();
    if (!run([&] { m_list->refresh(); }))
        return;
    int row = -1;
    // After a save the list moves to the saved subject's key. If that key is not found, or none
    // was given, the previous row is kept within the new bounds. Example: before = 5 with 3 rows
    // left gives row 2; an empty list gives -1.
    if (positionOn)
        row = m_list->rowOfKey({int(*positionOn)});
    if (row < 0)
        row = std::min(std::max(before, 0), rowCount() - 1);
    // selectRow suppresses the row-change handler, so every caller calls showCurrent itself when
    // the fields must follow.
    selectRow(row);
}

int frm_Datos_Sujeto_Ext_F969::rowCount() const
{
    return m_list->rowCount();
}

int frm_Datos_Sujeto_Ext_F969::currentRow() const
{
    // Returns -1 when there is no current index or when it points past the refreshed model's rows.
    const int r = GrillaSujetos->currentIndex().row();
    return r >= 0 && r < rowCount() ? r : -1;
}

void frm_Datos_Sujeto_Ext_F969::selectRow(int row)
{
    // m_selectingRow stays raised only while this method changes the selection, so the
    // currentRowChanged handler ignores these changes.
    m_selectingRow = true;
    if (row < 0 || row >= rowCount()) {
        GrillaSujetos->selectionModel()->clear();
    } else {
        const QModelIndex index = m_list->index(row, 0);
        GrillaSujetos->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                    | QItemSelectionModel::Rows);
        GrillaSujetos->scrollTo(index);
    }
    m_selectingRow = false;
}

// ---------------------------------------------------------------- fields

void frm_Datos_Sujeto_Ext_F969::showCurrent()
{
    Session &s = session();
    const int r = currentRow();
    const Row row = r >= 0 ? m_list->rowAt(r) : Row();
    if (row.columnCount() > 0) {
        m_showing = true;
        s.codSociedad = row.value(QStringLiteral("CODSOCIEDAD")).toInt();
        cboCaracter->SeleccionarPorCodigo(row.value(QStringLiteral("caracter_sujeto_exterior")));
        const QVariant cuitExt = row.value(QStringLiteral("cuitExt"));
        const QString cuit = cuitExtText(cuitExt.isNull() ? std::nullopt : std::optional<double>(cuitExt.toDouble()));
        QString country;
        // If the look-up fails, country stays empty and the residence selection is set by empty
        // text.
        run([&] { country = rules().countryOfCuit(cuit); });
        cboResidencia->SeleccionarPorTexto(country);
        // Set after the residence, so the subject's stored CUIT is what shows.
        txtCuitPais->setText(cuit);
        txtIdentificacion->setText(textOf(row, "identificacion"));
        txtDenominacion->setText(textOf(row, "denominacion"));
        txtDomicilio->setText(textOf(row, "domicilio"));
        cboNacionalidad->SeleccionarPorCodigo(textOf(row, "nacionalidad").trimmed());
        chkParaisoFiscal->setChecked(row.value(QStringLiteral("paraisos_fiscales")).toBool());
        cboPaisDomicilio->SeleccionarPorCodigo(row.value(QStringLiteral("domicilio_pais")));
        // Stores the row's independence so that LlenarArbol and Aceptar use it.
        ForeignSubjects::holdIndependence(row.value(QStringLiteral("Independiente")).toBool());
        m_showing = false;
    } else {
        // No subject: nothing below the tree belongs to one.
        s.codSociedad = 0;
    }
    LlenarArbol();
}

void frm_Datos_Sujeto_Ext_F969::clearFields()
{
    m_showing = true;
    // m_showing keeps these combo changes from looking up a country CUIT. The character goes to
    // its first entry rather than to no selection.
    cboResidencia->SeleccionarPorTexto(QString());
    cboPaisDomicilio->SeleccionarPorTexto(QString());
    cboCaracter->SeleccionarOrden(0);
    cboNacionalidad->SeleccionarPorTexto(QString());
    txtCuitPais->clear();
    txtIdentificacion->clear();
    txtDenominacion->clear();
    txtDomicilio->clear();
    chkParaisoFiscal->setChecked(false);
    m_showing = false;
}

void frm_Datos_Sujeto_Ext_F969::applyMode()
{
    const EditMode mode = m_editor->mode();
    const bool editing = mode != EditMode::Browse;
    for (QWidget *w :
         std::initializer_list<QWidget *>{cboResidencia, txtCuitPais, cboCaracter, chkParaisoFiscal, cboNacionalidad,
                                          txtIdentificacion, txtDenominacion, txtDomicilio, cboPaisDomicilio})
        w->setEnabled(editing);
    GrillaSujetos->setEnabled(!editing);
    const bool rows = rowCount() > 0;
    // In Modify mode the tree keeps its previous enabled state, because neither branch applies.
    if (mode == EditMode::Browse)
        tvwDatos->setEnabled(rows);
    else if (mode == EditMode::Add)
        tvwDatos->setEnabled(false);
    if (editing)
        m_editor->showOnly({cmdAceptar, cmdCancelar});
    else if (rows)
        m_editor->showOnly(
            {cmdAgregar, cmdImportar, cmdModificar, cmdEliminar, cmdEliminarTodos, cmdConsultar, cmdSalir});
    else
        m_editor->showOnly({cmdAgregar, cmdImportar, cmdSalir});
}

// Finds a control by its object name, as named by campos_sujeto; returns null when none matches.
QWidget *frm_Datos_Sujeto_Ext_F969::field(const QString &objectName) const
{
    return findChild<QWidget *>(objectName);
}

// The combo codes are nullopt where the combos have no numeric selection.
SubjectEntry frm_Datos_Sujeto_Ext_F969::entry() const
{
    SubjectEntry e;
    e.cuitPais = txtCuitPais->text();
    e.identificacion = txtIdentificacion->text();
    e.denominacion = txtDenominacion->text();
    e.domicilio = txtDomicilio->text();
    e.nacionalidad = codeOf(cboNacionalidad);
    e.caracter = codeOf(cboCaracter);
    e.domicilioPais = codeOf(cboPaisDomicilio);
    e.paraisosFiscales = chkParaisoFiscal->isChecked();
    return e;
}

// Skipped while showCurrent or clearFields fill the fields. Otherwise the CUIT comes from the
// residence text and the character code, and a failed look-up leaves the box unchanged.
void frm_Datos_Sujeto_Ext_F969::lookUpCountryCuit()
{
    if (m_showing)
        return;
    run([&] { txtCuitPais->setText(rules().countryCuit(cboResidencia->GetTextoSeleccionado(), codeOf(cboCaracter))); });
}

// ---------------------------------------------------------------- the tree

void frm_Datos_Sujeto_Ext_F969::LlenarArbol()
{
    tvwDatos->clear();
    const qint32 subject = session().codSociedad;
    const bool independiente = ForeignSubjects::heldIndependence();
    bool linkage = false;
    bool operations = false;
    // Linkage is queried only for kinds 1 and 2 and non-independent subjects, and is false
    // otherwise; operations are always queried. If the query fails, both stay false. When no
    // subject is selected, the queries use code 0.
    run([&] {
        ForeignSubjects r = rules();
        if ((m_kind == 1 || m_kind == 2) && !independiente)
            linkage = r.hasLinkage(subject);
        operations = r.hasOperations(subject);
    });
    QTreeWidgetItem *root = nullptr;
    // The first node SubjectTree returns becomes the root, and every later node is added under it.
    for (const SubjectTreeNode &n : SubjectTree(m_kind, independiente, linkage, operations))
        if (!root)
            root = addNode(tvwDatos, nullptr, n.key, n.text, n.picture);
        else
            addNode(tvwDatos, root, n.key, n.text, n.picture);
    if (root)
        root->setExpanded(true);
}

void frm_Datos_Sujeto_Ext_F969::treeClicked(QTreeWidgetItem *item)
{
    // Only op1, op2 and op3 act. Any other key returns at once, skipping both the tree refresh and
    // the cursor reset below.
    const QString key = nodeKey(item);
    try {
        if (key == QLatin1String("op2"))
            DeclarationSections::open(DeclarationSections::FormasVinculacion, this);
        else if (key == QLatin1String("op3"))
            DeclarationSections::open(DeclarationSections::Operaciones, this);
        else if (key != QLatin1String("op1"))
            return;
        // What the editor changed shows as "lleno" or "vacio".
        LlenarArbol();
        // clear() destroyed the clicked item, so the node with the same key is looked up again in
        // the new tree.
        if (QTreeWidgetItem *again = findNode(tvwDatos, key))
            tvwDatos->setCurrentItem(again);
    } catch (...) {
        // A failure of the opened editor leaves this window as it was.
    }
    // Each QApplication::setOverrideCursor must be undone by its own restore, so this loop removes
    // all of them, including any left by a failed editor.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- commands

void frm_Datos_Sujeto_Ext_F969::Agregar()
{
    // Fields are cleared before the mode changes so the empty residence does not trigger a CUIT
    // look-up.
    clearFields();
    m_editor->setMode(EditMode::Add);
    applyMode();
    LlenarArbol();
    cboResidencia->setFocus();
}

void frm_Datos_Sujeto_Ext_F969::Importar()
{
    try {
        // The list is refreshed afterwards whether the import window succeeded or not.
        DeclarationSections::open(DeclarationSections::FormatosImportacion, this);
    } catch (...) {
        // The import window reports its own failures.
    }
    refreshList();
    m_editor->setMode(EditMode::Browse);
    showCurrent();
    applyMode();
}

void frm_Datos_Sujeto_Ext_F969::Modificar()
{
    // Does nothing without a current row, so Modify mode always has a subject in codSociedad.
    if (currentRow() < 0)
        return;
    m_editor->setMode(EditMode::Modify);
    applyMode();
    txtIdentificacion->setFocus();
}

void frm_Datos_Sujeto_Ext_F969::Aceptar()
{
    // modifying and current tell validate and save whether the entry replaces the subject in
    // codSociedad.
    const SubjectEntry e = entry();
    const bool modifying = m_editor->mode() == EditMode::Modify;
    const qint32 current = session().codSociedad;
    EntryRefusal refusal;
    // A store failure keeps the window in edit mode. A refusal focuses the control named by its
    // focus field and also keeps edit mode.
    if (!run([&] { refusal = rules().validate(e, modifying, current); }))
        return;
    if (refusal)
        return EditorSupport::refuse(refusal.message, field(refusal.focus), refusal.kind);

    qint32 saved = 0;
    // The stored independence is derived from the kind and the independence held from the shown
    // row.
    const bool independiente = ForeignSubjects::independenceFor(m_kind, ForeignSubjects::heldIndependence());
    if (!run([&] { saved = rules().save(e, modifying, current, independiente); }))
        return;
    // The key returned by save selects the saved subject, including a newly added one.
    refreshList(saved);
    m_editor->setMode(EditMode::Browse);
    showCurrent();
    applyMode();
}

void frm_Datos_Sujeto_Ext_F969::Cancelar()
{
    // showCurrent refills the fields from the current row; with an empty list they stay cleared.
    clearFields();
    m_editor->setMode(EditMode::Browse);
    showCurrent();
    applyMode();
}

void frm_Datos_Sujeto_Ext_F969::Eliminar()
{
    const int r = currentRow();
    // No current row means nothing to delete and no question asked.
    const Row row = r >= 0 ? m_list->rowAt(r) : Row();
    if (row.columnCount() == 0)
        return;
    const qint32 subject = row.value(QStringLiteral("CODSOCIEDAD")).toInt();
    const QVariant cuitExt = row.value(QStringLiteral("cuitExt"));
    const QString cuit = cuitExtText(cuitExt.isNull() ? std::nullopt : std::optional<double>(cuitExt.toDouble()));
    if (!AskUser(QStringLiteral("¿Está seguro de que desea eliminar ") + cuit + QStringLiteral(" ?"),
                 MessageKind::Eliminacion))
        return;
    // The list is refreshed even when the removal fails.
    run([&] { rules().remove(subject); });
    refreshList();
    m_editor->setMode(EditMode::Browse);
    // showCurrent does not clear the fields when the list is empty, so the deleted subject's
    // values are cleared here.
    if (rowCount() == 0)
        clearFields();
    showCurrent();
    applyMode();
    cmdAgregar->setFocus();
}

void frm_Datos_Sujeto_Ext_F969::EliminarTodos()
{
    if (!AskUser(QStringLiteral("¿Está Seguro de que desea Eliminar todos los Sujetos del Exterior?. Se eliminaran "
                                "todos los datos relacionados."),
                 MessageKind::Eliminacion))
        return;
    // The list is refreshed even when the removal fails.
    run([&] { rules().removeAll(); });
    refreshList();
    m_editor->setMode(EditMode::Browse);
    // Same reason as in Eliminar: with no rows left, showCurrent would leave the old values in
    // place.
    if (rowCount() == 0)
        clearFields();
    showCurrent();
    applyMode();
    cmdAgregar->setFocus();
}

void frm_Datos_Sujeto_Ext_F969::Consultar()
{
    std::optional<SubjectListing> listing;
    // If the listing cannot be built, no viewer opens.
    if (!run([&] { listing.emplace(ownDb(), m_key); }))
        return;
    {
        // The inner scope destroys the viewer before the listing is released below.
        frmConsul viewer(this);
        ReportControl &report = viewer.report();
        report.setDataSource(session().ownDb.get());
        report.setReportFileName(programFile(QStringLiteral("djsoart8.rpt")));
        viewer.exec();
        // Clears the selection formula on the viewer's report before the viewer goes away.
        report.setSelectionFormula(QString());
    }
    // The scratch table goes whatever the viewer did.
    listing.reset();
}

void frm_Datos_Sujeto_Ext_F969::keyPressEvent(QKeyEvent *event)
{
    // Esc that a control did not take: Cancelar while it is shown, else Salir.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Cancelar is visible only in Add or Modify mode, because applyMode then shows only
        // Aceptar and Cancelar.
        if (cmdCancelar->isVisibleTo(this))
            Cancelar();
        else
            Salir();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frm_Datos_Sujeto_Ext_F969::Salir()
{
    accept();
}

}  // namespace qvrs
