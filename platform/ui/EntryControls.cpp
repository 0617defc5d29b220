/*
 * Implements the entry boxes. EntryBox turns keys into keyPressed codes, runs a subclass's
 * entering and leaving hooks on focus changes, and refuses a failed leave by showing the message
 * and putting the focus back from a zero-delay timer. ValidatedTextBox, DateBox and CuitBox each
 * install an Acceptor that calls their accepts() on every edit, and override takeKey, entering and
 * leaving. Program-written text goes through writeText, which raises changed() when the text
 * differs, or showSameValue, which re-lays it out silently. Event filters on the enclosing windows
 * mark a window while it closes, so its boxes skip their checks.
 */
#include "platform/ui/EntryControls.h"

#include "platform/Decimal.h"
#include "platform/Messages.h"
#include "platform/NumberFormat.h"
#include "platform/ui/EditorSupport.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTimer>
#include <QValidator>

#include <limits>

namespace qvrs {

namespace {

// Dynamic property set on a watched window or MDI frame while its Close event is handled;
// windowClosing() looks for it up the parent chain.
const char *const kWindowClosing = "qvrsWindowClosing";

// Lets an edit through when the box accepts the resulting text; QLineEdit
// undoes refused edits, for typing and pasting alike. Text written by the
// program is not checked here.
class Acceptor : public QValidator {
public:
    Acceptor(QObject *parent, std::function<bool(const QString &)> accepts)
        : QValidator(parent), m_accepts(std::move(accepts))
    {
    }
    // Answering Invalid rather than Intermediate makes QLineEdit drop the edit at once; the cursor
    // position argument is not used.
    State validate(QString &input, int &) const override { return m_accepts(input) ? Acceptable : Invalid; }

private:
    std::function<bool(const QString &)> m_accepts;
};

bool isDigit(QChar c)
{
    // Only ASCII '0' to '9' count, so digits of other scripts are refused.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool allDigits(const QString &s)
{
    // The empty string counts as all digits; DateBox and CuitBox rely on this to accept a part not
    // yet typed.
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// A number as typed or shown: the program's decimal comma, its grouping dots
// wherever the user left them.
NumberSyntax typedNumber()
{
    // Built on the program's own syntax, loosened so that a grouped text (as shown) and an
    // ungrouped one (as edited) both read.
    NumberSyntax syntax = NumberSyntax::program();
    syntax.groupsOfThree = false;
    syntax.groupAnywhere = true;
    return syntax;
}

bool readsAsNumber(const QString &text)
{
    return readNumber(text, typedNumber()).has_value();
}

// Puts the thousands separator before every group of three digits counted from the right:
// "1234567" gets one at i=1 (6 left) and at i=4 (3 left), giving three groups. Takes bare digits
// only, with no sign or decimals.
QString groupDigits(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += numfmt::kThousands;
        out += digits[i];
    }
    return out;
}

// What a display mask asks for.
struct Mask {
    bool grouping = false;
    int wholeMax = 0;  // digits before the point; 0 for no limit
    int minWhole = 1;  // digits always shown before the point
    int decimals = 0;
};

// Mask "#,##0.00" on a decimal box gives grouping, wholeMax 4 (three '#' plus one '0'), minWhole 1
// and decimals 2. With no mask only decimal boxes group, and they show decimales digits. A
// whole-number box always gets 0 decimals.
Mask readMask(const QString &mascara, int tipodatos, int decimales)
{
    Mask m;
    if (mascara.isEmpty()) {
        m.grouping = tipodatos == ValidatedTextBox::Decimal;
        m.decimals = tipodatos == ValidatedTextBox::Decimal ? decimales : 0;
        return m;
    }
    // In mask notation '.' marks the decimals and ',' the grouping, whatever the program's own
    // separators are.
    const qsizetype point = mascara.indexOf(u'.');
    const QString whole = point < 0 ? mascara : mascara.left(point);
    const QString frac = point < 0 ? QString() : mascara.mid(point + 1);
    m.grouping = whole.contains(u',');
    m.wholeMax = int(whole.count(u'#') + whole.count(u'0'));
    // A value of zero still shows one digit, so that it is never taken for no value.
    m.minWhole = std::max<int>(1, int(whole.count(u'0')));
    m.decimals = tipodatos == ValidatedTextBox::Decimal ? int(frac.count(u'#') + frac.count(u'0')) : 0;
    return m;
}

QString plainNumber(double v)
{
    // Up to 15 significant digits, ungrouped, with the program's decimal sign; used for the
    // default range messages. Very large limits come out in exponent form.
    return QString::number(v, 'g', 15).replace(u'.', numfmt::kDecimal);
}

}  // namespace

// ---------------------------------------------------------------------------
// EntryBox

EntryBox::EntryBox(QWidget *parent) : QLineEdit(parent)
{
    // textChanged fires both for typing and for program writes; m_quiet silences it only during
    // showSameValue.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_quiet)
            emit changed();
    });
}

QColor EntryBox::backcolor() const
{
    // The Base role is the background of the typing area.
    return palette().color(QPalette::Base);
}

void EntryBox::setBackcolor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

void EntryBox::keyPressEvent(QKeyEvent *event)
{
    int keyAscii = 0;
    switch (event->key()) {
    case Qt::Key_Backspace:
        keyAscii = 8;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        keyAscii = 13;
        break;
    case Qt::Key_Escape:
        keyAscii = 27;
        break;
    case Qt::Key_Delete:
        // Delete gets no code, so handlers never see it and cannot cancel it.
        break;
    default:
        // Keys that produce no text (arrows, function keys) also skip the handlers.
        if (!event->text().isEmpty())
            keyAscii = event->text().at(0).unicode();
    }
    if (keyAscii != 0) {
        bool cancel = false;
        // A handler connected directly runs before the key reaches the box; setting cancel
        // swallows it.
        emit keyPressed(keyAscii, &cancel);
        if (cancel) {
            event->accept();
            return;
        }
    }
    takeKey(event);
}

void EntryBox::watchClosing()
{
    // The window, and the frame of a child window of the main window, tell
    // when they are being closed.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        // Plain widgets are skipped; MDI frames are watched on the way up and the walk stops at
        // the top-level window. m_watched keeps a filter from being installed twice.
        if (!w->isWindow() && !qobject_cast<QMdiSubWindow *>(w))
            continue;
        if (!m_watched.contains(w)) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
        if (w->isWindow())
            break;
    }
}

void EntryBox::focusInEvent(QFocusEvent *event)
{
    watchClosing();
    // Window activation and a closing popup are not a real arrival, and read-only boxes are never
    // normalised.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason && !isReadOnly())
        entering();
    QLineEdit::focusInEvent(event);
}

void EntryBox::focusOutEvent(QFocusEvent *event)
{
    // The line edit ends its own focus handling before the check runs.
    QLineEdit::focusOutEvent(event);
    // Another window coming to the front, or a menu, does not mean the user left the box.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // A button that abandons the edit (Cancelar, Salir) works whatever the
    // box holds, and so does closing the window: the value is thrown away.
    const bool abandoning = EditorSupport::abandonsEdit(QApplication::focusWidget()) || windowClosing();
    // m_checking keeps a focus-out that comes while the check or its message is running from
    // starting a second check.
    if (!m_checking && !abandoning && isVisible() && isEnabled() && !isReadOnly()) {
        m_checking = true;
        QString message;
        if (!leaving(&message)) {
            if (!message.isEmpty())
                ShowMessage(message, MessageKind::Error);
            // Back into the box once the focus change that is under way is over.
            QTimer::singleShot(0, this, [this] {
                // If the box was hidden or disabled meanwhile, the focus is left where it went.
                if (isVisible() && isEnabled()) {
                    setFocus(Qt::OtherFocusReason);
                    selectAll();
                }
            });
        }
        m_checking = false;
    }
    // Raised whether or not the check passed.
    emit lostFocus();
}

// True when any ancestor up to the top-level window carries the closing mark, or when that window
// is already hidden. A box with no parent is never closing.
bool EntryBox::windowClosing() const
{
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (w->property(kWindowClosing).toBool())
            return true;
        if (w->isWindow())
            return !w->isVisible();
    }
    return false;
}

bool EntryBox::eventFilter(QObject *watched, QEvent *event)
{
    // A window being closed: its boxes lose the focus on the way, and no check
    // stops that. A close that is refused leaves the window open and checked again.
    if (event->type() == QEvent::Close) {
        watched->setProperty(kWindowClosing, true);
        // The mark is cleared on the next pass of the event loop, so it covers the focus changes
        // made during the close and no later. The timer is tied to the watched object, so it does
        // not run if that object is destroyed first.
        QTimer::singleShot(0, watched, [watched] { watched->setProperty(kWindowClosing, QVariant()); });
    }
    // The base filter does not stop the event, so the close goes on as usual.
    return QLineEdit::eventFilter(watched, event);
}

void EntryBox::showSameValue(const QString &text)
{
    if (text == QLineEdit::text())
        return;
    m_quiet = true;
    // The base setText is called so that the subclasses' own setText, which reformats, is
    // bypassed.
    QLineEdit::setText(text);
    m_quiet = false;
}

void EntryBox::writeText(const QString &text)
{
    // Writing equal text raises no changed().
    if (text != QLineEdit::text())
        QLineEdit::setText(text);
}

// ---------------------------------------------------------------------------
// ValidatedTextBox

ValidatedTextBox::ValidatedTextBox(QWidget *parent)
    : EntryBox(parent), m_nromax(std::numeric_limits<double>::infinity())
{
    setValidator(new Acceptor(this, [this](const QString &t) { return accepts(t); }));
    // updateValidator only re-lays out the text; a new box is a text box, so nothing happens yet.
    updateValidator();
}

void ValidatedTextBox::setTipodatos(int tipo)
{
    // Any other code (0, 4, ...) falls back to text. Numbers are aligned right.
    m_tipodatos = (tipo == Entero || tipo == Decimal) ? tipo : Texto;
    setAlignment(numeric() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    updateValidator();
}

void ValidatedTextBox::setDecimales(int decimales)
{
    // For example 12 becomes 10 and -1 becomes 0.
    m_decimales = std::clamp(decimales, 0, 10);
    updateValidator();
}

void ValidatedTextBox::setMascara(const QString &mascara)
{
    m_mascara = mascara;
    updateValidator();
}

void ValidatedTextBox::setMaxlength(int length)
{
    // A negative length becomes 0, no limit. Text already in the box is not cut.
    m_maxlength = std::max(0, length);
}

void ValidatedTextBox::setNromin(double value)
{
    // A range change does not re-check the text on show; that happens on leaving or in
    // validarRango().
    m_nromin = value;
}

void ValidatedTextBox::setNromax(double value)
{
    m_nromax = value;
}

void ValidatedTextBox::updateValidator()
{
    // The text on show is re-laid out with the new settings.
    if (numeric() && !hasFocus())
        showSameValue(formatted(QLineEdit::text()));
}

// Judges the whole text an edit would leave. With mask "#,##0.00" "12.345,6" is refused (5 whole
// digits against wholeMax 4), while "1.234,56" passes. Grouping dots may stand anywhere in the
// whole part. A lone "-" passes when the minimum is negative. The decimals allowed come from
// decimales, not from the mask.
bool ValidatedTextBox::accepts(const QString &text) const
{
    // The length counts every character, sign and grouping dots included.
    if (m_maxlength > 0 && text.size() > m_maxlength)
        return false;
    // Empty is always let through so the user can clear the box.
    if (!numeric() || text.isEmpty())
        return true;
    const Mask mask = readMask(m_mascara, m_tipodatos, m_decimales);
    qsizetype i = 0;
    if (text.startsWith(u'-')) {
        if (m_nromin >= 0)
            return false;
        i = 1;
    }
    bool inFrac = false;
    int whole = 0, frac = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isDigit(c))
            ++(inFrac ? frac : whole);
        else if (c == numfmt::kThousands && !inFrac)
            continue;
        else if (c == numfmt::kDecimal && !inFrac && m_tipodatos == Decimal)
            inFrac = true;
        else
            return false;
    }
    if (mask.wholeMax > 0 && whole > mask.wholeMax)
        return false;
    // In a whole-number box the decimal sign is refused above, so frac stays 0.
    return frac <= m_decimales;
}

// "1234,5" under "#,##0.00" is fixed to "1234,50"; the whole part "1234" is grouped and ",50" is
// appended. Text that does not read as a number is returned unchanged.
QString ValidatedTextBox::formatted(const QString &text) const
{
    if (!numeric())
        return text;
    const std::optional<NumberText> n = readNumber(text, typedNumber());
    if (!n)
        return text;
    const Mask mask = readMask(m_mascara, m_tipodatos, m_decimales);
    const QString fixed =
        qvrs::Decimal::fromNumberText(*n).toFixedPadded(mask.decimals, mask.minWhole, numfmt::kDecimal);
    if (!mask.grouping)
        return fixed;
    const qsizetype sign = fixed.startsWith(u'-') ? 1 : 0;
    // With no decimals there is no decimal sign, so everything after the sign is whole digits.
    const qsizetype point = mask.decimals > 0 ? fixed.indexOf(numfmt::kDecimal) : fixed.size();
    return fixed.left(sign) + groupDigits(fixed.mid(sign, point - sign)) + fixed.mid(point);
}

void ValidatedTextBox::setText(const QString &text)
{
    if (!numeric()) {
        writeText(text);
        return;
    }
    QString shown = formatted(text);
    // A focused box shows the ungrouped form, as entering() leaves it.
    if (hasFocus())
        shown.remove(numfmt::kThousands);
    writeText(shown);
}

void ValidatedTextBox::setNumber(double value)
{
    const Mask mask = readMask(m_mascara, m_tipodatos, m_decimales);
    // Enough digits for the mask; the mask's rounding is then done on the text.
    setText(numfmt::formatNumber(value, std::min(15, mask.decimals + 3), false));
}

void ValidatedTextBox::setMoney(const Money &value)
{
    // Written with Money's own decimals, then laid out in the box's mask by setText.
    setText(value.toUserText(Money::kDecimals, false));
}

std::optional<double> ValidatedTextBox::numberValue() const
{
    const std::optional<NumberText> n = readNumber(QLineEdit::text(), typedNumber());
    // Read with the typing syntax, so the grouped text on show and the ungrouped text being edited
    // both give the value.
    return n ? qvrs::Decimal::fromNumberText(*n).toDouble() : std::nullopt;
}

std::optional<Money> ValidatedTextBox::moneyValue() const
{
    // Parsed straight from the text, without passing through a double.
    return Money::parse(QLineEdit::text(), typedNumber(), Money::Excess::Round);
}

QString ValidatedTextBox::rangeMessage() const
{
    if (!m_validar || !numeric())
        return QString();
    const std::optional<double> v = numberValue();
    if (!v)
        return QString();
    // The minimum is tested first. With the default minimum 0, "-5" gives the default message
    // ending in "0".
    if (*v < m_nromin)
        return m_mensajeerrmin.isEmpty()
                   ? QStringLiteral("El valor de este campo no puede ser menor a ") + plainNumber(m_nromin)
                   : m_mensajeerrmin;
    if (*v > m_nromax)
        return m_mensajeerrmax.isEmpty()
                   ? QStringLiteral("El valor de este campo no puede ser mayor a ") + plainNumber(m_nromax)
                   : m_mensajeerrmax;
    return QString();
}

// Only shows the message; unlike leaving it neither reformats the text nor takes the focus back.
bool ValidatedTextBox::validarRango()
{
    const QString message = rangeMessage();
    if (message.isEmpty())
        return true;
    ShowMessage(message, MessageKind::Error);
    return false;
}

void ValidatedTextBox::takeKey(QKeyEvent *event)
{
    // The decimal key of the numeric keypad types the program's decimal comma.
    if (m_tipodatos == Decimal && event->key() == Qt::Key_Period && (event->modifiers() & Qt::KeypadModifier)) {
        // The synthetic event carries the decimal sign as its text, and its acceptance is copied
        // back to the real event.
        QKeyEvent comma(event->type(), Qt::Key_Comma, event->modifiers(), QString(numfmt::kDecimal),
                        event->isAutoRepeat(), event->count());
        QLineEdit::keyPressEvent(&comma);
        event->setAccepted(comma.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ValidatedTextBox::entering()
{
    // While editing a number its grouping dots are left out, as a spreadsheet does.
    if (numeric() && readsAsNumber(QLineEdit::text()))
        showSameValue(QString(QLineEdit::text()).remove(numfmt::kThousands));
}

bool ValidatedTextBox::leaving(QString *message)
{
    if (!numeric())
        return true;
    const QString text = QLineEdit::text();
    if (text.trimmed().isEmpty() || !readsAsNumber(text)) {
        // Nothing that reads as a number ("-", ",") is no value.
        writeText(QString());
        return true;
    }
    // Laid out silently before the range check, e.g. "1234,5" becomes "1.234,50".
    showSameValue(formatted(text));
    *message = rangeMessage();
    return message->isEmpty();
}

// ---------------------------------------------------------------------------
// DateBox

DateBox::DateBox(QWidget *parent) : EntryBox(parent)
{
    setValidator(new Acceptor(this, [this](const QString &t) { return accepts(t); }));
}

QChar DateBox::sep() const
{
    return m_separador.isEmpty() ? QChar(u'/') : m_separador.at(0);
}

void DateBox::setSeparador(const QString &separador)
{
    // The date is read with the old separator first so that it can be shown again with the new
    // one; text that is not a full date keeps its old separators.
    const QDate d = date();
    // Only the first character is kept; empty means "/".
    m_separador = separador.isEmpty() ? QStringLiteral("/") : separador.left(1);
    if (d.isValid())
        showSameValue(display(d));
}

QString DateBox::display(const QDate &date) const
{
    const QString s(sep());
    // Always zero-padded day and month and a four-digit year.
    return date.toString(QStringLiteral("dd") + s + QStringLiteral("MM") + s + QStringLiteral("yyyy"));
}

// "1/3/20" splits into 1, 3, 20; 20 is below 30, so the year is 2020 and the date is 1 March 2020.
// A date like "31/2/2020" or a three-digit year gives an invalid date. Surrounding spaces are
// trimmed; spaces inside are refused.
QDate DateBox::parse(const QString &text, const QString &separador)
{
    const QChar s = separador.isEmpty() ? QChar(u'/') : separador.at(0);
    const QStringList parts = text.trimmed().split(s);
    if (parts.size() != 3)
        return {};
    for (const QString &p : parts)
        if (p.isEmpty() || !allDigits(p))
            return {};
    if (parts[0].size() > 2 || parts[1].size() > 2 || (parts[2].size() != 2 && parts[2].size() != 4))
        return {};
    int year = parts[2].toInt();
    if (parts[2].size() == 2)
        year += year < 30 ? 2000 : 1900;
    const QDate d(year, parts[1].toInt(), parts[0].toInt());
    return d.isValid() ? d : QDate();
}

// Judges partial text while typing: at most three parts of 2, 2 and 4 digits, and only the last
// may be empty, so "12/" passes but "12//" does not. Ten characters is the full "dd/mm/yyyy".
bool DateBox::accepts(const QString &text) const
{
    if (text.size() > 10)
        return false;
    const QStringList parts = text.split(sep());
    if (parts.size() > 3)
        return false;
    static constexpr int kWidths[3] = {2, 2, 4};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!allDigits(parts[i]) || parts[i].size() > kWidths[i])
            return false;
        if (parts[i].isEmpty() && i + 1 < parts.size())
            return false;
    }
    return true;
}

void DateBox::setText(const QString &text)
{
    const QDate d = parse(text, m_separador);
    // Text that is not a date is written as given; a date written with another separator than the
    // box's is not recognised.
    writeText(d.isValid() ? display(d) : text);
}

void DateBox::setDate(const QDate &date)
{
    // An invalid date clears the box.
    writeText(date.isValid() ? display(date) : QString());
}

QDate DateBox::date() const
{
    return parse(QLineEdit::text(), m_separador);
}

int DateBox::year() const
{
    const QDate d = date();
    return d.isValid() ? d.year() : 0;
}

void DateBox::takeKey(QKeyEvent *event)
{
    const QString typed = event->text();
    // "-" and "." are taken for the separator, as a spreadsheet takes them.
    if (typed == QStringLiteral("-") || typed == QStringLiteral(".")) {
        // A key of code 0 carrying the separator text, so the validator judges it like a typed
        // separator.
        QKeyEvent asSep(event->type(), 0, event->modifiers(), QString(sep()), event->isAutoRepeat(), event->count());
        QLineEdit::keyPressEvent(&asSep);
        event->setAccepted(asSep.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
    // Only when typing at the end: "1" then "2" gives "12", one part of two digits, so "12/"
    // follows; "12/03" becomes "12/03/". The year part never gets one, since there are then three
    // parts.
    if (typed.size() == 1 && isDigit(typed[0]) && cursorPosition() == QLineEdit::text().size()) {
        // After the day and after the month comes the separator.
        const QStringList parts = QLineEdit::text().split(sep());
        if (parts.size() < 3 && parts.back().size() == 2)
            insert(QString(sep()));
    }
}

bool DateBox::leaving(QString *message)
{
    const QString text = QLineEdit::text();
    if (text.trimmed().isEmpty()) {
        // Only spaces count as no date and are cleared.
        writeText(QString());
        return true;
    }
    const QDate d = date();
    if (!d.isValid()) {
        *message = QStringLiteral("La fecha ingresada es inválida.");
        return false;
    }
    showSameValue(display(d));
    // A limit is read with the box's separator, then with "/", so the default limits still work
    // under another separator. A limit that reads as neither sets no bound on its side.
    auto limit = [this](const QString &t) {
        const QDate l = parse(t, m_separador);
        return l.isValid() ? l : parse(t, QStringLiteral("/"));
    };
    const QDate min = limit(m_fechamin), max = limit(m_fechamax);
    if ((min.isValid() && d < min) || (max.isValid() && d > max)) {
        *message = QStringLiteral("La fecha debe estar comprendida entre el ") + m_fechamin + QStringLiteral(" y el ")
                   + m_fechamax + QStringLiteral(".");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CuitBox

namespace {
const QRegularExpression &dashedCuit()
{
    // The full dashed form: 2 digits, 8 digits, 1 digit.
    static const QRegularExpression re(QStringLiteral("^\\d{2}-\\d{8}-\\d$"));
    return re;
}
const QRegularExpression &dashedPrefix()
{
    // Any prefix of the dashed form, such as "20-", "20-1234" or "20-12345678-".
    static const QRegularExpression re(QStringLiteral("^\\d{0,2}(-\\d{0,8}(-\\d?)?)?$"));
    return re;
}
}  // namespace

CuitBox::CuitBox(QWidget *parent) : EntryBox(parent)
{
    setValidator(new Acceptor(this, [this](const QString &t) { return accepts(t); }));
}

void CuitBox::setConseparador(bool on)
{
    m_conseparador = on;
    const QString digits = cuit();
    // Shown again only when exactly 11 digits remain after the hyphens are removed.
    if (digits.size() == 11)
        showSameValue(display(digits));
}

QString CuitBox::display(const QString &digits) const
{
    if (!m_conseparador || digits.size() != 11)
        return digits;
    // "20123456786" becomes "20-12345678-6".
    return digits.left(2) + u'-' + digits.mid(2, 8) + u'-' + digits.right(1);
}

bool CuitBox::accepts(const QString &text) const
{
    // Up to 11 bare digits are always accepted; hyphens only when conseparador is on.
    if (allDigits(text))
        return text.size() <= 11;
    return m_conseparador && dashedPrefix().match(text).hasMatch();
}

QString CuitBox::cuit() const
{
    // Every hyphen is removed; their number and places are not checked.
    return QString(QLineEdit::text()).remove(u'-').trimmed();
}

bool CuitBox::valido() const
{
    const QString text = QLineEdit::text().trimmed();
    if (text.isEmpty())
        return false;
    // Well formed means 11 bare digits in either mode, or the dashed form only when conseparador
    // is on; the window's check then judges the digits.
    if (!(allDigits(text) && text.size() == 11) && !(m_conseparador && dashedCuit().match(text).hasMatch()))
        return false;
    return !m_check || m_check(cuit());
}

void CuitBox::setText(const QString &text)
{
    const QString t = text.trimmed();
    if (allDigits(t) && t.size() == 11)
        writeText(display(t));
    else if (!m_conseparador && dashedCuit().match(t).hasMatch())
        writeText(QString(t).remove(u'-'));
    else
        writeText(text);
}

void CuitBox::takeKey(QKeyEvent *event)
{
    const QString typed = event->text();
    QLineEdit::keyPressEvent(event);
    if (m_conseparador && typed.size() == 1 && isDigit(typed[0]) && cursorPosition() == QLineEdit::text().size()) {
        const qsizetype n = QLineEdit::text().size();
        // Length 2 is the first part, and 11 is "20-12345678"; each gets its hyphen.
        if (n == 2 || n == 11)
            insert(QStringLiteral("-"));
    }
}

bool CuitBox::leaving(QString *message)
{
    const QString text = QLineEdit::text().trimmed();
    if (text.isEmpty())
        return true;
    if (allDigits(text) && text.size() == 11)
        showSameValue(display(text));
    // With an empty mensajeerr a CUIT that is not valid still passes, and the focus is not taken
    // back.
    if (valido() || m_mensajeerr.isEmpty())
        return true;
    *message = m_mensajeerr;
    return false;
}

}  // namespace qvrs
