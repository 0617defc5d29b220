// qvrs-cli backup and restore on a temporary installation: the round trip,
// the files at rest, refusals that change nothing, the folder's lock.
#include "CliTest.h"

#include "app/Process.h"
#include "store/Schema.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvrs;
using namespace qvrs::test;

namespace {

QStringList backupArgs(const QString &out)
{
    return {QStringLiteral("backup"), QStringLiteral("--out"), out};
}

// Every file of a tree with its bytes: what "nothing changed" compares.
std::map<QString, QByteArray> snapshot(const QString &root)
{
    std::map<QString, QByteArray> files;
    // Keys are paths relative to `root`, so two snapshots of the same tree taken at different
    // times compare file by file; Hidden and Subdirectories make the walk take in dot files and
    // every nested folder, the program folder included.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A file that cannot be opened is still recorded, with empty bytes, so its presence still
        // counts in the comparison.
        files[QDir(root).relativeFilePath(path)] = fileBytes(path);
    }
    return files;
}

// Lists the files of `a` that changed or are gone in `b`, then the files only in `b` marked "
// (new)"; an empty list means nothing changed. Example: a = {x:"1", y:"2"} and b = {x:"1", z:"3"}
// give {"y", "z (new)"}.
QStringList differences(const std::map<QString, QByteArray> &a, const std::map<QString, QByteArray> &b)
{
    QStringList diff;
    for (const auto &[name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes)
            diff << name;
    for (const auto &[name, bytes] : b)
        if (!a.count(name))
            diff << name + QStringLiteral(" (new)");
    return diff;
}

// Backup and restore tests on the temporary installation; every test starts from an installation
// where QVRS.mdb may not exist yet.
class CliBackup : public CliTest {
protected:
    // A first run creates QVRS.mdb as the program's first start does.
    void createOwnDatabase()
    {
        // Any successful backup creates QVRS.mdb as a side effect; the copy it writes is of no use
        // here and is removed, so it cannot show up in later snapshots or listings.
        const CliRun r = run(backupArgs(inst.root() + QStringLiteral("/first.mdb")));
        ASSERT_EQ(r.code, 0) << r;
        QFile::remove(inst.root() + QStringLiteral("/first.mdb"));
    }
    QString backupPath(const QString &name) const { return inst.root() + u'/' + name; }
};

TEST_F(CliBackup, BackupThenRestoreBringsBackTheRowsAndKeepsTheReplacedFile)
{
    // First use: QVRS.mdb is created, and rests scrambled as after the program's ending.
    const CliRun first = run(backupArgs(backupPath(QStringLiteral("empty.mdb"))));
    ASSERT_EQ(first.code, 0) << first;
    ASSERT_TRUE(QFileInfo::exists(inst.ownPath()));
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
    // QProcess connects standard error to a pipe, not a terminal, so a carriage return there would
    // mean the command drew an in-place progress line anyway.
    EXPECT_FALSE(first.err.contains(u'\r')) << "a progress line on a standard error that is no terminal";

    // Adds the May 2023 declaration to the database at rest; withOwnDatabase unscrambles before
    // and scrambles again after, so the next command finds the file as the program leaves it.
    withOwnDatabase([](Database &db) { insertDeclaration(db, 2023, 5); });
    const QString copy = backupPath(QStringLiteral("copia.mdb"));
    const CliRun backup = run(backupArgs(copy));
    ASSERT_EQ(backup.code, 0) << backup;
    EXPECT_TRUE(backup.out.contains(copy)) << backup;
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
    {
        // The copy is an ordinary encrypted database: it opens with the password alone.
        EXPECT_NE(fileBytes(copy).left(15), QByteArray("SQLite format 3"));
        auto db = Database::open(copy, inst.connect());
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(periodsIn(*db), QList<int>{202305});
        for (const QString &table : dataTableNames())
            EXPECT_TRUE(db->hasTable(table)) << table.toStdString();
    }
    // The masked bits must both be zero: neither the group nor other users may read the copy.
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0)
        << "the copy holds the taxpayers' data: owner only";

    withOwnDatabase([](Database &db) { insertDeclaration(db, 2023, 6); });
    // The scrambled bytes just before the restore, so the .bak it leaves can be compared byte for
    // byte.
    const QByteArray replaced = fileBytes(inst.ownPath());

    const CliRun restore = run({QStringLiteral("restore"), copy});
    ASSERT_EQ(restore.code, 0) << restore;
    const QString bak = file(QStringLiteral("QVRS.mdb.bak"));
    EXPECT_TRUE(restore.out.contains(bak)) << restore;
    EXPECT_EQ(fileBytes(bak), replaced) << "the replaced file is kept as it was";
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
    // Only the copy's month remains after the restore; the June 2023 row now lives only in the
    // .bak.
    EXPECT_EQ(periodsAtRest(), QList<int>{202305});

    // The kept file, scrambled as it rests, restores too.
    const CliRun back = run({QStringLiteral("restore"), bak});
    ASSERT_EQ(back.code, 0) << back;
    // Restoring the .bak brings back both months, which shows a scrambled file is accepted as a
    // source, and the source itself is left scrambled.
    EXPECT_EQ(periodsAtRest(), (QList<int>{202305, 202306}));
    EXPECT_TRUE(restsScrambled(bak));

    // Neither folder may hold temporary, journal or scratch files, and the lock file must be gone
    // once the commands end.
    EXPECT_EQ(strayFiles(inst.programDir()), QStringList());
    EXPECT_EQ(strayFiles(inst.root()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("QVRs.lck"))));
}

TEST_F(CliBackup, RelativePathsAreTakenFromTheCallersFolder)
{
    // Opening the databases makes the program folder the current one; the
    // paths a user types still mean the folder the command was started in.
    const QString caller = inst.root() + QStringLiteral("/trabajo");
    ASSERT_TRUE(QDir().mkpath(caller));
    // The command starts in `caller`, so the relative "copia.mdb" has to land there and not in the
    // program folder the command switches to.
    const CliRun backup = run({QStringLiteral("backup"), QStringLiteral("--out"), QStringLiteral("copia.mdb")},
                              environment(), cliBinary(), caller);
    ASSERT_EQ(backup.code, 0) << backup;
    EXPECT_TRUE(QFileInfo::exists(caller + QStringLiteral("/copia.mdb")));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("copia.mdb"))));
    const CliRun restore =
        run({QStringLiteral("restore"), QStringLiteral("copia.mdb")}, environment(), cliBinary(), caller);
    EXPECT_EQ(restore.code, 0) << restore;
    // The relative --program-folder value is given from the caller's folder as well, and the run
    // must still succeed and write its copy there.
    const CliRun folder = run({QStringLiteral("backup"), QStringLiteral("--out"), QStringLiteral("otra.mdb"),
                               QStringLiteral("--program-folder"), QStringLiteral("../prog")},
                              environment(), cliBinary(), caller);
    EXPECT_EQ(folder.code, 0) << folder;
    EXPECT_TRUE(QFileInfo::exists(caller + QStringLiteral("/otra.mdb")));
}

TEST_F(CliBackup, AnExistingCopyIsReplacedOnlyWithReplace)
{
    createOwnDatabase();
    const QString copy = backupPath(QStringLiteral("copia.mdb"));
    ASSERT_EQ(run(backupArgs(copy)).code, 0);
    withOwnDatabase([](Database &db) { insertDeclaration(db, 2024, 1); });
    const QByteArray old = fileBytes(copy);

    // Without --replace an existing copy is refused with status 4, stderr names the option that
    // would allow it, and the old copy keeps its bytes.
    const CliRun refused = run(backupArgs(copy));
    EXPECT_EQ(refused.code, 4) << refused;
    EXPECT_TRUE(refused.err.contains(QLatin1String("--replace"))) << refused;
    EXPECT_EQ(fileBytes(copy), old);

    const CliRun replaced = run(backupArgs(copy) << QStringLiteral("--replace"));
    ASSERT_EQ(replaced.code, 0) << replaced;
    auto db = Database::open(copy, inst.connect());
    // The replaced copy holds only January 2024: the database was empty when the first copy was
    // made.
    EXPECT_EQ(periodsIn(*db), QList<int>{202401});
    EXPECT_EQ(strayFiles(inst.root()), QStringList());
}

TEST_F(CliBackup, TheProgramsOwnDatabasesAreNeverATarget)
{
    createOwnDatabase();
    const auto before = snapshot(inst.root());
    // Each of the program's three database files is refused with status 4 as a target, even with
    // --replace.
    for (const QString &target : {inst.ownPath(), inst.referencePath(), inst.hostPath()}) {
        const CliRun r = run(backupArgs(target) << QStringLiteral("--replace"));
        EXPECT_EQ(r.code, 4) << target.toStdString() << "\n" << r;
    }
    // The runs opened and closed the databases and wrote nothing.
    EXPECT_EQ(differences(before, snapshot(inst.root())), QStringList());
}

TEST_F(CliBackup, AWrongPasswordFailsWithStatus1AndChangesNothing)
{
    createOwnDatabase();
    withOwnDatabase([](Database &db) { insertDeclaration(db, 2023, 5); });
    const QString good = backupPath(QStringLiteral("good.mdb"));
    ASSERT_EQ(run(backupArgs(good)).code, 0);
    const auto before = snapshot(inst.root());

    QProcessEnvironment env = environment();
    // Only the password differs from a normal run; the files on disk are the same as the ones the
    // good copy came from.
    env.insert(QStringLiteral("QVRS_DB_PASSWORD"), QStringLiteral("otra-clave"));
    const QString copy = backupPath(QStringLiteral("copia.mdb"));
    // Both commands meet the wrong password: the backup when it opens QVRS.mdb, the restore on a
    // sound copy made with the right password.
    for (const QStringList &args : {backupArgs(copy), QStringList{QStringLiteral("restore"), good}}) {
        const CliRun r = run(args, env);
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_TRUE(r.err.contains(QLatin1String("3049"))) << r;
        EXPECT_FALSE(r.err.contains(QLatin1String("otra-clave"))) << "the password is never shown";
        // The snapshot of the whole root is checked after each command, so a file left by the
        // first command fails that iteration and is not blamed on the second.
        EXPECT_EQ(differences(before, snapshot(inst.root())), QStringList()) << r;
    }
}

TEST_F(CliBackup, AWrongPasswordOnAFirstUseCreatesNoDatabase)
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QVRS_DB_PASSWORD"), QStringLiteral("otra-clave"));
    const auto before = snapshot(inst.root());
    const CliRun r = run(backupArgs(backupPath(QStringLiteral("copia.mdb"))), env);
    EXPECT_EQ(r.code, 1) << r;
    // With no QVRS.mdb yet, a first run with the wrong password must fail before creating one.
    EXPECT_FALSE(QFileInfo::exists(inst.ownPath())) << "a database with another password would lock the program out";
    EXPECT_EQ(differences(before, snapshot(inst.root())), QStringList()) << r;
}

TEST_F(CliBackup, RestoreRefusesAFileThatIsNotAProgramDatabaseAndReplacesNothing)
{
    createOwnDatabase();
    withOwnDatabase([](Database &db) { insertDeclaration(db, 2023, 5); });
    const QString good = backupPath(QStringLiteral("good.mdb"));
    ASSERT_EQ(run(backupArgs(good)).code, 0);

    const QString text = backupPath(QStringLiteral("texto.mdb"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    const QString empty = backupPath(QStringLiteral("vacio.mdb"));
    // A file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    // The five tables, under another password.
    const QString otherPassword = backupPath(QStringLiteral("otra.mdb"));
    {
        // All five tables with their real definitions, but opened with a different password from
        // the installation's.
        auto db = Database::create(otherPassword, QStringLiteral(";PWD=otra-clave"));
        for (const QString &table : dataTableNames())
            db->execute(tableDefinition(table));
    }
    // The right password, but only some of the tables.
    const QString lacking = backupPath(QStringLiteral("incompleta.mdb"));
    {
        auto db = Database::create(lacking, inst.connect());
        db->execute(tableDefinition(QStringLiteral("DDJJ")));
        db->execute(tableDefinition(QStringLiteral("CUESTIONARIO")));
    }
    // Right password and names, another structure.
    const QString foreign = backupPath(QStringLiteral("ajena.mdb"));
    {
        auto db = Database::create(foreign, inst.connect());
        for (const QString &table : dataTableNames())
            db->execute(QStringLiteral("CREATE TABLE \"%1\" (x INTEGER)").arg(table));
    }
    // A sound copy whose pages were damaged afterwards.
    const QString damaged = backupPath(QStringLiteral("danada.mdb"));
    {
        QByteArray bytes = fileBytes(good);
        // Changes one byte at offset 600 of every 1024-byte page except the first, and only where
        // the page reaches past that offset. Example: a 4096-byte file gets bytes 1624, 2648 and
        // 3672 changed and its first 1024 bytes kept.
        for (qsizetype page = 1; page * 1024 + 600 < bytes.size(); ++page)
            bytes[page * 1024 + 600] = char(bytes[page * 1024 + 600] ^ 0x5A);
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Only the program folder is watched: the candidate files live in the root and are read, not
    // written.
    const auto before = snapshot(inst.programDir());
    for (const QString &candidate : {text, empty, otherPassword, lacking, foreign, damaged}) {
        const CliRun r = run({QStringLiteral("restore"), candidate});
        // Each unusable candidate is refused with status 4, and the message names the file
        // refused.
        EXPECT_EQ(r.code, 4) << candidate.toStdString() << "\n" << r;
        EXPECT_TRUE(r.err.contains(candidate)) << r;
        EXPECT_EQ(differences(before, snapshot(inst.programDir())), QStringList()) << candidate.toStdString();
    }
    // No restore got far enough to move QVRS.mdb aside, and the database at rest still holds May
    // 2023.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("QVRS.mdb.bak"))));
    EXPECT_EQ(periodsAtRest(), QList<int>{202305});

    const CliRun missing = run({QStringLiteral("restore"), backupPath(QStringLiteral("no-existe.mdb"))});
    // A source that does not exist gives status 1, not the refusal status 4.
    EXPECT_EQ(missing.code, 1) << missing;
}

TEST_F(CliBackup, RestoreWorksWhenTheDatabaseIsMissing)
{
    createOwnDatabase();
    withOwnDatabase([](Database &db) { insertDeclaration(db, 2022, 12); });
    const QString good = backupPath(QStringLiteral("good.mdb"));
    ASSERT_EQ(run(backupArgs(good)).code, 0);
    ASSERT_TRUE(QFile::remove(inst.ownPath()));

    // The restore must succeed with no database to replace, and it then leaves no .bak because
    // nothing was replaced.
    const CliRun r = run({QStringLiteral("restore"), good});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("QVRS.mdb.bak"))));
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
    EXPECT_EQ(periodsAtRest(), QList<int>{202212});
}

TEST_F(CliBackup, AFolderHeldByAnotherCommandIsRefusedWithStatus3)
{
    createOwnDatabase();
    const QString good = backupPath(QStringLiteral("good.mdb"));
    ASSERT_EQ(run(backupArgs(good)).code, 0);
    // This process holds the folder's lock as a running command would.
    ASSERT_EQ(acquireInstanceLock().state, InstanceLock::Acquired);
    const auto before = snapshot(inst.root());
    const QString copy = backupPath(QStringLiteral("copia.mdb"));
    for (const QStringList &args : {backupArgs(copy), QStringList{QStringLiteral("restore"), good}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 3) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("proceso %1").arg(::getpid()))) << r;
        EXPECT_EQ(differences(before, snapshot(inst.root())), QStringList()) << r;
    }
    // Once the lock is released, the same backup succeeds.
    releaseInstanceLock();
    EXPECT_EQ(run(backupArgs(copy)).code, 0);
}

TEST_F(CliBackup, AFolderInUseByTheProgramIsRefusedWithStatus3)
{
    const QString program = qEnvironmentVariable("QVRS_PROGRAM_BINARY");
    ASSERT_FALSE(program.isEmpty()) << "QVRS_PROGRAM_BINARY is not set";
    {
        // A start with nothing in front: no welcome, no selector, no update window.
        auto kv = Database::open(inst.referencePath(), inst.connect());
        // These two updates keep the welcome and selector windows from opening at start; the
        // program then runs with no window waiting for a click.
        kv->execute(QStringLiteral("UPDATE MSCONFIG SET Activo = ?"), {false});
        kv->execute(QStringLiteral("UPDATE SELECCION_DJ SET Mostrar = ?"), {false});
        ASSERT_TRUE(writeProcessLog(file(QStringLiteral("proceso.log"))));
    }
    QProcess qvrs;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QVRS_MESSAGES"), QStringLiteral("console"));
    // Offscreen drawing, messages on the console and timers run at a hundredth of their length, so
    // the program starts and stays up with no display.
    env.insert(QStringLiteral("QVRS_TIMER_SCALE"), QStringLiteral("0.01"));
    qvrs.setProcessEnvironment(env);
    qvrs.start(program, {QStringLiteral("20-12345678-6")});
    ASSERT_TRUE(qvrs.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    // Waits for QVRs.ico to appear in the program folder, for up to 60 seconds, or until the
    // program stops.
    while (!QFileInfo::exists(file(QStringLiteral("QVRs.ico"))) && t.elapsed() < 60000
           && qvrs.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_EQ(qvrs.state(), QProcess::Running) << qvrs.readAllStandardError().toStdString();

    const QString copy = backupPath(QStringLiteral("copia.mdb"));
    const CliRun r = run(backupArgs(copy));
    EXPECT_EQ(r.code, 3) << r;
    // The message names the process id of the running program, not that of the test.
    EXPECT_TRUE(r.err.contains(QStringLiteral("proceso %1").arg(qvrs.processId()))) << r;
    EXPECT_FALSE(QFileInfo::exists(copy));

    ::kill(pid_t(qvrs.processId()), SIGTERM);
    ASSERT_TRUE(qvrs.waitForFinished(60000));
    EXPECT_EQ(qvrs.exitCode(), 0) << qvrs.readAllStandardError().toStdString();
    // Once the program has ended the folder is free.
    const CliRun after = run(backupArgs(copy));
    EXPECT_EQ(after.code, 0) << after;
}

// An interruption that lands while the copy is being written lets the copy
// finish (the step in course) and the databases close in order. The copy is
// in course while a file other than the target lies in the target's folder:
// the command is held there (SIGSTOP), interrupted, and let go.
TEST_F(CliBackup, AnInterruptionDuringTheCopyFinishesItAndLeavesTheFilesInOrder)
{
    createOwnDatabase();
    // Enough rows that the copy is caught in course.
    withOwnDatabase([](Database &db) {
        insertDeclaration(db, 2023, 5);
        Transaction t(db);
        Statement insert = db.prepare(
            QStringLiteral("INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                           "COD_sociedad, ID, Denominacion, Domicilio, Pais) "
                           "VALUES ('20-12345678-6', 2023, 5, 0, 1, 1, 0, 1, ?, ?, 'CALLE', '55000000000')"));
        // Twenty thousand operations, each with a 60-character name of one letter that cycles with
        // the ID: ID 1 gives sixty B's and ID 25 gives sixty Z's.
        for (int i = 1; i <= 20000; ++i)
            insert.execute({i, QString(60, QChar(u'A' + i % 26))});
        t.commit();
    });
    const QString folder = backupPath(QStringLiteral("salida"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString copy = folder + QStringLiteral("/copia.mdb");
    // The copy counts as in course while any file other than copia.mdb lies in the output folder.
    auto inCourse = [&] {
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("copia.mdb"));
        return !files.isEmpty();
    };
    // Each attempt removes the old copy and starts over; twenty failed catches end the test.
    for (int attempt = 1;; ++attempt) {
        ASSERT_LE(attempt, 20) << "the copy was never caught in course";
        QFile::remove(copy);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(cliBinary(), backupArgs(copy));
        ASSERT_TRUE(p.waitForStarted(10000));
        const pid_t pid = pid_t(p.processId());
        while (!inCourse() && p.state() == QProcess::Running)
            QThread::usleep(100);
        ::kill(pid, SIGSTOP);
        if (!inCourse() || p.state() != QProcess::Running) {
            ::kill(pid, SIGCONT);  // it went past the copy before it was held: again
            p.waitForFinished(120000);
            continue;
        }
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("interrupción recibida"))) << err.toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        // The interrupted command ends normally with status 0 and says on stderr that it received
        // the interruption.
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        break;
    }
    // The copy was finished and checked: whole, with every row.
    auto db = Database::open(copy, inst.connect());
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Every one of the 20000 operations is in the copy, so the copy ran to its end despite the
    // interruption.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Operaciones")).toInt(), 20000);
    db.reset();
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
    EXPECT_EQ(periodsAtRest(), QList<int>{202305});
    EXPECT_EQ(strayFiles(inst.programDir()), QStringList());
    EXPECT_EQ(strayFiles(folder), QStringList());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("QVRs.lck"))));
}

TEST_F(CliBackup, ALockThatCannotBeMadeIsAFailureWithItsCause)
{
    createOwnDatabase();
    const auto before = snapshot(inst.root());
    QProcessEnvironment env = environment();
    QString program = cliBinary();
    QStringList args = backupArgs(backupPath(QStringLiteral("copia.mdb")));
    // A read-only program folder. The superuser writes anywhere: the command
    // then runs as an ordinary user who owns the installation.
    if (::geteuid() == 0) {
        QDirIterator it(inst.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QStringList paths{inst.root()};
        while (it.hasNext())
            paths << it.next();
        for (const QString &p : paths)
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0) << p.toStdString();
        args.prepend(program);
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), QStringLiteral("--")}
               + args;
        program = QStringLiteral("setpriv");
        // HOME and XDG_RUNTIME_DIR point into the installation, which the new user owns.
        env.insert(QStringLiteral("HOME"), inst.root());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), inst.root());
    }
    // Mode 0555 lets everyone read and enter the program folder but nobody write in it, so the
    // lock file cannot be created.
    ASSERT_EQ(::chmod(QFile::encodeName(inst.programDir()).constData(), 0555), 0);
    const CliRun r = run(args, env, program);
    ::chmod(QFile::encodeName(inst.programDir()).constData(), 0755);
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_TRUE(r.err.contains(QLatin1String("bloqueo"))) << r;
    // The failure is status 1, and stderr names both the lock and the reason it could not be made.
    EXPECT_TRUE(r.err.contains(QStringLiteral("no hay permiso para escribir en la carpeta del aplicativo"))) << r;
    EXPECT_EQ(differences(before, snapshot(inst.root())), QStringList()) << r;
}

TEST_F(CliBackup, TheProgramFolderIsTheExecutablesUnlessAnOptionOrTheEnvironmentSaysOtherwise)
{
    // Installed beside the program, the front finds its folder by itself.
    const QString installed = file(QStringLiteral("qvrs-cli"));
    // The binary is copied into the program folder and QVRS_PROGRAM_DIR is removed, so the folder
    // can only come from where the executable lies.
    ASSERT_TRUE(QFile::copy(cliBinary(), installed));
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("QVRS_PROGRAM_DIR"));
    const CliRun own = run(backupArgs(backupPath(QStringLiteral("a.mdb"))), env, installed);
    ASSERT_EQ(own.code, 0) << own;
    EXPECT_TRUE(QFileInfo::exists(inst.ownPath()));

    // The option wins over the environment.
    env.insert(QStringLiteral("QVRS_PROGRAM_DIR"), inst.root() + QStringLiteral("/nowhere"));
    const CliRun option =
        run(backupArgs(backupPath(QStringLiteral("b.mdb"))) << QStringLiteral("--program-folder") << inst.programDir(),
            env);
    EXPECT_EQ(option.code, 0) << option;

    // A CUIT the host register does not know works, with an empty name.
    const CliRun unknown = run(backupArgs(backupPath(QStringLiteral("c.mdb")))
                               << QStringLiteral("--cuit") << QStringLiteral("30999999990"));
    EXPECT_EQ(unknown.code, 0) << unknown;
}

}  // namespace
