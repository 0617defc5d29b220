/*
 * Builds SQL from the column definitions of the five data tables (DDJJ, CUESTIONARIO,
 * SOCIEDADES_EXTRANJERAS, FORMAS_VINCULACION and Operaciones) and maps their rows to and from the
 * record types. Every table starts with the seven declaration key columns. Reads go through
 * per-table readers that take columns by position, so they depend on the schema's column order.
 * Writes go through value builders that list fields in that same order. The table classes hold a
 * database reference (m_db) and run each change inside a Transaction that is committed only after
 * the statements return. Deleting a declaration or a subject also deletes its dependent rows in
 * the other tables.
 */
#include "store/Tables.h"

#include "store/Schema.h"

namespace qvrs {

namespace {

// ---------------------------------------------------------------- SQL from the column table

QString quoted(const QString &name)
{
    // Wraps a table or column name in double quotes; every statement built here quotes its names
    // this way.
    return u'"' + name + u'"';
}

QString joinedColumns(const QStringList &names)
{
    QStringList q;
    for (const QString &n : names)
        q << quoted(n);
    return q.join(QStringLiteral(", "));
}

// One placeholder per column, comma separated: n = 3 gives "?, ?, ?", and n = 0 gives an empty
// string.
QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

// "select <every column in schema order> from <table> where <criteria of the declaration>"
QString selectOf(const TableDef &t, const Criteria &c)
{
    // Only the criteria text goes into the SQL. Its values stay in c.values, and the caller must
    // pass them to the cursor in the order of the ? marks.
    return QStringLiteral("select %1 from %2 where %3").arg(joinedColumns(t.columnNames()), quoted(t.name), c.text);
}

QString insertOf(const TableDef &t)
{
    // Lists every column in schema order with one ? each. For a table with columns CUIT, PERIODO
    // and X this gives: insert into "T" ("CUIT", "PERIODO", "X") values (?, ?, ?). The values must
    // be built in that same order.
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(quoted(t.name), joinedColumns(t.columnNames()), marks(qsizetype(t.columns.size())));
}

// "update <table> set <every column outside the key> = ? where <each key column> = ?":
// the values are those of the record in schema order, the key's moved to the end.
QString updateOf(const TableDef &t)
{
    // Columns marked inPrimaryKey go to the where clause and the rest to the set list, both in
    // schema order. For columns A (key), B, C (key), D this gives: update "T" set "B" = ?, "D" = ?
    // where "A" = ? and "C" = ?.
    QStringList sets, where;
    for (const ColumnDef &c : t.columns)
        (c.inPrimaryKey ? where : sets) << quoted(c.name) + QStringLiteral(" = ?");
    return QStringLiteral("update %1 set %2 where %3")
        .arg(quoted(t.name), sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" and ")));
}

Params updateParams(const TableDef &t, const Params &values)
{
    // Reorders a record's schema-ordered values to match updateOf. In the A, B, C, D example, the
    // values [a, b, c, d] become [b, d, a, c]. values must hold at least one entry per column.
    Params sets, key;
    for (size_t i = 0; i < t.columns.size(); ++i)
        (t.columns[i].inPrimaryKey ? key : sets) << values[qsizetype(i)];
    return sets + key;
}

// Criteria of a declaration followed by more conditions and their values.
Criteria criteriaOf(const DeclarationKey &key, const QString &more = QString(), const Params &values = {})
{
    // Starts from the declaration's own criteria. Extra text is joined with " and ", and its
    // values are appended after the key values, so the extra ? marks must come last in the text.
    Criteria c = DeclarationCriteria(key);
    if (!more.isEmpty())
        c.text += QStringLiteral(" and ") + more;
    c.values += values;
    return c;
}

const TableDef &ddjj()
{
    // The lookup runs once, on the first call. Later calls return the same reference to the
    // definition that dataTable gave.
    static const TableDef &t = dataTable(QStringLiteral("DDJJ"));
    return t;
}
const TableDef &cuestionario()
{
    static const TableDef &t = dataTable(QStringLiteral("CUESTIONARIO"));
    return t;
}
const TableDef &sociedades()
{
    static const TableDef &t = dataTable(QStringLiteral("SOCIEDADES_EXTRANJERAS"));
    return t;
}
const TableDef &formas()
{
    static const TableDef &t = dataTable(QStringLiteral("FORMAS_VINCULACION"));
    return t;
}
const TableDef &operaciones()
{
    static const TableDef &t = dataTable(QStringLiteral("Operaciones"));
    return t;
}

// ---------------------------------------------------------------- reading and writing values

template <class T> QVariant var(const std::optional<T> &v)
{
    // An empty optional becomes an invalid QVariant, which is bound as Null.
    return v ? QVariant::fromValue(*v) : QVariant();
}

std::optional<qint16> int16At(const Cursor &c, int i)
{
    // The engine returns integers as 64 bits, and the value is narrowed to qint16 here. A Null
    // column gives nullopt instead of 0.
    return c.isNull(i) ? std::nullopt : std::optional<qint16>(qint16(c.int64(i)));
}

std::optional<double> realAt(const Cursor &c, int i)
{
    return c.isNull(i) ? std::nullopt : std::optional<double>(c.real(i));
}

// Reads a text into the record's own string, so that stepping through many
// records does not allocate a string per value.
void readText(const Cursor &c, int i, std::optional<QString> &out)
{
    if (c.isNull(i)) {
        out.reset();
        return;
    }
    // The string is created only when the record had none. An existing string is overwritten in
    // place, which is how the allocation is avoided when a record is reused.
    if (!out)
        out.emplace();
    c.readText(i, *out);
}

Params keyValues(const DeclarationKey &k)
{
    // Key values in the order cuit, periodo, mes, secuencia, dj, tipoDj, irregular. readKey reads
    // the columns in this order, declarationKeyOf reads criteria values in it, and
    // copyDeclarationRows binds them to the first seven columns in it.
    return {k.cuit, int(k.periodo), int(k.mes), int(k.secuencia), int(k.dj), int(k.tipoDj), int(k.irregular)};
}

// The seven key columns come first in every data table.
void readKey(const Cursor &c, DeclarationKey &k)
{
    c.readText(0, k.cuit);
    k.periodo = qint32(c.int64(1));
    k.mes = qint32(c.int64(2));
    k.secuencia = qint16(c.int64(3));
    k.dj = qint16(c.int64(4));
    k.tipoDj = qint16(c.int64(5));
    k.irregular = qint16(c.int64(6));
}

void readDeclaration(const Cursor &c, DeclarationRecord &r)
{
    // Columns 7 to 12 follow the DDJJ schema order. The nullable ones are read into optionals, so
    // Null stays distinguishable from zero.
    readKey(c, r.key);
    r.mesCierre = int16At(c, 7);
    r.actividad = realAt(c, 8);
    r.magic = realAt(c, 9);
    r.total = realAt(c, 10);
    r.hora = c.time(11);
    r.sinMovim = c.boolean(12);
}

Params declarationValues(const DeclarationRecord &r)
{
    // Values in schema order, as insertOf and updateParams require: the key first, then the six
    // declaration columns.
    return keyValues(r.key)
           + Params{var(r.mesCierre), var(r.actividad), var(r.magic), var(r.total), var(r.hora), var(r.sinMovim)};
}

void readQuestionnaire(const Cursor &c, QuestionnaireRecord &r)
{
    readKey(c, r.key);
    // Answer i is read from column 7 + i. With kItems answers, the columns run from 7 to 6 +
    // kItems.
    for (int i = 0; i < QuestionnaireRecord::kItems; ++i)
        r.answers[size_t(i)] = c.boolean(7 + i);
}

Params questionnaireValues(const QuestionnaireRecord &r)
{
    Params p = keyValues(r.key);
    for (const auto &a : r.answers)
        p << var(a);
    return p;
}

void readSubject(const Cursor &c, SubjectRecord &r)
{
    readKey(c, r.key);
    // The company number is read as a plain integer, while the nullable columns go into optionals
    // or reused strings.
    r.codSociedad = qint32(c.int64(7));
    r.cuitExt = realAt(c, 8);
    readText(c, 9, r.identificacion);
    readText(c, 10, r.denominacion);
    r.nacionalidad = int16At(c, 11);
    readText(c, 12, r.domicilio);
    r.caracterSujetoExterior = int16At(c, 13);
    r.domicilioPais = int16At(c, 14);
    r.paraisosFiscales = c.boolean(15);
    r.independiente = c.boolean(16);
}

Params subjectValues(const SubjectRecord &r)
{
    // codSociedad is bound as a plain int, so it is never Null. The other fields become Null when
    // empty.
    return keyValues(r.key)
           + Params{int(r.codSociedad),      var(r.cuitExt),      var(r.identificacion),         var(r.denominacion),
                    var(r.nacionalidad),     var(r.domicilio),    var(r.caracterSujetoExterior), var(r.domicilioPais),
                    var(r.paraisosFiscales), var(r.independiente)};
}

void readLinkage(const Cursor &c, LinkageRecord &r)
{
    readKey(c, r.key);
    r.codSociedad = qint32(c.int64(7));
    r.codVinculacion = int16At(c, 8);
    r.campoTexto = int16At(c, 9);
    r.forma = int16At(c, 10);
    r.participacion = realAt(c, 11);
}

Params linkageValues(const LinkageRecord &r)
{
    return keyValues(r.key)
           + Params{int(r.codSociedad), var(r.codVinculacion), var(r.campoTexto), var(r.forma), var(r.participacion)};
}

void readOperation(const Cursor &c, OperationRecord &r)
{
    readKey(c, r.key);
    r.codSociedad = qint32(c.int64(7));
    r.id = qint32(c.int64(8));
    r.codOperacion = int16At(c, 9);
    readText(c, 10, r.sujetoEmisor);
    readText(c, 11, r.sujetoReceptor);
    readText(c, 12, r.denominacion);
    readText(c, 13, r.domicilio);
    readText(c, 14, r.pais);
    r.fecha = c.date(15);
    readText(c, 16, r.permisoDespacho);
    readText(c, 17, r.partidaArancelaria);
    readText(c, 18, r.paisOrigenDestino);
    readText(c, 19, r.paisProcedencia);
    readText(c, 20, r.unidad);
    // Amounts are read with the cursor's money type, but fobUnitario is read as a real, matching
    // how operationValues writes them back.
    r.cantUnidades = c.money(21);
    r.fobUnitario = realAt(c, 22);
    r.montoFobTotal = c.money(23);
    readText(c, 24, r.cuitAce);
    r.valorAporte = c.money(25);
    r.fechaAporte = c.date(26);
}

Params operationValues(const OperationRecord &r)
{
    return keyValues(r.key)
           + Params{int(r.codSociedad),
                    int(r.id),
                    var(r.codOperacion),
                    var(r.sujetoEmisor),
                    var(r.sujetoReceptor),
                    var(r.denominacion),
                    var(r.domicilio),
                    var(r.pais),
                    var(r.fecha),
                    var(r.permisoDespacho),
                    var(r.partidaArancelaria),
                    var(r.paisOrigenDestino),
                    var(r.paisProcedencia),
                    var(r.unidad),
                    var(r.cantUnidades),
                    var(r.fobUnitario),
                    var(r.montoFobTotal),
                    var(r.cuitAce),
                    var(r.valorAporte),
                    var(r.fechaAporte)};
}

// ---------------------------------------------------------------- generic steps

template <class Record>
std::vector<Record> readAll(Database &db, const QString &sql, const Params &values,
                            typename RecordCursor<Record>::Reader read)
{
    // Reads every row matching sql into a vector through the given reader. Each row becomes one
    // record.
    return RecordCursor<Record>(db.cursor(sql, values), read).all();
}

template <class Record>
std::optional<Record> readOne(Database &db, const QString &sql, const Params &values,
                              typename RecordCursor<Record>::Reader read)
{
    RecordCursor<Record> c(db.cursor(sql, values), read);
    // Only the first row is used. No row gives nullopt, so find methods return nothing for a
    // missing key.
    if (!c.next())
        return std::nullopt;
    return c.record();
}

bool anyRow(Database &db, const QString &sql, const Params &values)
{
    // True when the query yields at least one row. The callers add "limit 1" so the engine can
    // stop at the first match.
    Cursor c = db.cursor(sql, values);
    return c.next();
}

qint64 countOf(Database &db, const QString &table, const Criteria &c)
{
    // count(*) always yields one row. The 0 fallback only covers a cursor that yields none.
    Cursor cur = db.cursor(QStringLiteral("select count(*) from %1 where %2").arg(quoted(table), c.text), c.values);
    return cur.next() ? cur.int64(0) : 0;
}

qint64 greatest(Database &db, const QString &sql, const Params &values)
{
    Cursor c = db.cursor(sql, values);
    return c.next() ? c.int64(0) : 0;  // max() of no rows is Null: none counts as 0
}

Money sumOf(Database &db, const Criteria &c)
{
    Cursor cur =
        db.cursor(QStringLiteral("select sum(\"Monto_FOB_Total\") from \"Operaciones\" where ") + c.text, c.values);
    // sum() over no matching operations, or over Nulls only, gives Null. This returns an empty
    // Money then, so a declaration without operations totals zero.
    return cur.next() ? cur.money(0).value_or(Money()) : Money();
}

void insertRow(Database &db, const TableDef &t, const Params &values)
{
    // commit is reached only when execute returned. An exception leaves the transaction
    // uncommitted and passes on to the caller.
    Transaction tx(db);
    db.execute(insertOf(t), values);
    tx.commit();
}

bool updateRow(Database &db, const TableDef &t, const Params &values)
{
    Transaction tx(db);
    const int changed = db.execute(updateOf(t), updateParams(t, values));
    tx.commit();
    // False when no row had the record's key, meaning nothing was written. LinkagesTable::save
    // relies on this to decide whether to insert instead.
    return changed > 0;
}

int deleteRows(Database &db, const QString &table, const Criteria &c)
{
    Transaction tx(db);
    // Returns how many rows were deleted, which is 0 when nothing matched.
    const int deleted = db.execute(QStringLiteral("delete from %1 where %2").arg(quoted(table), c.text), c.values);
    tx.commit();
    return deleted;
}

}  // namespace

// ---------------------------------------------------------------- shared

DeclarationKey declarationKeyOf(const Criteria &criteria)
{
    const Criteria standard = DeclarationCriteria(DeclarationKey());
    // Accepts only criteria built by DeclarationCriteria alone. The text must equal that of any
    // key, and there must be exactly seven values. Criteria extended through criteriaOf with more
    // conditions are rejected with DbError.
    if (criteria.text != standard.text || criteria.values.size() != standard.values.size())
        throw DbError(DbErr::Generic, QStringLiteral("The criteria do not select one declaration."));
    const Params &v = criteria.values;
    DeclarationKey k;
    k.cuit = v[0].toString();
    k.periodo = v[1].toInt();
    k.mes = v[2].toInt();
    k.secuencia = qint16(v[3].toInt());
    k.dj = qint16(v[4].toInt());
    k.tipoDj = qint16(v[5].toInt());
    k.irregular = qint16(v[6].toInt());
    return k;
}

int copyDeclarationRows(Database &db, const QString &table, const DeclarationKey &from, const DeclarationKey &to)
{
    const TableDef &t = dataTable(table);
    const QStringList others = t.otherColumnNames();
    const Criteria origin = DeclarationCriteria(from);
    // The seven ? marks in the select list give the new key. The other columns are copied from the
    // origin rows. For example, copying a declaration's 3 operations to a new sequence inserts 3
    // rows that differ only in their key columns.
    const QString sql =
        QStringLiteral("insert into %1 (%2, %3) select ?, ?, ?, ?, ?, ?, ?, %3 from %1 where %4")
            .arg(quoted(t.name), joinedColumns(t.columnNames().mid(0, 7)), joinedColumns(others), origin.text);
    Transaction tx(db);
    // keyValues(to) fills the seven ? marks in the select list, and origin.values then fill the ?
    // marks of the where clause, in the order they appear in the SQL.
    const int copied = db.execute(sql, keyValues(to) + origin.values);
    tx.commit();
    return copied;
}

Row declarationRow(const DeclarationRecord &r, const QStringList &extraNames, const QVariantList &extraValues)
{
    // The names are DDJJ's columns in schema order followed by extraNames. The values below follow
    // that same order.
    auto names = std::make_shared<QStringList>(ddjj().columnNames());
    *names += extraNames;
    // Integer optionals are widened to qlonglong, and an empty one becomes Null.
    auto num = [](const auto &o) { return o ? QVariant(qlonglong(*o)) : QVariant(); };
    // Key integers are widened to qlonglong. The time, when present, is placed on the date
    // 1899-12-30 so that it is carried as a QDateTime.
    std::vector<QVariant> values = {
        r.key.cuit,
        qlonglong(r.key.periodo),
        qlonglong(r.key.mes),
        qlonglong(r.key.secuencia),
        qlonglong(r.key.dj),
        qlonglong(r.key.tipoDj),
        qlonglong(r.key.irregular),
        num(r.mesCierre),
        var(r.actividad),
        var(r.magic),
        var(r.total),
        r.hora ? QVariant(QDateTime(QDate(1899, 12, 30), *r.hora)) : QVariant(),
        var(r.sinMovim),
    };
    // The extra values pair by position with extraNames, so both lists must have the same length
    // and order.
    for (const QVariant &v : extraValues)
        values.push_back(v);
    return Row(std::move(names), std::move(values));
}

// ---------------------------------------------------------------- DDJJ

std::vector<DeclarationRecord> DeclarationsTable::ofTaxpayer(const QString &cuit)
{
    // Ordered by rowid rather than by key, so the declarations come back in the order the rows
    // were stored.
    return readAll<DeclarationRecord>(m_db,
                                      QStringLiteral("select %1 from \"DDJJ\" where \"CUIT\" = ? order by rowid")
                                          .arg(joinedColumns(ddjj().columnNames())),
                                      {cuit}, readDeclaration);
}

std::vector<DeclarationRecord> DeclarationsTable::ofKind(const QString &cuit, int dj)
{
    // Ordered by the key columns other than CUIT and DJ, which are fixed by the where clause, so
    // the result does not depend on storage order.
    return readAll<DeclarationRecord>(m_db,
                                      QStringLiteral("select %1 from \"DDJJ\" where \"CUIT\" = ? and \"DJ\" = ? "
                                                     "order by \"PERIODO\", \"MES\", \"SECUENCIA\", \"TIPO_DJ\", "
                                                     "\"IRREGULAR\"")
                                          .arg(joinedColumns(ddjj().columnNames())),
                                      {cuit, dj}, readDeclaration);
}

bool DeclarationsTable::kindHasDeclarations(const QString &cuit, int dj)
{
    // Stops at the first match instead of counting every declaration of the kind.
    return anyRow(m_db, QStringLiteral("select 1 from \"DDJJ\" where \"CUIT\" = ? and \"DJ\" = ? limit 1"), {cuit, dj});
}

std::optional<DeclarationRecord> DeclarationsTable::find(const DeclarationKey &key)
{
    const Criteria c = criteriaOf(key);
    return readOne<DeclarationRecord>(m_db, selectOf(ddjj(), c), c.values, readDeclaration);
}

bool DeclarationsTable::exists(const DeclarationKey &key)
{
    const Criteria c = criteriaOf(key);
    return anyRow(m_db, QStringLiteral("select 1 from \"DDJJ\" where %1 limit 1").arg(c.text), c.values);
}

bool DeclarationsTable::existsIgnoringIrregular(const DeclarationKey &k)
{
    // Matches every key column except IRREGULAR. It finds a declaration whether or not it is
    // marked irregular.
    return anyRow(m_db,
                  QStringLiteral("select 1 from \"DDJJ\" where \"PERIODO\" = ? and \"MES\" = ? and \"CUIT\" = ? and "
                                 "\"SECUENCIA\" = ? and \"TIPO_DJ\" = ? and \"DJ\" = ? limit 1"),
                  {int(k.periodo), int(k.mes), k.cuit, int(k.secuencia), int(k.tipoDj), int(k.dj)});
}

std::optional<double> DeclarationsTable::previousSequenceActivity(const QString &cuit, qint32 year, int sequence)
{
    // Ordered so that the answer does not depend on the order rows were stored in.
    Cursor c = m_db.cursor(QStringLiteral("select \"ACTIVIDAD\" from \"DDJJ\" where \"CUIT\" = ? and \"PERIODO\" = ? "
                                          "and \"SECUENCIA\" = ? order by \"MES\", \"DJ\", \"TIPO_DJ\", \"IRREGULAR\" "
                                          "limit 1"),
                           {cuit, int(year), sequence - 1});
    // With no declaration at sequence - 1 for that taxpayer and year, the result is nullopt. For
    // example, sequence 1 looks for sequence 0.
    if (!c.next())
        return std::nullopt;
    return c.real(0);
}

void DeclarationsTable::insert(const DeclarationRecord &record)
{
    // Fails through the engine when a row with the same key exists. Use update or, for linkages,
    // save to overwrite.
    insertRow(m_db, ddjj(), declarationValues(record));
}

bool DeclarationsTable::update(const DeclarationRecord &record)
{
    return updateRow(m_db, ddjj(), declarationValues(record));
}

void DeclarationsTable::remove(const DeclarationKey &key)
{
    const Criteria c = criteriaOf(key);
    Transaction tx(m_db);
    // The declaration row and its rows in the four dependent tables are deleted with the same
    // criteria inside one transaction. The commit comes only after all five deletes have returned.
    for (const char *table : {"DDJJ", "SOCIEDADES_EXTRANJERAS", "CUESTIONARIO", "FORMAS_VINCULACION", "Operaciones"})
        m_db.execute(QStringLiteral("delete from \"%1\" where %2").arg(QLatin1String(table), c.text), c.values);
    tx.commit();
}

// ---------------------------------------------------------------- CUESTIONARIO

std::optional<QuestionnaireRecord> QuestionnaireTable::find(const DeclarationKey &key)
{
    const Criteria c = criteriaOf(key);
    return readOne<QuestionnaireRecord>(m_db, selectOf(cuestionario(), c), c.values, readQuestionnaire);
}

bool QuestionnaireTable::exists(const DeclarationKey &key)
{
    // Counts the matching rows rather than stopping at the first one. Any count above zero means
    // the questionnaire exists.
    return countOf(m_db, cuestionario().name, criteriaOf(key)) > 0;
}

void QuestionnaireTable::insert(const QuestionnaireRecord &record)
{
    insertRow(m_db, cuestionario(), questionnaireValues(record));
}

bool QuestionnaireTable::update(const QuestionnaireRecord &record)
{
    return updateRow(m_db, cuestionario(), questionnaireValues(record));
}

bool QuestionnaireTable::remove(const DeclarationKey &key)
{
    // True when at least one questionnaire row of the declaration was deleted.
    return deleteRows(m_db, cuestionario().name, criteriaOf(key)) > 0;
}

// ---------------------------------------------------------------- SOCIEDADES_EXTRANJERAS

RecordCursor<SubjectRecord> SubjectsTable::list(const DeclarationKey &key)
{
    const Criteria c = criteriaOf(key);
    // Returns the cursor unread, ordered by company number. The caller steps through it, or all()
    // reads everything at once.
    return RecordCursor<SubjectRecord>(
        m_db.cursor(selectOf(sociedades(), c) + QStringLiteral(" order by \"CODSOCIEDAD\""), c.values), readSubject);
}

std::vector<SubjectRecord> SubjectsTable::all(const DeclarationKey &key)
{
    return list(key).all();
}

std::optional<SubjectRecord> SubjectsTable::find(const DeclarationKey &key, qint32 codSociedad)
{
    // The CODSOCIEDAD value is appended after the seven key values, matching the position of its ?
    // after the criteria text.
    const Criteria c = criteriaOf(key, QStringLiteral("\"CODSOCIEDAD\" = ?"), {codSociedad});
    return readOne<SubjectRecord>(m_db, selectOf(sociedades(), c), c.values, readSubject);
}

qint64 SubjectsTable::count(const DeclarationKey &key)
{
    return countOf(m_db, sociedades().name, criteriaOf(key));
}

qint64 SubjectsTable::countWithCuit(const DeclarationKey &key, double cuitExt)
{
    return countOf(m_db, sociedades().name, criteriaOf(key, QStringLiteral("\"cuitExt\" = ?"), {cuitExt}));
}

bool SubjectsTable::existsWithCuitAndName(const DeclarationKey &key, double cuitExt, const QString &denominacion)
{
    // Both names are compared in upper case, so the names "abc" and "ABC" match for the same
    // cuitExt.
    const Criteria c = criteriaOf(key, QStringLiteral("\"cuitExt\" = ? and ucase(\"denominacion\") = ucase(?)"),
                                  {cuitExt, denominacion});
    return anyRow(m_db, QStringLiteral("select 1 from \"SOCIEDADES_EXTRANJERAS\" where %1 limit 1").arg(c.text),
                  c.values);
}

qint32 SubjectsTable::nextNumber(const DeclarationKey &key)
{
    const Criteria c = criteriaOf(key);
    // Highest company number of the declaration plus one. With no subjects, greatest gives 0 and
    // the first number is 1. With subjects 1, 2 and 5 the next is 6.
    return qint32(
        greatest(m_db, QStringLiteral("select max(\"CODSOCIEDAD\") from \"SOCIEDADES_EXTRANJERAS\" where ") + c.text,
                 c.values)
        + 1);
}

qint32 SubjectsTable::nextImportNumber(const DeclarationKey &k)
{
    // Leaves MES and IRREGULAR out of the criteria, so numbers continue across those declarations
    // of the same taxpayer, year, sequence, kind and type.
    return qint32(
        greatest(m_db,
                 QStringLiteral("select max(\"CODSOCIEDAD\") from \"SOCIEDADES_EXTRANJERAS\" where \"CUIT\" = ? "
                                "and \"PERIODO\" = ? and \"SECUENCIA\" = ? and \"TIPO_DJ\" = ? and \"DJ\" = ?"),
                 {k.cuit, int(k.periodo), int(k.secuencia), int(k.tipoDj), int(k.dj)})
        + 1);
}

void SubjectsTable::insert(const SubjectRecord &record)
{
    insertRow(m_db, sociedades(), subjectValues(record));
}

bool SubjectsTable::update(const SubjectRecord &record)
{
    return updateRow(m_db, sociedades(), subjectValues(record));
}

void SubjectsTable::remove(const DeclarationKey &key, qint32 codSociedad)
{
    Transaction tx(m_db);
    // The subject row is matched on CODSOCIEDAD, while its linkages and operations are matched on
    // COD_sociedad. All three deletes use the same declaration criteria and are committed
    // together.
    m_db.execute(QStringLiteral("delete from \"SOCIEDADES_EXTRANJERAS\" where %1 and \"CODSOCIEDAD\" = ?")
                     .arg(DeclarationCriteria(key).text),
                 DeclarationCriteria(key).values + Params{codSociedad});
    for (const char *table : {"FORMAS_VINCULACION", "Operaciones"})
        m_db.execute(QStringLiteral("delete from \"%1\" where %2 and \"COD_sociedad\" = ?")
                         .arg(QLatin1String(table), DeclarationCriteria(key).text),
                     DeclarationCriteria(key).values + Params{codSociedad});
    tx.commit();
}

void SubjectsTable::removeAll(const DeclarationKey &key)
{
    const Criteria c = criteriaOf(key);
    Transaction tx(m_db);
    // Deletes every subject of the declaration, together with all its linkages and operations, in
    // one transaction.
    for (const char *table : {"SOCIEDADES_EXTRANJERAS", "FORMAS_VINCULACION", "Operaciones"})
        m_db.execute(QStringLiteral("delete from \"%1\" where %2").arg(QLatin1String(table), c.text), c.values);
    tx.commit();
}

RecordInserter<SubjectRecord> SubjectsTable::inserter()
{
    // The insert statement is prepared once. The inserter can then write many records through
    // subjectValues without rebuilding the SQL.
    return RecordInserter<SubjectRecord>(m_db.prepare(insertOf(sociedades())), subjectValues);
}

// ---------------------------------------------------------------- FORMAS_VINCULACION

RecordCursor<LinkageRecord> LinkagesTable::list(const DeclarationKey &key)
{
    const Criteria c = criteriaOf(key);
    return RecordCursor<LinkageRecord>(
        m_db.cursor(selectOf(formas(), c) + QStringLiteral(" order by \"COD_sociedad\""), c.values), readLinkage);
}

std::vector<LinkageRecord> LinkagesTable::all(const DeclarationKey &key)
{
    return list(key).all();
}

std::optional<LinkageRecord> LinkagesTable::find(const DeclarationKey &key, qint32 codSociedad)
{
    const Criteria c = criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ?"), {codSociedad});
    return readOne<LinkageRecord>(m_db, selectOf(formas(), c), c.values, readLinkage);
}

qint64 LinkagesTable::count(const DeclarationKey &key)
{
    return countOf(m_db, formas().name, criteriaOf(key));
}

qint64 LinkagesTable::countOfSubject(const DeclarationKey &key, qint32 codSociedad)
{
    return countOf(m_db, formas().name, criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ?"), {codSociedad}));
}

void LinkagesTable::insert(const LinkageRecord &record)
{
    insertRow(m_db, formas(), linkageValues(record));
}

bool LinkagesTable::update(const LinkageRecord &record)
{
    return updateRow(m_db, formas(), linkageValues(record));
}

void LinkagesTable::save(const LinkageRecord &record)
{
    // Tries the update first and inserts only when no row had the key, so one call both creates
    // and overwrites a linkage.
    Transaction tx(m_db);
    if (!update(record))
        insert(record);
    tx.commit();
}

bool LinkagesTable::remove(const DeclarationKey &key, qint32 codSociedad)
{
    return deleteRows(m_db, formas().name, criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ?"), {codSociedad})) > 0;
}

// ---------------------------------------------------------------- Operaciones

RecordCursor<OperationRecord> OperationsTable::list(const DeclarationKey &key)
{
    const Criteria c = criteriaOf(key);
    return RecordCursor<OperationRecord>(
        m_db.cursor(selectOf(operaciones(), c) + QStringLiteral(" order by \"COD_sociedad\", \"ID\""), c.values),
        readOperation);
}

RecordCursor<OperationRecord> OperationsTable::listOfSubject(const DeclarationKey &key, qint32 codSociedad)
{
    const Criteria c = criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ?"), {codSociedad});
    return RecordCursor<OperationRecord>(
        m_db.cursor(selectOf(operaciones(), c) + QStringLiteral(" order by \"ID\""), c.values), readOperation);
}

std::optional<OperationRecord> OperationsTable::find(const DeclarationKey &key, qint32 codSociedad, qint32 id)
{
    const Criteria c = criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ? and \"ID\" = ?"), {codSociedad, id});
    return readOne<OperationRecord>(m_db, selectOf(operaciones(), c), c.values, readOperation);
}

qint64 OperationsTable::count(const DeclarationKey &key)
{
    return countOf(m_db, operaciones().name, criteriaOf(key));
}

qint64 OperationsTable::countOfSubject(const DeclarationKey &key, qint32 codSociedad)
{
    return countOf(m_db, operaciones().name, criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ?"), {codSociedad}));
}

qint32 OperationsTable::nextNumber(const DeclarationKey &k)
{
    // Numbers operations across every declaration with the same CUIT, PERIODO and SECUENCIA,
    // whatever their month, kind, type or irregular mark. An ID therefore does not repeat among
    // them.
    return qint32(greatest(m_db,
                           QStringLiteral("select max(\"ID\") from \"Operaciones\" where \"CUIT\" = ? and "
                                          "\"PERIODO\" = ? and \"SECUENCIA\" = ?"),
                           {k.cuit, int(k.periodo), int(k.secuencia)})
                  + 1);
}

qint32 OperationsTable::nextImportNumber(const DeclarationKey &key, qint32 codSociedad)
{
    const Criteria c = criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ?"), {codSociedad});
    // Unlike nextNumber, this counts only the given subject's operations in this one declaration.
    // A subject with no operations starts at 1.
    return qint32(greatest(m_db, QStringLiteral("select max(\"ID\") from \"Operaciones\" where ") + c.text, c.values)
                  + 1);
}

Money OperationsTable::totalFob(const DeclarationKey &key)
{
    return sumOf(m_db, criteriaOf(key));
}

Money OperationsTable::totalFobOthers(const DeclarationKey &key)
{
    // Excludes codes 1 and 2. Under SQL's Null rules, a row whose COD_OPERACION is Null fails "not
    // in" as well, so it is not summed.
    return sumOf(m_db, criteriaOf(key, QStringLiteral("\"COD_OPERACION\" not in (1, 2)")));
}

Money OperationsTable::totalOfCode(const DeclarationKey &key, qint16 codOperacion)
{
    // Sums Monto_FOB_Total of the declaration's operations with this one code. No match gives
    // zero.
    return sumOf(m_db, criteriaOf(key, QStringLiteral("\"COD_OPERACION\" = ?"), {codOperacion}));
}

Money OperationsTable::totalOfSubjectAndCode(const DeclarationKey &key, qint32 codSociedad, qint16 codOperacion)
{
    return sumOf(m_db, criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ? and \"COD_OPERACION\" = ?"),
                                  {codSociedad, codOperacion}));
}

Money OperationsTable::totalOfSubjectOthers(const DeclarationKey &key, qint32 codSociedad)
{
    return sumOf(m_db, criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ? and \"COD_OPERACION\" not in (1, 2)"),
                                  {codSociedad}));
}

void OperationsTable::insert(const OperationRecord &record)
{
    insertRow(m_db, operaciones(), operationValues(record));
}

bool OperationsTable::update(const OperationRecord &record)
{
    return updateRow(m_db, operaciones(), operationValues(record));
}

bool OperationsTable::remove(const DeclarationKey &key, qint32 codSociedad, qint32 id)
{
    return deleteRows(m_db, operaciones().name,
                      criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ? and \"ID\" = ?"), {codSociedad, id}))
           > 0;
}

int OperationsTable::removeOfSubject(const DeclarationKey &key, qint32 codSociedad)
{
    // Returns the number of operations deleted. Unlike SubjectsTable::remove, the subject and its
    // linkages are kept.
    return deleteRows(m_db, operaciones().name, criteriaOf(key, QStringLiteral("\"COD_sociedad\" = ?"), {codSociedad}));
}

RecordInserter<OperationRecord> OperationsTable::inserter()
{
    // The statement is prepared once and reused for each operation written through the inserter.
    return RecordInserter<OperationRecord>(m_db.prepare(insertOf(operaciones())), operationValues);
}

}  // namespace qvrs
