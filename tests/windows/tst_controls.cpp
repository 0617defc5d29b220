// The program's composite controls: the button column, the coded list and the
// destination-folder chooser.
#include "WindowTest.h"
#include "platform/Database.h"
#include "platform/Messages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Icons.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace qvrs;

namespace {
// Button number, key, tool tip and event of every button of the column.
struct ButtonRow {
    // The number the bar's methods take, such as boton and HacerOperacion.
    int numero;
    // Key that names the button "cmd" + key, and for every row but button 9 also its Bot_
    // property.
    const char *clave;
    const char *tooltip;
    // Name of the signal the button raises.
    const char *evento;
};
// 22 rows; numbers such as 3, 7, 8, 13 and 29 have no button, and a test compares this count with
// VERQBot::numeros().
const ButtonRow kButtons[] = {
    {1, "Nuevo", "Agregar", "BotonNuevo"},
    {2, "Editar", "Modificar", "BotonEditar"},
    {4, "EliminarDato", "Eliminar", "BotonEliminarDato"},
    {5, "EliminarItem", "Eliminar Item", "BotonEliminarItem"},
    {6, "EliminarTodos", "Eliminar Todos", "BotonEliminarTodos"},
    {9, "Imprimir", "Imprimir", "BotonPapelesdeTrabajo"},
    {10, "ImprimirDecla", "Imprimir Formulario", "BotonImprimirDecla"},
    {11, "Importar", "Importar", "BotonImportar"},
    {12, "Generar", "Generar", "BotonGenerar"},
    {14, "Buscar", "Buscar", "BotonBuscar"},
    {15, "Copiar", "Copiar", "BotonCopiar"},
    {16, "Opciones", "Opciones", "BotonOpciones"},
    {20, "Cancelar", "Cancelar", "BotonCancelar"},
    {21, "Aceptar", "Aceptar", "BotonAceptar"},
    {22, "BuscarEditando", "Consultar", "BotonBuscarEditando"},
    {23, "Respaldo", "Respaldo", "BotonRespaldo"},
    {24, "Restauracion", "Restauración", "BotonRestauracion"},
    {25, "Compactar", "Compactar", "BotonCompactar"},
    {26, "Exportar", "Exportar", "BotonExportar"},
    {27, "Check", "Ok", "BotonCheck"},
    {28, "Migrar", "Iniciar la migración", "BotonMigrar"},
    {30, "Salir", "Salir", "BotonSalir"},
};

QByteArray signalOf(const char *evento)
{
    // For example "BotonNuevo" gives "2BotonNuevo()", the form QSignalSpy's string constructor
    // expects.
    return QByteArray("2") + evento + "()";  // what SIGNAL() writes
}

// px of a measure in twips
int px(int twips)
{
    // With 96 DPI set by QVRS_WINDOW_TEST_MAIN, 15 twips make one pixel, so 6000 twips are 400
    // pixels.
    return twipsToPixels(twips);
}
}  // namespace

// Every test starts from init: a fresh, shown window holding a bar, a fresh message sink, and a
// folder opener that always fails.
class ControlsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MessageSink> sink;
    // Owned by window, which deletes it; only showBar sets it.
    VERQBot *bar = nullptr;

    // A window with a bar 400 pixels (6000 twips) high, shown and active.
    void showBar()
    {
        window = std::make_unique<QWidget>();
        bar = new VERQBot(window.get());
        // Keeps the bar's own width (800 twips at creation) and makes it 400 pixels, that is 6000
        // twips, tall.
        bar->setGeometry(0, 0, bar->width(), 400);
        window->resize(300, 400);
        window->show();
        window->activateWindow();
        // The window must be active so key clicks such as Escape reach the bar's cancel handling.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // Walks numeros() and keeps the keys of buttons visible relative to the bar, so the result
    // follows numeros() order.
    QStringList visibleKeys() const
    {
        QStringList out;
        for (int n : VERQBot::numeros())
            if (bar->boton(n)->isVisibleTo(bar))
                out << VERQBot::clave(n);
        return out;
    }
    // Writes nothing unless QVRS_GRAB_DIR is set; the folder is not created here, so it must
    // already exist.
    void grab(QWidget *w, const char *name)
    {
        const QByteArray dir = qgetenv("QVRS_GRAB_DIR");
        if (!dir.isEmpty())
            w->grab().save(QString::fromLocal8Bit(dir) + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
    }

private slots:
    void init()
    {
        // No test ever starts the desktop's file manager.
        VERQDir::setOpener([](const QString &) { return false; });
        sink = std::make_unique<MessageSink>();
        showBar();
    }
    void cleanup()
    {
        // The window goes before the sink, and the bar is deleted with it.
        window.reset();
        sink.reset();
    }

    // ---- VERQBot ----------------------------------------------------------

    void barAtCreation()
    {
        // A new bar has state 0, no picture, no stretching, no visible button and neither a
        // default nor a cancel button (both 0).
        QCOMPARE(bar->Estado(), 0);
        QVERIFY(bar->Image().isNull());
        QVERIFY(!bar->Stretch());
        QVERIFY(bar->isEnabled());
        QCOMPARE(visibleKeys(), QStringList());
        QCOMPARE(bar->width(), px(800));
        QCOMPARE(bar->botonDefault(), 0);
        QCOMPARE(bar->botonCancel(), 0);
    }

    void everyButtonHasItsNameTipAndEvent()
    {
        // Together with the lookups below, a button added to numeros() without a row here fails
        // this count.
        QCOMPARE(VERQBot::numeros().size(), std::size(kButtons));
        for (const ButtonRow &row : kButtons) {
            const QString key = QString::fromLatin1(row.clave);
            auto *b = bar->findChild<QPushButton *>(QStringLiteral("cmd") + key);
            QVERIFY2(b, row.clave);
            QCOMPARE(b, bar->boton(row.numero));
            QCOMPARE(VERQBot::clave(row.numero), key);
            QCOMPARE(b->property("numero").toInt(), row.numero);
            QCOMPARE(b->toolTip(), QString::fromUtf8(row.tooltip));
            QVERIFY2(!b->icon().isNull(), row.clave);
            QVERIFY(b->text().isEmpty());
            // Button 9's property takes its event's suffix, PapelesdeTrabajo, rather than its key
            // Imprimir.
            QVERIFY2(
                bar->property((QByteArray("Bot_") + (row.numero == 9 ? "PapelesdeTrabajo" : row.clave)).constData())
                    .isValid(),
                row.clave);

            // The string form is needed because the signal's name comes from the table.
            QSignalSpy spy(bar, signalOf(row.evento).constData());
            QVERIFY2(spy.isValid(), row.evento);
            // Buttons start hidden, so each one is shown before it is clicked.
            bar->HacerOperacion(VERQBot::Mostrar, row.numero, true);
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(spy.count(), 1);
            // Pulsar raises the same event without a click, bringing the count to 2.
            bar->HacerOperacion(VERQBot::Pulsar, row.numero);
            QCOMPARE(spy.count(), 2);
        }
    }

    void eventsAreDeclaredInOrder()
    {
        // Declaration order differs from number order: EliminarTodos precedes EliminarItem,
        // Exportar follows Salir, and ClickImagen comes last.
        const char *const order[] = {
            "BotonNuevo",         "BotonEditar",           "BotonEliminarTodos", "BotonEliminarItem",
            "BotonEliminarDato",  "BotonPapelesdeTrabajo", "BotonGenerar",       "BotonImportar",
            "BotonBuscar",        "BotonBuscarEditando",   "BotonCopiar",        "BotonOpciones",
            "BotonImprimirDecla", "BotonRespaldo",         "BotonRestauracion",  "BotonCompactar",
            "BotonCancelar",      "BotonAceptar",          "BotonSalir",         "BotonExportar",
            "BotonCheck",         "BotonMigrar",           "ClickImagen"};
        const QMetaObject *mo = bar->metaObject();
        QStringList declared;
        // Starting at methodOffset skips the signals inherited from QWidget, so only the bar's own
        // are listed.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                declared << QString::fromLatin1(mo->method(i).name());
        QStringList expected;
        for (const char *s : order)
            expected << QString::fromLatin1(s);
        QCOMPARE(declared, expected);
    }

    void stateTwoShowsOnlyAceptarAndCancelar()
    {
        bar->setBot_Nuevo(true);
        bar->setBot_Editar(true);
        bar->setBot_Importar(true);
        bar->setBot_Generar(true);
        bar->setBot_Salir(true);
        // In state 0 each button that was set is visible, and Nuevo is the default.
        QCOMPARE(visibleKeys(), (QStringList{"Nuevo", "Editar", "Importar", "Generar", "Salir"}));
        QCOMPARE(bar->botonDefault(), int(VERQBot::Nuevo));
        bar->setEstado(2);
        // State 2 hides everything else and shows Aceptar and Cancelar, which Nuevo and Editar
        // made required, with Aceptar as default and Cancelar as cancel button.
        QCOMPARE(visibleKeys(), (QStringList{"Cancelar", "Aceptar"}));
        QCOMPARE(bar->botonDefault(), int(VERQBot::Aceptar));
        QVERIFY(bar->boton(VERQBot::Aceptar)->isDefault());
        QCOMPARE(bar->botonCancel(), int(VERQBot::Cancelar));
        bar->setEstado(1);
        // State 1 hides Editar and Generar and gives the default back to Nuevo.
        QCOMPARE(visibleKeys(), (QStringList{"Nuevo", "Importar", "Salir"}));
        QCOMPARE(bar->botonDefault(), int(VERQBot::Nuevo));
        QVERIFY(!bar->boton(VERQBot::Aceptar)->isDefault());
        bar->setEstado(0);
        QCOMPARE(visibleKeys(), (QStringList{"Nuevo", "Editar", "Importar", "Generar", "Salir"}));
        grab(bar, "verqbot_state0");
    }

    void addingOrEditingRequiresAceptarAndCancelar()
    {
        // Setting Editar turns Aceptar and Cancelar on as well.
        bar->setBot_Editar(true);
        QVERIFY(bar->Bot_Aceptar());
        QVERIFY(bar->Bot_Cancelar());
        bar->setBot_Aceptar(false);
        bar->setBot_Cancelar(false);
        bar->setBot_Nuevo(false);  // releasing it requires them too
        QVERIFY(bar->Bot_Aceptar());
        QVERIFY(bar->Bot_Cancelar());
        QVERIFY(!bar->Bot_Nuevo());
        bar->setBot_Generar(true);  // other buttons leave them alone
        bar->setBot_Aceptar(false);
        bar->setBot_Generar(false);
        // Editar is still set here, yet Aceptar stays off, so the requirement is applied when
        // those setters run, not kept afterwards.
        QVERIFY(!bar->Bot_Aceptar());
    }

    void generationWindowSet()
    {
        bar->setBot_Generar(true);
        bar->setBot_ImprimirDecla(true);
        bar->setBot_Aceptar(true);
        bar->setBot_Cancelar(true);
        bar->setBot_Salir(true);
        bar->setImage(backgroundPicture());
        // Aceptar and Cancelar are set but hidden in state 0; the picture hides no button.
        QCOMPARE(visibleKeys(), (QStringList{"ImprimirDecla", "Generar", "Salir"}));
        // H is the bar's height in twips, 400 * 15 = 6000, and h is a button's height, 600 twips.
        const int H = bar->height() * 15, h = 600;
        QCOMPARE(H, 6000);
        auto geometry = [&](int numero) { return bar->boton(numero)->geometry(); };
        // Imprimir Formulario then Generar from the top, in number order.
        QCOMPARE(geometry(VERQBot::ImprimirDecla), QRect(px(80), px(80), px(640), px(600)));
        // Second from the top: 80 + 600 + 80 = 760 = 160 + h twips.
        QCOMPARE(geometry(VERQBot::Generar).top(), px(160 + h));
        // Salir sits 250 twips above the bottom: 6000 - 600 - 250 = 5150 twips.
        QCOMPARE(geometry(VERQBot::Salir).top(), px(H - h - 250));
        // Cancelar, then Aceptar, from the bottom.
        QCOMPARE(geometry(VERQBot::Cancelar).top(), px(H - h - 80 - 150));
        // Aceptar sits one button and gap higher: 6000 - 1200 - 160 - 150 = 4490 twips.
        QCOMPARE(geometry(VERQBot::Aceptar).top(), px(H - 2 * h - 160 - 150));
        for (int n : {VERQBot::ImprimirDecla, VERQBot::Generar, VERQBot::Salir, VERQBot::Cancelar, VERQBot::Aceptar})
            QCOMPARE(geometry(n).left(), px(80));
        // Tab order: the top stack, Cancelar in Aceptar's place, Salir last.
        QCOMPARE(bar->boton(VERQBot::ImprimirDecla)->nextInFocusChain(), bar->boton(VERQBot::Generar));
        QCOMPARE(bar->boton(VERQBot::Generar)->nextInFocusChain(), bar->boton(VERQBot::Cancelar));
        QCOMPARE(bar->boton(VERQBot::Cancelar)->nextInFocusChain(), bar->boton(VERQBot::Aceptar));
        QCOMPARE(bar->boton(VERQBot::Aceptar)->nextInFocusChain(), bar->boton(VERQBot::Salir));
        // Salir lies over Cancelar's place and is in front of it.
        bar->HacerOperacion(VERQBot::Mostrar, VERQBot::Cancelar, true);
        // childAt returns the topmost child, so finding Salir at its own center proves it is
        // raised above Cancelar.
        QCOMPARE(bar->childAt(geometry(VERQBot::Salir).center()), bar->boton(VERQBot::Salir));
        bar->HacerOperacion(VERQBot::Mostrar, VERQBot::Cancelar, false);
        grab(bar, "verqbot_generar");

        // A taller bar moves the bottom buttons, not the top ones.
        bar->resize(bar->width(), 500);
        // 500 pixels are 7500 twips: Salir moves to 7500 - 600 - 250 = 6650 twips while
        // ImprimirDecla stays at 80.
        QCOMPARE(geometry(VERQBot::Salir).top(), px(7500 - h - 250));
        QCOMPARE(geometry(VERQBot::ImprimirDecla).top(), px(80));
        bar->setEstado(2);
        // State 2 gives the same two buttons in the taller bar.
        QCOMPARE(visibleKeys(), (QStringList{"Cancelar", "Aceptar"}));
        grab(bar, "verqbot_editing");
    }

    void stackingFollowsRequiredButtonsNotVisibleOnes()
    {
        bar->setBot_Nuevo(true);
        bar->setBot_Editar(true);
        bar->setBot_Importar(true);
        bar->setEstado(1);
        // State 1 hides Editar, leaving Nuevo and Importar.
        QCOMPARE(visibleKeys(), (QStringList{"Nuevo", "Importar"}));
        // Importar still takes the third slot, 3 * 80 + 2 * 600 = 1440 twips, because the hidden
        // Editar keeps its place.
        QCOMPARE(bar->boton(VERQBot::Importar)->y(), px(80 * 3 + 600 * 2));
        bar->setBot_Editar(false);
        // Once Editar is no longer required, Importar moves up to the second slot, 760 twips.
        QCOMPARE(bar->boton(VERQBot::Importar)->y(), px(80 * 2 + 600));
    }

    void escapePressesTheCancelButton()
    {
        bar->setBot_Nuevo(true);
        bar->setBot_Salir(true);
        QSignalSpy cancelar(bar, &VERQBot::BotonCancelar);
        QSignalSpy salir(bar, &VERQBot::BotonSalir);
        // State 2 shows Cancelar, so Esc presses it.
        bar->setEstado(2);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(cancelar.count(), 1);
        bar->setEstado(0);  // Cancelar hidden: Esc does nothing
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(cancelar.count(), 1);
        // PonerCancel makes Salir the button Esc presses.
        bar->PonerCancel(VERQBot::Salir);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(salir.count(), 1);
        bar->HacerOperacion(VERQBot::Habilitar, VERQBot::Salir, false);  // nor when disabled
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(salir.count(), 1);
        // PonerDefault moves the default from Nuevo to Salir.
        bar->PonerDefault(VERQBot::Salir);
        QVERIFY(bar->boton(VERQBot::Salir)->isDefault());
        QVERIFY(!bar->boton(VERQBot::Nuevo)->isDefault());
    }

    void operations()
    {
        bar->setBot_Generar(true);
        QPushButton *g = bar->boton(VERQBot::Generar);
        QSignalSpy generar(bar, &VERQBot::BotonGenerar);
        bar->HacerOperacion(VERQBot::DarFoco, VERQBot::Generar);
        // DarFoco gives the visible, enabled button the focus.
        QVERIFY(g->hasFocus());
        bar->HacerOperacion(VERQBot::Habilitar, VERQBot::Generar, false);
        QVERIFY(!g->isEnabled());
        // A click on a disabled button raises nothing.
        QTest::mouseClick(g, Qt::LeftButton);
        QCOMPARE(generar.count(), 0);
        bar->HacerOperacion(VERQBot::Pulsar, VERQBot::Generar);  // raises the event all the same
        QCOMPARE(generar.count(), 1);
        bar->HacerOperacion(VERQBot::Habilitar, VERQBot::Generar, true);
        bar->HacerOperacion(VERQBot::PonerTooltip, VERQBot::Generar, QStringLiteral("Generar CD"));
        QCOMPARE(g->toolTip(), QStringLiteral("Generar CD"));
        bar->HacerOperacion(VERQBot::Mostrar, VERQBot::Generar, false);
        // Mostrar false hides it even though Bot_Generar is still set.
        QVERIFY(!g->isVisibleTo(bar));
        bar->HacerOperacion(VERQBot::DarFoco, VERQBot::Generar);  // hidden: no focus
        bar->setEstado(0);                                        // the rules show it again
        QVERIFY(g->isVisibleTo(bar));
        bar->HacerOperacion(VERQBot::Pulsar, 3);  // no button 3
        // 9 is not an operation the bar acts on; neither this call nor the one before raises
        // BotonGenerar, so the count stays 1.
        bar->HacerOperacion(9, VERQBot::Generar, true);
        QCOMPARE(generar.count(), 1);
        // Disabling the bar disables its buttons too.
        bar->setEnabled(false);
        QVERIFY(!g->isEnabled());
    }

    void clickOnThePicture()
    {
        bar->setBot_Salir(true);
        bar->setImage(backgroundPicture());
        bar->setStretch(true);
        QSignalSpy imagen(bar, &VERQBot::ClickImagen);
        QSignalSpy salir(bar, &VERQBot::BotonSalir);
        // This point, at half the width and 150 pixels down, lies on no button, since only Salir,
        // near the bottom, is shown.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 150));
        QCOMPARE(imagen.count(), 1);
        QTest::mouseClick(bar->boton(VERQBot::Salir), Qt::LeftButton);
        // A click on a button does not also count as a click on the picture.
        QCOMPARE(imagen.count(), 1);
        QCOMPARE(salir.count(), 1);
        // The picture is painted over the whole bar when stretched.
        const QColor painted = bar->grab().toImage().pixelColor(1, 1);
        const QColor picture = backgroundPicture().toImage().pixelColor(0, 0);
        QVERIFY(qAbs(painted.red() - picture.red()) + qAbs(painted.green() - picture.green())
                    + qAbs(painted.blue() - picture.blue())
                <= 6);
    }

    // ---- VERQCbo ----------------------------------------------------------

    void codedListEdges()
    {
        VERQCbo cbo;
        QSignalSpy click(&cbo, &VERQCbo::Click);
        QSignalSpy change(&cbo, &VERQCbo::Change);
        QCOMPARE(cbo.GetCodigoSeleccionado(), QString());
        QCOMPARE(cbo.GetTextoSeleccionado(), QString());
        cbo.AgregarItem(10, QStringLiteral("ALEMANIA"));
        // Codes are given as numbers or as text and are kept as text.
        cbo.AgregarItem(QStringLiteral("020"), QStringLiteral("BRASIL"));
        cbo.AgregarItem(30, QStringLiteral("CHILE"));
        QCOMPARE(cbo.ListCount(), 3);
        QCOMPARE(cbo.ListIndex(), -1);  // adding chooses nothing
        QCOMPARE(cbo.GetCodigoSeleccionado(), QString());
        QCOMPARE(click.count(), 0);

        cbo.SeleccionarPorCodigo(QStringLiteral("020"));
        QCOMPARE(cbo.GetTextoSeleccionado(), QStringLiteral("BRASIL"));
        QCOMPARE(cbo.GetCodigoSeleccionado(), QStringLiteral("020"));
        // Choosing by code raises Click once.
        QCOMPARE(click.count(), 1);
        cbo.SeleccionarPorCodigo(20);  // codes compare as text
        QCOMPARE(cbo.ListIndex(), -1);
        cbo.SeleccionarPorCodigo(30);
        QCOMPARE(cbo.GetTextoSeleccionado(), QStringLiteral("CHILE"));

        cbo.SeleccionarPorTexto(QStringLiteral("URUGUAY"));
        QCOMPARE(cbo.ListIndex(), -1);  // a text no item has leaves nothing chosen
        QCOMPARE(cbo.GetCodigoSeleccionado(), QString());
        cbo.SeleccionarPorTexto(QStringLiteral("alemania"));
        QCOMPARE(cbo.ListIndex(), -1);  // letter case counts
        cbo.SeleccionarPorTexto(QStringLiteral("ALEMANIA"));
        // The numeric code 10 reads back as "10".
        QCOMPARE(cbo.GetCodigoSeleccionado(), QStringLiteral("10"));

        cbo.SeleccionarOrden(3);  // only 3 items: the choice stays
        // Index 0 is ALEMANIA, chosen by text just above.
        QCOMPARE(cbo.ListIndex(), 0);
        cbo.SeleccionarOrden(2);
        QCOMPARE(cbo.GetTextoSeleccionado(), QStringLiteral("CHILE"));

        cbo.SetSize(2);  // the third code goes
        // CHILE stays chosen but its code is gone, so the code reads back empty.
        QCOMPARE(cbo.GetCodigoSeleccionado(), QString());
        QCOMPARE(cbo.GetTextoSeleccionado(), QStringLiteral("CHILE"));
        cbo.SeleccionarOrden(1);
        QCOMPARE(cbo.GetCodigoSeleccionado(), QStringLiteral("020"));
        cbo.SetSize(10);  // growing keeps the codes
        QCOMPARE(cbo.GetCodigoSeleccionado(), QStringLiteral("020"));
        cbo.AgregarItem(40, QStringLiteral("DINAMARCA"));
        cbo.SeleccionarPorCodigo(40);
        // DINAMARCA goes to index 3 and its code 40 is found.
        QCOMPARE(cbo.ListIndex(), 3);

        const int clicks = click.count();
        cbo.Limpiar();
        QCOMPARE(cbo.ListCount(), 0);
        QCOMPARE(cbo.GetCodigoSeleccionado(), QString());
        // Clearing the list raises no Click.
        QCOMPARE(click.count(), clicks);
        QCOMPARE(change.count(), 0);  // a list that takes no typing never changes its text
        QVERIFY(!cbo.lista()->isEditable());
        cbo.setEnabled(false);
        // Disabling the control disables its inner combo box.
        QVERIFY(!cbo.lista()->isEnabled());
    }

    void codedListFromAQuery()
    {
        QTemporaryDir dir;
        auto db = Database::create(dir.filePath(QStringLiteral("r.mdb")), QStringLiteral(";PWD=fixture"));
        // The row with a null description sorts first under SQLite's ORDER BY and gives an empty
        // text.
        db->executeScript(QStringLiteral("create table paisesext (Codigo integer, descrip text);"
                                         "insert into paisesext values (212, 'URUGUAY');"
                                         "insert into paisesext values (203, 'BRASIL');"
                                         "insert into paisesext values (221, 'PARAGUAY');"
                                         "insert into paisesext values (999, null);"));
        VERQCbo cbo;
        // CargarRs drops this left-over item, which leaves four items, not five.
        cbo.AgregarItem(1, QStringLiteral("left over"));
        cbo.CargarRs(*db, QStringLiteral("select * from paisesext order by [descrip]"), QStringLiteral("Codigo"),
                     QStringLiteral("descrip"));
        QCOMPARE(cbo.ListCount(), 4);
        QCOMPARE(cbo.ListIndex(), -1);
        QStringList texts;
        for (int i = 0; i < cbo.ListCount(); ++i)
            texts << cbo.lista()->itemText(i);
        QCOMPARE(texts, (QStringList{QString(), "BRASIL", "PARAGUAY", "URUGUAY"}));
        cbo.SeleccionarPorTexto(QStringLiteral("PARAGUAY"));
        QCOMPARE(cbo.GetCodigoSeleccionado(), QStringLiteral("221"));

        cbo.CargarRs(*db, QStringLiteral("select codigo, descrip from paisesext where descrip like ? order by codigo"),
                     QStringLiteral("codigo"), QStringLiteral("DESCRIP"), {QStringLiteral("%GUAY")});
        QCOMPARE(cbo.ListCount(), 2);
        cbo.SeleccionarOrden(1);
        QCOMPARE(cbo.GetTextoSeleccionado(), QStringLiteral("PARAGUAY"));

        // A failing query throws DbError and leaves the list empty.
        QVERIFY_THROWS_EXCEPTION(DbError, cbo.CargarRs(*db, QStringLiteral("select * from missing"),
                                                       QStringLiteral("a"), QStringLiteral("b")));
        QCOMPARE(cbo.ListCount(), 0);
    }

    void codedListGeometry()
    {
        QWidget w;
        auto *cbo = new VERQCbo(&w);
        cbo->AgregarItem(1, QStringLiteral("ESTADOS UNIDOS"));
        cbo->setGeometry(10, 10, 300, cbo->height());
        w.resize(320, 60);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The inner list is inset px(10) on every side: 300 - px(20) wide, with the control px(20)
        // taller than the list.
        QCOMPARE(cbo->lista()->geometry().topLeft(), QPoint(px(10), px(10)));
        QCOMPARE(cbo->lista()->width(), 300 - px(20));
        QCOMPARE(cbo->height(), cbo->lista()->height() + px(20));
        cbo->SeleccionarOrden(0);
        grab(&w, "verqcbo");
    }

    // ---- VERQDir ----------------------------------------------------------

    void folderChooserPath()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("uno/dentro")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("dos")));
        // A file beside the folders shows that only folders are listed.
        QFile(root.filePath(QStringLiteral("archivo.txt"))).open(QIODevice::WriteOnly);
        VERQDir chooser;
        QCOMPARE(chooser.Caption(), QStringLiteral("Destino"));
        chooser.setCaption(QStringLiteral("Carpeta destino"));
        QCOMPARE(chooser.title(), QStringLiteral("Carpeta destino"));
        auto *label = chooser.findChild<QLabel *>(QStringLiteral("lblCarpeta"));
        auto *list = chooser.findChild<QListWidget *>(QStringLiteral("Dir1"));
        QVERIFY(label && list);
        QVERIFY(chooser.findChild<QComboBox *>(QStringLiteral("Drive1")));
        QCOMPARE(chooser.findChild<QPushButton *>(QStringLiteral("cmdExaminar"))->text(),
                 QStringLiteral("examinar ..."));
        QCOMPARE(chooser.findChild<QPushButton *>(QStringLiteral("cmdCrearCarpeta"))->text(),
                 QStringLiteral("&Crear carpeta"));

        chooser.setPath(root.path());
        QCOMPARE(chooser.Path(), root.path());
        QCOMPARE(label->text(), root.path());
        QStringList children;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString().startsWith(root.path() + u'/'))
                children << list->item(i)->text().trimmed();
        // uno/dentro is absent, so only direct children appear.
        QCOMPARE(children, (QStringList{"dos", "uno"}));  // folders only, by name
        QCOMPARE(list->currentItem()->data(Qt::UserRole).toString(), root.path());

        // A folder that does not exist, or a file, keeps the previous folder.
        chooser.setPath(root.filePath(QStringLiteral("no-existe")));
        QCOMPARE(chooser.Path(), root.path());
        chooser.setPath(root.filePath(QStringLiteral("archivo.txt")));
        QCOMPARE(chooser.Path(), root.path());
        QCOMPARE(label->text(), root.path());

        // Opening a folder of the list makes it the current one.
        QListWidgetItem *uno = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().trimmed() == QStringLiteral("uno"))
                uno = list->item(i);
        QVERIFY(uno);
        // itemActivated is the signal a double click or Enter raises on an entry.
        emit list->itemActivated(uno);
        QCOMPARE(chooser.Path(), root.filePath(QStringLiteral("uno")));
        QCOMPARE(label->text(), chooser.Path());
        chooser.setPath(root.filePath(QStringLiteral("uno/../dos")));
        // The path is cleaned, so uno/../dos becomes dos.
        QCOMPARE(chooser.Path(), root.filePath(QStringLiteral("dos")));
        // None of the refused paths raised a message box.
        QVERIFY(sink->shown.empty());
        chooser.resize(360, 300);
        grab(&chooser, "verqdir");
    }

    void createFolder()
    {
        QTemporaryDir root;
        VERQDir chooser;
        chooser.setPath(root.path());

        // The queued text answers the input prompt the button raises.
        sink->queueText(QStringLiteral("Nueva DDJJ"));
        QTest::mouseClick(chooser.findChild<QPushButton *>(QStringLiteral("cmdCrearCarpeta")), Qt::LeftButton);
        // Only the prompt was shown, so the folder was made without an error box.
        QCOMPARE(sink->shown.size(), size_t(1));
        QCOMPARE(sink->shown[0].text, QStringLiteral("Ingrese el nombre para la carpeta nueva"));
        QCOMPARE(sink->shown[0].title, QStringLiteral("Nueva carpeta"));
        const QString made = root.filePath(QStringLiteral("Nueva DDJJ"));
        QVERIFY(QFileInfo(made).isDir());
        QCOMPARE(chooser.Path(), made);

        // An empty answer does nothing.
        sink->clear();
        chooser.CrearCarpeta();
        QCOMPARE(sink->shown.size(), size_t(1));
        QCOMPARE(chooser.Path(), made);

        // A folder that cannot be made: already there, or its parent missing.
        chooser.setPath(root.path());
        for (const QString &name : {QStringLiteral("Nueva DDJJ"), QStringLiteral("falta/hija")}) {
            sink->clear();
            sink->queueText(name);
            chooser.CrearCarpeta();
            // First the prompt, then an error box naming the full path, root + "/" + name.
            QCOMPARE(sink->shown.size(), size_t(2));
            QCOMPARE(sink->shown[1].text, QStringLiteral("Imposible crear la carpeta ") + root.path() + u'/' + name);
            QCOMPARE(sink->shown[1].title, QStringLiteral("Error:"));
            // The current folder is left as it was.
            QCOMPARE(chooser.Path(), root.path());
        }
    }

    void examine()
    {
        QTemporaryDir root;
        VERQDir chooser;
        chooser.setPath(root.path());
        QString opened;
        // Replaced so the click's request is recorded; init sets a failing opener again for the
        // next test.
        VERQDir::setOpener([&](const QString &folder) {
            opened = folder;
            return true;
        });
        QTest::mouseClick(chooser.findChild<QPushButton *>(QStringLiteral("cmdExaminar")), Qt::LeftButton);
        // The opener receives the current folder.
        QCOMPARE(opened, root.path());
        QVERIFY(sink->shown.empty());
        VERQDir::setOpener([](const QString &) { return false; });
        chooser.Examinar();
        // A failing opener produces an error box.
        QCOMPARE(sink->texts_shown(), QStringList{QStringLiteral("Imposible examinar la carpeta especificada")});
        QCOMPARE(sink->last()->title, QStringLiteral("Error:"));
    }

    void drives()
    {
        QStringList system = VERQDir::systemDrives();
        // The list starts with the root folder and holds the home folder as well.
        QCOMPARE(system.value(0), QStringLiteral("/"));
        QVERIFY(system.contains(QDir::cleanPath(QDir::homePath())));
        // removeDuplicates returns how many entries it removed, so 0 means no entry repeats.
        QCOMPARE(system.removeDuplicates(), 0);

        QTemporaryDir a, b;
        QVERIFY(QDir(b.path()).mkpath(QStringLiteral("x")));
        VERQDir chooser;
        const QString missing = a.filePath(QStringLiteral("unidad-ausente"));
        // The third drive names a folder that does not exist.
        chooser.setDrives({a.path(), b.path(), missing});
        chooser.setPath(b.filePath(QStringLiteral("x")));
        auto *combo = chooser.findChild<QComboBox *>(QStringLiteral("Drive1"));
        auto *label = chooser.findChild<QLabel *>(QStringLiteral("lblCarpeta"));
        auto *list = chooser.findChild<QListWidget *>(QStringLiteral("Dir1"));
        // Index 1 is b, the drive that holds b/x.
        QCOMPARE(combo->currentIndex(), 1);  // the drive of the current folder

        emit combo->activated(0);
        // Choosing drive a moves the current folder to it.
        QCOMPARE(chooser.Path(), a.path());
        QCOMPARE(label->text(), a.path());

        combo->setCurrentIndex(2);
        emit combo->activated(2);
        // Activating the missing drive shows an error box and leaves no folder: the label is empty
        // and the list has no current item.
        QCOMPARE(sink->texts_shown(), QStringList{QStringLiteral("No se puede leer la unidad seleccionada.")});
        QCOMPARE(sink->last()->title, QStringLiteral("Error:"));
        QCOMPARE(label->text(), QString());
        QCOMPARE(list->currentItem(), nullptr);
    }
};

// main builds the application through QVRS_WINDOW_TEST_MAIN and runs this object's tests.
QVRS_WINDOW_TEST_MAIN(ControlsTest)
#include "tst_controls.moc"
