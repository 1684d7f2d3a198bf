/*
 * Keeps one picture file per client, named by the client's id, and reads, shows, replaces and
 * deletes it. The functions work out the file's place through ClientPhotoPath, so saving, loading
 * and deleting meet at the same file. Saving and deleting report trouble to both the log and the
 * user, while loading only logs it and goes on as if there were no photo.
 */
#include "ClientPhoto.h"

#include "AppContext.h"
#include "DebugTiming.h"
#include "SafeFiles.h"
#include "ErrorFile.h"
#include "Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QBuffer>

namespace velvena {

namespace {
constexpr int kJpegQuality = 90;

void reportPhotoFailure(AppContext &ctx, const QString &routine, const QString &logText, const QString &userText)
{
    LogError(ctx, logText, routine);
    ShowMsg(ctx, userText, MsgWarning);
}
} // namespace

QString NoPhotoCaption()
{
    return QStringLiteral("Фото отсутствует");
}

QString ClientPhotoPath(const Paths &paths, qint64 clientId)
{
    return paths.file(QStringLiteral("Images/Clients/%1.jpg").arg(clientId));
}

QImage LoadClientPhoto(AppContext &ctx, qint64 clientId)
{
    ScopedTimer timer(QStringLiteral("LoadClientPhoto"));
    const QString path = ClientPhotoPath(ctx.paths, clientId);
    // A size of zero or less means no photo and leaves no log entry; only a file with content
    // reaches the reader.
    if (FileSizeOf(path) <= 0)
        return QImage();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Turns the picture as its orientation tag asks, so a photo taken with the camera on its side
    // is shown upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // The path and the reader's text go into one arg call, so a "%3" inside the path is not taken
    // for a place to fill.
    if (image.isNull())
        LogError(ctx, QStringLiteral("Не удалось прочитать фото клиента %1 (%2): %3")
                          .arg(clientId)
                          .arg(QDir::toNativeSeparators(path), reader.errorString()),
                 QStringLiteral("LoadClientPhoto"));
    return image;
}

void LoadClientPhoto(AppContext &ctx, qint64 clientId, QLabel *iPhoto, QLabel *pPhoto)
{
    const QImage image = LoadClientPhoto(ctx, clientId);
    if (iPhoto) {
        if (image.isNull())
            iPhoto->clear();
        else
            iPhoto->setPixmap(QPixmap::fromImage(image));
    }
    if (pPhoto)
        pPhoto->setText(image.isNull() ? NoPhotoCaption() : QString());
}

bool SaveClientPhoto(AppContext &ctx, qint64 clientId, const QImage &photo)
{
    ScopedTimer timer(QStringLiteral("SaveClientPhoto"));
    const QString routine = QStringLiteral("SaveClientPhoto");
    const QString path = ClientPhotoPath(ctx.paths, clientId);
    const QString userText = QStringLiteral("Не удалось сохранить фото клиента в файл %1").arg(QDir::toNativeSeparators(path));

    if (photo.isNull()) {
        reportPhotoFailure(ctx, routine, QStringLiteral("Нет изображения для фото клиента %1").arg(clientId), userText);
        return false;
    }
    // JPEG has no transparency: lay the picture on white so that transparent parts do not turn black.
    QImage flat(photo.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the white must be laid before the picture is drawn
    // over it.
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before the writer reads the image.
        QPainter p(&flat);
        p.drawImage(0, 0, photo);
    }

    // The JPEG is made in memory first: when encoding fails, nothing has been written and an older
    // photo stays as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(flat)) {
        reportPhotoFailure(ctx, routine, path + QStringLiteral(": ") + writer.errorString(), userText);
        return false;
    }
    // A client's face is the client's data: its owner's alone, and never written through a link.
    QString why;
    if (!WriteFileAtomically(path, bytes, &why)) {
        reportPhotoFailure(ctx, routine, path + QStringLiteral(": ") + why, userText);
        return false;
    }
    return true;
}

bool DeleteClientPhoto(AppContext &ctx, qint64 clientId)
{
    ScopedTimer timer(QStringLiteral("DeleteClientPhoto"));
    const QString path = ClientPhotoPath(ctx.paths, clientId);
    QFile file(path);
    // A file that was never there counts as deleted. The removal goes through the same QFile whose
    // errorString is reported below.
    if (!QFileInfo::exists(path) || file.remove())
        return true;
    reportPhotoFailure(ctx, QStringLiteral("DeleteClientPhoto"), path + QStringLiteral(": ") + file.errorString(),
                       QStringLiteral("Не удалось удалить фото клиента (файл %1)").arg(QDir::toNativeSeparators(path)));
    return false;
}

} // namespace velvena
