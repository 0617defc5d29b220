// Rules of the form of linkage of a foreign subject: the list of cases of
// economic linkage, the checks of an entry with the two special cases, saving
// one row per subject and deleting it. The window frmFormasVinculacion only
// gathers fields and shows results.
#pragma once

#include "content/EditorTitles.h"
#include "platform/Database.h"
#include "store/DeclarationKey.h"
#include "store/Records.h"

#include <QString>

#include <optional>
#include <vector>

namespace qvrs {

// Object names of the window's fields, where a refused entry sends the focus.
namespace campos_vinculacion {
inline const QString Supuestos = QStringLiteral("cboSupuestos");
inline const QString Directa = QStringLiteral("optForma(0)");
inline const QString Participacion = QStringLiteral("txtParticipacion");
}  // namespace campos_vinculacion

// Forma: how the taxpayer participates in the subject's capital.
enum class FormaVinculacion : qint16 { Directa = 0, Indirecta = 1, Ambas = 2 };

// A case of SUPUESTOS_VINCULACION as the list shows it.
struct LinkageCase {
    qint16 codigo = 0;  // codigo_supuesto
    QString texto;      // Descripcion + " " + continuacion
};

// The cases in the table's order.
std::vector<LinkageCase> linkageCases(Database &own);

// What the window's fields hold.
struct LinkageEntry {
    int caso = -1;                          // position of the chosen case in the list, -1 for none
    std::optional<qint16> codigo;           // its codigo_supuesto
    std::optional<FormaVinculacion> forma;  // the option set, nothing when none is
    std::optional<double> participacion;    // the percentage; nothing when empty or not a number
};

class LinkageRules {
public:
    // The case with participation: its rows keep the option and the percentage.
    static constexpr qint16 kCasoParticipacion = 1;
    // Position in the list of the case without participation: choosing it
    // clears the option and the percentage.
    static constexpr int kCasoSinParticipacion = 1;

    static inline const QString kSinSupuesto = QStringLiteral("Por favor, seleccione un supuesto de vinculacion!");
    static inline const QString kSinForma =
        QStringLiteral("Por favor, seleccione un tipo de vinculacion! (Directa, Indirecta o Ambas) ");
    static inline const QString kNoNumerico = QStringLiteral("El porcentaje debe ser un dato de tipo numérico");
    static inline const QString kMayorA100 = QStringLiteral("El porcentaje de participación no puede ser mayor a 100");
    static inline const QString kNoCorrecto = QStringLiteral("El porcentaje de participación no es correcto");
    static constexpr double kMaximo = 100;

    LinkageRules(Database &own, const DeclarationKey &key, qint32 codSociedad);

    // "Formas de Vinculación - Artículo N° ..." and its help topic (54, 57, 63).
    static QString windowTitle(int dj);
    static int helpTopic(int dj);

    // The subject's row, nothing when it has none.
    std::optional<LinkageRecord> load();
    // What the window shows of a stored row: the option and the percentage of
    // the case with participation only.
    static bool showsForma(const LinkageRecord &record)
    {
        return record.codVinculacion.value_or(0) == kCasoParticipacion;
    }

    // The checks of Aceptar, the first failure wins. The case without
    // participation is accepted at once, with its option and percentage
    // cleared in *entry. The percentage must lie between 0 and 100.
    static EntryRefusal validate(LinkageEntry *entry);
    // Adds the subject's row or rewrites it (one row per subject): the case's
    // code (0 for none), the option (0 for none) and the percentage (0 for none).
    void save(const LinkageEntry &entry);
    // Deletes the subject's row; false when it had none.
    bool remove();

private:
    Database &m_own;
    DeclarationKey m_key;
    qint32 m_codSociedad;
};

}  // namespace qvrs
