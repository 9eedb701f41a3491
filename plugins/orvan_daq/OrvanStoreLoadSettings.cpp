#include "OrvanStoreLoadSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "DaqFrame.h"
#include "OrvanBoard.h"
#include "VantPxiNet_Load.h"
#include "XMLSetupUnit.h"
#include "platform/vcl/kit.h"

namespace orvan {

std::string SplitTags(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '>' && i + 1 < text.size() && text[i + 1] == '<')
            out += "\r\n";
    }
    return out;
}

std::string NormalisedConfig(const std::string& text)
{
    TXMLSetup setup(TXMLSetup::Lenient);
    setup.LoadFromString(text);
    const std::string written = setup.StartNode ? setup.GetString() : std::string();
    return written.empty() ? text : written;
}

std::string ResultText(int code)
{
    if (code == 0)
        return {};
    const auto toText = NetApi().VantErrorConstantToString;
    const char* name = toText ? toText(code) : nullptr;
    return std::to_string(code) + " = " + (name ? name : "ERROR_NOT_KNOWN");
}

TOrvanStoreLoadSettings::TOrvanStoreLoadSettings(TBoard& board, QWidget* parent) : QDialog(parent), board_(board)
{
    setObjectName("OrvanStoreLoadSettings");
    setWindowTitle("Store / Load / Check Card Settings");
    setFixedSize(972, 529);
    SetupLook(*this);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    xmlData_ = platform::vcl::Make<QPlainTextEdit>(this, "XMLData", QRect(0, 0, 577, 521));
    xmlData_->setAccessibleName("Card Settings");
    xmlData_->setReadOnly(true);
    xmlData_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* save = platform::vcl::Make<QPushButton>(this, "btnSave", QRect(583, 8, 120, 25));
    save->setText("Save To File");
    auto* load = platform::vcl::Make<QPushButton>(this, "btnLoad", QRect(711, 8, 120, 25));
    load->setText("Load From File");
    auto* caption = new QLabel("Save / Load Operation Result", this);
    caption->setObjectName("lblOperationResult");
    caption->move(583, 46);
    caption->adjustSize();
    operationResult_ = platform::vcl::Make<QPlainTextEdit>(this, "OperationResult", QRect(583, 64, 381, 458));
    operationResult_->setAccessibleName("Save / Load Operation Result");
    operationResult_->setReadOnly(true);
    caption->setBuddy(operationResult_);
    cbDumbMode_ = platform::vcl::Make<QCheckBox>(this, "cbDumbMode", QRect(839, 12, 130, 17));
    cbDumbMode_->setText("Board is in Dumb-Mode");
    cbDumbMode_->adjustSize();
    connect(save, &QPushButton::clicked, this, [this] { SaveToFile(); });
    connect(load, &QPushButton::clicked, this, [this] { LoadFromFile(); });
    connect(cbDumbMode_, &QCheckBox::clicked, this, [this](bool on) { board_.SyncOptions.DumbMode = on; });
    UpdateSettingsView();
}

void TOrvanStoreLoadSettings::UpdateSettingsView()
{
    std::string text;
    const int rc = VantGetParam_str(board_.Target, "Config", text);
    std::string shown = SplitTags(NormalisedConfig(text));
    if (rc != 0)
        shown = ResultText(rc) + (shown.empty() ? "" : "\r\n" + shown);
    xmlData_->setPlainText(QString::fromStdString(shown));
    cbDumbMode_->setChecked(board_.SyncOptions.DumbMode);
}

void TOrvanStoreLoadSettings::ShowResult(int code)
{
    std::string result;
    const int rc = VantGetParam_str(board_.Target, "ConfigResult", result);
    std::string shown;
    if (code != 0)
        shown = ResultText(code) + "\r\n";
    if (rc != 0)
        shown += ResultText(rc) + "\r\n";
    shown += SplitTags(result);
    operationResult_->setPlainText(QString::fromStdString(shown));
}

void TOrvanStoreLoadSettings::LoadFromFile()
{
    const auto file = platform::vcl::AskOpenFile(
        {"Load Configuration From", "XML |*.XML", "XML", false, true, QDir::currentPath().toStdString()});
    if (!file)
        return;
    const int rc = VantSetParam_str(board_.Target, "ConfigFile", *file, false);
    operationResult_->clear();
    ShowResult(rc);
    // Only a configuration the device took puts the board into dumb mode.
    if (rc == 0)
        board_.SyncOptions.DumbMode = true;
    UpdateSettingsView();
}

void TOrvanStoreLoadSettings::SaveToFile()
{
    const auto file = platform::vcl::AskSaveFile(
        {"Save Configuration To", "XML |*.XML", "XML", true, false, QDir::currentPath().toStdString()});
    if (!file)
        return;
    // The device writes its configuration to the file named in the buffer.
    std::string request = *file;
    const int rc = VantGetParam_str(board_.Target, "ConfigFile", request);
    ShowResult(rc);
}

}  // namespace orvan
