// Field rules shared by the editors, the import and the completeness check:
// the CUIT check with its allow-list, the customs document number and its check
// letter, the null-to-default helper, and the limits the editors give their
// entry controls.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qvrs {

class Database;

// The verdict of a field rule: valid, or the message (an Error message) that
// says why not. Windows show the message; the command-line front lists it.
struct FieldVerdict {
    QString message;  // empty when valid
    bool valid() const { return message.isEmpty(); }
    explicit operator bool() const { return valid(); }
};

// ---------------------------------------------------------------------------
// Admitted CUITs

// CUITs the tax authority declares valid whatever their check digit. The list
// is compiled into the program (resource :/fieldrules/cuits_admitidos.txt) and
// read the first time it is needed.
const QStringList &CuitsAdmitidos();

// Reads a list in the shipped format: one CUIT of 11 decimal digits per line;
// blank lines and lines beginning with '#' are ignored; surrounding blanks are
// dropped. A malformed or repeated entry makes the whole list unusable: false,
// with the line number and the reason in *error.
bool ParseCuitsAdmitidos(const QByteArray &text, QStringList *out, QString *error = nullptr);

// Replaces the list in use (tests, or a list delivered apart from the program).
void SetCuitsAdmitidos(const QStringList &list);
// Loads the list in use from a file in the shipped format; on failure the list
// in use is left as it was.
bool LoadCuitsAdmitidos(const QString &path, QString *error = nullptr);
// Goes back to the list compiled into the program.
void ResetCuitsAdmitidos();

// ---------------------------------------------------------------------------
// Rules

// A CUIT of 11 characters (blanks around it do not count) that reads as a
// non-zero number and either is on the admitted list or has a weighted digit
// sum (5,4,3,2,7,6,5,4,3,2,1) that is a multiple of 11. Takes text or a number.
bool ValidarCUIT(const QVariant &value);

// Check letter of the first 15 characters of a customs document number, or the
// empty text when the text is not 15 digits and capital letters A-Z.
QString LetraVerificadora(const QString &text);

// Document type codes the operations editor ties to one operation code.
inline const QString kTipoDocumentoPart = QStringLiteral("PART");  // imports only (code 1)
inline const QString kTipoDocumentoDsce = QStringLiteral("DSCE");  // exports only (code 2)

// The customs document number of an operation: "Permiso de Embarque" for an
// export (operation code 2, dated by its "Fecha de Cumplido"), "Número de
// Despacho" otherwise (dated by its "Fecha de Oficialización"). Answers the
// message of the first failing check (an Error message). The office and type
// codes are looked up in ADUANA1 and ADUANA2 of `db`; a store error there is
// thrown (DbError) to the caller. An invalid `fechaOperacion` skips the year
// check (the editor refuses an operation without its date before this).
FieldVerdict ValidarDocumentoAduanero(Database &db, const QString &numero, int codOperacion,
                                      const QDate &fechaOperacion);

// The document's name in the messages for an operation code.
QString NombreDocumentoAduanero(int codOperacion);

// The value, or `defecto` when the value is Null (an empty text is not Null).
template <typename T> T SiNulo(const QVariant &value, const T &defecto)
{
    return value.isNull() ? defecto : value.value<T>();
}
inline QString SiNulo(const QVariant &value, const char *defecto)
{
    return value.isNull() ? QString::fromUtf8(defecto) : value.toString();
}

// ---------------------------------------------------------------------------
// Limits of the editors' entry controls

namespace limites {

// Dates of operations and of contributions.
inline const QString kFechaMin = QStringLiteral("01/01/2009");
inline const QString kFechaMax = QStringLiteral("31/12/2050");
inline const QString kSeparadorFecha = QStringLiteral("/");

inline const QString kMascaraImporte = QStringLiteral("#,###,###,###,##0.00");          // 13 integer digits
inline const QString kMascaraSumaImporte = QStringLiteral("#,###,###,###,###,##0.00");  // sums, read-only
inline const QString kMascaraPrecioUnitario = QStringLiteral("###,###,##0.000000");     // 9 integer digits
inline const QString kMascaraPorcentaje = QStringLiteral("###,###,###,##0.00");
inline constexpr int kLargoImporte = 20;
inline constexpr int kLargoDocumentoAduanero = 16;
inline constexpr int kLargoPartidaArancelaria = 20;
inline constexpr double kPorcentajeMaximo = 100;

}  // namespace limites

}  // namespace qvrs
