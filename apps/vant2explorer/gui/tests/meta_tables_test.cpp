// The signal and slot tables of the explorer's classes as the program and
// its threads rely on them: each class's own methods in index order with
// kind, access, parameter types and names; the casts by name of the classes
// with further bases; and the node signals' registered types across a
// queued connection.

#include "MainWindow.h"

#include "CBoardConfigDialog.h"
#include "CChannelModulesDialog.h"
#include "CCrossgradeDialog.h"
#include "CDialogSetEEPROM.h"
#include "CEnclosureDialog.h"
#include "CFWUpdateDialog.h"
#include "CFWUpdateProDialog.h"
#include "CNetActionsDialog.h"
#include "CRemoteSettingsDialog.h"
#include "CSelfTestDialog.h"
#include "DialogLogging.h"
#include "DialogSettings.h"
#include "DialogVersions.h"
#include "InProgress.h"
#include "ListViewModel.h"
#include "MessageDialogs.h"
#include "NodeNameDialog.h"
#include "SysViewDialog.h"
#include "TestViewModel.h"
#include "TreeViewModel.h"
#include "window_scratch.h"

#include <QMetaMethod>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// "signal name(type name, ...)" or "slot name(...)", with " private" after
// the kind of a private method; a parameter without a name is its type
// alone.
std::vector<std::string> ownMethods(const QMetaObject& meta)
{
    std::vector<std::string> methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        std::string text = method.methodType() == QMetaMethod::Signal ? "signal" : "slot";
        if (method.access() == QMetaMethod::Private)
            text += " private";
        text += " " + method.name().toStdString() + "(";
        const QList<QByteArray> types = method.parameterTypes();
        const QList<QByteArray> names = method.parameterNames();
        for (int p = 0; p < types.size(); ++p) {
            text += (p ? ", " : "") + types[p].toStdString();
            if (!names[p].isEmpty())
                text += " " + names[p].toStdString();
        }
        methods.push_back(text + ")");
    }
    return methods;
}

// An object of a class and, when the class derives from the utility base,
// that base part of it.
struct Made {
    std::unique_ptr<QObject> object;
    CMiscUtils* utility = nullptr;
};

template <class T, class... Args>
std::function<Made()> maker(Args... args)
{
    return [=] {
        auto object = std::make_unique<T>(args...);
        CMiscUtils* utility = nullptr;
        if constexpr (std::is_base_of_v<CMiscUtils, T>)
            utility = object.get();
        return Made{std::move(object), utility};
    };
}

class NoAdapters : public net::NetworkInterfaceModelDataSource {
public:
    void getNetworkInterfaces(std::vector<uni::NetIfInfo>& list) override { list.clear(); }
};

// utilityBase: the cast by name answers "CMiscUtils" with the utility part;
// make builds an object for the casts (the main window has a test of its
// own).
struct Table {
    const QMetaObject* meta;
    const char* className;
    const char* base;
    bool utilityBase;
    std::function<Made()> make;
    std::vector<std::string> methods;
};

class MetaTables : public WindowScratchTest {};

TEST_F(MetaTables, EachClassDeclaresItsSignalsAndSlotsInTableOrder)
{
    NoAdapters adapters;
    const Table tables[] = {
        {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow", true, nullptr,
         {"signal ctrlNodeAdded(ORVANNode* meas_node)",
          "signal ctrlNodeRemoved(uint32 node_id)",
          "signal ctrlNodeSyncChanged(uint32 node_id, orvanet_api::ORVANetSyncState state)",
          "signal ctrlNodeUpdated(uint32 node_id, ModelNodePtr pItem)",
          "slot updateHwTreeModel()",
          "slot onEventNodeAdded(ORVANNode* meas_node)",
          "slot onEventNodeRemoved(uint32 node_id)",
          "slot onEventNodeSyncChanged(uint32 node_id, orvanet_api::ORVANetSyncState state)",
          "slot onEventNodeUpdated(uint32 node_id, ModelNodePtr pItem)",
          "slot quit(QCloseEvent* ev)",
          "slot hdl_TabSelected()",
          "slot hdl_SysViewClicked()",
          "slot hdl_DemoTreeClicked()",
          "slot hdl_HWTreeClicked()",
          "slot hdl_Add_FirmwareUpdate()",
          "slot hdl_Add_NetProperties()",
          "slot hdl_Add_SelfTest()",
          "slot hdl_Add_BoardConfig()",
          "slot dblClickedNodeInfo()",
          "slot hdl_FilterSelectionChanged()",
          "slot hdl_ListSelectionChanged()",
          "slot hdl_ListDoubleClicked()",
          "slot hdl_ButtonClicked_Add()",
          "slot hdl_ButtonClicked_Remove()",
          "slot hdl_SaveConfiguration()",
          "slot hdl_SaveDemo()",
          "slot hdl_LoadDemo()",
          "slot hdl_SaveSystem()",
          "slot hdl_ImportSystem()",
          "slot hdl_FileQuit()",
          "slot hdl_HelpAbout()",
          "slot hdl_HelpAboutQt()",
          "slot hdl_HelpVersions()",
          "slot hdl_HardwareLogging()",
          "slot hdl_HardwareSettings()",
          "slot resetOrvaNetNodes()",
          "slot hdl_SysViewContextMenu(QPoint pos)",
          "slot hdl_TreeContextMenu(QPoint pos)",
          "slot hdl_ButtonClicked_Collect()"}},
        {&CInProgress::staticMetaObject, "CInProgress", "QDialog", false,
         maker<CInProgress>(QString("System"), QString("Working"), nullptr, false),
         {"signal doSetMsgSig(QString Msg)", "slot private initProgBar(int pos, int min, int max)",
          "slot private initProgText(QString text)", "slot initProg(int pos, int min, int max, std::string text)",
          "slot showProgBar()", "slot hideProgBar()", "slot stopT()", "slot startT()", "slot progessT()",
          "slot progressInternal()", "slot show()", "slot doSetMsgSlot(QString Msg)"}},
        {&CNotifyDialog::staticMetaObject, "CNotifyDialog", "QDialog", false,
         maker<CNotifyDialog>("Information", "Done", nullptr), {"slot hdl_ButtonClicked_OK()"}},
        {&CDecisionDialog::staticMetaObject, "CDecisionDialog", "QDialog", false,
         maker<CDecisionDialog>(QString("VANT2Explorer"), QString("Save?"), true, nullptr),
         {"slot hdl_ButtonClicked_OK()", "slot hdl_ButtonClicked_Discard()", "slot hdl_ButtonClicked_Cancel()",
          "slot hdl_Evt_Close()"}},
        {&CDecisionDialogYesNo::staticMetaObject, "CDecisionDialogYesNo", "QDialog", false,
         maker<CDecisionDialogYesNo>(QString("VANT2Explorer"), QString("Remove?"), nullptr),
         {"slot hdl_ButtonClicked_OK()", "slot hdl_ButtonClicked_Cancel()", "slot hdl_Evt_Close()"}},
        {&CErrorDialog::staticMetaObject, "CErrorDialog", "QDialog", false,
         maker<CErrorDialog>(std::string("Error Information"), std::string("Failed."), nullptr),
         {"slot hdl_ButtonClicked_OK()", "slot hdl_Evt_Close()"}},
        {&CDialogSetEEPROM::staticMetaObject, "CDialogSetEEPROM", "QDialog", true, maker<CDialogSetEEPROM>(nullptr),
         {"slot hdl_Btn_Cancel()", "slot hdl_Btn_Store()", "slot hdl_Btn_Erase()", "slot hdl_EDIT_Event()"}},
        {&CNetActionsDialog::staticMetaObject, "CNetActionsDialog", "QDialog", false,
         maker<CNetActionsDialog>(nullptr),
         {"slot hdl_ButtonClicked_ChangeIP()", "slot hdl_ButtonClicked_RebootSystem()",
          "slot hdl_ButtonClicked_RestartServer()", "slot hdl_ButtonClicked_Rename()",
          "slot hdl_ButtonClicked_Cancel()", "slot hdl_Evt_Close()"}},
        {&CBoardConfigDialog::staticMetaObject, "CBoardConfigDialog", "QDialog", true,
         maker<CBoardConfigDialog>(nullptr), {"signal updateHwTreeModel()", "slot private save()"}},
        {&CChannelModulesDialog::staticMetaObject, "CChannelModulesDialog", "QDialog", true,
         maker<CChannelModulesDialog>(nullptr), {"signal updateHwTreeModel()", "slot private save()"}},
        {&CCrossgradeDialog::staticMetaObject, "CCrossgradeDialog", "QDialog", true,
         maker<CCrossgradeDialog>(nullptr),
         {"slot hdl_ButtonClicked_Go()", "slot hdl_ButtonClicked_Cancel()", "slot hdl_Evt_Close()"}},
        {&CCrossgradeSimpleDialog::staticMetaObject, "CCrossgradeSimpleDialog", "QDialog", true,
         maker<CCrossgradeSimpleDialog>(nullptr),
         {"slot hdl_ButtonClicked_OK()", "slot hdl_ButtonClicked_Cancel()", "slot hdl_Evt_Close()"}},
        {&CEnclosureDialog::staticMetaObject, "CEnclosureDialog", "QDialog", true, maker<CEnclosureDialog>(nullptr),
         {"slot hdl_Btn_Update()", "slot hdl_Btn_Close()", "slot hdl_Chk_Changed(int State)"}},
        {&CFWUpdateDialog::staticMetaObject, "CFWUpdateDialog", "QDialog", true, maker<CFWUpdateDialog>(nullptr),
         {"slot hdl_Btn_Update()", "slot hdl_Btn_Retry()", "slot hdl_Btn_Close()"}},
        {&CFWUpdateProDialog::staticMetaObject, "CFWUpdateProDialog", "QDialog", true,
         maker<CFWUpdateProDialog>(nullptr),
         {"slot hdl_Filename_Chnaged()", "slot hdl_Btn_Auto()", "slot hdl_Btn_List()", "slot hdl_Btn_Browse()",
          "slot hdl_Btn_Update()", "slot hdl_Btn_Close()"}},
        {&CFWSelectDialog::staticMetaObject, "CFWSelectDialog", "QDialog", true, maker<CFWSelectDialog>(nullptr),
         {"slot hdl_ButtonClicked_OK()", "slot hdl_ButtonClicked_Cancel()", "slot hdl_Evt_Close()"}},
        {&DialogLogging::staticMetaObject, "DialogLogging", "QDialog", false, maker<DialogLogging>(nullptr),
         {"signal collectData(bool)"}},
        {&NodeNameDialog::staticMetaObject, "NodeNameDialog", "QDialog", true, maker<NodeNameDialog>(nullptr),
         {"slot accept()", "slot reject()"}},
        {&CRemoteSettingsDialog::staticMetaObject, "CRemoteSettingsDialog", "QDialog", true,
         maker<CRemoteSettingsDialog>(nullptr),
         {"slot hdl_Btn_Cancel()", "slot hdl_Btn_OK()", "slot hdl_cmbMode_Changed()", "slot hdl_cmbVersion_Changed()"}},
        {&CSelfTestDialog::staticMetaObject, "CSelfTestDialog", "QDialog", true, maker<CSelfTestDialog>(nullptr),
         {"slot hdl_BtnClicked_Perform()", "slot hdl_BtnClicked_PerformEx()", "slot hdl_BtnClicked_AutoZero()",
          "slot hdl_BtnClicked_GainCal()", "slot hdl_BtnClicked_ThreeWire()", "slot hdl_BtnClicked_ResetDefaults()",
          "slot hdl_BtnClicked_Save()", "slot hdl_BtnClicked_SaveAll()", "slot hdl_BtnClicked_Close()"}},
        {&DialogSettings::staticMetaObject, "DialogSettings", "QDialog", false,
         maker<DialogSettings>(static_cast<net::NetworkInterfaceModelDataSource*>(&adapters), false, nullptr),
         {"slot private on_m_NodeInterface_currentIndexChanged(int index)"}},
        {&CSysViewDialog::staticMetaObject, "CSysViewDialog", "QDialog", false, maker<CSysViewDialog>(nullptr),
         {"slot hdl_ButtonClose()", "slot set_pos(int correction_h, int correction_w)"}},
        {&DialogVersions::staticMetaObject, "DialogVersions", "QDialog", false, maker<DialogVersions>(nullptr), {}},
        {&CTestViewModel::staticMetaObject, "CTestViewModel", "QAbstractItemModel", false, maker<CTestViewModel>(),
         {}},
        {&CListViewModel::staticMetaObject, "CListViewModel", "QAbstractListModel", false, maker<CListViewModel>(),
         {}},
        {&CTreeViewModel::staticMetaObject, "CTreeViewModel", "QAbstractItemModel", false,
         maker<CTreeViewModel>(static_cast<QIcon*>(nullptr)), {}},
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.className);
        EXPECT_STREQ(table.meta->className(), table.className);
        ASSERT_NE(table.meta->superClass(), nullptr);
        EXPECT_STREQ(table.meta->superClass()->className(), table.base);
        EXPECT_EQ(ownMethods(*table.meta), table.methods);
        EXPECT_EQ(table.meta->propertyCount(), table.meta->propertyOffset());
        EXPECT_EQ(table.meta->enumeratorCount(), table.meta->enumeratorOffset());
        EXPECT_EQ(table.meta->classInfoCount(), table.meta->classInfoOffset());
        EXPECT_EQ(table.meta->constructorCount(), 0);
        if (!table.make)
            continue;
        // Cast by name: the own name and the toolkit base give the object,
        // "CMiscUtils" its utility part only where the table lists it.
        const Made made = table.make();
        QObject* object = made.object.get();
        EXPECT_EQ(object->metaObject(), table.meta);
        EXPECT_EQ(object->qt_metacast(table.className), static_cast<void*>(object));
        EXPECT_EQ(object->qt_metacast(table.base), static_cast<void*>(object));
        if (table.utilityBase) {
            ASSERT_NE(made.utility, nullptr);
            EXPECT_EQ(object->qt_metacast("CMiscUtils"), static_cast<void*>(made.utility));
        } else {
            EXPECT_EQ(object->qt_metacast("CMiscUtils"), nullptr);
        }
        EXPECT_EQ(object->qt_metacast("uni::Thread"), nullptr);
    }
}

class WindowTables : public WindowScratchTest {};

TEST_F(WindowTables, CastsByNameReachTheFurtherBases)
{
    MainWindow window;
    QObject& object = window;
    EXPECT_EQ(object.qt_metacast("CMiscUtils"), static_cast<void*>(static_cast<CMiscUtils*>(&window)));
    EXPECT_EQ(object.qt_metacast("uni::Thread"), static_cast<void*>(static_cast<uni::Thread*>(&window)));
    EXPECT_EQ(object.qt_metacast("MainWindow"), static_cast<void*>(&window));
    EXPECT_EQ(object.qt_metacast("QMainWindow"), static_cast<void*>(static_cast<QMainWindow*>(&window)));
    EXPECT_EQ(object.qt_metacast("CTreeViewModel"), nullptr);
}

// Records what the node signals deliver.
class SignalSink : public QObject {
    Q_OBJECT
public slots:
    void syncChanged(uint32 id, orvanet_api::ORVANetSyncState state)
    {
        ids.push_back(id);
        states.push_back(state);
    }

public:
    std::vector<uint32> ids;
    std::vector<orvanet_api::ORVANetSyncState> states;
};

TEST_F(WindowTables, NodeSignalsConnectBySignatureTextAndCrossQueuedUnchanged)
{
    MainWindow window;
    SignalSink sink;
    ASSERT_TRUE(QObject::connect(&window, SIGNAL(ctrlNodeSyncChanged(uint32, orvanet_api::ORVANetSyncState)), &sink,
                                 SLOT(syncChanged(uint32, orvanet_api::ORVANetSyncState)), Qt::QueuedConnection));
    EXPECT_TRUE(QObject::connect(&window, SIGNAL(ctrlNodeAdded(ORVANNode*)), &window,
                                 SLOT(onEventNodeAdded(ORVANNode*)), Qt::QueuedConnection));
    EXPECT_TRUE(QObject::connect(&window, SIGNAL(ctrlNodeUpdated(uint32, ModelNodePtr)), &window,
                                 SLOT(onEventNodeUpdated(uint32, ModelNodePtr)), Qt::QueuedConnection));
    QMetaObject::invokeMethod(&window, "ctrlNodeSyncChanged", Qt::DirectConnection, Q_ARG(uint32, 7u),
                              Q_ARG(orvanet_api::ORVANetSyncState, orvanet_api::ORVANET_SYNC_SLAVE));
    EXPECT_TRUE(sink.ids.empty()) << "queued: nothing before the event loop runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.ids.empty(); }, 5000));
    EXPECT_EQ(sink.ids, std::vector<uint32>{7});
    EXPECT_EQ(sink.states, std::vector<orvanet_api::ORVANetSyncState>{orvanet_api::ORVANET_SYNC_SLAVE});
}

} // namespace

#include "meta_tables_test.moc"
