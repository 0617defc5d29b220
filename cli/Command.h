// The frame every command of qvrs-cli plugs into: its exit statuses, the
// console it writes to, what an invocation carries, the shared program
// session, and the list of commands.
//
// A command is one class:
//
//     class ListCommand : public Command {
//     public:
//         QString name() const override { return QStringLiteral("list"); }
//         QString synopsis() const override { return QStringLiteral("--cuit CUIT [--dj N]"); }
//         QString summary() const override { return QStringLiteral("lista las declaraciones juradas"); }
//         std::vector<CommandOption> options() const override
//         {
//             return {{QStringLiteral("--dj"), QStringLiteral("N"), QStringLiteral("solo las del tipo N")}};
//         }
//         int run(Invocation &call) override
//         {
//             const QString cuit = call.requireCuit();                 // usage error without it
//             const QString out = call.path(call.args.value("--out"));  // every path goes through path()
//             return runInSession(call, [&](ProgramSession &s) {
//                 for (const Row &r : session().ownDb->query(..., {cuit}))
//                     call.console.out(...);
//                 return ExitDone;                                    // s.markWritten() when it wrote
//             });
//         }
//     };
//
// and one line in allCommands() (Commands.cpp). Names of two words
// ("return export") are matched word by word.
#pragma once

#include "app/ProgramSession.h"
#include "cli/Options.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qvrs::cli {

// Exit statuses of qvrs-cli.
enum ExitStatus : int {
    ExitDone = 0,           // done (warnings allowed)
    ExitFailure = 1,        // any other failure
    ExitIncomplete = 2,     // the return is incomplete
    ExitFolderInUse = 3,    // the program or another command works in the folder
    ExitRefused = 4,        // input refused: bad JSON, unknown return, an existing file or return
    ExitLinesRejected = 5,  // a text import rejected lines (see errores.log)
    ExitUsage = 64,         // the command line is wrong
};

// Standard output and error of the front. Messages of the core reach
// standard error through the console back end of the message service; a
// progress line is shown only when standard error is a terminal.
class Console {
public:
    explicit Console(QString commandName = QString());
    ~Console();

    void setCommandName(const QString &name) { m_command = name; }
    // A line of the command's result on standard output.
    void out(const QString &line);
    // A line of the command's own on standard error: "qvrs-cli <command>: <text>".
    void error(const QString &text);
    // Replaces the progress line (terminals only); clearProgress() removes it.
    void progress(const QString &text);
    void clearProgress();

    // Questions of the core that ask to replace an existing file or return
    // are answered Yes with --replace, No otherwise; replaceRefused() tells
    // that one was answered No (the command then ends with ExitRefused).
    void setReplace(bool replace) { m_replace = replace; }
    bool replaceRefused() const { return m_replaceRefused; }

private:
    class Backend;
    QString m_command;
    bool m_replace = false;
    bool m_replaceRefused = false;
    bool m_progressShown = false;
    bool m_terminal = false;
    std::unique_ptr<Backend> m_backend;
};

class Command;

// One run of a command: its parsed arguments and the console.
struct Invocation {
    const Command &command;
    Arguments args;
    Console &console;

    // --cuit in the program's dashed form (11 digits in a row are dashed);
    // empty when not given.
    QString cuit() const;
    // The same, or a usage error when it was not given.
    QString requireCuit() const;
    // A path of the command line made absolute against the folder the
    // command was started in. Every path goes through here: opening the
    // databases makes the program folder the current one, as the program does.
    QString path(const QString &given) const;

    QString startFolder;  // the current folder at the start
};

class Command {
public:
    virtual ~Command() = default;
    virtual QString name() const = 0;                          // "backup"; two words for a group ("return export")
    virtual QString synopsis() const = 0;                      // the arguments after the name, for the usage line
    virtual QString summary() const = 0;                       // one line for the list of commands
    virtual QString description() const { return QString(); }  // paragraphs for --help
    // The command's own options; the common ones are added by the front.
    virtual std::vector<CommandOption> options() const { return {}; }
    virtual int minArguments() const { return 0; }
    virtual int maxArguments() const { return 0; }
    // Paints (a PDF, a barcode): the front then starts the graphical
    // application, offscreen when no platform is set.
    virtual bool needsGraphics() const { return false; }
    // Runs with the arguments checked; returns the exit status. A UsageError
    // thrown here is reported as one (status 64).
    virtual int run(Invocation &call) = 0;

    // The full help text of the command.
    QString help() const;
};

// Opens the program folder as the program does (lock, databases, taxpayer),
// runs the work and closes (compaction when the work marked a write,
// closing maintenance). The folder in use gives ExitFolderInUse, a lock that
// cannot be made or databases that cannot be opened ExitFailure, each with
// its reason on standard error; a failed close turns ExitDone into
// ExitFailure.
int runInSession(Invocation &call, const std::function<int(ProgramSession &)> &work,
                 ProgramSession::Databases databases = ProgramSession::Databases::Open);

// Interruptions (Ctrl+C, SIGTERM, SIGHUP) do not cut the work short: the
// databases and files are left in order first. Work that can stop early
// polls interruptRequested(); a second signal ends the process at once.
void installInterruptHandler();
bool interruptRequested();

// Every command, in the order of the help.
const std::vector<std::unique_ptr<Command>> &allCommands();

}  // namespace qvrs::cli
