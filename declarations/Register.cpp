/*
 * Implements the declaration register's rules on the program's own database, with reference and
 * host databases used only when present. Free helpers format sequence and kind texts and read the
 * host's view of the taxpayer. DeclarationRegister turns Criteria into a DeclarationKey with
 * declarationKeyOf and hands each question or change to the table classes. The activity of a new
 * declaration comes from the previous sequence of the same year when there is one, and otherwise
 * from the host register.
 */
#include "declarations/Register.h"

#include "platform/Messages.h"
#include "store/HostRegister.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Settings.h"
#include "store/Tables.h"

namespace qvrs {

void throwKeyNotFormed()
{
    // Raised as a DbError so that callers which report database errors show this one the same way.
    throw DbError(kTypeMismatchError, QStringLiteral("No coinciden los tipos"));
}

QString sequenceText(int secuencia)
{
    // Any nonzero value gets the "Rectificativa" text. For example, 12 gives "Rectificativa 12"
    // even though sequenceList stops at 9.
    return secuencia == 0 ? QStringLiteral("Original") : QStringLiteral("Rectificativa %1").arg(secuencia);
}

const QStringList &sequenceList()
{
    // Built once, on first use. Index i holds the text of sequence i, so a combo filled from this
    // list has its index equal to the sequence number.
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
    // Any kind outside 1..3 gets an empty name.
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
    const std::optional<TaxpayerRecord> found = HostRegister(host).taxpayer(cuit);
    // A taxpayer unknown to the host comes back with found false and both numbers at 0.
    if (!found)
        return t;
    t.found = true;
    // A missing closing month reads as 0, the same as none.
    t.closingMonth = found->mesCierreEjCom.value_or(0);
    t.number = found->ncontrib;
    return t;
}

double hostPrincipalActivity(Database &host, qint32 taxpayerNumber)
{
    return HostRegister(host).principalActivity(taxpayerNumber).value_or(0.0);
}

Rows DeclarationRegister::list(const QString &cuit, int dj)
{
    Rows rows;
    for (const DeclarationRecord &r : DeclarationsTable(m_own).ofKind(cuit, dj))
        rows.push_back(declarationRow(r, {QStringLiteral("sec")}, {sequenceText(r.key.secuencia)}));
    return rows;
}

Rows DeclarationRegister::allOfTaxpayer(const QString &cuit)
{
    Rows rows;
    for (const DeclarationRecord &r : DeclarationsTable(m_own).ofTaxpayer(cuit))
        rows.push_back(declarationRow(r));
    return rows;
}

bool DeclarationRegister::kindHasDeclarations(const QString &cuit, int dj)
{
    return DeclarationsTable(m_own).kindHasDeclarations(cuit, dj);
}

bool DeclarationRegister::exists(const Criteria &criteria)
{
    return DeclarationsTable(m_own).exists(declarationKeyOf(criteria));
}

Rows DeclarationRegister::find(const Criteria &criteria)
{
    Rows rows;
    // The lookup yields at most one record, so the result has zero or one row.
    if (const auto r = DeclarationsTable(m_own).find(declarationKeyOf(criteria)))
        rows.push_back(declarationRow(*r));
    return rows;
}

bool DeclarationRegister::previousSequenceExists(const DeclarationKey &key)
{
    DeclarationKey previous = key;
    // checkNewKey calls this only for sequence 1 or more, so there the key looked for is never
    // below 0.
    previous.secuencia = qint16(key.secuencia - 1);
    return DeclarationsTable(m_own).exists(previous);
}

CheckFailure DeclarationRegister::checkNewKey(const DeclarationKey &key)
{
    // Example: creating sequence 2 while sequence 1 of the same key is missing fails with focus on
    // cboSecuencia. An original (0) skips this rule.
    if (key.secuencia >= 1 && !previousSequenceExists(key))
        return {QStringLiteral("La secuencia debe ser correlativa"), QStringLiteral("cboSecuencia")};
    // Checked after the sequence rule. A key that is both out of order and already taken reports
    // the order problem.
    if (DeclarationsTable(m_own).exists(key))
        return {QStringLiteral("Esa declaración jurada ya existe"), QStringLiteral("txtPeriodo")};
    return {};
}

int DeclarationRegister::sequenceCode(const QString &text)
{
    // Without a reference database every text maps to 0, which activityOfNew treats as an
    // original.
    return m_reference ? sequenceCodeOf(*m_reference, text) : 0;
}

double DeclarationRegister::activityOfNew(const QString &cuit, qint32 year, const QString &text, qint32 taxpayerNumber)
{
    // The code comes from the secuencias table by its description; the text is not parsed as a
    // number.
    const int code = sequenceCode(text);
    if (code != 0) {
        if (const auto previous = previousSequenceActivity(m_own, cuit, year, code))
            return *previous;
    }
    // A code of 0 or no previous declaration ends here. A missing host gives 0.
    return m_host ? hostPrincipalActivity(*m_host, taxpayerNumber) : 0.0;
}

std::optional<double> previousSequenceActivity(Database &own, const QString &cuit, qint32 year, int sequence)
{
    return DeclarationsTable(own).previousSequenceActivity(cuit, year, sequence);
}

DeclarationRecord declarationRecordOf(const NewDeclaration &d)
{
    DeclarationRecord r;
    r.key = d.key;
    r.mesCierre = d.mesCierre;
    r.actividad = d.actividad;
    r.hora = d.hora;
    r.sinMovim = d.sinMovim;
    return r;
}

void insertDeclaration(Database &own, const NewDeclaration &d)
{
    DeclarationsTable(own).insert(declarationRecordOf(d));
}

void DeclarationRegister::create(const NewDeclaration &d)
{
    insertDeclaration(m_own, d);
}

void DeclarationRegister::remove(const Criteria &criteria)
{
    DeclarationsTable(m_own).remove(declarationKeyOf(criteria));
}

bool DeclarationRegister::partHasRows(const QString &table, const Criteria &criteria)
{
    const DeclarationKey key = declarationKeyOf(criteria);
    // The comparisons below use the name dataTable returns, not the text passed in.
    const QString t = dataTable(table).name;  // throws for a table that is not one of the program's
    if (t == QLatin1String("CUESTIONARIO"))
        return QuestionnaireTable(m_own).exists(key);
    if (t == QLatin1String("SOCIEDADES_EXTRANJERAS"))
        return SubjectsTable(m_own).count(key) > 0;
    if (t == QLatin1String("FORMAS_VINCULACION"))
        return LinkagesTable(m_own).count(key) > 0;
    if (t == QLatin1String("Operaciones"))
        return OperationsTable(m_own).count(key) > 0;
    // Any other table of the program, such as the register itself, is answered by whether the
    // declaration's register row exists.
    return DeclarationsTable(m_own).exists(key);
}

}  // namespace qvrs
