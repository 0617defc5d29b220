// A small store for the declaration tests: the program's five data tables, a
// reference database with `secuencias` and a host register with one taxpayer,
// all in a temporary folder and opened into the session.
#pragma once

#include "declarations/Register.h"
#include "platform/Database.h"
#include "platform/Program.h"
#include "store/Schema.h"
#include "store/Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <map>
#include <memory>
#include <stdexcept>

namespace qvrs::test {

// DeclarationStore's default CUIT argument spells out the same text, so a store built with no
// arguments registers the taxpayer that key() uses by default.
inline const QString kCuit = QStringLiteral("20-12345678-6");

// A declaration key of the taxpayer kCuit unless another CUIT is given.
inline DeclarationKey key(int periodo, int mes, int secuencia, int dj = 1, int irregular = 0,
                          const QString &cuit = kCuit)
{
    // Each field is filled one by one. secuencia, dj and irregular are narrowed to qint16 with a
    // plain cast, so nothing here rejects a value outside that range.
    DeclarationKey k;
    k.cuit = cuit;
    k.periodo = periodo;
    k.mes = mes;
    k.secuencia = qint16(secuencia);
    k.dj = qint16(dj);
    k.irregular = qint16(irregular);
    return k;
}

// The three empty databases of a store, built once per process and password;
// every store starts from copies of them. The copies keep the files' salts, so
// opening them costs no key derivation.
inline QString declarationStoreTemplate(const QString &connect)
{
    // The cache is keyed by the connect text, so each password gets its own template folder. The
    // static map owns the QTemporaryDir objects, so the folders stay until the process ends.
    static std::map<QString, std::unique_ptr<QTemporaryDir>> built;
    auto it = built.find(connect);
    // Files are created only on the first call for a given connect text. Later calls with the same
    // text return the same path without touching the databases.
    if (it == built.end()) {
        auto dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            throw std::runtime_error("no temporary folder");
        // The own database gets every table listed by dataTableNames(), built from the schema's
        // definitions and left empty.
        auto own = Database::create(dir->filePath(QStringLiteral("QVRS.mdb")), connect);
        for (const QString &t : dataTableNames())
            own->execute(tableDefinition(t));
        // The reference database holds ten secuencias rows: code 0 'Original', then codes 1 to 9
        // 'Rectificativa 1' to 'Rectificativa 9', bound as parameters.
        auto reference = Database::create(dir->filePath(QStringLiteral("Kv010000.mdb")), connect);
        reference->execute(QStringLiteral("create table secuencias (Codigo INTEGER, DESCRIP TEXT)"));
        reference->execute(QStringLiteral("insert into secuencias values (0, 'Original')"));
        for (int i = 1; i <= 9; ++i)
            reference->execute(QStringLiteral("insert into secuencias values (?, ?)"),
                               {i, QStringLiteral("Rectificativa %1").arg(i)});
        // The host database gets both taxpayer tables but no rows. Each store adds its own
        // taxpayer through addTaxpayer after copying.
        auto host = Database::create(dir->filePath(QStringLiteral("verq.mdb")), connect);
        host->execute(QStringLiteral("create table contribs (cuit TEXT, DESCRIP TEXT, ncontrib INTEGER, "
                                     "mescierreejcom INTEGER)"));
        host->execute(QStringLiteral("create table actContrib (ncontrib INTEGER, CodAct REAL, tipoAct TEXT)"));
        // The folder enters the cache only after all three databases are built. If create or
        // execute throws, the unique_ptr removes the folder, and the next call builds it again.
        it = built.emplace(connect, std::move(dir)).first;
    }
    return it->second->path();
}

// Every store works on the single process-wide session(). It resets the session on construction
// and destruction, so stores are meant to live one at a time.
struct DeclarationStore {
    // The three copied databases live in this folder. The session's handles open files inside it.
    QTemporaryDir dir;

    explicit DeclarationStore(const QString &cuit = QStringLiteral("20-12345678-6"), qint32 taxpayerNumber = 77,
                              qint16 closingMonth = 6, double principalActivity = 511100)
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        // The session is reset before anything is set, so no connection or taxpayer from an
        // earlier store or test is left in it.
        resetSession();
        Session &s = session();
        QString password = databasePassword();
        // The fixed fallback is used when databasePassword() gives nothing. The resulting connect
        // text also keys the template cache.
        if (password.isEmpty())
            password = QStringLiteral("test-password");
        s.connectSuffix = QStringLiteral(";PWD=") + password;

        const QString from = declarationStoreTemplate(s.connectSuffix);
        // The lambda copies one template file into this store's folder and opens the copy. Owner
        // write permission is added so the copy is writable whatever permissions it came with. A
        // failed copy throws instead of opening a missing file.
        auto copy = [&](const char *name) {
            const QString target = dir.filePath(QString::fromLatin1(name));
            if (!QFile::copy(from + u'/' + QString::fromLatin1(name), target))
                throw std::runtime_error("cannot copy the store's template");
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
            return Database::open(target, s.connectSuffix);
        };
        s.ownDb = copy("QVRS.mdb");
        s.referenceDb = copy("Kv010000.mdb");
        // addTaxpayer runs only after this line, because it writes through session().hostDb.
        s.hostDb = copy("verq.mdb");
        addTaxpayer(cuit, QStringLiteral("EMPRESA DE PRUEBA S.A."), taxpayerNumber, closingMonth, principalActivity);

        s.cuit = cuit;
        s.taxpayerNumber = taxpayerNumber;
        s.closingMonth = closingMonth;
        s.tipoDj = 1;
    }
    // resetSession runs in the destructor body, before the member dir is destroyed and its folder
    // removed.
    ~DeclarationStore() { resetSession(); }

    // Each taxpayer adds one contribs row and two actContrib rows. The 'Secundaria' row is
    // inserted first with activity + 1, then the 'Principal' row with activity. With the default
    // 511100 that gives 511101 Secundaria, then 511100 Principal.
    void addTaxpayer(const QString &cuit, const QString &name, qint32 number, qint16 closingMonth, double activity)
    {
        Database &h = *session().hostDb;
        h.execute(QStringLiteral("insert into contribs values (?, ?, ?, ?)"), {cuit, name, number, int(closingMonth)});
        h.execute(QStringLiteral("insert into actContrib values (?, ?, 'Secundaria')"), {number, activity + 1});
        h.execute(QStringLiteral("insert into actContrib values (?, ?, 'Principal')"), {number, activity});
    }

    // This is valid only while a store has set up the session.
    Database &own() { return *session().ownDb; }

    // A DDJJ row as the register stores it.
    void addDeclaration(const QString &cuit, int periodo, int mes, int secuencia, int dj, int irregular = 0,
                        double actividad = 0, bool sinMovim = false, int mesCierre = 6)
    {
        // TIPO_DJ is always 1 and HORA always 10:30:00. The remaining values are bound in the
        // column order listed here.
        own().execute(QStringLiteral("insert into DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                                     "MESCIERRE, ACTIVIDAD, HORA, SinMovim) values (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
                      {cuit, periodo, mes, secuencia, dj, irregular, mesCierre, actividad, QTime(10, 30, 0), sinMovim});
    }

    // One row in each of the four part tables, every column given a value.
    void addParts(const QString &cuit, int periodo, int mes, int secuencia, int dj, int irregular = 0)
    {
        // These seven values start every part row. They are the declaration key, with TIPO_DJ
        // fixed at 1.
        const Params key = {cuit, periodo, mes, secuencia, dj, 1, irregular};
        Params q = key;
        // The questionnaire row gets ten alternating booleans after the key, starting with true.
        q << true << false << true << false << true << false << true << false << true << false;
        insert(QStringLiteral("CUESTIONARIO"), q);
        // One call writes one CUESTIONARIO row, plus two SOCIEDADES_EXTRANJERAS rows, two
        // FORMAS_VINCULACION rows and four Operaciones rows: two subjects, each with two
        // operations.
        for (int subject = 1; subject <= 2; ++subject) {
            Params p = key;
            // Subject 1 gets 30500000001.0 with flags (true, false), and subject 2 gets
            // 30500000002.0 with (false, true).
            p << subject << 30500000000.0 + subject << QStringLiteral("ID-%1").arg(subject)
              << QStringLiteral("Sociedad %1").arg(subject) << 212 << QStringLiteral("Calle %1").arg(subject) << 2
              << 203 << (subject == 1) << (subject == 2);
            insert(QStringLiteral("SOCIEDADES_EXTRANJERAS"), p);
            Params f = key;
            // The last value is 12.5 × subject, so 12.5 for subject 1 and 25.0 for subject 2.
            f << subject << 3 << 1 << 2 << 12.5 * subject;
            insert(QStringLiteral("FORMAS_VINCULACION"), f);
            for (int id = 1; id <= 2; ++id) {
                Params o = key;
                // The dates are built from periodo and mes, so mes must lie between 1 and 12 for
                // the QDate to be valid.
                o << subject << id << 1 << QStringLiteral("Emisor") << QStringLiteral("Receptor")
                  << QStringLiteral("Denominación") << QStringLiteral("Domicilio") << QStringLiteral("212")
                  << QDateTime(QDate(periodo, mes, 10), QTime(0, 0)) << QStringLiteral("09001IC04000123A")
                  << QStringLiteral("0101.21.00.100A") << QStringLiteral("212") << QStringLiteral("213")
                  << QStringLiteral("01") << QVariant::fromValue(Money::fromScaled(123456)) << 1.234567
                  << QVariant::fromValue(Money::fromScaled(9876543)) << QStringLiteral("30500000001")
                  << QVariant::fromValue(Money::fromScaled(5550000)) << QDateTime(QDate(periodo, mes, 20), QTime(0, 0));
                insert(QStringLiteral("Operaciones"), o);
            }
        }
    }

    // A whole row, values in schema order.
    void insert(const QString &table, const Params &values)
    {
        // One placeholder is made per value. The list must match the table's column count and
        // order, or the insert fails in the database.
        QStringList marks;
        for (int i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        // The table name goes into the SQL text through arg rather than being bound. Callers pass
        // fixed table names.
        own().execute(QStringLiteral("insert into %1 values (%2)").arg(table, marks.join(QStringLiteral(", "))),
                      values);
    }

    // Rows are counted by CUIT, PERIODO, MES, SECUENCIA and DJ only. Rows that differ just in
    // TIPO_DJ or IRREGULAR are counted together.
    qint64 count(const QString &table, const QString &cuit, int periodo, int mes, int secuencia, int dj)
    {
        return own()
            .scalar(QStringLiteral("select count(*) from %1 where cuit = ? and periodo = ? and mes = ? and "
                                   "secuencia = ? and dj = ?")
                        .arg(table),
                    {cuit, periodo, mes, secuencia, dj})
            .toLongLong();
    }
};

}  // namespace qvrs::test
