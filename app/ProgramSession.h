// One working session on a program folder, without windows: the sequence
// the program runs around its work, shared by the command-line front (and
// open to the windows).
//
//     ProgramSession s({.cuit = cuit});
//     if (s.status() != ProgramSession::Status::Open) return ...;   // nothing was changed
//     ... work on session().ownDb ...; s.markWritten();
//     if (!s.close()) return ...;                                   // failures were reported
//
// Opening: the password setting, the single-instance lock of the folder, the
// creation of QVRS.mdb when it is missing, OpenAllDatabases (with its
// recovery and links) and the taxpayer from the host register. Closing: the
// compaction when the work wrote, then the closing maintenance (repair and
// scramble), so the files rest as the program's own ending leaves them, and
// the lock goes. The destructor closes a session that was not closed.
#pragma once

#include <QString>

#include <functional>

namespace qvrs {

class ProgramSession {
public:
    enum class Status {
        Open,         // the lock is held (and the databases are open when asked)
        FolderInUse,  // the program or another session holds the folder (lockDetail() says who)
        LockFailed,   // the lock could not be made: lockDetail() gives the system's reason
        OpenFailed,   // no password setting, or the databases could not be created or opened (reported)
    };
    enum class Databases {
        Open,      // create QVRS.mdb when missing and open all databases
        LockOnly,  // only the lock and the password: work on closed files (restoring the database)
    };
    struct Options {
        QString cuit;  // the taxpayer as on the program's command line; empty for none
        Databases databases = Databases::Open;
        // Told what long work starts ("Compactando la base de datos..."), for a progress line.
        std::function<void(const QString &)> onStep;
    };

    explicit ProgramSession(Options options);
    ~ProgramSession();
    ProgramSession(const ProgramSession &) = delete;
    ProgramSession &operator=(const ProgramSession &) = delete;

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open && !m_closed; }
    QString lockDetail() const { return m_lockDetail; }

    // The taxpayer read from the host register ("" and 0 when the CUIT has no row).
    QString taxpayerName() const { return m_taxpayerName; }
    qint32 activity() const { return m_activity; }

    // The work changed QVRS.mdb: the close compacts it.
    void markWritten() { m_written = true; }
    bool written() const { return m_written; }

    // Compaction when written, closing maintenance, closing of every database
    // and release of the lock. False when a step failed; each failure was
    // reported through the message service. A second call does nothing.
    bool close();

private:
    void open();
    void readTaxpayer();
    void step(const QString &text) const;

    Options m_options;
    Status m_status = Status::OpenFailed;
    QString m_lockDetail;
    QString m_taxpayerName;
    qint32 m_activity = 0;
    bool m_ownsLock = false;
    bool m_databasesOpen = false;
    bool m_written = false;
    bool m_closed = false;
};

}  // namespace qvrs
