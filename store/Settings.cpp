/*
 * Reads and writes the single-row settings tables through m_db. Each reader takes the row with the
 * lowest rowid and returns nullopt when the table is empty, and each setter updates that same row
 * in its own transaction.
 */
#include "store/Settings.h"

namespace qvrs {

namespace {

// Sets one column of the first row of a single-row table, in one transaction.
bool setFirstRow(Database &db, const char *table, const char *column, bool value)
{
    // The update touches only the lowest-rowid row. On an empty table it changes nothing, and
    // false is returned after the commit.
    Transaction tx(db);
    const int changed = db.execute(QStringLiteral("update %1 set %2 = ? where rowid = (select min(rowid) from %1)")
                                       .arg(QLatin1String(table), QLatin1String(column)),
                                   {value});
    tx.commit();
    return changed > 0;
}

}  // namespace

std::optional<WelcomeRecord> SettingsTables::welcome()
{
    Cursor c = m_db.cursor(QStringLiteral("select NombreAplicativo, Mensaje, Activo from MSCONFIG order by rowid "
                                          "limit 1"));
    if (!c.next())
        return std::nullopt;
    WelcomeRecord w;
    // Null text columns keep the record's defaults; Activo is read with boolean() either way.
    if (!c.isNull(0))
        w.nombreAplicativo = c.text(0);
    if (!c.isNull(1))
        w.mensaje = c.text(1);
    w.activo = c.boolean(2);
    return w;
}

bool SettingsTables::setWelcomeActive(bool active)
{
    return setFirstRow(m_db, "MSCONFIG", "Activo", active);
}

std::optional<SettingsTables::Selector> SettingsTables::selector()
{
    Cursor c = m_db.cursor(QStringLiteral("select Mostrar from SELECCION_DJ order by rowid limit 1"));
    if (!c.next())
        return std::nullopt;
    return Selector{c.boolean(0)};
}

bool SettingsTables::setShowSelector(bool show)
{
    return setFirstRow(m_db, "SELECCION_DJ", "Mostrar", show);
}

std::optional<bool> SettingsTables::agencyMode()
{
    Cursor c = m_db.cursor(QStringLiteral("select agencia from PARAMETROS order by rowid limit 1"));
    if (!c.next())
        return std::nullopt;
    return c.boolean(0);
}

int sequenceCodeOf(Database &reference, const QString &sequenceText)
{
    Cursor c = reference.cursor(
        QStringLiteral("select Codigo from secuencias where DESCRIP = ? order by rowid limit 1"), {sequenceText});
    // Gives 0 when no row has that DESCRIP; among several matching rows, the lowest rowid wins.
    return c.next() ? int(c.int64(0)) : 0;
}

}  // namespace qvrs
