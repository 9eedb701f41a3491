#pragma once
// "Software Versions": one row per software component of this machine, the
// explorer first, then the device API's components, each with its file
// name, version and comment.

#include "SystemXmlParser.h"

#include <QDialog>

#include <vector>

class Ui_DialogVersions;

// One row: component, file name, version, comment.
using VersionEntry = v2e::VersionInfo;

class DialogVersions : public QDialog {
    Q_OBJECT

public:
    explicit DialogVersions(QWidget* parent);
    ~DialogVersions() override;

    // Replaces the rows, in the given order. A system driver without a
    // version shows "Driver Not Loaded".
    void setVersions(const std::vector<VersionEntry>& versions);

private:
    Ui_DialogVersions* ui;
};
