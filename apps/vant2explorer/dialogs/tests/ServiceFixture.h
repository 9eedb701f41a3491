#pragma once
// The service dialogs' test fixture: a real system model on the built
// device API, started on the demo configuration in the case's own temporary
// folder and documents folder, optionally with the driver host serving the
// demo topology as the local system. The local node records every board
// call and answers the calls a case scripts; the user's answers (file names,
// OK or Cancel, Shift) come from a recorder that keeps what was asked.

#include "MiscUtils.h"
#include "ModelNode.h"
#include "SystemModel.h"
#include "orvan_client_node_wrapper.h"
#include "orvand_harness.hpp"
#include "uni_test_scratch.h"

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace service_test {

// One call of the local node: "get <target> <item>", "set <target> <item> =
// <value>" or "i32 <board> <command>".
class RecordingNode : public orvanet_api::ORVANetLocalClientNode {
public:
    struct Answer {
        int result = 0;
        std::string value;
    };

    RecordingNode() : ORVANetLocalClientNode(0, false) {}

    int SetParam_i32(int board, int command, int value) override
    {
        const std::string call = "i32 " + std::to_string(board) + " " + std::to_string(command);
        record(call);
        if (const auto answer = scripted(call))
            return answer->result;
        return ORVANetLocalClientNode::SetParam_i32(board, command, value);
    }
    // "geti32 <board> <command>"; a scripted answer's value is its text in decimal.
    int GetParam_i32(int board, int command, int* value) override
    {
        const std::string call = "geti32 " + std::to_string(board) + " " + std::to_string(command);
        record(call);
        if (const auto answer = scripted(call)) {
            if (value)
                *value = static_cast<int>(std::stoll(answer->value.empty() ? "0" : answer->value));
            return answer->result;
        }
        return ORVANetLocalClientNode::GetParam_i32(board, command, value);
    }
    // "xml <target> <item> = <document>".
    int SetParamXML_str(const std::string& target, const std::string& item, const std::string& document) override
    {
        record("xml " + target + " " + item + " = " + document);
        if (const auto answer = scripted("xml " + target + " " + item))
            return answer->result;
        return ORVANetLocalClientNode::SetParamXML_str(target, item, document);
    }
    int SetParamStruct_str(const std::string& target, const std::string& item, const std::string& value) override
    {
        record("set " + target + " " + item + " = " + value);
        if (const auto answer = scripted("set " + target + " " + item))
            return answer->result;
        return ORVANetLocalClientNode::SetParamStruct_str(target, item, value);
    }
    int GetParamStruct_str(const std::string& target, const std::string& item, std::string& value) override
    {
        record("get " + target + " " + item);
        if (const auto answer = scripted("get " + target + " " + item)) {
            value = answer->value;
            return answer->result;
        }
        return ORVANetLocalClientNode::GetParamStruct_str(target, item, value);
    }

    void script(const std::string& key, Answer answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[key] = std::move(answer);
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void clearCalls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    // The calls that begin with prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls())
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

private:
    void record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    std::optional<Answer> scripted(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_answers.find(key);
        if (it == m_answers.end())
            return std::nullopt;
        return it->second;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, Answer> m_answers;
};

// What a dialog asked the user.
struct Asked {
    std::string kind;  // "save", "open", "folder", "message", "yesno", "okcancel"
    QString title;     // caption or message title
    QString folder;    // start folder or path offered; the text of a message
    QString filter;
};

class RecordingPrompts : public CUserPrompts {
public:
    QString getSaveFileName(QWidget*, const QString& caption, const QString& folder, const QString& filter) override
    {
        asked.push_back({"save", caption, folder, filter});
        return nextFile();
    }
    QString getOpenFileName(QWidget*, const QString& caption, const QString& folder, const QString& filter) override
    {
        asked.push_back({"open", caption, folder, filter});
        return nextFile();
    }
    QString getExistingDirectory(QWidget*, const QString& caption, const QString& folder) override
    {
        asked.push_back({"folder", caption, folder, {}});
        return nextFile();
    }
    void showMessage(const QString& title, const QString& text, QWidget*) override
    {
        asked.push_back({"message", title, text, {}});
    }
    int askYesNo(const QString& title, const QString& question, QWidget*) override
    {
        asked.push_back({"yesno", title, question, {}});
        return yes ? DLG_RESULT_OK : DLG_RESULT_CANCEL;
    }
    bool askOkCancel(const QString& title, const QString& text, QWidget*) override
    {
        asked.push_back({"okcancel", title, text, {}});
        return ok;
    }
    void showErrorInfo(const std::string& title, const std::string& message, QWidget*) override
    {
        asked.push_back({"error", QString::fromStdString(title), QString::fromStdString(message), {}});
    }
    bool shiftHeld() override { return shift; }

    std::deque<QString> files;  // answers of the file and folder dialogs; "" cancels
    bool yes = true;
    bool ok = true;
    bool shift = false;
    std::vector<Asked> asked;

private:
    QString nextFile()
    {
        if (files.empty())
            return {};
        QString file = files.front();
        files.pop_front();
        return file;
    }
};

class ServiceDialogTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        ASSERT_NE(qApp, nullptr) << "made by the tests' environment (service_test_env.cpp)";
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, temp / "vtpxi_api_config.xml");
        std::filesystem::create_directories(root / "dev");
        SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
        SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
        CUserPrompts::install(&prompts);
    }
    void TearDown() override
    {
        CUserPrompts::install(nullptr);
        model.reset();
        if (host)
            host->Stop();
        host.reset();
        folder.reset();
        UniScratchTest::TearDown();
    }

    // The model started on the demo configuration; with the driver host the
    // local system holds the demo topology's six boards in their enclosure.
    void startModel(bool withHost)
    {
        if (withHost) {
            folder = std::make_unique<orvand::test::TempFolder>();
            host = std::make_unique<orvand::test::HostProcess>(*folder, orvand::test::DemoTopology());
            ASSERT_TRUE(host->Started()) << host->Log();
            SetEnv("ORVAN_DEVICE_DIR", host->Dir().c_str());
        }
        node = std::make_shared<RecordingNode>();
        model = std::make_unique<v2e::SystemModel>(false, node);
        ASSERT_EQ(model->initLocalSystem(), 0);
        node->clearCalls();
    }

    // The model built again on a library started afresh, as after a restart
    // of the explorer (the driver host, when there is one, keeps running).
    void restartModel()
    {
        model.reset();
        node.reset();
        startModel(false);
    }

    // The first enclosure of a system tree.
    static EnclosureNode* firstEnclosure(RootNode& root)
    {
        for (ModelNode* child : root.children)
            if (auto* enclosure = dynamic_cast<EnclosureNode*>(child))
                return enclosure;
        return nullptr;
    }
    static std::vector<SlotNode*> boardSlots(ModelNode& enclosure)
    {
        std::vector<SlotNode*> slotNodes;
        for (ModelNode* child : enclosure.children)
            if (child->nodeKind == NODE_BOARD_SLOT)
                slotNodes.push_back(static_cast<SlotNode*>(child));
        return slotNodes;
    }

    // The messages shown so far, and the text of the last one.
    std::vector<Asked> shownMessages() const
    {
        std::vector<Asked> found;
        for (const Asked& asked : prompts.asked)
            if (asked.kind == "message")
                found.push_back(asked);
        return found;
    }
    QString lastMessage() const
    {
        const std::vector<Asked> found = shownMessages();
        return found.empty() ? QString("<none>") : found.back().folder;
    }

    RecordingPrompts prompts;
    std::shared_ptr<RecordingNode> node;
    std::unique_ptr<v2e::SystemModel> model;
    std::unique_ptr<orvand::test::TempFolder> folder;
    std::unique_ptr<orvand::test::HostProcess> host;
};

} // namespace service_test
