/*
 * Checks the item models behind the report tree and the picker list directly, without a view,
 * through the index, data and flags calls a view would make. The report tree shares its items with
 * the caller, so a result written through the model shows in the caller's item too. The list
 * instead copies the names and keeps only a pointer to each picker item. Some checks cast an
 * index's internalPointer to the model's item class, so they depend on what the models store
 * there.
 */
#include "ListViewModel.h"
#include "TestViewModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds one report item with its steps; the pointers given as children end up in the item itself,
// not copies of the reports.
std::shared_ptr<ReportItem> report(int slot, const std::string& name, const std::string& verdict,
                                   std::vector<std::shared_ptr<ReportItem>> children = {})
{
    auto item = std::make_shared<ReportItem>();
    item->slot = slot;
    item->name = name;
    item->verdict = verdict;
    // Not empty on purpose, so a test can see a new result clear it.
    item->remark = "remark";
    item->children = std::move(children);
    return item;
}

std::string textAt(const QAbstractItemModel& model, int row, const QModelIndex& parent = QModelIndex())
{
    return model.data(model.index(row, 0, parent)).toString().toStdString();
}

} // namespace

TEST(TestViewModel, RowTextsOfSlotNameVerdictAndTestName)
{
    // Slot -1 means no slot: the prefix is missing and the test name is not put in front either,
    // while 0 counts as a real slot. An empty verdict also drops the colon and blanks before it.
    const struct {
        int slot;
        const char* verdict;
        const char* text;
        const char* withTestName;
    } cases[] = {
        {3, " PASSED", "Slot 3:  N:  PASSED", "T@  Slot 3:  N:  PASSED"},
        {3, "", "Slot 3:  N", "T@  Slot 3:  N"},
        {-1, " FAILED", "N:  FAILED", "N:  FAILED"},
        {0, " PASSED", "Slot 0:  N:  PASSED", "T@  Slot 0:  N:  PASSED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTestViewModel model;
        ASSERT_TRUE(model.setReportItems({report(c.slot, "N", c.verdict, {report(c.slot, "step", "")})}));
        EXPECT_EQ(textAt(model, 0), c.text);
        // Set after the items, so it proves that rows already there change their text and keep
        // their steps.
        ASSERT_TRUE(model.setTestName("T"));
        EXPECT_EQ(textAt(model, 0), c.withTestName);
        EXPECT_EQ(model.rowCount(model.index(0, 0)), 1) << "the steps stay below the row";
    }
}

TEST(TestViewModel, ResultsChangeTheRowsTheyReachAndDropTheRowsBelow)
{
    CTestViewModel model;
    auto first = report(1, "A", "", {report(1, "step 1", ""), report(1, "step 2", "")});
    auto second = report(2, "B", "", {report(2, "step", "")});
    model.setReportItems({first, second});
    const QModelIndex firstRow = model.index(0, 0);
    ASSERT_EQ(model.rowCount(firstRow), 2);
    EXPECT_EQ(textAt(model, 1, firstRow), "Slot 1:  step 2");

    // One result more than there are rows; the call still returns true and the third has no
    // effect.
    const std::string results[] = {" PASSED", " FAILED", " EXTRA"};
    ASSERT_TRUE(model.setResults(results, 3));
    EXPECT_EQ(model.rowCount(), 2) << "a result without a row is left out";
    EXPECT_EQ(textAt(model, 0), "Slot 1:  A:  PASSED");
    EXPECT_EQ(textAt(model, 1), "Slot 2:  B:  FAILED");
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0) << "a result removes the rows below it";
    EXPECT_EQ(first->verdict, " PASSED") << "the shared report item carries the result";
    EXPECT_TRUE(first->remark.empty());
    // Compares shared pointers, so the row must hold the very same report object and not an equal
    // copy.
    EXPECT_EQ(static_cast<TestViewItem*>(model.index(1, 0).internalPointer())->getReportItem(), second);

    // Replaces the earlier verdict: PASSED and FAILED are both gone, not followed by the new text.
    model.setResultForAll(" ABORTED");
    EXPECT_EQ(textAt(model, 0), "Slot 1:  A:  ABORTED");
    EXPECT_EQ(textAt(model, 1), "Slot 2:  B:  ABORTED");
}

TEST(TestViewModel, TreePlumbingOfIndexesRowsHeaderAndRemoval)
{
    CTestViewModel model;
    model.setReportItems({report(1, "A", "", {report(1, "a1", ""), report(1, "a2", ""), report(1, "a3", "")})});
    const QModelIndex top = model.index(0, 0);
    const QModelIndex child = model.index(1, 0, top);
    // Index equality covers row, column, internal pointer and model, so parent() has to rebuild
    // exactly what index() gave.
    EXPECT_EQ(model.parent(child), top);
    EXPECT_FALSE(model.parent(top).isValid());
    EXPECT_FALSE(model.index(1, 0).isValid());
    EXPECT_FALSE(model.index(-1, 0).isValid());
    EXPECT_EQ(model.rowCount(model.index(0, 1)), 0) << "an index of column 1 has no rows";
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "");
    // A valid but empty header text, unlike the invalid value for the vertical header.
    EXPECT_TRUE(model.headerData(0, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    // 33 is ItemIsSelectable (1) plus ItemIsEnabled (32), so the rows cannot be edited, dragged or
    // checked.
    EXPECT_EQ(static_cast<int>(model.flags(top)), 33);
    EXPECT_EQ(static_cast<int>(model.flags(QModelIndex())), 0);
    EXPECT_FALSE(model.data(top, Qt::ToolTipRole).isValid());

    EXPECT_FALSE(model.removeRows(0, 1)) << "top-level rows have no parent index";
    // Row 2 exists, but 2 + 2 goes past the three children. The whole request is refused and not
    // cut short, or the removal below would not leave a3.
    EXPECT_FALSE(model.removeRows(2, 2, top)) << "beyond the count";
    ASSERT_TRUE(model.removeRows(0, 2, top));
    ASSERT_EQ(model.rowCount(top), 1);
    EXPECT_EQ(textAt(model, 0, top), "Slot 1:  a3");
}

TEST(ListViewModel, NullItemsAreLeftOutAndTheEntriesCopyTheNames)
{
    BoardListItem first;
    first.name = "ORVAN-3120";
    EnclosureListItem second;
    second.name = "ORVAN-ENC-17";
    CListViewModel model;
    EXPECT_FALSE(model.index(0, 0).isValid()) << "an empty list has no index";
    // The null takes up no row, so the second item lands in row 1 and not in row 2.
    ASSERT_TRUE(model.setItems({&first, nullptr, &second}));
    ASSERT_EQ(model.rowCount(), 2);
    // Renamed after setItems(): the row keeps the old text because the entry holds a copy.
    first.name = "renamed";
    EXPECT_EQ(textAt(model, 0), "ORVAN-3120");
    EXPECT_EQ(textAt(model, 1), "ORVAN-ENC-17");
    // The entry still points at the caller's object, which therefore has to live as long as the
    // pointer is used.
    EXPECT_EQ(static_cast<ListViewItem*>(model.index(1, 0).internalPointer())->pickerItem, &second);
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal).isValid());
    EXPECT_EQ(static_cast<int>(model.flags(model.index(0, 0))), 33);
    // An empty list is the way to clear the model.
    model.setItems({});
    EXPECT_EQ(model.rowCount(), 0);
}
