#include "store/Schema.h"
#include "platform/Program.h"

#include "platform/Database.h"
#include "store/Session.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace qvrs {

namespace {

enum class T { Bool, Int16, Int32, Currency, Double, Date, Text };

struct Col {
    const char *name;
    T type;
    int width = 0;              // text columns
    bool zeroLength = false;    // text: zero-length text allowed
    const char *def = nullptr;  // default; nullptr = the type's usual one
};

const std::vector<Col> &keyColumns()
{
    static const std::vector<Col> k = {
        {"CUIT", T::Text, 13}, {"PERIODO", T::Int16}, {"MES", T::Int16},       {"SECUENCIA", T::Int16},
        {"DJ", T::Int16},      {"TIPO_DJ", T::Int16}, {"IRREGULAR", T::Int16},
    };
    return k;
}

struct Table {
    const char *name;
    std::vector<Col> columns;  // after the key
    std::vector<const char *> extraKey;
};

const std::vector<Table> &tables()
{
    static const std::vector<Table> t = {
        {"Operaciones",
         {
             {"COD_sociedad", T::Int16},
             {"ID", T::Int32},
             {"COD_OPERACION", T::Int16},
             {"Sujeto_Emisor", T::Text, 80, true},
             {"Sujeto_Receptor", T::Text, 80, true},
             {"Denominacion", T::Text, 80},
             {"Domicilio", T::Text, 80},
             {"Pais", T::Text, 11},
             {"Fecha", T::Date},
             {"Permiso_Despacho", T::Text, 16, true},
             {"Partida_Arancelaria", T::Text, 20, true},
             {"Pais_Origen_Destino", T::Text, 11, true},
             {"Pais_Procedencia", T::Text, 11, true},
             {"Unidad", T::Text, 2, true},
             {"Cant_Unidades", T::Currency},
             {"FOB_Unitario", T::Double, 0, false, ""},
             {"Monto_FOB_Total", T::Currency},
             {"Cuit_ACE", T::Text, 13, true},
             {"Valor_Aporte", T::Currency},
             {"Fecha_Aporte", T::Date},
         },
         {"COD_sociedad", "ID"}},
        {"CUESTIONARIO",
         {
             {"OperaTitulos", T::Bool},
             {"OperaDerivFin", T::Bool},
             {"ContratosFran", T::Bool},
             {"OperaLeasing", T::Bool},
             {"AdquisInt", T::Bool},
             {"VentasInt", T::Bool},
             {"OperFacInter", T::Bool},
             {"ReorgEmpInter", T::Bool},
             {"masde5mill", T::Bool},
             {"practicanormal", T::Bool},
         },
         {}},
        {"DDJJ",
         {
             {"MESCIERRE", T::Int16},
             {"ACTIVIDAD", T::Double},
             {"MAGIC", T::Double},
             {"TOTAL", T::Double},
             {"HORA", T::Date},
             {"SinMovim", T::Bool},
         },
         {}},
        {"FORMAS_VINCULACION",
         {
             {"COD_sociedad", T::Int16},
             {"CodVinculacion", T::Int16},
             {"campotexto", T::Int16},
             {"Forma", T::Int16},
             {"Participacion", T::Double},
         },
         {"COD_sociedad"}},
        {"SOCIEDADES_EXTRANJERAS",
         {
             {"CODSOCIEDAD", T::Int32},
             {"cuitExt", T::Double},
             {"identificacion", T::Text, 100},
             {"denominacion", T::Text, 100},
             {"nacionalidad", T::Int16},
             {"domicilio", T::Text, 100},
             {"caracter_sujeto_exterior", T::Int16},
             {"domicilio_pais", T::Int16},
             {"paraisos_fiscales", T::Bool, 0, false, "0"},
             {"Independiente", T::Bool, 0, false, "0"},
         },
         {"CODSOCIEDAD"}},
    };
    return t;
}

QString columnDdl(const Col &c, bool inKey)
{
    const QString n = QString::fromLatin1(c.name);
    QString d = u'"' + n + u'"';
    switch (c.type) {
    case T::Bool:
        d += QLatin1String(" BOOLEAN");
        if (c.def)
            d += QStringLiteral(" DEFAULT %1").arg(QLatin1String(c.def));
        d += QStringLiteral(" CONSTRAINT \"rng_%1\" CHECK (\"%1\" IN (0, 1))").arg(n);
        break;
    case T::Int16:
    case T::Int32: {
        const bool small = c.type == T::Int16;
        d += QStringLiteral(" INTEGER DEFAULT 0 CONSTRAINT \"rng_%1\" CHECK (typeof(\"%1\") IN ('integer', 'null') AND "
                            "\"%1\" BETWEEN %2 AND %3)")
                 .arg(n, small ? QStringLiteral("-32768") : QStringLiteral("-2147483648"),
                      small ? QStringLiteral("32767") : QStringLiteral("2147483647"));
        break;
    }
    case T::Currency:
        // Ten-thousandths in an integer keep amounts exact.
        d += QStringLiteral(" CURRENCY CONSTRAINT \"rng_%1\" CHECK (typeof(\"%1\") IN ('integer', 'null'))").arg(n);
        break;
    case T::Double:
        d += (c.def && !*c.def) ? QStringLiteral(" REAL") : QStringLiteral(" REAL DEFAULT 0");
        break;
    case T::Date:
        d += QLatin1String(" DATETIME");
        break;
    case T::Text:
        d += QStringLiteral(" TEXT DEFAULT ''");
        if (!c.zeroLength)
            d += QStringLiteral(" CONSTRAINT \"zl_%1\" CHECK (\"%1\" <> '')").arg(n);
        d += QStringLiteral(" CONSTRAINT \"len_%1\" CHECK (length(\"%1\") <= %2)").arg(n).arg(c.width);
        break;
    }
    if (inKey)
        d += QLatin1String(" NOT NULL");
    return d;
}

const Table *findTable(const QString &name)
{
    for (const Table &t : tables())
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

}  // namespace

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
    static const QStringList names = [] {
        QStringList n;
        for (const Table &t : tables())
            n << QString::fromLatin1(t.name);
        return n;
    }();
    return names;
}

QString tableDefinition(const QString &table)
{
    const Table *t = findTable(table);
    if (!t)
        return QString();
    QStringList cols;
    QStringList key;
    for (const Col &c : keyColumns()) {
        cols << columnDdl(c, true);
        key << u'"' + QString::fromLatin1(c.name) + u'"';
    }
    for (const Col &c : t->columns) {
        bool inKey = false;
        for (const char *k : t->extraKey)
            inKey = inKey || qstrcmp(k, c.name) == 0;
        cols << columnDdl(c, inKey);
    }
    for (const char *k : t->extraKey)
        key << u'"' + QString::fromLatin1(k) + u'"';
    cols << QStringLiteral("CONSTRAINT \"PrimaryKey\" PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE \"%1\" (\n  %2\n)")
        .arg(QString::fromLatin1(t->name), cols.join(QStringLiteral(",\n  ")));
}

void createOwnDatabaseAt(const QString &path, const QString &referencePath, const QString &connect)
{
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    try {
        {
            auto db = Database::create(temp, connect);
            auto link = [&](std::initializer_list<const char *> names) {
                for (const char *n : names)
                    db->setLink(QString::fromLatin1(n), QString::fromLatin1(n), referencePath);
            };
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
            db->close();
        }
        std::filesystem::rename(temp.toStdString(), path.toStdString());
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

void CreateOwnDatabase()
{
    createOwnDatabaseAt(programFile(QStringLiteral("QVRS.mdb")), programFile(QStringLiteral("Kv010000.mdb")),
                        session().connectSuffix);
}

}  // namespace qvrs
