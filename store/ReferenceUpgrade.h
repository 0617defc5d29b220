// A new reference database (Kv010000.mdb of a newer version) taking the place
// of the installed one without losing what the user keeps in it: the import
// formats (their names, decimal separators and field positions, which the
// formats window changes) and the two start-up settings (whether the welcome
// message and the selector of the kind of return are shown).
//
//     // An upgrade: the new file was built or shipped elsewhere.
//     const UserFormatsTakeOver t =
//         replaceReferenceDatabaseKeepingUserFormats(shippedKv010000, programDir + "/Kv010000.mdb", password);
//     for (const QString &line : t.notTaken) ...   // formats left as the new version has them, and why
//
// A format is taken over whole (name, separator, every position) when the new
// database gives its kind of table the same fields (ids, lengths and types, in
// the same order) and the user's positions pair one row with each field; a
// format whose fields changed in the new version keeps the new version's
// positions, and the result says so. Formats the new version lacks are added
// back. Both files are encrypted with the same password.
#pragma once

#include <QString>
#include <QStringList>

namespace qvrs {

struct UserFormatsTakeOver {
    int formats = 0;         // formats that now are as the user left them
    QStringList notTaken;    // one line per format left as the new database has it, with the reason (Spanish)
    bool settings = false;   // the start-up settings were taken over
};

// Writes the user's formats and settings of `installed` (only read; a file at
// rest scrambled is read through a private copy) into `fresh`, in one
// transaction: on any failure `fresh` is left as it was. Throws DbError.
UserFormatsTakeOver takeOverUserFormats(const QString &installed, const QString &fresh, const QString &password);

// Puts a copy of `fresh` (not changed) in place of `installed` after the copy
// took over the user's formats and settings; the replacement is one atomic
// step, and a failure leaves `installed` as it was and no temporary file.
// Throws DbError.
UserFormatsTakeOver replaceReferenceDatabaseKeepingUserFormats(const QString &fresh, const QString &installed,
                                                               const QString &password);

}  // namespace qvrs
