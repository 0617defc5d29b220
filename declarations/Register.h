// Rules of the register of declarations: the key criteria, the checks before a
// declaration is created, its activity, creating and deleting it, and the
// questions the section trees ask. The windows frmDDJJ, frmSelDJ and
// frmCopiarDDJJ only gather fields and show results.
#pragma once

#include <optional>

#include "platform/Database.h"
#include "platform/ErrorReport.h"
#include "store/DeclarationKey.h"
#include "store/Records.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

namespace qvrs {

// The window could not form the key from its fields (no month or no type chosen).
// Raised as the engine would report a value of the wrong type.
[[noreturn]] void throwKeyNotFormed();
constexpr int kTypeMismatchError = 13;

// "Original" for 0, "Rectificativa " + n for 1..9.
QString sequenceText(int secuencia);
// "Original", "Rectificativa 1" … "Rectificativa 9".
const QStringList &sequenceList();
// "Artículo 8 Inciso a - (F.2664)" etc. for 1..3.
QString kindName(int dj);

// The four tables that hold the parts of a declaration, in the order they are deleted.
const QStringList &partTableNames();

// The taxpayer as the host register knows it.
struct HostTaxpayer {
    bool found = false;
    qint16 closingMonth = 0;  // mescierreejcom
    qint32 number = 0;        // ncontrib
};
HostTaxpayer readHostTaxpayer(Database &host, const QString &cuit);

// CodAct of the first "Principal" activity of the taxpayer, 0 when there is none.
double hostPrincipalActivity(Database &host, qint32 taxpayerNumber);
// ACTIVIDAD of the taxpayer's declaration of `year` with the sequence before
// `sequence` (any month and kind), or nothing when there is none.
std::optional<double> previousSequenceActivity(Database &own, const QString &cuit, qint32 year, int sequence);

// Everything a new DDJJ row holds.
struct NewDeclaration {
    DeclarationKey key;
    qint16 mesCierre = 0;
    double actividad = 0;
    QTime hora;
    bool sinMovim = false;
};
// Stores a register row with all its columns in one statement.
void insertDeclaration(Database &own, const NewDeclaration &declaration);
// The DDJJ row of a new declaration (MAGIC and TOTAL at their defaults).
DeclarationRecord declarationRecordOf(const NewDeclaration &declaration);

// One failed check: the message (an Error message) and where the focus goes.
struct CheckFailure {
    QString message;
    QString focus;  // object name of the field, empty for none
    explicit operator bool() const { return !message.isEmpty(); }
};

// The register's questions and changes on the program's database. Reads on
// the reference and host databases are optional: a missing one counts as empty.
class DeclarationRegister {
public:
    DeclarationRegister(Database &own, Database *reference, Database *host)
        : m_own(own), m_reference(reference), m_host(host)
    {
    }

    // Rows of the grid: every DDJJ column plus `sec` ("Original"/"Rectificativa n"),
    // ordered by year, month and sequence.
    Rows list(const QString &cuit, int dj);
    // Every declaration of the taxpayer, of any kind.
    Rows allOfTaxpayer(const QString &cuit);
    bool kindHasDeclarations(const QString &cuit, int dj);

    bool exists(const Criteria &criteria);
    // The DDJJ row of the criteria (empty Rows when there is none).
    Rows find(const Criteria &criteria);
    // The declaration with the previous sequence of the same key exists.
    bool previousSequenceExists(const DeclarationKey &key);

    // Checks 3 and 4 of Aceptar for a key whose year and sequence were given.
    CheckFailure checkNewKey(const DeclarationKey &key);

    // Activity of a new declaration: that of the declaration with the previous
    // sequence code of the same year (any month and kind), else the host's.
    double activityOfNew(const QString &cuit, qint32 year, const QString &sequenceText, qint32 taxpayerNumber);
    // Codigo of the first `secuencias` row whose DESCRIP equals the text, 0 when none.
    int sequenceCode(const QString &sequenceText);

    // Stores the row with all its columns in one statement: it is either there
    // complete or not at all.
    void create(const NewDeclaration &declaration);
    // Deletes the DDJJ row and the rows of the four part tables in one
    // transaction: a failure leaves everything as it was.
    void remove(const Criteria &criteria);

    // The part table has a row of the declaration (section pictures).
    bool partHasRows(const QString &table, const Criteria &criteria);

private:
    Database &m_own;
    Database *m_reference;
    Database *m_host;
};

}  // namespace qvrs
