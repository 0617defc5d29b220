/*
 * Reads taxpayers, activities and addresses from the host register with parameterised queries.
 * Each query is ordered by rowid, so "first" means the first row the host stored. The two address
 * queries share one column list, which readAddress maps by position.
 */
#include "store/HostRegister.h"

namespace qvrs {

namespace {

// The indexes follow kAddressColumns. A null domFiscal reads as false, and a null codProv leaves
// the optional empty.
AddressRecord readAddress(const Cursor &c)
{
    AddressRecord a;
    a.ncontrib = qint32(c.int64(0));
    a.domFiscal = c.boolean(1).value_or(false);
    a.calle = c.text(2);
    a.nro = c.text(3);
    a.sector = c.text(4);
    a.torre = c.text(5);
    a.piso = c.text(6);
    a.dtoofloc = c.text(7);
    a.manzana = c.text(8);
    a.localidad = c.text(9);
    if (!c.isNull(10))
        a.codProv = qint16(c.int64(10));
    a.codPostal = c.text(11);
    return a;
}

// The order of this list fixes the column indexes readAddress uses; both must change together.
const QString kAddressColumns =
    QStringLiteral("ncontrib, domFiscal, calle, nro, sector, torre, piso, dtoofloc, manzana, localidad, codProv, "
                   "codPostal");

}  // namespace

std::optional<TaxpayerRecord> HostRegister::taxpayer(const QString &cuit)
{
    Cursor c = m_db.cursor(
        QStringLiteral("select cuit, DESCRIP, ncontrib, mescierreejcom from contribs where cuit = ? order by rowid"),
        {cuit});
    // When several rows share the CUIT, only the first stored one is returned.
    if (!c.next())
        return std::nullopt;
    TaxpayerRecord t;
    t.cuit = c.text(0);
    t.descrip = c.text(1);
    t.ncontrib = qint32(c.int64(2));
    // A null closing month leaves mesCierreEjCom empty rather than 0.
    if (!c.isNull(3))
        t.mesCierreEjCom = qint16(c.int64(3));
    return t;
}

std::vector<ActivityRecord> HostRegister::activities(qint32 ncontrib)
{
    std::vector<ActivityRecord> out;
    Cursor c = m_db.cursor(
        QStringLiteral("select ncontrib, CodAct, tipoAct from actContrib where ncontrib = ? order by rowid"),
        {ncontrib});
    while (c.next())
        out.push_back({qint32(c.int64(0)), c.real(1), c.text(2)});
    return out;
}

std::optional<double> HostRegister::principalActivity(qint32 ncontrib)
{
    // With rowid order and limit 1, the first stored "Principal" activity wins when there are
    // several.
    Cursor c = m_db.cursor(QStringLiteral("select CodAct from actContrib where ncontrib = ? and tipoAct = 'Principal' "
                                          "order by rowid limit 1"),
                           {ncontrib});
    if (!c.next())
        return std::nullopt;
    return c.real(0);
}

std::vector<AddressRecord> HostRegister::addresses(qint32 ncontrib)
{
    std::vector<AddressRecord> out;
    Cursor c = m_db.cursor(
        QStringLiteral("select %1 from domicilio where ncontrib = ? order by rowid").arg(kAddressColumns), {ncontrib});
    while (c.next())
        out.push_back(readAddress(c));
    return out;
}

std::optional<AddressRecord> HostRegister::fiscalAddress(qint32 ncontrib)
{
    Cursor c = m_db.cursor(
        QStringLiteral("select %1 from domicilio where ncontrib = ? and domFiscal <> 0 order by rowid limit 1")
            .arg(kAddressColumns),
        {ncontrib});
    if (!c.next())
        return std::nullopt;
    return readAddress(c);
}

}  // namespace qvrs
