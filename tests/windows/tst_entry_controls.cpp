// Entry controls as a user meets them: typing, leaving the box, masks, ranges
// and their messages (answered through a MessageSink).
#include "WindowTest.h"
#include "content/ui/FieldLimits.h"
#include "platform/Database.h"
#include "platform/Messages.h"
#include "platform/ui/EditorSupport.h"
#include "platform/ui/EntryControls.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace qvrs;

class EntryControlsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    QLineEdit *other = nullptr;
    std::unique_ptr<MessageSink> sink;

    // Creates the box as a child of the window and adds it to the layout below "other". The window
    // owns it, so nothing here deletes it.
    template <typename Box> Box *place()
    {
        auto *box = new Box(window.get());
        window->layout()->addWidget(box);
        box->show();
        return box;
    }
    // QVERIFY inside a void helper fails the test but returns only from the helper. The calling
    // slot keeps running, so later checks may report follow-on failures.
    void enter(QWidget *box)
    {
        box->setFocus(Qt::TabFocusReason);
        QVERIFY(box->hasFocus());
    }
    // Leaves with Tab, as the user does, and lets a refused box take the focus back.
    void leave(QWidget *box)
    {
        // Precondition: the box must still have the focus. This also holds right after a refused
        // value, because a refused box keeps the focus.
        QVERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Tab);
        // Runs the events posted by the Tab before the caller checks text, messages or focus.
        QCoreApplication::processEvents();
    }
    void type(QWidget *box, const QString &text)
    {
        // Because the focus arrives by Tab, a box may select its whole text. The typed keys then
        // replace it rather than append to it.
        enter(box);
        QTest::keyClicks(box, text);
    }

private slots:
    void init()
    {
        // The sink is made before the window and destroyed after it in cleanup, so it exists for
        // the whole life of every box that may report to it.
        sink = std::make_unique<MessageSink>();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // The focus goes to this plain line edit when a box lets Tab move on. The tests check it
        // to tell an accepted value from a refused one.
        other = new QLineEdit(window.get());
        other->setObjectName(QStringLiteral("other"));
        layout->addWidget(other);
        window->show();
        // Focus calls and hasFocus checks only work in an active window, so the test waits for
        // activation before any slot runs.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup()
    {
        // Destroying the window also deletes every box, button and editor placed as its children
        // during the slot.
        window.reset();
        sink.reset();
        // Clears the list set by cuitMessageAndAdmittedList, so an admitted number cannot make a
        // later test's check pass.
        ResetCuitsAdmitidos();
    }

    // ---- ValidatedTextBox -------------------------------------------------

    void amountMask_data()
    {
        // Each row gives the keys typed and the text shown after leaving. Example: "1234567" gets
        // a dot every three whole digits and two decimals filled in, giving "1.234.567,00".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "1234567"
                               << "1.234.567,00";
        QTest::newRow("decimals") << "1234567,5"
                                  << "1.234.567,50";
        QTest::newRow("thirteen digits") << "1234567890123,45"
                                         << "1.234.567.890.123,45";
        // At most thirteen whole digits are taken. The fourteenth key, "4", is dropped, and the
        // value is padded to ",00".
        QTest::newRow("fourteenth digit refused") << "12345678901234"
                                                  << "1.234.567.890.123,00";
        QTest::newRow("third decimal refused") << "5,129"
                                               << "5,12";
        QTest::newRow("second comma refused") << "5,1,2"
                                              << "5,12";
        // Refused characters vanish without a message. "1a2b" keeps only "12", which becomes
        // "12,00".
        QTest::newRow("letters refused") << "1a2b"
                                         << "12,00";
        QTest::newRow("minus refused from zero up") << "-7"
                                                    << "7,00";
        QTest::newRow("leading zeros") << "0007,5"
                                       << "7,50";
        QTest::newRow("comma only") << ",5"
                                    << "0,50";
        QTest::newRow("dots as grouping") << "1.234,5"
                                          << "1.234,50";
        QTest::newRow("nothing") << ""
                                 << "";
        // A comma with no digits gives no number, so the box is left empty, not "0,00".
        QTest::newRow("a lone comma is no value") << ","
                                                  << "";
    }
    void amountMask()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto *box = place<ValidatedTextBox>();
        limites::AplicarImporte(*box);
        type(box, typed);
        leave(box);
        QCOMPARE(box->text(), shown);
        // No row may raise a message: every refusal in this mask is a dropped key, never a range
        // error.
        QVERIFY(sink->shown.empty());
    }

    void editingShowsTheNumberWithoutGrouping()
    {
        // While it has the focus the box shows the number without dots. On leaving, the grouping
        // returns.
        auto *box = place<ValidatedTextBox>();
        limites::AplicarImporte(*box);
        box->setText(QStringLiteral("1234567,5"));
        QCOMPARE(box->text(), QStringLiteral("1.234.567,50"));
        enter(box);
        QCOMPARE(box->text(), QStringLiteral("1234567,50"));
        QCOMPARE(box->selectedText(), box->text());  // Tab selects the whole number, as a spreadsheet cell
        // End then Backspace removes the final "0" of "1234567,50". That leaves "1234567,5", which
        // is padded back to two decimals on leaving.
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_Backspace);
        leave(box);
        QCOMPARE(box->text(), QStringLiteral("1.234.567,50"));
        // The expected scaled value implies four decimal places: 1234567.5 × 10000 = 12345675000.
        QCOMPARE(box->moneyValue(), std::optional<Money>(Money::fromScaled(12345675000)));
        QCOMPARE(box->numberValue().value_or(0), 1234567.5);
    }

    void keypadDecimalKeyTypesAComma()
    {
        auto *box = place<ValidatedTextBox>();
        limites::AplicarImporte(*box);
        enter(box);
        QTest::keyClicks(box, QStringLiteral("12"));
        // The keypad's decimal key types a comma, not a period, so a numeric keypad can enter
        // decimals in this mask.
        QTest::keyClick(box, Qt::Key_Period, Qt::KeypadModifier);
        QTest::keyClicks(box, QStringLiteral("5"));
        QCOMPARE(box->text(), QStringLiteral("12,5"));
    }

    void unitPriceHasSixDecimals()
    {
        auto *box = place<ValidatedTextBox>();
        limites::AplicarPrecioUnitario(*box);
        // The mask takes nine whole digits and six decimals. The "0" after "123456789" and the "7"
        // after "123456" are dropped.
        type(box, QStringLiteral("1234567890,1234567"));  // 10th whole digit and 7th decimal refused
        leave(box);
        QCOMPARE(box->text(), QStringLiteral("123.456.789,123456"));
        box->setText(QStringLiteral("12"));
        QCOMPARE(box->text(), QStringLiteral("12,000000"));
        box->setNumber(0.1234565);
        // The value is rounded to six decimals and the sixth goes up here: 0.1234565 is shown as
        // "0,123457".
        QCOMPARE(box->text(), QStringLiteral("0,123457"));
    }

    void programWritesNumbersInTheMask()
    {
        auto *box = place<ValidatedTextBox>();
        limites::AplicarSumaImporte(*box);
        // This setup makes the box read-only; the program writes its values.
        QVERIFY(box->isReadOnly());
        // A sum may be wider than what can be typed: it is shown whole.
        box->setMoney(Money::fromScaled(1234567890123457500LL));
        QCOMPARE(box->text(), QStringLiteral("123.456.789.012.345,75"));
        // The export and general sums keep the amounts' mask: a total wider than it is not cut either.
        auto *narrow = place<ValidatedTextBox>();
        // Passing the amounts' mask changes what can be typed, not how wide a written total may
        // be.
        limites::AplicarSumaImporte(*narrow, limites::kMascaraImporte);
        QCOMPARE(narrow->mascara(), limites::kMascaraImporte);
        narrow->setMoney(Money::fromScaled(1234567890123457500LL));
        QCOMPARE(narrow->text(), QStringLiteral("123.456.789.012.345,75"));
        // -1250000 / 10000 = -125, shown with two decimals and a leading minus.
        box->setMoney(Money::fromScaled(-1250000));
        QCOMPARE(box->text(), QStringLiteral("-125,00"));
        box->setMoney(Money::fromScaled(49));  // 0.0049 rounds to zero: no minus sign
        QCOMPARE(box->text(), QStringLiteral("0,00"));
        // -50 is -0.005. It is shown as "-0,01", so a half is rounded away from zero.
        box->setMoney(Money::fromScaled(-50));
        QCOMPARE(box->text(), QStringLiteral("-0,01"));
        // Rounding 9.995 to two decimals carries into the whole part, giving "10,00".
        box->setText(QStringLiteral("9,995"));
        QCOMPARE(box->text(), QStringLiteral("10,00"));
        // Empty text means no value: both the number and the money reading are empty optionals,
        // not zero.
        box->setText(QString());
        QCOMPARE(box->text(), QString());
        QVERIFY(!box->numberValue());
        QVERIFY(!box->moneyValue());
    }

    void yearField_data()
    {
        // "kept" is the text after leaving. When a message is expected, it is also what must be
        // selected, ready to be typed over.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kept");
        const QString invalid = QStringLiteral("El año fiscal es inválido");
        QTest::newRow("below") << "1997" << invalid << "1997";
        QTest::newRow("short") << "19" << invalid << "19";
        QTest::newRow("lowest") << "1998" << QString() << "1998";
        QTest::newRow("highest") << "2050" << QString() << "2050";
        QTest::newRow("above") << "2051" << invalid << "2051";
        // The fifth key is dropped by the four-character limit, leaving the valid "2020" and no
        // message.
        QTest::newRow("fifth digit refused") << "20201" << QString() << "2020";
        // In a whole-number box the comma key is dropped, so "20,5" becomes "205". That is below
        // 1998 and gets the range message.
        QTest::newRow("no comma in a whole number") << "20,5" << invalid << "205";
        QTest::newRow("empty is no value") << "" << QString() << "";
        // A refused "0" stays in the box as typed; it is not cleared.
        QTest::newRow("zero stays visible") << "0" << invalid << "0";
    }
    void yearField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, kept);
        auto *box = place<ValidatedTextBox>();
        box->setObjectName(QStringLiteral("txtPeriodo"));
        box->setTipodatos(ValidatedTextBox::Entero);
        box->setMaxlength(4);
        box->setMascara(QStringLiteral("####"));
        box->setNromin(1998);
        box->setNromax(2050);
        box->setMensajeerrmin(QStringLiteral("El año fiscal es inválido"));
        box->setMensajeerrmax(QStringLiteral("El año fiscal es inválido"));
        type(box, typed);
        leave(box);
        QCOMPARE(box->text(), kept);
        // An empty expected message means the value passes: nothing is reported and Tab moves the
        // focus on to "other".
        if (message.isEmpty()) {
            QVERIFY2(sink->shown.empty(), qPrintable(sink->texts_shown().join(u'|')));
            QVERIFY(other->hasFocus());
        } else {
            QCOMPARE(sink->texts_shown(), QStringList{message});
            // A range failure is reported as an error kind of message.
            QCOMPARE(sink->shown[0].kind, MessageKind::Error);
            QVERIFY2(box->hasFocus(), "a refused value keeps the user in the box");
            // The refused text is selected, so the next keys replace it.
            QCOMPARE(box->selectedText(), kept);
        }
    }

    void rangeMessagesAndTheirDefaults()
    {
        auto *pct = place<ValidatedTextBox>();
        // The first message is the one shown when 100 is exceeded, as the check below shows for
        // "100,01".
        limites::AplicarPorcentaje(*pct, QStringLiteral("El porcentaje de participación no puede ser mayor a 100"),
                                   QStringLiteral("El porcentaje de participación no es correcto"));
        type(pct, QStringLiteral("100,01"));
        leave(pct);
        QCOMPARE(sink->texts_shown(),
                 QStringList{QStringLiteral("El porcentaje de participación no puede ser mayor a 100")});
        QCOMPARE(pct->text(), QStringLiteral("100,01"));
        // Selecting first makes the next keys replace the refused "100,01" rather than append to
        // it.
        pct->selectAll();
        QTest::keyClicks(pct, QStringLiteral("100"));
        // The sink is emptied so the next check sees only what this second leave reports.
        sink->clear();
        leave(pct);
        QVERIFY(sink->shown.empty());
        QCOMPARE(pct->text(), QStringLiteral("100,00"));

        // Without messages of its own the box words them itself.
        auto *plain = place<ValidatedTextBox>();
        // With no messages set, the box builds its own text with the bound in it, "mayor a 10" or
        // "menor a -5".
        plain->setTipodatos(ValidatedTextBox::Entero);
        plain->setNromin(-5);
        plain->setNromax(10);
        type(plain, QStringLiteral("11"));
        leave(plain);
        // The sink is not cleared between the two failures, so last() reads the newest message.
        QCOMPARE(sink->last()->text, QStringLiteral("El valor de este campo no puede ser mayor a 10"));
        plain->selectAll();
        QTest::keyClicks(plain, QStringLiteral("-6"));
        leave(plain);
        QCOMPARE(sink->last()->text, QStringLiteral("El valor de este campo no puede ser menor a -5"));
    }

    void validarFalseTurnsTheRangeOff()
    {
        auto *box = place<ValidatedTextBox>();
        box->setTipodatos(ValidatedTextBox::Entero);
        box->setNromax(12);
        box->setMensajeerrmax(QStringLiteral("El período de destino es inválido"));
        // With validation off, the out-of-range "13" is accepted on leaving: no message, and the
        // focus moves on.
        box->setValidar(false);
        type(box, QStringLiteral("13"));
        leave(box);
        QVERIFY(sink->shown.empty());
        QVERIFY(other->hasFocus());
        box->setValidar(true);
        // Turning validation back on does not recheck by itself. Calling validarRango on the "13"
        // still in the box reports the message and returns false.
        QVERIFY(!box->validarRango());
        QCOMPARE(sink->texts_shown(), QStringList{QStringLiteral("El período de destino es inválido")});
    }

    void disabledAndReadOnlyBoxesAreNotChecked()
    {
        auto *box = place<ValidatedTextBox>();
        box->setTipodatos(ValidatedTextBox::Entero);
        box->setNromax(12);
        // "99" is above the maximum of 12. The read-only box must still let the focus leave
        // without a message.
        box->setText(QStringLiteral("99"));
        box->setEnabled(false);
        QVERIFY(!box->isEnabled());
        box->setEnabled(true);
        box->setReadOnly(true);
        enter(box);
        leave(box);
        QVERIFY(sink->shown.empty());
        // The colour set is the colour read back.
        box->setBackcolor(QColor(Qt::lightGray));
        QCOMPARE(box->backcolor(), QColor(Qt::lightGray));
    }

    void aButtonCommandThatFailsIsReportedNotThrownThroughTheEventLoop()
    {
        auto *editor = new EditorSupport(window.get());
        window->layout()->addWidget(editor->buttonColumn());
        // The button's command throws a DbError. The click must return normally, and the error
        // must reach the sink as a single message carrying the error text.
        QPushButton *agregar = editor->addButton("cmdAgregar", QStringLiteral("Agregar"), QStringLiteral("agregar"),
                                                 [] { throw DbError(DbErr::Generic, QStringLiteral("disco lleno")); });
        QTest::mouseClick(agregar, Qt::LeftButton);
        QCOMPARE(int(sink->shown.size()), 1);
        QVERIFY(sink->texts_shown().first().contains(QStringLiteral("disco lleno")));
    }

    void buttonsThatAbandonTheEditAreNotKeptFromTheirClick()
    {
        auto *year = place<ValidatedTextBox>();
        // No mask or length is set here; only the range and the low-end message matter to this
        // test.
        year->setTipodatos(ValidatedTextBox::Entero);
        year->setNromin(1998);
        year->setNromax(2050);
        year->setMensajeerrmin(QStringLiteral("El año fiscal es inválido"));
        auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), window.get());
        auto *aceptar = new QPushButton(QStringLiteral("Aceptar"), window.get());
        window->layout()->addWidget(cancelar);
        window->layout()->addWidget(aceptar);
        // A button marked this way may be clicked while the box holds an invalid value. No range
        // message is shown, the button's click handler still runs, and the focus stays on the
        // button.
        EditorSupport::markAbandoning(cancelar);
        int cancelled = 0;
        connect(cancelar, &QPushButton::clicked, this, [&] { ++cancelled; });

        // "19" is below 1998, the case that would normally be refused on leaving.
        type(year, QStringLiteral("19"));
        QTest::mouseClick(cancelar, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(sink->shown.empty());
        QCOMPARE(cancelled, 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cancelar));

        // Any other button still meets the box's check.
        type(year, QStringLiteral("19"));
        QTest::mouseClick(aceptar, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(sink->texts_shown(), QStringList{QStringLiteral("El año fiscal es inválido")});
        // The unmarked button meets the check: the message is shown and the focus is returned to
        // the box.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(year));
    }

    void textBoxTakesAnyCharacterUpToItsLength()
    {
        auto *box = place<ValidatedTextBox>();
        // This setup limits the text to sixteen characters: "-extra" is dropped while typing, with
        // no message.
        limites::AplicarDocumentoAduanero(*box);
        type(box, QStringLiteral("09001IC04000001U-extra"));
        QCOMPARE(box->text(), QStringLiteral("09001IC04000001U"));
        auto *name = place<ValidatedTextBox>();
        name->setMaxlength(100);
        // A box with no numeric type ignores the range: "-12" inside the text is not read as a
        // number, and the message set here is never shown.
        name->setMensajeerrmin(QStringLiteral("El valor de este campo no puede ser menor a 0"));
        type(name, QStringLiteral("PE"));
        // The "Ñ" is sent as the text of an unknown key, so the box must accept a character by its
        // text, not by its key code.
        QTest::sendKeyEvent(QTest::KeyAction::Click, name, Qt::Key_unknown, QStringLiteral("Ñ"), Qt::NoModifier);
        QTest::keyClicks(name, QStringLiteral("A -12"));
        leave(name);
        QCOMPARE(name->text(), QStringLiteral("PEÑA -12"));
        QVERIFY(sink->shown.empty());
    }

    void keyPressHandlerMayCancelAKey()
    {
        auto *box = place<ValidatedTextBox>();
        box->setMaxlength(100);
        QList<int> seen;
        // The handler sees each character key before the box uses it. Setting *cancel drops that
        // key.
        connect(box, &EntryBox::keyPressed, this, [&](int keyAscii, bool *cancel) {
            seen << keyAscii;
            // 124 is the code of the "|" typed between "a" and "b". Cancelling it leaves "ab", and
            // Backspace then removes "b".
            if (keyAscii == 124)
                *cancel = true;
        });
        type(box, QStringLiteral("a|b"));
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Left);  // not a character: not reported
        QCOMPARE(box->text(), QStringLiteral("a"));
        // Backspace is reported as 8; the Left arrow does not appear in the list.
        QCOMPARE(seen, (QList<int>{'a', 124, 'b', 8}));
    }

    void changeAndLostFocusEvents()
    {
        auto *box = place<ValidatedTextBox>();
        limites::AplicarImporte(*box);
        // "changed" is counted per change of value, not per change of the shown text, so
        // reformatting the same number does not raise it.
        QSignalSpy changed(box, &EntryBox::changed);
        QSignalSpy lost(box, &EntryBox::lostFocus);
        // "1000" is shown as "1.000,00"; this is the first change.
        box->setText(QStringLiteral("1000"));
        QCOMPARE(changed.count(), 1);
        box->setText(QStringLiteral("1.000,00"));  // same text on show
        QCOMPARE(changed.count(), 1);
        enter(box);  // "1000,00" while editing: same value
        leave(box);  // "1.000,00" again
        QCOMPARE(changed.count(), 1);
        // lostFocus is raised on each leave, even when the value did not change.
        QCOMPARE(lost.count(), 1);
        type(box, QStringLiteral("5"));  // replaces the selected text
        QCOMPARE(changed.count(), 2);
        leave(box);
        QCOMPARE(lost.count(), 2);
        // The single "5" is padded to the mask's two decimals.
        QCOMPARE(box->text(), QStringLiteral("5,00"));
        // Another window coming to the front is not leaving the box.
        enter(box);
        // The popup is a local widget, deleted when the slot ends. While it is active, the box has
        // not been left, so lostFocus is not raised.
        QWidget popup;
        popup.show();
        popup.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&popup));
        QCOMPARE(lost.count(), 2);
    }

    // A look at the boxes as a window shows them (written when QVRS_GRAB_DIR is set).
    void lookAtTheBoxes()
    {
        // Nothing is grabbed unless a folder is given in the environment, so normal runs skip this
        // slot.
        const QByteArray dir = qgetenv("QVRS_GRAB_DIR");
        if (dir.isEmpty())
            QSKIP("QVRS_GRAB_DIR not set");
        auto *amount = place<ValidatedTextBox>();
        limites::AplicarImporte(*amount);
        amount->setText(QStringLiteral("1234567,5"));
        auto *sum = place<ValidatedTextBox>();
        limites::AplicarSumaImporte(*sum);
        sum->setMoney(Money::fromScaled(98765432112345));
        auto *date = place<DateBox>();
        date->setText(QStringLiteral("5/3/2021"));
        auto *cuit = place<CuitBox>();
        cuit->setConseparador(true);
        cuit->setText(QStringLiteral("20123456786"));
        // A fixed size gives a picture of the same size on each run.
        window->resize(260, 170);
        QCoreApplication::processEvents();
        // The picture is written as entry_controls.png in that folder. The path is decoded from
        // the local 8-bit encoding.
        window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/entry_controls.png"));
    }

    // ---- DateBox ----------------------------------------------------------

    void dateTyping_data()
    {
        // "whileTyping" is the text before leaving and "shown" is the text after it. The box can
        // rewrite the text both as keys arrive and when the focus leaves.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("whileTyping");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("La fecha ingresada es inválida.");
        // These bounds are the ones AplicarFechaOperacion sets, as the "lowest", "day before",
        // "highest" and "day after" rows check.
        const QString range = QStringLiteral("La fecha debe estar comprendida entre el 01/01/2009 y el 31/12/2050.");
        // With digits only, separators are inserted after the two-digit day and month: "15032020"
        // becomes "15/03/2020" while typing.
        QTest::newRow("digits only") << "15032020"
                                     << "15/03/2020"
                                     << "15/03/2020" << QString();
        QTest::newRow("with separators") << "15/03/2020"
                                         << "15/03/2020"
                                         << "15/03/2020" << QString();
        // Short parts are kept as typed until leaving, then padded: "1/3/2020" becomes
        // "01/03/2020".
        QTest::newRow("short parts") << "1/3/2020"
                                     << "1/3/2020"
                                     << "01/03/2020" << QString();
        // A two-digit year "20" is read as 2020 when leaving.
        QTest::newRow("two-digit year") << "1/3/20"
                                        << "1/3/20"
                                        << "01/03/2020" << QString();
        // Hyphens are turned into the slash separator as they are typed.
        QTest::newRow("hyphens") << "1-3-2020"
                                 << "1/3/2020"
                                 << "01/03/2020" << QString();
        QTest::newRow("letters refused") << "1a/3b/2020"
                                         << "1/3/2020"
                                         << "01/03/2020" << QString();
        QTest::newRow("eleventh char refused") << "15/03/20201"
                                               << "15/03/2020"
                                               << "15/03/2020" << QString();
        // A date that does not exist keeps its text but raises the invalid-date message.
        QTest::newRow("no 31 February") << "31022020"
                                        << "31/02/2020"
                                        << "31/02/2020" << invalid;
        QTest::newRow("29 February of a leap year") << "29022024"
                                                    << "29/02/2024"
                                                    << "29/02/2024" << QString();
        QTest::newRow("month 13") << "01132020"
                                  << "01/13/2020"
                                  << "01/13/2020" << invalid;
        // "0103" gets a separator after the month, leaving "01/03/" with no year, which is
        // refused.
        QTest::newRow("unfinished") << "0103"
                                    << "01/03/"
                                    << "01/03/" << invalid;
        // A three-digit year is neither expanded nor accepted.
        QTest::newRow("three-digit year") << "1/3/202"
                                          << "1/3/202"
                                          << "1/3/202" << invalid;
        QTest::newRow("lowest") << "01012009"
                                << "01/01/2009"
                                << "01/01/2009" << QString();
        QTest::newRow("day before") << "31122008"
                                    << "31/12/2008"
                                    << "31/12/2008" << range;
        QTest::newRow("highest") << "31122050"
                                 << "31/12/2050"
                                 << "31/12/2050" << QString();
        QTest::newRow("day after") << "01012051"
                                   << "01/01/2051"
                                   << "01/01/2051" << range;
        QTest::newRow("empty") << ""
                               << ""
                               << "" << QString();
    }
    void dateTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, whileTyping);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        auto *box = place<DateBox>();
        limites::AplicarFechaOperacion(*box);
        type(box, typed);
        // Checked before leaving, so it shows what the box did to each key.
        QCOMPARE(box->text(), whileTyping);
        leave(box);
        QCOMPARE(box->text(), shown);
        if (message.isEmpty()) {
            QVERIFY2(sink->shown.empty(), qPrintable(sink->texts_shown().join(u'|')));
            QVERIFY(other->hasFocus());
        } else {
            QCOMPARE(sink->texts_shown(), QStringList{message});
            // A refused date keeps the focus, just as a refused number does.
            QVERIFY(box->hasFocus());
        }
    }

    void dateReadAndWrite()
    {
        auto *box = place<DateBox>();
        limites::AplicarFechaOperacion(*box);
        // An empty box reads as year 0 and an invalid QDate.
        QCOMPARE(box->text(), QString());
        QCOMPARE(box->year(), 0);
        QVERIFY(!box->date().isValid());
        // Text set by the program is padded like typed text: "5/7/2021" becomes "05/07/2021".
        box->setText(QStringLiteral("5/7/2021"));
        QCOMPARE(box->text(), QStringLiteral("05/07/2021"));
        QCOMPARE(box->year(), 2021);
        QCOMPARE(box->date(), QDate(2021, 7, 5));
        box->setDate(QDate(2010, 12, 1));
        QCOMPARE(box->text(), QStringLiteral("01/12/2010"));
        box->setText(QString());
        QCOMPARE(box->text(), QString());
        QCOMPARE(box->year(), 0);
        // The separator also applies to dates written after it is set.
        box->setSeparador(QStringLiteral("-"));
        box->setDate(QDate(2010, 12, 1));
        QCOMPARE(box->text(), QStringLiteral("01-12-2010"));
        QCOMPARE(box->year(), 2010);
        box->hide();
        QVERIFY(!box->isVisible());
    }

    void refusedDateCanBeCorrected()
    {
        auto *box = place<DateBox>();
        limites::AplicarFechaOperacion(*box);
        QSignalSpy lost(box, &EntryBox::lostFocus);
        // 30 February does not exist, so the first leave is refused.
        type(box, QStringLiteral("30022020"));
        leave(box);
        QVERIFY(box->hasFocus());
        // The whole refused date is selected, so the keys typed next replace it.
        QCOMPARE(box->selectedText(), QStringLiteral("30/02/2020"));
        QTest::keyClicks(box, QStringLiteral("28022020"));
        leave(box);
        QCOMPARE(box->text(), QStringLiteral("28/02/2020"));
        // Only the first leave raised a message.
        QCOMPARE(sink->shown.size(), size_t(1));
        // lostFocus was raised for the refused leave as well as the accepted one.
        QCOMPARE(lost.count(), 2);
    }

    // ---- CuitBox ----------------------------------------------------------

    void cuitWithoutSeparators()
    {
        auto *box = place<CuitBox>();
        // The check decides validity; here it is the program's ValidarCUIT.
        box->setCheck([](const QString &d) { return ValidarCUIT(d); });
        QVERIFY(!box->conseparador());
        QVERIFY(!box->valido());
        // Without separators, typed hyphens are dropped and only the eleven digits remain.
        type(box, QStringLiteral("20-12345678-6"));
        QCOMPARE(box->text(), QStringLiteral("20123456786"));
        QVERIFY(box->valido());
        // Eleven digits is the limit; the extra key is dropped.
        QTest::keyClicks(box, QStringLiteral("7"));  // a twelfth digit is refused
        QCOMPARE(box->text(), QStringLiteral("20123456786"));
        // Backspace then "7" changes the last digit, and the new number fails the check.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("7"));
        QVERIFY(!box->valido());
        leave(box);  // no message of its own: nothing said, the focus goes on
        QVERIFY(sink->shown.empty());
        QVERIFY(other->hasFocus());
        // Text set by the program also loses its hyphens in this mode.
        box->setText(QStringLiteral("30-50001091-2"));
        QCOMPARE(box->text(), QStringLiteral("30500010912"));
        QVERIFY(box->valido());
        // An empty box is not valid.
        box->setText(QString());
        QVERIFY(!box->valido());
    }

    void cuitWithSeparators()
    {
        auto *box = place<CuitBox>();
        box->setCheck([](const QString &d) { return ValidarCUIT(d); });
        box->setConseparador(true);
        // With separators on, the digits are shown as 2-8-1 groups, while cuit() returns the bare
        // digits.
        type(box, QStringLiteral("20123456786"));
        QCOMPARE(box->text(), QStringLiteral("20-12345678-6"));
        QCOMPARE(box->cuit(), QStringLiteral("20123456786"));
        QVERIFY(box->valido());
        box->setText(QStringLiteral("30500010912"));
        QCOMPARE(box->text(), QStringLiteral("30-50001091-2"));
        // Switching the separators off rewrites the text at once.
        box->setConseparador(false);
        QCOMPARE(box->text(), QStringLiteral("30500010912"));
    }

    void cuitMessageAndAdmittedList()
    {
        auto *box = place<CuitBox>();
        box->setCheck([](const QString &d) { return ValidarCUIT(d); });
        // With a message of its own, an invalid number is refused on leaving and keeps the focus.
        box->setMensajeerr(QStringLiteral("El CUIT ingresado es inválido"));
        type(box, QStringLiteral("30123456780"));
        QVERIFY(!box->valido());
        leave(box);
        QCOMPARE(sink->texts_shown(), QStringList{QStringLiteral("El CUIT ingresado es inválido")});
        QVERIFY(box->hasFocus());
        // The box applies the program's rule, admitted list included.
        SetCuitsAdmitidos({QStringLiteral("30123456780")});
        QVERIFY(box->valido());
        // The now-valid number leaves without a second message.
        leave(box);
        QVERIFY(other->hasFocus());
        QCOMPARE(sink->shown.size(), size_t(1));
        // A new check replaces the old one and applies at once to the text already in the box.
        box->setCheck([](const QString &digits) { return digits.startsWith(QStringLiteral("99")); });
        QVERIFY(!box->valido());
    }
};

QVRS_WINDOW_TEST_MAIN(EntryControlsTest)
#include "tst_entry_controls.moc"
