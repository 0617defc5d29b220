/*
 * Holds the fixed list of questionnaire items and the rules object that loads, checks, saves and
 * deletes one declaration's questionnaire row through QuestionnaireTable on the given database.
 * The rules object keeps the declaration key it was built with and uses it for every row
 * operation. save forces the stored key's type of declaration to kTipoDjMensual, and
 * selectionFormula writes that same constant, so the printed form selects the row that save
 * writes. check and the title, help and formula methods are static and need no database.
 */
#include "content/Questionnaire.h"

#include "content/EditorTitles.h"
#include "store/Tables.h"

namespace qvrs {

const std::array<QuestionnaireItem, QuestionnaireRecord::kItems> &questionnaireItems()
{
    // Built once, on the first call, as a function-local static; the returned reference stays
    // valid for the whole run, and the item at index i describes answers[i].
    static const std::array<QuestionnaireItem, QuestionnaireRecord::kItems> items = {{
        {QStringLiteral("Operó con títulos valores internacionales"), QStringLiteral("operatitulos")},
        {QStringLiteral("Realizó operaciones con derivados financieros internacionales"),
         QStringLiteral("operaderivfin")},
        {QStringLiteral("Realizó contratos de franquicia internacionales"), QStringLiteral("contratosfran")},
        {QStringLiteral("Efectuó operaciones de leasing internacionales"), QStringLiteral("operaleasing")},
        {QStringLiteral("Realizó adquisiciones de intangibles internacionales"), QStringLiteral("adquisint")},
        {QStringLiteral("Realizó ventas de intangibles internacionales"), QStringLiteral("ventasint")},
        {QStringLiteral("Realizó operaciones de factoring internacionales"), QStringLiteral("operfacinter")},
        {QStringLiteral("Efectuó reorganizaciones empresariales internacionales"), QStringLiteral("reorgempinter")},
        {QStringLiteral("Efectuó operaciones internacionales por más de $5.000.000"), QStringLiteral("masde5mill")},
        {QStringLiteral("Las operaciones internacionales efectuadas se ajustaron a las prácticas normales de mercado"),
         QStringLiteral("practicanormal")},
    }};
    return items;
}

QString selectionText(const QString &value)
{
    // The parameter is const, so it is copied before replace, which works in place. An empty value
    // gives two apostrophes; "It's" gives 'It''s'.
    return u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QuestionnaireRules::QuestionnaireRules(Database &own, const DeclarationKey &key) : m_own(own), m_key(key) {}

QString QuestionnaireRules::windowTitle(int dj)
{
    return editorTitle(QStringLiteral("Cuestionario"), dj);
}

int QuestionnaireRules::helpTopic(int dj)
{
    return topicForKind(dj, 51, 55, 60);
}

std::optional<QuestionnaireRecord> QuestionnaireRules::load()
{
    return QuestionnaireTable(m_own).find(m_key);
}

QString QuestionnaireRules::check(const QuestionnaireAnswers &answers)
{
    // Returns at the first item with no answer. Only a missing answer (nullopt) fails; an answer
    // of false counts as answered, so an array of all false passes.
    for (const std::optional<bool> &a : answers)
        if (!a)
            return kSinEspecificar;
    return QString();
}

void QuestionnaireRules::save(const QuestionnaireAnswers &answers, bool modifying)
{
    QuestionnaireRecord r;
    r.key = m_key;
    // Whatever type m_key carries, the row is always written with the monthly type, the same value
    // selectionFormula selects.
    r.key.tipoDj = kTipoDjMensual;
    r.answers = answers;
    QuestionnaireTable table(m_own);
    // The transaction spans the update and the insert, and commit is reached only when neither of
    // them threw.
    Transaction tx(m_own);
    // When adding, update is never tried and insert runs directly. When modifying, update
    // returning false (no row to rewrite) falls through to insert.
    if (!modifying || !table.update(r))
        table.insert(r);
    tx.commit();
}

bool QuestionnaireRules::remove()
{
    return QuestionnaireTable(m_own).remove(m_key);
}

QString QuestionnaireRules::selectionFormula(const DeclarationKey &key)
{
    // Only the CUIT is text and is quoted through selectionText; the numeric columns are written
    // bare. TIPO_DJ comes from kTipoDjMensual, not from key.tipoDj, matching what save stores.
    return QStringLiteral("{cuestionario.CUIT}=") + selectionText(key.cuit)
           + QStringLiteral(" and {cuestionario.PERIODO}=") + QString::number(key.periodo)
           + QStringLiteral(" and {cuestionario.mes}=") + QString::number(key.mes)
           + QStringLiteral(" and {cuestionario.SECUENCIA}=") + QString::number(key.secuencia)
           + QStringLiteral(" and {cuestionario.DJ}=") + QString::number(key.dj)
           + QStringLiteral(" and {cuestionario.TIPO_DJ}=") + QString::number(kTipoDjMensual)
           + QStringLiteral(" and {cuestionario.irregular}=") + QString::number(key.irregular);
}

}  // namespace qvrs
