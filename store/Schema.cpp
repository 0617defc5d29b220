/*
 * Holds the schema of the program's own database as data and turns it into SQL. The builders col,
 * num, text and table fill ColumnDef and TableDef values; table always puts the seven
 * declaration-key columns first and into the primary key. dataTables keeps the five definitions in
 * static storage, and findDataTable, dataTable and dataTableNames look things up in it. columnDdl
 * and tableDefinition render a definition as CREATE TABLE text with named CHECK constraints.
 * createOwnDatabaseAt builds a new file under a .new name, links lookup tables and creates the
 * data tables in one transaction, then replaceFile puts it in place.
 */
#include "store/Schema.h"
#include "platform/Program.h"

#include "platform/Database.h"
#include "platform/FileIo.h"
#include "platform/SafeFile.h"
#include "store/Session.h"

#include <QFileInfo>

#include <stdexcept>

namespace qvrs {

namespace {

using T = ColumnType;

// A plain column: width 0, zero length refused, not in the key. An unset def stays an invalid
// QVariant, which columnDdl reads as no default for Boolean and Double columns.
ColumnDef col(const char *name, ColumnType type, QVariant def = QVariant())
{
    ColumnDef c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    c.defaultValue = std::move(def);
    return c;
}

// A number with the default 0.
ColumnDef num(const char *name, ColumnType type)
{
    // Double gets 0.0 so its default is a real; every other type gets the integer 0.
    return col(name, type, type == T::Double ? QVariant(0.0) : QVariant(0));
}

// A text column: the empty text is its default, refused unless zero length is allowed.
ColumnDef text(const char *name, int width, bool zeroLength = false)
{
    // The width becomes the len_ check. For example, text("Pais", 11) accepts up to 11 characters,
    // and the empty default is refused unless zeroLength is true.
    ColumnDef c = col(name, T::Text, QString(QLatin1String("")));
    c.width = width;
    c.zeroLengthAllowed = zeroLength;
    return c;
}

// Columns are the seven key columns followed by others; the key is those seven plus extraKey.
// inPrimaryKey is then recomputed for every column. This is how an extra key column such as
// COD_sociedad in Operaciones is marked and gets NOT NULL in its DDL.
TableDef table(const char *name, std::vector<ColumnDef> others, std::vector<const char *> extraKey)
{
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.columns = declarationKeyColumns();
    for (ColumnDef &c : others)
        t.columns.push_back(std::move(c));
    for (const ColumnDef &c : declarationKeyColumns())
        t.primaryKey << c.name;
    for (const char *k : extraKey)
        t.primaryKey << QString::fromLatin1(k);
    for (ColumnDef &c : t.columns)
        c.inPrimaryKey = t.primaryKey.contains(c.name);
    return t;
}

// Only names from the definitions in this file reach this function.
QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

QString columnDdl(const ColumnDef &c)
{
    const QString q = quoted(c.name);
    QString d = q;
    // Checks are named by what they guard; the adapter maps the name to the
    // error number: typ_ a value of another type, rng_ out of range, zl_ an
    // empty text, len_ a text too long.
    auto check = [&](const char *kind, const QString &condition) {
        // For a column Pais of width 11, kind "len" appends CONSTRAINT "len_Pais" CHECK
        // (length("Pais") <= 11).
        d += QStringLiteral(" CONSTRAINT \"%1_%2\" CHECK (%3)").arg(QLatin1String(kind), c.name, condition);
    };
    switch (c.type) {
    // The default is written as 1 or 0. The checks allow only an integer or Null, then only 0 or
    // 1. A Null makes the IN test Null, which a CHECK accepts.
    case T::Boolean:
        d += QLatin1String(" BOOLEAN");
        if (c.defaultValue.isValid())
            d += QStringLiteral(" DEFAULT %1").arg(c.defaultValue.toBool() ? 1 : 0);
        check("typ", QStringLiteral("typeof(%1) IN ('integer', 'null')").arg(q));
        check("rng", QStringLiteral("%1 IN (0, 1)").arg(q));
        break;
    case T::Int16:
    case T::Int32:
        d += QLatin1String(" INTEGER DEFAULT 0");
        check("typ", QStringLiteral("typeof(%1) IN ('integer', 'null')").arg(q));
        // The bounds come from minimum() and maximum(), so an Int16 column gets BETWEEN -32768 AND
        // 32767.
        check("rng", QStringLiteral("%1 BETWEEN %2 AND %3").arg(q).arg(c.minimum()).arg(c.maximum()));
        break;
    case T::Currency:
        // Ten-thousandths in an integer keep amounts exact, and their sums too.
        d += QLatin1String(" CURRENCY");
        check("typ", QStringLiteral("typeof(%1) IN ('integer', 'null')").arg(q));
        break;
    case T::Double:
        // DEFAULT 0 is written only when a default was set. num() sets one; col(..., T::Double),
        // as for FOB_Unitario, does not.
        d += c.defaultValue.isValid() ? QStringLiteral(" REAL DEFAULT 0") : QStringLiteral(" REAL");
        check("typ", QStringLiteral("typeof(%1) IN ('real', 'integer', 'null')").arg(q));
        break;
    case T::DateTime:
        // Stored as "yyyy-MM-dd HH:mm:ss". The engine's datetime() gives a real
        // day back unchanged; a modifier makes it carry a day that does not exist
        // (the 29th of February of 2023) over to the next month.
        d += QLatin1String(" DATETIME");
        check("typ", QStringLiteral("%1 IS NULL OR (typeof(%1) = 'text' AND datetime(%1, '+0 days') IS %1)").arg(q));
        break;
    case T::Text:
        // Every text column defaults to ''. Where zero length is refused, the zl check therefore
        // rejects a row that leaves the column unset.
        d += QStringLiteral(" TEXT DEFAULT ''");
        if (!c.zeroLengthAllowed)
            check("zl", QStringLiteral("%1 <> ''").arg(q));
        check("len", QStringLiteral("length(%1) <= %2").arg(q).arg(c.width));
        break;
    }
    if (c.inPrimaryKey)
        d += QLatin1String(" NOT NULL");
    return d;
}

}  // namespace

qint64 ColumnDef::minimum() const
{
    // Non-integer types get 0 for both bounds; columnDdl asks for them only for Int16 and Int32.
    return type == ColumnType::Int16 ? -32768 : type == ColumnType::Int32 ? -2147483648LL : 0;
}

qint64 ColumnDef::maximum() const
{
    return type == ColumnType::Int16 ? 32767 : type == ColumnType::Int32 ? 2147483647LL : 0;
}

const ColumnDef *TableDef::column(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &columns[size_t(i)];
}

// Linear, case-insensitive search; the first match wins, and -1 means none.
int TableDef::indexOf(const QString &name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList TableDef::columnNames() const
{
    QStringList names;
    for (const ColumnDef &c : columns)
        names << c.name;
    return names;
}

QStringList TableDef::otherColumnNames() const
{
    // Skips as many names as declarationKeyColumns holds, relying on table() having put those
    // columns first.
    return columnNames().mid(qsizetype(declarationKeyColumns().size()));
}

const std::vector<ColumnDef> &declarationKeyColumns()
{
    // Built once on first use; table() copies these definitions into every data table.
    static const std::vector<ColumnDef> k = [] {
        std::vector<ColumnDef> cols = {
            text("CUIT", 13),    num("PERIODO", T::Int16), num("MES", T::Int16),       num("SECUENCIA", T::Int16),
            num("DJ", T::Int16), num("TIPO_DJ", T::Int16), num("IRREGULAR", T::Int16),
        };
        for (ColumnDef &c : cols)
            c.inPrimaryKey = true;
        return cols;
    }();
    return k;
}

const std::vector<TableDef> &dataTables()
{
    // Built once; this order is the order of dataTableNames. createOwnDatabaseAt creates the
    // tables by name, not by iterating this list.
    static const std::vector<TableDef> t = {
        table("Operaciones",
              {
                  num("COD_sociedad", T::Int16),
                  num("ID", T::Int32),
                  num("COD_OPERACION", T::Int16),
                  text("Sujeto_Emisor", 80, true),
                  text("Sujeto_Receptor", 80, true),
                  text("Denominacion", 80),
                  text("Domicilio", 80),
                  text("Pais", 11),
                  col("Fecha", T::DateTime),
                  text("Permiso_Despacho", 16, true),
                  text("Partida_Arancelaria", 20, true),
                  text("Pais_Origen_Destino", 11, true),
                  text("Pais_Procedencia", 11, true),
                  text("Unidad", 2, true),
                  col("Cant_Unidades", T::Currency),
                  col("FOB_Unitario", T::Double),
                  col("Monto_FOB_Total", T::Currency),
                  text("Cuit_ACE", 13, true),
                  col("Valor_Aporte", T::Currency),
                  col("Fecha_Aporte", T::DateTime),
              },
              {"COD_sociedad", "ID"}),
        table("CUESTIONARIO",
              {
                  col("OperaTitulos", T::Boolean),
                  col("OperaDerivFin", T::Boolean),
                  col("ContratosFran", T::Boolean),
                  col("OperaLeasing", T::Boolean),
                  col("AdquisInt", T::Boolean),
                  col("VentasInt", T::Boolean),
                  col("OperFacInter", T::Boolean),
                  col("ReorgEmpInter", T::Boolean),
                  col("masde5mill", T::Boolean),
                  col("practicanormal", T::Boolean),
              },
              {}),
        table("DDJJ",
              {
                  num("MESCIERRE", T::Int16),
                  num("ACTIVIDAD", T::Double),
                  num("MAGIC", T::Double),
                  num("TOTAL", T::Double),
                  col("HORA", T::DateTime),
                  col("SinMovim", T::Boolean),
              },
              {}),
        table("FORMAS_VINCULACION",
              {
                  num("COD_sociedad", T::Int16),
                  num("CodVinculacion", T::Int16),
                  num("campotexto", T::Int16),
                  num("Forma", T::Int16),
                  num("Participacion", T::Double),
              },
              {"COD_sociedad"}),
        table("SOCIEDADES_EXTRANJERAS",
              {
                  num("CODSOCIEDAD", T::Int32),
                  num("cuitExt", T::Double),
                  text("identificacion", 100),
                  text("denominacion", 100),
                  num("nacionalidad", T::Int16),
                  text("domicilio", 100),
                  num("caracter_sujeto_exterior", T::Int16),
                  num("domicilio_pais", T::Int16),
                  col("paraisos_fiscales", T::Boolean, false),
                  col("Independiente", T::Boolean, false),
              },
              {"CODSOCIEDAD"}),
    };
    return t;
}

const TableDef *findDataTable(const QString &name)
{
    for (const TableDef &t : dataTables())
        if (name.compare(t.name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const TableDef &dataTable(const QString &name)
{
    if (const TableDef *t = findDataTable(name))
        return *t;
    // Unlike findDataTable, an unknown name throws.
    throw std::out_of_range("not a data table: " + name.toStdString());
}

const QStringList &referenceLinkNames()
{
    static const QStringList names = {
        QStringLiteral("CARACTER_DEL_SUJETO_DEL_EXTERIOR"),
        QStringLiteral("ADUANA1"),
        QStringLiteral("ADUANA2"),
        QStringLiteral("CUITEXTR"),
        QStringLiteral("CUITS"),
        QStringLiteral("ERRORES"),
        QStringLiteral("Importacion_Campos"),
        QStringLiteral("Importacion_CodigoImport"),
        QStringLiteral("Importacion_CodigoTabla"),
        QStringLiteral("Importacion_DesdeHasta"),
        QStringLiteral("Importacion_Formatos"),
        QStringLiteral("Importacion_TipoCampo"),
        QStringLiteral("METODOS_DESCRIPCION"),
        QStringLiteral("MSCONFIG"),
        QStringLiteral("OPERACIONES_ANUAL_DESCRIPCION"),
        QStringLiteral("paises"),
        QStringLiteral("paisesext"),
        QStringLiteral("PARAMETROS"),
        QStringLiteral("PROVINCI"),
        QStringLiteral("SELECCION_DJ"),
        QStringLiteral("SUPUESTOS_VINCULACION"),
        QStringLiteral("UNIDADES_MEDIDA"),
        QStringLiteral("VALORES_ARBOL"),
        QStringLiteral("E_BANCO"),
    };
    return names;
}

const QStringList &dataTableNames()
{
    // Derived from dataTables once, so both list the same names in the same order.
    static const QStringList names = [] {
        QStringList n;
        for (const TableDef &t : dataTables())
            n << t.name;
        return n;
    }();
    return names;
}

// Gives an empty string for a name that is not a data table. Otherwise there is one columnDdl per
// line, then CONSTRAINT "PrimaryKey" PRIMARY KEY ("CUIT", "PERIODO", ...) with any extra key
// columns last.
QString tableDefinition(const QString &name)
{
    const TableDef *t = findDataTable(name);
    if (!t)
        return QString();
    QStringList cols;
    for (const ColumnDef &c : t->columns)
        cols << columnDdl(c);
    QStringList key;
    for (const QString &k : t->primaryKey)
        key << quoted(k);
    cols << QStringLiteral("CONSTRAINT \"PrimaryKey\" PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE \"%1\" (\n  %2\n)").arg(t->name, cols.join(QStringLiteral(",\n  ")));
}

void createOwnDatabaseAt(const QString &path, const QString &referencePath, const QString &connect)
{
    const QString temp = path + QStringLiteral(".new");
    // Clears any leftover .new file before the scratch database is created.
    fileio::removeIfExists(temp);
    try {
        {
            // A scratch file until it is complete: written in one transaction,
            // without a journal and without waiting for the disk, then synced
            // once before it takes its name.
            auto db = Database::createScratch(temp, connect);
            // The reference file is attached before the transaction starts, and every link below
            // names that same referencePath.
            db->attachLinkedFile(referencePath);
            Transaction creation(*db);
            // Each link uses the reference table's own name on both sides.
            auto link = [&](std::initializer_list<const char *> names) {
                for (const char *n : names)
                    db->setLink(QString::fromLatin1(n), QString::fromLatin1(n), referencePath);
            };
            // Each name passed here is a data table, so tableDefinition never returns empty here.
            auto table = [&](const char *name) { db->execute(tableDefinition(QString::fromLatin1(name))); };
            link({"CARACTER_DEL_SUJETO_DEL_EXTERIOR", "ADUANA1", "ADUANA2"});
            table("Operaciones");
            table("CUESTIONARIO");
            link({"CUITEXTR", "CUITS"});
            table("DDJJ");
            link({"E_BANCO", "ERRORES"});
            table("FORMAS_VINCULACION");
            link({"Importacion_Campos", "Importacion_CodigoImport", "Importacion_CodigoTabla", "Importacion_DesdeHasta",
                  "Importacion_Formatos", "Importacion_TipoCampo", "MSCONFIG", "OPERACIONES_ANUAL_DESCRIPCION"});
            table("SOCIEDADES_EXTRANJERAS");
            link({"SUPUESTOS_VINCULACION", "UNIDADES_MEDIDA", "VALORES_ARBOL"});
            // The commit and close happen inside the inner block, so db is released before
            // replaceFile moves the file.
            creation.commit();
            db->close();
        }
        QString error;
        // On a replaceFile failure, or any earlier throw, the catch deletes temp and rethrows.
        if (!replaceFile(temp, path, &error))
            throw DbError(DbErr::Generic, error);
    } catch (...) {
        fileio::removeIfExists(temp);
        throw;
    }
}

void CreateOwnDatabase()
{
    // Both paths are resolved with programFile, and the new file takes the session's connect
    // suffix.
    createOwnDatabaseAt(programFile(QStringLiteral("QVRS.mdb")), programFile(QStringLiteral("Kv010000.mdb")),
                        session().connectSuffix);
}

}  // namespace qvrs
