// What the crash sweeps share: the operations a user runs through qvrs-cli,
// the installation each starts from, and the check of what a crash at any
// point leaves behind.
//
// Every operation runs on an installation at one fixed place, put back from a
// snapshot before each attempt (the links of QVRS.mdb name that place). After
// a fault the next start (qvrs-cli list) must open the installation without
// help and leave QVRS.mdb with exactly the rows of before the operation or of
// after it (after it once every commit of the operation was made), and a
// backup or an archive that exists must be whole.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qvrs::crash {

inline const QString kCuit = QStringLiteral("20-12345678-6");

struct RunResult {
    int code = -1;
    bool crashed = false;  // ended by a signal (a kill) or did not end
    QString out;
    QString err;
    QString describe() const;
};

// An operation as a user starts it.
struct Operation {
    QString name;
    QString base;       // the snapshot it starts from: "fresh", "one-return" or "two-returns"
    QStringList args;   // qvrs-cli's arguments; "{w}" stands for the installation's folder
    enum Output { None, Archive, Backup } output = None;
};

// The operations of the sweeps: the first start, a start and closing, a return
// import, a text import, generate, backup and restore.
const std::vector<Operation> &operations();
const Operation &operation(const QString &name);

// The rows of the five tables of a database file, as text (its header may lie
// scrambled or not); nullopt when it does not open or fails its integrity check.
std::optional<QByteArray> rowsOf(const QString &path, QString *why = nullptr);

// One installation at a fixed place, with the snapshots the operations start from.
class Sweep {
public:
    Sweep();
    ~Sweep();

    QString work() const;  // the installation's root: prog/, verq.mdb, input/, salida/, tmp/
    QString programDir() const { return work() + QStringLiteral("/prog"); }
    QStringList argsOf(const Operation &op) const;

    // The environment of a run of qvrs-cli on the installation.
    QProcessEnvironment environment() const;
    RunResult run(const QString &program, const QStringList &args, const QProcessEnvironment &env) const;
    RunResult runCli(const QStringList &args) const;

    // Puts the installation back as the snapshot was taken.
    void reset(const QString &base);

    // What an attempt must leave: the rows before and after the operation
    // (from a run without faults), its outputs, and its commits of QVRS.mdb.
    struct Expected {
        QByteArray before;
        QByteArray after;
        QByteArray reference;  // the user's tables of Kv010000.mdb (import formats, settings)
        std::map<QString, QByteArray> outputs;  // the files of salida/ after the run, by name
    };
    // Runs the operation without faults (`program` with `env`), after reset.
    Expected expect(const Operation &op, const QString &program, const QProcessEnvironment &env);

    // Checks what an attempt left; empty when sound, else why not. With
    // `mustBeAfter` only the rows after the operation are accepted.
    QString check(const Operation &op, const Expected &expected, bool mustBeAfter);

private:
    void prepare();
    void snapshot(const QString &name);

    QTemporaryDir m_root;
};

// A tally of attempts, printed and checked at the end of a sweep.
struct Tally {
    int tried = 0;
    std::vector<QString> failures;
    void add(const QString &what, const QString &failure);
    QString summary(const QString &title) const;
};

}  // namespace qvrs::crash
