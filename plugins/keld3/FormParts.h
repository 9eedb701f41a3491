#pragma once
// The pieces the plug-in's windows are built from in code: a named control
// at its place, and a captioned panel on the pages' background.

#include <QRect>
#include <QString>
#include <QWidget>

#include "AdvCaptionPanel.h"
#include "platform/vcl/kit.h"

namespace keld {

// A control of type W named as its field, at geometry in parent.
using platform::vcl::Make;

// A captioned panel (18-px caption) on the background #D1D7E2.
inline TAdvCaptionPanel* Captioned(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* p = Make<TAdvCaptionPanel>(parent, name, geometry);
    p->SetCaption(caption);
    p->SetCaptionHeight(18);
    p->Color = platform::vcl::Rgb(0xD1D7E2);
    return p;
}

}  // namespace keld
