#pragma once
// The self-test dialog's tree: one row per board of a test report, its test
// steps below it; the dialog writes the running test's name and each
// board's result into the rows.

#include "ReportItem.h"
#include "TreeItemModel.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class TestViewItem {
public:
    explicit TestViewItem(TestViewItem* parent) : parent(parent) {}
    ~TestViewItem() { clearChildren(); }
    TestViewItem(const TestViewItem&) = delete;
    TestViewItem& operator=(const TestViewItem&) = delete;

    int childCount() const { return childCountOf(*this); }
    int row() const { return rowOf(*this); }
    std::shared_ptr<ReportItem> getReportItem() const { return reportItem; }

    // Shows the report item and, below it, its children.
    void setReportItem(const std::shared_ptr<ReportItem>& item);
    // The report item's verdict becomes result, its remark goes; no rows below.
    void setResult(const std::string& result);
    // The text leads with "<test name>@  " (not for an item of no slot).
    void setTestName(const std::string& testName);

    QString text;
    std::shared_ptr<ReportItem> reportItem;
    TestViewItem* parent;
    std::vector<TestViewItem*> children;

private:
    void clearChildren();
    void appendChildren();
    QString itemText() const;
};

class CTestViewModel : public TreeItemModel<TestViewItem> {
    Q_OBJECT

public:
    explicit CTestViewModel(QObject* parent = nullptr);

    bool setReportItems(const std::vector<std::shared_ptr<ReportItem>>& items);
    bool setResultForAll(const std::string& result);
    // Result i goes to row i; results beyond the rows are left out.
    bool setResults(const std::string* results, int count);
    bool setTestName(const std::string& testName);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
