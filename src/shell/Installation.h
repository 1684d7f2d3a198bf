#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace velvena {

class Paths;

// Loads Qt's own Russian texts (standard buttons, context menus, file dialogs) from the
// system's Qt translations. False when none could be found; the program then runs with Qt's
// English texts for those few places.
bool InstallQtTranslations(QCoreApplication &app);

// The program's own two sounds, written into the home folder's "Sounds" when missing there, so
// that a salon hears its pop-ups without fetching anything. A file the salon put there itself
// is kept. Returns the files written now.
QStringList WriteMissingSounds(const Paths &paths, QString *error = nullptr);

// The sound of that name as a complete WAV file (16-bit mono PCM); empty for an unknown name.
QByteArray DefaultSound(const QString &fileName);

} // namespace velvena
