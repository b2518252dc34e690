/*
 * Checks the conversion between TColor and QColor in both directions. A plain TColor keeps red in
 * its low byte, while a system colour carries an index that is looked up in the application's
 * palette. The test therefore installs a palette of its own first and takes the expected role
 * colours from it.
 */
#include "reportengine/uColor.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A palette whose roles all differ, so that a colour mapped to the wrong role shows.
class PaletteScope
{
public:
    // The old palette is saved before the body replaces it, and the destructor puts it back even
    // when an assertion ends the test early.
    PaletteScope() : m_saved(QGuiApplication::palette())
    {
        QPalette pal;
        // Twelve steps of 11 take shade from 10 to 131, so red and green stay within 0 to 255 and
        // no two roles share a colour: Button is (10, 190, 77), Base (21, 179, 77).
        int shade = 10;
        for (QPalette::ColorRole role :
             {QPalette::Button, QPalette::Base, QPalette::WindowText, QPalette::Highlight,
              QPalette::HighlightedText, QPalette::ToolTipBase, QPalette::ToolTipText,
              QPalette::Dark, QPalette::Light, QPalette::Shadow, QPalette::ButtonText,
              QPalette::PlaceholderText}) {
            pal.setColor(QPalette::Active, role, QColor(shade, 200 - shade, 77));
            shade += 11;
        }
        QGuiApplication::setPalette(pal);
    }
    ~PaletteScope() { QGuiApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

} // namespace

TEST(ColorTest, PlainSystemAndOutOfRangeColours)
{
    const PaletteScope palette;
    const QPalette pal = QGuiApplication::palette();
    const struct
    {
        const char *name;
        TColor color;
        std::optional<QPalette::ColorRole> role; // else the plain colour below
        QColor plain;
    } cases[] = {
        {"red in the low byte", 0x0000FF, {}, QColor(255, 0, 0)},
        {"blue in the third byte", 0xFF0000, {}, QColor(0, 0, 255)},
        {"mixed", 0x123456, {}, QColor(0x56, 0x34, 0x12)},
        {"the byte above the colour is left out", 0x01FFFFFF, {}, QColor(255, 255, 255)},
        {"clNavy", clNavy, {}, QColor(0, 0, 128)},
        {"clBtnFace", clBtnFace, QPalette::Button, {}},
        {"clWindow", clWindow, QPalette::Base, {}},
        {"clWindowText", clWindowText, QPalette::WindowText, {}},
        {"clHighlight", clHighlight, QPalette::Highlight, {}},
        {"clHighlightText", clHighlightText, QPalette::HighlightedText, {}},
        {"info background", SystemColor(24), QPalette::ToolTipBase, {}},
        {"grey text", SystemColor(17), QPalette::PlaceholderText, {}},
        {"scroll bar, the first index", SystemColor(0), QPalette::Button, {}},
        {"menu bar, the last index", SystemColor(30), QPalette::Button, {}},
        {"an index beyond the table", SystemColor(31), {}, QColor(Qt::black)},
        {"the highest index", TColor(0x800000FF), {}, QColor(Qt::black)},
        {"every bit set", TColor(-1), {}, QColor(Qt::black)},
    };
    for (const auto &c : cases) {
        // Reads the Active group, the one PaletteScope fills.
        const QColor expected = c.role ? pal.color(QPalette::Active, *c.role) : c.plain;
        EXPECT_EQ(ColorToQColor(c.color), expected) << c.name;
    }
    // the way back gives the plain colour
    EXPECT_EQ(QColorToColor(QColor(1, 2, 3)), 0x030201);
    // 0x123456 becomes red 0x56, green 0x34, blue 0x12 and must return with its bytes in the same
    // order.
    EXPECT_EQ(QColorToColor(ColorToQColor(0x123456)), 0x123456);
}
