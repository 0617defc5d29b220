/*
 * Builds the fixed-width text of the presentation file from the store and writes it line by line.
 * Each single-record builder fills a RecordLine through the fast writers below, which format the
 * common values in place and hand every other value to the field rule; a line that ends not ok
 * becomes a RecordFailure. escribirArchivoPresentacion opens a TextFileWriter and writes record
 * 01, then every 02, 03, 04 and 06 record in that order, keeping the current GenerationStep so
 * that a failure's message names where it happened. The file is committed only after the last
 * line, and any failure discards it and yields a numbered message. GenerarArchivoPresentacion
 * writes into the first text file of a ClsFileDisk run, clears the run on failure and otherwise
 * hands over the line count.
 */
#include "presentation/PresentationFile.h"

#include "platform/Messages.h"
#include "presentation/OutputPipeline.h"
#include "presentation/TextFileWriter.h"
#include "store/Session.h"
#include "store/Tables.h"

#include <cerrno>

namespace qvrs {

namespace {

// ---------------------------------------------------------------- fast field writers
//
// Each writes what the rule of RecordFields.h writes. The common case (a value
// that fits, plain characters) is assembled in place; anything else goes
// through the rule itself, which then decides, so refusals and their messages
// are the rule's own.

constexpr quint64 kPow10[] = {1ULL,
                              10ULL,
                              100ULL,
                              1000ULL,
                              10000ULL,
                              100000ULL,
                              1000000ULL,
                              10000000ULL,
                              100000000ULL,
                              1000000000ULL,
                              10000000000ULL,
                              100000000000ULL,
                              1000000000000ULL,
                              10000000000000ULL,
                              100000000000000ULL,
                              1000000000000000ULL,
                              10000000000000000ULL,
                              100000000000000000ULL,
                              1000000000000000000ULL};
// kPow10 has entries up to 10^18, so kPow10[width] can be read for any width up to 18, and 10^18
// still fits a quint64.
constexpr int kMaxFastWidth = 18;

// Eighty spaces; blanks() appends them in chunks, so a wider padding takes several passes.
constexpr char16_t kBlanks[] = u"                                                                                ";
// The literal's terminating null is not counted.
constexpr qsizetype kBlankCount = sizeof(kBlanks) / sizeof(kBlanks[0]) - 1;

// Appends n spaces; n of zero or less adds nothing, as when a text fills its whole width.
void blanks(RecordLine &r, qsizetype n)
{
    while (n > 0) {
        const qsizetype take = std::min(n, kBlankCount);
        r.addChecked(QStringView(kBlanks, take));
        n -= take;
    }
}

// v with leading zeros to `width` digits (v < 10^width).
void digits(RecordLine &r, quint64 v, int width)
{
    // The buffer holds kMaxFastWidth digits, so width must not exceed it; every caller checks this
    // or passes 4 or 2.
    char16_t buf[kMaxFastWidth];
    // Fills from the right: v = 42 with width 4 gives "0042". Callers make sure v < 10^width
    // first, since higher digits would not fit.
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char16_t(u'0' + v % 10);
        v /= 10;
    }
    r.addChecked(QStringView(buf, width));
}

template <class T> QVariant variantOf(const std::optional<T> &v)
{
    // An empty optional becomes a null QVariant, so the rule sees the value as missing.
    return v ? QVariant::fromValue(*v) : QVariant();
}

// N(w,d) of a currency column.
void numero(RecordLine &r, const QString &column, const std::optional<Money> &v, int width, int decimals,
            WhenNull whenNull)
{
    // Once a field has failed the line, later writers add nothing, so the reported failure is the
    // first one.
    if (!r.ok())
        return;
    if (!v && whenNull == WhenNull::Zero) {
        digits(r, 0, width);
        return;
    }
    // The scaled value carries four decimals: 12.345 is 123450; with decimals 2, f = 100 and q =
    // (123450 + 50) / 100 = 1235, written as "000000000001235" in width 15. Negative values and
    // more than four decimals go to the rule.
    if (v && v->scaled() >= 0 && decimals <= 4 && width <= kMaxFastWidth) {
        const quint64 f = kPow10[4 - decimals];
        const quint64 q = (quint64(v->scaled()) + f / 2) / f;  // halves away from zero
        // A rounded value too wide for the field is left to the rule, which decides how it is
        // refused.
        if (q < kPow10[width]) {
            digits(r, q, width);
            return;
        }
    }
    r.add(column, CampoNumerico(variantOf(v), width, decimals, whenNull));
}

// N(w,0) of a whole number.
void entero(RecordLine &r, const QString &column, const std::optional<qint64> &v, int width)
{
    if (!r.ok())
        return;
    // Only non-negative values that fit the width are written here; nulls, negatives and overflows
    // reach the rule, called without a WhenNull argument.
    if (v && *v >= 0 && width <= kMaxFastWidth && quint64(*v) < kPow10[width]) {
        digits(r, quint64(*v), width);
        return;
    }
    r.add(column, CampoNumerico(v ? QVariant(qlonglong(*v)) : QVariant(), width, 0));
}

// N(w,d) of a floating-point column (through its shortest decimal text).
void numeroReal(RecordLine &r, const QString &column, const std::optional<double> &v, int width, int decimals,
                WhenNull whenNull)
{
    if (!r.ok())
        return;
    if (!v && whenNull == WhenNull::Zero) {
        digits(r, 0, width);
        return;
    }
    // Whole values (CUITs, activity codes, a participation of 100) need no rounding.
    if (v && *v >= 0 && *v < 9007199254740992.0 && width <= kMaxFastWidth && decimals <= kMaxFastWidth) {
        // Truncation toward zero; it equals the value only when the value has no fraction.
        const double whole = double(qint64(*v));
        if (whole == *v) {
            const quint64 n = quint64(whole);
            // The whole part must fit in width − decimals digits. A participation of 100 with
            // width 6 and 2 decimals: 100 < 10^4, so 100 × 100 is written as "010000". A fraction
            // such as 12.5 goes to the rule.
            if (n < kPow10[width - std::min(width, decimals)] && decimals < width) {
                digits(r, n * kPow10[decimals], width);
                return;
            }
        }
    }
    r.add(column, CampoNumerico(variantOf(v), width, decimals, whenNull));
}

bool plainCharacters(QStringView t)
{
    // Printable ASCII passes; any other character passes only when isFileCharacter accepts it.
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if ((u < 0x20 || u >= 0x7F) && !isFileCharacter(c))
            return false;
    }
    return true;
}

// T(w) of a text column.
void texto(RecordLine &r, const QString &column, const std::optional<QString> &v, int width)
{
    if (!r.ok())
        return;
    if (v) {
        // The text is cut to the width before the check: a 60-character name in a 50-wide field
        // keeps its first 50 characters, and a shorter one is padded with blanks on the right.
        const QStringView t = QStringView(*v).left(width);
        if (plainCharacters(t)) {
            r.addChecked(t);
            blanks(r, width - t.size());
            return;
        }
    }
    // Nulls and texts with other characters are left to the rule.
    r.add(column, CampoTexto(variantOf(v), width));
}

// T(w) of a number column (the 16-bit country codes): its digits, left-aligned.
void codigo(RecordLine &r, const QString &column, const std::optional<qint16> &v, int width)
{
    if (!r.ok())
        return;
    if (v && *v >= 0) {
        // Digits are built from the right end of the buffer; a qint16 has at most five digits, so
        // eight slots always suffice. 54 in width 3 gives "54 ".
        char16_t buf[8];
        int n = 0;
        int x = *v;
        do {
            buf[7 - n++] = char16_t(u'0' + x % 10);
            x /= 10;
        } while (x > 0);
        // More digits than the width allows goes to the rule.
        if (n <= width) {
            r.addChecked(QStringView(buf + 8 - n, n));
            blanks(r, width - n);
            return;
        }
    }
    r.add(column, CampoTexto(variantOf(v), width));
}

void bandera(RecordLine &r, bool v)
{
    r.addChecked(v ? QStringView(u"1") : QStringView(u"0"));
}

// D of a date column.
void fecha(RecordLine &r, const QString &column, const std::optional<QDate> &v, WhenNoDate whenNoDate)
{
    if (!r.ok())
        return;
    // A valid date from year 1 to 9999 is written as 4, 2 and 2 digits: year 5, month 3, day 9
    // gives "00050309". Others go to the rule with whenNoDate.
    if (v && v->isValid() && v->year() >= 1 && v->year() <= 9999) {
        digits(r, quint64(v->year()), 4);
        digits(r, quint64(v->month()), 2);
        digits(r, quint64(v->day()), 2);
        return;
    }
    r.add(column, CampoFecha(variantOf(v), whenNoDate));
}

FieldText refusedValue(FieldProblem problem, const QString &value)
{
    // A field text carrying a problem, so that r.add records it as the line's failure.
    FieldText f;
    f.problem = problem;
    f.value = value;
    return f;
}

// ---------------------------------------------------------------- failures of the driver

// A write of the text file failed with this system error.
struct WriteFailure {
    // The errno the writer reported, mapped later by describeWriteFailure.
    int systemError = 0;
};

// The runtime's numbers and texts for the file errors the generation can meet.
void describeWriteFailure(int systemError, int *number, QString *description)
{
    // A file too large counts as a full disk; a missing path here is 76.
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        *number = 61;
        *description = QStringLiteral("Disco lleno");
        return;
    case EACCES:
    case EPERM:
    case EROFS:
        *number = 70;
        *description = QStringLiteral("Permiso denegado");
        return;
    case EIO:
        *number = 57;
        *description = QStringLiteral("Error de E/S de dispositivo");
        return;
    case ENOENT:
    case ENOTDIR:
        *number = 76;
        *description = QStringLiteral("No se ha encontrado la ruta de acceso");
        return;
    default:
        *number = 75;
        *description = QStringLiteral("Error de acceso a la ruta o el archivo");
        return;
    }
}

// Raised when the declaration row of the key is not in the store.
const QString kNoCurrentRecord = QStringLiteral("No hay ningún registro activo.");
constexpr int kNoCurrentRecordNumber = 3021;

}  // namespace

// ---------------------------------------------------------------- RecordFailure

RecordFailure::RecordFailure(const RecordLine &line)
    : std::runtime_error("record field cannot be written"), m_type(line.text().left(2)), m_column(line.failedColumn()),
      m_field(line.failure())
{
}

// The record type is the first two characters of the failed line; the column and field are those
// the line recorded.
QString RecordFailure::message(int step) const
{
    return fieldErrorMessage(m_type, m_column, m_field, step);
}

// ---------------------------------------------------------------- single records

QString numeroFormulario(int dj)
{
    // Only dj 1 to 3 have a form; any other gives an empty text, which registroCabecera turns into
    // a refused DJ field.
    switch (dj) {
    case 1:
        return QStringLiteral("2664");
    case 2:
        return QStringLiteral("2665");
    case 3:
        return QStringLiteral("2666");
    default:
        return QString();
    }
}

// Paired with numeroFormulario by the same dj values.
QString codigoFormulario(int dj)
{
    switch (dj) {
    case 1:
        return QStringLiteral("877");
    case 2:
        return QStringLiteral("864");
    case 3:
        return QStringLiteral("865");
    default:
        return QString();
    }
}

RecordLine registroCabecera(const DeclarationRecord &row, const DeclarationKey &key, Money totalFob,
                            Money totalFobOtras)
{
    RecordLine r(QStringLiteral("01"));
    // 77 is the sum of the widths written below, with the CUIT taking 11 characters right after
    // the type, where pakwin reads it.
    r.reserve(77);
    r.add(QStringLiteral("CUIT"), CuitSinGuiones(key.cuit));
    const QString form = numeroFormulario(key.dj);
    // The refusal fails the line, so ArmarRegistroCabecera throws a RecordFailure naming DJ.
    if (form.isEmpty())
        r.add(QStringLiteral("DJ"), refusedValue(FieldProblem::NotRepresentable, QString::number(key.dj)));
    r.addChecked(form);
    r.addChecked(u"00100");
    r.addChecked(u"103");
    r.addChecked(codigoFormulario(key.dj));
    entero(r, QStringLiteral("PERIODO"), key.periodo, 4);
    entero(r, QStringLiteral("MES"), key.mes, 2);
    entero(r, QStringLiteral("DJ"), key.dj, 1);
    entero(r, QStringLiteral("TIPO_DJ"), key.tipoDj, 1);
    entero(r, QStringLiteral("SECUENCIA"), key.secuencia, 1);
    entero(r, QStringLiteral("mescierre"),
           row.mesCierre ? std::optional<qint64>(*row.mesCierre) : std::optional<qint64>(), 2);
    bandera(r, row.key.irregular != 0);
    bandera(r, row.sinMovim.value_or(false));
    numero(r, QStringLiteral("TotalFOB"), totalFob, 15, 2, WhenNull::Zero);
    numero(r, QStringLiteral("TotalFOBOtras"), totalFobOtras, 15, 2, WhenNull::Zero);
    // A missing activity fails the line instead of writing zeros.
    numeroReal(r, QStringLiteral("actividad"), row.actividad, 6, 0, WhenNull::Error);
    return r;
}

RecordLine registroSociedad(const SubjectRecord &s)
{
    RecordLine r(QStringLiteral("02"));
    // 177 is the sum of the type and the field widths below.
    r.reserve(177);
    entero(r, QStringLiteral("codsociedad"), s.codSociedad, 6);
    numeroReal(r, QStringLiteral("cuitext"), s.cuitExt, 11, 0, WhenNull::Error);
    codigo(r, QStringLiteral("nacionalidad"), s.nacionalidad, 3);
    texto(r, QStringLiteral("identificacion"), s.identificacion, 50);
    texto(r, QStringLiteral("denominacion"), s.denominacion, 50);
    texto(r, QStringLiteral("domicilio"), s.domicilio, 50);
    codigo(r, QStringLiteral("domicilio_pais"), s.domicilioPais, 3);
    entero(r, QStringLiteral("caracter_sujeto_Exterior"),
           s.caracterSujetoExterior ? std::optional<qint64>(*s.caracterSujetoExterior) : std::optional<qint64>(), 1);
    bandera(r, s.paraisosFiscales.value_or(false));
    return r;
}

RecordLine registroVinculo(const LinkageRecord &f)
{
    RecordLine r(QStringLiteral("03"));
    // 16 is the type plus 6, 1, 1 and 6.
    r.reserve(16);
    auto whole = [](const std::optional<qint16> &v) { return v ? std::optional<qint64>(*v) : std::optional<qint64>(); };
    entero(r, QStringLiteral("cod_sociedad"), f.codSociedad, 6);
    entero(r, QStringLiteral("CodVinculacion"), whole(f.codVinculacion), 1);
    entero(r, QStringLiteral("forma"), whole(f.forma), 1);
    numeroReal(r, QStringLiteral("participacion"), f.participacion, 6, 2, WhenNull::Error);
    return r;
}

RecordLine registroCuestionario(const QuestionnaireRecord &q)
{
    RecordLine r(QStringLiteral("04"));
    r.reserve(12);
    // A missing answer is written as "0".
    for (const std::optional<bool> &answer : q.answers)
        bandera(r, answer.value_or(false));
    return r;
}

RecordLine registroOperacion(const OperationRecord &o)
{
    RecordLine r(QStringLiteral("06"));
    // 408 is the sum of the type and the field widths below.
    r.reserve(408);
    entero(r, QStringLiteral("cod_sociedad"), o.codSociedad, 6);
    entero(r, QStringLiteral("cod_operacion"),
           o.codOperacion ? std::optional<qint64>(*o.codOperacion) : std::optional<qint64>(), 2);
    texto(r, QStringLiteral("sujeto_emisor"), o.sujetoEmisor, 80);
    texto(r, QStringLiteral("Sujeto_Receptor"), o.sujetoReceptor, 80);
    texto(r, QStringLiteral("domicilio"), o.domicilio, 80);
    texto(r, QStringLiteral("pais"), o.pais, 11);
    // A missing operation date fails the line; a missing contribution date becomes zeros.
    fecha(r, QStringLiteral("Fecha"), o.fecha, WhenNoDate::Error);
    texto(r, QStringLiteral("Permiso_Despacho"), o.permisoDespacho, 16);
    texto(r, QStringLiteral("Partida_Arancelaria"), o.partidaArancelaria, 20);
    texto(r, QStringLiteral("Pais_Origen_Destino"), o.paisOrigenDestino, 11);
    texto(r, QStringLiteral("Pais_Procedencia"), o.paisProcedencia, 11);
    texto(r, QStringLiteral("Unidad"), o.unidad, 2);
    numero(r, QStringLiteral("Cant_Unidades"), o.cantUnidades, 15, 2, WhenNull::Zero);
    // Whole unit values are written in place; a fractional one goes through the rule.
    numeroReal(r, QStringLiteral("FOB_Unitario"), o.fobUnitario, 15, 6, WhenNull::Zero);
    numero(r, QStringLiteral("Monto_FOB_Total"), o.montoFobTotal, 15, 2, WhenNull::Zero);
    texto(r, QStringLiteral("CUIT_ACE"), o.cuitAce, 11);
    numero(r, QStringLiteral("Valor_Aporte"), o.valorAporte, 15, 2, WhenNull::Zero);
    fecha(r, QStringLiteral("Fecha_aporte"), o.fechaAporte, WhenNoDate::Zeros);
    return r;
}

// ---------------------------------------------------------------- builders over the store

Money TotalFOB(Database &db, const DeclarationKey &key)
{
    return OperationsTable(db).totalFob(key);
}

Money TotalFOBOtras(Database &db, const DeclarationKey &key)
{
    return OperationsTable(db).totalFobOthers(key);
}

QString ArmarRegistroCabecera(Database &db, const DeclarationKey &key)
{
    const std::optional<DeclarationRecord> row = DeclarationsTable(db).find(key);
    // No row for the key is a store error, reported with the step that was reading.
    if (!row)
        throw DbError(kNoCurrentRecordNumber, kNoCurrentRecord);
    const RecordLine r = registroCabecera(*row, key, TotalFOB(db, key), TotalFOBOtras(db, key));
    if (!r.ok())
        throw RecordFailure(r);
    return r.text();
}

namespace {

template <class Record>
qint64 emitAll(RecordCursor<Record> cursor, RecordLine (*build)(const Record &), const LineSink &sink)
{
    // Each line is written through the sink before the next record is read; the first line that
    // fails throws, and lines already written stay in the writer until the caller discards them.
    qint64 n = 0;
    while (cursor.next()) {
        const RecordLine r = build(cursor.record());
        if (!r.ok())
            throw RecordFailure(r);
        sink(r.text());
        ++n;
    }
    // The number of lines handed to the sink.
    return n;
}

}  // namespace

qint64 ArmarRegistrosSociedades(Database &db, const DeclarationKey &key, const LineSink &sink)
{
    return emitAll(SubjectsTable(db).list(key), registroSociedad, sink);
}

qint64 ArmarRegistrosVinculos(Database &db, const DeclarationKey &key, const LineSink &sink)
{
    return emitAll(LinkagesTable(db).list(key), registroVinculo, sink);
}

qint64 ArmarRegistrosCuestionario(Database &db, const DeclarationKey &key, const LineSink &sink)
{
    const std::optional<QuestionnaireRecord> q = QuestionnaireTable(db).find(key);
    // No questionnaire means no record 04 and a count of zero.
    if (!q)
        return 0;
    const RecordLine r = registroCuestionario(*q);
    if (!r.ok())
        throw RecordFailure(r);
    sink(r.text());
    return 1;
}

qint64 ArmarRegistrosOperaciones(Database &db, const DeclarationKey &key, const LineSink &sink)
{
    return emitAll(OperationsTable(db).list(key), registroOperacion, sink);
}

qint64 contarRegistros(Database &db, const DeclarationKey &key)
{
    // The same records the generation writes: one 01, every 02, 03 and 06, and one 04 when a
    // questionnaire exists; the volume line is not counted.
    return 1 + SubjectsTable(db).count(key) + LinkagesTable(db).count(key)
           + (QuestionnaireTable(db).exists(key) ? 1 : 0) + OperationsTable(db).count(key);
}

// ---------------------------------------------------------------- the whole text

PresentationResult escribirArchivoPresentacion(Database &db, const DeclarationKey &key, const QString &path,
                                               const RecordProgress &progress)
{
    using namespace GenerationStep;
    PresentationResult result;
    int step = Inicio;
    TextFileWriter out;
    qint64 written = 0;
    // Writes one record at the step that writes its type; the reading step
    // is the current one again afterwards.
    auto writeAt = [&](int writingStep) {
        // writingStep is captured by value because the parameter ends when writeAt returns; step,
        // out and written are captured by reference.
        return [&, writingStep](const QString &line) {
            const int reading = step;
            step = writingStep;
            if (!out.writeLine(line))
                throw WriteFailure{out.error()};
            ++written;
            if (progress)
                progress(written);
            // Restored only after a successful write; a throw leaves the writing step in place for
            // the catch to report.
            step = reading;
        };
    };
    auto fail = [&](int number, const QString &message) {
        // Drops the partial text, and the whole result is reset so only the failure's fields
        // remain.
        out.discard();
        result = PresentationResult();
        result.step = step;
        result.errorNumber = number;
        result.message = message;
    };
    try {
        if (!out.open(path))
            throw WriteFailure{out.error()};
        step = Contador;
        // Record 01 is written directly, not counted by an Armar function, so the count starts at
        // 1.
        qint64 counter = 1;  // record 01

        step = Cabecera;
        writeAt(Cabecera)(ArmarRegistroCabecera(db, key));

        step = LeerSociedades;
        counter += ArmarRegistrosSociedades(db, key, writeAt(EscribirSociedades));
        step = LeerVinculos;
        counter += ArmarRegistrosVinculos(db, key, writeAt(EscribirVinculos));
        step = LeerCuestionario;
        counter += ArmarRegistrosCuestionario(db, key, writeAt(EscribirCuestionario));
        step = LeerOperaciones;
        counter += ArmarRegistrosOperaciones(db, key, writeAt(EscribirOperaciones));

        step = Cierre;
        // With 3 subjects, no linkages, a questionnaire and 5 operations, lines = 1 + 3 + 0 + 1 +
        // 5 + 1 = 11.
        counter += 1;  // the volume line the pipeline puts in front
        // Nothing reaches the final path until every line is written.
        if (!out.commit())
            throw WriteFailure{out.error()};
        step = Entrega;
        result.ok = true;
        result.lines = counter;
        result.step = step;
    } catch (const RecordFailure &f) {
        // A null field gives 94, a field that is not a number 13, any other refusal 3349.
        fail(f.field().problem == FieldProblem::Null         ? 94
             : f.field().problem == FieldProblem::NotANumber ? 13
                                                             : 3349,
             f.message(step));
    } catch (const DbError &e) {
        fail(e.number(), generationErrorMessage(e.number(), e.description(), step));
    } catch (const WriteFailure &w) {
        int number = 0;
        QString description;
        describeWriteFailure(w.systemError, &number, &description);
        fail(number, generationErrorMessage(number, description, step));
    } catch (const std::bad_alloc &) {
        fail(7, generationErrorMessage(7, QStringLiteral("Memoria insuficiente"), step));
    } catch (const std::exception &e) {
        // Any other standard exception uses the generic store number with the exception's text.
        fail(DbErr::Generic, generationErrorMessage(DbErr::Generic, QString::fromLocal8Bit(e.what()), step));
    }
    return result;
}

bool GenerarArchivoPresentacion(Database &db, const DeclarationKey &key, ClsFileDisk &pipeline,
                                const RecordProgress &progress)
{
    // Set first so that only the failure path below clears the run.
    pipeline.setExito(true);
    const QStringList files = pipeline.ColecTemp1();
    PresentationResult r;
    // No text file means the run's temporaries were not set up; this is reported as a missing path
    // at the first step.
    if (files.isEmpty()) {
        r.step = GenerationStep::Inicio;
        r.errorNumber = 76;
        r.message = generationErrorMessage(76, QStringLiteral("No se ha encontrado la ruta de acceso"), r.step);
    } else {
        r = escribirArchivoPresentacion(db, key, files.front(), progress);
    }
    if (!r.ok) {
        pipeline.setExito(false);  // the run's files go with it
        ShowMessage(r.message, MessageKind::Error);
        return false;
    }
    // EncriptarPakWin later checks this count against the text file.
    pipeline.SetCantRegistros(r.lines);
    return true;
}

bool GenerarArchivoPresentacion(ClsFileDisk &pipeline, const RecordProgress &progress)
{
    Session &s = session();
    // Without an open store the run is cleared and 3049 is shown.
    if (!s.ownDb) {
        pipeline.setExito(false);
        ShowMessage(
            generationErrorMessage(3049, QStringLiteral("La base de datos no está abierta"), GenerationStep::Inicio),
            MessageKind::Error);
        return false;
    }
    // The declaration key comes from the session.
    return GenerarArchivoPresentacion(*s.ownDb, DeclarationKey::fromSession(), pipeline, progress);
}

}  // namespace qvrs
