#pragma once

#include "ImportFile.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace velvena {

class AppContext;

// "Импорт данных (Beta)": rows of a salon's own file (delimited text, .xlsx or .xls) into the
// clients, the services or the goods.
class TImportF : public QDialog {
    Q_OBJECT
public:
    explicit TImportF(AppContext &ctx, QWidget *parent = nullptr);

    // Asks for the file to read; tests answer with a path.
    std::function<QString()> chooseFile;

    // Reads the file as if it had been chosen; false (and the user told why) when it cannot be
    // read.
    bool LoadFile(const QString &path);
    // The records "Начать импорт" would import with the current separator and first-line choice.
    ImportRows recordsToImport() const;
    bool importing() const { return m_busy; }

    // Enables the controls as their state allows (the 100 ms timer runs it too).
    void UpdateControls();

public slots:
    void cbTypeChange();
    void sFilenameEdit1Click();
    void bPreviewClick();
    void bAddClick();
    void bRemoveClick();
    void bAddAllClick();
    void bUpClick();
    void bDownClick();
    void bImportClick();
    // "Прервать": the read or the import under way stops; an import writes nothing.
    void bStopClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void fillDefaults();
    void showFileLines();
    void moveFileField(int step);
    int defaultId(const QComboBox *box) const;
    void setBusy(bool busy);
    void reloadDatasets(int target);
    // Shows the work's progress and lets the window's events (the stop button among them) run.
    void showProgress(int done, int total, const QString &status);
    // ImportLines with the window answering and "Прервать" stopping it, and nothing outside the
    // window running meanwhile.
    ImportOutcome writeRows(const ImportSettings &settings, const ImportRows &records, ImportPolicy policy,
                            const std::function<void(int)> &progress);

    AppContext &m_ctx;
    ImportFileData m_file;
    bool m_fileRead = false;
    bool m_busy = false;
    bool m_stopRequested = false;
    bool m_writing = false;
    bool m_shownOnce = false;

public:
    QGroupBox *gbFrom, *gbTo, *gbDefaults, *gbState;
    QLineEdit *sFilenameEdit1, *eSep;
    QToolButton *bChooseFile;
    QCheckBox *chSkipFirstLine;
    QComboBox *cbFormat, *cbAction, *cbType, *cbDef1, *cbDef2, *cbDef3;
    QPushButton *bPreview, *bAdd, *bRemove, *bAddAll, *bUp, *bDown, *bImport, *bStop;
    QListWidget *lbDBFields, *lbFileFields;
    QLabel *lRecordsBefore, *lFileLines, *lRecordsAfter, *lAdded, *lErrors, *lStatus;
    QProgressBar *sGauge1;
    QTimer *Timer1;
};

} // namespace velvena
