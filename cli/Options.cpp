/*
 * Parses a command's arguments against the options it declares, supplies the options every command
 * shares, and lays out option lines for help text. parseArguments walks the list once. It looks
 * each name up with find and stores what it takes in an Arguments object. formatOptions reads the
 * same CommandOption lists to print the help. Both rely only on each option's name and on whether
 * it has a valueName.
 */
#include "cli/Options.h"

#include <algorithm>

namespace qvrs::cli {

namespace {
// Linear scan that returns a pointer into known, valid only while that vector lives. If two
// entries share a name, the first one wins.
const CommandOption *find(const std::vector<CommandOption> &known, const QString &name)
{
    for (const CommandOption &s : known)
        if (s.name == name)
            return &s;
    return nullptr;
}
}  // namespace

Arguments parseArguments(const QStringList &args, const std::vector<CommandOption> &known)
{
    Arguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Anything after "--", anything without a leading '-', and a lone "-" are positional, kept
        // in order. So "-5" is read as an option and fails unless it comes after "--".
        if (optionsEnded || !arg.startsWith(u'-') || arg == QLatin1String("-")) {
            parsed.positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "-h" is stored as "--help" without a lookup in known.
        if (arg == QLatin1String("-h")) {
            parsed.set(QStringLiteral("--help"), QString());
            continue;
        }
        // The split is at the first '=', so "--out=a=b" gives the name "--out" and the value
        // "a=b".
        const qsizetype eq = arg.indexOf(u'=');
        const QString name = eq < 0 ? arg : arg.left(eq);
        const CommandOption *option = find(known, name);
        if (!option)
            throw UsageError{QStringLiteral("opción desconocida: %1").arg(name)};
        if (!option->takesValue()) {
            if (eq >= 0)
                throw UsageError{QStringLiteral("la opción %1 no lleva valor").arg(name)};
            parsed.set(name, QString());
            continue;
        }
        QString value;
        if (eq >= 0) {
            value = arg.mid(eq + 1);
        } else {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("falta el valor de %1 (%1 %2)").arg(name, option->valueName)};
            // The next argument is taken as the value even if it starts with '-'. For example,
            // "--out --json" gives --out the value "--json".
            value = args.at(++i);
        }
        if (value.isEmpty())
            throw UsageError{QStringLiteral("el valor de %1 está vacío").arg(name)};
        // A repeated option keeps its last value, because set inserts into a map.
        parsed.set(name, value);
    }
    return parsed;
}

const std::vector<CommandOption> &commonOptions()
{
    static const std::vector<CommandOption> options = {
        {QStringLiteral("--program-folder"), QStringLiteral("CARPETA"),
         QStringLiteral("carpeta del aplicativo (por omisión la del ejecutable, o QVRS_PROGRAM_DIR)")},
        {QStringLiteral("--cuit"), QStringLiteral("CUIT"),
         QStringLiteral("contribuyente, como lo pasa Kavant (NN-NNNNNNNN-N; 11 cifras seguidas se aceptan)")},
        {QStringLiteral("--help"), QString(), QStringLiteral("muestra esta ayuda")},
    };
    return options;
}

// Two passes: the first finds the widest head, the second pads every head to that width plus two.
// With the common options, "--program-folder CARPETA" is 24 wide, so every help text starts at
// column 2 + 26 = 28.
QString formatOptions(const std::vector<CommandOption> &known)
{
    QStringList heads;
    qsizetype width = 0;
    for (const CommandOption &s : known) {
        heads << (s.takesValue() ? s.name + u' ' + s.valueName : s.name);
        width = std::max(width, heads.back().size());
    }
    QString text;
    for (size_t i = 0; i < known.size(); ++i)
        text += QStringLiteral("  ") + heads.at(qsizetype(i)).leftJustified(width + 2) + known[i].help + u'\n';
    return text;
}

}  // namespace qvrs::cli
