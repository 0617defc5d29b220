/*
 * Ties the command-line front to the core's message service and to process signals. Each Console
 * installs its Backend as the message back end, so a box from the core first wipes the progress
 * line, and replace questions follow --replace. runInSession opens a ProgramSession, runs a
 * command's work inside it and then closes it. It turns lock, open, database and close failures
 * into exit statuses.
 */
#include "cli/Command.h"

#include "platform/Database.h"
#include "platform/Messages.h"
#include "platform/Program.h"

#include <QDir>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace qvrs::cli {

namespace {

void writeLine(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The core's questions that ask to replace something that exists.
bool isReplaceQuestion(const ShownMessage &message)
{
    static const QStringList texts = {
        QStringLiteral("El archivo ya existe en la unidad destino. Desea reemplazarlo?"),
    };
    return texts.contains(message.text);
}

// Set only by the signal handler and read by interruptRequested(). The volatile sig_atomic_t type
// lets the handler store it while the main code polls it.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int)
{
    g_interrupted = 1;
    // The notice goes straight to the descriptor with write() rather than through stdio, whose
    // buffers the interrupted code may be in the middle of using. A short or failed write is
    // ignored.
    static const char text[] = "\nqvrs-cli: interrupción recibida; se termina el paso en curso para dejar las bases "
                               "de datos en orden (otra vez para cortar de inmediato).\n";
    (void)!::write(STDERR_FILENO, text, sizeof text - 1);
}

}  // namespace

void installInterruptHandler()
{
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // The first signal is noted; the next one acts as if none was caught.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    // SA_RESETHAND resets only the signal that arrived. After a Ctrl+C, a SIGTERM or SIGHUP is
    // still caught once before it too falls back to the default action.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

bool interruptRequested()
{
    return g_interrupted != 0;
}

// The console back end of the message service, clearing the progress line
// before a box is written and answering the replace questions.
class Console::Backend : public ConsoleMessages {
public:
    explicit Backend(Console &console) : m_console(console)
    {
        // Replace questions get Yes when --replace was set. Otherwise the refusal is recorded for
        // replaceRefused(), and nullopt leaves the question to the base class's own handling, as
        // it does for every other question.
        setAnswerer([this](const ShownMessage &m) -> std::optional<Answer> {
            if (!isReplaceQuestion(m))
                return std::nullopt;
            if (m_console.m_replace)
                return Answer::Yes;
            m_console.m_replaceRefused = true;
            return std::nullopt;
        });
    }
    Answer show(const ShownMessage &message) override
    {
        m_console.clearProgress();
        return ConsoleMessages::show(message);
    }
    QString prompt(PromptKind kind, const ShownMessage &message, const QString &initial, const QString &filter) override
    {
        m_console.clearProgress();
        return ConsoleMessages::prompt(kind, message, initial, filter);
    }

private:
    Console &m_console;
};

Console::Console(QString commandName)
    : m_command(std::move(commandName)), m_terminal(::isatty(STDERR_FILENO) == 1),
      m_backend(std::make_unique<Backend>(*this))
{
    installMessageBackend(m_backend.get());
}

Console::~Console()
{
    clearProgress();
    // Uninstalls only while its own back end is still the installed one, so a back end that other
    // code installed later is left in place.
    if (&messageBackend() == m_backend.get())
        installMessageBackend(nullptr);
}

void Console::out(const QString &line)
{
    clearProgress();
    writeLine(stdout, line);
}

void Console::error(const QString &text)
{
    clearProgress();
    // With command name "backup" the line reads "qvrs-cli backup: text"; with no name it reads
    // "qvrs-cli: text".
    writeLine(stderr, QStringLiteral("qvrs-cli") + (m_command.isEmpty() ? QString() : u' ' + m_command)
                          + QStringLiteral(": ") + text);
}

void Console::progress(const QString &text)
{
    // When stderr is not a terminal, no escape codes are written and m_progressShown stays false,
    // so clearProgress() writes nothing either.
    if (!m_terminal)
        return;
    // Carriage return plus erase-to-end-of-line redraws the same terminal line, so each call
    // replaces the previous text instead of adding a line.
    std::fprintf(stderr, "\r\033[K%s", text.toLocal8Bit().constData());
    std::fflush(stderr);
    m_progressShown = true;
}

void Console::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_progressShown = false;
}

QString Invocation::cuit() const
{
    const QString given = args.value(QStringLiteral("--cuit"));
    // The host passes the dashed form; eleven digits in a row mean the same CUIT.
    static const QRegularExpression digits(QStringLiteral("^\\d{11}$"));
    // "12345678901" becomes "12-34567890-1". Any other text, including an already dashed form or a
    // wrong digit count, is returned unchanged.
    if (digits.match(given).hasMatch())
        return given.left(2) + u'-' + given.mid(2, 8) + u'-' + given.mid(10);
    return given;
}

QString Invocation::requireCuit() const
{
    const QString c = cuit();
    if (c.isEmpty())
        throw UsageError{QStringLiteral("falta --cuit CUIT (el contribuyente)")};
    return c;
}

QString Invocation::path(const QString &given) const
{
    if (given.isEmpty())
        return given;
    // With startFolder "/work/a", the value "../b.zip" gives "/work/b.zip"; an absolute path is
    // only cleaned. An empty value stays empty above, so callers can still detect a missing
    // option.
    return QDir::cleanPath(QDir(startFolder).absoluteFilePath(given));
}

QString Command::help() const
{
    std::vector<CommandOption> accepted = options();
    accepted.insert(accepted.end(), commonOptions().begin(), commonOptions().end());
    QString text = QStringLiteral("uso: qvrs-cli ") + name() + u' ' + synopsis() + QStringLiteral("\n\n") + summary()
                   + QStringLiteral(".\n");
    if (!description().isEmpty())
        text += u'\n' + description() + u'\n';
    text += QStringLiteral("\nopciones:\n") + formatOptions(accepted);
    return text;
}

int runInSession(Invocation &call, const std::function<int(ProgramSession &)> &work,
                 ProgramSession::Databases databases)
{
    Console &console = call.console;
    ProgramSession::Options options;
    options.cuit = call.cuit();
    options.databases = databases;
    options.onStep = [&console](const QString &text) { console.progress(text); };
    ProgramSession s(std::move(options));
    switch (s.status()) {
    case ProgramSession::Status::Open:
        break;
    case ProgramSession::Status::FolderInUse:
        console.error(QStringLiteral("la carpeta del aplicativo %1 está en uso%2: el aplicativo QVRs u otra orden "
                                     "trabaja en ella. Intente nuevamente cuando termine.")
                          .arg(programFolder(),
                               s.lockDetail().isEmpty() ? QString() : QStringLiteral(" por el ") + s.lockDetail()));
        return ExitFolderInUse;
    case ProgramSession::Status::LockFailed:
        console.error(
            QStringLiteral("no se puede tomar el bloqueo de la carpeta del aplicativo: %1").arg(s.lockDetail()));
        return ExitFailure;
    case ProgramSession::Status::OpenFailed:
        console.error(QStringLiteral("no se pudieron abrir las bases de datos de %1 (vea el mensaje anterior); no se "
                                     "hizo nada.")
                          .arg(programFolder()));
        return ExitFailure;
    }
    int status = ExitFailure;
    try {
        // Only DbError is turned into a status here; any other exception, a UsageError included,
        // leaves this function.
        status = work(s);
    } catch (const DbError &e) {
        console.error(QStringLiteral("error %1 de la base de datos: %2").arg(e.number()).arg(e.description()));
        status = ExitFailure;
    }
    console.progress(QStringLiteral("Cerrando las bases de datos..."));
    const bool closed = s.close();
    console.clearProgress();
    // A failed close only downgrades success: a work result of ExitRefused (4) stays 4 even when
    // closing fails.
    if (!closed && status == ExitDone)
        status = ExitFailure;
    return status;
}

}  // namespace qvrs::cli
