// The packing of the presentation file into the file that is filed.
//
// pakwin() packs the named .dat file (the volume line and the records) into a
// standard ZIP archive in the same folder: one deflated member named as the
// .dat, dated 1980-01-01 00:00, owner and group 0, so the same .dat always
// gives the same bytes. The archive is named
//
//     <CUIT of record 01, 11 digits> "_" <first 32 hex digits of the SHA-256 of the .dat> ".zip"
//
// so characters 13 to 44 of the name, which the printed form carries under
// the barcode, identify the exact content that was filed.
#pragma once

#include <QString>

namespace qvrs {

// Result codes of pakwin(); anything but PakWinOk means no file was written.
enum PakWinResult : qint16 {
    PakWinOk = 0,
    PakWinInputUnreadable = 1,  // the .dat cannot be opened or read to its end
    PakWinMalformedHeader = 2,  // the second line is not a record 01 with an 11-digit CUIT
    PakWinWriteFailed = 3,      // the archive cannot be written in the .dat's folder
    PakWinArchiveFailed = 4,    // the archive library refused the entry
};

// Packs `inputPath` (full path of the .dat file). On PakWinOk *outputPath
// holds the full path of the archive, written in the folder of the input and
// replacing an archive of the same name (the same content). On any failure
// nothing is left behind and *outputPath is emptied.
qint16 pakwin(const QString &inputPath, QString *outputPath);

// The archive name for a .dat content: "<cuit>_<32 hex digits>.zip".
QString packedFileName(const QString &cuit, const QByteArray &sha256);

}  // namespace qvrs
