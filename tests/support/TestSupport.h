// Helpers shared by the logic and window tests.
//
//     qvrs::test::TempInstall install;            // prog/ + ../verq.mdb, QVRS_PROGRAM_DIR set
//     auto ref = qvrs::Database::open(install.programDir() + "/Kv010000.mdb", install.connect());
//
// The databases are built from the CSV files of data/ once per test process and
// copied for every TempInstall, so each test gets fresh files cheaply.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <ostream>

namespace qvrs::test {

// The data folder with the CSV sources: QVRS_TEST_DATA (set by CTest).
QString dataDir();
// The test database password: QVRS_DB_PASSWORD, else the value CTest sets.
QString password();
// ";PWD=" + password(): the connect text for Database::open.
QString connect();

// Simulates a process killed in the middle of a commit: a child process runs
// `change` on the database at `path`, and the engine's file layer ends it
// right after the file was written and before the journal was deleted. True
// when the journal was left behind (a hot journal the next open plays back).
bool commitCutShortBeforeTheJournalIsDeleted(const QString &path, const QString &connect, const QString &change);

// A temporary installation, removed when the object goes:
//   <tmp>/prog/Kv010000.mdb, <tmp>/prog/pos_aran.mdb (+ QVRS.hlp and *.rpt of data/ when present)
//   <tmp>/verq.mdb (the demo host register, one folder above the program folder)
// QVRS.mdb is not created. While the object lives, QVRS_PROGRAM_DIR points at prog/
// (and QVRS_DB_PASSWORD is set when it was not); both are restored afterwards.
// Throws std::runtime_error when the installation cannot be made.
class TempInstall {
public:
    TempInstall();
    ~TempInstall();
    TempInstall(const TempInstall &) = delete;
    TempInstall &operator=(const TempInstall &) = delete;

    QString root() const { return m_root.path(); }  // parent of programDir()
    QString programDir() const { return m_root.path() + QStringLiteral("/prog"); }
    QString hostPath() const { return m_root.path() + QStringLiteral("/verq.mdb"); }
    QString referencePath() const { return programDir() + QStringLiteral("/Kv010000.mdb"); }
    QString nomenclatorPath() const { return programDir() + QStringLiteral("/pos_aran.mdb"); }
    QString ownPath() const { return programDir() + QStringLiteral("/QVRS.mdb"); }  // not created
    QString password() const { return test::password(); }
    QString connect() const { return test::connect(); }

private:
    struct SavedEnv {
        QByteArray name;
        bool had = false;
        QByteArray value;
    };
    static SavedEnv setEnv(const char *name, const QByteArray &value);
    static void restoreEnv(const SavedEnv &saved);

    QTemporaryDir m_root;
    SavedEnv m_programDir;
    SavedEnv m_password;
    bool m_setPassword = false;
};

}  // namespace qvrs::test

// Readable values in GoogleTest failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QVariant &v, std::ostream *os)
{
    if (v.isNull())
        *os << "Null";
    else
        *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
