// The process-wide session record and the few process facts every window reads:
// the program folder, the database password setting, the ending of the process.
#pragma once

#include "platform/Database.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace qvrs {

struct Session {
    QString cuit;               // exactly as received on the command line
    qint32 taxpayerNumber = 0;  // contribs.ncontrib
    qint16 closingMonth = 0;    // month the fiscal year closes
    bool agencyMode = false;    // PARAMETROS.agencia

    // Key of the selected declaration (with cuit).
    qint32 periodo = 0;
    qint32 mes = 0;
    qint16 secuencia = 0;
    qint16 dj = 0;
    qint16 tipoDj = 1;
    qint16 irregular = 0;

    QString connectSuffix;  // ";PWD=" + password; never shown or logged

    std::unique_ptr<Database> ownDb;          // QVRS.mdb
    std::unique_ptr<Database> referenceDb;    // Kv010000.mdb
    std::unique_ptr<Database> nomenclatorDb;  // pos_aran.mdb
    std::unique_ptr<Database> hostDb;         // ..\verq.mdb

    QString barcodeText;
    qint16 printOption = 0;

    qint32 codSociedad = 0;  // foreign subject being edited
    bool sinMovimientos = false;

    // The user's separators saved when the program's number format was switched on.
    QString savedDecimal, savedThousands, savedCurrencyDecimal, savedCurrencyThousands;
    bool numberFormatSwitched = false;
};

Session &session();
// Closes the databases and clears every field (tests start each case afresh).
void resetSession();

// Version numbers of the program.
int versionMajor();
int versionMinor();
int versionRevision();

// The folder of the executable; QVRS_PROGRAM_DIR overrides it (tests, demo).
QString programFolder();
// programFolder() + "/" + name
QString programFile(const QString &name);
// The host register lies one folder up.
QString hostRegisterPath();

// The database password: QVRS_DB_PASSWORD, else "Password" under [Database]
// in qvrs.ini beside the program. Empty when neither is set.
QString databasePassword();

// Ends the process: thrown up to the top of the program, which exits with the code.
class ProcessEnded : public std::exception {
public:
    explicit ProcessEnded(int code = 0) : m_code(code) {}
    int code() const { return m_code; }
    const char *what() const noexcept override { return "process ended"; }

private:
    int m_code;
};
[[noreturn]] void EndProcess(int code = 0);

// Interval of a window timer; tests shrink every timer by QVRS_TIMER_SCALE or setTimerScale.
int timerInterval(int milliseconds);
void setTimerScale(double scale);

}  // namespace qvrs
