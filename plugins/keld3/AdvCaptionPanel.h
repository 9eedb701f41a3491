#pragma once
// TAdvCaptionPanel: a panel with a gradient caption band that frames a
// group of controls; its children live in the child area below the band.
// It can collapse to its caption when expandable.

#include <QFont>
#include <QPixmap>
#include <QWidget>

namespace keld {

enum TPanelState { psExpanded, psCollapsed };
enum TCaptionAlign { caLeft, caCenter, caRight };

class TAdvCaptionPanel : public QWidget {
public:
    explicit TAdvCaptionPanel(QWidget* parent = nullptr);
    ~TAdvCaptionPanel() override;

    QColor TopColor, BottomColor, BorderColor, Color;
    bool DrawBorder = false;
    bool GradientBackground = false;
    int IconSize = -1;
    QPixmap Icon;
    QPixmap PictureExpand, PictureExpandHot, PictureExpandDown, PictureCollapse, PictureCollapseHot,
        PictureCollapseDown;
    bool Expandable = false;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    int CaptionHeight() const { return captionHeight_; }
    void SetCaptionHeight(int height);
    bool ShrinkClientRect() const { return shrink_; }
    void SetShrinkClientRect(bool shrink);
    // The caption font and its colour; derived from the panel's font while
    // AdjustCaptionFont is set: one pixel smaller, bold, #F0F0F0.
    QFont CaptionFont() const { return captionFont_; }
    QColor CaptionFontColor() const { return captionFontColor_; }
    void SetCaptionFont(const QFont& font, const QColor& color);
    bool AdjustCaptionFont() const { return adjust_; }
    void SetAdjustCaptionFont(bool adjust);
    TPanelState State() const { return state_; }
    void SetState(TPanelState state);
    TCaptionAlign CaptionAlign() const { return align_; }
    void SetCaptionAlign(TCaptionAlign align);
    int InitialHeight() const { return initialHeight_; }
    // The area of the children, in the panel's coordinates.
    QRect ChildArea() const { return contentsRect(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DeriveCaptionFont();
    void UpdateMargins();

    QString caption_;
    int captionHeight_ = 18;
    bool shrink_ = true;
    QFont captionFont_;
    QColor captionFontColor_;
    bool adjust_ = true;
    TPanelState state_ = psExpanded;
    TCaptionAlign align_ = caLeft;
    bool down_ = false;
    int initialHeight_ = 0;
};

}  // namespace keld
