#pragma once
// TOrvanStoreLoadSettings: a board's configuration as the device holds it,
// stored to and loaded from a file by the device, and its dumb mode.

#include <QDialog>

#include <string>

class QCheckBox;
class QPlainTextEdit;

namespace orvan {

class TBoard;

// text with every "><" (any case of nothing: the two characters) split
// onto two lines by "\r\n".
std::string SplitTags(const std::string& text);
// The device's configuration text read into a setup document and written
// out again; a text that does not parse comes back as it is.
std::string NormalisedConfig(const std::string& text);
// "<code> = <error name>" for a failed call, "" for success.
std::string ResultText(int code);

class TOrvanStoreLoadSettings : public QDialog {
public:
    explicit TOrvanStoreLoadSettings(TBoard& board, QWidget* parent = nullptr);
    void UpdateSettingsView();
    void LoadFromFile();
    void SaveToFile();

private:
    void ShowResult(int code);

    TBoard& board_;
    QPlainTextEdit* xmlData_;
    QPlainTextEdit* operationResult_;
    QCheckBox* cbDumbMode_;
};

}  // namespace orvan
