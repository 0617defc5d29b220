/*
 * Switches the process-wide default QLocale to Spanish (Argentina) after keeping the system
 * locale's separators in the session, and switches back only when every kept separator is "." or
 * ","; numberFormatSwitched tells which state holds.
 */
#include "app/NumberFormatSwitch.h"

#include "store/Session.h"

#include <QLocale>

namespace qvrs {

void SwitchNumberFormat()
{
    Session &s = session();
    const QLocale user = QLocale::system();
    s.savedDecimal = user.decimalPoint();
    s.savedThousands = user.groupSeparator();
    // Currency uses the same separators in the user's locale here.
    s.savedCurrencyDecimal = user.decimalPoint();
    s.savedCurrencyThousands = user.groupSeparator();
    QLocale program(QLocale::Spanish, QLocale::Argentina);
    program.setNumberOptions(QLocale::DefaultNumberOptions);
    QLocale::setDefault(program);
    s.numberFormatSwitched = true;
}

void RestoreNumberFormat()
{
    Session &s = session();
    // Any other kept separator leaves the program's locale in place.
    auto known = [](const QString &sep) { return sep == QLatin1String(".") || sep == QLatin1String(","); };
    if (!known(s.savedDecimal) || !known(s.savedThousands) || !known(s.savedCurrencyDecimal)
        || !known(s.savedCurrencyThousands))
        return;
    QLocale::setDefault(QLocale::system());
    s.numberFormatSwitched = false;
}

}  // namespace qvrs
