#pragma once
// TOrvan_DIOConfig: which digital lines of a board drive outputs. The
// lines are coded one letter each: "X" cannot be an output, "M" is an
// output only, "E" is enabled as output, "D" is not.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace orvan {

class TBoard;
class TChassises;

// A choice of the combo: the lines low..high become outputs (-1, -1: none).
struct THighLow {
    int32_t High = -1;
    int32_t Low = -1;
};

struct TDIOChoice {
    std::string Text;
    THighLow Span;
};

// The choices for the line codes and the one selected at first.
std::vector<TDIOChoice> DIOChoices(const std::string& codes, int& selected);
// The codes after choosing span: every line but the "X" ones is "E" from
// low to high and "D" elsewhere.
std::string ApplyDIOChoice(const std::string& codes, const THighLow& span);
// The board's line codes, and the codes written back into its lines'
// output flags.
std::string BoardDIOCodes(const TBoard& board);
void ApplyBoardDIOCodes(TBoard& board, const std::string& codes);
// The dialog's title line for the board.
std::string DIOBoardTitle(const TBoard& board, const TChassises& chassises);

class TOrvan_DIOConfig : public QDialog {
public:
    TOrvan_DIOConfig(const std::string& codes, const std::string& title, QWidget* parent = nullptr);
    // The codes after OK.
    std::string Codes() const;
    QComboBox* Choices() const { return cbbSelectDO_; }

private:
    std::string codes_;
    std::vector<TDIOChoice> choices_;
    QLabel* lblBoardInfo_;
    QComboBox* cbbSelectDO_;
};

}  // namespace orvan
