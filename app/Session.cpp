/*
 * Keeps the process-wide Session and resolves where the program's files are, the database password
 * and timer intervals. Each of these can be overridden by an environment variable. The program
 * folder comes from QVRS_PROGRAM_DIR, else the application, else the current directory;
 * programFile and hostRegisterPath build on it. The timer scale is read from the environment once,
 * on the first timerInterval call, unless setTimerScale has set it first.
 */
#include "app/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace qvrs {

namespace {
// Negative means not yet known: the next timerInterval reads QVRS_TIMER_SCALE.
double g_timerScale = -1.0;
}

Session &session()
{
    // Constructed on the first call and shared by every caller afterwards.
    static Session s;
    return s;
}

void resetSession()
{
    Session &s = session();
    // Close the databases before clearing, links last opened first.
    s.hostDb.reset();
    s.referenceDb.reset();
    s.ownDb.reset();
    s.nomenclatorDb.reset();
    // The resets fix the order in which the databases close; the assignment then returns every
    // other field to its default, e.g. tipoDj to 1.
    s = Session();
}

int versionMajor()
{
    return QVRS_VERSION_MAJOR;
}
int versionMinor()
{
    return QVRS_VERSION_MINOR;
}
int versionRevision()
{
    return QVRS_VERSION_PATCH;
}

QString programFolder()
{
    // An empty variable counts as unset; a relative one is made absolute against the current
    // directory.
    const QByteArray env = qgetenv("QVRS_PROGRAM_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(env)).absoluteFilePath());
    // applicationDirPath needs an application object, so before one exists the current directory
    // stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString programFile(const QString &name)
{
    const QString folder = programFolder();
    const QString exact = folder + u'/' + name;
    if (QFileInfo::exists(exact))
        return exact;
    // The program's files are known by name without regard to letter case.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return folder + u'/' + e;
    // With no match the exact path is still returned, so callers get a path they can report or
    // create.
    return exact;
}

QString hostRegisterPath()
{
    // Only files directly in the parent folder are matched, ignoring letter case.
    const QString parent = QDir::cleanPath(programFolder() + QStringLiteral("/.."));
    const QStringList entries = QDir(parent).entryList(QDir::Files);
    for (const QString &e : entries)
        if (e.compare(QLatin1String("verq.mdb"), Qt::CaseInsensitive) == 0)
            return parent + u'/' + e;
    return parent + QStringLiteral("/verq.mdb");
}

QString databasePassword()
{
    const QByteArray env = qgetenv("QVRS_DB_PASSWORD");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    const QString ini = programFile(QStringLiteral("qvrs.ini"));
    if (QFileInfo::exists(ini)) {
        QSettings settings(ini, QSettings::IniFormat);
        // A missing key gives an empty string, which callers treat as no password.
        return settings.value(QStringLiteral("Database/Password")).toString();
    }
    return QString();
}

void EndProcess(int code)
{
    throw ProcessEnded(code);
}

void setTimerScale(double scale)
{
    g_timerScale = scale;
}

int timerInterval(int milliseconds)
{
    if (g_timerScale < 0) {
        bool ok = false;
        const double env = qEnvironmentVariable("QVRS_TIMER_SCALE").toDouble(&ok);
        g_timerScale = ok && env >= 0 ? env : 1.0;
    }
    // The product is rounded to the nearest millisecond and kept at 0 or more, e.g. 1000 ms at
    // scale 0.25 gives 250, and any interval at scale 0 gives 0.
    return std::max(0, int(std::lround(milliseconds * g_timerScale)));
}

}  // namespace qvrs
