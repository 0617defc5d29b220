/*
 * Checks an operation entry against the rules of its frame, and turns it into a stored
 * OperationRecord and back. frameOfOperation picks the import, export or general frame from the
 * type code, and ValidarOperacion, escribir and entradaDe each branch on it. OperationLookups
 * turns country and unit names into the codes the table keeps, and codes back into names. It reads
 * the program's database and, for tariff headings, an optional nomenclator. A new row starts from
 * nuevoRegistro, so the columns escribir does not write stay Null.
 */
#include "content/OperationRules.h"

#include "platform/ErrorReport.h"

namespace qvrs {

namespace {

// Wraps a message as a refusal of one field; callers return it at once, so the first failing check
// decides the verdict.
OperationVerdict refuse(const QString &message, OperationField field)
{
    return OperationVerdict{FieldVerdict{message}, field};
}

QDate parseLimit(const QString &text)
{
    // A text not in this day/month/year form yields an invalid QDate.
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
}

// The dates of operations and contributions lie between the limits of their
// entry boxes; the boxes refuse other dates when they are left, and these
// rules refuse them when the entry does not come from a box.
bool withinDateLimits(const QDate &d)
{
    // Parsed once, on the first call, and reused by later calls; both ends are inclusive.
    static const QDate min = parseLimit(limites::kFechaMin);
    static const QDate max = parseLimit(limites::kFechaMax);
    return d >= min && d <= max;
}

QString dateLimitsMessage()
{
    // Builds the message from the same limit texts the check parses, so the message and the check
    // agree.
    return QStringLiteral("La fecha debe estar comprendida entre el ") + limites::kFechaMin + QStringLiteral(" y el ")
           + limites::kFechaMax + QStringLiteral(".");
}

// A CUIT of cuitextr is a number: a text that is not one cannot match.
std::optional<qint64> cuitNumber(const QString &cuit)
{
    // Surrounding spaces are ignored, so " 123 " gives 123, and any sign or hyphen gives nothing.
    // The 15-character cap keeps toLongLong within qint64, whose largest value has 19 digits.
    const QString t = cuit.trimmed();
    if (t.isEmpty() || t.size() > 15)
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t.toLongLong();
}

QString text(const QVariant &v)
{
    // A Null value becomes an empty text, which callers read as no match.
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

OperationFrame frameOfOperation(int codOperacion)
{
    // Only the two codes with frames of their own are singled out; 0, negative and unknown codes
    // all fall to General.
    switch (codOperacion) {
    case kOperacionImportacion:
        return OperationFrame::Importacion;
    case kOperacionExportacion:
        return OperationFrame::Exportacion;
    default:
        return OperationFrame::General;
    }
}

// ---------------------------------------------------------------- lookups

std::vector<CodedItem> OperationLookups::tiposDeOperacion(int dj)
{
    QString sql = QStringLiteral("select codigo_operacion, Descripcion from Operaciones_Anual_Descripcion");
    Params params;
    // A return of kind 3 lists only the import type.
    if (dj == 3) {
        sql += QStringLiteral(" where codigo_operacion = ?");
        params << int(kOperacionImportacion);
    }
    sql += QStringLiteral(" order by descripcion");
    std::vector<CodedItem> items;
    Cursor c = m_db.cursor(sql, params);
    while (c.next())
        items.push_back({c.text(0), c.text(1)});
    return items;
}

QStringList OperationLookups::paises()
{
    QStringList names;
    Cursor c = m_db.cursor(
        QStringLiteral("select descripcion from cuitextr where cod_tipo_sujeto = ? order by descripcion"), {0});
    while (c.next())
        names << c.text(0);
    return names;
}

std::vector<CodedItem> OperationLookups::unidades()
{
    std::vector<CodedItem> items;
    Cursor c =
        m_db.cursor(QStringLiteral("select codigo_medida, descripcion from Unidades_Medida order by descripcion"));
    while (c.next())
        items.push_back({c.text(0), c.text(1)});
    return items;
}

QString OperationLookups::cuitDePais(const QString &nombre)
{
    // An empty name means no choice and skips the query.
    if (nombre.isEmpty())
        return QString();
    return text(m_db.scalar(
        QStringLiteral("select cuitext from cuitextr where descripcion = ? and cod_tipo_sujeto = ?"), {nombre, 0}));
}

QString OperationLookups::paisDeCuit(const QString &cuit, bool soloPaises)
{
    // A CUIT that is not all digits cannot match the numeric column, so it gives empty without a
    // query.
    const std::optional<qint64> n = cuitNumber(cuit);
    if (!n)
        return QString();
    // soloPaises restricts the match to kind 0; otherwise a CUIT of any subject kind gives its
    // description.
    if (soloPaises)
        return text(m_db.scalar(
            QStringLiteral("select descripcion from cuitextr where cuitext = ? and cod_tipo_sujeto = ?"), {*n, 0}));
    return text(m_db.scalar(QStringLiteral("select descripcion from cuitextr where cuitext = ?"), {*n}));
}

QString OperationLookups::codigoDeUnidad(const QString &nombre)
{
    // Empty input gives empty output without a query.
    if (nombre.isEmpty())
        return QString();
    return text(
        m_db.scalar(QStringLiteral("select codigo_medida from Unidades_Medida where descripcion = ?"), {nombre}));
}

QString OperationLookups::unidadDeCodigo(const QString &codigo)
{
    // Works as the reverse of codigoDeUnidad, with the same shortcut for empty input.
    if (codigo.isEmpty())
        return QString();
    return text(
        m_db.scalar(QStringLiteral("select descripcion from Unidades_Medida where codigo_medida = ?"), {codigo}));
}

std::optional<QString> OperationLookups::descripcionPartida(const QString &nroPartida)
{
    // Without a nomenclator every heading is unknown, so validarPartida refuses each one as
    // nonexistent.
    if (!m_nomenclator)
        return std::nullopt;
    Cursor c = m_nomenclator->cursor(QStringLiteral("select Kesplib from Partidas_Arancelarias where NroPartida = ?"),
                                     {nroPartida});
    if (!c.next())
        return std::nullopt;
    // A found heading with a Null description gives an empty text, not nothing, so a heading that
    // exists stays distinct from one that does not.
    return c.isNull(0) ? QString(QLatin1String("")) : c.text(0);
}

// ---------------------------------------------------------------- validation

QDate OperationRules::ultimoDiaDelMes() const
{
    // periodo is the year and mes the month. Adding a month to the first day and stepping back one
    // day gives the last day; for month 2 of a leap year this is its 29th. A month outside 1..12
    // gives an invalid date, which validarGeneral treats as no bound.
    const QDate first(m_key.periodo, m_key.mes, 1);
    return first.isValid() ? first.addMonths(1).addDays(-1) : QDate();
}

OperationVerdict OperationRules::ValidarOperacion(const OperationEntry &entry)
{
    // A type of 0 or below is refused on the Tipo field before any frame is chosen.
    if (entry.codOperacion <= 0)
        return refuse(
            errorReportText(381, QStringLiteral("Índice de matriz de propiedades no válido"), ErrorStyle::NoColon),
            OperationField::Tipo);
    // General breaks out of the switch, so every code not handled as import or export reaches
    // validarGeneral.
    switch (frameOfOperation(entry.codOperacion)) {
    case OperationFrame::Importacion:
        return validarImportacion(entry);
    case OperationFrame::Exportacion:
        return validarExportacion(entry);
    case OperationFrame::General:
        break;
    }
    return validarGeneral(entry);
}

OperationVerdict OperationRules::validarPartida(const OperationEntry &e)
{
    // There are three refusals: nothing typed, a heading the nomenclator lacks, and an empty
    // description. The last checks the entry's own descripcionPartida as the frame shows it, not
    // the lookup's result.
    if (e.partida.isEmpty())
        return refuse(QStringLiteral("Debe ingresar la Partida Arancelaria."), OperationField::PartidaArancelaria);
    if (!m_lookups.descripcionPartida(e.partida))
        return refuse(QStringLiteral("La Partida Arancelaria no existe."), OperationField::PartidaArancelaria);
    if (e.descripcionPartida.isEmpty())
        return refuse(QStringLiteral("La Partida Arancelaria es inválida."), OperationField::PartidaArancelaria);
    return {};
}

OperationVerdict OperationRules::validarImportacion(const OperationEntry &e)
{
    using F = OperationField;
    if (e.sujetoEmisor.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el Sujeto Emisor."), F::SujetoEmisor);
    if (e.domicilio.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el domicilio del Sujeto."), F::Domicilio);
    if (e.pais.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el país del Sujeto."), F::Pais);
    // Presence is checked before the limits, and the limits before the year, so an empty date gets
    // the message asking for one.
    if (!e.fecha.isValid())
        return refuse(QStringLiteral("Debe ingresar la fecha de Oficialización."), F::Fecha);
    if (!withinDateLimits(e.fecha))
        return refuse(dateLimitsMessage(), F::Fecha);
    // Only the year is bounded here: any date within the limits in the declaration's year or
    // earlier passes.
    if (e.fecha.year() > m_key.periodo)
        return refuse(QStringLiteral("La fecha de Oficialización no puede ser mayor que el año de la DDJJ."), F::Fecha);
    // Imports check the heading before the customs document, and exports check the document first;
    // both pass the document check a date already validated above.
    if (OperationVerdict v = validarPartida(e); !v.valid())
        return v;
    if (FieldVerdict v = ValidarDocumentoAduanero(m_db, e.documento, kOperacionImportacion, e.fecha); !v.valid())
        return OperationVerdict{v, F::Documento};
    if (e.paisOrigenDestino.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el país de Origen."), F::PaisOrigenDestino);
    if (e.paisProcedencia.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el país de Procedencia."), F::PaisProcedencia);
    if (e.unidad.isEmpty())
        return refuse(QStringLiteral("Debe ingresar la Unidad."), F::Unidad);
    // An empty box is refused, but an entered zero passes these amount checks.
    if (!e.cantUnidades)
        return refuse(QStringLiteral("Debe ingresar la Cantidad de Unidades."), F::CantUnidades);
    if (!e.fobUnitario)
        return refuse(QStringLiteral("Debe ingresar el precio FOB unitario."), F::FobUnitario);
    if (!e.montoFobTotal)
        return refuse(QStringLiteral("Debe ingresar el Total FOB."), F::MontoFobTotal);
    // The contribution fields are required only for returns of kind 3.
    if (m_key.dj == 3) {
        const QString cuit = e.cuitAce.trimmed();
        // The length is taken after trimming, so surrounding spaces do not count, while a
        // hyphenated CUIT is longer than 11 characters and is refused.
        if (cuit.size() != 11)
            return refuse(QStringLiteral("Debe ingresar un CUIT de 11 posiciones sin guiones."), F::CuitAce);
        if (!ValidarCUIT(cuit))
            return refuse(QStringLiteral("Debe ingresar un CUIT de la ACE/QVR válido."), F::CuitAce);
        // Unlike the amounts above, a value equal to a default Money is refused as well as an
        // empty one.
        if (!e.valorAporte || *e.valorAporte == Money())
            return refuse(QStringLiteral("Debe ingresar el Valor Aporte."), F::ValorAporte);
        if (!e.fechaAporte.isValid())
            return refuse(QStringLiteral("Debe ingresar el Valor del Aporte."), F::FechaAporte);
        if (!withinDateLimits(e.fechaAporte))
            return refuse(dateLimitsMessage(), F::FechaAporte);
    }
    return {};
}

OperationVerdict OperationRules::validarExportacion(const OperationEntry &e)
{
    using F = OperationField;
    if (e.sujetoReceptor.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el Sujeto Receptor."), F::SujetoReceptor);
    if (e.domicilio.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el domicilio del Sujeto."), F::Domicilio);
    if (e.pais.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el país del Sujeto."), F::Pais);
    if (!e.fecha.isValid())
        return refuse(QStringLiteral("Debe ingresar la fecha de cumplido."), F::Fecha);
    if (!withinDateLimits(e.fecha))
        return refuse(dateLimitsMessage(), F::Fecha);
    if (e.fecha.year() > m_key.periodo)
        return refuse(QStringLiteral("La fecha de cumplido no puede ser mayor que el año de la DDJJ."), F::Fecha);
    if (FieldVerdict v = ValidarDocumentoAduanero(m_db, e.documento, kOperacionExportacion, e.fecha); !v.valid())
        return OperationVerdict{v, F::Documento};
    if (OperationVerdict v = validarPartida(e); !v.valid())
        return v;
    if (e.paisOrigenDestino.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el país de Destino."), F::PaisOrigenDestino);
    if (e.unidad.isEmpty())
        return refuse(QStringLiteral("Debe ingresar la Unidad."), F::Unidad);
    if (!e.cantUnidades)
        return refuse(QStringLiteral("Debe ingresar la Cantidad de Unidades."), F::CantUnidades);
    if (!e.fobUnitario)
        return refuse(QStringLiteral("Debe ingresar el precio FOB unitario."), F::FobUnitario);
    if (!e.montoFobTotal)
        return refuse(QStringLiteral("Debe ingresar el Total FOB."), F::MontoFobTotal);
    return {};
}

OperationVerdict OperationRules::validarGeneral(const OperationEntry &e)
{
    using F = OperationField;
    // Either subject is enough; the focus goes to the issuer field when both are empty.
    if (e.sujetoEmisor.isEmpty() && e.sujetoReceptor.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el Sujeto Emisor o el Sujeto Receptor."), F::SujetoEmisor);
    if (e.domicilio.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el domicilio del Sujeto."), F::Domicilio);
    if (e.pais.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el país del Sujeto."), F::Pais);
    if (!e.fecha.isValid())
        return refuse(QStringLiteral("Debe ingresar la fecha de operación."), F::Fecha);
    if (!withinDateLimits(e.fecha))
        return refuse(dateLimitsMessage(), F::Fecha);
    // The bound is the month's end, not its start, so an earlier month of any year within the
    // limits passes.
    if (const QDate last = ultimoDiaDelMes(); last.isValid() && e.fecha > last)
        return refuse(QStringLiteral("La fecha de operación debe corresponder al mes de la DJ."), F::Fecha);
    // Beyond subject, address, country and date, only the amount is required.
    if (!e.montoFobTotal)
        return refuse(QStringLiteral("Debe ingresar el total de la operación."), F::MontoFobTotal);
    return {};
}

// ---------------------------------------------------------------- storing

OperationRecord OperationRules::nuevoRegistro(qint32 codSociedad, qint32 id) const
{
    // Key, company and id are set, and the reset columns are those that escribir writes only for
    // some frames.
    OperationRecord r;
    r.key = m_key;
    r.codSociedad = codSociedad;
    r.id = id;
    // What the type of the operation does not write stays Null.
    r.sujetoEmisor.reset();
    r.sujetoReceptor.reset();
    r.permisoDespacho.reset();
    r.partidaArancelaria.reset();
    r.paisOrigenDestino.reset();
    r.paisProcedencia.reset();
    r.unidad.reset();
    r.cantUnidades.reset();
    r.fobUnitario.reset();
    r.montoFobTotal.reset();
    r.fecha.reset();
    r.fechaAporte.reset();
    return r;
}

void OperationRules::escribir(const OperationEntry &e, OperationRecord &r)
{
    // escribir only assigns, so columns the frame does not write keep what the record already
    // holds; a general operation being modified keeps its old import or export columns.
    const OperationFrame frame = frameOfOperation(e.codOperacion);
    r.codOperacion = qint16(e.codOperacion);
    r.denominacion = e.pais;
    r.domicilio = e.domicilio;
    // A CUIT already shown for the country is kept; only when it is empty is the name looked up,
    // which gives empty when the name is unknown.
    r.pais = e.cuitPais.isEmpty() ? m_lookups.cuitDePais(e.pais) : e.cuitPais;
    r.fecha = e.fecha.isValid() ? std::optional<QDate>(e.fecha) : std::nullopt;
    // Contributions belong to imports of returns of kind 3; every other operation
    // carries the neutral values.
    r.cuitAce = QStringLiteral(" ");
    r.valorAporte = Money();
    r.fechaAporte.reset();

    if (frame == OperationFrame::General) {
        r.sujetoEmisor = e.sujetoEmisor;
        r.sujetoReceptor = e.sujetoReceptor;
        r.montoFobTotal = e.montoFobTotal;
        // General operations store only the subjects and the amount, and stop before the document,
        // heading, country and unit columns.
        return;
    }
    if (frame == OperationFrame::Importacion) {
        r.sujetoEmisor = e.sujetoEmisor;
        // Names become codes through the lookups; a name with no match is stored as an empty text,
        // not Null.
        r.paisProcedencia = m_lookups.cuitDePais(e.paisProcedencia);
        if (m_key.dj == 3) {
            r.cuitAce = e.cuitAce.trimmed();
            r.valorAporte = e.valorAporte.value_or(Money());
            r.fechaAporte = e.fechaAporte.isValid() ? std::optional<QDate>(e.fechaAporte) : std::nullopt;
        }
    } else {
        r.sujetoReceptor = e.sujetoReceptor;
    }
    r.permisoDespacho = e.documento;
    r.partidaArancelaria = e.partida;
    r.paisOrigenDestino = m_lookups.cuitDePais(e.paisOrigenDestino);
    r.unidad = m_lookups.codigoDeUnidad(e.unidad);
    r.cantUnidades = e.cantUnidades;
    // The unit price is stored as a double, so entradaDe rebuilds it with Decimal::fromDouble.
    r.fobUnitario = e.fobUnitario ? e.fobUnitario->toDouble() : std::nullopt;
    r.montoFobTotal = e.montoFobTotal;
}

OperationEntry OperationRules::entradaDe(const OperationRecord &r)
{
    OperationEntry e;
    // The frame comes from the stored code, and a Null code counts as 0, which is read as General.
    e.codOperacion = r.codOperacion.value_or(0);
    const OperationFrame frame = frameOfOperation(e.codOperacion);
    e.sujetoEmisor = r.sujetoEmisor.value_or(QString());
    e.sujetoReceptor = r.sujetoReceptor.value_or(QString());
    e.domicilio = r.domicilio.value_or(QString());
    e.cuitPais = r.pais.value_or(QString());
    // The main country is looked up among subjects of every kind.
    e.pais = m_lookups.paisDeCuit(e.cuitPais, false);
    e.fecha = r.fecha.value_or(QDate());
    e.montoFobTotal = r.montoFobTotal;
    // General records stop here; their other entry fields keep their defaults.
    if (frame == OperationFrame::General)
        return e;
    e.documento = r.permisoDespacho.value_or(QString());
    e.partida = r.partidaArancelaria.value_or(QString());
    // Origin and procedence are countries; the destination is looked up as the main country is.
    e.paisOrigenDestino =
        m_lookups.paisDeCuit(r.paisOrigenDestino.value_or(QString()), frame == OperationFrame::Importacion);
    if (frame == OperationFrame::Importacion)
        e.paisProcedencia = m_lookups.paisDeCuit(r.paisProcedencia.value_or(QString()), true);
    // An empty code gives an empty unit name without a query.
    e.unidad = m_lookups.unidadDeCodigo(r.unidad.value_or(QString()));
    e.cantUnidades = r.cantUnidades;
    if (r.fobUnitario)
        e.fobUnitario = Decimal::fromDouble(*r.fobUnitario);
    // The contribution fields are copied back whatever the frame, so a record written by escribir
    // shows the single-space CUIT and a default Money outside kind-3 imports.
    e.cuitAce = r.cuitAce.value_or(QString());
    e.valorAporte = r.valorAporte;
    e.fechaAporte = r.fechaAporte.value_or(QDate());
    return e;
}

}  // namespace qvrs
