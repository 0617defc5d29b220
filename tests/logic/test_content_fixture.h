// A program folder for the tests of a declaration's parts: the shipped
// reference data, a QVRS.mdb made as the program makes it (its links reach
// paisesext, caracter_del_sujeto_del_exterior, supuestos_vinculacion, ...),
// and the databases opened into the session.
#pragma once

#include "TestSupport.h"
#include "platform/Database.h"
#include "store/DeclarationKey.h"
#include "store/Records.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Tables.h"

#include <QDateTime>
#include <QTime>

#include <memory>

namespace qvrs::test {

// CUIT used by every declaration key unless a test passes another.
inline const QString kContentCuit = QStringLiteral("20-12345678-6");

// Builds a declaration key. secuencia, dj and irregular are narrowed to qint16.
inline DeclarationKey declaration(int periodo, int mes, int secuencia = 0, int dj = 1, int irregular = 0,
                                  const QString &cuit = kContentCuit)
{
    DeclarationKey k;
    k.cuit = cuit;
    k.periodo = periodo;
    k.mes = mes;
    k.secuencia = qint16(secuencia);
    k.dj = qint16(dj);
    k.irregular = qint16(irregular);
    return k;
}

// A temporary installation wired into the process-wide session(). The constructor resets the
// session and creates the own database linked to the reference path. It then opens own, reference
// and host into the session. The destructor resets the session again. Because all instances share
// session(), two of them must not be alive at once.
struct ContentStore {
    TempInstall install;

    explicit ContentStore(const QString &cuit = kContentCuit)
    {
        resetSession();
        Session &s = session();
        s.connectSuffix = install.connect();
        createOwnDatabaseAt(install.ownPath(), install.referencePath(), s.connectSuffix);
        s.ownDb = Database::open(install.ownPath(), s.connectSuffix);
        s.referenceDb = Database::open(install.referencePath(), s.connectSuffix);
        s.hostDb = Database::open(install.hostPath(), s.connectSuffix);
        s.cuit = cuit;
        s.tipoDj = 1;
    }
    ~ContentStore() { resetSession(); }

    // References into the session. They are valid only until the next resetSession().
    Database &own() { return *session().ownDb; }
    Database &reference() { return *session().referenceDb; }

    // A DDJJ row, selected in the session as the register selects its current row.
    void addDeclaration(const DeclarationKey &k, bool select = true)
    {
        // mesCierre, hora and sinMovim are fixed, so every declaration row looks the same apart
        // from its key.
        DeclarationRecord d;
        d.key = k;
        d.mesCierre = 12;
        d.hora = QTime(10, 30);
        d.sinMovim = false;
        DeclarationsTable(own()).insert(d);
        if (select)
            this->select(k);
    }
    // Static because it acts only on the session, through the key.
    static void select(const DeclarationKey &k)
    {
        k.selectInSession();
    }

    // A subject with every column given, its form of linkage and `operations` operations.
    SubjectRecord addSubject(const DeclarationKey &k, qint32 code, const QString &name, int operations = 1,
                             bool linkage = true, double cuitExt = 55000002884.0)
    {
        SubjectRecord r;
        r.key = k;
        r.codSociedad = code;
        r.cuitExt = cuitExt;
        r.identificacion = QStringLiteral("NIF-%1").arg(code);
        r.denominacion = name;
        r.nacionalidad = 240;  // GRENADA
        r.domicilio = QStringLiteral("Calle %1").arg(code);
        r.caracterSujetoExterior = 0;
        r.domicilioPais = 240;
        r.paraisosFiscales = false;
        // The subject is independent only for dj 1.
        r.independiente = k.dj == 1;
        SubjectsTable(own()).insert(r);
        // The linkage row uses case 1, forma 0 and 10 percent participation.
        if (linkage) {
            LinkageRecord l;
            l.key = k;
            l.codSociedad = code;
            l.codVinculacion = 1;
            l.forma = 0;
            l.participacion = 10;
            LinkagesTable(own()).insert(l);
        }
        // Operation ids are code*100+id, so subject 2 with three operations gets 201, 202 and 203.
        // Each is dated on the first of the declaration's month, with montoFobTotal of 10000*id
        // scaled.
        for (int id = 1; id <= operations; ++id) {
            OperationRecord o;
            o.key = k;
            o.codSociedad = code;
            o.id = code * 100 + id;
            o.codOperacion = 3;
            o.denominacion = name;
            o.domicilio = QStringLiteral("Calle");
            o.pais = QStringLiteral("240");
            o.fecha = QDate(k.periodo, k.mes, 1);
            o.montoFobTotal = Money::fromScaled(10000 * id);
            OperationsTable(own()).insert(o);
        }
        return r;
    }

    // Counts the rows of `table` for k using DeclarationCriteria. `more` is appended with "and".
    // `values` follow the criteria's own values, in placeholder order. `table` is pasted into the
    // SQL text.
    qint64 count(const QString &table, const DeclarationKey &k, const QString &more = QString(),
                 const Params &values = {})
    {
        Criteria c = DeclarationCriteria(k);
        if (!more.isEmpty())
            c.text += QStringLiteral(" and ") + more;
        return own()
            .scalar(QStringLiteral("select count(*) from %1 where %2").arg(table, c.text), c.values + values)
            .toLongLong();
    }
};

}  // namespace qvrs::test
