// verify: checks a packed presentation file as it is filed, without the
// databases: one member without a folder part, named in the archive's name by
// the SHA-256 of its content, a volume line and a record 01 in front.
#include "cli/Commands.h"
#include "declarations/Register.h"
#include "platform/FileIo.h"
#include "presentation/Packing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qvrs::cli {

namespace {

// Opens a ZIP with libarchive and streams its one regular member a single time. Each block feeds a
// SHA-256 hash, a byte count, a newline count, a head buffer of up to 4096 bytes and, with
// --extract, an AtomicFile opened in the target's folder. Only after the whole archive is read
// does it parse the head with readFacts, rebuild the expected archive name from the CUIT and
// digest with packedFileName, and compare line counts. The extracted file is committed into place
// only once all of these pass. Failed checks return ExitRefused through refuse and file-system
// failures return ExitFailure, both before anything is written to standard output.
struct ReaderDeleter {
    void operator()(struct archive *a) const { archive_read_free(a); }
};

// What the .dat says about itself.
struct DatFacts {
    // Filled only from the first two lines of the member, never from the archive name.
    QString cuit;  // 11 digits
    QString form;  // "2664"
    QString year, month;
    int sequence = 0;
    // The six digits of the volume line, e.g. "000153" gives 153.
    qint64 declaredLines = 0;
};

// A null message from libarchive becomes "error desconocido".
QString archiveError(struct archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("error desconocido");
}

// The first two lines: "HEAD10 01 01 NNNNNN", then a record 01. Empty when
// they are what the program writes, else why not.
QString readFacts(const QByteArray &head, DatFacts *facts)
{
    // Both lines must end in '\n' within the head, which holds at most the first 4096 bytes. A
    // longer pair of lines is reported as missing.
    const qsizetype end1 = head.indexOf('\n');
    const qsizetype end2 = end1 < 0 ? -1 : head.indexOf('\n', end1 + 1);
    if (end2 < 0)
        return QStringLiteral("no tiene una línea de volumen y un registro 01");
    const QByteArray volume = head.left(end1);
    // Anchored at both ends with nothing after the digits, so a volume line ending in "\r" does
    // not match.
    static const QRegularExpression volumeLine(QStringLiteral("^HEAD10 01 01 (\\d{6})$"));
    const QRegularExpressionMatch v = volumeLine.match(QString::fromLatin1(volume));
    if (!v.hasMatch())
        return QStringLiteral("la primera línea no es una línea de volumen (HEAD10 01 01 NNNNNN)");
    facts->declaredLines = v.captured(1).toLongLong();
    // The bytes between the first and second newline, without either newline.
    const QString record = QString::fromLatin1(head.mid(end1 + 1, end2 - end1 - 1));
    // Positions counted from 1: CUIT 3-13, form 14-17, year 29-32, month 33-34, sequence 37.
    static const QRegularExpression record01(QStringLiteral("^01(\\d{11})(\\d{4}).{11}(\\d{4})(\\d{2})..(\\d)"));
    const QRegularExpressionMatch r = record01.match(record);
    if (!r.hasMatch())
        return QStringLiteral("la segunda línea no es un registro 01 válido");
    facts->cuit = r.captured(1);
    facts->form = r.captured(2);
    facts->year = r.captured(3);
    facts->month = r.captured(4);
    facts->sequence = r.captured(5).toInt();
    return QString();
}

QString formText(const QString &form)
{
    // For example, "2665" gives 2 and its kindName, while "2667" gives 4 and is reported as
    // unknown. Non-digit text converts to 0, giving -2663, which is also unknown.
    const int dj = form.toInt() - 2663;  // 2664, 2665, 2666 are kinds 1, 2, 3
    if (dj < 1 || dj > 3)
        return form + QStringLiteral(" (formulario desconocido)");
    return form + QStringLiteral(" - ") + kindName(dj);
}

class VerifyCommand : public Command {
public:
    QString name() const override { return QStringLiteral("verify"); }
    QString synopsis() const override { return QStringLiteral("ARCHIVO.zip [--extract CARPETA [--replace]]"); }
    QString summary() const override
    {
        return QStringLiteral("verifica un archivo de presentación empaquetado y dice de quién y de qué período es");
    }
    QString description() const override
    {
        return QStringLiteral(
            "El archivo debe tener un solo archivo .dat, sin carpetas, y su nombre debe ser el CUIT (11 cifras),\n"
            "\"_\" y las primeras 32 cifras hexadecimales del SHA-256 de ese .dat: así se sabe que el contenido\n"
            "es el que se generó. No usa las bases de datos ni bloquea la carpeta del aplicativo.");
    }
    std::vector<CommandOption> options() const override
    {
        return {{QStringLiteral("--extract"), QStringLiteral("CARPETA"), QStringLiteral("extrae el .dat en CARPETA")},
                {QStringLiteral("--replace"), QString(),
                 QStringLiteral("reemplaza un .dat que ya existe en CARPETA (sin ella: estado 4)")}};
    }
    int minArguments() const override { return 1; }
    int maxArguments() const override { return 1; }

    int run(Invocation &call) override
    {
        Console &console = call.console;
        const QString path = call.path(call.args.positional.at(0));
        const QString extractDir = call.path(call.args.value(QStringLiteral("--extract")));
        const bool replace = call.args.has(QStringLiteral("--replace"));
        // Every refusal message is prefixed with the archive's path and returns ExitRefused.
        auto refuse = [&](const QString &why) {
            console.error(QStringLiteral("%1: %2").arg(path, why));
            return int(ExitRefused);
        };
        // Both the archive and the --extract folder are checked before libarchive is involved;
        // either missing gives ExitFailure, not a refusal.
        if (!QFileInfo(path).isFile()) {
            console.error(QStringLiteral("no existe el archivo %1").arg(path));
            return ExitFailure;
        }
        if (!extractDir.isEmpty() && !QFileInfo(extractDir).isDir()) {
            console.error(QStringLiteral("no existe la carpeta %1").arg(extractDir));
            return ExitFailure;
        }

        std::unique_ptr<struct archive, ReaderDeleter> a(archive_read_new());
        archive_read_support_format_zip(a.get());
        const QByteArray file = QFile::encodeName(path);
        // A file that exists but that libarchive cannot open as a ZIP is a refusal, not a failure.
        // The read block size is 64 KiB.
        if (archive_read_open_filename(a.get(), file.constData(), 64 * 1024) != ARCHIVE_OK)
            return refuse(QStringLiteral("no es un archivo ZIP legible (%1)").arg(archiveError(a.get())));

        QString member;
        // These accumulate over the one member the archive may hold.
        qint64 size = 0, lines = 0;
        QByteArray head;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        fileio::AtomicFile out;
        QString target;
        int members = 0;
        for (;;) {
            struct archive_entry *entry = nullptr;
            const int r = archive_read_next_header(a.get(), &entry);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK)
                return refuse(QStringLiteral("el archivo está dañado (%1)").arg(archiveError(a.get())));
            // A second header is refused before its data is read; the message names the first
            // member and the second.
            if (++members > 1)
                return refuse(QStringLiteral("tiene más de un archivo adentro (%1 y %2); debe tener uno solo")
                                  .arg(member, QString::fromUtf8(archive_entry_pathname_utf8(entry))));
            const char *name = archive_entry_pathname_utf8(entry);
            member = name ? QString::fromUtf8(name) : QString();
            // A name that is empty, "." or "..", or that contains either slash, is refused. This
            // keeps --extract writing directly inside CARPETA.
            if (member.isEmpty() || member.contains(u'/') || member.contains(u'\\') || member == QLatin1String(".")
                || member == QLatin1String(".."))
                return refuse(QStringLiteral("el archivo de adentro tiene una parte de carpeta (%1)").arg(member));
            // Folders, links and other entry types are refused; only regular files pass.
            if (archive_entry_filetype(entry) != AE_IFREG)
                return refuse(QStringLiteral("%1 no es un archivo común").arg(member));
            // The temporary output is opened in the target's own folder so that commit can put it
            // in place. An existing target is refused without --replace.
            if (!extractDir.isEmpty()) {
                target = QDir(extractDir).absoluteFilePath(member);
                if (QFileInfo::exists(target) && !replace)
                    return refuse(QStringLiteral("%1 ya existe; use --replace para reemplazarlo").arg(target));
                if (!out.open(QFileInfo(target).absolutePath())) {
                    console.error(QStringLiteral("no se puede escribir en %1: %2")
                                      .arg(extractDir, QString::fromLocal8Bit(std::strerror(out.error()))));
                    return ExitFailure;
                }
            }
            char buffer[64 * 1024];
            for (;;) {
                const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
                if (n < 0)
                    return refuse(QStringLiteral("el archivo está dañado (%1)").arg(archiveError(a.get())));
                if (n == 0)
                    break;
                hash.addData(QByteArrayView(buffer, n));
                size += n;
                // Counts every '\n' in the member, the volume line's included. A last line without
                // a newline is not counted.
                lines += std::count(buffer, buffer + n, '\n');
                // Keeps only the first 4096 bytes across blocks. For example, a first block of
                // 65536 bytes fills the head at once, and later blocks add nothing.
                if (head.size() < 4096)
                    head.append(buffer, std::min<qsizetype>(n, 4096 - head.size()));
                if (!extractDir.isEmpty() && !out.write(buffer, n)) {
                    console.error(QStringLiteral("no se pudo escribir %1: %2")
                                      .arg(target, QString::fromLocal8Bit(std::strerror(out.error()))));
                    return ExitFailure;
                }
            }
        }
        if (members == 0)
            return refuse(QStringLiteral("está vacío"));

        DatFacts facts;
        const QString why = readFacts(head, &facts);
        if (!why.isEmpty())
            return refuse(QStringLiteral("%1 %2").arg(member, why));
        // The full 32-byte digest; the name check compares against what packedFileName derives
        // from it and the CUIT.
        const QByteArray sha = hash.result();
        const QString expected = packedFileName(facts.cuit, sha);
        // Only the file name is compared, exactly and case-sensitively; the folder the archive
        // sits in does not matter.
        if (QFileInfo(path).fileName() != expected)
            return refuse(
                QStringLiteral("el nombre no corresponde al contenido: el contenido da el nombre %1").arg(expected));
        // The volume line's count must equal the newlines counted over the whole member.
        if (facts.declaredLines != lines)
            return refuse(QStringLiteral("la línea de volumen dice %1 líneas y %2 tiene %3")
                              .arg(facts.declaredLines)
                              .arg(member)
                              .arg(lines));
        // Reached only after every check has passed, so a refused archive never replaces an
        // existing .dat.
        if (!extractDir.isEmpty() && !out.commit(target, true)) {
            console.error(QStringLiteral("no se pudo escribir %1: %2")
                              .arg(target, QString::fromLocal8Bit(std::strerror(out.error()))));
            return ExitFailure;
        }

        const QString c = facts.cuit;
        console.out(QStringLiteral("Archivo: %1").arg(QFileInfo(path).fileName()));
        console.out(QStringLiteral("Contenido: %1 (%2 bytes, %3 líneas)").arg(member).arg(size).arg(lines));
        console.out(QStringLiteral("SHA-256: %1").arg(QString::fromLatin1(sha.toHex())));
        // The 11 digits are shown as digits 1-2, 3-10 and 11 joined by hyphens.
        console.out(QStringLiteral("CUIT: %1").arg(c.left(2) + u'-' + c.mid(2, 8) + u'-' + c.mid(10)));
        console.out(QStringLiteral("Formulario: %1").arg(formText(facts.form)));
        console.out(QStringLiteral("Período: %1/%2").arg(facts.month, facts.year));
        console.out(QStringLiteral("Secuencia: %1").arg(sequenceText(facts.sequence)));
        console.out(QStringLiteral("Verificado: el nombre corresponde al contenido."));
        if (!extractDir.isEmpty())
            console.out(QStringLiteral("Extraído: %1").arg(target));
        return ExitDone;
    }
};

}  // namespace

std::unique_ptr<Command> makeVerifyCommand()
{
    return std::make_unique<VerifyCommand>();
}

}  // namespace qvrs::cli
