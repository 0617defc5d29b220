// The output pipeline without its windows: carries a generated return from
// the text file of the generator to the file the taxpayer hands in.
//
// Every run gets a temporary folder of its own (readable by the user only)
// holding the text file of file 1, ArchivoTemp2 to ArchivoTemp5, the named
// copy of the text with its volume line, and the packed file. The folder goes
// with its contents when the run is cleared (Limpiar, a new run, a failed
// generation) or the object is destroyed.
//
// Typical run, as the register and the generation window drive it:
//
//     ClsFileDisk &p = ...;
//     p.setCantArchivos(1);
//     p.HabilitarMedios(false, false, true);
//     if (!p.InicializarTemporarios()) return;
//     p.LimpiarNombreArchivos();
//     p.setIdArchivo(1);
//     p.InicializarNombreArchivos("F2664", "703021");     // 703021F2664.dat
//     ... the generator writes p.ColecTemp1()[0], then p.SetCantRegistros(lines) ...
//     if (p.EncriptarPakWin())
//         p.CopyFile(p.DirTemp() + p.NombreArchPakWin(), folder + "/" + p.NombreArchPakWin());
//     p.EliminarArchivos();
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace qvrs {

// The message of a disk error number:
//   0 "El proceso finalizó exitosamente."      52, 71 "Disquete no insertado o defectuoso."
//   57 "Disquetera en mal funcionamiento."     61 "No hay suficiente espacio disponible en la unidad destino."
//   63-67 "Error de grabación."                68 "Disquetera no disponible."
//   70 "Disquete protegido contra escritura."  other: "<number>: Error de grabación."
QString MensajeErrorDisco(int number);
// The disk error number of a system error (errno): no space or quota 61,
// read-only or no permission 70, input/output error 57, a missing folder 68,
// any other 75 (access to the path or file failed).
int diskErrorNumber(int systemError);

class ClsFileDisk {
public:
    // The packing component: the full path of the .dat in, a result code out
    // (0 on success) and the full path of the packed file written in the
    // folder of the input. pakwin() unless a test puts another in.
    using Packer = std::function<qint16(const QString &inputPath, QString *outputPath)>;
    // Progress of a copy: the bar's value 0..100 and the label beside it
    // ("Porcentaje completado: 42%"; "0 %" after a refused replace; empty
    // after a failure).
    using Progress = std::function<void(int percent, const QString &label)>;

    ClsFileDisk();
    ~ClsFileDisk();
    ClsFileDisk(const ClsFileDisk &) = delete;
    ClsFileDisk &operator=(const ClsFileDisk &) = delete;

    void setPacker(Packer packer);
    void setProgress(Progress progress);
    // Puts a value on the attached progress display (the bar and panel 2).
    void MostrarProgreso(int percent, const QString &label) { report(percent, label); }

    // ---- settings of a run
    bool EsFormulario() const { return m_esFormulario; }
    void setEsFormulario(bool value) { m_esFormulario = value; }
    int CantArchivos() const { return m_cantArchivos; }
    void setCantArchivos(int value) { m_cantArchivos = value < 1 ? 1 : value; }
    int IdArchivo() const { return m_idArchivo; }
    void setIdArchivo(int value) { m_idArchivo = value; }
    // Set by the generator: true when the text file was written. Setting it
    // false removes the run's temporary folder: nothing of a failed run stays.
    bool Exito() const { return m_exito; }
    void setExito(bool value);

    // Media offered by the generation window (the register offers the
    // Internet file only).
    void HabilitarMedios(bool diskette, bool cd, bool internet);
    bool disketteEnabled() const { return m_diskette; }
    bool cdEnabled() const { return m_cd; }
    bool internetEnabled() const { return m_internet; }

    // ---- the run's files
    // A new private temporary folder with the (empty) text file of every file
    // of the run, ArchivoTemp2 to ArchivoTemp5 and line counts of zero; the
    // folder of the previous run goes. On failure the error's disk message is
    // shown, nothing is left and the answer is false.
    bool InicializarTemporarios();
    // Removes the run's folder with everything in it and forgets its paths.
    void Limpiar();
    // The run's folder, ending in "/"; empty before InicializarTemporarios.
    QString DirTemp() const { return m_dirTemp; }
    QStringList ColecTemp1() const { return m_colecTemp1; }
    QString ArchivoTemp2() const { return m_archivoTemp[0]; }
    QString ArchivoTemp3() const { return m_archivoTemp[1]; }
    QString ArchivoTemp4() const { return m_archivoTemp[2]; }
    QString ArchivoTemp5() const { return m_archivoTemp[3]; }

    // ---- names and counts
    void LimpiarNombreArchivos();
    // Appends NMagico + nForm + ".dat" to both name lists ("703021" and
    // "F2664" give "703021F2664.dat").
    void InicializarNombreArchivos(const QString &nForm, const QString &NMagico);
    QStringList ColecNombreArchCorto() const { return m_nombreCorto; }
    QStringList ColecNombreArchLargo() const { return m_nombreLargo; }
    // The line count of file 1 as the generator hands it over (the volume
    // line included).
    void SetCantRegistros(qint64 cantidad);
    // The line count of file `id` (1-based); 0 for an unknown file.
    qint64 DarCantRegistros(int id) const;

    // ---- packing and copying
    // Packs file IdArchivo: the volume line and the text file into
    // ArchivoTemp2, copied to DirTemp + its name, handed to the packer. Sets
    // NombreArchPakWin to the bare name of the packed file and answers true;
    // on failure shows the message, leaves NombreArchPakWin empty and answers
    // false. A packing failure, a packed file missing, outside DirTemp or
    // under 50 bytes, or a line count that does not match the text file shows
    // "Se produjo un error durante la generación. (PakWin)" (title "Errores de
    // generación", critical icon); a write failure shows its disk message.
    bool EncriptarPakWin();
    QString NombreArchPakWin() const { return m_nombreArchPakWin; }

    // Copies src to dst with progress and returns the bytes written, 0 when
    // nothing was copied. When dst exists the user is asked "El archivo ya
    // existe en la unidad destino. Desea reemplazarlo?"; No leaves it as it
    // is. The copy is written beside dst and renamed over it when complete,
    // so a failure leaves the old dst intact and no part of the new one; it
    // shows the failure's disk message. With `encabezado` the volume line of
    // file IdArchivo goes in front of the copy.
    qint64 CopyFile(const QString &src, const QString &dst, bool encabezado = false);

    // Deletes ArchivoTemp2 to ArchivoTemp5; errors are ignored.
    void EliminarArchivos();
    // Deletes the text file of file IdArchivo (when above 0); errors are ignored.
    void BorrarFijo();

private:
    void showPakWinError();
    void showDiskError(int number);
    void report(int percent, const QString &label);
    bool copiarConCabecera(int id, int *systemError, bool *countMismatch);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dirTemp;
    QStringList m_colecTemp1;
    QString m_archivoTemp[4];
    std::vector<qint64> m_cantRegistros;
    QStringList m_nombreCorto;
    QStringList m_nombreLargo;
    QString m_nombreArchPakWin;
    bool m_esFormulario = false;
    int m_cantArchivos = 1;
    int m_idArchivo = 0;
    bool m_exito = false;
    bool m_diskette = false;
    bool m_cd = false;
    bool m_internet = false;
    Packer m_packer;
    Progress m_progress;
};

}  // namespace qvrs
