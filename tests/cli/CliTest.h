// Runs the built qvrs-cli as a user's shell or script runs it, on a temporary
// installation, with no display: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
// are removed from its environment.
//
//     CliTest: inst (the installation), run({"backup", "--out", f}) -> {code, out, err}
#pragma once

#include "TestSupport.h"

#include "platform/Database.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>

namespace qvrs::test {

struct CliRun {
    int code = -1;
    QString out;
    QString err;
    bool crashed = false;
};

inline QString cliBinary()
{
    return qEnvironmentVariable("QVRS_CLI_BINARY");
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline std::ostream &operator<<(std::ostream &os, const CliRun &r)
{
    return os << "exit " << r.code << (r.crashed ? " (crashed)" : "") << "\n--- stdout\n"
              << r.out.toStdString() << "--- stderr\n"
              << r.err.toStdString();
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(cliBinary().isEmpty()) << "QVRS_CLI_BINARY is not set"; }

    // The environment of a run: this process's, without any display, on the
    // installation's program folder.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QVRS_PROGRAM_DIR"), inst.programDir());
        env.insert(QStringLiteral("QVRS_DB_PASSWORD"), inst.password());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }

    CliRun run(const QStringList &args, const QProcessEnvironment &env, const QString &program = cliBinary(),
               const QString &workingDirectory = QString()) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        if (!workingDirectory.isEmpty())
            p.setWorkingDirectory(workingDirectory);
        p.start(program, args);
        CliRun r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            r.crashed = true;
        }
        r.code = p.exitCode();
        r.crashed = r.crashed || p.exitStatus() != QProcess::NormalExit;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    CliRun run(const QStringList &args) const { return run(args, environment()); }

    QString file(const QString &name) const { return inst.programDir() + u'/' + name; }

    // Works on QVRS.mdb as it rests (scrambled): unscrambles, opens, lets `work`
    // run, closes and scrambles again.
    void withOwnDatabase(const std::function<void(Database &)> &work) const
    {
        ASSERT_EQ(ToggleHeaderScramble(inst.ownPath()), ToggleResult::Done);
        {
            auto db = Database::open(inst.ownPath(), inst.connect());
            work(*db);
        }
        ASSERT_EQ(ToggleHeaderScramble(inst.ownPath()), ToggleResult::Done);
    }

    // True when the file lies as the program leaves its database at rest: a
    // plain open fails, and it opens once its header is put back.
    bool restsScrambled(const QString &path) const
    {
        try {
            Database::open(path, inst.connect());
            return false;
        } catch (const DbError &) {
        }
        const QByteArray before = fileBytes(path);
        if (ToggleHeaderScramble(path) != ToggleResult::Done)
            return false;
        bool opens = false;
        try {
            opens = Database::open(path, inst.connect())->scalar(QStringLiteral("PRAGMA integrity_check")).toString()
                    == QLatin1String("ok");
        } catch (const DbError &) {
        }
        ToggleHeaderScramble(path);
        return opens && fileBytes(path) == before;
    }

    static void insertDeclaration(Database &db, int year, int month)
    {
        db.execute(QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                                  "VALUES (?, ?, ?, 0, 1, 1, 0)"),
                   {QStringLiteral("20-12345678-6"), year, month});
    }

    // The months (year * 100 + month) of the DDJJ rows of a plain database file.
    QList<int> periodsIn(Database &db) const
    {
        QList<int> periods;
        for (const Row &r : db.query(QStringLiteral("SELECT PERIODO, MES FROM DDJJ ORDER BY PERIODO, MES")))
            periods << r.value(0).toInt() * 100 + r.value(1).toInt();
        return periods;
    }
    QList<int> periodsAtRest() const
    {
        QList<int> periods;
        withOwnDatabase([&](Database &db) { periods = periodsIn(db); });
        return periods;
    }

    // Leftovers a failed or finished run must not leave: temporary files,
    // compaction scratch files, journals.
    static QStringList strayFiles(const QString &folder)
    {
        QStringList stray;
        for (const QString &e : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (e.endsWith(QLatin1String(".tmp")) || e.endsWith(QLatin1String("-journal"))
                || e.compare(QLatin1String("SBaseAux.mdb"), Qt::CaseInsensitive) == 0
                || e.endsWith(QLatin1String(".new")) || e.endsWith(QLatin1String(".rebuild")))
                stray << e;
        return stray;
    }

    TempInstall inst;
};

}  // namespace qvrs::test
