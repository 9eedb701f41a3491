#pragma once
// TSEUSyncSettings: the sync input of every enclosure-master slave, each
// proposed from the master's settings.

#include <QDialog>

#include <vector>

#include "OrvanBoard.h"

class QComboBox;
class QLabel;

namespace orvan {

class TSEUSyncSettings : public QDialog {
public:
    TSEUSyncSettings(const TBoard& master, std::vector<TBoard*> slaves, QWidget* parent = nullptr);
    void done(int result) override;

private:
    void Chosen(QComboBox* combo);

    std::vector<TBoard*> slaves_;
    std::vector<TOrvanSyncOptions> saved_;
    std::vector<std::string> proposals_;
    std::vector<QLabel*> labels_;
};

}  // namespace orvan
