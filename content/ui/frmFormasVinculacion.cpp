/*
 * Dialog that edits the linkage row of the session's declaration and subject. It shows a combo of
 * linkage cases read from the own database, a read-only description, three exclusive form options
 * and a percentage box. The constructor builds the controls, fills the combo and then lets load
 * show the stored row. Aceptar turns the controls into a LinkageEntry, has LinkageRules validate
 * it and saves it; Eliminar deletes the row after confirmation. Each store call goes through run,
 * so a DbError becomes a message and the window stays open, and rules() builds a fresh
 * LinkageRules for every call.
 */
#include "content/ui/frmFormasVinculacion.h"

#include "content/ui/FieldLimits.h"
#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/ui/EditorSupport.h"
#include "platform/ui/EntryControls.h"
#include "store/Session.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qvrs {

namespace {

// The store errors of this window: "Se ha producido el Error N° " + number +
// " - " + description, as a message of kind Informacion.
bool run(const std::function<void()> &work)
{
    // load and Eliminar read the result as "the work finished" and act only when it is true.
    return RunReporting(work, ErrorStyle::NoColon, MessageKind::Informacion);
}

Database &ownDb()
{
    Session &s = session();
    // A session without an open own database throws like a store error, so the callers, which are
    // all inside run, report it as a message.
    if (!s.ownDb)
        throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
    return *s.ownDb;
}

}  // namespace

// The key, the subject and the kind are copied from the session once; later changes to the session
// do not reach an open window.
frmFormasVinculacion::frmFormasVinculacion(QWidget *parent)
    : QDialog(parent), m_key(DeclarationKey::fromSession()), m_codSociedad(session().codSociedad), m_kind(session().dj)
{
    setObjectName(QStringLiteral("frmFormasVinculacion"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildControls();
    setWindowTitle(LinkageRules::windowTitle(m_kind));
    Help::setWindowTopic(this, LinkageRules::helpTopic(m_kind));
    // The cases are loaded before load(), so that findData can locate the stored code in the
    // combo.
    run([&] {
        m_cases = linkageCases(ownDb());
        for (const LinkageCase &c : m_cases)
            cboSupuestos->addItem(c.texto, int(c.codigo));
    });
    load();
    // Fixed only after the combo and the stored values are in place, so the size accounts for
    // them.
    setFixedSize(sizeHint());
}

LinkageRules frmFormasVinculacion::rules() const
{
    return LinkageRules(ownDb(), m_key, m_codSociedad);
}

void frmFormasVinculacion::buildControls()
{
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(6, 6, 0, 6);
    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraVinculacion"));
    auto *form = new QGridLayout(frame);

    cboSupuestos = new QComboBox(frame);
    cboSupuestos->setObjectName(campos_vinculacion::Supuestos);
    cboSupuestos->setEditable(false);
    cboSupuestos->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboSupuestos->setMinimumContentsLength(58);
    // Both signals lead to caseChosen: currentIndexChanged covers changes made by code, such as
    // load's, and activated also covers the user choosing the item already shown.
    connect(cboSupuestos, &QComboBox::currentIndexChanged, this, &frmFormasVinculacion::caseChosen);
    connect(cboSupuestos, &QComboBox::activated, this, &frmFormasVinculacion::caseChosen);

    txtDescripcion = new QPlainTextEdit(frame);
    txtDescripcion->setObjectName(QStringLiteral("txtDescripcion"));
    txtDescripcion->setReadOnly(true);
    txtDescripcion->setFixedHeight(64);
    txtDescripcion->setTabChangesFocus(true);

    auto *options = new QWidget(frame);
    auto *optionsLayout = new QHBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    m_formas = new QButtonGroup(this);
    // The ids given to the group are 0, 1 and 2, the indexes of the captions; entry() turns
    // checkedId into FormaVinculacion, and load checks optForma[forma].
    const char *captions[] = {"Directa", "Indirecta", "Ambas"};
    for (int i = 0; i < 3; ++i) {
        optForma[size_t(i)] = new QRadioButton(QString::fromLatin1(captions[i]), options);
        optForma[size_t(i)]->setObjectName(QStringLiteral("optForma(%1)").arg(i));
        m_formas->addButton(optForma[size_t(i)], i);
        optionsLayout->addWidget(optForma[size_t(i)]);
    }
    optionsLayout->addStretch(1);

    txtParticipacion = new ValidatedTextBox(frame);
    txtParticipacion->setObjectName(campos_vinculacion::Participacion);
    limites::AplicarPorcentaje(*txtParticipacion, LinkageRules::kMayorA100, LinkageRules::kNoCorrecto);
    txtParticipacion->setFixedWidth(130);
    // Any edit clears the flag. On leaving the box, the flag is set only for a number above
    // kMaximo or below 0; for example 120 sets it, while an empty box leaves it false.
    connect(txtParticipacion, &EntryBox::changed, this, [this] { m_percentRefused = false; });
    connect(txtParticipacion, &EntryBox::lostFocus, this, [this] {
        const auto v = txtParticipacion->numberValue();
        m_percentRefused = v && (*v > LinkageRules::kMaximo || *v < 0);
    });
    auto *percent = new QWidget(frame);
    auto *percentLayout = new QHBoxLayout(percent);
    percentLayout->setContentsMargins(0, 0, 0, 0);
    percentLayout->addWidget(txtParticipacion);
    percentLayout->addWidget(new QLabel(QStringLiteral("(%)"), percent));
    percentLayout->addStretch(1);

    form->addWidget(new QLabel(QStringLiteral("Supuestos de vinculación:"), frame), 0, 0, 1, 2);
    form->addWidget(cboSupuestos, 1, 0, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Descripción:"), frame), 2, 0, 1, 2);
    form->addWidget(txtDescripcion, 3, 0, 1, 2);
    form->addWidget(options, 4, 0, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Participación:"), frame), 5, 0);
    form->addWidget(percent, 5, 1);
    form->setColumnStretch(1, 1);
    form->setRowStretch(6, 1);

    m_editor = new EditorSupport(this);
    cmdEliminar = m_editor->addButton("cmdEliminar", QStringLiteral("Eliminar"), QStringLiteral("eliminar"),
                                      [this] { Eliminar(); });
    cmdAceptar =
        m_editor->addButton("cmdAceptar", QStringLiteral("Aceptar"), QStringLiteral("aceptar"), [this] { Aceptar(); });
    m_editor->addStretch();
    cmdSalir = m_editor->addButton("cmdSalir", QStringLiteral("Salir"), QStringLiteral("salir"), [this] { Salir(); });
    // Esc is not bound in this window: it neither saves nor leaves.

    main->addWidget(frame, 1);
    main->addWidget(m_editor->buttonColumn());
}

void frmFormasVinculacion::load()
{
    clearFields();
    std::optional<LinkageRecord> stored;
    if (!run([&] { stored = rules().load(); }) || !stored)
        return;
    // The option and the percentage are shown only when showsForma says so; otherwise they stay as
    // clearFields left them.
    if (LinkageRules::showsForma(*stored)) {
        const int forma = stored->forma.value_or(0);
        // A stored form outside 0..2, or none at all (read as 0 only when missing), leaves no
        // option checked in the first case.
        if (forma >= 0 && forma < 3)
            optForma[size_t(forma)]->setChecked(true);
        txtParticipacion->setNumber(stored->participacion.value_or(0));
    }
    // A code that is not in the combo gives -1, so the combo stays empty, and caseChosen then
    // empties the description.
    cboSupuestos->setCurrentIndex(cboSupuestos->findData(int(stored->codVinculacion.value_or(0))));
    caseChosen();
}

void frmFormasVinculacion::caseChosen()
{
    const int i = cboSupuestos->currentIndex();
    // The description shown is the item's own text; with no case chosen it is emptied.
    txtDescripcion->setPlainText(i >= 0 ? cboSupuestos->itemText(i) : QString());
}

void frmFormasVinculacion::clearOptions()
{
    // An exclusive group does not let its checked button become unchecked, so exclusivity is
    // lifted while all three are cleared and then restored.
    m_formas->setExclusive(false);
    for (QRadioButton *o : optForma)
        o->setChecked(false);
    m_formas->setExclusive(true);
}

void frmFormasVinculacion::clearFields()
{
    txtParticipacion->clear();
    cboSupuestos->setCurrentIndex(-1);
    txtDescripcion->clear();
    clearOptions();
    m_percentRefused = false;
}

QWidget *frmFormasVinculacion::field(const QString &objectName) const
{
    return findChild<QWidget *>(objectName);
}

LinkageEntry frmFormasVinculacion::entry() const
{
    LinkageEntry e;
    // caso is the combo's index, -1 when no case is chosen; codigo is filled only when there is a
    // case to take it from.
    e.caso = cboSupuestos->currentIndex();
    if (e.caso >= 0)
        e.codigo = qint16(cboSupuestos->itemData(e.caso).toInt());
    if (m_formas->checkedId() >= 0)
        e.forma = FormaVinculacion(m_formas->checkedId());
    e.participacion = txtParticipacion->numberValue();
    return e;
}

void frmFormasVinculacion::Aceptar()
{
    LinkageEntry e = entry();
    // validate receives a pointer and can adjust the entry, so what is saved is the entry as it is
    // after validation.
    const EntryRefusal refusal = LinkageRules::validate(&e);
    // The controls are cleared for this case whether or not the entry is refused.
    if (e.caso == LinkageRules::kCasoSinParticipacion) {
        // The case without participation has neither option nor percentage.
        clearOptions();
        txtParticipacion->clear();
    }
    if (refusal) {
        // The percentage box has said it already when it was left.
        if (refusal.focus == campos_vinculacion::Participacion && refusal.kind == MessageKind::Error
            && m_percentRefused) {
            txtParticipacion->setFocus();
            return;
        }
        return EditorSupport::refuse(refusal.message, field(refusal.focus), refusal.kind);
    }
    // Nothing further happens after the save; a store error is shown by run and the entered values
    // stay on screen.
    run([&] { rules().save(e); });
}

void frmFormasVinculacion::Eliminar()
{
    if (!AskUser(QStringLiteral("¿Está seguro de que desea eliminar el registro?"), MessageKind::Eliminacion))
        return;
    // The fields are emptied only when the deletion did not throw.
    if (run([&] { rules().remove(); }))
        clearFields();
}

void frmFormasVinculacion::keyPressEvent(QKeyEvent *event)
{
    // Esc is not bound in this window: it neither saves nor leaves.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmFormasVinculacion::Salir()
{
    // Leaves through accept() without saving whatever is on screen.
    accept();
}

}  // namespace qvrs
