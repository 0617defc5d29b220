/*
 * A modal window that copies the declaration selected in the register into a new year, month and
 * sequence. The origin half shows session values as labels. The destination half takes the year,
 * the month and a sequence number box kept in step with a combo of sequence texts; closing month
 * and type are fixed. Copiar asks for confirmation, runs checkCopy, then destinationActivity and
 * copyDeclaration, with the destination frame and both buttons disabled meanwhile.
 * m_sequenceRefused remembers that a sequence was already refused, so its error shows once until
 * the box is edited.
 */
#include "declarations/ui/frmCopiarDDJJ.h"

#include "declarations/Copy.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/ui/EditorSupport.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowSupport.h"
#include "store/Session.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qvrs {

namespace {

const QString kCuitCaption = QStringLiteral("CUIT\\L");

// The sequence number box refuses, with its own message, what is above this;
// the window refuses what lies above the last sequence.
constexpr int kSequenceBoxMaximum = 10;
constexpr int kLastSequence = 9;

// A small captioned frame holding one value, as both halves of the window show them.
QGroupBox *cell(QWidget *parent, const QString &caption, QWidget *content, QWidget *second = nullptr)
{
    // The content widgets are reparented into the box, so callers may create them without a
    // parent.
    auto *box = new QGroupBox(caption, parent);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(6, 2, 6, 4);
    content->setParent(box);
    l->addWidget(content);
    if (second) {
        second->setParent(box);
        l->addWidget(second);
    }
    return box;
}

QLabel *valueLabel(const QString &text)
{
    auto *l = new QLabel(text);
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(60);
    return l;
}

}  // namespace

frmCopiarDDJJ::frmCopiarDDJJ(const Criteria &origin, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_origin(origin)
{
    setObjectName(QStringLiteral("frmCopiarDDJJ"));
    setWindowTitle(QStringLiteral("Copiar Declaraciones Juradas"));
    setModal(true);
    Help::setWindowTopic(this, 35);

    const Session &s = session();
    auto *main = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    main->addLayout(left, 1);

    // Origin: what the register shows.
    m_fraOrigen = new QGroupBox(QStringLiteral("Origen"), this);
    m_fraOrigen->setObjectName(QStringLiteral("fraOrigen"));
    auto *o = new QGridLayout(m_fraOrigen);
    m_lblOrigenCuit = valueLabel(s.cuit);
    m_lblOrigenCuit->setObjectName(QStringLiteral("lblOrigenCuit"));
    m_lblOrigenPeriodo = valueLabel(QString::number(s.periodo));
    m_lblOrigenPeriodo->setObjectName(QStringLiteral("lblOrigenPeriodo"));
    m_lblOrigenSecuencia = valueLabel(sequenceText(s.secuencia));
    m_lblOrigenSecuencia->setObjectName(QStringLiteral("lblOrigenSecuencia"));
    // A closing month of 0 or less shows as blank, here and in the destination box.
    m_lblOrigenMesCierre = valueLabel(s.closingMonth > 0 ? QString::number(s.closingMonth) : QString());
    m_lblOrigenMesCierre->setObjectName(QStringLiteral("lblOrigenMesCierre"));
    // The type is always shown as MENSUAL, the only entry cbotipodj offers.
    m_lblOrigenTipo = valueLabel(QStringLiteral("MENSUAL"));
    m_lblOrigenTipo->setObjectName(QStringLiteral("lblOrigenTipo"));
    m_lblOrigenMes = valueLabel(QString::number(s.mes));
    m_lblOrigenMes->setObjectName(QStringLiteral("lblOrigenMes"));
    o->addWidget(cell(m_fraOrigen, kCuitCaption, m_lblOrigenCuit), 0, 0);
    o->addWidget(cell(m_fraOrigen, QStringLiteral("Período"), m_lblOrigenPeriodo), 0, 1);
    o->addWidget(cell(m_fraOrigen, QStringLiteral("Secuencia"), m_lblOrigenSecuencia), 0, 2);
    o->addWidget(cell(m_fraOrigen, QStringLiteral("Mes Cierre"), m_lblOrigenMesCierre), 1, 0);
    o->addWidget(cell(m_fraOrigen, QStringLiteral("Tipo DJ"), m_lblOrigenTipo), 1, 1);
    o->addWidget(cell(m_fraOrigen, QStringLiteral(" Mes"), m_lblOrigenMes), 1, 2);
    left->addWidget(m_fraOrigen);

    // Destination.
    m_fraDestino = new QGroupBox(QStringLiteral("Destino"), this);
    m_fraDestino->setObjectName(QStringLiteral("fraDestino"));
    auto *d = new QGridLayout(m_fraDestino);
    m_lblDestinoCuit = valueLabel(s.cuit);
    m_lblDestinoCuit->setObjectName(QStringLiteral("lblDestinoCuit"));

    m_txtPeriodo = new ValidatedTextBox;
    // This object name is the focus name checkCopy returns for year failures.
    m_txtPeriodo->setObjectName(QStringLiteral("txtDato(0)"));
    m_txtPeriodo->setTipodatos(ValidatedTextBox::Entero);
    // The box accepts 1950 to 2500, wider than the 1998 to 2050 checkCopy enforces. So a year like
    // 1960 passes the box and is refused only on Copiar.
    m_txtPeriodo->setNromin(1950);
    m_txtPeriodo->setNromax(2500);
    m_txtPeriodo->setMensajeerrmin(QStringLiteral("El período de destino es inválido"));
    m_txtPeriodo->setMensajeerrmax(QStringLiteral("El período de destino es inválido"));
    m_txtPeriodo->setFixedWidth(60);

    m_txtSecuencia = new ValidatedTextBox;
    m_txtSecuencia->setObjectName(QStringLiteral("txtDato(2)"));
    m_txtSecuencia->setTipodatos(ValidatedTextBox::Entero);
    m_txtSecuencia->setMaxlength(2);
    // The box refuses only values above 10; sequenceAllowed narrows this further when the box
    // loses focus and on Copiar.
    m_txtSecuencia->setNromax(kSequenceBoxMaximum);
    m_txtSecuencia->setMensajeerrmin(QStringLiteral("El número de secuencia es inválido"));
    m_txtSecuencia->setMensajeerrmax(QStringLiteral("El número de secuencia es inválido"));
    m_txtSecuencia->setFixedWidth(36);
    cboSecuencia = new QComboBox;
    cboSecuencia->setObjectName(QStringLiteral("cboSecuencia"));
    cboSecuencia->addItems(sequenceList());
    // Starts with no entry selected, so the sequence is empty until the user picks or types one.
    cboSecuencia->setCurrentIndex(-1);
    cboSecuencia->setMinimumWidth(130);
    auto *secuencia = new QWidget;
    auto *sl = new QHBoxLayout(secuencia);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(m_txtSecuencia);
    sl->addWidget(cboSecuencia);

    m_txtMesCierre = new ValidatedTextBox;
    m_txtMesCierre->setObjectName(QStringLiteral("txtDato(1)"));
    m_txtMesCierre->setTipodatos(ValidatedTextBox::Entero);
    m_txtMesCierre->setNromax(12);
    m_txtMesCierre->setMensajeerrmin(QStringLiteral("El período de destino es inválido"));
    m_txtMesCierre->setMensajeerrmax(QStringLiteral("El período de destino es inválido"));
    // Disabled and not validated because it only shows the origin's closing month. The copy takes
    // that value from the session, not from this box.
    m_txtMesCierre->setValidar(false);
    m_txtMesCierre->setEnabled(false);
    m_txtMesCierre->setFixedWidth(36);

    cbotipodj = new QComboBox;
    cbotipodj->setObjectName(QStringLiteral("cbotipodj"));
    // The entry's data holds kTipoDjMensual, read back as CopyFields::destTypeData.
    cbotipodj->addItem(QStringLiteral("MENSUAL"), int(kTipoDjMensual));
    cbotipodj->setCurrentIndex(0);
    cbotipodj->setEnabled(false);

    cboMes = new QComboBox;
    cboMes->setObjectName(QStringLiteral("cboMes"));
    // The blank first entry puts months 1 to 12 at indexes 1 to 12. A blank choice trims to empty
    // and fails checkCopy's month check.
    cboMes->addItem(QStringLiteral(" "));
    for (int m = 1; m <= 12; ++m)
        cboMes->addItem(QString::number(m));
    cboMes->setCurrentIndex(-1);

    d->addWidget(cell(m_fraDestino, kCuitCaption, m_lblDestinoCuit), 0, 0);
    d->addWidget(cell(m_fraDestino, QStringLiteral("Período"), m_txtPeriodo), 0, 1);
    d->addWidget(cell(m_fraDestino, QStringLiteral("Secuencia"), secuencia), 0, 2);
    d->addWidget(cell(m_fraDestino, QStringLiteral("Mes Cierre"), m_txtMesCierre), 1, 0);
    d->addWidget(cell(m_fraDestino, QStringLiteral("Tipo DJ"), cbotipodj), 1, 1);
    d->addWidget(cell(m_fraDestino, QStringLiteral(" Mes"), cboMes), 1, 2);
    left->addWidget(m_fraDestino);

    lblEstado = new QLabel(QStringLiteral("Estado de la Copia: Inactivo"), this);
    lblEstado->setObjectName(QStringLiteral("lblEstado"));
    lblEstado->setFrameShape(QFrame::StyledPanel);
    left->addWidget(lblEstado);

    // The button column.
    QVBoxLayout *cl = nullptr;
    QFrame *column = buttonColumn(this, &cl);
    auto button = [column, cl](const char *name, const QString &tip, const QString &picture) {
        QPushButton *b = pictureButton(column, name, tip, picture);
        cl->addWidget(b);
        return b;
    };
    cmdCopiar = button("cmdCopiar", QStringLiteral("Copiar"), QStringLiteral("copiar"));
    cmdSalir = button("cmdSalir", QStringLiteral("Salir"), QStringLiteral("salir"));
    // Salir leaves whatever the fields hold.
    EditorSupport::markAbandoning(cmdSalir);
    cl->addStretch(1);
    // Enter runs Copiar.
    cmdCopiar->setDefault(true);
    main->addWidget(column);

    // Destination year and closing month start as the origin's.
    m_txtPeriodo->setText(QString::number(s.periodo));
    m_txtMesCierre->setText(s.closingMonth > 0 ? QString::number(s.closingMonth) : QString());

    connect(cmdCopiar, &QPushButton::clicked, this, &frmCopiarDDJJ::Copiar);
    connect(cmdSalir, &QPushButton::clicked, this, &frmCopiarDDJJ::Salir);
    // activated fires only on a user choice, not on the setCurrentIndex in sequenceLeft, so the
    // box and combo do not update each other in a loop.
    connect(cboSecuencia, &QComboBox::activated, this, &frmCopiarDDJJ::sequenceChosen);
    connect(m_txtSecuencia, &EntryBox::lostFocus, this, &frmCopiarDDJJ::sequenceLeft);
    // Any edit clears the refusal, so a later refusal shows its message again.
    connect(m_txtSecuencia, &EntryBox::changed, this, [this] { m_sequenceRefused = false; });

    setFixedSize(sizeHint());
}

void frmCopiarDDJJ::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Queued for the next pass of the event loop, so the year box gets the focus after the show
    // has finished.
    QTimer::singleShot(0, this, [this] { m_txtPeriodo->setFocus(); });
}

void frmCopiarDDJJ::sequenceChosen(int index)
{
    // Works because sequenceList starts with Original at index 0. For example, picking
    // "Rectificativa 2" (index 2) puts 2 in the box.
    if (index >= 0)
        m_txtSecuencia->setText(QString::number(index));
}

bool frmCopiarDDJJ::sequenceAllowed() const
{
    // The sequence is one digit wherever it is stored and read: 0 to 9, and
    // outside agency mode 0 to 3.
    const QString text = m_txtSecuencia->text().trimmed();
    // An empty box is allowed here; checkCopy reports the missing sequence.
    if (text.isEmpty())
        return true;
    const int n = text.toInt();
    // Example: 5 passes only in agency mode, 3 always passes, and 10 never does.
    return n <= kLastSequence && (session().agencyMode || n < 4);
}

void frmCopiarDDJJ::sequenceLeft()
{
    const QString text = m_txtSecuencia->text().trimmed();
    // Above 10 the box has already shown its own range message, so no second message is given.
    if (!text.isEmpty() && text.toInt() > kSequenceBoxMaximum)
        return;  // the box itself refused it
    if (!sequenceAllowed()) {
        ShowMessage(QStringLiteral("El número de secuencia no es válido"), MessageKind::Error);
        m_sequenceRefused = true;
        // Queued so the focus returns after the focus change that raised lostFocus has finished.
        QTimer::singleShot(0, this, [this] {
            m_txtSecuencia->setFocus();
            m_txtSecuencia->selectAll();
        });
        return;
    }
    const int n = text.toInt();
    // After the check above, a nonempty text is at most 9 and always has a combo entry. For
    // example, "3" selects "Rectificativa 3", and an empty box clears the combo.
    cboSecuencia->setCurrentIndex(text.isEmpty() || n >= cboSecuencia->count() ? -1 : n);
}

void frmCopiarDDJJ::setCommandsEnabled(bool enabled)
{
    // Salir is disabled too, so reject ignores Esc while a copy or its question is in progress.
    cmdCopiar->setEnabled(enabled);
    cmdSalir->setEnabled(enabled);
    m_fraDestino->setEnabled(enabled);
}

void frmCopiarDDJJ::Copiar()
{
    // A sequence the number field refused is never a destination.
    if (!sequenceAllowed()) {
        // sequenceLeft may have shown this message already; the flag keeps it from appearing
        // twice.
        if (!m_sequenceRefused)
            ShowMessage(QStringLiteral("El número de secuencia no es válido"), MessageKind::Error);
        m_sequenceRefused = true;
        m_txtSecuencia->setFocus();
        return;
    }
    // Disabled before the question; every return path below enables them again.
    setCommandsEnabled(false);
    const QString question =
        QStringList{QStringLiteral("Este proceso puede demorar varios minutos,"),
                    QStringLiteral("dependiendo de la información a copiar"),
                    QStringLiteral("y las características de su equipo"), QStringLiteral("¿Desea Ud. copiar ahora?")}
            .join(u'\r');
    if (!ShowBox(question, QStringLiteral("Confirmación"), BoxIcon::Question, BoxButtons::YesNo)) {
        setCommandsEnabled(true);
        return;
    }

    Session &s = session();
    CopyFields f;
    // The origin's CUIT, sequence text and type come from the labels; its year and month come from
    // the session.
    f.originCuit = m_lblOrigenCuit->text();
    f.originYear = s.periodo;
    f.originMonth = s.mes;
    f.originSequenceText = m_lblOrigenSecuencia->text();
    f.originType = m_lblOrigenTipo->text();
    f.destYear = m_txtPeriodo->text();
    f.destMonth = cboMes->currentText();
    f.destSequence = m_txtSecuencia->text();
    f.destSequenceText = cboSecuencia->currentText();
    f.destType = cbotipodj->currentText();
    f.destTypeData = qint16(cbotipodj->currentData().toInt());

    CheckFailure failure;
    const bool checked = RunReporting(
        [&] {
            // A database that is not open is reported through the same error path as a failure of
            // the check itself.
            if (!s.ownDb)
                throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
            failure = checkCopy(*s.ownDb, f, s.cuit, s.dj);
        },
        ErrorStyle::NoColon);
    // When the check threw, failure is still empty, so only the commands are restored.
    if (!checked || failure) {
        if (failure)
            ShowMessage(failure.message, MessageKind::Error);
        setCommandsEnabled(true);
        // Year and sequence failures move the focus. The other failures leave the focus where it
        // was.
        if (failure.focus == QLatin1String("txtDato(0)"))
            m_txtPeriodo->setFocus();
        else if (failure.focus == QLatin1String("txtDato(2)"))
            m_txtSecuencia->setFocus();
        return;
    }

    lblEstado->setText(QStringLiteral("Estado de la Copia: Copiando..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool copied = RunReporting(
        [&] {
            CopyDestination to;
            // Only year, month and sequence come from the fields. Kind, type, irregular flag and
            // closing month come from the session, that is, from the origin.
            to.key.cuit = s.cuit;
            to.key.periodo = f.destYear.trimmed().toInt();
            to.key.mes = f.destMonth.trimmed().toInt();
            to.key.secuencia = qint16(f.destSequence.trimmed().toInt());
            to.key.dj = s.dj;
            to.key.tipoDj = s.tipoDj;
            to.key.irregular = s.irregular;
            to.mesCierre = s.closingMonth;
            const DestinationActivity activity = destinationActivity(*s.ownDb, s.hostDb.get(), s.cuit, to.key.periodo,
                                                                     to.key.secuencia, s.taxpayerNumber);
            // Shown before the copy starts. For example, this happens for destination sequence 2
            // when no sequence 1 exists in that year.
            if (!activity.message.isEmpty())
                ShowMessage(activity.message, MessageKind::Informacion);
            to.actividad = activity.activity;
            to.hora = QTime::currentTime();

            // Throws on any failure, so copied is false and no success message appears.
            copyDeclaration(*s.ownDb, m_origin, to);
        },
        ErrorStyle::NoColon);
    if (copied) {
        lblEstado->setText(QStringLiteral("Estado de la Copia: Finalizada..."));
        ShowMessage(QStringLiteral("La Copia ha finalizado con exito!"), MessageKind::Informacion);
    }
    // On success and on failure alike, the cursor is restored and the status ends at "Inactiva".
    QApplication::restoreOverrideCursor();
    lblEstado->setText(QStringLiteral("Estado de la Copia: Inactiva"));
    setCommandsEnabled(true);
}

void frmCopiarDDJJ::Salir()
{
    // Calls QDialog::reject directly, bypassing the override below that guards Esc.
    QDialog::reject();
}

void frmCopiarDDJJ::reject()
{
    // Esc closes the window only through Salir, and not while a copy runs.
    if (cmdSalir->isVisible() && cmdSalir->isEnabled())
        Salir();
}

}  // namespace qvrs
