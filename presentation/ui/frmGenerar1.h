// frmGenerar1: the generation window. Its tab "GB64" holds the destination
// folder chooser; "Generar" packs the generated text and copies the packed
// file there, "Imprimir Formulario" packs it again and prints the return form
// through the register, "Salir" closes. Closing by any path removes the run's
// temporary files.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTabWidget;

namespace qvrs {

class ClsFileDisk;
class GenerationRun;
class VERQBot;
class VERQDir;

class frmGenerar1 : public QDialog {
    Q_OBJECT
public:
    // The window drives `run`, whose pipeline carries the generated text.
    frmGenerar1(GenerationRun &run, QWidget *parent = nullptr);
    ~frmGenerar1() override;

    // The register's ImprimirFormulario: it receives the packed file names.
    void setImprimirFormulario(std::function<void(const QStringList &packedNames)> f)
    {
        m_imprimirFormulario = std::move(f);
    }
    // The button pictures' background (the register's).
    void setPicBotonera(const QPixmap &picture);

    // Keeps only the tabs of the enabled media ("GDiskette", "GCD", "GB64").
    void quitarMedios(bool diskette, bool cd, bool internet);
    QStringList tabKeys() const;

    // The commands of the buttons.
    void Generar();
    void ImprimirFormulario();
    void Salir();

    VERQDir *destino() const { return VrqDir; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void activar();
    void progreso(int percent, const QString &label);
    void cerrarArchivos();

    GenerationRun &m_run;
    ClsFileDisk &m_pipeline;
    std::function<void(const QStringList &)> m_imprimirFormulario;
    bool m_closed = false;

    QTabWidget *TabMedios = nullptr;
    VERQDir *VrqDir = nullptr;
    QProgressBar *BarraProgreso = nullptr;
    QStatusBar *BarraEstado = nullptr;
    QLabel *m_panel1 = nullptr;
    QLabel *m_panel2 = nullptr;
    QLabel *PorcentajeMostrar = nullptr;
    VERQBot *VERQBot1 = nullptr;
};

}  // namespace qvrs
