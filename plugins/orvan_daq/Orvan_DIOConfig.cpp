#include "Orvan_DIOConfig.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include "CNTProps.h"
#include "DaqFrame.h"
#include "OrvanBoard.h"
#include "OrvanChassis.h"
#include "platform/vcl/kit.h"

namespace orvan {

namespace {

std::string SpanText(int32_t low, int32_t high) { return std::to_string(low) + ".." + std::to_string(high); }

}  // namespace

std::vector<TDIOChoice> DIOChoices(const std::string& codes, int& selected)
{
    int32_t first = -1, last = -1, firstUsable = -1;
    bool onlyFixed = true;
    for (size_t i = 0; i < codes.size(); ++i) {
        const char c = codes[i];
        if (c == 'E' || c == 'M') {
            if (first < 0)
                first = static_cast<int32_t>(i);
            last = static_cast<int32_t>(i);
        }
        if (c != 'X' && firstUsable < 0)
            firstUsable = static_cast<int32_t>(i);
        if (c != 'M' && c != 'X')
            onlyFixed = false;
    }
    const std::string span = first < 0 ? std::string() : SpanText(first, last);
    std::vector<TDIOChoice> choices;
    selected = 0;
    if (onlyFixed && first >= 0) {
        choices.push_back({span, {last, first}});
        return choices;
    }
    choices.push_back({"None", {-1, -1}});
    for (size_t k = 0; k < codes.size(); ++k) {
        if (codes[k] == 'X')
            continue;
        const auto high = static_cast<int32_t>(k);
        choices.push_back({SpanText(firstUsable, high), {high, firstUsable}});
        if (choices.back().Text == span)
            selected = static_cast<int>(choices.size()) - 1;
    }
    return choices;
}

std::string ApplyDIOChoice(const std::string& codes, const THighLow& span)
{
    std::string out = codes;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 'X')
            continue;
        const auto k = static_cast<int32_t>(i);
        out[i] = k >= span.Low && k <= span.High ? 'E' : 'D';
    }
    return out;
}

std::string BoardDIOCodes(const TBoard& board)
{
    std::string codes;
    for (const auto& line : board.DIList)
        codes += !line->OutputCapable ? 'X' : line->OutputOnly ? 'M' : line->OutputEnabled ? 'E' : 'D';
    return codes;
}

void ApplyBoardDIOCodes(TBoard& board, const std::string& codes)
{
    for (size_t i = 0; i < board.DIList.size() && i < codes.size(); ++i) {
        if (codes[i] == 'D')
            board.DIList[i]->OutputEnabled = false;
        else if (codes[i] == 'E' || codes[i] == 'M')
            board.DIList[i]->OutputEnabled = true;
    }
}

std::string DIOBoardTitle(const TBoard& board, const TChassises& chassises)
{
    // The enclosure by its id; a board without one still gets its title.
    const TChassis* enclosure = chassises.FindById(board.ChassisId);
    return board.BoardName + " (" + (enclosure ? enclosure->Name : std::string("unknown enclosure")) +
           "; Slot: " + std::to_string(board.SlotNo) + ")";
}

TOrvan_DIOConfig::TOrvan_DIOConfig(const std::string& codes, const std::string& title, QWidget* parent)
    : QDialog(parent), codes_(codes)
{
    setObjectName("Orvan_DIOConfig");
    setWindowTitle("DIO Configuration");
    setFixedSize(459, 212);
    SetupLook(*this);

    lblBoardInfo_ = new QLabel(QString::fromStdString(title), this);
    lblBoardInfo_->setObjectName("lblBoardInfo");
    lblBoardInfo_->setTextFormat(Qt::PlainText);
    lblBoardInfo_->setFont(platform::vcl::PixelFont("Tahoma", 16));
    lblBoardInfo_->move(8, 8);
    lblBoardInfo_->adjustSize();
    auto* used = new QLabel("Used as Digital Out", this);
    used->setObjectName("lblUsedAsDO");
    used->move(40, 40);
    used->adjustSize();
    cbbSelectDO_ = platform::vcl::Make<QComboBox>(this, "cbb_SelectDO", QRect(40 + used->width() + 20, 40, 145, 21));
    cbbSelectDO_->setAccessibleName("Used as Digital Out");
    used->setBuddy(cbbSelectDO_);
    int selected = 0;
    choices_ = DIOChoices(codes_, selected);
    for (const TDIOChoice& c : choices_)
        cbbSelectDO_->addItem(QString::fromStdString(c.Text));
    cbbSelectDO_->setCurrentIndex(selected);

    auto* ok = platform::vcl::Make<QPushButton>(this, "btnOK", QRect(281, 172, 75, 25));
    ok->setText("OK");
    ok->setDefault(true);
    auto* cancel = platform::vcl::Make<QPushButton>(this, "btnCancel", QRect(368, 172, 75, 25));
    cancel->setText("Cancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TOrvan_DIOConfig::Codes() const
{
    const int i = cbbSelectDO_->currentIndex();
    if (i < 0 || i >= static_cast<int>(choices_.size()))
        return codes_;
    return ApplyDIOChoice(codes_, choices_[static_cast<size_t>(i)].Span);
}

}  // namespace orvan
