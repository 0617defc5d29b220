// The program as a process: how it ends. Runs the built executable offscreen
// with its messages on standard error (QVRS_MESSAGES=console).
#include "TestSupport.h"

#include "app/Process.h"
#include "platform/Database.h"
#include "store/Schema.h"
#include "store/Store.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvrs;

namespace {

QString programBinary()
{
    return qEnvironmentVariable("QVRS_PROGRAM_BINARY");
}

// Another process that holds a shared lock on whatever file lies at `path`,
// following it when the file is replaced, until it is killed.
pid_t holdLockOn(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const pid_t child = fork();
    if (child != 0)
        return child;
    ino_t locked = 0;
    for (;;) {
        struct stat st {};
        if (::stat(file.constData(), &st) == 0 && st.st_ino != locked) {
            const int fd = ::open(file.constData(), O_RDONLY);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            if (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0)
                locked = st.st_ino;  // the descriptor stays open: the lock stays
        }
        ::usleep(500);
    }
}

// Whether another process holds a lock on the file.
bool lockedByAnother(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

class ProgramEndings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(programBinary().isEmpty()) << "QVRS_PROGRAM_BINARY is not set";
        // A start with nothing in front: no welcome, no selector, no update window.
        auto kv = Database::open(inst.referencePath(), inst.connect());
        kv->execute(QStringLiteral("UPDATE MSCONFIG SET Activo = ?"), {false});
        kv->execute(QStringLiteral("UPDATE SELECCION_DJ SET Mostrar = ?"), {false});
        ASSERT_TRUE(writeProcessLog(inst.programDir() + QStringLiteral("/proceso.log")));
    }

    // Starts the program, its boxes on standard error or (`boxes`) as windows
    // that wait for an answer, each also written to standard error as it
    // opens; `limit` (a shell's ulimit -f, in KiB) caps the size of the files
    // it writes, as a full disk does.
    void launch(QProcess &p, bool boxes = false, int limit = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QVRS_MESSAGES"), boxes ? QStringLiteral("windows+console") : QStringLiteral("console"));
        env.insert(QStringLiteral("QVRS_PROGRAM_DIR"), inst.programDir());
        env.insert(QStringLiteral("QVRS_TIMER_SCALE"), QStringLiteral("0.01"));
        p.setProcessEnvironment(env);
        if (limit > 0) {
            // A write beyond the limit fails (EFBIG) instead of ending the process.
            p.start(QStringLiteral("/bin/bash"),
                    {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(limit),
                     programBinary(), QStringLiteral("20-12345678-6")});
        } else {
            p.start(programBinary(), {QStringLiteral("20-12345678-6")});
        }
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Starts the program and waits until its main window is up (the icon is written).
    void start(QProcess &p, int limit = 0)
    {
        launch(p, false, limit);
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(inst.programDir() + QStringLiteral("/QVRs.ico")) && t.elapsed() < 60000
               && p.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        QThread::msleep(300);
    }

    test::TempInstall inst;
};

TEST_F(ProgramEndings, ATerminationRequestEndsNormallyWithCodeZero)
{
    QProcess p;
    start(p);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(inst.programDir() + QStringLiteral("/QVRs.lck")));
    // At rest the file is scrambled: a plain open fails.
    EXPECT_THROW(Database::open(inst.ownPath(), inst.connect()), DbError);
}

TEST_F(ProgramEndings, ADatabaseHeldByAnotherProcessAtClosingIsReportedWithoutACrash)
{
    QProcess p;
    start(p);
    const pid_t locker = holdLockOn(inst.ownPath());
    const QDeadlineTimer patience(60000);
    while (!lockedByAnother(inst.ownPath()) && !patience.hasExpired())
        ::usleep(200);
    ::kill(pid_t(p.processId()), SIGTERM);
    const bool finished = p.waitForFinished(60000);
    ::kill(locker, SIGKILL);
    ::waitpid(locker, nullptr, 0);
    ASSERT_TRUE(finished);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Crítico: El sistema no puede abrir la base de datos. Verifique si el "
                                            "sistema ya está abierto u otro proceso tiene bloqueada la base de "
                                            "datos.")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("exception"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(inst.programDir() + QStringLiteral("/QVRs.lck")));
}

TEST_F(ProgramEndings, ATerminationWhileStartUpErrorBoxesWaitEndsTheProgram)
{
    // Every start-up step that reads these tables reports an error in a box.
    createOwnDatabaseAt(inst.ownPath(), inst.referencePath(), inst.connect());
    {
        auto kv = Database::open(inst.referencePath(), inst.connect());
        kv->execute(QStringLiteral("DROP TABLE MSCONFIG"));
        kv->execute(QStringLiteral("DROP TABLE SELECCION_DJ"));
    }
    QProcess p;
    launch(p, /*boxes*/ true);
    // The first box (an error) is open, and waits for an answer, once it is written.
    QByteArray shown;
    p.setReadChannel(QProcess::StandardError);
    const QDeadlineTimer patience(120000);
    while (!shown.contains("Error") && p.state() == QProcess::Running && !patience.hasExpired())
        if (p.waitForReadyRead(1000))
            shown += p.readAllStandardError();
    ASSERT_EQ(p.state(), QProcess::Running) << shown.toStdString();
    ASSERT_TRUE(shown.contains("Error")) << shown.toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    bool finished = p.waitForFinished(30000);
    if (!finished) {
        // A second request must not be ignored either.
        ::kill(pid_t(p.processId()), SIGTERM);
        finished = p.waitForFinished(30000);
    }
    if (!finished) {
        p.kill();
        p.waitForFinished(10000);
    }
    ASSERT_TRUE(finished) << "the program kept waiting on its boxes";
    const QString err = QString::fromUtf8(shown + p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(inst.programDir() + QStringLiteral("/QVRs.lck")));
    // The closing steps ran: at rest the file is scrambled.
    EXPECT_THROW(Database::open(inst.ownPath(), inst.connect()), DbError);
}

TEST_F(ProgramEndings, AStartAfterACrashInTheMiddleOfACommitComesUp)
{
    createOwnDatabaseAt(inst.ownPath(), inst.referencePath(), inst.connect());
    {
        auto own = Database::open(inst.ownPath(), inst.connect());
        LinkReferenceTables(*own);
    }
    // The program was writing (the file in its running form) when it died.
    ASSERT_TRUE(test::commitCutShortBeforeTheJournalIsDeleted(
        inst.ownPath(), inst.connect(),
        QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                       "VALUES ('20-12345678-6', 2024, 3, 0, 1, 1, 0)")));
    QProcess p;
    start(p);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Error inesperado"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(inst.ownPath() + QStringLiteral("-journal")));
}

TEST_F(ProgramEndings, AFullDiskAtClosingIsReportedAndEndsWithCodeOne)
{
    // A database bigger than what the disk can still take.
    createOwnDatabaseAt(inst.ownPath(), inst.referencePath(), inst.connect());
    {
        auto own = Database::open(inst.ownPath(), inst.connect());
        LinkReferenceTables(*own);
        Transaction t(*own);
        Statement insert = own->prepare(
            QStringLiteral("INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                           "COD_sociedad, ID, Denominacion, Domicilio, Pais) "
                           "VALUES ('20-12345678-6', 2024, 3, 0, 1, 1, 0, 1, ?, ?, 'CALLE', '55000000000')"));
        for (int i = 1; i <= 4000; ++i)
            insert.execute({i, QString(60, QChar(u'A' + i % 26))});
        t.commit();
    }
    const qint64 size = QFileInfo(inst.ownPath()).size();
    ASSERT_GT(size, 400 * 1024);
    QProcess p;
    start(p, /*limit KiB*/ int(size / 1024 / 2));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Error: No se pudo compactar la base de datos: "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("La base de datos quedó como estaba."))) << err.toStdString();
    // Intact, and at rest as after any ending.
    auto own = OpenProtectedDatabase(inst.ownPath(), true, inst.connect());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->scalar(QStringLiteral("SELECT count(*) FROM Operaciones")).toInt(), 4000);
    EXPECT_FALSE(QFileInfo::exists(inst.programDir() + QStringLiteral("/SBaseAux.mdb")));
}

}  // namespace
