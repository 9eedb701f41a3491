// The system report, one line per board of a system tree, and the network
// diagnosis of a remote node that could not be reached.

#include "SystemModel.h"

#include "SystemModelSupport.h"
#include "orvanet_client_node.h"

#include <fstream>
#include <ostream>

namespace v2e {

using model::addChild;

namespace {

constexpr int kReportFileError = 1001;
constexpr int kReportFailed = 7;
constexpr int32_t kNodeStateCreated = 1;

constexpr int kFullLayout[] = {1, 6, 5, 7, 8, 9, 11, 12, 10, 16, 15, 17, 18, 19, 21, 22, 20};
constexpr int kShortLayout[] = {1, 7, 8, 17};

bool reportKind(int kind) { return kind == SYSTEM_LOCAL || kind == SYSTEM_DEMO || kind == SYSTEM_REMOTE; }

} // namespace

int SystemModel::saveSystemReport(const std::string& path, int kind, bool fullLayout)
{
    if (path.empty())
        return kReportFileError;
    // An unknown kind leaves an existing report as it is.
    if (!reportKind(kind))
        return kReportFailed;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return kReportFileError;
    const int result = writeSystemReport(file, kind, fullLayout);
    file.close();
    return result != 0 ? result : (file ? 0 : kReportFailed);
}

int SystemModel::writeSystemReport(std::ostream& out, int kind, bool fullLayout)
{
    RootNode* root = reportKind(kind) ? getRoot(kind) : nullptr;
    if (!root)
        return kReportFailed;
    std::string text;
    for (const BoardInfoRow& row : root->boardTable) {
        if (fullLayout) {
            for (int column : kFullLayout)
                text += row.column(column) + "; ";
        } else {
            for (int column : kShortLayout)
                text += row.column(column) + "; ";
        }
        text += "\n";
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out ? 0 : kReportFailed;
}

bool SystemModel::addCommunicationProblemNodes(ORVANNode* record, RootNode* root)
{
    if (!record || !root || (record->nodeState != 0 && record->nodeState != kNodeStateCreated))
        return false;
    ModelNode* problem =
        addChild(root, NODE_DIAGNOSIS, "Communication problem", "possible IP mismatch or firewall restrictions");
    // Without a selected node the record's addresses stand in for the node's.
    orvanet_api::ORVANetClientNode* node = m_selectedRemoteNode;
    addChild(problem, NODE_DIAGNOSIS, "ORVANet IP address", "\t" + (node ? node->getAddress() : record->address));
    addChild(problem, NODE_DIAGNOSIS, "ORVANet net mask", "\t" + (node ? node->getNetMask() : record->netMask));
    addChild(problem, NODE_DIAGNOSIS, "Local IP address", "\t" + (node ? node->getLocalAddress() : std::string()));
    addChild(problem, NODE_DIAGNOSIS, "Local net mask", "\t" + (node ? node->getLocalNetMask() : std::string()));
    addChild(problem, NODE_DIAGNOSIS,
             "Please check your local system network and firewall settings, and make sure your ORVANet is "
             "reachable.");
    return true;
}

} // namespace v2e
