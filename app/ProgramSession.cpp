/*
 * Runs a ProgramSession. The constructor calls open, which checks the password setting, takes the
 * folder lock and stores the connection suffix and CUIT in the shared session. Unless only the
 * lock is asked for, it then creates and opens the databases and reads the taxpayer. close undoes
 * this in a fixed order and the destructor calls it. m_status records how far open got; m_ownsLock
 * and m_databasesOpen tell close what it must undo.
 */
#include "app/ProgramSession.h"

#include "app/Process.h"
#include "platform/ErrorReport.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"

#include <QFileInfo>

namespace qvrs {

ProgramSession::ProgramSession(Options options) : m_options(std::move(options))
{
    open();
}

ProgramSession::~ProgramSession()
{
    close();
}

void ProgramSession::step(const QString &text) const
{
    if (m_options.onStep)
        m_options.onStep(text);
}

void ProgramSession::open()
{
    Session &s = session();
    const QString password = databasePassword();
    // Without a password nothing else is tried and no lock is taken, so close has nothing to undo.
    if (password.isEmpty()) {
        ShowMessage(QStringLiteral("No se encuentra la configuración del aplicativo (qvrs.ini). Por favor reinstale "
                                   "el sistema o consulte a su proveedor."),
                    MessageKind::Critico);
        m_status = Status::OpenFailed;
        return;
    }

    const InstanceLockResult lock = acquireInstanceLock();
    // The reason is kept for every outcome and is empty when the lock was acquired.
    m_lockDetail = lock.reason;
    switch (lock.state) {
    case InstanceLock::Acquired:
        break;
    case InstanceLock::HeldByAnother:
        m_status = Status::FolderInUse;
        return;
    case InstanceLock::Failed:
        m_status = Status::LockFailed;
        return;
    }
    // Set only on Acquired, so close releases the lock only for a session that got it.
    m_ownsLock = true;
    // The shared session changes only after the lock is held, so a refused session leaves
    // connectSuffix and cuit as they were.
    s.connectSuffix = QStringLiteral(";PWD=") + password;
    s.cuit = m_options.cuit;

    if (m_options.databases == Databases::LockOnly) {
        m_status = Status::Open;
        return;
    }

    bool opened = false;
    const bool ran = RunReporting([&] {
        // The creation step is announced only when QVRS.mdb is missing; a false from the creation
        // ends the work with opened still false.
        if (databaseFileMissing(ownDatabasePath()))
            step(QStringLiteral("Creando la base de datos..."));
        if (!CreateOwnDatabaseWhenMissing())
            return;
        step(QStringLiteral("Abriendo las bases de datos..."));
        opened = OpenAllDatabases();
    });
    if (!ran || !opened) {
        // The program's own database may already lie open and unscrambled
        // (a later database failed): it goes back to rest as after an ending.
        if (s.ownDb)
            m_databasesOpen = true;
        m_status = Status::OpenFailed;
        // close runs the maintenance only when m_databasesOpen was set just above, releases the
        // lock, and returns false because the status is OpenFailed.
        close();
        return;
    }
    m_databasesOpen = true;
    m_status = Status::Open;
    readTaxpayer();
}

void ProgramSession::readTaxpayer()
{
    Session &s = session();
    // Needs both a CUIT and the host register; otherwise the name stays empty and the activity 0.
    if (s.cuit.isEmpty() || !s.hostDb)
        return;
    // A CUIT the host register does not know works as in the program: no name, activity 0.
    try {
        const Rows contrib = s.hostDb->query(QStringLiteral("select * from contribs where cuit = ?"), {s.cuit});
        if (!contrib.empty()) {
            const Row &r = contrib.front();
            s.closingMonth = qint16(r.value(QStringLiteral("mescierreejcom")).toInt());
            s.taxpayerNumber = r.value(QStringLiteral("ncontrib")).toInt();
            m_taxpayerName = r.value(QStringLiteral("DESCRIP")).toString();
        }
        // The activity is looked up by the taxpayer number in the session, as the row above set
        // it.
        const Rows act =
            s.hostDb->query(QStringLiteral("select * from actContrib where ncontrib = ?"), {s.taxpayerNumber});
        if (!act.empty())
            m_activity = act.front().value(QStringLiteral("CodAct")).toInt();
        s.agencyMode = ScalarQuery(*s.ownDb, QStringLiteral("select agencia from parametros")).toBool();
    } catch (const DbError &e) {
        // A database error is reported and ends the reading; whatever was read before it stays.
        ReportError(e, ErrorStyle::Colon, MessageKind::Error);
    }
}

bool ProgramSession::close()
{
    // A second call returns true without repeating any step.
    if (m_closed)
        return true;
    m_closed = true;
    bool ok = true;
    if (m_databasesOpen) {
        const QString path = ownDatabasePath();
        // Compaction runs while the databases are still open and only after markWritten; its
        // failure is reported and the closing goes on.
        if (m_written) {
            step(QStringLiteral("Compactando la base de datos..."));
            const int compacted = CompactOwnDatabase(path);
            if (compacted != 0) {
                ReportError(compacted, QStringLiteral("No se pudo compactar la base de datos; queda como estaba."));
                ok = false;
            }
        }
        // The closing maintenance, step by step so that each failure is told.
        step(QStringLiteral("Verificando la base de datos..."));
        CloseAllDatabases();
        // Repair and scramble work on the closed file, only when it exists; the scramble is
        // skipped when the repair fails.
        if (QFileInfo::exists(path)) {
            const int repaired = RepairDatabaseFile(path);
            if (repaired != 0) {
                ReportError(repaired, QStringLiteral("No se pudo reparar la base de datos; queda sin proteger su "
                                                     "encabezado hasta el próximo cierre."));
                ok = false;
            } else {
                switch (ToggleHeaderScramble(path)) {
                case ToggleResult::Done:
                    break;
                case ToggleResult::Locked:  // its message was shown
                    ok = false;
                    break;
                case ToggleResult::Failed:
                    ReportError(DbErr::Generic, QStringLiteral("No se pudo proteger el encabezado de la base de "
                                                               "datos."));
                    ok = false;
                    break;
                }
            }
        }
        if (!CloseAllDatabasesReporting())
            ok = false;
        m_databasesOpen = false;
    }
    if (m_ownsLock) {
        releaseInstanceLock();
        m_ownsLock = false;
    }
    // A session that did not open fully returns false even when every closing step worked.
    return ok && m_status == Status::Open;
}

}  // namespace qvrs
