// The process-wide session record: the taxpayer, the key of the selected
// declaration and the open databases.
#pragma once

#include "platform/Database.h"

#include <QString>

#include <memory>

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

}  // namespace qvrs
