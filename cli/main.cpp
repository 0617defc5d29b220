// qvrs-cli: the program's work without windows, for accountants who file for
// many taxpayers and for automation. Each command is one class (Command.h);
// this file finds the command, checks its command line and runs it.
#include "cli/Command.h"
#include "platform/Program.h"
#include "store/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

using namespace qvrs;
using namespace qvrs::cli;

namespace {

// Turns argv into a list of arguments and handles the bare, --help, --version and "help <command>"
// forms. It then picks the command whose space-separated name matches the most leading words, and
// parses the rest against that command's options followed by the common ones. Once the argument
// counts pass, it applies --program-folder through QVRS_PROGRAM_DIR and --replace to the console.
// It creates a QGuiApplication only for commands that need graphics, installs the interrupt
// handler and runs the command. A UsageError from parsing or running becomes status 64 with a help
// hint, and other std::exception becomes 1. resetSession runs after every run.
const char *const kStatuses = "estados de salida:\n"
                              "  0   hecho (puede haber advertencias)\n"
                              "  1   cualquier otra falla\n"
                              "  2   declaración jurada incompleta\n"
                              "  3   carpeta del aplicativo en uso (el aplicativo u otra orden trabaja en ella)\n"
                              "  4   entrada rechazada (JSON con errores, declaración desconocida, archivo o\n"
                              "      declaración que ya existe)\n"
                              "  5   líneas rechazadas por una importación de texto (ver errores.log)\n"
                              "  64  línea de órdenes incorrecta\n";

// Converts to the local 8-bit encoding and flushes at once.
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString overview()
{
    QString text = QStringLiteral("uso: qvrs-cli <orden> [argumentos] [opciones]\n\n"
                                  "El trabajo del aplicativo QVRs sin ventanas. Órdenes:\n");
    // Names are padded to the longest name plus two spaces. For example, a longest name of 11
    // characters pads every name to 13, so the summaries line up.
    qsizetype width = 0;
    for (const auto &c : allCommands())
        width = std::max(width, c->name().size());
    for (const auto &c : allCommands())
        text += QStringLiteral("  ") + c->name().leftJustified(width + 2) + c->summary() + u'\n';
    text += QStringLiteral("\nopciones de todas las órdenes:\n") + formatOptions(commonOptions());
    text += QStringLiteral(
        "\nLa contraseña de las bases de datos es la del aplicativo: QVRS_DB_PASSWORD o qvrs.ini junto al\n"
        "programa. Los mensajes van a la salida de errores; las preguntas se contestan No salvo que una\n"
        "opción (--replace) las conteste.\n"
        "«qvrs-cli <orden> --help» muestra la ayuda de cada orden.\n\n");
    return text + QString::fromUtf8(kStatuses);
}

// The command whose words begin `args`, the longest first; *words is how many it took.
Command *findCommand(const QStringList &args, qsizetype *words)
{
    // Skips names longer than the arguments and names no longer than the best match so far. For
    // example, given arguments "a b c" and commands "a" and "a b", the result is "a b" with *words
    // 2, whichever comes first. With no match, the result is null and *words is 0.
    Command *best = nullptr;
    *words = 0;
    for (const auto &c : allCommands()) {
        const QStringList name = c->name().split(u' ');
        if (name.size() > args.size() || name.size() <= *words)
            continue;
        if (args.mid(0, name.size()) == name) {
            best = c.get();
            *words = name.size();
        }
    }
    return best;
}

int usageError(Console &console, const QString &text, const QString &helpCommand)
{
    console.error(text);
    // With a command name, the hint reads "qvrs-cli <name> --help"; without one, just "qvrs-cli
    // --help".
    print(stderr, QStringLiteral("Use «qvrs-cli %1--help» para ver la ayuda.\n")
                      .arg(helpCommand.isEmpty() ? QString() : helpCommand + u' '));
    return ExitUsage;
}

bool wantsHelp(const QStringList &args)
{
    // Anything after "--" is an argument, so in "x -- --help" the "--help" does not ask for help.
    for (const QString &a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    Console console;

    // Asking for nothing prints the overview to standard error and returns 64. Asking for help
    // prints it to standard output and returns 0.
    if (args.isEmpty()) {
        print(stderr, overview());
        return ExitUsage;
    }
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        print(stdout, overview());
        return ExitDone;
    }
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        print(stdout,
              QStringLiteral("qvrs-cli %1.%2.%3\n").arg(versionMajor()).arg(versionMinor()).arg(versionRevision()));
        return ExitDone;
    }
    // "help <command>" is "<command> --help".
    if (args[0] == QLatin1String("help")) {
        args.removeFirst();
        if (args.isEmpty()) {
            print(stdout, overview());
            return ExitDone;
        }
        // Appending --help makes wantsHelp below print the command's help, or show the group or
        // unknown-command error as usual.
        args << QStringLiteral("--help");
    }

    qsizetype words = 0;
    Command *command = findCommand(args, &words);
    if (!command) {
        // The first word of a group ("return") names its commands.
        QStringList group;
        // For example, "return" alone, with no command named just "return", lists every command
        // whose name begins with "return ".
        for (const auto &c : allCommands())
            if (c->name().startsWith(args[0] + u' '))
                group << c->name();
        if (!group.isEmpty())
            return usageError(console, QStringLiteral("falta la orden: %1").arg(group.join(QStringLiteral(", "))),
                              QString());
        return usageError(console, QStringLiteral("orden desconocida: %1").arg(args[0]), QString());
    }
    console.setCommandName(command->name());
    // Everything after the words that named the command.
    const QStringList rest = args.mid(words);
    if (wantsHelp(rest)) {
        print(stdout, command->help());
        return ExitDone;
    }

    std::vector<CommandOption> accepted = command->options();
    accepted.insert(accepted.end(), commonOptions().begin(), commonOptions().end());
    // The current folder is kept as the base against which call.path resolves relative arguments.
    Invocation call{*command, {}, console, QDir::currentPath()};
    try {
        call.args = parseArguments(rest, accepted);
        const qsizetype n = call.args.positional.size();
        if (n < command->minArguments())
            throw UsageError{
                QStringLiteral("faltan argumentos (uso: qvrs-cli %1 %2)").arg(command->name(), command->synopsis())};
        if (n > command->maxArguments())
            throw UsageError{
                // Names the first extra argument. For example, with a maximum of 1 and two
                // positionals given, positional.at(1) is reported.
                QStringLiteral("argumento de más: %1").arg(call.args.positional.at(command->maxArguments()))};
    } catch (const UsageError &e) {
        return usageError(console, e.text, command->name());
    }

    // The program folder: the option, else QVRS_PROGRAM_DIR, else the executable's folder.
    if (call.args.has(QStringLiteral("--program-folder"))) {
        const QString folder = call.path(call.args.value(QStringLiteral("--program-folder")));
        if (!QFileInfo(folder).isDir()) {
            console.error(QStringLiteral("no existe la carpeta del aplicativo %1").arg(folder));
            return ExitFailure;
        }
        // Set as an absolute path before the application is created and the command runs, so
        // anything reading the variable later sees this folder.
        qputenv("QVRS_PROGRAM_DIR", QFile::encodeName(QFileInfo(folder).absoluteFilePath()));
    }
    console.setReplace(call.args.has(QStringLiteral("--replace")));

    // Painting needs the graphical application, which runs offscreen when
    // no platform was chosen: the front never needs a display.
    std::unique_ptr<QCoreApplication> app;
    if (command->needsGraphics()) {
        // A platform already chosen in QT_QPA_PLATFORM is left as it is.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    // Installed before the run, so ConsoleMonitor's yield can see a Ctrl+C through
    // interruptRequested.
    installInterruptHandler();
    int status = ExitFailure;
    try {
        status = command->run(call);
        // A command that finished but whose console refused a replace question exits 4 instead of
        // 0.
        if (status == ExitDone && console.replaceRefused())
            status = ExitRefused;
    } catch (const UsageError &e) {
        status = usageError(console, e.text, command->name());
    } catch (const std::exception &e) {
        console.error(QString::fromLocal8Bit(e.what()));
        status = ExitFailure;
    }
    // Runs after every command that got this far, whether it returned or threw.
    resetSession();
    return status;
}
