#include "platform/Program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qvrs {

namespace {
double g_timerScale = -1.0;
std::optional<int> g_endCode;
}  // namespace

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
    const QByteArray env = qgetenv("QVRS_PROGRAM_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(env)).absoluteFilePath());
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
    return exact;
}

QString hostRegisterPath()
{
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
        return settings.value(QStringLiteral("Database/Password")).toString();
    }
    return QString();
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
    return std::max(0, int(std::lround(milliseconds * g_timerScale)));
}

void requestEnd(int code)
{
    if (!g_endCode || (*g_endCode == 0 && code != 0))
        g_endCode = code;
    // Leaves every loop that runs now, nested dialogs included. With no loop
    // running there is nothing to leave (and exit() would make every later
    // loop return at once): the callers unwind by their return values.
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(*g_endCode);
}

bool endRequested()
{
    return g_endCode.has_value();
}

int endCode()
{
    return g_endCode.value_or(0);
}

void clearEndRequest()
{
    g_endCode.reset();
    // An exit() asked for inside a loop leaves the thread refusing new loops
    // until the application's own loop runs again: run it once, empty.
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() == 0) {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

}  // namespace qvrs
