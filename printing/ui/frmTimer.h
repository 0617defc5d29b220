// frmTimer: the wait window of the printed return form. One second after it
// opens it prepares the form (PrepararFormulario), shows it in the report
// viewer with help topic 15, and closes itself when the viewer closes.
#pragma once

#include <QDialog>
#include <QPixmap>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace qvrs {

class frmConsul;

class frmTimer : public QDialog {
    Q_OBJECT
public:
    explicit frmTimer(QWidget *parent = nullptr);
    ~frmTimer() override;

    // How the prepared viewer is shown; exec() unless a test puts another in.
    using ViewerShow = std::function<void(frmConsul &viewer)>;
    static void setViewerShow(ViewerShow show);

    // Runs once, from the window's timer: prepares the form and shows it.
    void PrepararFormulario();
    bool prepared() const { return m_prepared; }
    int frame() const { return m_frame; }

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void nextFrame();

    QLabel *lblPreparando = nullptr;
    QLabel *lblDemora = nullptr;
    QLabel *imgAnimacion = nullptr;
    QPushButton *cmdCancelar = nullptr;
    QTimer *tmrPreparar = nullptr;
    QTimer *tmrAnimacion = nullptr;
    std::vector<QPixmap> m_frames;
    int m_frame = 0;
    bool m_started = false;
    bool m_prepared = false;
    bool m_working = false;
};

// The print window of the register (Session.printOption 3): frmTimer, modally.
void ImprimirFormularioVentana(QWidget *owner);

}  // namespace qvrs
