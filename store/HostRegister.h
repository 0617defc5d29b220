// The host's register of taxpayers (verq.mdb): contribs, actContrib and
// domicilio. The host owns these tables; the program only reads them.
#pragma once

#include "platform/Database.h"

#include <QString>

#include <optional>
#include <vector>

namespace qvrs {

// contribs: one row per taxpayer.
struct TaxpayerRecord {
    QString cuit;                          // cuit, NN-NNNNNNNN-N
    QString descrip;                       // DESCRIP: the name
    qint32 ncontrib = 0;                   // ncontrib: the taxpayer's number in the host
    std::optional<qint16> mesCierreEjCom;  // mescierreejcom: closing month of the fiscal year
};

// actContrib: the activities of a taxpayer.
struct ActivityRecord {
    qint32 ncontrib = 0;
    double codAct = 0;  // CodAct
    QString tipoAct;    // "Principal" marks the main activity
};

// domicilio: the addresses of a taxpayer.
struct AddressRecord {
    qint32 ncontrib = 0;
    bool domFiscal = false;  // the fiscal address
    QString calle, nro, sector, torre, piso, dtoofloc, manzana, localidad;
    std::optional<qint16> codProv;  // PROVINCI.CODIGO
    QString codPostal;
};

class HostRegister {
public:
    explicit HostRegister(Database &host) : m_db(host) {}

    std::optional<TaxpayerRecord> taxpayer(const QString &cuit);
    // The taxpayer's activities in the order the host stored them.
    std::vector<ActivityRecord> activities(qint32 ncontrib);
    // CodAct of the first activity whose tipoAct is "Principal"; nothing when there is none.
    std::optional<double> principalActivity(qint32 ncontrib);
    // The taxpayer's addresses in the order the host stored them.
    std::vector<AddressRecord> addresses(qint32 ncontrib);
    // The first address marked as the fiscal one; nothing when there is none.
    std::optional<AddressRecord> fiscalAddress(qint32 ncontrib);

private:
    Database &m_db;
};

}  // namespace qvrs
