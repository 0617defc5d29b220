// A store for the operations tests: a temporary installation with the shipped
// reference data (types of operation, countries, units, customs tables) and
// the sample nomenclator, the program's database created with its links, all
// opened into the session with a declaration and a subject selected.
#pragma once

#include "TestSupport.h"
#include "content/OperationRules.h"
#include "content/SubjectOperations.h"
#include "platform/Database.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Tables.h"

#include <QDate>

namespace qvrs::test {

inline const QString kOpCuit = QStringLiteral("20-12345678-6");

// Reference data the tests rely on (data/kv010000, data/pos_aran).
inline const QString kAfganistan = QStringLiteral("AFGANISTAN");
inline const QString kCuitAfganistan = QStringLiteral("55000003017");
inline const QString kAlemania = QStringLiteral("ALEMANIA, REP. FED.");
inline const QString kCuitAlemania = QStringLiteral("55000004382");
inline const QString kKilogramo = QStringLiteral("KILOGRAMO");
inline const QString kPartida = QStringLiteral("0101.21.00");
inline const QString kDescripcionPartida = QStringLiteral("Reproductores de raza pura");
// A valid import clearance of 2009 (office 001, type IC04) and its check letter.
inline const QString kDespacho2009 = QStringLiteral("09001IC04000001U");
inline const QString kCuitAce = QStringLiteral("20123456786");  // passes ValidarCUIT

// The 16-character customs document: the 15 given characters and their check letter.
inline QString documento(const QString &first15)
{
    return first15 + LetraVerificadora(first15);
}

inline DeclarationKey opKey(int periodo, int mes, int dj = 1, int secuencia = 0, const QString &cuit = kOpCuit)
{
    DeclarationKey k;
    k.cuit = cuit;
    k.periodo = periodo;
    k.mes = mes;
    k.secuencia = qint16(secuencia);
    k.dj = qint16(dj);
    k.irregular = 0;
    return k;
}

struct OperationsStore {
    TempInstall install;

    explicit OperationsStore(const DeclarationKey &key = opKey(2009, 6), qint32 codSociedad = 1)
    {
        resetSession();
        Session &s = session();
        s.connectSuffix = install.connect();
        createOwnDatabaseAt(install.ownPath(), install.referencePath(), install.connect());
        s.ownDb = Database::open(install.ownPath(), install.connect());
        s.referenceDb = Database::open(install.referencePath(), install.connect());
        s.nomenclatorDb = Database::open(install.nomenclatorPath(), install.connect());
        select(key, codSociedad);
    }
    ~OperationsStore() { resetSession(); }

    // Selects the declaration and the subject in the session.
    static void select(const DeclarationKey &key, qint32 codSociedad)
    {
        key.selectInSession();
        session().codSociedad = codSociedad;
    }

    Database &own() { return *session().ownDb; }
    Database *nomenclator() { return session().nomenclatorDb.get(); }

    // An operation stored directly: a type, an amount and a date, the rest as a general one.
    void addOperation(const DeclarationKey &key, qint32 codSociedad, qint32 id, int codOperacion,
                      const QString &monto = QStringLiteral("1"), const QDate &fecha = QDate())
    {
        OperationRecord r;
        r.key = key;
        r.codSociedad = codSociedad;
        r.id = id;
        r.codOperacion = qint16(codOperacion);
        r.sujetoEmisor = QStringLiteral("EMISOR %1").arg(id);
        r.denominacion = kAfganistan;
        r.domicilio = QStringLiteral("CALLE %1").arg(id);
        r.pais = kCuitAfganistan;
        r.fecha = fecha.isValid() ? fecha : QDate(key.periodo, key.mes, 1);
        Money m;
        Money::parse(monto, &m);
        r.montoFobTotal = m;
        OperationsTable(own()).insert(r);
    }

    qint64 countWhere(const QString &where, const Params &params = {})
    {
        return own().scalar(QStringLiteral("select count(*) from Operaciones where ") + where, params).toLongLong();
    }
};

// Valid entries of each frame for a declaration of 2009.
inline OperationEntry importacionValida()
{
    OperationEntry e;
    e.codOperacion = kOperacionImportacion;
    e.sujetoEmisor = QStringLiteral("ACME TRADING LLC");
    e.domicilio = QStringLiteral("MAIN STREET 1");
    e.pais = kAfganistan;
    e.cuitPais = kCuitAfganistan;
    e.fecha = QDate(2009, 6, 10);
    e.partida = kPartida;
    e.descripcionPartida = kDescripcionPartida;
    e.documento = kDespacho2009;
    e.paisOrigenDestino = kAlemania;
    e.paisProcedencia = kAfganistan;
    e.unidad = kKilogramo;
    e.cantUnidades = Money::fromScaled(125000);
    e.fobUnitario = Decimal::fromText(u"1.234567");
    e.montoFobTotal = Money::fromScaled(15432087);
    return e;
}

inline OperationEntry exportacionValida()
{
    OperationEntry e;
    e.codOperacion = kOperacionExportacion;
    e.sujetoReceptor = QStringLiteral("NORDIC PARTS AB");
    e.domicilio = QStringLiteral("KUNGSGATAN 2");
    e.pais = kAlemania;
    e.cuitPais = kCuitAlemania;
    e.fecha = QDate(2009, 6, 12);
    e.documento = documento(QStringLiteral("09001EC01000002"));
    e.partida = kPartida;
    e.descripcionPartida = kDescripcionPartida;
    e.paisOrigenDestino = kAfganistan;
    e.unidad = kKilogramo;
    e.cantUnidades = Money::fromScaled(20000);
    e.fobUnitario = Decimal::fromText(u"10");
    e.montoFobTotal = Money::fromScaled(200000);
    return e;
}

inline OperationEntry generalValida(int codOperacion = 3)
{
    OperationEntry e;
    e.codOperacion = codOperacion;
    e.sujetoEmisor = QStringLiteral("CONSULTORA DEL SUR");
    e.domicilio = QStringLiteral("AV. SIEMPRE VIVA 742");
    e.pais = kAfganistan;
    e.cuitPais = kCuitAfganistan;
    e.fecha = QDate(2009, 6, 30);
    e.montoFobTotal = Money::fromScaled(10000);
    return e;
}

}  // namespace qvrs::test
