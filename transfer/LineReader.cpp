/*
 * Reads Windows-1252 text lines in 64 KiB chunks and writes lines back with CR LF. readLine pulls
 * bytes through fill(), scans each chunk for CR with memchr, keeps at most the cap per line and
 * decodes the collected bytes once the line ends; skipLf swallows the LF of a CR LF. The writer
 * and encodeWindows1252 share encodeWith, which swaps each UTF-16 unit the code page lacks for '?'
 * before encoding.
 */
#include "transfer/LineReader.h"

#include <array>

namespace qvrs {

namespace {

constexpr qsizetype kChunk = 64 * 1024;
constexpr char kCr = '\r';
constexpr char kLf = '\n';

// The 256 characters of the code page, from its own decoder, so that encoding
// can tell beforehand which characters it would have to replace.
const std::array<char16_t, 256> &codePage()
{
    // Built once, on first use, by decoding each byte value 0–255 alone; an entry the decoder did
    // not return falls back to '?'.
    static const std::array<char16_t, 256> table = [] {
        QByteArray bytes(256, '\0');
        for (int i = 0; i < 256; ++i)
            bytes[i] = char(i);
        QStringDecoder decoder("windows-1252");
        const QString chars = decoder(bytes);
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = i < chars.size() ? chars[i].unicode() : u'?';
        return t;
    }();
    return table;
}

bool encodable(char16_t c)
{
    // ASCII and 0xA0–0xFF map to themselves in this code page, so only the 0x80–0x9F range needs
    // the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    const auto &t = codePage();
    for (int i = 0x80; i < 0xA0; ++i)
        if (t[size_t(i)] == c)
            return true;
    return false;
}

}  // namespace

LineReader::LineReader(QIODevice *device, qsizetype maxLineLength)
    : m_device(device), m_maxLineLength(maxLineLength < 1 ? 1 : maxLineLength), m_decoder("windows-1252")
{
}

bool LineReader::fill()
{
    if (m_atEnd || m_error)
        return false;
    // Every caller fills only once all buffered bytes are used, so after this removal the buffer
    // holds at most one chunk.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + kChunk);
    qint64 got = m_device->read(m_buffer.data() + had, kChunk);
    // A pipe or socket may have nothing yet without being at its end.
    while (got == 0 && m_device->isSequential() && m_device->waitForReadyRead(-1))
        got = m_device->read(m_buffer.data() + had, kChunk);
    if (got < 0) {
        m_error = true;
        m_buffer.resize(had);
        return false;
    }
    m_buffer.resize(had + qsizetype(got));
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    return true;
}

void LineReader::skipLf()
{
    if (m_pos < m_buffer.size() && m_buffer[m_pos] == kLf) {
        ++m_pos;
        ++m_consumed;
    }
}

void LineReader::clearError()
{
    m_error = false;
}

bool LineReader::readLine(QString *line)
{
    if (m_lfPending) {
        if (m_pos >= m_buffer.size() && !fill() && m_error)
            return false;
        m_lfPending = false;
        skipLf();
    }
    if (!m_resume) {
        m_line.clear();
        m_tooLong = false;
        m_tookAny = false;
    }
    m_resume = false;
    bool &tookAny = m_tookAny;
    bool ended = false;
    while (!ended) {
        if (m_pos >= m_buffer.size() && !fill()) {
            if (m_error) {
                // A line cut by a read error is no line yet: what it took is
                // kept for the read that goes on after clearError().
                m_resume = true;
                return false;
            }
            break;
        }
        const char *data = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        const void *cr = memchr(data + m_pos, kCr, size_t(size - m_pos));
        const qsizetype end = cr ? qsizetype(static_cast<const char *>(cr) - data) : size;
        const qsizetype take = end - m_pos;
        // room never goes negative because m_line only grows up to the cap. With a cap of 4 and
        // the bytes "ABCDEF\r", take is 6 and room 4: "ABCD" is kept and m_tooLong set, while
        // m_consumed grows by all 6, so progress counts the skipped bytes too.
        const qsizetype room = m_maxLineLength - m_line.size();
        if (take > room)
            m_tooLong = true;
        m_line.append(data + m_pos, std::min(take, room));
        m_consumed += take;
        m_pos = end;
        tookAny = tookAny || take > 0;
        if (cr) {
            ++m_pos;
            ++m_consumed;
            // A CR alone marks the line as taken, so "\r" gives one empty line.
            tookAny = true;
            ended = true;
            // The LF of a CR LF may lie in the next chunk; when reading it
            // fails, the next line starts by looking for it again.
            if (m_pos >= m_buffer.size() && !fill() && m_error)
                m_lfPending = true;
            else
                skipLf();
        }
    }
    // Nothing taken means the end came before any byte or ending: an empty file, or the call after
    // the file's last ending.
    if (!tookAny)
        return false;
    *line = m_decoder.decode(m_line);
    return true;
}

qint64 estimatedLineCount(qint64 fileSize, int recordLength)
{
    const qint64 divisor = qint64(recordLength) + 2;
    if (divisor <= 0 || fileSize <= 0)
        return 0;
    // Rounds size / (L + 2) with halves up in integers: 15 bytes with L = 8 give (30 + 10) / 20 =
    // 2, and 12 bytes give (24 + 10) / 20 = 1.
    return (2 * fileSize + divisor) / (2 * divisor);
}

namespace {

QByteArray encodeWith(QStringEncoder &encoder, QStringView text)
{
    QString safe;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!encodable(text[i].unicode())) {
            // The text is copied only at the first unit that must be replaced; most lines are
            // encoded straight from the view.
            if (safe.isNull())
                safe = text.toString();
            safe[i] = u'?';
        }
    }
    return safe.isNull() ? QByteArray(encoder.encode(text)) : QByteArray(encoder.encode(safe));
}

}  // namespace

QByteArray encodeWindows1252(QStringView text)
{
    QStringEncoder encoder("windows-1252");
    return encodeWith(encoder, text);
}

LineWriter::LineWriter(QIODevice *device) : m_device(device), m_encoder("windows-1252") {}

bool LineWriter::writeLine(QStringView line)
{
    // m_bytes is a member so its storage is reused from line to line; the line counts as written
    // only when the device takes every byte, CR LF included.
    m_bytes = encodeWith(m_encoder, line);
    m_bytes.append("\r\n", 2);
    return m_device->write(m_bytes) == m_bytes.size();
}

}  // namespace qvrs
