#pragma once
// "Enclosure Data": the serial number, the model (chosen by name), the
// option values and the clearing of the user data of one enclosure. The
// dialog edits the enclosure's node; for the local and the remote system it
// then writes the data to the enclosure on a worker thread behind the
// progress box. The opener reads resultFlag(): true after a write to a
// remote enclosure, whose server must then restart.

#include "MiscUtils.h"

#include <QDialog>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class EnclosureNode;
class Ui_DialogEnclosure;

namespace v2e {
class SystemModel;
struct EnclosureListingEntry;
struct EnclosureOptionTable;
}

class CEnclosureDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CEnclosureDialog(QWidget* parent);
    ~CEnclosureDialog() override;

    void setData(v2e::SystemModel* model, EnclosureNode* node);
    bool resultFlag() const { return m_resultFlag; }
    const v2e::EnclosureOptionTable* optionTable() const { return m_optionTable; }

public slots:
    void hdl_Btn_Update();
    void hdl_Btn_Close();
    void hdl_Chk_Changed(int State);

private:
    void selectOptionTable();
    void fillTable();
    void showCurrentValues();
    void addOptionColumn(const QString& header, const QStringList& texts);
    // The serial number of the field, when it is eight hexadecimal digits.
    bool takeSerialNumber();
    void takeEnclosureName();
    void takeOptions();
    void resolveOptionValues();

    Ui_DialogEnclosure* ui;
    v2e::SystemModel* m_model = nullptr;
    EnclosureNode* m_node = nullptr;
    const std::vector<v2e::EnclosureListingEntry>* m_names = nullptr;
    const std::map<int32_t, std::map<int32_t, v2e::EnclosureOptionTable>>* m_options = nullptr;
    const v2e::EnclosureOptionTable* m_optionTable = nullptr;
    int32_t m_chosenType = -1;
    int32_t m_chosenVersion = -1;
    bool m_resultFlag = false;
    static constexpr int kColumnAllowance = 45;
};
