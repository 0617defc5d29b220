// Facts of the running program that every layer reads: its version, its folder
// and files, the database password setting, the window timers, and the ending
// of the process.
#pragma once

#include <QString>

namespace qvrs {

// Version numbers of the program.
int versionMajor();
int versionMinor();
int versionRevision();

// The folder of the executable; QVRS_PROGRAM_DIR overrides it (tests, demo).
QString programFolder();
// The file of that name in the program folder, found without regard to letter case.
QString programFile(const QString &name);
// The host register lies one folder up.
QString hostRegisterPath();

// The database password: QVRS_DB_PASSWORD, else "Password" under [Database]
// in qvrs.ini beside the program. Empty when neither is set. Never shown or logged.
QString databasePassword();

// Interval of a window timer; tests shrink every timer by QVRS_TIMER_SCALE or setTimerScale.
int timerInterval(int milliseconds);
void setTimerScale(double scale);

// Ending the process. Work that finds that the program cannot go on shows its
// message, asks for the end and returns; its callers unwind through their
// return values (nothing is thrown), and every running event loop, nested
// dialogs included, leaves with the code. The first request's code stands,
// except that a failure (a code other than 0) outranks a plain end: a
// termination asked for by the system (0) that then fails to close the
// databases ends with the failure's code.
void requestEnd(int code);
bool endRequested();
int endCode();
// Forgets a request (tests run several starts in one process).
void clearEndRequest();

}  // namespace qvrs
