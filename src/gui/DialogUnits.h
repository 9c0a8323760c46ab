#pragma once
// The dialogs are laid out in dialog units, as their templates give them: a horizontal unit is a
// quarter of the dialog font's average character width, a vertical unit an eighth of its character
// height, so the layout keeps its proportions whatever font the machine renders.
#include <QFont>
#include <QRect>

class QWidget;

namespace gui {

// "宋体" 9 points, with the CJK fonts a Debian machine has behind it, so every Chinese text renders.
QFont DialogFont();

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;  // horizontal units to pixels
    int Y(int units) const;  // vertical units to pixels
    QRect Rect(int x, int y, int width, int height) const;

    int CharWidth() const { return charWidth_; }
    int CharHeight() const { return charHeight_; }

  private:
    int charWidth_;
    int charHeight_;
};

// Puts `widget` at (x, y) with the given size, all in dialog units.
void Place(QWidget* widget, const DialogUnits& du, int x, int y, int width, int height);
// Puts a label at (x, y) with the size its text needs.
void PlaceAt(QWidget* widget, const DialogUnits& du, int x, int y);

}  // namespace gui
