/*
 * A dialog to add, change, print or delete the yes/no questionnaire stored for the declaration
 * whose key the session holds. The constructor builds one SI/NO radio pair per questionnaire item.
 * Cargar then reads the stored record through QuestionnaireRules and sets m_modifying to whether
 * one exists. The group box's enabled state is the editing flag: Agregar and Modificar turn it on,
 * and Aceptar validates, saves, reloads and turns it off. In browse mode m_modifying decides which
 * command buttons show, and each successful save or delete emits changed.
 */
#include "content/ui/frm_Cuestionario.h"

#include "content/EditorTitles.h"
#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/ui/EditorSupport.h"
#include "printing/ui/frmConsul.h"
#include "store/Session.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qvrs {

namespace {

// Gives callers an exception rather than a null reference when the session has no open database,
// so store calls made through rules() fail where RunReporting or a catch block can report them.
Database &ownDb()
{
    Session &s = session();
    if (!s.ownDb)
        throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
    return *s.ownDb;
}

}  // namespace

// Key and kind are copied from the session once, so a later change of the session's selection does
// not move this window to another declaration.
frm_Cuestionario::frm_Cuestionario(QWidget *parent)
    : QDialog(parent), m_key(DeclarationKey::fromSession()), m_kind(session().dj)
{
    setObjectName(QStringLiteral("frm_Cuestionario"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The controls must exist first, because Cargar checks radio buttons and setBrowseButtons and
    // setEditing use the buttons and the group box.
    buildControls();
    Help::setWindowTopic(this, QuestionnaireRules::helpTopic(m_kind));
    setWindowTitle(QuestionnaireRules::windowTitle(m_kind));
    // Cargar runs before setBrowseButtons because the m_modifying value it sets chooses which
    // buttons appear.
    Cargar();
    setBrowseButtons();
    // Starts locked; setEditing(false) leaves the button set chosen just above in place.
    setEditing(false);
    setFixedSize(sizeHint());
}

// Builds a new QuestionnaireRules on each call and throws through ownDb when no database is open,
// so callers wrap it in RunReporting or try.
QuestionnaireRules frm_Cuestionario::rules() const
{
    return QuestionnaireRules(ownDb(), m_key);
}

void frm_Cuestionario::buildControls()
{
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(6, 6, 0, 6);

    fraCuestionario = new QGroupBox(QStringLiteral(" Cuestionario "), this);
    fraCuestionario->setObjectName(QStringLiteral("fraCuestionario"));
    auto *grid = new QGridLayout(fraCuestionario);
    grid->setHorizontalSpacing(16);
    auto *items = new QLabel(QStringLiteral("Items"), fraCuestionario);
    auto *answer = new QLabel(QStringLiteral("Respuesta"), fraCuestionario);
    for (QLabel *header : {items, answer}) {
        QFont f = header->font();
        f.setBold(true);
        header->setFont(f);
    }
    grid->addWidget(items, 0, 0);
    grid->addWidget(answer, 0, 1, Qt::AlignHCenter);

    const auto &questions = questionnaireItems();
    // Row 0 holds the headers, so item i goes on grid row i+1; for i = 0 the label starts with "1.
    // " and the buttons are named Opt1s and Opt1n.
    for (int i = 0; i < QuestionnaireRecord::kItems; ++i) {
        auto *question = new QLabel(QStringLiteral("%1. ").arg(i + 1) + questions[size_t(i)].pregunta, fraCuestionario);
        question->setWordWrap(true);
        question->setMinimumWidth(430);
        auto *pair = new QWidget(fraCuestionario);
        auto *pairLayout = new QHBoxLayout(pair);
        pairLayout->setContentsMargins(0, 0, 0, 0);
        auto *si = new QRadioButton(QStringLiteral("&SI"), pair);
        si->setObjectName(QStringLiteral("Opt%1s").arg(i + 1));
        auto *no = new QRadioButton(QStringLiteral("&NO"), pair);
        no->setObjectName(QStringLiteral("Opt%1n").arg(i + 1));
        pairLayout->addWidget(si);
        pairLayout->addWidget(no);
        // Each item gets its own QButtonGroup, so SI and NO exclude each other only within that
        // item; id 1 is SI and id 0 is NO.
        auto *group = new QButtonGroup(this);
        group->addButton(si, 1);
        group->addButton(no, 0);
        m_si[size_t(i)] = si;
        m_no[size_t(i)] = no;
        m_pairs[size_t(i)] = group;
        question->setBuddy(si);
        grid->addWidget(question, i + 1, 0);
        grid->addWidget(pair, i + 1, 1, Qt::AlignHCenter);
    }
    grid->setColumnStretch(0, 1);

    m_editor = new EditorSupport(this);
    cmdAgregar =
        m_editor->addButton("cmdAgregar", QStringLiteral("Agregar"), QStringLiteral("agregar"), [this] { Agregar(); });
    cmdModificar = m_editor->addButton("cmdModificar", QStringLiteral("Modificar"), QStringLiteral("modificar"),
                                       [this] { Modificar(); });
    cmdImprimir = m_editor->addButton("cmdImprimir", QStringLiteral("Imprimir"), QStringLiteral("imprimir"),
                                      [this] { Imprimir(); });
    cmdEliminar = m_editor->addButton("cmdEliminar", QStringLiteral("Eliminar"), QStringLiteral("eliminar"),
                                      [this] { Eliminar(); });
    cmdAceptar =
        m_editor->addButton("cmdAceptar", QStringLiteral("Aceptar"), QStringLiteral("aceptar"), [this] { Aceptar(); });
    cmdCancelar = m_editor->addButton("cmdCancelar", QStringLiteral("Cancelar"), QStringLiteral("cancelar"),
                                      [this] { Cancelar(); });
    cmdSalir = m_editor->addButton("cmdSalir", QStringLiteral("Salir"), QStringLiteral("salir"), [this] { Salir(); });
    m_editor->addStretch();
    m_editor->setEscape(cmdCancelar, cmdSalir);
    m_editor->setEnterOrder({cmdAceptar, cmdAgregar, cmdModificar});

    main->addWidget(fraCuestionario, 1);
    main->addWidget(m_editor->buttonColumn());
}

// Centres the window only on its first show, which m_centred tracks, using the primary screen's
// available area; max(0, …) keeps a window larger than the screen at the area's top-left. Example:
// a 1920-wide area and an 800-wide frame give x = 560.
void frm_Cuestionario::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window stands in the middle of the screen, wherever its opener is.
    if (!m_centred) {
        m_centred = true;
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect r = screen->availableGeometry();
            move(r.x() + std::max(0, (r.width() - frameGeometry().width()) / 2),
                 r.y() + std::max(0, (r.height() - frameGeometry().height()) / 2));
        }
    }
}

// True exactly between Agregar or Modificar and the following Aceptar or Cancelar, because only
// setEditing changes the group box's enabled state.
bool frm_Cuestionario::editing() const
{
    return fraCuestionario->isEnabled();
}

// An item with neither button checked is left untouched in the returned value, which is how
// QuestionnaireRules::check sees it as unanswered.
QuestionnaireAnswers frm_Cuestionario::answers() const
{
    QuestionnaireAnswers a;
    for (size_t i = 0; i < a.size(); ++i) {
        if (m_si[i]->isChecked())
            a[i] = true;
        else if (m_no[i]->isChecked())
            a[i] = false;
    }
    return a;
}

void frm_Cuestionario::Cargar()
{
    std::optional<QuestionnaireRecord> stored;
    // When the load fails, both m_modifying and the options keep their previous values.
    if (!RunReporting([&] { stored = rules().load(); }))
        return;
    m_modifying = stored.has_value();
    if (!stored)
        return;  // a new questionnaire keeps what the options show
    for (size_t i = 0; i < stored->answers.size(); ++i) {
        const std::optional<bool> &a = stored->answers[i];
        // Exclusivity is switched off while setting the buttons, because an exclusive QButtonGroup
        // will not uncheck its checked button; otherwise an unanswered item (both false) could not
        // be shown.
        m_pairs[i]->setExclusive(false);
        m_si[i]->setChecked(a && *a);
        m_no[i]->setChecked(a && !*a);
        m_pairs[i]->setExclusive(true);
    }
}

// Unchecks both buttons of every item, using the same exclusivity switch as Cargar.
void frm_Cuestionario::clearOptions()
{
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        m_pairs[i]->setExclusive(false);
        m_si[i]->setChecked(false);
        m_no[i]->setChecked(false);
        m_pairs[i]->setExclusive(true);
    }
}

void frm_Cuestionario::setBrowseButtons()
{
    // Example: with a stored record the buttons are Modificar, Imprimir, Eliminar and Salir;
    // without one they are only Agregar and Salir.
    if (m_modifying)
        m_editor->showOnly({cmdModificar, cmdImprimir, cmdEliminar, cmdSalir});
    else
        m_editor->showOnly({cmdAgregar, cmdSalir});
}

// Switching editing off does not restore the browse buttons, so every caller that ends editing
// then calls setBrowseButtons.
void frm_Cuestionario::setEditing(bool on)
{
    fraCuestionario->setEnabled(on);
    if (on)
        m_editor->showOnly({cmdAceptar, cmdCancelar});
}

void frm_Cuestionario::Agregar()
{
    setEditing(true);
    m_si[0]->setFocus();
}

void frm_Cuestionario::Modificar()
{
    setEditing(true);
    m_si[0]->setFocus();
}

void frm_Cuestionario::Aceptar()
{
    const QuestionnaireAnswers a = answers();
    // A non-empty message means something is missing; the window stays in editing mode so the user
    // can complete it.
    const QString missing = QuestionnaireRules::check(a);
    if (!missing.isEmpty()) {
        ShowMessage(missing, MessageKind::Informacion);
        return;
    }
    try {
        // m_modifying tells save whether a record already exists for this key.
        rules().save(a, m_modifying);
    } catch (const DbError &e) {
        // A questionnaire that cannot be stored closes the window with its reason.
        ShowMessage(e.description(), MessageKind::Informacion);
        // Any store failure shows its text and then closes the dialog as rejected, without
        // reloading.
        reject();
        return;
    } catch (const std::exception &e) {
        ShowMessage(QString::fromLocal8Bit(e.what()), MessageKind::Informacion);
        reject();
        return;
    }
    // Reloading turns m_modifying true after a first add, which switches the browse buttons to
    // Modificar, Imprimir and Eliminar.
    Cargar();
    setEditing(false);
    setBrowseButtons();
    emit changed();
}

void frm_Cuestionario::Cancelar()
{
    // Clearing comes first because Cargar leaves the options as they are when nothing is stored,
    // so an abandoned new questionnaire would otherwise stay on screen.
    clearOptions();
    setEditing(false);
    Cargar();
    setBrowseButtons();
}

void frm_Cuestionario::Eliminar()
{
    if (ShowBox(QuestionnaireRules::kPreguntaEliminar, QuestionnaireRules::kTituloEliminar, BoxIcon::Question,
                BoxButtons::YesNo)) {
        if (RunReporting([&] { rules().remove(); })) {
            clearOptions();
            Cargar();
            // Set explicitly as well, so the window is in add mode even when Cargar's reload fails
            // and leaves the flag unchanged.
            m_modifying = false;
            emit changed();
        }
    }
    // Runs whether the user answered No, the removal failed or it succeeded.
    setBrowseButtons();
}

void frm_Cuestionario::Imprimir()
{
    const Session &s = session();
    frmConsul viewer(this);
    ReportControl &report = viewer.report();
    report.clearFormulas();
    // The report uses the session's connection, a password derived from its connect suffix, and a
    // selection formula that limits it to this declaration's key.
    report.setPassword(Database::passwordOf(s.connectSuffix));
    report.setConnect(s.connectSuffix);
    report.setDataSource(s.ownDb.get());
    report.setReportFileName(programFile(QuestionnaireRules::reportFile()));
    report.setSelectionFormula(QuestionnaireRules::selectionFormula(m_key));
    viewer.exec();
}

void frm_Cuestionario::keyPressEvent(QKeyEvent *event)
{
    // Esc that a control did not take: Cancelar while it is shown, else Salir.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Cancelar is visible only while editing, because setEditing(true) shows only Aceptar and
        // Cancelar.
        if (cmdCancelar->isVisibleTo(this))
            Cancelar();
        else
            Salir();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frm_Cuestionario::Salir()
{
    accept();
}

}  // namespace qvrs
