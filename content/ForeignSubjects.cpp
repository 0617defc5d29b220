/*
 * Applies the rules for the foreign subjects of the one declaration whose key a ForeignSubjects
 * object holds. Entry checks run in a fixed order and read two stores: the country CUITs of the
 * optional reference database, and the subjects already in the program's own database. save checks
 * nothing itself, so an entry should pass validate first. Saving, deleting and counting go through
 * the store tables, always with the held key. A process-wide flag keeps the editor's independence
 * choice between openings. SubjectListing builds the TMP scratch table for the printed list and
 * drops it again in its destructor.
 */
#include "content/ForeignSubjects.h"

#include "content/FieldRules.h"
#include "store/Tables.h"

#include <cmath>

namespace qvrs {

namespace {

const QString kTableSubjects = QStringLiteral("SOCIEDADES_EXTRANJERAS");

bool elevenDigits(const QString &text)
{
    if (text.size() != 11)
        return false;
    for (QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

// The country CUIT as the number stored in SUPA_CUIT_PAISES.cuitext and
// SOCIEDADES_EXTRANJERAS.cuitExt; nothing for a text that is not 11 digits.
std::optional<qlonglong> cuitNumber(const QString &text)
{
    // Blanks around the text are dropped before the digits are counted, so " 30712345678 " gives
    // 30712345678.
    const QString t = text.trimmed();
    if (!elevenDigits(t))
        return std::nullopt;
    return t.toLongLong();
}

bool &held()
{
    // This flag is shared by every ForeignSubjects object for the whole run; only holdIndependence
    // changes it.
    static bool flag = false;
    return flag;
}

}  // namespace

std::vector<SubjectTreeNode> SubjectTree(int dj, bool independiente, bool hasLinkage, bool hasOperations)
{
    auto picture = [](bool filled) { return filled ? QStringLiteral("lleno") : QStringLiteral("vacio"); };
    std::vector<SubjectTreeNode> nodes;
    nodes.push_back({QStringLiteral("DIO"), QStringLiteral("Declaraciones Juradas"), QStringLiteral("declaracion")});
    // Example: kind 2 with independiente false gives DIO, op2 and op3. Kind 1 with independiente
    // true gives DIO, op1 and op3. Kind 3 gives DIO and op3 only.
    if (dj == 1)
        nodes.push_back({QStringLiteral("op1"), QStringLiteral("Independiente"), picture(independiente)});
    if ((dj == 1 || dj == 2) && !independiente)
        nodes.push_back({QStringLiteral("op2"), QStringLiteral("Vinculado - Supuestos de Vinculación Económica"),
                         picture(hasLinkage)});
    nodes.push_back({QStringLiteral("op3"), QStringLiteral("Operaciones"), picture(hasOperations)});
    return nodes;
}

QString cuitExtText(const std::optional<double> &cuitExt)
{
    if (!cuitExt || !std::isfinite(*cuitExt))
        return QString();
    // The stored double is rounded to the nearest integer. NaN or infinity gives the empty text,
    // just as Null does.
    return QString::number(qlonglong(std::llround(*cuitExt)));
}

ForeignSubjects::ForeignSubjects(Database &own, Database *reference, const DeclarationKey &key)
    : m_own(own), m_reference(reference), m_key(key)
{
}

QString ForeignSubjects::windowTitle(int dj)
{
    return editorTitle(QStringLiteral("Datos del Sujeto del Exterior"), dj);
}

int ForeignSubjects::helpTopic(int dj)
{
    return topicForKind(dj, 52, 56, 61);
}

bool ForeignSubjects::independenceFor(int dj, bool heldFlag)
{
    if (dj == 1)
        return true;
    if (dj == 2)
        return false;
    return heldFlag;
}

bool ForeignSubjects::heldIndependence()
{
    return held();
}

void ForeignSubjects::holdIndependence(bool independiente)
{
    held() = independiente;
}

QString ForeignSubjects::countryCuit(const QString &residencia, std::optional<qint16> caracter)
{
    if (!m_reference)
        return QString();
    // Without a kind, Null is bound. An SQL equality with Null matches no row, so the answer is
    // then empty.
    const QVariant cuit = m_reference->scalar(
        QStringLiteral("select cuitext from SUPA_CUIT_PAISES where descripcion = ? and cod_tipo_sujeto = ?"),
        {residencia, caracter ? QVariant(int(*caracter)) : QVariant()});
    return cuit.isNull() ? QString() : QString::number(cuit.toLongLong());
}

QString ForeignSubjects::countryOfCuit(const QString &cuit)
{
    const std::optional<qlonglong> n = cuitNumber(cuit);
    // A text that is not 11 digits is never looked up.
    if (!m_reference || !n)
        return QString();
    const QVariant d =
        m_reference->scalar(QStringLiteral("select descripcion from SUPA_CUIT_PAISES where cuitext = ?"), {*n});
    return d.isNull() ? QString() : d.toString();
}

bool ForeignSubjects::isCountryCuit(const QString &cuit)
{
    const std::optional<qlonglong> n = cuitNumber(cuit);
    if (!m_reference || !n)
        return false;
    return m_reference->scalar(QStringLiteral("select count(*) from SUPA_CUIT_PAISES where cuitext = ?"), {*n})
               .toLongLong()
           > 0;
}

bool ForeignSubjects::cuitPaisValido(const QString &cuit)
{
    const QString t = cuit.trimmed();
    if (!elevenDigits(t))
        return false;
    // The country list is asked first, so a country CUIT whose check digit fails still passes.
    return isCountryCuit(t) || ValidarCUIT(t);
}

bool ForeignSubjects::isDuplicate(const QString &cuit, const QString &denominacion, std::optional<qint32> except)
{
    const std::optional<qlonglong> n = cuitNumber(cuit);
    if (!n)
        return false;
    Criteria c = DeclarationCriteria(m_key);
    // The name is a value like any other: an apostrophe in it is an ordinary character.
    c.text += QStringLiteral(" and mes = ? and \"cuitExt\" = ? and ucase(\"denominacion\") = ucase(?)");
    // The CUIT is bound as a double, as the column stores it. The name is bound trimmed, as save
    // stores it.
    c.values << int(m_key.mes) << double(*n) << denominacion.trimmed();
    if (except) {
        c.text += QStringLiteral(" and \"CODSOCIEDAD\" <> ?");
        c.values << int(*except);
    }
    Cursor found = m_own.cursor(QStringLiteral("select 1 from \"SOCIEDADES_EXTRANJERAS\" where ") + c.text
                                    + QStringLiteral(" limit 1"),
                                c.values);
    // Only whether some row exists matters; limit 1 stops at the first.
    return found.next();
}

EntryRefusal ForeignSubjects::validate(const SubjectEntry &e, bool modifying, qint32 codSociedad)
{
    using namespace campos_sujeto;
    const auto refuse = [](const QString &message, const QString &focus, MessageKind kind = MessageKind::Informacion) {
        return EntryRefusal{message, kind, focus};
    };
    const QString cuit = e.cuitPais.trimmed();
    if (cuit.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el número de C.U.I.T."), CuitPais);
    if (!cuitPaisValido(cuit))
        return refuse(QStringLiteral("El número de C.U.I.T. ingresado no es válido"), CuitPais);
    if (e.identificacion.trimmed().isEmpty())
        return refuse(QStringLiteral("Debe ingresar la Identificación en el país"), Identificacion);
    const QString name = e.denominacion.trimmed();
    if (name.isEmpty())
        return refuse(QStringLiteral("Debe ingresar la Denominación de la Sociedad"), Denominacion);

    // Adding, the pair is always checked. Modifying, only a changed name or a
    // changed CUIT can make a duplicate, and the subject itself never counts.
    bool check = !modifying;
    std::optional<qint32> except;
    if (modifying) {
        except = codSociedad;
        if (const std::optional<SubjectRecord> stored = find(codSociedad)) {
            const QString storedName = stored->denominacion.value_or(QString()).trimmed();
            // Example: a stored cuitExt of 30712345678.0 shows as "30712345678". An entry of "
            // 30712345678 " with the same name in other capitals therefore triggers no duplicate
            // check.
            check = name.compare(storedName, Qt::CaseInsensitive) != 0
                    || cuitExtText(stored->cuitExt) != QString::number(cuit.toLongLong());
        } else {
            // A modified subject whose row is gone is checked as if it were being added, still
            // leaving its own number out.
            check = true;
        }
    }
    if (check && isDuplicate(cuit, name, except))
        return refuse(QStringLiteral("La Sociedad ingresada ya se encuentra cargada"), CuitPais, MessageKind::Error);

    if (e.domicilio.trimmed().isEmpty())
        return refuse(QStringLiteral("Debe ingresar el Domicilio Social"), Domicilio);
    // A country code of 0 counts as none chosen, just as save writes 0 for none.
    if (e.domicilioPais.value_or(0) == 0)
        return refuse(QStringLiteral("Debe ingresar el Pais del Domicilio Social"), PaisDomicilio);
    return {};
}

qint32 ForeignSubjects::save(const SubjectEntry &e, bool modifying, qint32 codSociedad, bool independiente)
{
    SubjectsTable table(m_own);
    Transaction tx(m_own);
    // Modifying a subject whose row is gone falls back to adding under a new number, so the
    // returned number can differ from codSociedad.
    std::optional<SubjectRecord> record = modifying ? table.find(m_key, codSociedad) : std::nullopt;
    const bool adding = !record;
    if (adding) {
        record.emplace();
        record->key = m_key;
        // Every new subject is written with the monthly declaration type, whatever type the held
        // key carries. SubjectListing selects that same type.
        record->key.tipoDj = kTipoDjMensual;
        record->codSociedad = table.nextNumber(m_key);
    }
    // The trimmed digits become the stored number. Optional codes left unchosen are stored as 0.
    record->cuitExt = double(e.cuitPais.trimmed().toLongLong());
    record->identificacion = e.identificacion.trimmed();
    record->denominacion = e.denominacion.trimmed();
    record->nacionalidad = e.nacionalidad.value_or(0);
    record->domicilio = e.domicilio.trimmed();
    record->caracterSujetoExterior = e.caracter.value_or(0);
    record->domicilioPais = e.domicilioPais.value_or(0);
    record->paraisosFiscales = e.paraisosFiscales;
    record->independiente = independiente;
    if (adding)
        table.insert(*record);
    else
        table.update(*record);
    tx.commit();
    return record->codSociedad;
}

void ForeignSubjects::remove(qint32 codSociedad)
{
    SubjectsTable(m_own).remove(m_key, codSociedad);
}

void ForeignSubjects::removeAll()
{
    SubjectsTable(m_own).removeAll(m_key);
}

std::optional<SubjectRecord> ForeignSubjects::find(qint32 codSociedad)
{
    return SubjectsTable(m_own).find(m_key, codSociedad);
}

qint64 ForeignSubjects::count()
{
    return SubjectsTable(m_own).count(m_key);
}

bool ForeignSubjects::hasLinkage(qint32 codSociedad)
{
    return LinkagesTable(m_own).countOfSubject(m_key, codSociedad) > 0;
}

bool ForeignSubjects::hasOperations(qint32 codSociedad)
{
    return OperationsTable(m_own).countOfSubject(m_key, codSociedad) > 0;
}

Criteria ForeignSubjects::listFilter() const
{
    return DeclarationCriteria(m_key);
}

QString ForeignSubjects::listFrom(const Criteria &filter)
{
    // Only filter.text is used here; whoever runs the query must bind filter.values.
    return QStringLiteral("FROM \"SOCIEDADES_EXTRANJERAS\" WHERE ") + filter.text;
}

QString ForeignSubjects::listSelect()
{
    // Example: CODSOCIEDAD 42 gives sec "000042".
    return QStringLiteral("*, printf('%06d', \"CODSOCIEDAD\") AS sec");
}

// ---------------------------------------------------------------- the printed list

SubjectListing::SubjectListing(Database &own, const DeclarationKey &key) : m_own(own)
{
    static const QStringList columns = {
        QStringLiteral("Cuit"),
        QStringLiteral("periodo"),
        QStringLiteral("mes"),
        QStringLiteral("secuencia"),
        QStringLiteral("dj"),
        QStringLiteral("tipo_dj"),
        QStringLiteral("irregular"),
        QStringLiteral("cuitExt"),
        QStringLiteral("identificacion"),
        QStringLiteral("denominacion"),
        QStringLiteral("nacionalidad"),
        QStringLiteral("domicilio"),
        QStringLiteral("caracter_sujeto_exterior"),
        QStringLiteral("domicilio_pais"),
        QStringLiteral("paraisos_fiscales"),
        QStringLiteral("Independiente"),
    };
    QStringList defs;
    for (const QString &c : columns)
        defs << u'"' + c + QStringLiteral("\" TEXT");

    Transaction tx(m_own);
    // An earlier TMP, such as one a failed destructor left behind, is dropped first so the create
    // cannot fail on it.
    dropTable(m_own);
    m_own.execute(QStringLiteral("create table main.\"%1\" (%2)").arg(kTable, defs.join(QStringLiteral(", "))));
    // The descriptions are joined, not required: a subject whose nationality
    // or kind has no description is still listed. The country CUIT is written
    // with its digits, as the editor shows it.
    m_rows = m_own.execute(
        QStringLiteral("insert into main.\"%1\" select se.\"CUIT\", se.\"PERIODO\", se.\"MES\", se.\"SECUENCIA\", "
                       "se.\"DJ\", se.\"TIPO_DJ\", se.\"IRREGULAR\", cast(se.\"cuitExt\" as integer), "
                       "se.\"identificacion\", se.\"denominacion\", pe.\"descrip\", se.\"domicilio\", "
                       "cse.\"descripcion\", se.\"domicilio_pais\", se.\"paraisos_fiscales\", se.\"Independiente\" "
                       "from \"SOCIEDADES_EXTRANJERAS\" se "
                       "left join \"paisesext\" pe on pe.\"CODIGO\" = se.\"nacionalidad\" "
                       "left join \"CARACTER_DEL_SUJETO_DEL_EXTERIOR\" cse on cse.\"codigo\" = "
                       "se.\"caracter_sujeto_exterior\" "
                       "where se.\"CUIT\" = ? and se.\"PERIODO\" = ? and se.\"MES\" = ? and se.\"SECUENCIA\" = ? "
                       "and se.\"DJ\" = ? and se.\"TIPO_DJ\" = ? and se.\"IRREGULAR\" = ? "
                       "order by se.\"CODSOCIEDAD\"")
            .arg(kTable),
        {key.cuit, int(key.periodo), int(key.mes), int(key.secuencia), int(key.dj), int(kTipoDjMensual),
         int(key.irregular)});
    // The insert selects only rows of the monthly type that save writes, ordered by subject
    // number. m_rows keeps what execute answered for the insert, and rowCount reports it.
    tx.commit();
}

SubjectListing::~SubjectListing()
{
    try {
        // Destructors are noexcept by default, so an exception escaping here would call
        // std::terminate; it is swallowed instead.
        dropTable(m_own);
    } catch (...) {
        // The next listing drops it before it makes its own.
    }
}

void SubjectListing::dropTable(Database &own)
{
    // Checking first lets the drop run on a database that has no TMP yet, such as before the first
    // listing.
    if (own.hasTable(kTable))
        own.execute(QStringLiteral("drop table main.\"%1\"").arg(kTable));
}

}  // namespace qvrs
