// Ending the process from inside the event loop: the loops unwind with the
// code, nothing is thrown through them.
#include "platform/Program.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qvrs;

TEST(ProcessEnd, AnEndRequestedFromATimerLeavesEveryLoopWithItsCode)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    clearEndRequest();

    int inner = -100;
    bool afterInner = false;
    // A timer inside a nested loop (a modal window's) asks for the end.
    QTimer::singleShot(0, [&] {
        QEventLoop dialog;
        QTimer::singleShot(0, [] { requestEnd(1); });
        inner = dialog.exec();
        afterInner = true;
    });
    const int outer = QCoreApplication::exec();
    EXPECT_EQ(inner, 1);
    EXPECT_TRUE(afterInner);
    EXPECT_EQ(outer, 1);
    EXPECT_TRUE(endRequested());
    EXPECT_EQ(endCode(), 1);

    // A second request keeps the first code; clearing lets loops run again.
    requestEnd(0);
    EXPECT_EQ(endCode(), 1);
    requestEnd(2);
    EXPECT_EQ(endCode(), 1);
    clearEndRequest();
    // A plain end (a termination) that then fails ends with the failure's code.
    requestEnd(0);
    requestEnd(1);
    EXPECT_EQ(endCode(), 1);
    clearEndRequest();
    EXPECT_FALSE(endRequested());
    QEventLoop later;
    QTimer::singleShot(0, &later, [&] { later.exit(7); });
    EXPECT_EQ(later.exec(), 7);
}
