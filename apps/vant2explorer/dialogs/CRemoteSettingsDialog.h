#pragma once
// "Net Node": the IP configuration of a remote system. Shows the node's
// address mode (DHCP or static), IP version, address and subnet mask, checks
// what the user typed, asks before it changes anything and sends the new
// configuration through the system model. The opener reads changed()
// afterwards: true only when the node took a new configuration.

#include "MiscUtils.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class ModelNode;
class Ui_DialogRemoteSettings;

namespace v2e {
class SystemModel;
}

class CRemoteSettingsDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    // The flags of an IP configuration request.
    static constexpr int32_t kFlagNotStatic = 0x1100;
    static constexpr int32_t kFlagNotIPv4 = 0x0066;

    explicit CRemoteSettingsDialog(QWidget* parent);
    ~CRemoteSettingsDialog() override;

    // Fills the dialog from the "Node Info" entry item (or one of its
    // entries), or, without an item, from the node the model works with.
    void init(v2e::SystemModel* model, ModelNode* item);

    bool changed() const { return m_changed; }

    // The request flags of a mode and a version text.
    static int32_t ipConfigFlags(const QString& mode, const QString& version);
    // True when text parses as a whole IPv4 (four dotted parts) or IPv6
    // address.
    static bool readsAsIpAddress(const QString& text);

public slots:
    void hdl_Btn_Cancel();
    void hdl_Btn_OK();
    void hdl_cmbMode_Changed();
    void hdl_cmbVersion_Changed();

private:
    void showValues();
    void enableEdits();

    Ui_DialogRemoteSettings* ui;
    v2e::SystemModel* m_model = nullptr;  // not owned
    ModelNode* m_item = nullptr;          // not owned
    QString m_address = "0.0.0.0";
    QString m_netMask = "0.0.0.0";
    QString m_version = "IPv4";
    QString m_mode = "Static";
    QString m_oldAddress = "0.0.0.0";
    QString m_oldNetMask = "0.0.0.0";
    QString m_oldVersion = "IPv4";
    QString m_oldMode = "Static";
    bool m_changed = false;
};
