/*
 * Builds temporary program installations for tests and simulates a commit killed halfway. One
 * installation per data folder and password is laid out under a mutex and kept until the process
 * ends. Each TempInstall copies it into its own temporary folder and sets QVRS_PROGRAM_DIR, and
 * QVRS_DB_PASSWORD when that is unset or empty, restoring both in its destructor. The commit
 * simulation forks a child whose SQLite file layer ends it at a journal delete, and the parent
 * judges the outcome by the child's exit code and the journal left on disk.
 */
#include "TestSupport.h"

#include "platform/Database.h"
#include "store/ReferenceData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvrs::test {

namespace {

// What CTest puts in QVRS_DB_PASSWORD (tests/CMakeLists.txt), for runs outside CTest.
constexpr auto kCTestPassword = "qoWtuBesLamY";

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// One built installation per data folder and password, for the whole process. The
// folders are removed when the process ends.
QString cachedInstallation(const QString &data, const QString &pw)
{
    static std::mutex mutex;
    // The folders live in a function-local static, so they are removed only at process exit, never
    // between tests.
    static std::map<QString, std::unique_ptr<QTemporaryDir>> cache;
    const std::lock_guard<std::mutex> lock(mutex);
    // The newline keeps the two parts apart, so ("ab", "c") and ("a", "bc") get different entries.
    const QString key = data + QLatin1Char('\n') + pw;
    auto it = cache.find(key);
    if (it == cache.end()) {
        auto dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            fail(QStringLiteral("cannot create a temporary folder: %1").arg(dir->errorString()));
        // If this throws, dir is never stored and its folder goes on unwinding, so a later call
        // tries again.
        layOutInstallation(data, dir->path() + QStringLiteral("/prog"), pw);
        it = cache.emplace(key, std::move(dir)).first;
    }
    return it->second->path();
}

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    // Only files are listed, hidden ones included, so empty source folders are not recreated.
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString src = files.next();
        const QString dst = to + QLatin1Char('/') + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).absolutePath());
        if (!QFile::copy(src, dst))
            fail(QStringLiteral("cannot copy %1 to %2").arg(src, dst));
        // Copies of read-only sources must stay writable for the tests.
        QFile::setPermissions(dst, QFile::permissions(dst) | QFileDevice::WriteOwner);
    }
}

sqlite3_vfs *g_realVfs = nullptr;

// Deleting a journal is the last step of a commit: the process ends there.
int deleteEndsTheProcess(sqlite3_vfs *, const char *name, int syncDirectory)
{
    // _exit skips destructors, so the database stays open and the journal stays on disk; exit code
    // 0 tells the parent the commit was cut short.
    if (QByteArray(name).endsWith("-journal"))
        _exit(0);
    return g_realVfs->xDelete(g_realVfs, name, syncDirectory);
}

}  // namespace

bool commitCutShortBeforeTheJournalIsDeleted(const QString &path, const QString &connect, const QString &change)
{
    const pid_t child = fork();
    if (child == 0) {
        // Static because SQLite keeps this pointer after registration, so the struct must outlive
        // this block.
        static sqlite3_vfs killing;
        g_realVfs = sqlite3_vfs_find(nullptr);
        killing = *g_realVfs;
        killing.zName = "ends-at-journal-delete";
        killing.xDelete = deleteEndsTheProcess;
        // Registered as the default layer, differing from the real one only in its name and
        // xDelete.
        sqlite3_vfs_register(&killing, 1);
        try {
            auto db = Database::open(path, connect);
            db->execute(change);
        } catch (...) {
        }
        _exit(3);  // the commit was not cut short
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    // Needs both the exit through deleteEndsTheProcess and a non-empty journal file.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFileInfo(path + QStringLiteral("-journal")).size() > 0;
}

QString dataDir()
{
    const QString dir = qEnvironmentVariable("QVRS_TEST_DATA");
    if (dir.isEmpty())
        fail(QStringLiteral("QVRS_TEST_DATA is not set: run the tests through CTest or point it at data/"));
    return dir;
}

QString password()
{
    const QString pw = qEnvironmentVariable("QVRS_DB_PASSWORD");
    return pw.isEmpty() ? QString::fromLatin1(kCTestPassword) : pw;
}

QString connect()
{
    return QStringLiteral(";PWD=") + password();
}

TempInstall::SavedEnv TempInstall::setEnv(const char *name, const QByteArray &value)
{
    SavedEnv saved{name, qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value);
    return saved;
}

void TempInstall::restoreEnv(const SavedEnv &saved)
{
    if (saved.had)
        qputenv(saved.name.constData(), saved.value);
    else
        qunsetenv(saved.name.constData());
}

TempInstall::TempInstall()
{
    if (!m_root.isValid())
        fail(QStringLiteral("cannot create a temporary folder: %1").arg(m_root.errorString()));
    const QString built = cachedInstallation(dataDir(), password());
    copyTree(built, m_root.path());

    m_programDir = setEnv("QVRS_PROGRAM_DIR", programDir().toLocal8Bit());
    // An empty value is replaced too; its SavedEnv then holds had and an empty value, which the
    // destructor puts back.
    if (qEnvironmentVariable("QVRS_DB_PASSWORD").isEmpty()) {
        m_password = setEnv("QVRS_DB_PASSWORD", password().toUtf8());
        m_setPassword = true;
    }
}

TempInstall::~TempInstall()
{
    if (m_setPassword)
        restoreEnv(m_password);
    restoreEnv(m_programDir);
}

}  // namespace qvrs::test
