#include "app/ui/MainWindow.h"
#include "app/ui/ProgramWindows.h"
#include "app/ui/Startup.h"
#include "app/ui/StartupWindows.h"
#include "platform/Program.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/WidgetMessages.h"
#include "store/Session.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

// Boxes as windows, each also written to standard error as "<title>: <text>"
// when it opens: whoever supervises an unattended run sees what the program
// waits for.
class LoggedBoxes : public qvrs::WidgetMessages {
public:
    qvrs::Answer show(const qvrs::ShownMessage &message) override
    {
        log(message);
        return WidgetMessages::show(message);
    }
    QString prompt(qvrs::PromptKind kind, const qvrs::ShownMessage &message, const QString &initial,
                   const QString &filter) override
    {
        log(message);
        return WidgetMessages::prompt(kind, message, initial, filter);
    }

private:
    static void log(const qvrs::ShownMessage &message)
    {
        QString text = message.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        std::fprintf(stderr, "%s: %s\n", qPrintable(message.title), qPrintable(text));
        std::fflush(stderr);
    }
};

void onTerminate(int)
{
    const char c = 1;
    (void)!::write(g_signalPipe[0], &c, 1);
}
}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVRs"));
    QTranslator qtTranslator;
    // Qt's own buttons read "Sí", "No", "Cancelar".
    if (qtTranslator.load(QLocale(QLocale::Spanish, QLocale::Argentina), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // A system shutting down (SIGTERM, SIGHUP) ends the program at any moment.
    // With the main window up it closes it like its close box does, so the
    // database is compacted and scrambled as usual. Otherwise (start-up, a box
    // waiting for an answer) it asks for the end: every window's loop leaves,
    // and no later box waits; the closing steps then run wherever the
    // databases are open.
    bool terminateRequested = false;
    QPointer<qvrs::frmMDI> window;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&terminateRequested, &window] {
            char c;
            (void)!::read(g_signalPipe[1], &c, 1);
            terminateRequested = true;
            if (window && window->isVisible() && !window->ending()) {
                window->close();
                return;
            }
            qvrs::requestEnd(0);
            QCoreApplication::exit(qvrs::endCode());
        });
        struct sigaction sa {};
        sa.sa_handler = onTerminate;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGHUP, &sa, nullptr);
    }

    // QVRS_MESSAGES=console writes every box to standard error and answers
    // questions No, for unattended runs (the process tests); "windows+console"
    // shows the boxes and writes each to standard error as it opens; boxes
    // otherwise.
    static LoggedBoxes loggedBoxes;
    const QString messages = qEnvironmentVariable("QVRS_MESSAGES");
    if (messages == QLatin1String("windows+console"))
        qvrs::installMessageBackend(&loggedBoxes);
    else if (messages != QLatin1String("console"))
        qvrs::installWidgetMessages();
    qvrs::installHelpViewer();
    qvrs::registerProgramWindows();

    // The host passes the CUIT as the whole command line. Every ending unwinds
    // to here: start-up returns nothing when the program cannot go on, and the
    // event loop leaves with the code of the ending.
    const QString cuit = qvrs::commandLineText(argc, argv);
    int code = 0;
    std::unique_ptr<qvrs::frmMDI> main = qvrs::startProgram(cuit);
    if (main) {
        window = main.get();
        if (terminateRequested)
            main->close();
        else if (!qvrs::endRequested())
            code = QApplication::exec();
    } else if (terminateRequested) {
        qvrs::runClosingStepsWithoutMainWindow();
    }
    if (qvrs::endRequested())
        code = qvrs::endCode();
    main.reset();
    qvrs::resetSession();
    qvrs::releaseInstanceLock();
    return code;
}
