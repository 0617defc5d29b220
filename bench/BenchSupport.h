// What the benchmarks share: the password of their files, the return they
// measure, the folder their files are kept in, and the process's peak
// resident memory.
#pragma once

#include "store/DeclarationKey.h"

#include <QDir>
#include <QString>

#include <fstream>
#include <string>

namespace qvrs::bench {

inline const QString kPassword = QStringLiteral("benchmark");
inline const QString kConnect = QStringLiteral(";PWD=") + kPassword;

// The measured return of the taxpayer 30-70000001-6, June 2024, original.
inline DeclarationKey benchReturn(qint16 dj)
{
    DeclarationKey k;
    k.cuit = QStringLiteral("30-70000001-6");
    k.periodo = 2024;
    k.mes = 6;
    k.secuencia = 0;
    k.dj = dj;
    k.irregular = 0;
    return k;
}

// QVRS_BENCH_DIR, or <temp>/<name>: the built files are kept there for later runs.
inline QString benchDir(const QString &name)
{
    QString dir = qEnvironmentVariable("QVRS_BENCH_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + u'/' + name;
    QDir().mkpath(dir);
    return dir;
}

// The peak resident memory of the process since the last reset, in MB.
inline double peakRssMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

inline void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace qvrs::bench
