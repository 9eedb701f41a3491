/*
 * Builds display rows from a tree of report items and rewrites their texts as a test proceeds. The
 * rows share the report items through shared pointers, so a result set here also changes the
 * report itself. Each change runs inside a model reset, because rows are freed and the views'
 * indexes hold raw pointers to them.
 */
#include "TestViewModel.h"

void TestViewItem::clearChildren()
{
    for (TestViewItem* child : children)
        delete child;
    children.clear();
}

void TestViewItem::appendChildren()
{
    // An item without a report item keeps an empty text and no rows below.
    if (!reportItem)
        return;
    for (const auto& childReport : reportItem->children) {
        auto* child = new TestViewItem(this);
        child->setReportItem(childReport);
        children.push_back(child);
    }
}

QString TestViewItem::itemText() const
{
    QString result;
    if (!reportItem)
        return result;
    // Slot -1 stands for no slot. Slot 3, name "X" and verdict "ok" give "Slot 3:  X: ok"; without
    // a slot and verdict only "X" remains.
    if (reportItem->slot != -1)
        result += QString("Slot %1:  ").arg(reportItem->slot);
    result += QString::fromStdString(reportItem->name);
    if (!reportItem->verdict.empty())
        result += QString(": %1").arg(QString::fromStdString(reportItem->verdict));
    return result;
}

void TestViewItem::setReportItem(const std::shared_ptr<ReportItem>& item)
{
    clearChildren();
    reportItem = item;
    text = itemText();
    appendChildren();
}

void TestViewItem::setResult(const std::string& result)
{
    clearChildren();
    if (!reportItem)
        return;
    reportItem->verdict = result;
    reportItem->remark.clear();
    // The text is rebuilt from the report item, so a test name put in front earlier disappears
    // here.
    text = itemText();
}

void TestViewItem::setTestName(const std::string& testName)
{
    clearChildren();
    // Starting from a fresh text keeps the names of successive tests from piling up; the child
    // rows that setResult removed come back below.
    text = itemText();
    if (reportItem && reportItem->slot != -1)
        text.prepend(QString::fromStdString(testName) + "@  ");
    appendChildren();
}

CTestViewModel::CTestViewModel(QObject* parent) : TreeItemModel<TestViewItem>(parent) {}

bool CTestViewModel::setReportItems(const std::vector<std::shared_ptr<ReportItem>>& items)
{
    beginResetModel();
    clearItems();
    for (const auto& report : items) {
        auto* item = new TestViewItem(m_root);
        item->setReportItem(report);
        m_root->children.push_back(item);
    }
    endResetModel();
    return true;
}

bool CTestViewModel::setResultForAll(const std::string& result)
{
    beginResetModel();
    for (TestViewItem* item : m_root->children)
        item->setResult(result);
    endResetModel();
    return true;
}

bool CTestViewModel::setResults(const std::string* results, int count)
{
    beginResetModel();
    // A null results pointer changes no row, and rows beyond count keep their texts.
    for (int i = 0; results && i < count && i < static_cast<int>(m_root->children.size()); ++i)
        m_root->children[i]->setResult(results[i]);
    endResetModel();
    return true;
}

bool CTestViewModel::setTestName(const std::string& testName)
{
    beginResetModel();
    for (TestViewItem* item : m_root->children)
        item->setTestName(testName);
    endResetModel();
    return true;
}

QVariant CTestViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return itemOf(index)->text;
}
