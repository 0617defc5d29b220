// Rules of the foreign subjects of a declaration: the country CUIT looked up by
// residence and kind of subject, the checks of an entry, numbering and saving,
// the deletions with everything that hangs from a subject, the subject tree,
// and the scratch table of the printed list. The window
// frm_Datos_Sujeto_Ext_F969 only gathers fields and shows results; the
// command-line front applies the same checks.
#pragma once

#include "content/EditorTitles.h"
#include "platform/Database.h"
#include "store/DeclarationKey.h"
#include "store/Records.h"

#include <QString>

#include <optional>
#include <vector>

namespace qvrs {

// Object names of the editor's fields, where a refused entry sends the focus.
namespace campos_sujeto {
inline const QString Residencia = QStringLiteral("cboResidencia");
inline const QString CuitPais = QStringLiteral("txtCuitPais");
inline const QString Caracter = QStringLiteral("cboCaracter");
inline const QString ParaisoFiscal = QStringLiteral("chkParaisoFiscal");
inline const QString Nacionalidad = QStringLiteral("cboNacionalidad");
inline const QString Identificacion = QStringLiteral("txtIdentificacion");
inline const QString Denominacion = QStringLiteral("txtDenominacion");
inline const QString Domicilio = QStringLiteral("txtDomicilio");
inline const QString PaisDomicilio = QStringLiteral("cboPaisDomicilio");
}  // namespace campos_sujeto

// What the fields of the editor hold.
struct SubjectEntry {
    QString cuitPais;                     // "CUIT del País": 11 digits (blanks around them do not count)
    QString identificacion;               // "N° Identificación Tributaria (NIF)"
    QString denominacion;                 // "Denominación del Sujeto"
    QString domicilio;                    // "Calle, Nro.; Localidad"
    std::optional<qint16> nacionalidad;   // code of paisesext; nothing when none is chosen
    std::optional<qint16> caracter;       // code of caracter_del_sujeto_del_exterior
    std::optional<qint16> domicilioPais;  // code of paisesext of the address
    bool paraisosFiscales = false;        // "País No Cooperador a los Fines de la Tansparencia Fiscal"
};

// A node of the subject tree: its key, its text and the key of its picture.
struct SubjectTreeNode {
    QString key;
    QString text;
    QString picture;
    bool operator==(const SubjectTreeNode &) const = default;
};

// The nodes of the subject tree, the root "DIO" first, for a declaration of
// kind `dj` and a subject with this independence flag that has (or has not)
// a form of linkage and operations.
std::vector<SubjectTreeNode> SubjectTree(int dj, bool independiente, bool hasLinkage, bool hasOperations);

// The country CUIT as the editor shows it: its 11 digits (empty for Null).
QString cuitExtText(const std::optional<double> &cuitExt);

class ForeignSubjects {
public:
    // `reference` is the reference database (SUPA_CUIT_PAISES); without one
    // the lookups find nothing.
    ForeignSubjects(Database &own, Database *reference, const DeclarationKey &key);

    // "Datos del Sujeto del Exterior - Artículo N° ..." and its help topic (52, 56, 61).
    static QString windowTitle(int dj);
    static int helpTopic(int dj);
    // The fiscal-haven box is not shown for declarations of kind 1.
    static bool showsParaisoFiscal(int dj) { return dj != 1; }

    // The independence flag written with a subject: true for kind 1, false for
    // kind 2, and for kind 3 (where nothing reads it) the flag the editor holds.
    static bool independenceFor(int dj, bool held);
    // The flag the editor holds between openings: taken from the subject shown
    // last, or from the kind of the last declaration of kind 1 or 2 opened;
    // false before either.
    static bool heldIndependence();
    static void holdIndependence(bool independiente);

    // CUIT (11 digits) of the country `residencia` for the kind of subject, from
    // SUPA_CUIT_PAISES; empty when there is none.
    QString countryCuit(const QString &residencia, std::optional<qint16> caracter);
    // The country (SUPA_CUIT_PAISES.descripcion) of a country CUIT; empty when none.
    QString countryOfCuit(const QString &cuit);
    // The text is one of the country CUITs of SUPA_CUIT_PAISES.
    bool isCountryCuit(const QString &cuit);
    // The check of the "CUIT del País": 11 digits that are a country CUIT of
    // SUPA_CUIT_PAISES (some of which fail the check digit) or pass ValidarCUIT.
    bool cuitPaisValido(const QString &cuit);

    // The checks of Aceptar, the first failure wins. `codSociedad` is the
    // subject being modified (when `modifying`). Store errors are thrown (DbError).
    EntryRefusal validate(const SubjectEntry &entry, bool modifying, qint32 codSociedad);
    // Another subject of the declaration has this country CUIT and this name
    // (letter case aside, Spanish letters included); `except` is not counted.
    bool isDuplicate(const QString &cuit, const QString &denominacion, std::optional<qint32> except = std::nullopt);

    // Stores the entry: modifying, the row of `codSociedad` is rewritten (its
    // key stays); adding (or when that row is gone), a row is added with the
    // number 1 + the greatest CODSOCIEDAD of the declaration. One transaction.
    // Returns the subject's number.
    qint32 save(const SubjectEntry &entry, bool modifying, qint32 codSociedad, bool independiente);
    // Deletes the subject with its form of linkage and its operations, in one
    // transaction: a failure leaves everything as it was.
    void remove(qint32 codSociedad);
    // Deletes every subject of the declaration with every form of linkage and
    // operation of the declaration, in one transaction.
    void removeAll();

    std::optional<SubjectRecord> find(qint32 codSociedad);
    qint64 count();
    bool hasLinkage(qint32 codSociedad);
    bool hasOperations(qint32 codSociedad);

    // The list "Seleccionar": "FROM SOCIEDADES_EXTRANJERAS WHERE <criteria>",
    // with the select list that adds `sec` (the number with six digits).
    Criteria listFilter() const;
    static QString listFrom(const Criteria &filter);
    static QString listSelect();

    const DeclarationKey &key() const { return m_key; }

private:
    Database &m_own;
    Database *m_reference;
    DeclarationKey m_key;
};

// The scratch table TMP of the program's database that the printed list of
// subjects (djsoart8.rpt) reads: made and filled when the object is made,
// dropped when it goes, whatever happened in between. Every subject of the
// declaration is listed; a nationality or kind of subject without its
// description leaves that description empty.
class SubjectListing {
public:
    static inline const QString kTable = QStringLiteral("TMP");

    // Drops an earlier TMP, creates it and fills it, in one transaction.
    // Throws DbError (with nothing left behind).
    SubjectListing(Database &own, const DeclarationKey &key);
    ~SubjectListing();
    SubjectListing(const SubjectListing &) = delete;
    SubjectListing &operator=(const SubjectListing &) = delete;

    int rowCount() const { return m_rows; }
    // Drops TMP when it exists. Throws DbError.
    static void dropTable(Database &own);

private:
    Database &m_own;
    int m_rows = 0;
};

}  // namespace qvrs
