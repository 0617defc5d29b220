/*
 * Modal dialog that browses, adds, modifies and deletes the operations of the session's subject in
 * one declaration, through a SubjectOperations object made from the session. A lazy QueryModel
 * fills the grid from that object's list SQL. Choosing a row reads the record and shows the frame
 * of its type (import, export or general, all stacked in one cell) disabled and filled. Agregar
 * and Modificar switch the EditorSupport mode and enable a frame; Aceptar collects the frame into
 * an OperationEntry, validates it, stores it, refreshes the list keeping the saved row and returns
 * to browsing. The frame sums are cached in m_sumas and forgotten on each list refresh.
 */
#include "content/ui/frmOpAnual969.h"

#include "content/ui/FieldLimits.h"
#include "declarations/ui/Sections.h"
#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/NumberFormat.h"
#include "platform/QueryModel.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/WindowSupport.h"
#include "store/Session.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace qvrs {

namespace {

struct KindLook {
    QString caption;
    int helpTopic;
};

// Kinds 2 and 3 have their own caption and help topic; every other value, 1 included, takes the
// default pair.
KindLook lookOf(int dj)
{
    switch (dj) {
    case 2:
        return {QStringLiteral("Operaciones - Artículo N° 8 Inciso b y c"), 58};
    case 3:
        return {QStringLiteral("Operaciones - Artículo N° 14"), 64};
    default:
        return {QStringLiteral("Operaciones - Artículo N° 8 Inciso a"), 53};
    }
}

// Errors of this window's commands: "Se ha producido el Error N° ..." as an Error message.
bool run(const std::function<void()> &work)
{
    return RunReporting(work, ErrorStyle::NoColon, MessageKind::Error);
}

// Widths of the labels of the frames' left and right halves.
constexpr int kAnchoEtiqueta = 205;
constexpr int kAnchoEtiquetaDerecha = 140;

// A label of a fixed width whose text wraps within it: its height is known
// beforehand, so the frames are measured without asking heights for widths.
class FrameLabel : public QLabel {
public:
    // The height is computed once from the fixed width, so the wrapped text's height is known
    // before any layout runs.
    FrameLabel(const QString &text, int width, QWidget *parent) : QLabel(text, parent)
    {
        setWordWrap(true);
        setFixedWidth(width);
        setFixedHeight(QLabel::heightForWidth(width));
    }
    // Reporting no height-for-width makes the layouts take the fixed height as it stands.
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override { return {width(), height()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

std::unique_ptr<SubjectOperations> operationsOfSession()
{
    Session &s = session();
    if (!s.ownDb)
        throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
    // The nomenclator database is passed as the session holds it, so the pointer can be null.
    return std::make_unique<SubjectOperations>(*s.ownDb, s.nomenclatorDb.get(), DeclarationKey::fromSession(),
                                               s.codSociedad);
}

void selectText(QComboBox *box, const QString &text)
{
    // An empty text clears the selection; a text that is not in the list also gives -1 and clears
    // it.
    box->setCurrentIndex(text.isEmpty() ? -1 : box->findText(text, Qt::MatchExactly));
}

QString chosenText(const QComboBox *box)
{
    // A null box or a combo with nothing chosen both give an empty string.
    return box && box->currentIndex() >= 0 ? box->currentText() : QString();
}

void setDate(DateBox *box, const QDate &date)
{
    // An invalid date, such as a default-constructed QDate from an empty column, empties the box
    // instead of being shown.
    if (date.isValid())
        box->setDate(date);
    else
        box->clear();
}

// The decimal text of an amount in the program's format, for a box to lay out in its mask.
QString userText(const Decimal &d)
{
    // Decimal's text has '.' as its separator, which is replaced by numfmt::kDecimal, the
    // character the boxes expect.
    return d.toString().replace(u'.', numfmt::kDecimal);
}

void setAmount(ValidatedTextBox *box, const std::optional<Money> &m)
{
    if (m)
        box->setMoney(*m);
    else
        box->clear();
}

std::optional<Decimal> decimalOf(const ValidatedTextBox *box)
{
    // A blank box, or one holding only spaces, gives no value without parsing; anything else is
    // left to parseProgram.
    return box->text().trimmed().isEmpty() ? std::nullopt : Decimal::parseProgram(box->text());
}

}  // namespace

frmOpAnual969::frmOpAnual969(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOpAnual969"));
    setModal(true);
    // Throws when the session has no open database; Abrir builds the window inside run, so that
    // case ends up as a message.
    m_ops = operationsOfSession();
    m_kind = m_ops->key().dj;

    const KindLook look = lookOf(m_kind);
    setWindowTitle(look.caption);
    Help::setWindowTopic(this, look.helpTopic);

    buildControls();

    // Set after buildControls because m_model is created there; the query string and its
    // parameters both come from the same SubjectOperations object.
    m_model->setQuery(session().ownDb.get(), m_ops->listFrom(), m_ops->listParams(),
                      SubjectOperations::listKeyColumns(), SubjectOperations::listSelect());
    m_editor->setMode(EditMode::Browse);
    // A starting value until a row or a chosen type replaces it; the heading key filter compares
    // it with the import and export codes.
    m_tipo = QStringLiteral("99");
    loadLists();
    // At this point the grid has no current row, so refreshList clamps -1 to row 0, or to -1 when
    // the list is empty. The selection is made with m_selectingRow set, so mostrarOperacion is
    // called explicitly at the end.
    refreshList(std::nullopt);
    selectRow(0);
    disponerParaNavegar();
    setBrowseButtons(true);
    mostrarOperacion();
}

frmOpAnual969::~frmOpAnual969() = default;

void frmOpAnual969::Abrir(QWidget *owner)
{
    run([&] {
        // The dialog lives on the stack and is parented to the owner's top-level window; an
        // exception thrown while it is built or run is reported by run.
        frmOpAnual969 w(owner ? owner->window() : nullptr);
        w.exec();
    });
}

// ---------------------------------------------------------------- building

void frmOpAnual969::buildControls()
{
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(6, 6, 0, 6);

    auto *left = new QVBoxLayout;
    auto *fraSeleccionar = new QGroupBox(QStringLiteral("Seleccionar"), this);
    fraSeleccionar->setObjectName(QStringLiteral("fraSeleccionar"));
    auto *selLayout = new QVBoxLayout(fraSeleccionar);
    m_model = new QueryModel(this);
    m_model->setColumns({
        {QStringLiteral("Operación"), SubjectOperations::kColumnaDescripcion, {}},
        {QStringLiteral("Código"), SubjectOperations::kColumnaCodigo, {}},
    });
    GrillaOperaciones = new QTableView(fraSeleccionar);
    GrillaOperaciones->setObjectName(QStringLiteral("GrillaOperaciones"));
    GrillaOperaciones->setModel(m_model);
    // The code column stays in the model for its value but is not shown.
    GrillaOperaciones->setColumnHidden(1, true);
    GrillaOperaciones->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GrillaOperaciones->horizontalHeader()->setSectionsClickable(false);
    GrillaOperaciones->horizontalHeader()->setStretchLastSection(true);
    GrillaOperaciones->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GrillaOperaciones->verticalHeader()->setDefaultSectionSize(22);
    GrillaOperaciones->verticalHeader()->setFixedWidth(18);
    GrillaOperaciones->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    GrillaOperaciones->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrillaOperaciones->setSelectionMode(QAbstractItemView::SingleSelection);
    GrillaOperaciones->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrillaOperaciones->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GrillaOperaciones->setFixedWidth(290);
    selLayout->addWidget(GrillaOperaciones);
    connect(GrillaOperaciones->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                // selectRow sets m_selectingRow while it moves the selection, so rows chosen by
                // code do not reload here; its callers call mostrarOperacion themselves.
                if (current.row() != previous.row() && !m_selectingRow)
                    mostrarOperacion();
            });

    auto *fraTipo = new QGroupBox(QStringLiteral("Tipo de Operación"), this);
    fraTipo->setObjectName(QStringLiteral("fraTipoOperacion"));
    auto *tipoLayout = new QVBoxLayout(fraTipo);
    cboTipoOperacion = new QComboBox(fraTipo);
    cboTipoOperacion->setObjectName(QStringLiteral("cboTipoOperacion"));
    cboTipoOperacion->setEditable(false);
    tipoLayout->addWidget(cboTipoOperacion);
    // activated fires only on the user's choice, so setting the index from mostrarOperacion or
    // Agregar never calls tipoElegido.
    connect(cboTipoOperacion, &QComboBox::activated, this, [this](int index) { tipoElegido(index); });
    left->addWidget(fraSeleccionar, 1);
    left->addWidget(fraTipo);

    auto *frames = new QWidget(this);
    frames->setObjectName(QStringLiteral("marcos"));
    auto *stack = new QGridLayout(frames);
    stack->setContentsMargins(0, 0, 0, 0);
    buildFrame(m_importacion, OperationFrame::Importacion);
    buildFrame(m_exportacion, OperationFrame::Exportacion);
    buildFrame(m_general, OperationFrame::General);
    // The tallest frame fixes the room of all three, so that the window keeps its size.
    QSize room;
    for (Frame *f : {&m_importacion, &m_exportacion, &m_general}) {
        f->box->setParent(frames);
        // All three frames share cell (0, 0), so showing one and hiding the others swaps them in
        // place.
        stack->addWidget(f->box, 0, 0, Qt::AlignTop);
        room = room.expandedTo(f->box->sizeHint());
    }
    frames->setMinimumSize(room);

    m_editor = new EditorSupport(this);
    cmdAgregar =
        m_editor->addButton("cmdAgregar", QStringLiteral("Agregar"), QStringLiteral("agregar"), [this] { Agregar(); });
    cmdModificar = m_editor->addButton("cmdModificar", QStringLiteral("Modificar"), QStringLiteral("modificar"),
                                       [this] { Modificar(); });
    cmdEliminar = m_editor->addButton("cmdEliminar", QStringLiteral("Eliminar"), QStringLiteral("eliminar"),
                                      [this] { Eliminar(); });
    cmdEliminarTodos = m_editor->addButton("cmdEliminarTodos", QStringLiteral("Eliminar Todos"),
                                           QStringLiteral("eliminartodos"), [this] { EliminarTodos(); });
    cmdImportar = m_editor->addButton("cmdImportar", QStringLiteral("Importar / Exportar"), QStringLiteral("importar"),
                                      [this] { ImportarExportar(); });
    cmdAceptar =
        m_editor->addButton("cmdAceptar", QStringLiteral("Aceptar"), QStringLiteral("aceptar"), [this] { Aceptar(); });
    cmdCancelar = m_editor->addButton("cmdCancelar", QStringLiteral("Cancelar"), QStringLiteral("cancelar"),
                                      [this] { Cancelar(); });
    cmdSalir = m_editor->addButton("cmdSalir", QStringLiteral("Salir"), QStringLiteral("salir"), [this] { Salir(); });
    m_editor->addStretch();
    m_editor->setEscape(cmdCancelar, cmdSalir);
    m_editor->setEnterOrder({cmdAceptar, cmdAgregar});

    main->addLayout(left);
    main->addWidget(frames, 1, Qt::AlignTop);
    main->addWidget(m_editor->buttonColumn());

    // Measured with every frame in place; the window then keeps one size.
    setFixedSize(sizeHint());
}

void frmOpAnual969::buildFrame(Frame &f, OperationFrame kind)
{
    const bool imp = kind == OperationFrame::Importacion;
    const bool exp = kind == OperationFrame::Exportacion;
    const bool goods = imp || exp;
    // The prefix is part of each field's object name: "txt" + "Exp" + "Domicilio" gives
    // "txtExpDomicilio".
    const QString p = imp ? QStringLiteral("Imp") : exp ? QStringLiteral("Exp") : QStringLiteral("Gen");
    f.kind = kind;
    f.box = new QGroupBox(QStringLiteral("Datos de la Operación"), this);
    f.box->setObjectName(imp   ? QStringLiteral("fraImportacion")
                         : exp ? QStringLiteral("fraExportacion")
                               : QStringLiteral("fraGeneral"));
    auto *g = new QGridLayout(f.box);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(5);
    g->setColumnMinimumWidth(1, 190);
    g->setColumnMinimumWidth(3, 190);
    int row = 0;

    auto name = [&](QWidget *w, const QString &n) {
        w->setObjectName(n);
        return w;
    };
    // Labels have the width of their column and wrap within it.
    auto label = [&](const QString &text, int column) -> QLabel * {
        // Column 0 takes the left half's width (205); any other column takes the right half's
        // (140).
        return new FrameLabel(text, column == 0 ? kAnchoEtiqueta : kAnchoEtiquetaDerecha, f.box);
    };
    auto lineEdit = [&](const QString &n, int maxLength) {
        auto *e = new QLineEdit(f.box);
        e->setMaxLength(maxLength);
        name(e, n);
        return e;
    };
    auto combo = [&](const QString &n) {
        auto *c = new QComboBox(f.box);
        c->setEditable(false);
        c->setMaximumWidth(260);
        name(c, n);
        return c;
    };
    auto amount = [&](const QString &n) {
        auto *b = new ValidatedTextBox(f.box);
        limites::AplicarImporte(*b);
        name(b, n);
        return b;
    };
    auto date = [&](const QString &n) {
        auto *d = new DateBox(f.box);
        limites::AplicarFechaOperacion(*d);
        d->setMaximumWidth(110);
        name(d, n);
        return d;
    };
    // A label and its field across the whole frame, or in one half of it.
    auto wide = [&](const QString &text, QWidget *field) {
        g->addWidget(label(text, 0), row, 0);
        g->addWidget(field, row, 1, 1, 3);
        ++row;
    };
    auto half = [&](int column, const QString &text, QWidget *field) {
        QLabel *l = label(text, column);
        g->addWidget(l, row, column);
        g->addWidget(field, row, column + 1);
        return l;
    };

    // Import and general frames get the issuing subject, export and general frames the receiving
    // one, so the general frame has both and each frame has at least one; tipoElegido and
    // Modificar focus the issuer when present, else the receiver.
    if (imp || kind == OperationFrame::General) {
        f.sujetoEmisor = lineEdit(QStringLiteral("txt") + p + QStringLiteral("SujetoEmisor"), 80);
        wide(QStringLiteral("Sujeto del Exterior Emisor del Comprobante"), f.sujetoEmisor);
    }
    if (exp || kind == OperationFrame::General) {
        f.sujetoReceptor = lineEdit(QStringLiteral("txt") + p + QStringLiteral("SujetoReceptor"), 80);
        wide(QStringLiteral("Sujeto del Exterior Receptor del Comprobante"), f.sujetoReceptor);
    }
    f.domicilio = lineEdit(QStringLiteral("txt") + p + QStringLiteral("Domicilio"), 80);
    wide(QStringLiteral("Domicilio:"), f.domicilio);

    f.pais = combo(QStringLiteral("cbo") + p + QStringLiteral("Pais"));
    f.cuitPais = lineEdit(QStringLiteral("txt") + p + QStringLiteral("CuitPais"), 11);
    f.cuitPais->setReadOnly(true);
    f.cuitPais->setMaximumWidth(110);
    half(0, QStringLiteral("País:"), f.pais);
    half(2, QStringLiteral("CUIT Pais:"), f.cuitPais);
    ++row;
    // f is a member Frame, so the captured reference lives as long as the dialog does.
    connect(f.pais, &QComboBox::currentIndexChanged, this, [this, &f] { paisElegido(f); });

    if (imp) {
        f.fecha = date(QStringLiteral("txtImpFechaOficializacion"));
        half(0, QStringLiteral("Fecha de Oficialización:"), f.fecha);
        f.fechaAporte = date(QStringLiteral("txtImpFechaAporte"));
        // The label and the field of each contribution row are gathered in aporteRows so they can
        // be hidden together below.
        f.aporteRows.push_back(half(2, QStringLiteral("Fecha del aporte :"), f.fechaAporte));
        f.aporteRows.push_back(f.fechaAporte);
        ++row;
    } else if (exp) {
        f.fecha = date(QStringLiteral("txtExpFechaCumplido"));
        half(0, QStringLiteral("Fecha de Cumplido:"), f.fecha);
        // In the export frame the document is the shipment permit, placed beside the date; the
        // import frame's document is created further down.
        f.documento = new ValidatedTextBox(f.box);
        limites::AplicarDocumentoAduanero(*f.documento);
        name(f.documento, QStringLiteral("txtExpPermiso"));
        half(2, QStringLiteral("Permiso de Embarque N°:"), f.documento);
        ++row;
        f.paisOrigenDestino = combo(QStringLiteral("cboExpPaisDestino"));
        wide(QStringLiteral("País de Destino de los Bienes:"), f.paisOrigenDestino);
    } else {
        f.fecha = date(QStringLiteral("txtGenFecha"));
        half(0, QStringLiteral("Fecha de Operación:"), f.fecha);
        ++row;
    }

    if (goods) {
        f.partida = new ValidatedTextBox(f.box);
        f.partida->setTipodatos(ValidatedTextBox::Texto);
        f.partida->setMaxlength(limites::kLargoPartidaArancelaria);
        f.partida->setMaximumWidth(190);
        name(f.partida, QStringLiteral("txt") + p + QStringLiteral("Partida"));
        wide(QStringLiteral("Partida Arancelaria:"), f.partida);
        auto *note = new QLabel(
            QStringLiteral(
                "** La Partida Arancelaria debe coincidir con la que consta en la documentación aduanera **"),
            f.box);
        note->setObjectName(QStringLiteral("lbl") + p + QStringLiteral("NotaPartida"));
        note->setWordWrap(true);
        QFont small = note->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        note->setFont(small);
        g->addWidget(note, row++, 0, 1, 4);
        f.descripcionPartida = new QPlainTextEdit(f.box);
        f.descripcionPartida->setReadOnly(true);
        f.descripcionPartida->setFixedHeight(46);
        f.descripcionPartida->setTabChangesFocus(true);
        name(f.descripcionPartida, QStringLiteral("txt") + p + QStringLiteral("DescripcionPartida"));
        wide(QStringLiteral("Descripción de la Partida Arancelaria:"), f.descripcionPartida);
        // Only the characters of a heading can be typed into it.
        connect(f.partida, &EntryBox::keyPressed, this, [this](int key, bool *cancel) {
            // The filter acts only when the current type is import or export. Digits, letters, '.'
            // and 8 (backspace) pass; any other key is cancelled, so a typed '-' never reaches the
            // box.
            const int type = m_tipo.toInt();
            if (type != kOperacionImportacion && type != kOperacionExportacion)
                return;
            const bool allowed = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')
                                 || key == '.' || key == 8;
            if (!allowed)
                *cancel = true;
        });
        // Each change of the heading goes to partidaCambiada, which looks up its description.
        connect(f.partida, &EntryBox::changed, this, [this, &f] { partidaCambiada(f); });
    }

    if (imp) {
        f.documento = new ValidatedTextBox(f.box);
        limites::AplicarDocumentoAduanero(*f.documento);
        name(f.documento, QStringLiteral("txtImpDespacho"));
        f.documento->setMaximumWidth(190);
        wide(QStringLiteral("Despacho N°:"), f.documento);
        f.paisOrigenDestino = combo(QStringLiteral("cboImpPaisOrigen"));
        f.paisProcedencia = combo(QStringLiteral("cboImpPaisProcedencia"));
        half(0, QStringLiteral("Pais de Origen de los Bienes:"), f.paisOrigenDestino);
        half(2, QStringLiteral("País de Procedencia de los Bienes:"), f.paisProcedencia);
        ++row;
    }

    if (goods) {
        f.unidad = combo(QStringLiteral("cbo") + p + QStringLiteral("Unidad"));
        f.cantidad = amount(QStringLiteral("txt") + p + QStringLiteral("Cantidad"));
        half(0, QStringLiteral("Unidad"), f.unidad);
        half(2, QStringLiteral("Cantidad de Unidades:"), f.cantidad);
        ++row;
        f.fobUnitario = new ValidatedTextBox(f.box);
        limites::AplicarPrecioUnitario(*f.fobUnitario);
        name(f.fobUnitario, QStringLiteral("txt") + p + QStringLiteral("FobUnitario"));
        f.monto = amount(QStringLiteral("txt") + p + QStringLiteral("FobTotal"));
        half(0, QStringLiteral("FOB Unitario U$S:"), f.fobUnitario);
        half(2, QStringLiteral("FOB Total U$S:"), f.monto);
        ++row;
        f.suma = new ValidatedTextBox(f.box);
        // The import frame's sum has room for the greater totals.
        if (imp)
            limites::AplicarSumaImporte(*f.suma);
        else
            limites::AplicarSumaImporte(*f.suma, limites::kMascaraImporte);
        name(f.suma, QStringLiteral("txt") + p + QStringLiteral("SumaFob"));
        half(2, QStringLiteral("Sum FOB Total U$S:"), f.suma);
        ++row;
    } else {
        f.monto = amount(QStringLiteral("txtGenMonto"));
        half(0, QStringLiteral("Monto de la Operación ($):"), f.monto);
        ++row;
        f.suma = new ValidatedTextBox(f.box);
        limites::AplicarSumaImporte(*f.suma, limites::kMascaraImporte);
        name(f.suma, QStringLiteral("txtGenSumaMonto"));
        half(0, QStringLiteral("Sumatoria Monto de la Operación ($):"), f.suma);
        ++row;
    }

    if (imp) {
        f.cuitAce = lineEdit(QStringLiteral("txtImpCuitAce"), 11);
        f.cuitAce->setMaximumWidth(110);
        f.valorAporte = amount(QStringLiteral("txtImpValorAporte"));
        f.aporteRows.push_back(half(0, QStringLiteral("CUIT de la ACE, QVR u otros:"), f.cuitAce));
        f.aporteRows.push_back(f.cuitAce);
        f.aporteRows.push_back(half(2, QStringLiteral("Valor del aporte:"), f.valorAporte));
        f.aporteRows.push_back(f.valorAporte);
        ++row;
        // The contribution rows exist only for returns of kind 3: the frame is
        // shorter for the other kinds.
        for (QWidget *w : f.aporteRows)
            w->setVisible(m_kind == 3);
        if (m_kind != 3)
            for (QWidget *w : f.aporteRows)
                g->removeWidget(w);
    }
    // A stretch row after the last field keeps the rows packed at the top of the frame.
    g->setRowStretch(row, 1);
}

void frmOpAnual969::loadLists()
{
    // The country lists: a store error is reported as a warning and the lists stay as they are.
    RunReporting(
        [&] {
            const QStringList paises = m_ops->lookups().paises();
            for (QComboBox *c : {m_importacion.pais, m_importacion.paisOrigenDestino, m_importacion.paisProcedencia,
                                 m_exportacion.pais, m_exportacion.paisOrigenDestino, m_general.pais}) {
                c->clear();
                c->addItems(paises);
                // No country is preselected in any of the six combos.
                c->setCurrentIndex(-1);
            }
        },
        ErrorStyle::Colon, MessageKind::Advertencia);
    run([&] {
        cboTipoOperacion->clear();
        for (const CodedItem &t : m_ops->lookups().tiposDeOperacion(m_kind))
            cboTipoOperacion->addItem(t.texto, t.codigo.toInt());
        // The first type is preselected when there is any; Agregar resets the combo to -1 again.
        cboTipoOperacion->setCurrentIndex(cboTipoOperacion->count() > 0 ? 0 : -1);
    });
    run([&] {
        const std::vector<CodedItem> unidades = m_ops->lookups().unidades();
        for (QComboBox *c : {m_importacion.unidad, m_exportacion.unidad}) {
            c->clear();
            for (const CodedItem &u : unidades)
                c->addItem(u.texto, u.codigo);
            c->setCurrentIndex(-1);
        }
    });
}

frmOpAnual969::Frame &frmOpAnual969::frame(OperationFrame kind)
{
    switch (kind) {
    case OperationFrame::Importacion:
        return m_importacion;
    case OperationFrame::Exportacion:
        return m_exportacion;
    case OperationFrame::General:
        break;
    }
    // General, and any value not named, returns the general frame.
    return m_general;
}

frmOpAnual969::Frame *frmOpAnual969::frameShown()
{
    for (Frame *f : {&m_importacion, &m_exportacion, &m_general})
        if (f->box->isVisibleTo(this))
            return f;
    return nullptr;
}

// ---------------------------------------------------------------- the list

void frmOpAnual969::refreshList(std::optional<qint32> keepId)
{
    // The row is read before the refresh, because the refresh can change the model's rows.
    const int before = currentRow();
    olvidarSumas();
    // The sums are forgotten even when the refresh fails; on failure the selection is left as it
    // was.
    if (!run([&] { m_model->refresh(); }))
        return;
    int row = -1;
    if (keepId)
        row = m_model->rowOfKey({m_ops->codSociedad(), *keepId});
    if (row < 0)
        row = std::min(std::max(before, 0), m_model->rowCount() - 1);
    selectRow(row);
}

void frmOpAnual969::selectRow(int row)
{
    // The flag is raised for the whole change so that the currentRowChanged handler leaves the
    // frames alone.
    m_selectingRow = true;
    if (row < 0 || row >= m_model->rowCount()) {
        GrillaOperaciones->selectionModel()->clear();
    } else {
        const QModelIndex index = m_model->index(row, 0);
        GrillaOperaciones->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                        | QItemSelectionModel::Rows);
        GrillaOperaciones->scrollTo(index);
    }
    m_selectingRow = false;
}

int frmOpAnual969::currentRow() const
{
    const int r = GrillaOperaciones->currentIndex().row();
    // A current index past rowCount, possible right after a refresh, counts as no row.
    return r >= 0 && r < m_model->rowCount() ? r : -1;
}

std::optional<qint32> frmOpAnual969::currentId() const
{
    const int r = currentRow();
    if (r < 0)
        return std::nullopt;
    const Row row = m_model->rowAt(r);
    // A row with no columns counts as no selection.
    if (row.columnCount() == 0)
        return std::nullopt;
    return qint32(row.value(SubjectOperations::kColumnaId).toInt());
}

Money frmOpAnual969::suma(OperationFrame kind)
{
    // The sums change only with the operations: moving through the list reads them once.
    if (!m_sumas)
        m_sumas = m_ops->sumas();
    return m_sumas->of(kind);
}

void frmOpAnual969::olvidarSumas()
{
    m_sumas.reset();
}

// ---------------------------------------------------------------- showing

void frmOpAnual969::ocultarMarcos()
{
    for (Frame *f : {&m_importacion, &m_exportacion, &m_general}) {
        f->box->setEnabled(false);
        f->box->setVisible(false);
    }
}

void frmOpAnual969::mostrarMarco(OperationFrame kind, bool enabled)
{
    for (Frame *f : {&m_importacion, &m_exportacion, &m_general}) {
        // Only the frame of the given kind is visible, and it is enabled only when enabled is
        // true.
        const bool it = f->kind == kind;
        f->box->setVisible(it);
        f->box->setEnabled(it && enabled);
    }
}

// Browsing always shows the general frame, disabled, and locks the type combo; mostrarOperacion
// then switches to the frame of the selected row.
void frmOpAnual969::disponerParaNavegar()
{
    GrillaOperaciones->setEnabled(true);
    cboTipoOperacion->setEnabled(false);
    m_general.box->setVisible(true);
    m_general.box->setEnabled(false);
    for (Frame *f : {&m_importacion, &m_exportacion}) {
        f->box->setVisible(false);
        f->box->setEnabled(false);
    }
}

void frmOpAnual969::mostrarOperacion()
{
    // Every frame is disabled first; a shown operation is read-only until Modificar.
    for (Frame *f : {&m_importacion, &m_exportacion, &m_general})
        f->box->setEnabled(false);
    const std::optional<qint32> id = currentId();
    // With no row selected, the type is cleared, every frame is emptied and all three frames are
    // hidden.
    if (!id) {
        cboTipoOperacion->setCurrentIndex(-1);
        for (Frame *f : {&m_importacion, &m_exportacion, &m_general})
            limpiarMarco(*f);
        ocultarMarcos();
        return;
    }
    run([&] {
        const std::optional<OperationRecord> record = m_ops->find(*id);
        // When the row is gone from the store, the frames stay as they were, all disabled.
        if (!record)
            return;
        // A record with no operation code is read as code 0.
        const int code = record->codOperacion.value_or(0);
        m_tipo = QString::number(code);
        cboTipoOperacion->setCurrentIndex(cboTipoOperacion->findData(code));
        const OperationFrame kind = frameOfOperation(code);
        mostrarMarco(kind, false);
        Frame &f = frame(kind);
        llenarMarco(f, m_ops->rules().entradaDe(*record));
        // The frame's sum comes from the cache, computed once after the last refresh.
        f.suma->setMoney(suma(kind));
    });
}

void frmOpAnual969::llenarMarco(Frame &f, const OperationEntry &e)
{
    // The null checks cover fields that the frame does not have; the general frame stops after the
    // fields it shares with the other two.
    if (f.sujetoEmisor)
        f.sujetoEmisor->setText(e.sujetoEmisor);
    if (f.sujetoReceptor)
        f.sujetoReceptor->setText(e.sujetoReceptor);
    f.domicilio->setText(e.domicilio);
    selectText(f.pais, e.pais);
    f.cuitPais->setText(e.cuitPais);
    setDate(f.fecha, e.fecha);
    setAmount(f.monto, e.montoFobTotal);
    if (f.kind == OperationFrame::General)
        return;
    f.documento->setText(e.documento);
    f.partida->setText(e.partida);
    selectText(f.paisOrigenDestino, e.paisOrigenDestino);
    if (f.paisProcedencia)
        selectText(f.paisProcedencia, e.paisProcedencia);
    selectText(f.unidad, e.unidad);
    setAmount(f.cantidad, e.cantUnidades);
    // The unit price is a Decimal with up to six decimals rather than Money, so it is written as
    // text.
    if (e.fobUnitario)
        f.fobUnitario->setText(userText(*e.fobUnitario));
    else
        f.fobUnitario->clear();
    // Only the import frame has the contribution fields; they are filled even when hidden for
    // kinds other than 3.
    if (f.cuitAce) {
        f.cuitAce->setText(e.cuitAce);
        setAmount(f.valorAporte, e.valorAporte);
        setDate(f.fechaAporte, e.fechaAporte);
    }
}

void frmOpAnual969::limpiarMarco(Frame &f)
{
    // Each frame has only some of these fields; the missing ones are null and skipped.
    for (QLineEdit *e : {f.sujetoEmisor, f.sujetoReceptor, f.domicilio, f.cuitPais, f.cuitAce})
        if (e)
            e->clear();
    for (QComboBox *c : {f.pais, f.paisOrigenDestino, f.paisProcedencia, f.unidad})
        if (c)
            c->setCurrentIndex(-1);
    for (DateBox *d : {f.fecha, f.fechaAporte})
        if (d)
            d->clear();
    for (ValidatedTextBox *b : {f.documento, f.partida, f.cantidad, f.fobUnitario, f.monto, f.suma, f.valorAporte})
        if (b)
            b->clear();
    if (f.descripcionPartida)
        f.descripcionPartida->clear();
}

void frmOpAnual969::limpiarParaAgregar()
{
    // What describes the operation itself is emptied; the counterparty, the
    // customs document numbers and the contribution date stay as defaults for
    // the new one.
    for (Frame *f : {&m_importacion, &m_exportacion}) {
        f->fecha->clear();
        f->partida->clear();
        f->paisOrigenDestino->setCurrentIndex(-1);
        f->unidad->setCurrentIndex(-1);
        f->cantidad->clear();
        f->fobUnitario->clear();
        f->monto->clear();
    }
    m_importacion.paisProcedencia->setCurrentIndex(-1);
    m_general.fecha->clear();
    m_general.monto->clear();
    m_importacion.cuitAce->clear();
    // The contribution value is set to zero rather than emptied.
    m_importacion.valorAporte->setMoney(Money());
}

void frmOpAnual969::paisElegido(Frame &f)
{
    const QString nombre = chosenText(f.pais);
    QString cuit;
    // No country chosen gives an empty CUIT without a lookup; a lookup error is reported and the
    // CUIT box is emptied.
    if (!nombre.isEmpty())
        RunReporting([&] { cuit = m_ops->lookups().cuitDePais(nombre); }, ErrorStyle::NoColon, MessageKind::Error);
    f.cuitPais->setText(cuit);
}

void frmOpAnual969::partidaCambiada(Frame &f)
{
    const QString nro = f.partida->text();
    // A heading shorter than three characters leaves the description as it was.
    if (nro.size() < 3)
        return;
    std::optional<QString> descripcion;
    // A lookup error leaves the description as it was.
    if (!run([&] { descripcion = m_ops->lookups().descripcionPartida(nro); }))
        return;
    f.descripcionPartida->setPlainText(descripcion.value_or(QString()));
    // A heading that is not found empties the description; in the export frame the focus also
    // returns to the heading while it can take it.
    if (!descripcion && f.kind == OperationFrame::Exportacion && f.partida->isEnabled() && f.partida->isVisible())
        f.partida->setFocus();
}

// ---------------------------------------------------------------- buttons

void frmOpAnual969::setBrowseButtons(bool browse)
{
    const bool rows = m_model->rowCount() > 0;
    // While editing, only Aceptar and Cancelar are shown.
    if (!browse)
        m_editor->showOnly({cmdAceptar, cmdCancelar});
    // Returns of kind 3 take their operations through the editor only once they have some.
    else if (rows && m_kind != 3)
        m_editor->showOnly({cmdAgregar, cmdModificar, cmdEliminar, cmdEliminarTodos, cmdImportar, cmdSalir});
    else if (rows)
        m_editor->showOnly({cmdAgregar, cmdModificar, cmdEliminar, cmdEliminarTodos, cmdSalir});
    else
        m_editor->showOnly({cmdAgregar, cmdImportar, cmdSalir});
}

void frmOpAnual969::tipoElegido(int index)
{
    // The type combo only drives the frame while adding; an index of -1 is ignored.
    if (mode() != EditMode::Add || index < 0)
        return;
    const int code = cboTipoOperacion->itemData(index).toInt();
    m_tipo = QString::number(code);
    const OperationFrame kind = frameOfOperation(code);
    mostrarMarco(kind, true);
    Frame &f = frame(kind);
    // The issuing subject where the frame has one (import, general), otherwise the receiving
    // subject (export).
    QWidget *first = f.sujetoEmisor ? static_cast<QWidget *>(f.sujetoEmisor) : f.sujetoReceptor;
    first->setFocus();
}

void frmOpAnual969::Agregar()
{
    m_editor->setMode(EditMode::Add);
    GrillaOperaciones->setEnabled(false);
    cboTipoOperacion->setEnabled(true);
    setBrowseButtons(false);
    // With no type chosen, Aceptar refuses the entry until the user picks one and tipoElegido
    // shows its frame.
    cboTipoOperacion->setCurrentIndex(-1);
    limpiarParaAgregar();
    // The frame shown before stays in view, disabled, until a type is chosen.
    for (Frame *f : {&m_importacion, &m_exportacion, &m_general})
        f->box->setEnabled(false);
    cboTipoOperacion->setFocus();
}

void frmOpAnual969::Modificar()
{
    Frame *f = frameShown();
    // Nothing happens without a selected row or a visible frame to edit.
    if (!currentId() || !f)
        return;
    m_editor->setMode(EditMode::Modify);
    GrillaOperaciones->setEnabled(false);
    cboTipoOperacion->setEnabled(false);
    // The type combo stays locked, so the operation keeps the type held in m_tipo.
    f->box->setEnabled(true);
    setBrowseButtons(false);
    QWidget *first = f->sujetoEmisor ? static_cast<QWidget *>(f->sujetoEmisor) : f->sujetoReceptor;
    first->setFocus();
}

OperationEntry frmOpAnual969::entradaDelMarco(Frame &f) const
{
    OperationEntry e;
    // The code comes from m_tipo, which Aceptar sets just before calling.
    e.codOperacion = m_tipo.toInt();
    if (f.sujetoEmisor)
        e.sujetoEmisor = f.sujetoEmisor->text();
    if (f.sujetoReceptor)
        e.sujetoReceptor = f.sujetoReceptor->text();
    e.domicilio = f.domicilio->text();
    e.pais = chosenText(f.pais);
    e.cuitPais = f.cuitPais->text();
    e.fecha = f.fecha->date();
    // montoFobTotal carries the FOB total of the goods frames and the operation amount of the
    // general frame.
    e.montoFobTotal = f.monto->moneyValue();
    if (f.kind == OperationFrame::General)
        return e;
    e.documento = f.documento->text();
    e.partida = f.partida->text();
    e.descripcionPartida = f.descripcionPartida->toPlainText();
    e.paisOrigenDestino = chosenText(f.paisOrigenDestino);
    if (f.paisProcedencia)
        e.paisProcedencia = chosenText(f.paisProcedencia);
    e.unidad = chosenText(f.unidad);
    e.cantUnidades = f.cantidad->moneyValue();
    e.fobUnitario = decimalOf(f.fobUnitario);
    // The contribution fields are read only for kind 3; for other kinds they keep the entry's
    // defaults.
    if (f.cuitAce && m_kind == 3) {
        e.cuitAce = f.cuitAce->text();
        e.valorAporte = f.valorAporte->moneyValue();
        e.fechaAporte = f.fechaAporte->date();
    }
    return e;
}

// Maps the field a verdict names to its widget; fields the frame does not have come back null.
QWidget *frmOpAnual969::campo(Frame &f, OperationField field)
{
    using F = OperationField;
    switch (field) {
    case F::Tipo:
        return cboTipoOperacion;
    case F::SujetoEmisor:
        return f.sujetoEmisor;
    case F::SujetoReceptor:
        return f.sujetoReceptor;
    case F::Domicilio:
        return f.domicilio;
    case F::Pais:
        return f.pais;
    case F::Fecha:
        return f.fecha;
    case F::PartidaArancelaria:
        return f.partida;
    case F::Documento:
        return f.documento;
    case F::PaisOrigenDestino:
        return f.paisOrigenDestino;
    case F::PaisProcedencia:
        return f.paisProcedencia;
    case F::Unidad:
        return f.unidad;
    case F::CantUnidades:
        return f.cantidad;
    case F::FobUnitario:
        return f.fobUnitario;
    case F::MontoFobTotal:
        return f.monto;
    case F::CuitAce:
        return f.cuitAce;
    case F::ValorAporte:
        return f.valorAporte;
    case F::FechaAporte:
        return f.fechaAporte;
    }
    return nullptr;
}

void frmOpAnual969::Aceptar()
{
    const EditMode m = mode();
    // In browse mode Enter can reach Aceptar, which then does nothing.
    if (m == EditMode::Browse)
        return;
    // Adding needs a type chosen; the frame shown before is not the new operation's.
    if (m == EditMode::Add && cboTipoOperacion->currentIndex() < 0) {
        // The message comes from validating an empty entry, and the focus goes to the type combo.
        OperationEntry none;
        EditorSupport::refuse(m_ops->validar(none).message(), cboTipoOperacion);
        return;
    }
    // Adding takes the type from the combo's data; modifying keeps the loaded type in m_tipo.
    const int code = m == EditMode::Add ? cboTipoOperacion->currentData().toInt() : m_tipo.toInt();
    m_tipo = QString::number(code);
    Frame &f = frame(frameOfOperation(code));
    const OperationEntry entry = entradaDelMarco(f);

    OperationVerdict verdict;
    // Validation runs inside run, because it can reach the store; when it throws, the error is
    // shown and nothing is saved.
    if (!run([&] { verdict = m_ops->validar(entry); }))
        return;
    if (!verdict.valid()) {
        EditorSupport::refuse(verdict.message(), campo(f, verdict.field));
        return;
    }

    std::optional<qint32> saved;
    // Store errors are caught here rather than by run, so that a duplicate key can get its own
    // message.
    try {
        if (m == EditMode::Add) {
            saved = m_ops->agregar(entry);
        } else {
            const std::optional<qint32> id = currentId();
            if (!id)
                throw DbError(DbErrOperaciones::NoCurrentRecord, QStringLiteral("No current record."));
            m_ops->modificar(*id, entry);
            saved = id;
        }
    } catch (const DbError &e) {
        if (e.number() == DbErr::DuplicateKey)
            ShowMessage(kMensajeOperacionExistente, MessageKind::Error);
        else
            ReportError(e, ErrorStyle::NoColon, MessageKind::Error);
        return;
    } catch (const std::exception &e) {
        // Any other exception is reported under the generic error number, and the window stays in
        // edit mode.
        ReportError(DbErr::Generic, QString::fromLocal8Bit(e.what()), ErrorStyle::NoColon, MessageKind::Error);
        return;
    }

    // The saved ID is kept selected, so a new operation shows as soon as the list is refreshed.
    refreshList(saved);
    m_editor->setMode(EditMode::Browse);
    disponerParaNavegar();
    setBrowseButtons(true);
    mostrarOperacion();
}

void frmOpAnual969::Cancelar()
{
    // The ID is read before the frames are reset. limpiarParaAgregar empties the entered values,
    // and mostrarOperacion then refills the frame from the selected row.
    const std::optional<qint32> id = currentId();
    m_editor->setMode(EditMode::Browse);
    disponerParaNavegar();
    limpiarParaAgregar();
    refreshList(id);
    setBrowseButtons(true);
    mostrarOperacion();
}

void frmOpAnual969::Eliminar()
{
    const std::optional<qint32> id = currentId();
    if (!id) {
        ShowMessage(QStringLiteral("No hay Operaciones para eliminar!"), MessageKind::Informacion);
        return;
    }
    if (!ShowBox(QStringLiteral("Desea eliminar en forma completa la operación actual?"), QStringLiteral("Confirmar!"),
                 BoxIcon::Question, BoxButtons::YesNo))
        return;
    // The list is refreshed even when the deletion failed; without a kept ID the position is
    // clamped, so deleting the last of three rows selects the new last one.
    run([&] { m_ops->eliminar(*id); });
    refreshList(std::nullopt);
    mostrarOperacion();
    setBrowseButtons(true);
}

void frmOpAnual969::EliminarTodos()
{
    if (m_model->rowCount() == 0) {
        ShowMessage(QStringLiteral("No hay operaciones para eliminar!"), MessageKind::Informacion);
        return;
    }
    if (!ShowBox(QStringLiteral("Desea eliminar todas las Operaciones ingresadas?"), QStringLiteral("Confirmar!"),
                 BoxIcon::Question, BoxButtons::YesNo))
        return;
    run([&] { m_ops->eliminarTodas(); });
    refreshList(std::nullopt);
    mostrarOperacion();
    setBrowseButtons(true);
}

void frmOpAnual969::ImportarExportar()
{
    const std::optional<qint32> id = currentId();
    bool opened = false;
    // When the sections window does not open, or throws, nothing is refreshed.
    run([&] { opened = DeclarationSections::open(DeclarationSections::FormatosImportacion, this); });
    if (!opened)
        return;
    refreshList(id);
    disponerParaNavegar();
    setBrowseButtons(true);
    mostrarOperacion();
}

void frmOpAnual969::Salir()
{
    // Ends the dialog as accepted; what was stored has already been saved by Aceptar.
    done(QDialog::Accepted);
}

void frmOpAnual969::reject()
{
    // Esc or closing the window while editing (Cancelar is visible) cancels the edit and keeps the
    // window open; otherwise it leaves.
    if (cmdCancelar->isVisibleTo(this))
        Cancelar();
    else
        Salir();
}

}  // namespace qvrs
