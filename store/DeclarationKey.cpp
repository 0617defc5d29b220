/*
 * Copies the seven key fields between a DeclarationKey and the session, in either direction, and
 * builds the parameterised WHERE criteria of a key.
 */
#include "store/DeclarationKey.h"

#include "store/Session.h"

namespace qvrs {

DeclarationKey DeclarationKey::fromSession()
{
    const Session &s = session();
    DeclarationKey k;
    k.cuit = s.cuit;
    k.periodo = s.periodo;
    k.mes = s.mes;
    k.secuencia = s.secuencia;
    k.dj = s.dj;
    k.tipoDj = s.tipoDj;
    k.irregular = s.irregular;
    return k;
}

void DeclarationKey::selectInSession() const
{
    Session &s = session();
    s.cuit = cuit;
    s.periodo = periodo;
    s.mes = mes;
    s.secuencia = secuencia;
    s.dj = dj;
    s.tipoDj = tipoDj;
    s.irregular = irregular;
}

Criteria DeclarationCriteria(const DeclarationKey &key)
{
    Criteria c;
    // Two blanks before "and periodo", as every stored query text has them.
    c.text = QStringLiteral("cuit = ?  and periodo = ? and mes = ? and secuencia = ? and dj = ? and tipo_dj = ? "
                            "and irregular = ?");
    // The values are bound in placeholder order. tipo_dj takes kTipoDjMensual rather than
    // key.tipoDj, so a key holding another tipoDj still reaches the rows stored with 1.
    c.values = {key.cuit,    int(key.periodo),    int(key.mes),      int(key.secuencia),
                int(key.dj), int(kTipoDjMensual), int(key.irregular)};
    return c;
}

Criteria DeclarationCriteria()
{
    // Reads the session's selection without changing it.
    return DeclarationCriteria(DeclarationKey::fromSession());
}

}  // namespace qvrs
