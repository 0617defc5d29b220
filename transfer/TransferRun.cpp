/*
 * Turns a system errno into the program's numbered file errors with Spanish texts. It also wraps
 * fileio::InFile as a read-only, sequential QIODevice that keeps the last errno, so a caller can
 * build that error after a failed open or read.
 */
#include "transfer/TransferRun.h"

#include "platform/FileIo.h"

#include <QDir>

#include <cerrno>

namespace qvrs {

TransferError fileError(int systemError, const QString &path)
{
    // Any number not listed, zero included, stays 75 with the generic access text. A non-empty
    // path is appended in parentheses with native separators.
    int number = FileErr::PathAccess;
    QString text = QStringLiteral("Error de acceso a la ruta o el archivo");
    switch (systemError) {
    case ENOENT:
        number = FileErr::FileNotFound;
        text = QStringLiteral("No se encontró el archivo");
        break;
    case EIO:
        number = FileErr::DeviceIo;
        text = QStringLiteral("Error de E/S de dispositivo");
        break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        number = FileErr::DiskFull;
        text = QStringLiteral("Disco lleno");
        break;
    case EMFILE:
    case ENFILE:
        number = FileErr::TooManyFiles;
        text = QStringLiteral("Demasiados archivos");
        break;
    case ENODEV:
    case ENXIO:
        number = FileErr::DeviceUnavailable;
        text = QStringLiteral("Dispositivo no disponible");
        break;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case EAGAIN:
        number = FileErr::DiskNotReady;
        text = QStringLiteral("El disco no está listo");
        break;
    default:
        break;
    }
    if (!path.isEmpty())
        text += QStringLiteral(" (") + QDir::toNativeSeparators(path) + u')';
    return TransferError(number, text);
}

InFileDevice::InFileDevice() : m_file(std::make_unique<fileio::InFile>()) {}

InFileDevice::~InFileDevice()
{
    close();
}

bool InFileDevice::openFile(const QString &path)
{
    close();
    if (!m_file->open(path)) {
        m_error = m_file->error();
        return false;
    }
    m_error = 0;
    // Opened unbuffered, so each read goes straight to readData and a read error shows up on the
    // read that met it.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 InFileDevice::size() const
{
    return m_file->size();
}

void InFileDevice::close()
{
    if (isOpen())
        QIODevice::close();
    m_file->close();
}

qint64 InFileDevice::readData(char *data, qint64 maxSize)
{
    // A failed read keeps its errno for systemError() and sets the error string. A successful read
    // clears it, so systemError() describes the last read only.
    const qint64 n = m_file->read(data, maxSize);
    if (n < 0) {
        m_error = m_file->error();
        setErrorString(fileError(m_error).description());
        return -1;
    }
    m_error = 0;
    return n;
}

qint64 InFileDevice::writeData(const char *, qint64)
{
    return -1;
}

}  // namespace qvrs
