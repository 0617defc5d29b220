/*
 * Reads the list of linkage cases and keeps one linkage row per subject of a declaration.
 * LinkageRules is bound to a declaration key and a company code, and load, save and remove all
 * reach LinkagesTable with that same pair. validate checks an entry and may change it: it clears
 * the option and the percentage of the case without participation, which save then writes as
 * zeros.
 */
#include "content/Linkages.h"

#include "store/Tables.h"

namespace qvrs {

std::vector<LinkageCase> linkageCases(Database &own)
{
    std::vector<LinkageCase> cases;
    Cursor c = own.cursor(QStringLiteral("select * from supuestos_vinculacion "));
    const int codigo = c.column(QStringLiteral("codigo_supuesto"));
    const int descripcion = c.column(QStringLiteral("Descripcion"));
    const int continuacion = c.column(QStringLiteral("continuacion"));
    while (c.next())
        cases.push_back({qint16(c.int64(codigo)), c.text(descripcion) + u' ' + c.text(continuacion)});
    return cases;
}

LinkageRules::LinkageRules(Database &own, const DeclarationKey &key, qint32 codSociedad)
    : m_own(own), m_key(key), m_codSociedad(codSociedad)
{
}

QString LinkageRules::windowTitle(int dj)
{
    return editorTitle(QStringLiteral("Formas de Vinculación"), dj);
}

int LinkageRules::helpTopic(int dj)
{
    return topicForKind(dj, 54, 57, 63);
}

std::optional<LinkageRecord> LinkageRules::load()
{
    return LinkagesTable(m_own).find(m_key, m_codSociedad);
}

EntryRefusal LinkageRules::validate(LinkageEntry *e)
{
    using namespace campos_vinculacion;
    // Compares the list position, not the case's code, so this case passes even when no code was
    // set.
    if (e->caso == kCasoSinParticipacion) {
        e->forma.reset();
        e->participacion.reset();
        return {};
    }
    // A chosen position with no code still counts as no case.
    if (e->caso < 0 || !e->codigo)
        return {kSinSupuesto, MessageKind::Informacion, Supuestos};
    if (!e->forma)
        return {kSinForma, MessageKind::Informacion, Directa};
    if (!e->participacion)
        return {kNoNumerico, MessageKind::Informacion, Participacion};
    // The entry control refuses these as they are typed; the rule holds for
    // every other way an entry arrives.
    if (*e->participacion > kMaximo)
        return {kMayorA100, MessageKind::Error, Participacion};
    // Exactly 0 and 100 pass; 100.5 and -1 are refused as errors, while the missing items above
    // are refused only as information.
    if (*e->participacion < 0)
        return {kNoCorrecto, MessageKind::Error, Participacion};
    return {};
}

void LinkageRules::save(const LinkageEntry &e)
{
    LinkageRecord r;
    LinkagesTable table(m_own);
    // The columns the editor does not write keep what they hold.
    if (std::optional<LinkageRecord> stored = table.find(m_key, m_codSociedad))
        r = *stored;
    r.key = m_key;
    // The stored row's kind is always kTipoDjMensual, whatever kind m_key holds.
    r.key.tipoDj = kTipoDjMensual;
    r.codSociedad = m_codSociedad;
    // Missing values become 0; a missing option becomes Directa, whose value is 0.
    r.codVinculacion = e.codigo.value_or(0);
    r.forma = qint16(e.forma.value_or(FormaVinculacion::Directa));
    r.participacion = e.participacion.value_or(0);
    table.save(r);
}

bool LinkageRules::remove()
{
    return LinkagesTable(m_own).remove(m_key, m_codSociedad);
}

}  // namespace qvrs
