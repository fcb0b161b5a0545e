// The skin's colours: a near-black graphite body, neutral greys for frames and text, and one
// accent (a cool cyan) for everything that is live or active. Amber and red appear only at the
// hot end of the temperature bar, so they keep their meaning.
#pragma once

#include <QColor>

namespace orvexa::skinart::palette {

inline const QColor kAccent{0x2A, 0xC6, 0xE8};
inline const QColor kAccentBright{0x8C, 0xE6, 0xF7};
inline const QColor kAccentDeep{0x15, 0x7A, 0x92};
inline const QColor kWarm{0xF0, 0xA6, 0x3A};
inline const QColor kHot{0xE5, 0x53, 0x4B};

// Graphite, from the body's top to the deepest well.
inline const QColor kBodyTop{0x1B, 0x1E, 0x22};
inline const QColor kBodyBottom{0x11, 0x13, 0x16};
inline const QColor kHeaderTop{0x22, 0x26, 0x2B};
inline const QColor kHeaderBottom{0x1A, 0x1D, 0x21};
inline const QColor kPanel{0x16, 0x19, 0x1D};
inline const QColor kPanelRaised{0x1D, 0x21, 0x26};
inline const QColor kWell{0x0C, 0x0E, 0x11};
inline const QColor kTrack{0x23, 0x28, 0x2E};

// Hairlines: the frame of every shape, and a faint light edge on top of raised ones.
inline const QColor kHairline{0x2E, 0x34, 0x3B};
inline const QColor kHairlineStrong{0x44, 0x4C, 0x55};
inline const QColor kHighlight{0xFF, 0xFF, 0xFF, 0x12};

inline const QColor kTextPrimary{0xD8, 0xDE, 0xE5};
inline const QColor kTextSecondary{0x8B, 0x95, 0xA0};
inline const QColor kTextTertiary{0x5A, 0x64, 0x6E};

[[nodiscard]] inline QColor WithAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

}  // namespace orvexa::skinart::palette
