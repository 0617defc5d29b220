// The three entry controls the editors place: a checked text box with masks and
// ranges (ValidatedTextBox), a date box (DateBox) and a CUIT box (CuitBox).
//
// Each is a QLineEdit: windows read and write text(), enable, show and focus it
// as any line edit. An empty text means "no value". On top of QLineEdit every
// box raises the three events windows rely on:
//   keyPressed(keyAscii, &cancel)  before a character key is taken; a handler
//                                  that sets *cancel = true swallows the key.
//                                  keyAscii is the character's code (8 for
//                                  Backspace, 13 for Enter, 27 for Esc).
//   changed()                      whenever the value changes, by typing or by
//                                  setText; not when the box merely re-shows the
//                                  same value in another layout (grouping).
//   lostFocus()                    when the focus goes to another control (not
//                                  when the whole window is deactivated), after
//                                  the box's own check.
// A box whose check fails on leaving shows its message through ShowMessage
// (kind Error) and takes the focus back, with its text selected.
#pragma once

#include "platform/Database.h"

#include <QColor>
#include <QDate>
#include <QLineEdit>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

namespace qvrs {

class EntryBox : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QColor backcolor READ backcolor WRITE setBackcolor)

public:
    explicit EntryBox(QWidget *parent = nullptr);

    QColor backcolor() const;
    void setBackcolor(const QColor &color);

signals:
    void keyPressed(int keyAscii, bool *cancel);
    void changed();
    void lostFocus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // A key the handlers let through.
    virtual void takeKey(QKeyEvent *event) { QLineEdit::keyPressEvent(event); }
    // The focus arrives (before the line edit's own handling).
    virtual void entering() {}
    // The focus went to another control: normalise the text and check it.
    // Returns the message to show, or an empty text when all is well; a
    // refusal with an empty message only takes the focus back.
    virtual bool leaving(QString *message)
    {
        Q_UNUSED(message);
        return true;
    }
    // Replaces the text without raising changed() (same value, other layout).
    void showSameValue(const QString &text);
    // Raises changed() only when the text really changes.
    void writeText(const QString &text);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchClosing();
    bool windowClosing() const;

    bool m_quiet = false;
    bool m_checking = false;
    QList<QPointer<QWidget>> m_watched;
};

// A text box that checks what is typed.
class ValidatedTextBox : public EntryBox {
    Q_OBJECT
    Q_PROPERTY(int tipodatos READ tipodatos WRITE setTipodatos)
    Q_PROPERTY(int decimales READ decimales WRITE setDecimales)
    Q_PROPERTY(QString mascara READ mascara WRITE setMascara)
    Q_PROPERTY(int maxlength READ maxlength WRITE setMaxlength)
    Q_PROPERTY(double nromin READ nromin WRITE setNromin)
    Q_PROPERTY(double nromax READ nromax WRITE setNromax)
    Q_PROPERTY(QString mensajeerrmin READ mensajeerrmin WRITE setMensajeerrmin)
    Q_PROPERTY(QString mensajeerrmax READ mensajeerrmax WRITE setMensajeerrmax)
    Q_PROPERTY(bool validar READ validar WRITE setValidar)

public:
    enum TipoDatos { Texto = 1, Entero = 2, Decimal = 3 };

    explicit ValidatedTextBox(QWidget *parent = nullptr);

    // 1 text, 2 whole number, 3 decimal. Default 1.
    int tipodatos() const { return m_tipodatos; }
    void setTipodatos(int tipo);
    // Decimals a decimal box accepts (and shows when there is no mask). Default 2.
    int decimales() const { return m_decimales; }
    void setDecimales(int decimales);
    // Display mask in the usual notation ("#,##0.00": "," groups, "." marks the
    // decimals, "0" a digit always shown, "#" a digit shown when needed). The
    // box shows it in the program's format ("1.234,50"). Its digits before the
    // point also bound how many whole digits can be typed.
    QString mascara() const { return m_mascara; }
    void setMascara(const QString &mascara);
    // At most this many characters can be typed; 0 for no limit. Default 0.
    int maxlength() const { return m_maxlength; }
    void setMaxlength(int length);
    // Range of the value of a number box. Default: from 0, no maximum.
    double nromin() const { return m_nromin; }
    void setNromin(double value);
    double nromax() const { return m_nromax; }
    void setNromax(double value);
    // Messages when leaving the box with a value below or above the range. An
    // empty message gives "El valor de este campo no puede ser menor a " + the
    // minimum (or "mayor a " + the maximum).
    QString mensajeerrmin() const { return m_mensajeerrmin; }
    void setMensajeerrmin(const QString &message) { m_mensajeerrmin = message; }
    QString mensajeerrmax() const { return m_mensajeerrmax; }
    void setMensajeerrmax(const QString &message) { m_mensajeerrmax = message; }
    // Range check on leaving; false turns it off. Default true.
    bool validar() const { return m_validar; }
    void setValidar(bool on) { m_validar = on; }

    // Writes the text. A number box shows a number in its mask when the focus
    // is elsewhere ("1234,5" is shown "1.234,50"); other text is kept as given.
    // (Hides QLineEdit::setText: call it through a ValidatedTextBox pointer.)
    void setText(const QString &text);
    void setNumber(double value);
    void setMoney(const Money &value);
    void clear() { setText(QString()); }

    // The value of a number box; nothing when the text is empty or not a number.
    std::optional<double> numberValue() const;
    std::optional<Money> moneyValue() const;

    // The range check of leaving, on demand: shows the message and answers false
    // when the value is out of range. Empty text and text boxes always pass.
    bool validarRango();

    // The text the box shows for a value it holds (program format, with the mask).
    QString formatted(const QString &text) const;

protected:
    void takeKey(QKeyEvent *event) override;
    void entering() override;
    bool leaving(QString *message) override;

private:
    bool numeric() const { return m_tipodatos == Entero || m_tipodatos == Decimal; }
    bool accepts(const QString &text) const;
    QString rangeMessage() const;  // empty when in range
    void updateValidator();

    int m_tipodatos = Texto;
    int m_decimales = 2;
    QString m_mascara;
    int m_maxlength = 0;
    double m_nromin = 0;
    double m_nromax;
    QString m_mensajeerrmin, m_mensajeerrmax;
    bool m_validar = true;
};

// A date box: the text is a date "dd/mm/yyyy" (with its separator) between
// fechamin and fechamax, or empty. While typing, the separators are put in
// after the day and the month; "1/3/20" is taken as "01/03/2020" (two-digit
// years 00 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999). Leaving the box
// with an impossible date shows "La fecha ingresada es inválida."; with a date
// outside the limits "La fecha debe estar comprendida entre el " + fechamin +
// " y el " + fechamax + ".".
class DateBox : public EntryBox {
    Q_OBJECT
    Q_PROPERTY(QString separador READ separador WRITE setSeparador)
    Q_PROPERTY(QString fechamin READ fechamin WRITE setFechamin)
    Q_PROPERTY(QString fechamax READ fechamax WRITE setFechamax)

public:
    explicit DateBox(QWidget *parent = nullptr);

    QString separador() const { return m_separador; }
    void setSeparador(const QString &separador);
    // Limits as "dd/mm/yyyy" texts. Default "01/01/1900" and "31/12/9999".
    QString fechamin() const { return m_fechamin; }
    void setFechamin(const QString &fecha) { m_fechamin = fecha; }
    QString fechamax() const { return m_fechamax; }
    void setFechamax(const QString &fecha) { m_fechamax = fecha; }

    // Writes the text: a date is shown in full ("1/3/2020" -> "01/03/2020"); the
    // empty text clears the box. (Hides QLineEdit::setText.)
    void setText(const QString &text);
    void setDate(const QDate &date);
    void clear() { setText(QString()); }

    // The entered date; invalid when the box is empty or holds no real date.
    QDate date() const;
    // The year of the entered date, 0 when there is none.
    int year() const;

    // Reads "d/m/yy[yy]" with the given separator; invalid on anything else.
    static QDate parse(const QString &text, const QString &separador);

protected:
    void takeKey(QKeyEvent *event) override;
    bool leaving(QString *message) override;

private:
    QChar sep() const;
    bool accepts(const QString &text) const;
    QString display(const QDate &date) const;

    QString m_separador = QStringLiteral("/");
    QString m_fechamin = QStringLiteral("01/01/1900");
    QString m_fechamax = QStringLiteral("31/12/9999");
};

// A CUIT box: 11 digits ("20123456786"), or with separators "20-12345678-6"
// when conseparador is true (the hyphens are put in while typing). valido()
// tells whether the entered CUIT is well formed and passes the check the
// window placing the box gives it (the program's CUIT rule, ValidarCUIT, or a
// rule of its own); without a check every well-formed CUIT passes.
// Leaving the box with a CUIT that is not valid shows mensajeerr when it is not
// empty, and then takes the focus back; with an empty mensajeerr it says nothing.
class CuitBox : public EntryBox {
    Q_OBJECT
    Q_PROPERTY(bool conseparador READ conseparador WRITE setConseparador)
    Q_PROPERTY(QString mensajeerr READ mensajeerr WRITE setMensajeerr)
    Q_PROPERTY(bool valido READ valido)

public:
    explicit CuitBox(QWidget *parent = nullptr);

    bool conseparador() const { return m_conseparador; }
    void setConseparador(bool on);
    QString mensajeerr() const { return m_mensajeerr; }
    void setMensajeerr(const QString &message) { m_mensajeerr = message; }

    // Whether the entered CUIT is valid (false when empty).
    bool valido() const;
    // The 11 digits of the entered CUIT, without separators.
    QString cuit() const;

    // The check of a well-formed CUIT.
    void setCheck(std::function<bool(const QString &digits)> check) { m_check = std::move(check); }

    void setText(const QString &text);
    void clear() { setText(QString()); }

protected:
    void takeKey(QKeyEvent *event) override;
    bool leaving(QString *message) override;

private:
    bool accepts(const QString &text) const;
    QString display(const QString &digits) const;

    bool m_conseparador = false;
    QString m_mensajeerr;
    std::function<bool(const QString &)> m_check;
};

}  // namespace qvrs
