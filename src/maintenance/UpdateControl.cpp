/*
 * Takes an update from the check to the restart as a chain of network callbacks. CheckUpdates
 * requests the channel's manifest, manifestArrived decides whether it offers a newer build,
 * DownloadUpdate streams the installer to disk while hashing it, and installerArrived accepts or
 * discards the result. applyUpdate then writes a shell script that waits for this process to end,
 * starts it and closes the program. The steps share members such as m_expectedSha and m_installer,
 * which have to be set before the request whose handlers read them. A program installed from a
 * package leaves the chain after the manifest and only tells the user about the new version.
 */
#include "UpdateControl.h"

#include "AppContext.h"
#include "BackupControl.h"
#include "DataModule.h"
#include "DebugTiming.h"
#include "Paths.h"
#include "ErrorFile.h"
#include "SafeFiles.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace velvena {

namespace {

const QString kInstallerName = QStringLiteral("Update.exe");

// Single quotes for the shell: a quote inside becomes '\''.
QString shellQuoted(const QString &text)
{
    // The shell has no escape inside single quotes, so the string is closed, an escaped quote
    // added and the string opened again: it's becomes 'it'\''s'.
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A copy that replaces the target whole or not at all.
bool replaceWithCopy(const QString &source, const QString &target, QString &why)
{
    const QString part = target + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a .part file left by an interrupted run would make each
    // later copy fail.
    QFile::remove(part);
    if (!QFile::copy(source, part)) {
        why = QStringLiteral("не удалось скопировать %1").arg(source);
        return false;
    }
    // std::rename replaces an existing target in one step, which QFile::rename would refuse to do.
    // The .part file lies beside the target, so the move stays within one directory.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        why = QStringLiteral("не удалось записать %1").arg(target);
        return false;
    }
    return true;
}

} // namespace

// Index 1 is the beta channel; other values, -1 included, give the first channel. The header must
// equal the manifest's own exactly, and the suffix begins with a space because it is appended
// straight to the version.
UpdateChannel UpdateChannel::forMode(int comboIndex)
{
    if (comboIndex == 1)
        return {QStringLiteral("updates/velvena-beta.dat"), QStringLiteral("Velvena Beta Update"), QStringLiteral(" BETA")};
    return {QStringLiteral("updates/tessaly.dat"), QStringLiteral("Tessaly Update"), QString()};
}

// Fields are found by line number, so blank lines in the middle are kept and only one empty line
// at the end is dropped. "A\r\n57\r\n" gives the two lines "A" and "57"; empty input gives no
// lines at all.
UpdateManifest UpdateManifest::parse(const QByteArray &bytes)
{
    UpdateManifest m;
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m.lines = text.split(QLatin1Char('\n'));
    if (!m.lines.isEmpty() && m.lines.last().isEmpty())
        m.lines.removeLast();
    return m;
}

// Reads the second line. A missing line reads as an empty string, which is not a number, so it
// gives -1 just as a malformed one does; manifestArrived rejects negative builds.
int UpdateManifest::build() const
{
    bool ok = false;
    const int n = lines.value(1).trimmed().toInt(&ok);
    return ok ? n : -1;
}

// Lower case matters because installerArrived compares this with the output of toHex(), which is
// lower case. An empty result stands for both a missing and a malformed line; sha256Malformed
// tells them apart.
QString UpdateManifest::sha256() const
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    const QString line = lines.value(3).trimmed();
    return hex.match(line).hasMatch() ? line.toLower() : QString();
}

// A blank or missing fourth line is not malformed: the checksum is optional. A line of 63 hex
// digits is, and stops the update in manifestArrived.
bool UpdateManifest::sha256Malformed() const
{
    return !lines.value(3).trimmed().isEmpty() && sha256().isEmpty();
}

QString MalformedChecksumText()
{
    return QStringLiteral("Контрольная сумма установщика в файле обновления на сервере записана неверно, поэтому "
                          "установщик нельзя проверить. Обновление отменено.");
}

// Accepts only a plain relative path, since the name is handed to filesUrl. "setup/new.exe"
// passes; "../new.exe", "setup//new.exe" and "setup/" fail on one of their parts.
bool UpdateManifest::fileNameUsable() const
{
    const QString name = fileName();
    if (name.isEmpty() || name.contains(QStringLiteral("://")) || name.contains(QLatin1Char('\\'))
        || name.startsWith(QLatin1Char('/')))
        return false;
    for (const QString &part : name.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    return true;
}

QByteArray UpdateScriptText(const QString &home, qint64 pid, const QString &installerName)
{
    QString s;
    s += QStringLiteral("#!/bin/sh\n");
    s += QStringLiteral("# Runs the downloaded installer once the program has ended.\n");
    s += QStringLiteral("cd %1 || exit 1\n").arg(shellQuoted(home));
    // kill -0 sends no signal and only tests whether the process still exists, so the loop looks
    // once a second until the program has gone.
    s += QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done\n").arg(pid);
    // The ./ is needed because the shell does not search the current folder for a bare name; the
    // cd above has made that the home folder.
    s += QStringLiteral("exec ./%1\n").arg(shellQuoted(installerName));
    return s.toUtf8();
}

QString PackageUpdateText(const QString &version, const QString &site)
{
    // The package's file name carries the bare version, without the channel's mark.
    QString bare = version;
    bare.remove(QStringLiteral(" BETA"));
    // "2.4 BETA" gives velvena_2.4_amd64.deb, while the first sentence of the message still shows
    // the version with its mark.
    const QString deb = QStringLiteral("velvena_%1_amd64.deb").arg(bare.trimmed());
    return QStringLiteral("Доступна новая версия %1.\n\n"
                          "Программа установлена из пакета и обновляется пакетом: скачайте пакет новой версии (%2) "
                          "с сайта %3 и установите его командой\n\n"
                          "sudo apt install ./%2\n\n"
                          "Данные салона при этом сохраняются. Перезапустите программу после установки.")
        .arg(version, deb, site);
}

UpdateControl::UpdateControl(AppContext &ctx, MakerServer server, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_server(std::move(server))
{
    executablePath = QCoreApplication::applicationFilePath();
    installedByPackage = Paths::isInstalled(QCoreApplication::applicationDirPath());
    // Detached, because the script has to outlive the program it waits for. The result says only
    // whether the shell was started, not how the script ended.
    startDetached = [](const QString &script, const QString &dir) {
        return QProcess::startDetached(QStringLiteral("/bin/sh"), {script}, dir);
    };
}

UpdateControl::~UpdateControl()
{
    // A request still under way ends without calling back into a half-destroyed object.
    for (QNetworkReply *reply : {m_manifestReply.data(), m_installerReply.data()}) {
        if (reply) {
            // abort() emits finished() before it returns, so the connections must be cut first.
            reply->disconnect(this);
            reply->abort();
        }
    }
    if (m_installer)
        m_installer->cancel();
}

QString UpdateControl::manifestFile() const { return m_ctx.paths.file(QStringLiteral("Update.dat")); }
QString UpdateControl::installerFile() const { return m_ctx.paths.file(kInstallerName); }
QString UpdateControl::scriptFile() const { return m_ctx.paths.file(QStringLiteral("update.sh")); }

void UpdateControl::CheckUpdates(bool manual, bool ask)
{
    // A second call during a check starts no new request but can raise the flags: a manual check
    // joining an automatic one makes its messages appear. It never lowers them.
    if (checking()) {
        m_manual = m_manual || manual;
        m_ask = m_ask || ask;
        return;
    }
    // The update window is on show while an installer comes in; there is nothing new to find.
    if (downloading())
        return;
    ScopedTimer timing(QStringLiteral("CheckUpdates"));
    m_manual = manual;
    m_ask = ask;
    m_channel = UpdateChannel::forMode(m_ctx.settings().index(QStringLiteral("cbCheckUpdatesMode")));

    // A manifest left by a declined question is never taken for the new one.
    QFile::remove(manifestFile());
    QNetworkRequest request(m_server.filesUrl(m_channel.manifestPath));
    request.setTransferTimeout(m_server.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_manifestReply = m_nam.get(request);
    connect(m_manifestReply, &QNetworkReply::finished, this, &UpdateControl::manifestArrived);
}

void UpdateControl::finishCheck()
{
    emit checkFinished();
}

void UpdateControl::manifestArrived()
{
    // The reply is the sender of the signal being handled, so it is released with deleteLater and
    // not deleted here.
    QNetworkReply *reply = m_manifestReply;
    m_manifestReply = nullptr;
    reply->deleteLater();
    ScopedTimer timing(QStringLiteral("CheckUpdates"));

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool fetched = reply->error() == QNetworkReply::NoError && status == 200;
    if (fetched) {
        AtomicFile file(manifestFile());
        fetched = file.open() && file.write(reply->readAll()) && file.commit();
    }
    if (!fetched) {
        if (m_manual)
            ShowMsg(m_ctx, QStringLiteral("Не удалось подключиться к серверу."), MsgPlain);
        finishCheck();
        return;
    }

    // The manifest is parsed from the stored file. If that cannot be read, the empty bytes give no
    // lines and the build test below turns the manifest down.
    QFile file(manifestFile());
    const UpdateManifest manifest =
        UpdateManifest::parse(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    file.close();
    // A manifest without a build number or an installer's name is as unreadable as one of the
    // other channel.
    if (manifest.header() != m_channel.header || manifest.build() < 0) {
        if (m_manual)
            ShowMsg(m_ctx, QStringLiteral("Не удалось проверить наличие обновлений."), MsgPlain);
        QFile::remove(manifestFile());
        finishCheck();
        return;
    }
    // Only the build number decides, not the version text: with AppBuild 57 a manifest of build 57
    // is no update and 58 is one.
    if (manifest.build() <= m_ctx.vars.AppBuild) {
        if (m_manual)
            ShowMsg(m_ctx, QStringLiteral("Вы используете последнюю версию."), MsgPlain);
        QFile::remove(manifestFile());
        finishCheck();
        return;
    }
    // Comes before the tests of the file name and checksum, because a packaged program downloads
    // no installer and needs neither.
    if (installedByPackage) {
        tellAboutPackage(manifest);
        QFile::remove(manifestFile());
        finishCheck();
        return;
    }
    if (!manifest.fileNameUsable()) {
        if (m_manual)
            ShowMsg(m_ctx, QStringLiteral("Не удалось проверить наличие обновлений."), MsgPlain);
        QFile::remove(manifestFile());
        finishCheck();
        return;
    }

    if (manifest.sha256Malformed()) {
        // Said even to the automatic check: it would otherwise install without a word, and the
        // user must learn why the update does not come.
        LogError(m_ctx, QStringLiteral("Обновление не загружено: строка контрольной суммы в манифесте не является SHA-256"),
                 QStringLiteral("TUpdateAppF"));
        ShowMsg(m_ctx, MalformedChecksumText(), MsgWarning);
        QFile::remove(manifestFile());
        finishCheck();
        return;
    }

    // Shows the version and build now running, not those on offer. It goes out before the
    // question, so a "no" does not take it back; installerDownloaded sets the bare program name
    // again.
    emit captionChanged(QStringLiteral("%1 %2 Build %3%4")
                            .arg(m_ctx.vars.ProgramName, m_ctx.vars.AppVersion)
                            .arg(m_ctx.vars.AppBuild)
                            .arg(m_channel.suffix));
    m_downloadManual = m_manual;
    // Must be set before DownloadUpdate: its redirect handler and installerArrived both read it.
    // Empty means that the manifest gave no checksum.
    m_expectedSha = manifest.sha256();
    if (m_ask
        && !AskYesNo(m_ctx, QStringLiteral("Доступна новая версия ") + manifest.version() + m_channel.suffix
                                + QStringLiteral("\n\nЗагрузить новую версию прямо сейчас?"))) {
        finishCheck();
        return;
    }
    DownloadUpdate(manifest.fileName());
    // DownloadUpdate has only started the request by now, but the file name and checksum are
    // already taken, so the manifest is no longer needed.
    QFile::remove(manifestFile());
    finishCheck();
}

void UpdateControl::tellAboutPackage(const UpdateManifest &manifest)
{
    // An automatic check tells of each build once: 58 is announced a single time, and a later 59
    // again. A manual check always gets the message.
    if (!m_manual && m_toldBuild == manifest.build())
        return;
    m_toldBuild = manifest.build();
    ShowMsg(m_ctx, PackageUpdateText(manifest.version() + m_channel.suffix, m_server.pageUrl(QStringLiteral("/")).toString()),
            MsgInfo);
}

void UpdateControl::DownloadUpdate(const QString &fileName)
{
    // An installer run over a packaged program would fight the package manager for its files.
    if (downloading() || installedByPackage)
        return;
    emit downloadStarted();
    // Clears what an earlier attempt left behind; an old abort flag, refused host or half-fed hash
    // would otherwise make installerArrived discard a good download.
    m_ctx.vars.UpdateAborted = false;
    m_writeFailed = false;
    m_refusedRedirect.clear();
    m_hash.reset();
    // The installer is run, so nobody else may write it: its owner's alone from the first byte,
    // and a link planted at its name is replaced rather than written through.
    m_installer = std::make_unique<AtomicFile>(installerFile(), kOwnerOnlyProgram);
    if (!m_installer->open()) {
        updateFailed(QStringLiteral("не удалось создать %1: %2").arg(installerFile(), m_installer->errorString()));
        m_installer.reset();
        return;
    }
    QNetworkRequest request(m_server.filesUrl(fileName));
    request.setTransferTimeout(m_server.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A redirect within the update server is followed. One to another server is followed only
    // when the manifest's checksum will check what comes from there: otherwise whoever can
    // answer for the update server could hand out any program to run.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    const QUrl origin = request.url();
    m_installerReply = m_nam.get(request);
    QNetworkReply *reply = m_installerReply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply, origin](const QUrl &to) {
        // A Location header may be relative, so it is resolved against the first address before
        // the comparison.
        const QUrl target = origin.resolved(to);
        const int port = target.scheme() == QLatin1String("https") ? 443 : 80;
        const bool sameServer = target.scheme() == origin.scheme()
                                && target.host().compare(origin.host(), Qt::CaseInsensitive) == 0
                                && target.port(port) == origin.port(port);
        if (sameServer || !m_expectedSha.isEmpty()) {
            emit reply->redirectAllowed();
            return;
        }
        // Noted before abort(), which runs installerArrived at once; that method then gives the
        // redirect as the reason and not the cancelled request.
        m_refusedRedirect = target.host().isEmpty() ? QStringLiteral("?") : target.host();
        reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        const QByteArray chunk = reply->readAll();
        // Only a successful answer is the installer; an error page is never written as one.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200 || m_writeFailed)
            return;
        // Hash and file are fed the same chunks as they arrive, so the checksum covers what is
        // written and the installer is not gathered in memory. After a failed write, later chunks
        // are read and dropped.
        m_hash.addData(chunk);
        if (!m_installer->write(chunk))
            m_writeFailed = true;
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { emit downloadProgress(received, total); });
    connect(reply, &QNetworkReply::finished, this, &UpdateControl::installerArrived);
}

void UpdateControl::abortDownload()
{
    // Set before abort(), because installerArrived runs inside that call and reads the flag to
    // tell the user's own cancelling from a failure.
    m_ctx.vars.UpdateAborted = true;
    if (m_installerReply)
        m_installerReply->abort(); // finishes the reply, which lets the partial file go
    else
        emit downloadClosed();
}

// The exact reason goes to the error log, while the user sees a short general message. applyUpdate
// passes false for closeWindow because installerArrived has already emitted downloadClosed by
// then.
void UpdateControl::updateFailed(const QString &why, bool closeWindow)
{
    LogError(m_ctx, QStringLiteral("Обновление не загружено: ") + why, QStringLiteral("TUpdateAppF"));
    if (closeWindow)
        emit downloadClosed();
    ShowMsg(m_ctx, QStringLiteral("Ошибка обновления"), MsgError);
}

void UpdateControl::installerArrived()
{
    QNetworkReply *reply = m_installerReply;
    m_installerReply = nullptr;
    reply->deleteLater();
    // Moved into a local, so m_installer is empty on every way out of this method.
    std::unique_ptr<AtomicFile> installer = std::move(m_installer);

    // Tested first, since an aborted reply also carries a network error and would otherwise be
    // shown as a failed update.
    if (m_ctx.vars.UpdateAborted) {
        installer->cancel();
        emit downloadClosed();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString why;
    // The first matching reason wins, the most telling ones first. A 404 also sets error(), so the
    // status is tested before it; status 0 means no HTTP answer and falls through to the network
    // error.
    if (!m_refusedRedirect.isEmpty())
        why = QStringLiteral("сервер перенаправил загрузку установщика на другой сервер (%1), а контрольной суммы, "
                             "чтобы проверить его, в манифесте нет")
                  .arg(m_refusedRedirect);
    else if (status != 0 && status != 200)
        why = QStringLiteral("сервер ответил кодом %1").arg(status);
    else if (reply->error() != QNetworkReply::NoError)
        why = NetworkErrorName(reply->error());
    else if (m_writeFailed)
        why = QStringLiteral("не удалось записать %1: %2").arg(installerFile(), installer->errorString());
    else if (!m_expectedSha.isEmpty() && QString::fromLatin1(m_hash.result().toHex()) != m_expectedSha)
        why = QStringLiteral("контрольная сумма установщика не совпадает с указанной в манифесте");
    // The installer gets its final name only when no reason against it was found, so applyUpdate
    // is not reached with a rejected file.
    if (why.isEmpty() && !installer->commit())
        why = QStringLiteral("не удалось записать %1: %2").arg(installerFile(), installer->errorString());
    if (!why.isEmpty()) {
        installer->cancel();
        updateFailed(why);
        return;
    }
    emit downloadClosed();
    installerDownloaded();
}

void UpdateControl::installerDownloaded()
{
    emit captionChanged(m_ctx.vars.ProgramName);
    if (!m_downloadManual) {
        applyUpdate();
        return;
    }
    m_ctx.notifier().ShowPopupMessage(
        QStringLiteral("Обновление программы"),
        QStringLiteral("Загрузка обновления завершена, программа будет перезапущена через несколько секунд."), 10000,
        false, 10, QStringLiteral("SYSTEM"));
    // With this object as the timer's context, the call is dropped if the object is destroyed
    // during the delay.
    QTimer::singleShot(restartDelayMs, this, &UpdateControl::applyUpdate);
}

// The order matters: the script and the copies are made while the program is still whole, the
// script is started next, and only then is the database closed. A failure to write or start the
// script therefore returns with the database still open.
void UpdateControl::applyUpdate()
{
    if (installedByPackage)
        return;
    AtomicFile script(scriptFile(), kOwnerOnlyProgram);
    if (!script.open()
        || !script.write(UpdateScriptText(m_ctx.paths.home(), QCoreApplication::applicationPid(), kInstallerName))
        || !script.commit()) {
        updateFailed(QStringLiteral("не удалось записать %1: %2").arg(scriptFile(), script.errorString()), false);
        return;
    }

    SettingsStore &settings = m_ctx.settings();
    // A failed copy of the executable is only logged, and the result of the database copy below is
    // not looked at; neither stops the update.
    if (settings.flag(QStringLiteral("chShowBakExe")) && QFileInfo::exists(executablePath)) {
        QString why;
        if (!replaceWithCopy(executablePath, executablePath + QStringLiteral(".bak"), why))
            LogError(m_ctx, why, QStringLiteral("TUpdateAppF"));
    }
    if (settings.flag(QStringLiteral("chSaveDBBackUp")))
        BackupDBFile(m_ctx);

    // The script waits for this process to end, so it may start before the database closes;
    // one that cannot start leaves the program running as it was.
    if (!startDetached || !startDetached(scriptFile(), m_ctx.paths.home())) {
        updateFailed(QStringLiteral("не удалось запустить %1").arg(scriptFile()), false);
        return;
    }
    emit applying();
    // There may be no open database. When there is one, it is saved and closed before the program
    // is asked to end, because the installer starts as soon as this process is gone.
    if (T_DB *db = m_ctx.db()) {
        db->SaveDB(false);
        db->CloseDB();
    }
    m_ctx.requestTerminate();
}

} // namespace velvena
