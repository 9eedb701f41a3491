#pragma once
// TOrvan_SRLimits_Form: the sample-rate limit of the used boards, one
// choice per group of boards with the same largest rate.

#include <QDialog>

#include <vector>

class QComboBox;

namespace orvan {

class TBoard;
class TBoards;

class TOrvan_SRLimits_Form : public QDialog {
public:
    explicit TOrvan_SRLimits_Form(TBoards& boards, QWidget* parent = nullptr);
    void done(int result) override;

    struct Group {
        double Max = 0;
        std::vector<TBoard*> Boards;
        QComboBox* Combo = nullptr;
    };
    const std::vector<Group>& Groups() const { return groups_; }

private:
    std::vector<Group> groups_;
};

}  // namespace orvan
