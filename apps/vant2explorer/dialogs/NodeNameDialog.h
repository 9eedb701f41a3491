#pragma once
// "Net Node": a new name for a remote system, of at most 18 bytes in UTF-8,
// confirmed before it is taken. The opener reads getName(): the initial
// name unless a new one was accepted.

#include "MiscUtils.h"

#include <QDialog>
#include <QString>

class Ui_NodeNameDialog;

class NodeNameDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    static constexpr int kMaxNameBytes = 18;

    explicit NodeNameDialog(QWidget* parent);
    ~NodeNameDialog() override;

    void setName(const QString& name);
    QString getName() const { return m_name; }

public slots:
    // Takes the typed name after the checks; the dialog stays open when the
    // user says no or the name is too long.
    void accept() override;
    // Leaves the result name at the initial name.
    void reject() override;

private:
    Ui_NodeNameDialog* ui;
    QString m_initialName;
    QString m_name;
};
