#pragma once

#include <QImage>
#include <QString>

class QLabel;

namespace velvena {

class AppContext;
class Paths;

// The caption the card shows where a client has no photo.
QString NoPhotoCaption();

// Images/Clients/<id>.jpg in the home folder.
QString ClientPhotoPath(const Paths &paths, qint64 clientId);

// The client's photo, or a null image when there is none. The file is recognised by its
// content, so a picture stored under the .jpg name in another format still loads. A file
// that exists but cannot be decoded counts as no photo and is noted in errors.txt.
// Log tag "LoadClientPhoto".
QImage LoadClientPhoto(AppContext &ctx, qint64 clientId);
// The same, shown on the card: the picture in `iPhoto` with `pPhoto`'s caption cleared, or
// an empty `iPhoto` with "Фото отсутствует" on `pPhoto`. Either label may be null.
void LoadClientPhoto(AppContext &ctx, qint64 clientId, QLabel *iPhoto, QLabel *pPhoto);

// Saves the picture as Images/Clients/<id>.jpg, creating the folders and replacing an older
// file. Whatever format the picture came in, the file is written as a JPEG (transparent parts
// on white), so that its name tells the truth. A failure is noted in errors.txt and shown as a
// warning, and false is returned. Log tag "SaveClientPhoto".
bool SaveClientPhoto(AppContext &ctx, qint64 clientId, const QImage &photo);

// Deletes the photo file when it exists. True when no file is left; a file that could not be
// deleted is noted in errors.txt and shown as a warning. Log tag "DeleteClientPhoto".
bool DeleteClientPhoto(AppContext &ctx, qint64 clientId);

} // namespace velvena
