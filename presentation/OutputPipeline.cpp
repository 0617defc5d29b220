/*
 * Keeps one run's files in a private temporary folder and turns its record text into the packed
 * file that is copied to the user's destination. InicializarTemporarios makes the folder, one
 * "$~DTn.tmp" text per file id and four scratch files; names and record counts are then set per
 * id, EncriptarPakWin prefixes the volume line, checks its count against the text, copies the
 * result under the file's short name and hands it to the packer, and CopyFile writes a file to the
 * destination through an atomic file after asking before replacing. System errors on either side
 * become numbers that MensajeErrorDisco turns into the messages shown. Limpiar, also called by
 * setExito(false), drops the folder with everything in it.
 */
#include "presentation/OutputPipeline.h"

#include "platform/Messages.h"
#include "platform/FileIo.h"
#include "presentation/Packing.h"
#include "presentation/RecordFields.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace qvrs {

namespace {

// Bytes read per block; progress is reported once per block.
constexpr qint64 kBlock = 64 * 1024;
// A packer output smaller than this many bytes is refused as a failed packing.
constexpr qint64 kMinPackedSize = 50;

const QString kAppTitle = QStringLiteral("QVRs");

// Which side of a copy failed, and with which system error.
struct CopyFailure {
    // The errno-style code taken from the failing file.
    int error = 0;
    // True when reading the source failed, which selects sourceErrorNumber instead of
    // diskErrorNumber.
    bool source = false;
};

// Copies `src` into `out` (already open), after `header`, calling `onBlock`
// with the source bytes done after every block and counting line feeds of
// the source into *lineFeeds when given.
bool copyInto(fileio::AtomicFile &out, const QString &src, const QByteArray &header,
              const std::function<void(qint64 done, qint64 total)> &onBlock, qint64 *lineFeeds, CopyFailure *failure)
{
    fileio::InFile in;
    if (!in.open(src)) {
        *failure = {in.error(), true};
        return false;
    }
    // The header goes in before any source byte and is not counted in *lineFeeds, so only the
    // source's line feeds are counted.
    if (!header.isEmpty() && !out.write(header.constData(), header.size())) {
        *failure = {out.error(), false};
        return false;
    }
    // The size is taken once at open; `done` is clamped to it below so the reported progress never
    // passes the total.
    const qint64 total = in.size();
    std::vector<char> buffer(static_cast<size_t>(kBlock));
    qint64 done = 0;
    for (;;) {
        const qint64 n = in.read(buffer.data(), kBlock);
        if (n < 0) {
            *failure = {in.error(), true};
            return false;
        }
        // A zero-byte read ends the copy; a negative one is a read error of the source.
        if (n == 0)
            break;
        if (lineFeeds)
            *lineFeeds += std::count(buffer.data(), buffer.data() + n, '\n');
        if (!out.write(buffer.data(), n)) {
            *failure = {out.error(), false};
            return false;
        }
        done += n;
        if (onBlock)
            onBlock(std::min(done, total), total);
    }
    return true;
}

// A source failure: a missing file gives 53, which MensajeErrorDisco writes as "53: Error de
// grabación."; any other code than those listed gives 75.
int sourceErrorNumber(int systemError)
{
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return 53;  // the file is not there
    case EIO:
        return 57;
    default:
        return 75;
    }
}

int numberOf(const CopyFailure &f)
{
    return f.source ? sourceErrorNumber(f.error) : diskErrorNumber(f.error);
}

}  // namespace

// Numbers with no case of their own fall to the default, e.g. 75 gives "75: Error de grabación.".
QString MensajeErrorDisco(int number)
{
    switch (number) {
    case 0:
        return QStringLiteral("El proceso finalizó exitosamente.");
    case 52:
    case 71:
        return QStringLiteral("Disquete no insertado o defectuoso.");
    case 57:
        return QStringLiteral("Disquetera en mal funcionamiento.");
    case 61:
        return QStringLiteral("No hay suficiente espacio disponible en la unidad destino.");
    case 63:
    case 64:
    case 65:
    case 66:
    case 67:
        return QStringLiteral("Error de grabación.");
    case 68:
        return QStringLiteral("Disquetera no disponible.");
    case 70:
        return QStringLiteral("Disquete protegido contra escritura.");
    default:
        return QString::number(number) + QStringLiteral(": Error de grabación.");
    }
}

// A destination failure: a missing path gives 68 ("Disquetera no disponible."), unlike 53 for a
// missing source; errno 0 or any unlisted code gives 75.
int diskErrorNumber(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 61;
    case EROFS:
    case EACCES:
    case EPERM:
        return 70;
    case EIO:
        return 57;
    case ENOENT:
    case ENOTDIR:
        return 68;
    default:
        return 75;
    }
}

ClsFileDisk::ClsFileDisk() : m_packer(pakwin) {}

ClsFileDisk::~ClsFileDisk() = default;

void ClsFileDisk::setPacker(Packer packer)
{
    // An empty packer falls back to pakwin, so m_packer is never empty when EncriptarPakWin calls
    // it.
    m_packer = packer ? std::move(packer) : Packer(pakwin);
}

void ClsFileDisk::setProgress(Progress progress)
{
    m_progress = std::move(progress);
}

void ClsFileDisk::setExito(bool value)
{
    m_exito = value;
    // A failed run removes its temporary folder and forgets every name and count.
    if (!value)
        Limpiar();
}

void ClsFileDisk::HabilitarMedios(bool diskette, bool cd, bool internet)
{
    m_diskette = diskette;
    m_cd = cd;
    m_internet = internet;
}

void ClsFileDisk::report(int percent, const QString &label)
{
    if (m_progress)
        m_progress(percent, label);
}

void ClsFileDisk::showPakWinError()
{
    ShowBox(QStringLiteral("Se produjo un error durante la generación. (PakWin)"),
            QStringLiteral("Errores de generación"), BoxIcon::Critical, BoxButtons::Ok);
}

void ClsFileDisk::showDiskError(int number)
{
    ShowMessage(MensajeErrorDisco(number), MessageKind::Error);
}

// ------------------------------------------------------------------ the run's files

bool ClsFileDisk::InicializarTemporarios()
{
    // Any earlier folder goes first, and m_colecTemp1 is appended below, so it must start empty.
    Limpiar();
    // Cleared so the errno read after a failed QTemporaryDir belongs to this attempt; if it stays
    // 0 the message is the one for 75.
    errno = 0;
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qvrs-XXXXXX"));
    if (!dir->isValid()) {
        showDiskError(diskErrorNumber(errno));
        return false;
    }
    m_dir = std::move(dir);
    m_dirTemp = m_dir->path() + u'/';
    QStringList paths;
    for (int i = 1; i <= m_cantArchivos; ++i)
        m_colecTemp1 << m_dirTemp + QStringLiteral("$~DT%1.tmp").arg(i);
    for (int i = 0; i < 4; ++i)
        m_archivoTemp[i] = m_dirTemp + QStringLiteral("$~D%1.tmp").arg(i + 2);
    paths << m_colecTemp1;
    for (const QString &p : m_archivoTemp)
        paths << p;
    for (const QString &p : paths) {
        int error = 0;
        if (!fileio::createEmpty(p, &error)) {
            // A file that cannot be created drops the whole folder before the message, so no
            // half-built set remains.
            Limpiar();
            showDiskError(diskErrorNumber(error));
            return false;
        }
    }
    // Indexed by file id, so slot 0 is unused and id n reads slot n.
    m_cantRegistros.assign(size_t(m_cantArchivos) + 1, 0);
    return true;
}

void ClsFileDisk::Limpiar()
{
    m_dir.reset();  // removes the folder and everything in it
    m_dirTemp.clear();
    m_colecTemp1.clear();
    for (QString &p : m_archivoTemp)
        p.clear();
    m_cantRegistros.clear();
    m_nombreArchPakWin.clear();
}

void ClsFileDisk::EliminarArchivos()
{
    // The texts and the temporary folder remain; only Limpiar removes them.
    for (const QString &p : m_archivoTemp)
        fileio::removeIfExists(p);
}

void ClsFileDisk::BorrarFijo()
{
    // File ids are 1-based; an id outside the texts removes nothing.
    if (m_idArchivo > 0 && m_idArchivo <= m_colecTemp1.size())
        fileio::removeIfExists(m_colecTemp1[m_idArchivo - 1]);
}

// ------------------------------------------------------------------ names and counts

void ClsFileDisk::LimpiarNombreArchivos()
{
    m_nombreCorto.clear();
    m_nombreLargo.clear();
}

void ClsFileDisk::InicializarNombreArchivos(const QString &nForm, const QString &NMagico)
{
    // The verification number, then the form name: "703021" and "F2664" give "703021F2664.dat";
    // LimpiarNombreArchivos must come first because names are appended and read by id - 1.
    const QString name = NMagico + nForm + QStringLiteral(".dat");
    m_nombreCorto << name;
    m_nombreLargo << name;
}

void ClsFileDisk::SetCantRegistros(qint64 cantidad)
{
    // Sized here when InicializarTemporarios has not done it; only the count of file id 1 is set.
    if (m_cantRegistros.size() < 2)
        m_cantRegistros.assign(size_t(m_cantArchivos) + 1, 0);
    m_cantRegistros[1] = cantidad;
}

qint64 ClsFileDisk::DarCantRegistros(int id) const
{
    // An id outside the counts answers 0, which callers read as an empty text.
    return id >= 0 && size_t(id) < m_cantRegistros.size() ? m_cantRegistros[size_t(id)] : 0;
}

// ------------------------------------------------------------------ packing

bool ClsFileDisk::copiarConCabecera(int id, int *diskNumber, bool *countMismatch)
{
    *countMismatch = false;
    const qint64 count = DarCantRegistros(id);
    const FieldText volume = ArmarLineaVolumen(1, 1, count);
    // A count that the volume line refuses is treated as the same fault as a mismatch and shown as
    // a PakWin error.
    if (!volume.ok()) {
        *countMismatch = true;
        return false;
    }
    fileio::AtomicFile out;
    if (!out.open(m_dirTemp)) {
        *diskNumber = diskErrorNumber(out.error());
        return false;
    }
    qint64 lineFeeds = 0;
    CopyFailure failure;
    if (!copyInto(out, m_colecTemp1[id - 1], volume.text.toLatin1() + '\n', {}, &lineFeeds, &failure)) {
        *diskNumber = numberOf(failure);
        return false;
    }
    // The volume line must count the lines the reader will find; a count
    // that does not match the text is a fault of the generation, not a file
    // to hand in.
    if (lineFeeds + 1 != count) {
        *countMismatch = true;
        return false;
    }
    if (!out.commit(ArchivoTemp2(), false)) {
        *diskNumber = diskErrorNumber(out.error());
        return false;
    }
    return true;
}

bool ClsFileDisk::EncriptarPakWin()
{
    m_nombreArchPakWin.clear();
    const int id = m_idArchivo;
    // The name must be non-empty and hold no "/", so the file named from it stays inside the run's
    // folder.
    if (m_dirTemp.isEmpty() || id < 1 || id > m_colecTemp1.size() || id > m_nombreCorto.size()
        || m_nombreCorto[id - 1].isEmpty() || m_nombreCorto[id - 1].contains(u'/')) {
        showPakWinError();
        return false;
    }

    int diskNumber = 0;
    bool countMismatch = false;
    // A count fault shows the PakWin error; a disk fault shows its numbered disk message.
    if (!copiarConCabecera(id, &diskNumber, &countMismatch)) {
        if (countMismatch)
            showPakWinError();
        else
            showDiskError(diskNumber);
        return false;
    }

    // The packer reads the text under its own name in the run's folder.
    const QString named = m_dirTemp + m_nombreCorto[id - 1];
    {
        fileio::AtomicFile out;
        CopyFailure failure;
        if (!out.open(m_dirTemp)) {
            showDiskError(diskErrorNumber(out.error()));
            return false;
        }
        // The text with its volume line is copied unchanged under the short name.
        if (!copyInto(out, ArchivoTemp2(), QByteArray(), {}, nullptr, &failure)) {
            showDiskError(numberOf(failure));
            return false;
        }
        if (!out.commit(named, false)) {
            showDiskError(diskErrorNumber(out.error()));
            return false;
        }
    }

    QString output;
    const qint16 result = m_packer(named, &output);
    // Any nonzero answer of the packer is a failure.
    if (result != 0) {
        showPakWinError();
        return false;
    }
    // The component answers a path padded with NULs; only a file of the
    // run's folder is taken, by its bare name.
    const QString path = CadTxt(output).trimmed();
    // An answer outside the run's folder gives an empty name and is refused just below.
    const QString name = path.startsWith(m_dirTemp) ? path.mid(m_dirTemp.size()) : QString();
    if (name.isEmpty() || name.contains(u'/') || fileio::fileSize(m_dirTemp + name) < kMinPackedSize) {
        showPakWinError();
        return false;
    }
    // Set only here, so after any failure NombreArchPakWin stays empty.
    m_nombreArchPakWin = name;
    return true;
}

// ------------------------------------------------------------------ copy to the destination

qint64 ClsFileDisk::CopyFile(const QString &src, const QString &dst, bool encabezado)
{
    int error = 0;
    const int there = fileio::exists(dst, &error);
    // A negative answer means the existence could not be learned; 1 means the destination already
    // exists.
    if (there < 0) {
        showDiskError(diskErrorNumber(error));
        report(0, QString());
        return 0;
    }
    if (there == 1
        && !ShowBox(QStringLiteral("El archivo ya existe en la unidad destino. Desea reemplazarlo?"), kAppTitle,
                    BoxIcon::Question, BoxButtons::YesNo, /*defaultNo=*/true)) {
        // The answer No leaves a "0 %" progress label and copies nothing.
        report(0, QStringLiteral("0 %"));
        return 0;
    }

    QByteArray header;
    if (encabezado) {
        // Only with encabezado is the volume line of the current file id written ahead of the
        // source.
        const FieldText volume = ArmarLineaVolumen(1, 1, DarCantRegistros(m_idArchivo));
        if (!volume.ok()) {
            showPakWinError();
            report(0, QString());
            return 0;
        }
        header = volume.text.toLatin1() + '\n';
    }

    fileio::AtomicFile out;
    // The atomic file is opened in the destination's folder, and the destination is written only
    // at commit.
    if (!out.open(QFileInfo(dst).absolutePath())) {
        showDiskError(diskErrorNumber(out.error()));
        report(0, QString());
        return 0;
    }
    int shown = -1;
    const auto onBlock = [&](qint64 done, qint64 total) {
        if (total <= 0)
            return;
        // Integer division: with 200000 bytes in total and 65536 done, 100 * 134464 / 200000 is
        // 67, so 33 is shown.
        const int percent = int(100 - (100 * (total - done)) / total);
        if (percent != shown) {
            shown = percent;
            report(percent, QStringLiteral("Porcentaje completado: %1%").arg(percent));
        }
    };
    CopyFailure failure;
    if (!copyInto(out, src, header, onBlock, nullptr, &failure)) {
        // Discarded so a failed copy leaves nothing at the destination.
        out.discard();
        showDiskError(numberOf(failure));
        report(0, QString());
        return 0;
    }
    if (!out.commit(dst, true)) {
        showDiskError(diskErrorNumber(out.error()));
        report(0, QString());
        return 0;
    }
    return out.written();
}

}  // namespace qvrs
