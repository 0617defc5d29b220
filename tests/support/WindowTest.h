// main() of a window test: the application with the windows library's help
// viewer installed, as the program has it. Message boxes go to the test's
// MessageSink (without one they are written to standard error and answered No).
#pragma once

#include "app/ui/ProgramWindows.h"
#include "platform/ui/HelpViewer.h"

#include <QApplication>
#include <QtTest>

#define QVRS_WINDOW_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        qvrs::installHelpViewer();                                                                                     \
        qvrs::registerProgramWindows();                                                                                \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
