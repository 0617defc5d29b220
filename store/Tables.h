// Data access to the five data tables of the program's database, one class per
// table, over typed records (store/Records.h).
//
// The rows of one declaration are reached by its DeclarationKey; TIPO_DJ is
// always compared with 1, as in every criteria of the program. Lists come in
// primary-key order. Every write runs inside a Transaction (a savepoint when
// the caller already holds one): a failure leaves nothing half done. The
// SQL is built from the column table of store/Schema.h.
#pragma once

#include "platform/Database.h"
#include "store/DeclarationKey.h"
#include "store/Records.h"

#include <QString>

#include <optional>
#include <vector>

namespace qvrs {

// Steps through typed records without keeping them.
//
//     for (const OperationRecord &op : OperationsTable(db).list(key))
//         ...
//
// A record stays valid until the next step. The cursor holds its statement's
// read until it is destroyed or reaches the end.
template <class Record> class RecordCursor {
public:
    using Reader = void (*)(const Cursor &, Record &);
    RecordCursor(Cursor cursor, Reader reader) : m_cursor(std::move(cursor)), m_read(reader) {}

    // Moves to the next record; false at the end.
    bool next()
    {
        if (!m_cursor.next())
            return false;
        m_read(m_cursor, m_current);
        return true;
    }
    const Record &record() const { return m_current; }
    Record &record() { return m_current; }
    // The records not read yet.
    std::vector<Record> all()
    {
        std::vector<Record> out;
        while (next())
            out.push_back(m_current);
        return out;
    }

    class iterator {
    public:
        explicit iterator(RecordCursor *c) : m_c(c) { advance(); }
        const Record &operator*() const { return m_c->m_current; }
        const Record *operator->() const { return &m_c->m_current; }
        iterator &operator++()
        {
            advance();
            return *this;
        }
        bool operator==(const iterator &o) const { return m_c == o.m_c; }
        bool operator!=(const iterator &o) const { return m_c != o.m_c; }

    private:
        void advance()
        {
            if (m_c && !m_c->next())
                m_c = nullptr;
        }
        RecordCursor *m_c;
    };
    iterator begin() { return iterator(this); }
    iterator end() { return iterator(nullptr); }

private:
    Cursor m_cursor;
    Reader m_read;
    Record m_current;
};

// A prepared insert reused for many records: the bulk path of the import. It
// opens no transaction of its own: the caller holds one (and may commit in
// batches), so that a failure leaves what the caller decides.
template <class Record> class RecordInserter {
public:
    using Writer = Params (*)(const Record &);
    RecordInserter(Statement insert, Writer writer) : m_insert(std::move(insert)), m_write(writer) {}
    void insert(const Record &record) { m_insert.execute(m_write(record)); }

private:
    Statement m_insert;
    Writer m_write;
};

// The key of the criteria of a declaration made by DeclarationCriteria (the
// text GCadena gives). Throws DbError for criteria of another form.
DeclarationKey declarationKeyOf(const Criteria &criteria);

// Copies the rows of one data table of a declaration under another key: the
// seven key columns take the destination's values, every other column is
// copied unchanged. One statement. Returns the rows copied.
int copyDeclarationRows(Database &db, const QString &table, const DeclarationKey &from, const DeclarationKey &to);

// DDJJ.
class DeclarationsTable {
public:
    explicit DeclarationsTable(Database &db) : m_db(db) {}

    // The declarations of a taxpayer, of every kind, in the order they were created.
    std::vector<DeclarationRecord> ofTaxpayer(const QString &cuit);
    // The declarations of one kind, by year, month and sequence (then type and irregular flag).
    std::vector<DeclarationRecord> ofKind(const QString &cuit, int dj);
    bool kindHasDeclarations(const QString &cuit, int dj);
    std::optional<DeclarationRecord> find(const DeclarationKey &key);
    bool exists(const DeclarationKey &key);
    // A declaration of the taxpayer, year, month, sequence, type and kind
    // exists, whatever its irregular flag (the copy's existence test).
    bool existsIgnoringIrregular(const DeclarationKey &key);
    // ACTIVIDAD of the taxpayer's declaration of `year` whose sequence is
    // `sequence` - 1, any month and kind (the first by month, kind, type and
    // irregular flag); nothing when there is none.
    std::optional<double> previousSequenceActivity(const QString &cuit, qint32 year, int sequence);

    void insert(const DeclarationRecord &record);
    // Rewrites the row of the record's key; false when there is none.
    bool update(const DeclarationRecord &record);
    // Deletes the declaration with its rows of SOCIEDADES_EXTRANJERAS,
    // CUESTIONARIO, FORMAS_VINCULACION and Operaciones, in one transaction.
    void remove(const DeclarationKey &key);

private:
    Database &m_db;
};

// CUESTIONARIO: at most one row per declaration.
class QuestionnaireTable {
public:
    explicit QuestionnaireTable(Database &db) : m_db(db) {}

    std::optional<QuestionnaireRecord> find(const DeclarationKey &key);
    bool exists(const DeclarationKey &key);
    void insert(const QuestionnaireRecord &record);
    bool update(const QuestionnaireRecord &record);
    // Deletes the declaration's questionnaire; false when there was none.
    bool remove(const DeclarationKey &key);

private:
    Database &m_db;
};

// SOCIEDADES_EXTRANJERAS.
class SubjectsTable {
public:
    explicit SubjectsTable(Database &db) : m_db(db) {}

    // The subjects of a declaration by CODSOCIEDAD.
    RecordCursor<SubjectRecord> list(const DeclarationKey &key);
    std::vector<SubjectRecord> all(const DeclarationKey &key);
    std::optional<SubjectRecord> find(const DeclarationKey &key, qint32 codSociedad);
    qint64 count(const DeclarationKey &key);
    // Subjects of the declaration with this country CUIT (the import's duplicate test).
    qint64 countWithCuit(const DeclarationKey &key, double cuitExt);
    // A subject of the declaration has this country CUIT and this name; names
    // compare without regard to letter case, Spanish letters included (the
    // editor's duplicate test).
    bool existsWithCuitAndName(const DeclarationKey &key, double cuitExt, const QString &denominacion);

    // Number of a subject added in the editor: 1 + the greatest CODSOCIEDAD of the declaration.
    qint32 nextNumber(const DeclarationKey &key);
    // Number of an imported subject: 1 + the greatest CODSOCIEDAD of the
    // taxpayer's declarations of the same year, sequence, kind and TIPO_DJ
    // (key.tipoDj), whatever the month and the irregular flag.
    qint32 nextImportNumber(const DeclarationKey &key);

    void insert(const SubjectRecord &record);
    bool update(const SubjectRecord &record);
    // Deletes the subject with its forms of linkage and its operations, in one transaction.
    void remove(const DeclarationKey &key, qint32 codSociedad);
    // Deletes every subject of the declaration with all forms of linkage and
    // operations of the declaration, in one transaction.
    void removeAll(const DeclarationKey &key);

    // A prepared insert for many subjects, inside a transaction the caller holds.
    RecordInserter<SubjectRecord> inserter();

private:
    Database &m_db;
};

// FORMAS_VINCULACION: at most one row per subject and declaration.
class LinkagesTable {
public:
    explicit LinkagesTable(Database &db) : m_db(db) {}

    // The forms of linkage of a declaration by subject.
    RecordCursor<LinkageRecord> list(const DeclarationKey &key);
    std::vector<LinkageRecord> all(const DeclarationKey &key);  // by subject
    qint64 count(const DeclarationKey &key);
    std::optional<LinkageRecord> find(const DeclarationKey &key, qint32 codSociedad);
    qint64 countOfSubject(const DeclarationKey &key, qint32 codSociedad);
    void insert(const LinkageRecord &record);
    bool update(const LinkageRecord &record);
    // Updates the subject's row, or adds it when there is none.
    void save(const LinkageRecord &record);
    bool remove(const DeclarationKey &key, qint32 codSociedad);

private:
    Database &m_db;
};

// Operaciones.
class OperationsTable {
public:
    explicit OperationsTable(Database &db) : m_db(db) {}

    // The operations of a declaration, by subject and ID.
    RecordCursor<OperationRecord> list(const DeclarationKey &key);
    // The operations of one subject of a declaration, by ID.
    RecordCursor<OperationRecord> listOfSubject(const DeclarationKey &key, qint32 codSociedad);
    std::optional<OperationRecord> find(const DeclarationKey &key, qint32 codSociedad, qint32 id);
    qint64 count(const DeclarationKey &key);
    qint64 countOfSubject(const DeclarationKey &key, qint32 codSociedad);

    // Number of an operation added in the editor: 1 + the greatest ID of the
    // taxpayer's operations of the same year and sequence (any month, kind,
    // type, irregular flag and subject).
    qint32 nextNumber(const DeclarationKey &key);
    // Number of an imported operation: 1 + the greatest ID of the subject's
    // operations within the declaration.
    qint32 nextImportNumber(const DeclarationKey &key, qint32 codSociedad);

    // Exact sums of Monto_FOB_Total, computed by the database; 0 without operations.
    Money totalFob(const DeclarationKey &key);
    // Operations whose COD_OPERACION is neither 1 nor 2.
    Money totalFobOthers(const DeclarationKey &key);
    Money totalOfCode(const DeclarationKey &key, qint16 codOperacion);
    Money totalOfSubjectAndCode(const DeclarationKey &key, qint32 codSociedad, qint16 codOperacion);
    Money totalOfSubjectOthers(const DeclarationKey &key, qint32 codSociedad);

    void insert(const OperationRecord &record);
    bool update(const OperationRecord &record);
    bool remove(const DeclarationKey &key, qint32 codSociedad, qint32 id);
    // Deletes the operations of one subject of the declaration; returns how many.
    int removeOfSubject(const DeclarationKey &key, qint32 codSociedad);

    // A prepared insert for many operations, inside a transaction the caller holds.
    RecordInserter<OperationRecord> inserter();

private:
    Database &m_db;
};

// A DDJJ record as a Row with the table's columns (the register's grid).
Row declarationRow(const DeclarationRecord &record, const QStringList &extraNames = {},
                   const QVariantList &extraValues = {});

}  // namespace qvrs
