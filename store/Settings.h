// Settings kept in single-row tables of the reference database, reached
// through the links of the program's database (MSCONFIG, SELECCION_DJ,
// PARAMETROS), and the names of the sequences read from the reference
// database itself (secuencias).
#pragma once

#include "platform/Database.h"

#include <QString>

#include <optional>

namespace qvrs {

// MSCONFIG: the welcome message.
struct WelcomeRecord {
    std::optional<QString> nombreAplicativo;  // NombreAplicativo
    std::optional<QString> mensaje;           // Mensaje
    std::optional<bool> activo;               // Activo: show the welcome window at start
};

class SettingsTables {
public:
    // The program's database (the links reach the reference database).
    explicit SettingsTables(Database &own) : m_db(own) {}

    // The first row of MSCONFIG; nothing when the table is empty.
    std::optional<WelcomeRecord> welcome();
    // Stores Activo in the first row; false when there is no row (nothing changes).
    bool setWelcomeActive(bool active);

    // Whether SELECCION_DJ has a row, and its Mostrar (Null when not set).
    struct Selector {
        std::optional<bool> mostrar;
    };
    std::optional<Selector> selector();
    // Stores Mostrar in the first row; false when there is no row (nothing changes).
    bool setShowSelector(bool show);

    // PARAMETROS.agencia of the first row; nothing when there is no row or it is Null.
    std::optional<bool> agencyMode();

private:
    Database &m_db;
};

// Codigo of the first row of `secuencias` (reference database) whose DESCRIP
// equals the text; 0 when there is none.
int sequenceCodeOf(Database &reference, const QString &sequenceText);

}  // namespace qvrs
