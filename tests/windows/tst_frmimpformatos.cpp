// The import format windows driven through their controls, as a user does:
// frmimpformatos (choosing, renaming, deleting, importing, exporting,
// cancelling), frmconfigcampos (the position grid) and frmErrores.
#include "WindowTest.h"

#include "../logic/test_transfer_fixture.h"
#include "declarations/ui/Sections.h"
#include "platform/Help.h"
#include "printing/ui/frmConsul.h"
#include "store/ImportLayouts.h"
#include "store/Tables.h"
#include "transfer/ui/frmErrores.h"
#include "transfer/ui/frmconfigcampos.h"
#include "transfer/ui/frmimpformatos.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// Looks a control up by object name anywhere below `window`. A null window or a missing name gives
// null and logs a warning, so a renamed control shows up in the test log by name.
template <typename T> T *child(QWidget *window, const QString &name)
{
    T *c = window ? window->findChild<T *>(name) : nullptr;
    if (!c)
        qWarning("no control %s", qPrintable(name));
    return c;
}

QPushButton *cmd(QWidget *w, int index)
{
    // The window's buttons form one array of object names, "cmdImportar(0)" to "cmdImportar(8)",
    // and `index` picks one. In the idle state, 0 is Agregar, 1 Modificar, 2 Eliminar, 3 Detallar,
    // 4 the import and 8 the export. While renaming, 5 is accept and 6 cancel; during a run, 6
    // also cancels.
    return child<QPushButton>(w, QStringLiteral("cmdImportar(%1)").arg(index));
}

bool click(QWidget *w, int index)
{
    // Refuses, by returning false, to press a button that is missing, hidden or disabled. This
    // lets `QVERIFY(click(...))` also assert that the user could have pressed it.
    QPushButton *b = cmd(w, index);
    if (!b || !b->isVisible() || !b->isEnabled())
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// The indexes of the buttons shown.
QList<int> shownButtons(QWidget *w)
{
    QList<int> out;
    // Walks all nine buttons, 0 to 8, and collects the visible ones. The idle window, for example,
    // yields {0, 1, 2, 3, 4, 7, 8}.
    for (int i = 0; i <= 8; ++i)
        if (cmd(w, i)->isVisible())
            out << i;
    return out;
}

void grab(QWidget *window, const QString &name)
{
    // Screenshots are taken only when QVRS_GRAB_DIR is set; otherwise, and for a null window, this
    // does nothing.
    const QByteArray dir = qgetenv("QVRS_GRAB_DIR");
    if (dir.isEmpty() || !window)
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    // Lets pending layout and paint events run, so the picture shows the state the test has just
    // checked.
    QApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
}

void chooseType(QWidget *w, const QString &text)
{
    auto *c = child<QComboBox>(w, QStringLiteral("combotipo"));
    // If `text` is not in the list, findText gives -1 and the combo is left with no selection.
    c->setCurrentIndex(c->findText(text));
    // setCurrentIndex does not emit `activated`, which Qt sends only for user choices. It is
    // emitted here so the window's handler for a user's choice runs.
    emit c->activated(c->currentIndex());
}

void clickRow(QTableView *grid, int row)
{
    // Clicks the centre of the row's first cell, in viewport coordinates, as a mouse click on the
    // grid.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
}

void clickCell(QTableWidget *grid, int row, int column)
{
    // The row is scrolled into view first. For rows below the visible area, such as 16 or 17 of
    // the 18, visualItemRect would lie outside the viewport and the click would miss.
    grid->scrollToItem(grid->item(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, column)).center());
}

QString cell(QTableWidget *grid, int row, int column)
{
    return grid->item(row, column)->text();
}

void typeText(QLineEdit *edit, const QString &text)
{
    // Focus, select all and one Backspace clear the editor. The text is then typed key by key, so
    // validators and edit handlers run as they do for a user. An empty `text` leaves the editor
    // empty.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Runs `action` on the modal window that opens next, then closes it.
void onNextModal(const std::function<void(QWidget *)> &action)
{
    // The zero-delay timer is queued before the modal opens, and it fires inside the modal's own
    // event loop. So activeModalWidget is the new window, and closing it lets the blocking call
    // that opened it return. If no modal opened, `action` gets null.
    QTimer::singleShot(0, [action] {
        QWidget *modal = QApplication::activeModalWidget();
        action(modal);
        if (modal)
            modal->close();
    });
}

}  // namespace

// Each test gets a fresh store and message sink from init(), drives the windows, and checks the
// controls, the recorded messages and the database.
class TestFrmImpFormatos : public QObject {
    Q_OBJECT

private:
    // Fixture database for one test, created in init() and destroyed in cleanup().
    std::unique_ptr<TransferStore> store;
    // Records every message box the code under test shows. It also hands out queued answers
    // (queueAnswer, queueText) to questions and pickers in the order they were queued.
    std::unique_ptr<MessageSink> sink;

    std::unique_ptr<frmimpformatos> open()
    {
        // Shows the window and handles the pending events, so the checks see it as it appears once
        // opened.
        auto w = std::make_unique<frmimpformatos>();
        w->show();
        QApplication::processEvents();
        return w;
    }

    void addFormat(int id, int type, const QString &name)
    {
        // Adds format `id` of table type `type`, with Separador_Decimal 1.
        store->db().execute(QStringLiteral("insert into Importacion_Formatos (idformato, tipo_tabla, Nombre, "
                                           "Separador_Decimal) values (?, ?, ?, 1)"),
                            {id, type, name});
        // Copies the position rows of the format whose idformato equals `type`. In these tables
        // each type's standard format has the same id as the type, so addFormat(11, 1, ...) gives
        // format 11 the positions of format 1.
        store->db().execute(QStringLiteral("insert into Importacion_DesdeHasta select ?, codigo_import, idcampo, "
                                           "Desde, Hasta, importa from Importacion_DesdeHasta where idformato = ?"),
                            {id, type});
    }

    QString formatName(int id)
    {
        // A missing format yields an empty string, which the deletion test relies on.
        return store->db()
            .scalar(QStringLiteral("select Nombre from Importacion_Formatos where idformato = ?"), {id})
            .toString();
    }

    QString inputFile(int goodLines, int badLines)
    {
        QList<QByteArray> lines;
        for (int i = 0; i < goodLines; ++i) {
            OperationLine l;
            l.monto = QString::number(i + 1) + QStringLiteral(",00");
            lines << l.text();
            if (i < badLines)
                lines << "una línea corta";
        }
        const QString path = store->path(QStringLiteral("operaciones.txt"));
        // The lines are joined with CR LF line ends.
        writeBytes(path, crlfLines(lines));
        return path;
    }

private slots:
    void init()
    {
        // Every test starts from a new store with subject 1 and company 1 in the session. Nothing
        // written by one test is seen by the next.
        store = std::make_unique<TransferStore>(1);
        store->addSubject(1);
        session().codSociedad = 1;
        sink = std::make_unique<MessageSink>();
    }
    void cleanup()
    {
        // The sink is dropped before the store.
        sink.reset();
        store.reset();
    }

    void opensOnTheFirstTableTypeAndItsFirstFormat()
    {
        auto w = open();
        // The first of the three table types is chosen on opening, together with its standard
        // format, whose id equals the type's.
        QCOMPARE(w->windowTitle(), QStringLiteral("Formatos de Importacion"));
        auto *combo = child<QComboBox>(w.get(), QStringLiteral("combotipo"));
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentText(), QStringLiteral("Sujetos del Exterior"));
        QCOMPARE(w->gConfig(), 1);
        QCOMPARE(w->gFormato(), 1);
        auto *name = child<QLineEdit>(w.get(), QStringLiteral("txtformato"));
        QCOMPARE(name->text(), QStringLiteral("Sujetos del Exterior - Formato Estándar"));
        QVERIFY(name->isReadOnly());
        QCOMPARE(name->toolTip(), QStringLiteral("Formato seleccionado"));
        // Idle state: 5 and 6, the rename controls, are hidden, and Agregar (0) is the default
        // button.
        QCOMPARE(shownButtons(w.get()), (QList<int>{0, 1, 2, 3, 4, 7, 8}));
        QVERIFY(cmd(w.get(), 0)->isDefault());
        QCOMPARE(child<QLabel>(w.get(), QStringLiteral("lblimportacion"))->text(),
                 QStringLiteral("Esperando Inicialización..."));
        QCOMPARE(Help::windowTopic(w.get()), 17);

        chooseType(w.get(), QStringLiteral("Operaciones - Artículo 14"));
        // Choosing a type moves both the configuration and the format to that type's standard one,
        // here 3 and 3.
        QCOMPARE(w->gConfig(), 3);
        QCOMPARE(w->gFormato(), 3);
        QCOMPARE(name->text(), QStringLiteral("Operaciones - Artículo 14 - Formato Estándar"));
        // Goes back to the first type so the screenshot shows the window as it opened.
        chooseType(w.get(), QStringLiteral("Sujetos del Exterior"));
        grab(w.get(), QStringLiteral("frmimpformatos"));
    }

    void aTableTypeWithoutFormatsShowsAnEmptyDisabledList()
    {
        // A fourth table type with no formats at all.
        store->db().execute(
            QStringLiteral("insert into Importacion_CodigoImport (codigo_Tabla, nombre_Tabla) values (4, 'Prueba')"));
        auto w = open();
        chooseType(w.get(), QStringLiteral("Prueba"));
        auto *grid = child<QTableView>(w.get(), QStringLiteral("grdimport"));
        QCOMPARE(grid->model()->rowCount(), 0);
        QVERIFY(!grid->isEnabled());
        QVERIFY(child<QLineEdit>(w.get(), QStringLiteral("txtformato"))->text().isEmpty());
        // With no format selected, every format-bound button is disabled. Agregar stays enabled
        // and only answers with a message.
        for (int i : {1, 2, 3, 4, 8})
            QVERIFY(!cmd(w.get(), i)->isEnabled());
        QVERIFY(click(w.get(), 0));
        QCOMPARE(sink->texts_shown(),
                 QStringList{QStringLiteral("No se pueden agregar nuevos formatos en esta Versión!")});
    }

    void renameAcceptsItsOwnNameInOtherCaseAndRefusesAnotherFormatsName()
    {
        // Type 1 now lists two formats: the standard one in row 0 and this one in row 1.
        addFormat(11, 1, QStringLiteral("Mi Formato Ñandú"));
        auto w = open();
        auto *grid = child<QTableView>(w.get(), QStringLiteral("grdimport"));
        auto *name = child<QLineEdit>(w.get(), QStringLiteral("txtformato"));
        auto *combo = child<QComboBox>(w.get(), QStringLiteral("combotipo"));
        QCOMPARE(grid->model()->rowCount(), 2);
        clickRow(grid, 1);
        QCOMPARE(w->gFormato(), 11);

        // Entering rename mode shows only 5 and 6 and locks the grid and the type list. This keeps
        // the selection from changing under the edit.
        QVERIFY(click(w.get(), 1));  // Modificar
        QVERIFY(w->BanderaModif());
        QCOMPARE(shownButtons(w.get()), (QList<int>{5, 6}));
        QVERIFY(!name->isReadOnly());
        QVERIFY(!grid->isEnabled());
        QVERIFY(!combo->isEnabled());
        grab(w.get(), QStringLiteral("frmimpformatos_rename"));

        // Another format's name, in any letter case, is refused.
        typeText(name, QStringLiteral("SUJETOS DEL EXTERIOR - FORMATO ESTÁNDAR"));
        // The clash check ignores letter case, so the upper-case spelling of the standard format's
        // name is refused as an error. The window stays in rename mode.
        QVERIFY(click(w.get(), 5));
        QCOMPARE(sink->texts_shown(),
                 QStringList{QStringLiteral("El nombre de formato especificado ya se encuentra cargado.")});
        QCOMPARE(sink->last()->kind, MessageKind::Error);
        QVERIFY(w->BanderaModif());
        // An empty name.
        typeText(name, QStringLiteral("   "));
        // A name of blanks only is refused as not valid, and the window stays in rename mode.
        QVERIFY(click(w.get(), 5));
        QCOMPARE(sink->texts_shown().last(), QStringLiteral("El nombre del formato no es válido."));
        QVERIFY(w->BanderaModif());
        // Its own name in other letter case, Spanish letters too.
        typeText(name, QStringLiteral("MI FORMATO ÑANDÚ"));
        // Matching its own name in another case is allowed, Ñ and Ú included. The new spelling is
        // stored, the idle buttons return and the same format stays selected.
        QVERIFY(click(w.get(), 5));
        QVERIFY(!w->BanderaModif());
        QCOMPARE(formatName(11), QStringLiteral("MI FORMATO ÑANDÚ"));
        QCOMPARE(shownButtons(w.get()), (QList<int>{0, 1, 2, 3, 4, 7, 8}));
        QCOMPARE(w->gFormato(), 11);

        // Quotes are stored as typed.
        QVERIFY(click(w.get(), 1));
        typeText(name, QStringLiteral("Formato 'de' \"prueba\""));
        // The quotes must reach both the stored name and the grid's row 1 unchanged.
        QVERIFY(click(w.get(), 5));
        QCOMPARE(formatName(11), QStringLiteral("Formato 'de' \"prueba\""));
        QCOMPARE(cellText(grid, 1), QStringLiteral("Formato 'de' \"prueba\""));
    }

    void cancellingARenameAsksAndShowsTheStoredName()
    {
        auto w = open();
        auto *name = child<QLineEdit>(w.get(), QStringLiteral("txtformato"));
        QVERIFY(click(w.get(), 1));
        typeText(name, QStringLiteral("Otro nombre"));
        // Each queued answer is used by the next question. "No" keeps the rename going with the
        // typed text.
        sink->queueAnswer(false);
        QVERIFY(click(w.get(), 6));
        QVERIFY(w->BanderaModif());
        sink->queueAnswer(true);
        // "Yes" leaves rename mode and puts the stored name back. The database was never changed
        // by the typed name.
        QVERIFY(click(w.get(), 6));
        const ShownMessage &m = *sink->last();
        QCOMPARE(m.text, QStringLiteral("Desea Cancelar el Proceso Actual?"));
        QCOMPARE(m.title, QStringLiteral("Confirmar!"));
        QCOMPARE(m.icon, BoxIcon::Question);
        QVERIFY(!w->BanderaModif());
        QCOMPARE(name->text(), QStringLiteral("Sujetos del Exterior - Formato Estándar"));
        QCOMPARE(formatName(1), QStringLiteral("Sujetos del Exterior - Formato Estándar"));
        QVERIFY(name->isReadOnly());
    }

    void escapeIsSalirOnlyWhileSalirIsShown()
    {
        auto w = open();
        QVERIFY(click(w.get(), 1));
        // While renaming, Escape in the name box neither closes the window nor asks anything.
        QTest::keyClick(child<QLineEdit>(w.get(), QStringLiteral("txtformato")), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QVERIFY(sink->shown.empty());
        sink->queueAnswer(true);
        // After the rename is cancelled the idle buttons are back, and Escape then closes the
        // window.
        QVERIFY(click(w.get(), 6));
        QTest::keyClick(child<QComboBox>(w.get(), QStringLiteral("combotipo")), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    void standardFormatsAreNotDeletedAndOthersGoWithTheirPositions()
    {
        addFormat(11, 2, QStringLiteral("Operaciones propias"));
        auto w = open();
        chooseType(w.get(), QStringLiteral("Operaciones - Artículo 8"));
        // Type 2's standard format is selected, and Eliminar refuses it with a message and no
        // question.
        QVERIFY(click(w.get(), 2));
        QCOMPARE(sink->texts_shown(), QStringList{QStringLiteral("Los Formatos Estandar no se pueden eliminar!!")});

        clickRow(child<QTableView>(w.get(), QStringLiteral("grdimport")), 1);
        QCOMPARE(w->gFormato(), 11);
        sink->clear();
        // Answering "no" to the warning keeps format 11 in the store.
        sink->queueAnswer(false);
        QVERIFY(click(w.get(), 2));
        QCOMPARE(sink->last()->text,
                 QStringLiteral("¿Confirma la eliminación del Formato de Importación seleccionado?"));
        QCOMPARE(sink->last()->kind, MessageKind::Advertencia);
        QVERIFY(!formatName(11).isEmpty());
        sink->queueAnswer(true);
        // Answering "yes" removes the format and all its position rows. The list drops to one row
        // and the selection moves to the type's standard format, 2.
        QVERIFY(click(w.get(), 2));
        QVERIFY(formatName(11).isEmpty());
        QCOMPARE(store->db()
                     .scalar(QStringLiteral("select count(*) from Importacion_DesdeHasta where idformato = 11"))
                     .toInt(),
                 0);
        QCOMPARE(child<QTableView>(w.get(), QStringLiteral("grdimport"))->model()->rowCount(), 1);
        QCOMPARE(w->gFormato(), 2);
    }

    void detallarOpensThePositionsOfTheSelectedFormat()
    {
        auto w = open();
        chooseType(w.get(), QStringLiteral("Operaciones - Artículo 8"));
        QString caption;
        int rows = 0;
        // Detallar opens the position grid modally, so its caption and row count are read from
        // inside its event loop.
        onNextModal([&](QWidget *modal) {
            caption = modal ? modal->windowTitle() : QString();
            rows = modal ? child<QTableWidget>(modal, QStringLiteral("grilla"))->rowCount() : 0;
        });
        QVERIFY(click(w.get(), 3));
        QCOMPARE(caption, QStringLiteral("Configuración de Importación de Operaciones - Artículo 8"));
        // Type 2 has 18 fields, one grid row each.
        QCOMPARE(rows, 18);
    }

    // ---------------------------------------------------------------- the position grid

    void gridShowsFieldsPositionsAndMandatoryFlags()
    {
        // Grid columns: 1 is the field's concept, 2 Desde, 3 Hasta, 4 Importar?.
        frmconfigcampos g(2, 2, QStringLiteral("Operaciones - Artículo 8"));
        g.show();
        QApplication::processEvents();
        auto *grid = child<QTableWidget>(&g, QStringLiteral("grilla"));
        QCOMPARE(grid->rowCount(), 18);
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Concepto del dato"));
        QCOMPARE(grid->horizontalHeaderItem(4)->text(), QStringLiteral("Importar?"));
        QCOMPARE(cell(grid, 0, 1), QStringLiteral("Código del Sujeto del Exterior"));
        QCOMPARE(cell(grid, 0, 2), QStringLiteral("1"));
        QCOMPARE(cell(grid, 0, 3), QStringLiteral("6"));
        // Row 16 is imported only when the format says so, and format 2 does not.
        QCOMPARE(cell(grid, 16, 4), QStringLiteral("No"));  // Cuit_ACE, not imported by format 2
        QCOMPARE(cell(grid, 1, 4), QStringLiteral("Sí"));
        QVERIFY(child<QRadioButton>(&g, QStringLiteral("chkcoma"))->isChecked());
        QCOMPARE(child<QLabel>(&g, QStringLiteral("lblformatodes"))->text(),
                 QStringLiteral("Operaciones - Artículo 8 - Formato Estándar"));
        // No cell is current on opening; clicks below set it.
        QCOMPARE(grid->currentRow(), -1);
        grab(&g, QStringLiteral("frmconfigcampos"));

        // A mandatory field's "Importar?" cannot be entered by a click.
        clickCell(grid, 1, 1);
        clickCell(grid, 1, 4);
        QCOMPARE(grid->currentColumn(), 1);
        QVERIFY(!child<QComboBox>(&g, QStringLiteral("ComboOpt"))->isVisible());
        // The list lies over a field that is not mandatory.
        clickCell(grid, 16, 4);
        auto *combo = child<QComboBox>(&g, QStringLiteral("ComboOpt"));
        QVERIFY(combo->isVisible());
        QCOMPARE(combo->currentText(), QStringLiteral("No"));
        grab(&g, QStringLiteral("frmconfigcampos_combo"));
    }

    void typingDesdeSuggestsHastaAndKeysMoveAsTheRulesSay()
    {
        // Field 22, "Tipo de Operación" in row 1, is given a length of 8. Hasta is then Desde + 8
        // − 1.
        store->db().execute(QStringLiteral("update Importacion_Campos set LongitudP = 8 where idcampo = 22"));
        frmconfigcampos g(2, 2, QStringLiteral("Operaciones - Artículo 8"));
        g.show();
        QApplication::processEvents();
        auto *grid = child<QTableWidget>(&g, QStringLiteral("grilla"));
        auto *editor = child<QLineEdit>(&g, QStringLiteral("txtdato"));

        clickCell(grid, 1, 2);  // Desde of "Tipo de Operación" (LongitudP 8 now): loading it recomputes Hasta
        QVERIFY(editor->isVisible());
        // The editor opens on the cell with its Desde selected, so typing replaces it.
        QCOMPARE(editor->text(), QStringLiteral("7"));
        QVERIFY(editor->hasSelectedText());
        typeText(editor, QStringLiteral("12"));
        // 12 + 8 − 1 = 19. Hasta follows each key typed in Desde.
        QCOMPARE(cell(grid, 1, 3), QStringLiteral("19"));
        editor->clear();
        // An empty Desde counts as 0, so Hasta becomes 0 + 8 − 1 = 7.
        QCOMPARE(cell(grid, 1, 3), QStringLiteral("7"));
        QTest::keyClicks(editor, QStringLiteral("9a9"));  // digits only
        // The editor takes digits only: the "a" is dropped.
        QCOMPARE(editor->text(), QStringLiteral("99"));

        // Enter: Desde -> Hasta -> next row (mandatory: no "Importar?").
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(cell(grid, 1, 2), QStringLiteral("99"));
        QCOMPARE(grid->currentColumn(), 3);
        // From Hasta on a mandatory row, Enter skips "Importar?" and goes to the next row's Desde.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(grid->currentRow(), 2);
        QCOMPARE(grid->currentColumn(), 2);
        // Row 2 (Sujeto_Emisor) is not mandatory: Hasta -> Importar? -> next row's Desde.
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(grid->currentColumn(), 4);
        auto *combo = child<QComboBox>(&g, QStringLiteral("ComboOpt"));
        QVERIFY(combo->hasFocus());
        // A plain Down arrow changes the list's choice from Sí to No without leaving the row.
        QTest::keyClick(combo, Qt::Key_Down);  // plain arrows change the choice
        QCOMPARE(combo->currentText(), QStringLiteral("No"));
        QCOMPARE(grid->currentRow(), 2);
        // Enter in the list stores its choice and moves to the next row's Desde.
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(cell(grid, 2, 4), QStringLiteral("No"));
        QCOMPARE(grid->currentRow(), 3);
        QCOMPARE(grid->currentColumn(), 2);

        // Arrows: not left of Desde, not into "Importar?" of a mandatory row, not above the first row.
        QTest::keyClick(editor, Qt::Key_Left);
        QCOMPARE(grid->currentColumn(), 2);
        clickCell(grid, 1, 3);
        // From Hasta of a mandatory row, Right stays in Hasta.
        QTest::keyClick(editor, Qt::Key_Right);
        QCOMPARE(grid->currentColumn(), 3);
        QTest::keyClick(editor, Qt::Key_Up);
        QCOMPARE(grid->currentRow(), 0);
        QTest::keyClick(editor, Qt::Key_Up);
        QCOMPARE(grid->currentRow(), 0);
        // Ctrl+arrow moves out of the list.
        clickCell(grid, 2, 4);
        // With Ctrl, Left leaves the list for the Hasta cell of the same row.
        QTest::keyClick(combo, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(grid->currentColumn(), 3);
    }

    void theThreeChecksRefuseWithTheirMessages()
    {
        // One refused edit: the row edited, the Desde and Hasta typed, the error expected, and the
        // row the cursor must land on.
        struct Case {
            int row;
            QString desde, hasta;
            QString message;
            int faultRow;
        };
        // The cases, in order: Desde 0; an empty Hasta; Hasta below Desde; overlap with the row
        // above. In the last case, row 1 grows to 7–9 and the fault is reported on row 2, the
        // field it now overlaps.
        const QList<Case> cases = {
            {2, QStringLiteral("0"), QStringLiteral("88"),
             QStringLiteral("El concepto Sujeto del Exterior Emisor debe delimitarse correctamente."), 2},
            {17, QStringLiteral("468"), QString(),
             QStringLiteral("El concepto Valor del Aporte debe delimitarse correctamente."), 17},
            {3, QStringLiteral("168"), QStringLiteral("89"),
             QStringLiteral("El concepto Sujeto del Exterior Receptor\nno puede tener el valor Hasta menor que el "
                            "valor Desde."),
             3},
            {3, QStringLiteral("88"), QStringLiteral("168"),
             QStringLiteral("El concepto Sujeto del Exterior Receptor se superpone con Sujeto del Exterior Emisor."),
             3},
            {1, QStringLiteral("7"), QStringLiteral("9"),
             QStringLiteral("El concepto Sujeto del Exterior Emisor se superpone con Tipo de Operación."), 2},
        };
        for (const Case &c : cases) {
            // A fresh window for each case, so one case's edits do not reach the next.
            frmconfigcampos g(2, 2, QStringLiteral("Operaciones - Artículo 8"));
            g.show();
            QApplication::processEvents();
            auto *grid = child<QTableWidget>(&g, QStringLiteral("grilla"));
            auto *editor = child<QLineEdit>(&g, QStringLiteral("txtdato"));
            clickCell(grid, c.row, 2);
            typeText(editor, c.desde);
            QTest::keyClick(editor, Qt::Key_Return);
            // Hasta is typed without Enter, so Aceptar must take the editor's pending value.
            typeText(editor, c.hasta);
            sink->clear();
            // Aceptar with the last value still in the editor: it is taken.
            QTest::mouseClick(child<QPushButton>(&g, QStringLiteral("cmdAceptar")), Qt::LeftButton);
            QVERIFY(g.isVisible());
            QCOMPARE(sink->texts_shown(), QStringList{c.message});
            QCOMPARE(sink->last()->title, QStringLiteral("Error!"));
            QCOMPARE(sink->last()->icon, BoxIcon::Critical);
            // On refusal the cursor goes to the faulty row's concept column.
            QCOMPARE(grid->currentRow(), c.faultRow);
            QCOMPARE(grid->currentColumn(), 1);
            // Nothing was saved.
            QCOMPARE(store->db()
                         .scalar(QStringLiteral("select Hasta from Importacion_DesdeHasta where idformato = 2 and "
                                                "idcampo = 23"))
                         .toInt(),
                     88);
        }
    }

    void aceptarSavesPositionsImportFlagsAndSeparatorAndSalirSavesNothing()
    {
        {
            frmconfigcampos g(2, 2, QStringLiteral("Operaciones - Artículo 8"));
            g.show();
            QApplication::processEvents();
            auto *grid = child<QTableWidget>(&g, QStringLiteral("grilla"));
            clickCell(grid, 2, 4);
            auto *combo = child<QComboBox>(&g, QStringLiteral("ComboOpt"));
            combo->setCurrentIndex(1);
            child<QRadioButton>(&g, QStringLiteral("chkpunto"))->setChecked(true);
            // Salir with changed values must store nothing: row 2 stays imported and the separator
            // stays 1.
            QTest::mouseClick(child<QPushButton>(&g, QStringLiteral("cmdSalir")), Qt::LeftButton);
            QVERIFY(!g.isVisible());
        }
        QCOMPARE(ImportLayouts(store->db()).positions(2, 2)[2].importa, true);
        QCOMPARE(ImportLayouts(store->db()).format(2)->separadorDecimal, qint16(1));
        {
            frmconfigcampos g(2, 2, QStringLiteral("Operaciones - Artículo 8"));
            g.show();
            QApplication::processEvents();
            auto *grid = child<QTableWidget>(&g, QStringLiteral("grilla"));
            auto *editor = child<QLineEdit>(&g, QStringLiteral("txtdato"));
            clickCell(grid, 2, 4);
            child<QComboBox>(&g, QStringLiteral("ComboOpt"))->setCurrentIndex(1);
            // The last field moves to 500-514: a line of 514 characters.
            clickCell(grid, 17, 2);
            typeText(editor, QStringLiteral("500"));
            QCOMPARE(cell(grid, 17, 3), QStringLiteral("514"));
            child<QRadioButton>(&g, QStringLiteral("chkpunto"))->setChecked(true);
            QTest::mouseClick(child<QPushButton>(&g, QStringLiteral("cmdAceptar")), Qt::LeftButton);
            QVERIFY(!g.isVisible());
            // A valid save closes the grid without any message.
            QVERIFY(sink->shown.empty());
        }
        const auto positions = ImportLayouts(store->db()).positions(2, 2);
        QCOMPARE(int(positions.size()), 18);
        QCOMPARE(positions[2].importa, false);
        QCOMPARE(positions[16].importa, false);
        QCOMPARE(int(positions[17].desde), 500);
        QCOMPARE(int(positions[17].hasta), 514);
        // The point separator is stored as 0, where the comma gave 1.
        QCOMPARE(ImportLayouts(store->db()).format(2)->separadorDecimal, qint16(0));
        // The record length is the highest Hasta, 514 here.
        QCOMPARE(ImportLayouts(store->db()).recordLength(2), 514);
    }

    void aFailedSaveKeepsTheWindowAndTheStoredPositions()
    {
        // The trigger aborts every insert into the position table with the given text, so
        // Aceptar's save fails.
        store->db().execute(QStringLiteral("create temp trigger falla before insert on Importacion_DesdeHasta "
                                           "begin select raise(abort, 'disco lleno'); end"));
        frmconfigcampos g(2, 2, QStringLiteral("Operaciones - Artículo 8"));
        g.show();
        QApplication::processEvents();
        auto *grid = child<QTableWidget>(&g, QStringLiteral("grilla"));
        clickCell(grid, 17, 2);
        typeText(child<QLineEdit>(&g, QStringLiteral("txtdato")), QStringLiteral("500"));
        QTest::mouseClick(child<QPushButton>(&g, QStringLiteral("cmdAceptar")), Qt::LeftButton);
        // A single message reports the database error text.
        QCOMPARE(int(sink->shown.size()), 1);
        QVERIFY(sink->texts_shown().first().contains(QStringLiteral("disco lleno")));
        QVERIFY(g.isVisible());
        // The window stays open with the user's edit still in the grid.
        QCOMPARE(cell(grid, 17, 2), QStringLiteral("500"));
        // Nothing of the attempt was kept: the old positions are all there.
        const auto positions = ImportLayouts(store->db()).positions(2, 2);
        QCOMPARE(int(positions.size()), 18);
        QVERIFY(positions[17].desde != 500);
    }

    void imprimirPreviewsTheStoredPositionsThroughFimporta()
    {
        frmconfigcampos g(1, 1, QStringLiteral("Sujetos del Exterior"));
        g.show();
        QApplication::processEvents();
        // Starting values that the checks below reject, so a viewer that never opened or never got
        // ready fails the test.
        int error = -1, pages = 0;
        QString formula, selection;
        onNextModal([&](QWidget *modal) {
            auto *viewer = qobject_cast<frmConsul *>(modal);
            if (!viewer)
                return;
            // The report is prepared after the viewer opens, so the test waits up to 10 seconds
            // for it.
            if (!QTest::qWaitFor([viewer] { return viewer->isReady(); }, 10000))
                return;
            error = viewer->report().lastErrorNumber();
            pages = viewer->report().pageCount();
            formula = viewer->report().formula(0);
            selection = viewer->report().selectionFormula();
            QVERIFY(viewer->report().reportFileName().endsWith(QStringLiteral("fimporta.rpt")));
            grab(viewer, QStringLiteral("fimporta_preview"));
        });
        QTest::mouseClick(child<QPushButton>(&g, QStringLiteral("cmdImprimir")), Qt::LeftButton);
        QCOMPARE(error, 0);
        QCOMPARE(pages, 1);
        // The first formula carries the format's name, and the selection limits the report to this
        // type and format.
        QCOMPARE(formula, QStringLiteral("Formula = 'Sujetos del Exterior - Formato Estándar'"));
        QCOMPARE(selection, QStringLiteral("{importacion_desdehasta.codigo_import} = 1 and "
                                           "{importacion_desdehasta.IdFormato} = 1"));
        QVERIFY(sink->shown.empty());
        QVERIFY(g.isVisible());
    }

    // ---------------------------------------------------------------- runs

    void anImportWithRejectedLinesEndsInTheErrorViewer()
    {
        const QString file = inputFile(5, 2);
        auto w = open();
        chooseType(w.get(), QStringLiteral("Operaciones - Artículo 8"));
        // The queued text answers the file picker that the import opens first.
        sink->queueText(file);
        QString shownText;
        bool viewerShown = false;
        // The error viewer opens after the "errors" message has been shown, so the modal hook is
        // set from inside that message.
        sink->onShown = [&](const ShownMessage &m) {
            if (!m.text.startsWith(QStringLiteral("Se han producido Errores")))
                return;
            onNextModal([&](QWidget *modal) {
                viewerShown = modal && modal->objectName() == QStringLiteral("frmErrores");
                if (viewerShown) {
                    QCOMPARE(modal->windowTitle(), QStringLiteral(" Errores de Importación"));
                    shownText = child<QPlainTextEdit>(modal, QStringLiteral("Errores"))->toPlainText();
                    modal->resize(900, 300);
                    grab(modal, QStringLiteral("frmErrores"));
                }
            });
        };
        const QSize size = w->size();
        QVERIFY(click(w.get(), 4));
        QVERIFY(viewerShown);
        // Each short line is logged with its line number, padded to two places.
        QCOMPARE(shownText, QStringLiteral("Línea  2: El largo del registro es menor o sobrepasa el definido en el "
                                           "formato.\nLínea  4: El largo del registro es menor o sobrepasa el "
                                           "definido en el formato.\n"));
        // The first message recorded is the file picker; the error notice names the log file with
        // the platform's separators.
        QCOMPARE(sink->texts_shown().mid(1),
                 QStringList{QStringLiteral("Se han producido Errores en la Importación. Revise: ")
                             + QDir::toNativeSeparators(store->errorLog())});
        QCOMPARE(w->ArchivoImportar(), file);
        // The five good lines are stored even though two lines were rejected.
        QCOMPARE(OperationsTable(store->db()).countOfSubject(store->key(), 1), qint64(5));
        QCOMPARE(child<QLabel>(w.get(), QStringLiteral("lblimportacion"))->text(),
                 QStringLiteral(" Importación Finalizada "));
        QVERIFY(!w->banderaimporta());
        // After the run the idle buttons are back and the progress bar is hidden again.
        QCOMPARE(shownButtons(w.get()), (QList<int>{0, 1, 2, 3, 4, 7, 8}));
        QVERIFY(!child<QProgressBar>(w.get(), QStringLiteral("Progreso"))->isVisible());
        QVERIFY(child<QLabel>(w.get(), QStringLiteral("lblimportacion"))->isVisible());
        grab(w.get(), QStringLiteral("frmimpformatos_after_import"));
        // The window keeps its size through the progress bar and back.
        QCOMPARE(w->size(), size);
        // The status line is put back by its timer.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(w.get(), QStringLiteral("lblimportacion"))->text(),
                                  QStringLiteral("Esperando Inicialización..."), 5000);
        QCOMPARE(w->animationImage(), 0);
    }

    void noFileChosenLeavesTheWindowWaiting()
    {
        auto w = open();
        // An empty answer from the picker stands for no file chosen.
        sink->queueText(QString());
        QVERIFY(click(w.get(), 4));
        QCOMPARE(child<QLabel>(w.get(), QStringLiteral("lblimportacion"))->text(),
                 QStringLiteral("Esperando Inicialización..."));
        // Nothing follows the picker: no question, no message.
        QVERIFY(sink->shown.size() == 1 && sink->shown[0].custom);  // only the file picker
        QVERIFY(!w->banderaimporta());
    }

    void cancelDuringAnImportKeepsWhatWasStored()
    {
        // Many lines, so the run lasts long enough for the timer below to act while it is in
        // progress.
        const int lines = 40000;
        const QString file = inputFile(lines, 0);
        auto w = open();
        chooseType(w.get(), QStringLiteral("Operaciones - Artículo 8"));
        sink->queueText(file);
        QList<int> shownWhileRunning;
        bool otherIgnored = false;
        QString progressText;
        sink->onShown = [&](const ShownMessage &m) {
            if (m.text == QStringLiteral("Desea Cancelar el Proceso Actual?"))
                grab(w.get(), QStringLiteral("frmimpformatos_running"));
        };
        // Between records the window lets events run: once the bar has moved, the
        // user tries "Agregar" (ignored) and then presses "Cancelar".
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, [&] {
            // Waits until 1000 records have been reached.
            if (child<QProgressBar>(w.get(), QStringLiteral("Progreso"))->value() < 1000)
                return;
            poll.stop();
            shownWhileRunning = shownButtons(w.get());
            progressText = child<QLabel>(w.get(), QStringLiteral("lblTotalLineas"))->text();
            // Agregar is pressed in code while hidden. It must not answer with its "cannot add"
            // message.
            cmd(w.get(), 0)->click();
            otherIgnored = !sink->contains(QStringLiteral("No se pueden agregar nuevos formatos en esta Versión!"));
            // "Yes" to the cancel question, which the Cancelar click asks.
            sink->queueAnswer(true);
            QTest::mouseClick(cmd(w.get(), 6), Qt::LeftButton);
        });
        poll.start();
        QVERIFY(click(w.get(), 4));
        // During a run only Cancelar (6) is shown, and the total shows all 40000 lines.
        QCOMPARE(shownWhileRunning, QList<int>{6});
        QVERIFY(otherIgnored);
        QCOMPARE(progressText, QStringLiteral(" 40000"));
        const qint64 stored = OperationsTable(store->db()).countOfSubject(store->key(), 1);
        // Some records were stored before the cancel, but not all.
        QVERIFY2(stored > 0 && stored < lines, qPrintable(QString::number(stored)));
        QCOMPARE(sink->texts_shown().mid(1), (QStringList{QStringLiteral("Desea Cancelar el Proceso Actual?"),
                                                          QStringLiteral("La importacion ha sido cancelada!")}));
        QCOMPARE(child<QLabel>(w.get(), QStringLiteral("lblimportacion"))->text(),
                 QStringLiteral(" Importación Cancelada "));
        // The records stored are committed: another connection sees them.
        auto other = Database::open(store->install.ownPath(), store->install.connect());
        // A second connection counts the same number, so what was stored before the cancel is
        // committed.
        QCOMPARE(other->scalar(QStringLiteral("select count(*) from Operaciones")).toLongLong(), stored);
    }

    void exportWritesTheFileAndSaysSo()
    {
        for (int i = 1; i <= 3; ++i)
            store->addSubject(i + 1, QString::fromLatin1(i == 1 ? kGermanyPerson : kAfghanCompany));
        auto w = open();
        const QString file = store->path(QStringLiteral("sujetos.txt"));
        sink->queueText(file);
        QVERIFY(click(w.get(), 8));
        // Four records of 272 bytes each.
        QCOMPARE(QFileInfo(file).size(), qint64(4 * 272));
        QCOMPARE(sink->texts_shown().mid(1),
                 QStringList{QStringLiteral("La Exportación ha finalizado correctamente!.")});
        QCOMPARE(child<QLabel>(w.get(), QStringLiteral("lblimportacion"))->text(),
                 QStringLiteral(" Exportación Finalizada "));
        QCOMPARE(child<QLabel>(w.get(), QStringLiteral("lblDe"))->text(), QStringLiteral("Registros: "));
        QCOMPARE(child<QLabel>(w.get(), QStringLiteral("lblTotalLineas"))->text(), QStringLiteral(" 4"));
        QCOMPARE(shownButtons(w.get()), (QList<int>{0, 1, 2, 3, 4, 7, 8}));
    }

    void theViewerWithoutAFileSaysThereAreNoErrors()
    {
        // A log file that does not exist gives a plain notice with no icon and only Ok.
        frmErrores::Mostrar(store->path(QStringLiteral("nothing.log")));
        QCOMPARE(sink->texts_shown(), QStringList{QStringLiteral("No hay errores para mostrar")});
        QCOMPARE(sink->last()->icon, BoxIcon::None);
        QCOMPARE(sink->last()->buttons, BoxButtons::Ok);
    }

    void theViewerDiscardsKeysAndClosesOnEscape()
    {
        // The log's "í" is a single non-ASCII byte and its line ends with CR LF. The viewer must
        // show "Línea" with a plain line end.
        writeBytes(store->errorLog(), "L\xednea  1: Datos duplicados. No se guardo el registro.\r\n");
        frmErrores viewer;
        QVERIFY(viewer.load(store->errorLog()));
        viewer.show();
        auto *text = child<QPlainTextEdit>(&viewer, QStringLiteral("Errores"));
        QCOMPARE(text->toPlainText(), QStringLiteral("Línea  1: Datos duplicados. No se guardo el registro.\n"));
        // The text is read-only to the keyboard: typed keys leave it unchanged.
        QTest::keyClicks(text, QStringLiteral("abc"));
        QCOMPARE(text->toPlainText(), QStringLiteral("Línea  1: Datos duplicados. No se guardo el registro.\n"));
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!viewer.isVisible());
    }

    void theEditorsOpenTheWindowThroughTheSections()
    {
        // The import formats section has an editor, and opening it shows the formats window
        // modally.
        QVERIFY(DeclarationSections::hasEditor(DeclarationSections::FormatosImportacion));
        bool opened = false;
        onNextModal([&](QWidget *modal) { opened = modal && modal->objectName() == QStringLiteral("frmimpformatos"); });
        QVERIFY(DeclarationSections::open(DeclarationSections::FormatosImportacion, nullptr));
        QVERIFY(opened);
    }

private:
    static QString cellText(QTableView *grid, int row)
    {
        // The display text of column 0, which holds the format's name.
        return grid->model()->data(grid->model()->index(row, 0)).toString();
    }
};

// Builds the test program's main for this class.
QVRS_WINDOW_TEST_MAIN(TestFrmImpFormatos)
#include "tst_frmimpformatos.moc"
