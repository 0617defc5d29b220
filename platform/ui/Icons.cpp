/*
 * Builds the program's pictures without image files: button icons come from the current style's
 * standard pixmaps looked up by key, while the background and the program icon are painted in
 * code.
 */
#include "platform/ui/Icons.h"

#include <QApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

namespace qvrs {

QIcon buttonIcon(const QString &key)
{
    // Keys are stored in lower case and the lookup lower-cases its argument, so "GenerarDisquete"
    // and "generardisquete" match; unknown keys get the generic file icon.
    static const QHash<QString, QStyle::StandardPixmap> map = {
        {QStringLiteral("agregar"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("opciones"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("generar"), QStyle::SP_DriveFDIcon},
        {QStringLiteral("generardisquete"), QStyle::SP_DriveFDIcon},
        {QStringLiteral("imprimir"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("imprimirformulario"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("modificar"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("eliminar"), QStyle::SP_TrashIcon},
        {QStringLiteral("eliminartodos"), QStyle::SP_DialogResetButton},
        {QStringLiteral("aceptar"), QStyle::SP_DialogApplyButton},
        {QStringLiteral("cancelar"), QStyle::SP_DialogCancelButton},
        {QStringLiteral("salir"), QStyle::SP_DialogCloseButton},
        {QStringLiteral("consultar"), QStyle::SP_FileDialogListView},
        {QStringLiteral("detallar"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("importar"), QStyle::SP_ArrowDown},
        {QStringLiteral("exportar"), QStyle::SP_ArrowUp},
        {QStringLiteral("copiar"), QStyle::SP_FileLinkIcon},
        {QStringLiteral("ayuda"), QStyle::SP_DialogHelpButton},
    };
    // The style belongs to the application, so before one exists an empty icon is returned.
    if (!qApp)
        return QIcon();
    return qApp->style()->standardIcon(map.value(key.toLower(), QStyle::SP_FileIcon));
}

QPixmap backgroundPicture()
{
    // A 200x600 picture with a diagonal gradient from dark to lighter blue; used as a brush it
    // repeats beyond that size.
    QPixmap pm(200, 600);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 200, 600);
    g.setColorAt(0, QColor(0x1f, 0x3c, 0x88));
    g.setColorAt(1, QColor(0x5b, 0x8d, 0xd6));
    p.fillRect(pm.rect(), g);
    return pm;
}

QIcon programIcon()
{
    // 64x64, transparent around a rounded square, with a bold white "Q" centred on it.
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x3c, 0x88));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(2, 2, 60, 60, 10, 10);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(36);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    return QIcon(pm);
}

}  // namespace qvrs
