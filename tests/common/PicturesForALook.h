#pragma once
// Pictures of dialogs and grids taken while a test drives them, never
// compared: grabbing runs every paint path of the widget. Each test process
// writes them into a temporary folder of its own (removed when it ends), so
// that two checkouts or two suites testing at once never write one file.
// tools/screenshots.sh takes the pictures that are meant to be looked at.
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

inline QString PictureFolder()
{
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("morvalink_pictures_XXXXXX")));
    return folder.path();
}

// False when nothing was drawn or the picture could not be written.
inline bool SaveGrab(QWidget& widget, const QString& name)
{
    const QPixmap picture = widget.grab();
    return !picture.isNull() && picture.save(QDir(PictureFolder()).filePath(name));
}
