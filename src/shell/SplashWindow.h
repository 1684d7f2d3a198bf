#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace velvena {

class AppContext;

// "Загрузка...": the borderless start-up picture with the current step and its percentage.
class TSplashF : public QWidget {
    Q_OBJECT
public:
    explicit TSplashF(AppContext &ctx, QWidget *parent = nullptr);

    // Shows "<text>... <percent>%" (with "* " in front when database errors are ignored), moves
    // the bar and repaints at once. True when start-up may go on.
    bool LoadStatusInfo(const QString &text, int percent);
    QString statusText() const;
    int progress() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AppContext &m_ctx;
    QLabel *lStatus;
    QLabel *lAppVersionName;
    QProgressBar *sProgressBar1;
    bool m_paintedWhole = false;
};

// "Обновление базы данных... Пожалуйста подождите..." while the upgrade runs.
class TUpgradeF : public QWidget {
    Q_OBJECT
public:
    explicit TUpgradeF(QWidget *parent = nullptr);
    void showProgress(const QString &table, const QString &field, int percent);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    QLabel *lTable;
    QLabel *lField;
    QProgressBar *pbUpdate;
};

} // namespace velvena
