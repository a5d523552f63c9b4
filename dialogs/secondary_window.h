#pragma once

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;

namespace nimbrel {

class TShape;
class TWindowDrag;

// The look the About and greeting windows share: 415 x 342 without a border, a light
// background in a thin grey frame, the header picture, Tahoma 8 in dark grey, placed in
// the centre of the desktop when first shown. Closing only hides; Escape and btClose
// close. Every passive control drags the window.
class TSecondaryWindow : public QDialog
{
    Q_OBJECT
public:
    TSecondaryWindow(const char* name, const QString& caption, QWidget* parent);

    TShape* shBackground = nullptr;
    QLabel* imHeader = nullptr;
    QPushButton* btClose = nullptr;

    TWindowDrag* Drag() const { return m_drag; }

    // Where the build puts the pictures of these windows, inside the program folder.
    static QString PicturePath(const QString& file);

protected:
    // The face of these windows at a height in pixels (the stored fonts' negative heights).
    static QFont Face(int pixelHeight, bool bold = false);
    // Colours are stored values: red in the low byte, then green, then blue.
    static void SetTextColor(QWidget* widget, unsigned color);
    enum class Sizing
    {
        Fixed,
        // Grows from its place to hold its text, as the faces here may be wider than the
        // ones the layout was made with, and a language's text longer.
        Auto,
    };
    QLabel* AddLabel(const char* name, const QRect& geometry, const QString& text, bool drags,
                     Sizing sizing = Sizing::Auto);
    void FitLabels();
    QLabel* AddPicture(const char* name, const QRect& geometry, const QString& file, bool drags);
    void AddCloseButton(const QRect& geometry);

    void showEvent(QShowEvent* event) override;

private:
    TWindowDrag* m_drag = nullptr;
    bool m_placed = false;
    struct AutoLabel
    {
        QLabel* label;
        QSize designSize;
    };
    std::vector<AutoLabel> m_autoLabels;
};

} // namespace nimbrel
