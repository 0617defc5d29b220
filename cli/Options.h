// The option parser shared by every command of qvrs-cli.
//
// A command declares its options (with the common ones added by the front);
// the parser takes "--name VALUE", "--name=VALUE" and flags, stops taking
// options at "--", and keeps everything else as positional arguments in order.
// Anything it cannot take is a usage error (status 64).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace qvrs::cli {

struct CommandOption {
    QString name;       // "--out"
    QString valueName;  // "ARCHIVO"; empty for a flag
    QString help;       // one line for --help
    bool takesValue() const { return !valueName.isEmpty(); }
};

// A command line that cannot be taken: its text says why.
struct UsageError {
    QString text;
};

class Arguments {
public:
    QStringList positional;

    bool has(const QString &name) const { return m_values.contains(name); }
    // The value of an option ("" for a flag or an option not given).
    QString value(const QString &name) const { return m_values.value(name); }
    void set(const QString &name, const QString &value) { m_values.insert(name, value); }

private:
    QMap<QString, QString> m_values;
};

// Throws UsageError for an unknown option, a value missing or given to a flag.
Arguments parseArguments(const QStringList &args, const std::vector<CommandOption> &known);

// The options of every command: --program-folder, --cuit, --help.
const std::vector<CommandOption> &commonOptions();

// The option lines of a help text, aligned.
QString formatOptions(const std::vector<CommandOption> &known);

}  // namespace qvrs::cli
