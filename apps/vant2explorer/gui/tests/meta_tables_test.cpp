// The signal and slot tables of the explorer's classes as the program and
// its threads rely on them: each class's own methods in index order with
// kind, access, parameter types and names; the casts by name of the classes
// with further bases; and the node signals' registered types across a
// queued connection.

#include "MainWindow.h"

#include "CSelfTestDialog.h"
#include "InProgress.h"
#include "ListViewModel.h"
#include "MessageDialogs.h"
#include "SysViewDialog.h"
#include "TestViewModel.h"
#include "TreeViewModel.h"
#include "window_scratch.h"

#include <QMetaMethod>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "signal name(type name, ...)" or "slot name(...)", with " private" after
// the kind of a private method.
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
        for (int p = 0; p < types.size(); ++p)
            text += (p ? ", " : "") + types[p].toStdString() + " " + names[p].toStdString();
        methods.push_back(text + ")");
    }
    return methods;
}

struct Table {
    const QMetaObject* meta;
    const char* className;
    const char* base;
    std::vector<std::string> methods;
};

TEST(MetaTables, EachClassDeclaresItsSignalsAndSlotsInTableOrder)
{
    const Table tables[] = {
        {&MainWindow::staticMetaObject, "MainWindow", "QMainWindow",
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
        {&CInProgress::staticMetaObject, "CInProgress", "QDialog",
         {"signal doSetMsgSig(QString Msg)", "slot private initProgBar(int pos, int min, int max)",
          "slot private initProgText(QString text)", "slot initProg(int pos, int min, int max, std::string text)",
          "slot showProgBar()", "slot hideProgBar()", "slot stopT()", "slot startT()", "slot progessT()",
          "slot progressInternal()", "slot show()", "slot doSetMsgSlot(QString Msg)"}},
        {&CNotifyDialog::staticMetaObject, "CNotifyDialog", "QDialog", {"slot hdl_ButtonClicked_OK()"}},
        {&CDecisionDialog::staticMetaObject, "CDecisionDialog", "QDialog",
         {"slot hdl_ButtonClicked_OK()", "slot hdl_ButtonClicked_Discard()", "slot hdl_ButtonClicked_Cancel()",
          "slot hdl_Evt_Close()"}},
        {&CDecisionDialogYesNo::staticMetaObject, "CDecisionDialogYesNo", "QDialog",
         {"slot hdl_ButtonClicked_OK()", "slot hdl_ButtonClicked_Cancel()", "slot hdl_Evt_Close()"}},
        {&CErrorDialog::staticMetaObject, "CErrorDialog", "QDialog",
         {"slot hdl_ButtonClicked_OK()", "slot hdl_Evt_Close()"}},
        {&CSelfTestDialog::staticMetaObject, "CSelfTestDialog", "QDialog",
         {"slot hdl_BtnClicked_Perform()", "slot hdl_BtnClicked_PerformEx()", "slot hdl_BtnClicked_AutoZero()",
          "slot hdl_BtnClicked_GainCal()", "slot hdl_BtnClicked_ThreeWire()", "slot hdl_BtnClicked_ResetDefaults()",
          "slot hdl_BtnClicked_Save()", "slot hdl_BtnClicked_SaveAll()", "slot hdl_BtnClicked_Close()"}},
        {&CSysViewDialog::staticMetaObject, "CSysViewDialog", "QDialog",
         {"slot hdl_ButtonClose()", "slot set_pos(int correction_h, int correction_w)"}},
        {&CTestViewModel::staticMetaObject, "CTestViewModel", "QAbstractItemModel", {}},
        {&CListViewModel::staticMetaObject, "CListViewModel", "QAbstractListModel", {}},
        {&CTreeViewModel::staticMetaObject, "CTreeViewModel", "QAbstractItemModel", {}},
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

    // Only the classes with the utility base answer for it.
    CSelfTestDialog selfTest(nullptr);
    EXPECT_EQ(static_cast<QObject&>(selfTest).qt_metacast("CMiscUtils"),
              static_cast<void*>(static_cast<CMiscUtils*>(&selfTest)));
    CSysViewDialog overview(nullptr);
    EXPECT_EQ(static_cast<QObject&>(overview).qt_metacast("CMiscUtils"), nullptr);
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
