// Each operation killed (SIGKILL) at every write-class system call it makes,
// one run per call: qvrs-cli runs under a tracer that counts the calls that
// change files (writes, syncs, truncations, renames, links, removals, folders
// made or removed, files created or truncated by open) and kills the process
// as the chosen one begins. A kill keeps what the system already has, so after
// it the next start must open the installation with the rows of before the
// operation or of after it (after it once its last commit is through), and no
// archive or backup may be partial.
#include "CrashSweep.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <map>

using namespace qvrs::crash;

namespace {

// Outcome of one traced run. `calls` counts every write-class call that began, whether or not it
// was recorded. `what` and `commitsBefore` grow only when `record` is set, one entry per call in
// order, so entry n-1 describes call n.
struct Traced {
    RunResult run;
    int calls = 0;                   // write-class calls begun
    std::vector<QString> what;       // by call, when recorded
    std::vector<int> commitsBefore;  // commits of QVRS.mdb finished before each call
    // Finished commits counted so far. One is added each time an unlink whose path ends in
    // "/qvrs.mdb-journal" (any letter case) is allowed to run.
    int commits = 0;
};

// Resolves descriptor `fd` of thread `tid` through /proc/<tid>/fd/<fd>. The result is empty when
// the link cannot be read, and is cut to 4096 bytes.
QByteArray readLink(pid_t tid, long fd)
{
    char buffer[4096];
    const QByteArray link = "/proc/" + QByteArray::number(tid) + "/fd/" + QByteArray::number(qlonglong(fd));
    // readlink writes no terminator, so the returned count `n` bounds the copy.
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}

// Copies a NUL-terminated string out of the tracee's memory at `address` through /proc/<tid>/mem.
// It reads at most 4095 bytes and gives an empty result when the file cannot be opened or nothing
// is read.
QByteArray readString(pid_t tid, unsigned long long address)
{
    const int mem = ::open(("/proc/" + QByteArray::number(tid) + "/mem").constData(), O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return {};
    char buffer[4096];
    // Reading one byte less than the buffer leaves room for the terminator at `buffer[n]`.
    // QByteArray(const char *) then stops at the first NUL, which is where the tracee's string
    // ends.
    const ssize_t n = ::pread(mem, buffer, sizeof buffer - 1, off_t(address));
    ::close(mem);
    if (n <= 0)
        return {};
    buffer[n] = '\0';
    return QByteArray(buffer);
}

// A file of the disk: not a pipe, a socket, a terminal or a file of the system's own.
bool onDisk(const QByteArray &path)
{
    // Link texts that are not absolute paths fail the first test. Pipes and sockets read back as
    // such texts, so they are left out.
    return path.startsWith('/') && !path.startsWith("/dev/") && !path.startsWith("/proc/")
           && !path.startsWith("/sys/");
}

// Whether the call about to run changes a file; what it is, for the log.
bool writeClass(pid_t tid, const __ptrace_syscall_info &info, QByteArray *what)
{
    // Raw argument registers at syscall entry, in the order the kernel passes them.
    const auto &a = info.entry.args;
    // For calls whose first argument is a descriptor. The call counts only when the descriptor
    // resolves to a disk file. The child's stdout and stderr go to traced.out and traced.err,
    // which are on disk, so the program's own output writes count as well.
    auto fdTarget = [&](const char *name) {
        const QByteArray path = readLink(tid, long(a[0]));
        *what = QByteArray(name) + ' ' + path;
        return onDisk(path);
    };
    // For calls that take a path. A relative path (for example "QVRS.mdb-journal", resolved
    // against a dirfd or the work folder) cannot be judged by its prefix, so it counts. An
    // unreadable path also counts.
    auto pathTarget = [&](const char *name, unsigned long long address) {
        const QByteArray path = readString(tid, address);
        *what = QByteArray(name) + ' ' + path;
        return path.isEmpty() || !path.startsWith('/') || onDisk(path);
    };
    // The logged path is the destination name, and its argument slot depends on the call. rename,
    // link and symlink take it in a[1]. renameat, renameat2 and linkat take it in a[3], after two
    // dirfd/path pairs. symlinkat takes it in a[2]. unlinkat and mkdirat take it in a[1], after
    // the dirfd.
    switch (info.entry.nr) {
    case SYS_write:
        return fdTarget("write");
    case SYS_pwrite64:
        return fdTarget("pwrite");
    case SYS_writev:
        return fdTarget("writev");
    case SYS_pwritev:
    case SYS_pwritev2:
        return fdTarget("pwritev");
    case SYS_fsync:
        return fdTarget("fsync");
    case SYS_fdatasync:
        return fdTarget("fdatasync");
    case SYS_sync_file_range:
        return fdTarget("sync_file_range");
    case SYS_ftruncate:
        return fdTarget("ftruncate");
    case SYS_fallocate:
        return fdTarget("fallocate");
    // These flush whole file systems, so there is no single target to judge; they always count.
    case SYS_sync:
    case SYS_syncfs:
        *what = "sync";
        return true;
    case SYS_truncate:
        return pathTarget("truncate", a[0]);
    case SYS_rename:
    case SYS_link:
    case SYS_symlink:
        return pathTarget(info.entry.nr == SYS_rename ? "rename" : "link", a[1]);
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
        return pathTarget(info.entry.nr == SYS_linkat ? "link" : "rename", a[3]);
    case SYS_symlinkat:
        return pathTarget("link", a[2]);
    case SYS_unlink:
    case SYS_rmdir:
    case SYS_mkdir:
        return pathTarget(info.entry.nr == SYS_unlink ? "unlink" : "folder", a[0]);
    case SYS_unlinkat:
    case SYS_mkdirat:
        return pathTarget(info.entry.nr == SYS_unlinkat ? "unlink" : "folder", a[1]);
    case SYS_creat:
        return pathTarget("create", a[0]);
    // open counts only when it may create or truncate. The && skips reading the path otherwise,
    // and `what` then stays empty.
    case SYS_open:
        return (a[1] & (O_CREAT | O_TRUNC)) && pathTarget("create", a[0]);
    // openat's flags sit in a[2] and its path in a[1], one slot later than for open because the
    // dirfd comes first.
    case SYS_openat:
        return (a[2] & (O_CREAT | O_TRUNC)) && pathTarget("create", a[1]);
    default:
        return false;
    }
}

// Whole file content, or empty when the file cannot be opened.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `args` of qvrs-cli under the tracer; kills it as write-class call
// `killAt` begins (0: never). `record` keeps what each call is.
Traced traced(const Sweep &sweep, const QStringList &args, int killAt, bool record)
{
    Traced t;
    // The output files sit in the parent of the work folder, not inside it.
    const QString outPath = sweep.work() + QStringLiteral("/../traced.out");
    const QString errPath = sweep.work() + QStringLiteral("/../traced.err");
    // argv[0] is the path taken from QVRS_CLI_BINARY. execve does no PATH search, so this must be
    // a usable path.
    std::vector<QByteArray> argStore = {QFile::encodeName(qEnvironmentVariable("QVRS_CLI_BINARY"))};
    for (const QString &a : args)
        argStore.push_back(a.toLocal8Bit());
    // The child receives only these KEY=VALUE pairs from sweep.environment(), nothing inherited.
    std::vector<QByteArray> envStore;
    const QProcessEnvironment env = sweep.environment();
    for (const QString &k : env.keys())
        envStore.push_back((k + u'=' + env.value(k)).toLocal8Bit());
    // argv and envp point into the buffers of argStore and envStore. Those vectors must not change
    // after this point. Each array ends in the null pointer that execve requires.
    std::vector<char *> argv, envp;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Every byte the child needs is prepared before fork, so the child performs only system calls
    // before execve.
    const QByteArray work = QFile::encodeName(sweep.work());
    const QByteArray out = QFile::encodeName(outPath), err = QFile::encodeName(errPath);

    // In the child, stdin comes from /dev/null, stdout and stderr go to the files, and the working
    // directory becomes the work folder. Any failure in this setup exits with 127. These opens
    // happen before tracing starts, so they are never counted.
    const pid_t child = ::fork();
    if (child == 0) {
        const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0 || ::chdir(work.constData()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // A fork failure is reported as a crashed run with zero calls.
    if (child < 0) {
        t.run.crashed = true;
        return t;
    }
    // Collects the child's SIGSTOP and sets the options while it is stopped. TRACESYSGOOD marks
    // syscall stops as SIGTRAP|0x80. The CLONE/FORK/VFORK options attach new threads and processes
    // automatically. EXITKILL kills the tracees if the tracer dies.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK
                 | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    bool killed = false;
    int mainStatus = 0;
    // Waits on every tracee; __WALL includes clone threads. The loop ends when waitpid fails,
    // which happens once no tracees remain.
    for (;;) {
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0)
            break;
        // Any thread or process may end here, but only the main child's status decides the result.
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == child)
                mainStatus = status;
            continue;
        }
        if (!WIFSTOPPED(status))
            continue;
        const int sig = WSTOPSIG(status);
        int deliver = 0;
        // Only syscall-entry stops are examined. Once `killed` is set, no further call is counted.
        if (sig == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info {};
            if (!killed && ::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) > 0
                && info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                QByteArray what;
                if (writeClass(tid, info, &what)) {
                    ++t.calls;
                    if (record) {
                        t.what.push_back(QString::fromLocal8Bit(what));
                        t.commitsBefore.push_back(t.commits);
                    }
                    // The call is still at its entry stop, so SIGKILL ends the process before the
                    // call has any effect. `continue` leaves that thread unresumed; the kill ends
                    // it anyway.
                    if (t.calls == killAt) {
                        ::kill(child, SIGKILL);
                        killed = true;
                        continue;
                    }
                    // This check comes after the kill test, so a journal unlink that is killed is
                    // never counted. The value pushed into commitsBefore for this call was taken
                    // before the increment. Example: unlinks at calls 7 and 15 give commitsBefore
                    // 0 for call 7, 1 for calls 8 to 15, and 2 from call 16 on.
                    if (what.startsWith("unlink ") && what.toLower().endsWith("/qvrs.mdb-journal"))
                        ++t.commits;
                }
            }
        } else if ((status >> 16) == 0 && sig != SIGSTOP && sig != SIGTRAP) {
            deliver = sig;  // a signal for the process itself
        }
        ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void *>(long(deliver)));
    }
    // `crashed` means the main process ended by a signal, as SIGKILL does. `code` is -1 unless the
    // process exited normally.
    t.run.crashed = WIFSIGNALED(mainStatus);
    t.run.code = WIFEXITED(mainStatus) ? WEXITSTATUS(mainStatus) : -1;
    t.run.out = QString::fromUtf8(fileText(outPath));
    t.run.err = QString::fromUtf8(fileText(errPath));
    return t;
}

class KillSweep : public ::testing::TestWithParam<QString> {};

TEST_P(KillSweep, EveryKillLeavesAnInstallationThatOpensWithTheCommittedRows)
{
    // `expected` comes from a plain run of the operation. The recorded traced run then supplies
    // the call count and a label for each call. That run must exit with 0 and make at least one
    // write-class call.
    Sweep sweep;
    const Operation &op = operation(GetParam());
    const Sweep::Expected expected = sweep.expect(op, qEnvironmentVariable("QVRS_CLI_BINARY"), sweep.environment());
    sweep.reset(op.base);
    const Traced whole = traced(sweep, sweep.argsOf(op), 0, true);
    ASSERT_FALSE(whole.run.crashed) << whole.run.describe().toStdString();
    ASSERT_EQ(whole.run.code, 0) << whole.run.describe().toStdString();
    ASSERT_GT(whole.calls, 0);

    Tally tally;
    // One run per write-class call, each started from the operation's base state. The label
    // whole.what[n-1] describes call n only while every run makes the same calls in the same
    // order.
    for (int n = 1; n <= whole.calls; ++n) {
        sweep.reset(op.base);
        const Traced cut = traced(sweep, sweep.argsOf(op), n, false);
        const QString what = QStringLiteral("%1 killed at call %2 of %3 (%4)")
                                 .arg(op.name)
                                 .arg(n)
                                 .arg(whole.calls)
                                 .arg(whole.what[size_t(n - 1)]);
        // An unkilled run ended before reaching call n. It is added to the tally with the run's
        // description instead of being checked.
        if (!cut.run.crashed) {
            tally.add(what, QStringLiteral("the run ended before the call: ") + cut.run.describe());
            continue;
        }
        // Only the after-state is accepted once every commit of the whole run has finished before
        // call n. Example: with whole.commits 2, commitsBefore 2 gives true, while 1 allows either
        // state. With no commits, the after-state is never required.
        const bool mustBeAfter = whole.commits > 0 && whole.commitsBefore[size_t(n - 1)] == whole.commits;
        tally.add(what, sweep.check(op, expected, mustBeAfter));
    }
    const QString summary = tally.summary(QStringLiteral("kill sweep, ") + op.name);
    std::cout << summary.toStdString() << std::endl;
    EXPECT_TRUE(tally.failures.empty()) << summary.toStdString();
}

// One instance per operation name; the parameter string also names the test.
INSTANTIATE_TEST_SUITE_P(Operations, KillSweep,
                         ::testing::Values(QStringLiteral("first_start"), QStringLiteral("start_and_close"),
                                           QStringLiteral("return_import"), QStringLiteral("text_import"),
                                           QStringLiteral("generate"), QStringLiteral("backup"),
                                           QStringLiteral("restore")),
                         [](const auto &info) { return info.param.toStdString(); });

}  // namespace
