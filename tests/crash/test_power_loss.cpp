// A power cut at every sync and rename of each operation (qvrs-cli-powerloss,
// PowerLoss.cpp), once with every write not yet synced lost whole and once
// with each of them torn at a 512-byte boundary, and at the end of the
// operation. After each cut the next start must open the installation with
// exactly the rows committed before it (or after, at a commit's own sync),
// and no archive or backup may be partial.
#include "CrashSweep.h"

#include <gtest/gtest.h>

#include <QFile>

#include <iostream>

using namespace qvrs::crash;

namespace {

constexpr int kCutStatus = 86;

QString powerLossBinary()
{
    return qEnvironmentVariable("QVRS_POWER_LOSS_BINARY");
}

// The points of a recorded run: the commits of QVRS.mdb finished before each.
struct Points {
    std::vector<int> commitsBefore;  // by point, from 0
    std::vector<QString> what;
    int commits = 0;  // at the end
    bool ended = false;
};

Points readPoints(const QString &log)
{
    Points p;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return p;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> cells = line.split(' ');
        if (cells.size() >= 3 && cells[0] == "end") {
            p.ended = true;
            p.commits = cells[2].toInt();
        } else if (cells.size() >= 4) {
            p.commitsBefore.push_back(cells[2].toInt());
            p.what.push_back(QString::fromUtf8(cells[1] + ' ' + line.mid(cells[0].size() + cells[1].size()
                                                                          + cells[2].size() + 3)));
        }
    }
    return p;
}

class PowerLoss : public ::testing::TestWithParam<QString> {};

TEST_P(PowerLoss, EveryCutLeavesAnInstallationThatOpensWithTheCommittedRows)
{
    ASSERT_FALSE(powerLossBinary().isEmpty()) << "QVRS_POWER_LOSS_BINARY is not set";
    Sweep sweep;
    const Operation &op = operation(GetParam());
    const QString log = sweep.work() + QStringLiteral("/../points.log");
    QFile::remove(log);
    QProcessEnvironment env = sweep.environment();
    env.insert(QStringLiteral("QVRS_POWER_LOSS"), QStringLiteral("record:") + log);
    const Sweep::Expected expected = sweep.expect(op, powerLossBinary(), env);
    const Points points = readPoints(log);
    ASSERT_TRUE(points.ended) << "the recorded run did not reach its end";
    ASSERT_FALSE(points.commitsBefore.empty()) << "no sync or rename was seen";

    const int count = int(points.commitsBefore.size());
    Tally tally;
    for (const char *how : {"drop", "torn"}) {
        for (int n = 1; n <= count + 1; ++n) {
            sweep.reset(op.base);
            env.insert(QStringLiteral("QVRS_POWER_LOSS"),
                       QStringLiteral("cut:%1:%2:%3").arg(n).arg(QLatin1String(how), log));
            const RunResult cut = sweep.run(powerLossBinary(), sweep.argsOf(op), env);
            const QString what = QStringLiteral("%1 %2 at point %3 (%4)")
                                     .arg(op.name, QLatin1String(how))
                                     .arg(n)
                                     .arg(n <= count ? points.what[size_t(n - 1)] : QStringLiteral("end"));
            if (cut.crashed || cut.code != kCutStatus) {
                tally.add(what, QStringLiteral("the run did not reach the point: ") + cut.describe());
                continue;
            }
            // Once every commit of the operation is made, or the operation
            // has ended, only its result is acceptable.
            const int before = n <= count ? points.commitsBefore[size_t(n - 1)] : points.commits;
            const bool mustBeAfter = n == count + 1 || (points.commits > 0 && before == points.commits);
            tally.add(what, sweep.check(op, expected, mustBeAfter));
        }
    }
    const QString summary = tally.summary(QStringLiteral("power loss, ") + op.name);
    std::cout << summary.toStdString() << std::endl;
    EXPECT_TRUE(tally.failures.empty()) << summary.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Operations, PowerLoss,
                         ::testing::Values(QStringLiteral("first_start"), QStringLiteral("start_and_close"),
                                           QStringLiteral("return_import"), QStringLiteral("text_import"),
                                           QStringLiteral("generate"), QStringLiteral("backup"),
                                           QStringLiteral("restore")),
                         [](const auto &info) { return info.param.toStdString(); });

}  // namespace
