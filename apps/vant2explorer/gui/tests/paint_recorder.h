#pragma once
// A paint device that keeps no pixels but notes where a painter puts its
// pictures (the target rectangles of drawn pixmaps) and its texts (the
// start of each text item on its base line). Lines, rectangles and paths
// are ignored. Coordinates are the painter's own, with no transformation.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <vector>

class PaintRecorder : public QPaintDevice {
public:
    struct Text {
        QPointF start;
        QString text;
    };

    explicit PaintRecorder(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }

    const std::vector<QRectF>& pictures() const { return m_engine.pictures; }
    const std::vector<Text>& texts() const { return m_engine.texts; }
    // The left-most start of any text drawn, or a large number without one.
    qreal textLeft() const
    {
        qreal left = 1e9;
        for (const Text& text : m_engine.texts)
            left = std::min(left, text.start.x());
        return left;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        Type type() const override { return User; }
        void drawPixmap(const QRectF& target, const QPixmap&, const QRectF&) override { pictures.push_back(target); }
        void drawTextItem(const QPointF& start, const QTextItem& item) override
        {
            if (!item.text().trimmed().isEmpty())
                texts.push_back({start, item.text()});
        }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}

        std::vector<QRectF> pictures;
        std::vector<Text> texts;
    };

    QSize m_size;
    mutable Engine m_engine;
};
