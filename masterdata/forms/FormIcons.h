#pragma once

// The small glyphs on the buttons of the master-data dialogs, drawn in code (the
// programs ship no image files): plain line drawings in the button text's colour, so
// that they follow the style and grey out with a disabled button.

#include <QtGui/QIcon>

class QWidget;

enum class TFormIcon {
    Check,    // take the choice
    Close,    // close the window
    Columns,  // choose the columns
    Print,    // print the list
    Right,    // move one entry across
    Left,     //
    AllRight, // move every entry across
    AllLeft,  //
    Up,       // move an entry up
    Down,     //
};

// The glyph at 16 x 16 pixels (and twice that for high-resolution screens), in the
// colour of widget's button text.
QIcon FormIcon(TFormIcon icon, const QWidget *widget);
