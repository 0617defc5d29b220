// The rules of an operation of a foreign subject: what each type of operation
// requires before it is stored, how the entered fields become the columns of
// Operaciones, and the lookups that translate countries and units between the
// names the user chooses and the codes the table keeps.
//
// The operations editor fills an OperationEntry from its frame, asks
// OperationRules for a verdict (the message and the field to put the focus
// on), and stores the entry through SubjectOperations (SubjectOperations.h).
// The command-line front can do the same without a window.
//
//     OperationLookups lookups(ownDb, &nomenclatorDb);
//     OperationRules rules(ownDb, lookups, DeclarationKey::fromSession());
//     const OperationVerdict v = rules.ValidarOperacion(entry);
//     if (!v.valid())
//         ShowMessage(v.message(), MessageKind::Error);
#pragma once

#include "content/FieldRules.h"
#include "platform/Database.h"
#include "platform/Decimal.h"
#include "store/DeclarationKey.h"
#include "store/Records.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qvrs {

// The two types of operation with frames of their own; every other type is a
// general operation (a date and an amount).
constexpr qint16 kOperacionImportacion = 1;  // imports of goods
constexpr qint16 kOperacionExportacion = 2;  // exports of goods

enum class OperationFrame { Importacion, Exportacion, General };
OperationFrame frameOfOperation(int codOperacion);

// Messages of storing an operation.
inline const QString kMensajeOperacionExistente =
    QStringLiteral("Ha intentado cargar una operación existente con los mismos datos o igual Metodo de Ajuste. "
                   "Cambie los datos e intentelo nuevamente!");

// The fields of one operation as the frame of its type holds them. Countries
// and the unit are given by the names chosen in their lists; an empty name is
// no choice. A field the type does not use is ignored.
struct OperationEntry {
    int codOperacion = 0;  // the type chosen; 0 when none

    QString sujetoEmisor;    // import and general frames
    QString sujetoReceptor;  // export and general frames
    QString domicilio;
    QString pais;      // "País:" (the name)
    QString cuitPais;  // "CUIT Pais:" (the CUIT of that country, as shown)
    // "Fecha de Oficialización:", "Fecha de Cumplido:" or "Fecha de Operación:";
    // invalid when no date is entered.
    QDate fecha;

    QString documento;                  // "Despacho N°:" or "Permiso de Embarque N°:"
    QString partida;                    // "Partida Arancelaria:"
    QString descripcionPartida;         // "Descripción de la Partida Arancelaria:" as shown
    QString paisOrigenDestino;          // "Pais de Origen de los Bienes:" or "País de Destino de los Bienes:"
    QString paisProcedencia;            // "País de Procedencia de los Bienes:"
    QString unidad;                     // "Unidad" (the name)
    std::optional<Money> cantUnidades;  // nothing when the box is empty
    std::optional<Decimal> fobUnitario;
    std::optional<Money> montoFobTotal;  // "FOB Total U$S:" or "Monto de la Operación ($):"

    // Contributions, returns of kind 3 only (import frame).
    QString cuitAce;
    std::optional<Money> valorAporte;
    QDate fechaAporte;
};

// The field a refusal puts the focus on.
enum class OperationField {
    Tipo,
    SujetoEmisor,
    SujetoReceptor,
    Domicilio,
    Pais,
    Fecha,
    PartidaArancelaria,
    Documento,
    PaisOrigenDestino,
    PaisProcedencia,
    Unidad,
    CantUnidades,
    FobUnitario,
    MontoFobTotal,
    CuitAce,
    ValorAporte,
    FechaAporte,
};

// Valid, or the message (an Error message) and the field at fault.
struct OperationVerdict {
    FieldVerdict verdict;
    OperationField field = OperationField::Tipo;

    bool valid() const { return verdict.valid(); }
    explicit operator bool() const { return valid(); }
    QString message() const { return verdict.message; }
};

// An item of a lookup list: its code and the text shown.
struct CodedItem {
    QString codigo;
    QString texto;
    bool operator==(const CodedItem &) const = default;
};

// The lookups of the operations: types, countries and units in the program's
// database (links to the reference database), tariff headings in the
// nomenclator. Store errors are thrown (DbError).
class OperationLookups {
public:
    // `nomenclator` may be null: every heading is then unknown.
    OperationLookups(Database &ownDb, Database *nomenclator) : m_db(ownDb), m_nomenclator(nomenclator) {}

    // The types of operation by description; returns of kind 3 offer imports only.
    std::vector<CodedItem> tiposDeOperacion(int dj);
    // The countries (subjects of kind 0 of cuitextr) by name.
    QStringList paises();
    // The units by description, each with its code.
    std::vector<CodedItem> unidades();

    // The CUIT of a country by its name; empty when there is none.
    QString cuitDePais(const QString &nombre);
    // The name of a country by its CUIT; `soloPaises` keeps to subjects of kind
    // 0. Empty when there is none (or the CUIT is not a number).
    QString paisDeCuit(const QString &cuit, bool soloPaises);
    QString codigoDeUnidad(const QString &nombre);
    QString unidadDeCodigo(const QString &codigo);
    // The description of a tariff heading, looked up exactly as written; nothing
    // when the nomenclator has no such heading (an empty text when it has one
    // without a description).
    std::optional<QString> descripcionPartida(const QString &nroPartida);

    Database &db() { return m_db; }

private:
    Database &m_db;
    Database *m_nomenclator;
};

// What an operation of one declaration requires, and how it is stored.
class OperationRules {
public:
    OperationRules(Database &ownDb, OperationLookups &lookups, const DeclarationKey &key)
        : m_db(ownDb), m_lookups(lookups), m_key(key)
    {
    }

    // The checks of the entry's type, first failure wins. A store error of a
    // lookup is thrown (DbError).
    OperationVerdict ValidarOperacion(const OperationEntry &entry);

    // Writes the columns of the entry's type into `record` (a new record, or
    // the stored one being modified): the others are left as they are. The
    // countries and the unit are translated into their codes.
    void escribir(const OperationEntry &entry, OperationRecord &record);
    // A new record of the declaration and subject: the columns no type writes
    // are Null.
    OperationRecord nuevoRegistro(qint32 codSociedad, qint32 id) const;
    // The entry a stored operation shows (countries and unit by name). The
    // heading's description is not looked up.
    OperationEntry entradaDe(const OperationRecord &record);

    const DeclarationKey &key() const { return m_key; }
    // The last day the date of a general operation may have: the last day of the declaration's month.
    QDate ultimoDiaDelMes() const;

private:
    OperationVerdict validarImportacion(const OperationEntry &e);
    OperationVerdict validarExportacion(const OperationEntry &e);
    OperationVerdict validarGeneral(const OperationEntry &e);
    OperationVerdict validarPartida(const OperationEntry &e);

    Database &m_db;
    OperationLookups &m_lookups;
    DeclarationKey m_key;
};

}  // namespace qvrs
