/*
 * Moves the logging record in and out of four form fields: loadSettings fills them, storeSettings
 * reads them back. The combos hold no entries until loadSettings has run, so storing before it
 * would write empty level, type and mode. Only the caller's record changes here.
 */
#include "DialogLogging.h"

#include "DialogKeys.h"

#include "ui_DialogLogging.h"

#include <QStringListModel>

DialogLogging::DialogLogging(QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogLogging), m_levels(new QStringListModel(this)),
      m_types(new QStringListModel(this)), m_modes(new QStringListModel(this))
{
    ui->setupUi(this);
    // The form's own title is a placeholder; the window says what it is.
    setWindowTitle("Local System Logging");
    // Each combo gets a list model of its own, owned by the dialog, so refilling one leaves the
    // other two alone.
    ui->m_Combo_LoggingLevel->setModel(m_levels);
    ui->m_Combo_LoggingType->setModel(m_types);
    ui->m_Combo_LoggingMode->setModel(m_modes);
    // Signal to signal: the click is passed on as it comes, and the work is left to whoever is
    // connected to collectData.
    connect(ui->m_Butt_Collect, &QPushButton::clicked, this, &DialogLogging::collectData);
    // Return and Enter neither accept nor close; Escape still cancels.
    SwallowedKeys::install(this, {Qt::Key_Return, Qt::Key_Enter});
}

DialogLogging::~DialogLogging() { delete ui; }

void DialogLogging::fillCombo(QComboBox* combo, const std::vector<std::string>& texts, const std::string& wanted)
{
    combo->clear();
    int chosen = -1;
    for (const std::string& text : texts) {
        // The count before the insertion is the new entry's index, and the first of equal texts
        // wins: "b" in {a, b, b} gives 1.
        if (chosen < 0 && text == wanted)
            chosen = combo->count();
        combo->addItem(QString::fromStdString(text));
    }
    // An empty list leaves no entry current.
    combo->setCurrentIndex(texts.empty() ? -1 : chosen < 0 ? 0 : chosen);
}

void DialogLogging::loadSettings(const ApiLoggerSettings& handler, const LoggingSettings& record)
{
    // The file name shown is the handler's, not the record's; only the three choices below come
    // from the record.
    ui->m_Line_LoggingFileName->setText(QString::fromStdString(handler.cmdLogFile));
    fillCombo(ui->m_Combo_LoggingLevel, handler.logLevels, record.logLevel);
    fillCombo(ui->m_Combo_LoggingType, handler.logTypes, record.logType);
    fillCombo(ui->m_Combo_LoggingMode, handler.logAppends, record.logAppend);
}

void DialogLogging::storeSettings(LoggingSettings& record) const
{
    QString name = ui->m_Line_LoggingFileName->text();
    // "trace" is stored as "trace.log", "trace.txt" stays as typed. The edit itself is not
    // changed.
    if (!name.contains('.'))
        name += ".log";
    record.cmdLogFile = name.toStdString();
    record.logLevel = ui->m_Combo_LoggingLevel->currentText().toStdString();
    record.logType = ui->m_Combo_LoggingType->currentText().toStdString();
    record.logAppend = ui->m_Combo_LoggingMode->currentText().toStdString();
}
