// The main window frmMDI: caption, header line, menus, status bar, and the
// MDI area where the register and the editors open.
#pragma once

#include "platform/ui/WindowHost.h"

#include <QMainWindow>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QAction;

namespace qvrs {

class frmMDI : public QMainWindow, public WindowHost {
    Q_OBJECT
public:
    explicit frmMDI(QWidget *parent = nullptr);
    ~frmMDI() override;

    // The main window of the process, or nullptr when none exists (some tests).
    static frmMDI *instance();

    // "CUIT N°: " + cuit + " - Denominación: " + name + " - Actividad: " + activity, from the session.
    void RefreshHeaderLine();
    QString headerLine() const;

    // What child windows ask of the main window.
    QMdiSubWindow *showChild(QWidget *window, int pixelsAboveCentre = 0) override;
    void centreChild(QMdiSubWindow *sub, int pixelsAboveCentre = 0) override;
    void refreshHeaderLine() override { RefreshHeaderLine(); }
    void setCompactarEnabled(bool enabled) override;

    QAction *actionSalir() const { return m_salir; }
    QAction *actionCompactar() const { return m_compactar; }
    QAction *actionBienvenida() const { return m_bienvenida; }
    QAction *actionSeleccion() const { return m_seleccion; }
    QAction *actionContenido() const { return m_contenido; }
    QAction *actionAcercaDe() const { return m_acercaDe; }
    QMdiArea *mdiArea() const { return m_mdi; }

    static QString caption();

    // Ending paths: each closes the windows, compacts and ends the process.
    void Salir();
    void CompactarBaseDeDatos();
    void ToggleBienvenida();
    void ToggleSeleccion();
    void ShowAbout();
    void ShowContents();

    // Set true once an ending path ran (the close event then ends at once).
    bool ending() const { return m_ending; }

signals:
    // Emitted when an ending path finished its work; the application quits with the code.
    void processEnded(int code);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildStatusBar();
    void closeDeclarationWindows(bool includingHelpAnchor);
    void finishEnding(int code);

    QLabel *m_lblinfo = nullptr;
    QString m_headerText;  // the whole header line; the label shows what fits
    QMdiArea *m_mdi = nullptr;
    QAction *m_salir = nullptr;
    QAction *m_compactar = nullptr;
    QAction *m_bienvenida = nullptr;
    QAction *m_seleccion = nullptr;
    QAction *m_contenido = nullptr;
    QAction *m_acercaDe = nullptr;
    bool m_ending = false;
};

}  // namespace qvrs
