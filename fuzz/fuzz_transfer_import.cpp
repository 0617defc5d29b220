// libFuzzer target: the whole import run (driver and record stages) on a real
// encrypted store in a temporary folder, with a layout taken from the input's
// first bytes.
//
// Input: byte 0: bits 0-1 the target (0 foreign subjects, 1 operations of a
// declaration of kind 1 with format 2, 2 operations of kind 3 with format 3,
// 3 foreign subjects of kind 2), bit 2 the decimal separator (0 comma, 1
// point), bits 3-5 the batch size (1 + 3 * n). Then one byte per field of the
// table type (9 or 18): bit 4 set: the field's maximum length plus bits 0-1
// (a width over the maximum rejects every line); clear: 1 + bits 0-3 modulo
// the maximum (short lines); bit 5 imported; bits 6-7 the gap before it. The
// rest is the file.
//
// Besides the sanitizers' findings, the target aborts when a property fails:
// lines read are the lines of the file; every line read is either stored or
// rejected with one line of errores.log (unless the run ended early); the
// table holds exactly the records the run says it stored, numbered on from 1
// without a gap, subjects without a repeated country CUIT; every line of
// errores.log is a "Línea" line in CR LF; every message is one of the run's.
#include "platform/Database.h"
#include "platform/Messages.h"
#include "store/ReferenceData.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "transfer/TextImport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace qvrs;

namespace {

const QString kCuit = QStringLiteral("20-12345678-6");

void require(bool condition, const char *what, const QString &detail = QString())
{
    if (!condition) {
        fprintf(stderr, "property failed: %s [%s]\n", what, detail.toUtf8().constData());
        abort();
    }
}

// In memory when the machine has a shared-memory folder: the store is rewritten at every input.
QString temporaryTemplate()
{
    return QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/qvrs-fuzz-XXXXXX")
                                                      : QDir::tempPath() + QStringLiteral("/qvrs-fuzz-XXXXXX");
}

struct Env {
    QTemporaryDir dir{temporaryTemplate()};
    QString program, input, log;
    std::unique_ptr<Database> db;
    std::vector<int> subjectLengths, operationLengths;

    Env()
    {
        const QString password = QStringLiteral("fuzz-password");
        program = dir.path() + QStringLiteral("/prog");
        layOutInstallation(QStringLiteral(QVRS_DATA_DIR), program, password);
        const QString own = program + QStringLiteral("/QVRS.mdb");
        createOwnDatabaseAt(own, program + QStringLiteral("/Kv010000.mdb"), QStringLiteral(";PWD=") + password);
        db = Database::open(own, QStringLiteral(";PWD=") + password);
        // Nothing here has to survive a crash: the files are not synced, so an
        // input costs its statements and not the disk's flushes.
        db->execute(QStringLiteral("PRAGMA main.synchronous = OFF"));
        for (const QString &alias : db->attachedAliases())
            db->execute(QStringLiteral("PRAGMA \"%1\".synchronous = OFF").arg(alias));
        input = dir.path() + QStringLiteral("/input.txt");
        log = dir.path() + QStringLiteral("/errores.log");
        for (int dj = 1; dj <= 3; ++dj) {
            db->execute(QStringLiteral("insert into DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                                       "values (?, 2024, 3, 0, ?, 1, 0)"),
                        {kCuit, dj});
        }
        for (int type : {1, 2}) {
            Cursor c = db->cursor(
                QStringLiteral("select LongitudP from Importacion_Campos where codigo_import = ? order by idcampo"),
                {type});
            while (c.next())
                (type == 1 ? subjectLengths : operationLengths).push_back(int(c.int64(0)));
        }
    }
};

// The file's lines as the import reads them: end at CR or CR LF; a last line
// without an ending counts when it has characters.
qint64 lineCount(const char *data, size_t size)
{
    qint64 lines = 0;
    bool open = false;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            ++lines;
            open = false;
            if (i + 1 < size && data[i + 1] == '\n')
                ++i;
        } else {
            open = true;
        }
    }
    return lines + (open ? 1 : 0);
}

bool knownMessage(const QString &m)
{
    static const QStringList exact = {
        QStringLiteral("La Importación ha finalizado correctamente!"),
        QStringLiteral("La importacion ha sido cancelada!"),
        QStringLiteral("La cantidad de registros no importados asciende a más de 100.\r\n\r\n¿Desea cancelar la "
                       "importación?"),
    };
    return exact.contains(m) || m.startsWith(QStringLiteral("Se han producido Errores en la Importación. Revise: "))
           || m.startsWith(QStringLiteral("Se ha producido el Error N° "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_transfer_import";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Env env;
    if (size < 1)
        return 0;
    const int target = data[0] & 3;
    const bool subjects = target == 0 || target == 3;
    const int dj = target == 2 ? 3 : target == 3 ? 2 : 1;
    const int format = subjects ? 1 : (target == 2 ? 3 : 2);
    const int separator = (data[0] & 4) ? 0 : 1;
    const int batch = 1 + 3 * ((data[0] >> 3) & 7);
    const std::vector<int> &lengths = subjects ? env.subjectLengths : env.operationLengths;
    size_t pos = 1;
    if (size < pos + lengths.size())
        return 0;

    Database &db = *env.db;
    Transaction setUp(db);
    db.execute(QStringLiteral("delete from SOCIEDADES_EXTRANJERAS"));
    db.execute(QStringLiteral("delete from Operaciones"));
    db.execute(QStringLiteral("insert into SOCIEDADES_EXTRANJERAS (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, "
                              "IRREGULAR, CODSOCIEDAD, cuitExt, identificacion, denominacion, nacionalidad, domicilio, "
                              "caracter_sujeto_exterior, domicilio_pais) values "
                              "(?, 2024, 3, 0, ?, 1, 0, 1, 55000004382, 'ID', 'S', 438, 'C', 0, 438)"),
               {kCuit, dj});
    const int type = format;  // formats 1, 2, 3 belong to table types 1, 2, 3
    db.execute(QStringLiteral("update Importacion_Formatos set Separador_Decimal = ? where idformato = ?"),
               {separator, format});
    db.execute(QStringLiteral("delete from Importacion_DesdeHasta where idformato = ?"), {format});
    const int firstField = subjects ? 1 : (type == 2 ? 21 : 41);
    int next = 1;
    for (size_t k = 0; k < lengths.size(); ++k, ++pos) {
        const uint8_t b = data[pos];
        const int width = (b & 16) ? lengths[k] + (b & 3) : 1 + (b & 15) % std::max(1, lengths[k]);
        next += (b >> 6) & 3;
        db.execute(
            QStringLiteral("insert into Importacion_DesdeHasta (idformato, codigo_import, idcampo, Desde, Hasta, "
                           "importa) values (?, ?, ?, ?, ?, ?)"),
            {format, type, firstField + int(k), next, next + width - 1, bool(b & 32)});
        next += width;
    }
    setUp.commit();

    const char *file = reinterpret_cast<const char *>(data + pos);
    const size_t fileSize = size - pos;
    {
        QFile f(env.input);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(file, qint64(fileSize));
    }

    MessageSink sink;
    sink.defaultAnswer = false;  // the error-limit question: go on
    ImportRequest request;
    request.formatId = format;
    request.tableType = type;
    request.key.cuit = kCuit;
    request.key.periodo = 2024;
    request.key.mes = 3;
    request.key.dj = qint16(dj);
    request.codSociedad = 1;
    request.filePath = env.input;
    request.errorLogPath = env.log;
    TextImport run(db, request);
    run.setBatchSize(batch);
    const ImportResult r = run.run();

    for (const QString &m : sink.texts_shown())
        require(knownMessage(m), "a message of the run", m);
    require(!db.inTransaction(), "the run leaves no transaction open");
    const qint64 lines = lineCount(file, fileSize);
    if (r.outcome == TransferOutcome::Completed) {
        require(r.linesRead == lines, "every line read", QString::number(r.linesRead));
        require(r.stored + r.rejected == r.linesRead, "every line stored or rejected");
    } else {
        require(r.outcome == TransferOutcome::Failed, "only an error ends the run early");
        require(r.stored + r.rejected <= r.linesRead, "no more records than lines");
    }

    // The table holds what the run stored, numbered on from 1.
    const QString table = subjects ? QStringLiteral("SOCIEDADES_EXTRANJERAS") : QStringLiteral("Operaciones");
    const QString number = subjects ? QStringLiteral("CODSOCIEDAD") : QStringLiteral("ID");
    const qint64 before = subjects ? 1 : 0;
    Cursor c =
        db.cursor(QStringLiteral("select count(*), min(%1), max(%1) from %2 where dj = ?").arg(number, table), {dj});
    require(c.next(), "count");
    require(c.int64(0) == r.stored + before, "rows stored", QString::number(c.int64(0)));
    if (r.stored > 0)
        require(c.int64(1) == 1 && c.int64(2) == r.stored + before, "numbers without a gap");
    if (subjects) {
        Cursor d = db.cursor(QStringLiteral("select count(*) from (select cuitExt from SOCIEDADES_EXTRANJERAS "
                                            "group by cuitExt having count(*) > 1)"));
        require(d.next() && d.int64(0) == 0, "no country CUIT twice");
    }

    // errores.log: one CR LF line per rejected line.
    QFile logFile(env.log);
    if (logFile.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = logFile.readAll();
        // A value may hold a line feed (only CR ends a line of the file), never a CR.
        qint64 count = 0;
        qsizetype from = 0;
        while (from < bytes.size()) {
            const qsizetype end = bytes.indexOf("\r\n", from);
            require(end >= 0, "errores.log lines end in CR LF");
            require(bytes.mid(from, end - from).startsWith("L\xednea "), "errores.log line",
                    QString::fromLatin1(bytes.mid(from, end - from)));
            ++count;
            from = end + 2;
        }
        require(count == r.rejected, "one errores.log line per rejected line", QString::number(count));
    } else {
        require(r.rejected == 0, "errores.log exists when lines were rejected");
    }
    return 0;
}
