/*
 * Provides Qt's Russian texts and the program's two sounds. The sounds are computed: DefaultSound
 * passes a short list of tones to renderWav, and WriteMissingSounds stores the result where no
 * file exists yet. A failure in either part is reported to the caller through the return value or
 * the error text.
 */
#include "shell/Installation.h"

#include "core/Paths.h"
#include "core/SafeFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtEndian>
#include <cmath>

namespace velvena {

bool InstallQtTranslations(QCoreApplication &app)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    bool any = false;
    for (const char *catalogue : {"qtbase", "qt"}) {
        // Installing does not pass ownership, so the application is the parent and frees the
        // translator; one that failed to load is deleted below.
        auto *translator = new QTranslator(&app);
        if (translator->load(russian, QString::fromLatin1(catalogue), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
            any = true;
            break; // "qt" only gathers the same base texts under another name
        }
        delete translator;
    }
    return any;
}

namespace {

struct Tone {
    double hz;
    double seconds;
};

// A soft bell: each tone starts at once and dies away, so the chime does not click.
QByteArray renderWav(const QList<Tone> &tones)
{
    constexpr int rate = 22050;
    constexpr double volume = 0.35 * 32767;
    QByteArray pcm;
    for (const Tone &t : tones) {
        const int n = int(t.seconds * rate);
        for (int i = 0; i < n; ++i) {
            const double time = double(i) / rate;
            // The first 5 ms, about 110 samples, rise from silence to full level.
            const double attack = std::min(1.0, i / (0.005 * rate));
            // The decay is scaled to the tone's length, so any tone ends at exp(-4), about 2 % of
            // its peak, before the next one begins.
            const double envelope = attack * std::exp(-4.0 * time / t.seconds);
            // Dividing by 1.3 keeps the sine plus its 0.3 overtone within ±1, so the scaled sample
            // stays within about ±11468 and fits 16 bits.
            const double s = envelope * (std::sin(2 * M_PI * t.hz * time) + 0.3 * std::sin(4 * M_PI * t.hz * time)) / 1.3;
            const qint16 v = qint16(std::lround(s * volume));
            char le[2];
            qToLittleEndian(v, le);
            pcm.append(le, 2);
        }
    }
    QByteArray wav;
    auto u32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36, so 200
    // bytes of samples give 236.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    // Bytes per second, 22050 * 2 = 44100; then come the bytes per sample and the bits per sample.
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data", 4);
    u32(quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}

} // namespace

QByteArray DefaultSound(const QString &fileName)
{
    // The tones play one after the other, here 0.14 + 0.32 = 0.46 seconds.
    if (fileName == QLatin1String("notify.wav"))
        return renderWav({{880.0, 0.14}, {1318.5, 0.32}});
    if (fileName == QLatin1String("remind.wav"))
        return renderWav({{659.3, 0.18}, {880.0, 0.18}, {1108.7, 0.42}});
    return {};
}

QStringList WriteMissingSounds(const Paths &paths, QString *error)
{
    QStringList written;
    const QString dir = paths.file(QStringLiteral("Sounds"));
    for (const char *sound : {"notify.wav", "remind.wav"}) {
        const QString name = QString::fromLatin1(sound);
        const QString path = dir + QLatin1Char('/') + name;
        QString why;
        bool wrote = false;
        // One failure does not stop the loop, so the other sound is still tried; if both fail, the
        // error text is that of the last.
        if (!WriteFileIfMissing(path, DefaultSound(name), &why, &wrote)) {
            if (error)
                *error = QStringLiteral("Не удалось записать звук %1: %2").arg(path, why);
            continue;
        }
        // Success without a write leaves the path out of the result.
        if (wrote)
            written << path;
    }
    return written;
}

} // namespace velvena
