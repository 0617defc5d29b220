/*
 * Implements three widgets of the program's forms. VERQBot builds one hidden push button per row
 * of kBotones and shows each only when it is required and its row kind fits the current state. It
 * stacks the ordinary buttons from the top and puts Cancelar, Aceptar and Salir near the bottom,
 * all measured in twips, and a click calls the slot named in the row's evento on the bar itself.
 * VERQCbo wraps a non-editable combo box and keeps a parallel list of codes, one per item, so
 * items can be chosen by code or by text. VERQDir is a folder chooser whose drive combo, folder
 * list and buttons all change the folder through setPath.
 */
#include "platform/ui/Controls.h"

#include "platform/Messages.h"
#include "platform/ui/Icons.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace qvrs {

// ---------------------------------------------------------------------------
// VERQBot

namespace {

// In which states a required button is on show.
enum class Fila { SoloNavegando, SalvoEditando, SoloEditando };

// One button of the bar: numero matches the VERQBot constants the switches compare against, clave
// names the widget, and evento is the slot invoked on click.
struct Definicion {
    int numero;
    const char *clave;
    const char *tooltip;
    Fila fila;
    const char *evento;
    const char *icono;  // key of the program's button pictures; empty: a picture of its own
};

// Number order: the order in which the buttons stack from the top.
const Definicion kBotones[] = {
    {1, "Nuevo", "Agregar", Fila::SalvoEditando, "BotonNuevo", "agregar"},
    {2, "Editar", "Modificar", Fila::SoloNavegando, "BotonEditar", "modificar"},
    {4, "EliminarDato", "Eliminar", Fila::SoloNavegando, "BotonEliminarDato", "eliminar"},
    {5, "EliminarItem", "Eliminar Item", Fila::SoloNavegando, "BotonEliminarItem", ""},
    {6, "EliminarTodos", "Eliminar Todos", Fila::SoloNavegando, "BotonEliminarTodos", "eliminartodos"},
    {9, "Imprimir", "Imprimir", Fila::SoloNavegando, "BotonPapelesdeTrabajo", ""},
    {10, "ImprimirDecla", "Imprimir Formulario", Fila::SoloNavegando, "BotonImprimirDecla", ""},
    {11, "Importar", "Importar", Fila::SalvoEditando, "BotonImportar", "importar"},
    {12, "Generar", "Generar", Fila::SoloNavegando, "BotonGenerar", "generar"},
    {14, "Buscar", "Buscar", Fila::SoloNavegando, "BotonBuscar", "consultar"},
    {15, "Copiar", "Copiar", Fila::SoloNavegando, "BotonCopiar", "copiar"},
    {16, "Opciones", "Opciones", Fila::SoloNavegando, "BotonOpciones", "opciones"},
    {20, "Cancelar", "Cancelar", Fila::SoloEditando, "BotonCancelar", "cancelar"},
    {21, "Aceptar", "Aceptar", Fila::SoloEditando, "BotonAceptar", "aceptar"},
    {22, "BuscarEditando", "Consultar", Fila::SoloNavegando, "BotonBuscarEditando", "consultar"},
    {23, "Respaldo", "Respaldo", Fila::SoloNavegando, "BotonRespaldo", ""},
    {24, "Restauracion", "Restauración", Fila::SoloNavegando, "BotonRestauracion", ""},
    {25, "Compactar", "Compactar", Fila::SoloNavegando, "BotonCompactar", ""},
    {26, "Exportar", "Exportar", Fila::SoloNavegando, "BotonExportar", "exportar"},
    {27, "Check", "Ok", Fila::SoloNavegando, "BotonCheck", ""},
    {28, "Migrar", "Iniciar la migración", Fila::SoloNavegando, "BotonMigrar", ""},
    {30, "Salir", "Salir", Fila::SalvoEditando, "BotonSalir", "salir"},
};

// A printer: the form and the working papers are printed, and the style has no
// picture of one.
QIcon printerIcon(bool form)
{
    // Draws a 32×32 picture: paper going in, the grey body, and paper coming out with text lines;
    // the form version colours the lines blue and adds bars on the incoming sheet, and both get a
    // green light at the right.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9.5, 3.5, 13, 10));  // paper in
    p.setBrush(QColor(0x9a, 0xa4, 0xb0));
    p.drawRoundedRect(QRectF(3.5, 12.5, 25, 11), 2, 2);  // body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 19.5, 15, 10));  // paper out
    p.setPen(QPen(form ? QColor(0x1f, 0x3c, 0x88) : QColor(0x60, 0x60, 0x60), 1));
    for (int y = 22; y <= 27; y += 2)
        p.drawLine(QPointF(11, y), QPointF(21, y));
    if (form) {  // the barcode of the form
        p.setPen(QPen(Qt::black, 1));
        for (int x = 11; x <= 21; x += 2)
            p.drawLine(QPointF(x, 6), QPointF(x, 11));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0xa0, 0x43));
    p.drawEllipse(QPointF(25, 16), 1.4, 1.4);
    return QIcon(pm);
}

QIcon pictureOf(const Definicion &d)
{
    // An empty icono string means the picture is chosen by number below; any other key goes to
    // buttonIcon.
    if (*d.icono)
        return buttonIcon(QString::fromLatin1(d.icono));
    QStyle *style = QApplication::style();
    switch (d.numero) {
    case VERQBot::EliminarItem:
        return style->standardIcon(QStyle::SP_DialogDiscardButton);
    case VERQBot::Imprimir:
        return printerIcon(false);
    case VERQBot::ImprimirDecla:
        return printerIcon(true);
    case VERQBot::Respaldo:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case VERQBot::Restauracion:
        return style->standardIcon(QStyle::SP_BrowserReload);
    case VERQBot::Compactar:
        return style->standardIcon(QStyle::SP_TitleBarShadeButton);
    case VERQBot::Check:
        return style->standardIcon(QStyle::SP_DialogOkButton);
    case VERQBot::Migrar:
        return style->standardIcon(QStyle::SP_MediaSeekForward);
    default:
        // Buttons without a case here fall back to a plain file picture.
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

}  // namespace

// One created button with its definition; requerido starts false, so no button is shown until
// setRequerido asks for it.
struct VERQBot::Entry {
    const Definicion *def;
    QPushButton *button;
    bool requerido = false;
};

VERQBot::VERQBot(QWidget *parent) : QWidget(parent)
{
    // Only the width is fixed, in twips converted to pixels; vertical positions follow the
    // widget's own height in disponer.
    setFixedWidth(twipsToPixels(kAnchoTwips));
    for (const Definicion &d : kBotones) {
        auto *b = new QPushButton(this);
        b->setObjectName(QStringLiteral("cmd") + QString::fromLatin1(d.clave));
        b->setProperty("numero", d.numero);
        b->setToolTip(QString::fromUtf8(d.tooltip));
        b->setAccessibleName(QString::fromUtf8(d.tooltip));
        b->setIcon(pictureOf(d));
        b->setIconSize(QSize(28, 28));
        // Every button starts hidden; aplicarVisibilidad decides which appear.
        b->hide();
        // Only the number is captured, and lanzar looks the entry up again at click time.
        const int numero = d.numero;
        connect(b, &QPushButton::clicked, this, [this, numero] { lanzar(numero); });
        m_entries.push_back(Entry{&d, b, false});
    }
    // Escape is a window-wide shortcut that stays off until PonerCancel names a cancel button;
    // when fired, it clicks that button only if it is visible and enabled.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] {
        QPushButton *b = boton(m_cancel);
        if (b && b->isVisible() && b->isEnabled())
            b->click();
    });
    // Both run once so the initial state, with every button hidden, is applied and the tab order
    // is set.
    aplicarVisibilidad();
    disponer();
}

VERQBot::~VERQBot() = default;

const std::vector<int> &VERQBot::numeros()
{
    // Built once on first call, in table order: 1, 2, 4, 5, 6, 9, … 30.
    static const std::vector<int> list = [] {
        std::vector<int> v;
        for (const Definicion &d : kBotones)
            v.push_back(d.numero);
        return v;
    }();
    return list;
}

// Linear search of the table; an unknown number gives an empty string.
QString VERQBot::clave(int numero)
{
    for (const Definicion &d : kBotones)
        if (d.numero == numero)
            return QString::fromLatin1(d.clave);
    return QString();
}

VERQBot::Entry *VERQBot::entry(int numero)
{
    for (Entry &e : m_entries)
        if (e.def->numero == numero)
            return &e;
    return nullptr;
}

const VERQBot::Entry *VERQBot::entry(int numero) const
{
    // The const overload reuses the search through const_cast; the entry is handed back const, so
    // nothing is changed through it.
    return const_cast<VERQBot *>(this)->entry(numero);
}

QPushButton *VERQBot::boton(int numero) const
{
    const Entry *e = entry(numero);
    return e ? e->button : nullptr;
}

void VERQBot::lanzar(int numero)
{
    // Calls, directly on this object, the slot whose name is in evento, so that name must be a
    // slot or invokable of VERQBot; an unknown number does nothing.
    if (const Entry *e = entry(numero))
        QMetaObject::invokeMethod(this, e->def->evento, Qt::DirectConnection);
}

// Only visibility follows the state; the layout does not, since disponer places every required
// button whatever the state.
void VERQBot::setEstado(int estado)
{
    m_estado = estado;
    aplicarVisibilidad();
}

bool VERQBot::requerido(int numero) const
{
    const Entry *e = entry(numero);
    return e && e->requerido;
}

void VERQBot::setRequerido(int numero, bool requerido)
{
    Entry *e = entry(numero);
    if (!e)
        return;
    e->requerido = requerido;
    // Calling this for Nuevo or Editar, with either flag, marks Aceptar and Cancelar as required;
    // they are never cleared here.
    if (numero == Nuevo || numero == Editar) {
        entry(Aceptar)->requerido = true;
        entry(Cancelar)->requerido = true;
    }
    // Visibility and layout are both redone because the set of placed buttons changed.
    aplicarVisibilidad();
    disponer();
}

bool VERQBot::mostrado(const Entry &e) const
{
    // A button that is not required never shows; a required Nuevo (SalvoEditando) shows in every
    // state but Editando, and a required Aceptar only in Editando.
    if (!e.requerido)
        return false;
    switch (e.def->fila) {
    case Fila::SoloNavegando:
        return m_estado == Navegando;
    case Fila::SalvoEditando:
        return m_estado != Editando;
    case Fila::SoloEditando:
        return m_estado == Editando;
    }
    return false;
}

void VERQBot::aplicarVisibilidad()
{
    for (Entry &e : m_entries)
        e.button->setVisible(mostrado(e));
    // Escape and the default button follow what is on show: a visible Cancelar takes Escape, and
    // Aceptar is the default when visible, else Nuevo; when neither shows, the previous default
    // and cancel stay as they were.
    if (mostrado(*entry(Cancelar)))
        PonerCancel(Cancelar);
    if (mostrado(*entry(Aceptar)))
        PonerDefault(Aceptar);
    else if (mostrado(*entry(Nuevo)))
        PonerDefault(Nuevo);
}

void VERQBot::disponer()
{
    // The height is converted back to twips: every position below is in twips and turned into
    // pixels only when placed.
    const int alto = height() * kTwipsPerPixel;  // H
    const int h = kAltoBotonTwips;
    auto place = [&](QPushButton *b, int topTwips) {
        b->setGeometry(twipsToPixels(kMargenTwips), twipsToPixels(topTwips), twipsToPixels(kAnchoBotonTwips),
                       twipsToPixels(h));
    };
    std::vector<QPushButton *> order;
    int k = 0;
    for (Entry &e : m_entries) {
        const int n = e.def->numero;
        // The three bottom buttons are left for later; the others stack in table order.
        if (!e.requerido || n == Cancelar || n == Aceptar || n == Salir)
            continue;
        ++k;
        // The k-th stacked button's top is k margins plus k−1 button heights, so the third sits at
        // 3·kMargenTwips + 2·kAltoBotonTwips.
        place(e.button, kMargenTwips * k + h * (k - 1));
        order.push_back(e.button);
    }
    int j = 0;
    for (int n : {int(Cancelar), int(Aceptar)}) {
        Entry *e = entry(n);
        if (!e->requerido)
            continue;
        // The first placed of Cancelar and Aceptar takes the lower slot, H − h − 230, and the
        // second the one above, H − 2h − 310; so when only Aceptar is required it takes the lower
        // slot.
        place(e->button, j == 0 ? alto - h - 80 - 150 : alto - 2 * h - 160 - 150);
        order.push_back(e->button);
        ++j;
    }
    if (Entry *salir = entry(Salir); salir->requerido) {
        // Salir's slot at H − h − 250 lies 20 twips above the lower slot, so raise() keeps it
        // drawn above a button placed there.
        place(salir->button, alto - h - 250);
        salir->button->raise();
        order.push_back(salir->button);
    }
    // The tab order follows placement: the stacked buttons top-down, then Cancelar, Aceptar and
    // Salir.
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void VERQBot::HacerOperacion(int operacion, int numero, const QVariant &valor)
{
    // Operations on a number with no button are ignored.
    QPushButton *b = boton(numero);
    if (!b)
        return;
    switch (operacion) {
    case DarFoco:
        // Focus is given only to a button that can take it.
        if (b->isEnabled() && b->isVisible())
            b->setFocus(Qt::OtherFocusReason);
        break;
    case Habilitar:
        b->setEnabled(valor.toBool());
        break;
    // The next aplicarVisibilidad resets this, since it sets every button's visibility from
    // mostrado.
    case Mostrar:
        b->setVisible(valor.toBool());
        break;
    case Pulsar:
        lanzar(numero);
        break;
    case PonerTooltip:
        b->setToolTip(valor.toString());
        b->setAccessibleName(valor.toString());
        break;
    default:
        break;
    }
}

void VERQBot::PonerDefault(int numero)
{
    // An unknown number clears the default to 0; only the matching button gets setDefault(true),
    // and all others false.
    m_default = boton(numero) ? numero : 0;
    for (Entry &e : m_entries)
        e.button->setDefault(e.def->numero == m_default);
}

void VERQBot::PonerCancel(int numero)
{
    // An unknown number likewise gives 0, which switches the Escape shortcut off.
    m_cancel = boton(numero) ? numero : 0;
    m_escape->setEnabled(m_cancel != 0);
}

void VERQBot::Refresh()
{
    disponer();
    update();
}

void VERQBot::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void VERQBot::setStretch(bool stretch)
{
    m_stretch = stretch;
    update();
}

QSize VERQBot::sizeHint() const
{
    // Room for eight stacked buttons with their margins, plus 250 twips for the bottom.
    return QSize(twipsToPixels(kAnchoTwips), twipsToPixels(8 * (kAltoBotonTwips + kMargenTwips) + 250));
}

void VERQBot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    disponer();
}

void VERQBot::paintEvent(QPaintEvent *)
{
    // Without an image nothing is painted here.
    if (m_image.isNull())
        return;
    QPainter p(this);
    // Stretched, the image fills the whole widget; otherwise it is drawn at its own size from the
    // top left.
    if (m_stretch)
        p.drawPixmap(rect(), m_image);
    else
        p.drawPixmap(0, 0, m_image);
}

void VERQBot::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Only a left-button release that ends inside the widget counts as a click on the picture.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit ClickImagen();
}

// ---------------------------------------------------------------------------
// VERQCbo

VERQCbo::VERQCbo(QWidget *parent) : QWidget(parent), m_combo(new QComboBox(this))
{
    m_combo->setObjectName(QStringLiteral("lista"));
    m_combo->setEditable(false);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The list is kept wide enough for at least 8 characters plus an icon.
    m_combo->setMinimumContentsLength(8);
    setFocusProxy(m_combo);
    // The control is 20 twips taller than the list, matching the 10-twip inset on each side set in
    // resizeEvent.
    setFixedHeight(m_combo->sizeHint().height() + twipsToPixels(20));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Any change of the current item, by the user or by code, is reported as Click.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { emit Click(); });
    connect(m_combo, &QComboBox::editTextChanged, this, [this] { emit Change(); });
}

void VERQCbo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The list sits 10 twips inside the control and is 20 twips narrower.
    m_combo->setGeometry(twipsToPixels(10), twipsToPixels(10), std::max(0, width() - twipsToPixels(20)),
                         m_combo->sizeHint().height());
}

QSize VERQCbo::sizeHint() const
{
    // Both size hints add the same 20 twips to the list's own hints.
    const QSize s = m_combo->sizeHint();
    return QSize(s.width() + twipsToPixels(20), s.height() + twipsToPixels(20));
}

QSize VERQCbo::minimumSizeHint() const
{
    const QSize s = m_combo->minimumSizeHint();
    return QSize(s.width() + twipsToPixels(20), s.height() + twipsToPixels(20));
}

void VERQCbo::CargarRs(Database &db, const QString &sql, const QString &columnaCodigo, const QString &columnaTexto,
                       const Params &params)
{
    // The list is emptied first, so loading replaces the items rather than appending.
    Limpiar();
    const Rows rows = db.query(sql, params);
    for (const Row &row : rows) {
        // A Null code or text is listed as the empty text.
        const QVariant code = row.value(columnaCodigo);
        const QVariant text = row.value(columnaTexto);
        AgregarItem(code.isNull() ? QVariant(QString()) : code, text.isNull() ? QString() : text.toString());
    }
}

void VERQCbo::AgregarItem(const QVariant &codigo, const QString &texto)
{
    // A new item is not chosen by being added, the first one included.
    const int chosen = m_combo->currentIndex();
    {
        // Signals are blocked and the earlier index is put back, so adding to an empty list, which
        // would make the new item current, leaves index -1 and emits no Click.
        const QSignalBlocker block(m_combo);
        m_combo->addItem(texto);
        m_combo->setCurrentIndex(chosen);
    }
    // The code goes at the new item's index; m_codes is padded with empty codes first, since
    // SetSize may have left it shorter than the list.
    const int index = m_combo->count() - 1;
    while (m_codes.size() <= index)
        m_codes.append(QString());
    m_codes[index] = codigo.isNull() ? QString() : codigo.toString();
}

void VERQCbo::Limpiar()
{
    // Clearing is blocked, so it emits no Click.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_codes.clear();
}

QString VERQCbo::GetTextoSeleccionado() const
{
    const int i = m_combo->currentIndex();
    return i < 0 ? QString() : m_combo->itemText(i);
}

QString VERQCbo::GetCodigoSeleccionado() const
{
    const int i = m_combo->currentIndex();
    // An item without an entry in m_codes reads as the empty code.
    return (i < 0 || i >= m_codes.size()) ? QString() : m_codes.at(i);
}

void VERQCbo::SeleccionarPorCodigo(const QVariant &codigo)
{
    const QString wanted = codigo.toString();
    // Only items that have both a text and a code are searched, and the first match wins; no match
    // leaves nothing chosen (-1). The change is not blocked, so Click is emitted.
    const int n = std::min<int>(m_combo->count(), int(m_codes.size()));
    for (int i = 0; i < n; ++i) {
        if (m_codes.at(i) == wanted) {
            m_combo->setCurrentIndex(i);
            return;
        }
    }
    m_combo->setCurrentIndex(-1);
}

void VERQCbo::SeleccionarPorTexto(const QString &texto)
{
    // findText gives -1 when no item has exactly that text, case included, which also leaves
    // nothing chosen.
    m_combo->setCurrentIndex(m_combo->findText(texto, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void VERQCbo::SeleccionarOrden(int n)
{
    // An out-of-range number leaves the choice as it was.
    if (n >= 0 && m_combo->count() > n)
        m_combo->setCurrentIndex(n);
}

// Only the code list is resized and the combo's items are untouched; SetSize(0) drops every code
// while the texts stay.
void VERQCbo::SetSize(int n)
{
    n = std::max(0, n);
    while (m_codes.size() > n)
        m_codes.removeLast();
    while (m_codes.size() < n)
        m_codes.append(QString());
}

int VERQCbo::ListCount() const
{
    return m_combo->count();
}

int VERQCbo::ListIndex() const
{
    return m_combo->currentIndex();
}

// ---------------------------------------------------------------------------
// VERQDir

namespace {

// One opener is shared by every VERQDir, created on first use and replaceable through setOpener;
// by default it asks the desktop to open the folder.
VERQDir::Opener &opener()
{
    static VERQDir::Opener o = [](const QString &folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return o;
}

int depthOf(const QString &path)
{
    // Depth is the count of slashes, with the root at 0: /usr is 1 and /usr/lib is 2.
    return path == QStringLiteral("/") ? 0 : int(path.count(u'/'));
}

}  // namespace

VERQDir::VERQDir(QWidget *parent)
    : QGroupBox(QStringLiteral("Destino"), parent), m_label(new QLabel(this)),
      m_examinar(new QPushButton(QStringLiteral("examinar ..."), this)), m_drives(new QComboBox(this)),
      m_folders(new QListWidget(this)), m_crear(new QPushButton(QStringLiteral("&Crear carpeta"), this))
{
    m_label->setObjectName(QStringLiteral("lblCarpeta"));
    m_label->setFrameShape(QFrame::StyledPanel);
    m_label->setFrameShadow(QFrame::Sunken);
    m_label->setMinimumWidth(120);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_examinar->setObjectName(QStringLiteral("cmdExaminar"));
    m_drives->setObjectName(QStringLiteral("Drive1"));
    m_folders->setObjectName(QStringLiteral("Dir1"));
    m_crear->setObjectName(QStringLiteral("cmdCrearCarpeta"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_label, 1);
    top->addWidget(m_examinar);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_crear);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_drives);
    layout->addWidget(m_folders, 1);
    layout->addLayout(bottom);

    connect(m_examinar, &QPushButton::clicked, this, &VERQDir::Examinar);
    connect(m_crear, &QPushButton::clicked, this, &VERQDir::CrearCarpeta);
    // activated fires only on a user's choice, so the marking done by marcarUnidad does not
    // re-enter ElegirUnidad.
    connect(m_drives, &QComboBox::activated, this, &VERQDir::ElegirUnidad);
    connect(m_folders, &QListWidget::itemActivated, this, &VERQDir::abrirItem);

    // Drives come before the path so that marcarUnidad has entries to mark.
    setDrives(systemDrives());
    setPath(QDir::currentPath());
}

QStringList VERQDir::systemDrives()
{
    // The root and the home folder come first, in that order; the other mounted volumes follow,
    // sorted without regard to case.
    QStringList roots{QStringLiteral("/")};
    const QString home = QDir::cleanPath(QDir::homePath());
    if (!roots.contains(home))
        roots << home;
    QStringList volumes;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady())
            continue;
        const QString root = QDir::cleanPath(v.rootPath());
        // The system's own mounts are no place for a user's files.
        static const char *const kSystem[] = {"/proc", "/sys", "/dev", "/snap", "/boot", "/run"};
        const bool removable = root.startsWith(QStringLiteral("/run/media/"));
        bool system = false;
        for (const char *s : kSystem) {
            const QString prefix = QString::fromLatin1(s);
            if (root == prefix || root.startsWith(prefix + u'/'))
                system = true;
        }
        // Mounts under the system prefixes are skipped unless under /run/media/, so
        // /run/media/user/USB is kept while /run/user/1000 is not; duplicates of a listed root are
        // dropped.
        if ((system && !removable) || roots.contains(root) || volumes.contains(root))
            continue;
        volumes << root;
    }
    volumes.sort(Qt::CaseInsensitive);
    return roots + volumes;
}

void VERQDir::setDrives(const QStringList &roots)
{
    m_drives->clear();
    for (const QString &r : roots)
        m_drives->addItem(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon), r, r);
    marcarUnidad();
}

QStringList VERQDir::drives() const
{
    QStringList out;
    for (int i = 0; i < m_drives->count(); ++i)
        out << m_drives->itemData(i).toString();
    return out;
}

void VERQDir::setOpener(Opener o)
{
    opener() = std::move(o);
}

void VERQDir::setPath(const QString &path)
{
    // An empty path or one that is not an existing folder is ignored: the view and m_path stay as
    // they were and no PathChanged is sent.
    if (path.isEmpty())
        return;
    const QFileInfo fi(path);
    if (!fi.isDir())
        return;
    // Stored absolute and cleaned, so /tmp/../usr/ becomes /usr.
    m_path = QDir::cleanPath(fi.absoluteFilePath());
    mostrarCarpeta(m_path);
    m_label->setText(m_path);
    m_label->setToolTip(m_path);
    marcarUnidad();
    // Emitted on every accepted call, even when the path is the same as before.
    emit PathChanged(m_path);
}

void VERQDir::mostrarCarpeta(const QString &path)
{
    m_folders->clear();
    QStyle *style = QApplication::style();
    const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [&](const QString &folder, const QIcon &icon, int depth) {
        const QString name = folder == QStringLiteral("/") ? folder : QFileInfo(folder).fileName();
        // Names are indented two spaces per level, and each item keeps its full path under
        // Qt::UserRole for abrirItem.
        auto *item = new QListWidgetItem(icon, QString(depth * 2, u' ') + name, m_folders);
        item->setData(Qt::UserRole, folder);
        item->setToolTip(folder);
        return item;
    };
    // The folders from the root down to the current one, then its subfolders.
    QStringList chain;
    // Walks up with QFileInfo::path until the root or a path that is its own parent, prepending
    // each step, so /usr/lib gives /, /usr, /usr/lib.
    for (QString p = path;; p = QFileInfo(p).path()) {
        chain.prepend(p);
        if (p == QStringLiteral("/") || QFileInfo(p).path() == p)
            break;
    }
    QListWidgetItem *current = nullptr;
    for (const QString &p : chain)
        current = add(p, open, depthOf(p));
    const QDir dir(path);
    const int depth = depthOf(path) + 1;
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        add(dir.filePath(name), closed, depth);
    // The current folder, the last item of the chain, is selected; its subfolders follow it,
    // indented one level deeper.
    m_folders->setCurrentItem(current);
}

void VERQDir::abrirItem(QListWidgetItem *item)
{
    if (item)
        setPath(item->data(Qt::UserRole).toString());
}

void VERQDir::marcarUnidad()
{
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < m_drives->count(); ++i) {
        const QString root = m_drives->itemData(i).toString();
        // The drive with the longest root containing the path wins; / contains everything, so
        // /media/disk/x is marked under /media/disk rather than /, and -1 leaves the combo empty
        // when no root contains it.
        const bool inside = root == QStringLiteral("/") || m_path == root || m_path.startsWith(root + u'/');
        if (inside && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    // Blocked so that marking the drive emits no signal of the combo.
    const QSignalBlocker block(m_drives);
    m_drives->setCurrentIndex(best);
}

void VERQDir::ElegirUnidad(int index)
{
    const QString root = m_drives->itemData(index).toString();
    const QFileInfo fi(root);
    // A missing or unreadable drive is reported, and the list selection and the label are cleared
    // while m_path keeps the old folder.
    if (root.isEmpty() || !fi.isDir() || !fi.isReadable()) {
        ShowBox(QStringLiteral("No se puede leer la unidad seleccionada."), QStringLiteral("Error:"), BoxIcon::Warning,
                BoxButtons::Ok);
        m_folders->setCurrentItem(nullptr);
        m_folders->clearSelection();
        m_label->clear();
        return;
    }
    setPath(root);
}

void VERQDir::Examinar()
{
    // A false answer from the opener, default or set through setOpener, shows an error box.
    if (!opener()(m_path))
        ShowBox(QStringLiteral("Imposible examinar la carpeta especificada"), QStringLiteral("Error:"), BoxIcon::None,
                BoxButtons::Ok);
}

void VERQDir::CrearCarpeta()
{
    const QString name =
        AskText(QStringLiteral("Ingrese el nombre para la carpeta nueva"), QStringLiteral("Nueva carpeta"));
    // An empty name does nothing.
    if (name.isEmpty())
        return;
    // A slash is added only when the path lacks one, so / plus data gives /data, not //data.
    const QString folder = m_path + (m_path.endsWith(u'/') ? QString() : QStringLiteral("/")) + name;
    // mkdir makes only the last level and answers false when the folder already exists; on success
    // the new folder becomes the current one.
    if (m_path.isEmpty() || !QDir().mkdir(folder)) {
        ShowBox(QStringLiteral("Imposible crear la carpeta ") + folder, QStringLiteral("Error:"), BoxIcon::None,
                BoxButtons::Ok);
        return;
    }
    setPath(folder);
}

}  // namespace qvrs
