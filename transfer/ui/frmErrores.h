// frmErrores: the viewer of the error file of an import (errores.log).
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace qvrs {

class frmErrores : public QDialog {
    Q_OBJECT
public:
    explicit frmErrores(QWidget *parent = nullptr);

    // Shows the file modally; without it, says "No hay errores para mostrar"
    // in a plain box and shows nothing else.
    static void Mostrar(const QString &path, QWidget *parent = nullptr);

    // Loads the text of the file (Windows-1252); false when it does not exist.
    bool load(const QString &path);

    // The viewer shows at most this many bytes of a file; a longer file ends
    // with a line saying so (a file of a million rejected lines still opens).
    static constexpr qint64 kShownBytes = 8 * 1024 * 1024;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *Errores = nullptr;
    QPushButton *cmdSalir = nullptr;
};

}  // namespace qvrs
