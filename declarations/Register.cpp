#include "declarations/Register.h"

#include "platform/Messages.h"
#include "store/Session.h"

namespace qvrs {

void throwKeyNotFormed()
{
    throw DbError(kTypeMismatchError, QStringLiteral("No coinciden los tipos"));
}

QString sequenceText(int secuencia)
{
    return secuencia == 0 ? QStringLiteral("Original") : QStringLiteral("Rectificativa %1").arg(secuencia);
}

const QStringList &sequenceList()
{
    static const QStringList list = [] {
        QStringList l;
        for (int i = 0; i <= 9; ++i)
            l << sequenceText(i);
        return l;
    }();
    return list;
}

QString kindName(int dj)
{
    switch (dj) {
    case 1:
        return QStringLiteral("Artículo 8 Inciso a - (F.2664)");
    case 2:
        return QStringLiteral("Artículo 8 incisos b y c - (F.2665)");
    case 3:
        return QStringLiteral("Artículo 14 - (F.2666)");
    default:
        return QString();
    }
}

const QStringList &partTableNames()
{
    static const QStringList names = {QStringLiteral("sociedades_extranjeras"), QStringLiteral("cuestionario"),
                                      QStringLiteral("formas_vinculacion"), QStringLiteral("operaciones")};
    return names;
}

HostTaxpayer readHostTaxpayer(Database &host, const QString &cuit)
{
    HostTaxpayer t;
    const Rows rows = host.query(QStringLiteral("select * from contribs where cuit = ?"), {cuit});
    if (rows.empty())
        return t;
    t.found = true;
    t.closingMonth = qint16(rows.front().value(QStringLiteral("mescierreejcom")).toInt());
    t.number = qint32(rows.front().value(QStringLiteral("ncontrib")).toInt());
    return t;
}

double hostPrincipalActivity(Database &host, qint32 taxpayerNumber)
{
    const Rows rows = host.query(
        QStringLiteral("select * from actcontrib where ncontrib = ? and tipoAct = 'Principal'"), {int(taxpayerNumber)});
    if (rows.empty())
        return 0;
    return rows.front().value(QStringLiteral("CodAct")).toDouble();
}

Rows DeclarationRegister::list(const QString &cuit, int dj)
{
    return m_own.query(QStringLiteral("select *, case when Secuencia = 0 then 'Original' "
                                      "else 'Rectificativa ' || Secuencia end as sec "
                                      "from ddjj where cuit = ? and dj = ? order by periodo, mes, secuencia"),
                       {cuit, dj});
}

Rows DeclarationRegister::allOfTaxpayer(const QString &cuit)
{
    return m_own.query(QStringLiteral("select * from ddjj where cuit = ?"), {cuit});
}

bool DeclarationRegister::kindHasDeclarations(const QString &cuit, int dj)
{
    return !m_own.query(QStringLiteral("select 1 from DDJJ where [CUIT] = ? and [DJ] = ? limit 1"), {cuit, dj}).empty();
}

bool DeclarationRegister::exists(const Criteria &criteria)
{
    return !m_own
                .query(QStringLiteral("select 1 from ddjj where ") + criteria.text + QStringLiteral(" limit 1"),
                       criteria.values)
                .empty();
}

Rows DeclarationRegister::find(const Criteria &criteria)
{
    return m_own.query(QStringLiteral("select * from ddjj where ") + criteria.text, criteria.values);
}

bool DeclarationRegister::previousSequenceExists(const DeclarationKey &key)
{
    DeclarationKey previous = key;
    previous.secuencia = qint16(key.secuencia - 1);
    const Criteria c = DeclarationCriteria(previous);
    const QVariant n = m_own.scalar(QStringLiteral("select count(1) from ddjj where ") + c.text, c.values);
    return !n.isNull() && n.toLongLong() != 0;
}

CheckFailure DeclarationRegister::checkNewKey(const DeclarationKey &key)
{
    if (key.secuencia >= 1 && !previousSequenceExists(key))
        return {QStringLiteral("La secuencia debe ser correlativa"), QStringLiteral("cboSecuencia")};
    if (exists(DeclarationCriteria(key)))
        return {QStringLiteral("Esa declaración jurada ya existe"), QStringLiteral("txtPeriodo")};
    return {};
}

int DeclarationRegister::sequenceCode(const QString &text)
{
    if (!m_reference)
        return 0;
    const Rows rows = m_reference->query(QStringLiteral("select Codigo, DESCRIP from secuencias"));
    for (const Row &r : rows)
        if (r.value(QStringLiteral("DESCRIP")).toString() == text)
            return r.value(QStringLiteral("Codigo")).toInt();
    return 0;
}

double DeclarationRegister::activityOfNew(const QString &cuit, qint32 year, const QString &text, qint32 taxpayerNumber)
{
    const int code = sequenceCode(text);
    if (code != 0) {
        if (const auto previous = previousSequenceActivity(m_own, cuit, year, code))
            return *previous;
    }
    return m_host ? hostPrincipalActivity(*m_host, taxpayerNumber) : 0.0;
}

std::optional<double> previousSequenceActivity(Database &own, const QString &cuit, qint32 year, int sequence)
{
    // Ordered so that the answer does not depend on the order rows were stored in.
    const Rows rows = own.query(QStringLiteral("select ACTIVIDAD from ddjj where cuit = ? and periodo = ? "
                                               "and secuencia = ? order by mes, dj, tipo_dj, irregular"),
                                {cuit, int(year), sequence - 1});
    if (rows.empty())
        return std::nullopt;
    return rows.front().value(0).toDouble();
}

void insertDeclaration(Database &own, const NewDeclaration &d)
{
    const DeclarationKey &k = d.key;
    own.execute(QStringLiteral("insert into DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                               "MESCIERRE, ACTIVIDAD, HORA, SinMovim) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {k.cuit, int(k.periodo), int(k.mes), int(k.secuencia), int(k.dj), int(k.tipoDj), int(k.irregular),
                 int(d.mesCierre), d.actividad, d.hora, d.sinMovim});
}

void DeclarationRegister::create(const NewDeclaration &d)
{
    insertDeclaration(m_own, d);
}

void DeclarationRegister::remove(const Criteria &criteria)
{
    Transaction t(m_own);
    m_own.execute(QStringLiteral("delete from ddjj where ") + criteria.text, criteria.values);
    for (const QString &table : partTableNames())
        m_own.execute(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + criteria.text,
                      criteria.values);
    t.commit();
}

bool DeclarationRegister::partHasRows(const QString &table, const Criteria &criteria)
{
    return !m_own
                .query(QStringLiteral("select 1 from ") + table + QStringLiteral(" where ") + criteria.text
                           + QStringLiteral(" limit 1"),
                       criteria.values)
                .empty();
}

}  // namespace qvrs
