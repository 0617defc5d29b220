// The operations of one foreign subject within a declaration: what the
// operations editor lists, sums, adds, modifies and deletes, without a window.
//
//     SubjectOperations ops(ownDb, nomenclatorDb, DeclarationKey::fromSession(), session().codSociedad);
//     model.setQuery(&ownDb, ops.listFrom(), ops.listParams(), SubjectOperations::listKeyColumns(),
//                    SubjectOperations::listSelect());
//     if (const OperationVerdict v = ops.validar(entry); v.valid())
//         id = ops.agregar(entry);
//
// The list is read lazily by the grid (platform/QueryModel.h); the sums are
// computed by the database, exactly (Money), never by a loop over rows.
#pragma once

#include "content/OperationRules.h"
#include "store/Tables.h"

#include <optional>

namespace qvrs {

// The engine's number for an operation that is no longer there to modify.
namespace DbErrOperaciones {
constexpr int NoCurrentRecord = 3021;
}

// The sums of the three frames, exact.
struct FrameSums {
    Money importacion;  // type 1
    Money exportacion;  // type 2
    Money general;      // every other type
    Money of(OperationFrame frame) const
    {
        return frame == OperationFrame::Importacion   ? importacion
               : frame == OperationFrame::Exportacion ? exportacion
                                                      : general;
    }
    bool operator==(const FrameSums &) const = default;
};

class SubjectOperations {
public:
    SubjectOperations(Database &ownDb, Database *nomenclator, const DeclarationKey &key, qint32 codSociedad);
    SubjectOperations(const SubjectOperations &) = delete;
    SubjectOperations &operator=(const SubjectOperations &) = delete;

    // The list: the subject's operations with their type's description. Its
    // rows carry the columns below; an operation whose type is not in the
    // table of types is listed too, with an empty description. The count of
    // the list reads no table but Operaciones.
    static inline const QString kColumnaSociedad = QStringLiteral("COD_sociedad");
    static inline const QString kColumnaId = QStringLiteral("ID");
    static inline const QString kColumnaCodigo = QStringLiteral("cod_operacion");
    static inline const QString kColumnaDescripcion = QStringLiteral("Operacion");
    static QString listSelect();
    static QString listFrom();
    static Params listParams(const DeclarationKey &key, qint32 codSociedad);
    Params listParams() const { return listParams(m_key, m_codSociedad); }
    // The key of the list's rows, in order: COD_sociedad, ID.
    static QStringList listKeyColumns();

    qint64 count();
    std::optional<OperationRecord> find(qint32 id);

    // The frame's sum of Monto_FOB_Total over the subject's operations of the
    // declaration: imports, exports, or every other type. 0 without operations.
    Money suma(OperationFrame frame);
    // The three sums at once, in one pass over the subject's operations (what
    // the editor shows: a sum by itself costs as much as all three).
    FrameSums sumas();

    OperationVerdict validar(const OperationEntry &entry) { return m_rules.ValidarOperacion(entry); }
    // Stores a new operation numbered after every operation of the taxpayer's
    // year and sequence; returns its ID. The number and the row are taken in one
    // transaction. A store error is thrown (DbError; DbErr::DuplicateKey when the
    // key exists already).
    qint32 agregar(const OperationEntry &entry);
    // Rewrites the columns of the entry's type of an operation, keeping its ID.
    // Throws DbError NoCurrentRecord when the operation is not there.
    void modificar(qint32 id, const OperationEntry &entry);
    // Deletes one operation; false when it was not there.
    bool eliminar(qint32 id);
    // Deletes every operation of the subject in the declaration (one
    // transaction); returns how many.
    int eliminarTodas();

    OperationLookups &lookups() { return m_lookups; }
    OperationRules &rules() { return m_rules; }
    const DeclarationKey &key() const { return m_key; }
    qint32 codSociedad() const { return m_codSociedad; }

private:
    Database &m_db;
    DeclarationKey m_key;
    qint32 m_codSociedad;
    OperationLookups m_lookups;
    OperationRules m_rules;
};

}  // namespace qvrs
