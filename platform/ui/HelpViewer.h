// The help window and the F1 key: installed by the program (and by window
// tests) so that F1 on any window with a topic opens that topic.
#pragma once

#include <QWidget>

namespace qvrs {

void installHelpViewer();

// The help anchor window: tiny, no controls; the selector opens it and the
// endings close it.
class frmAyuda : public QWidget {
    Q_OBJECT
public:
    static frmAyuda *instance();
    static void CloseIfOpen();

private:
    explicit frmAyuda(QWidget *parent = nullptr);
};

}  // namespace qvrs
