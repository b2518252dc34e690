#pragma once

// The one colour type of the stored formats: the report files, the personnel-cost report
// files and the balance panels keep a colour as the class library does, $00BBGGRR (red in
// the low byte), or as a system colour: the high bit set and the low byte the index of the
// system colour (clBtnFace is $8000000F). ColorToQColor is the one conversion; it maps a
// system colour through the application's palette, so a stored clBtnFace paints as the
// buttons do and never as the near-black its low bytes would give.

#include <QtCore/QtGlobal>
#include <QtGui/QColor>

using TColor = qint32;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;

// System colours by their index (the class library's values).
constexpr TColor SystemColor(int index)
{
    return TColor(0x80000000u | quint32(index & 0xFF));
}
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);

// A plain colour by its three low bytes (the byte above them is not a colour and is left
// out); a system colour as the palette's colour of that role (0 to 30, the class
// library's table); a system index beyond the table gives black, never a failure.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor &color);
