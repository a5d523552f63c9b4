#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

namespace nimbrel {

// Frame behaviour of a flat button.
enum BStyle
{
    bsNone,
    bsNormal,
    bsMSOffice,
    bsOutlook,
};

// Draws `bitmap` with its top-left corner at (x, y), leaving out every pixel of
// `transparentColor` so that the background shows there. A pixel matches when its
// red, green, blue and alpha all equal the colour's; the bitmap itself is not changed.
void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, int x, int y,
                           const QColor& transparentColor);

// A flat push button with a picture (with a transparent colour), a caption under
// it, or both, and a one-pixel 3-D frame that follows the pointer.
class TOutlookBtn : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QImage Bitmap READ Bitmap WRITE SetBitmap)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(nimbrel::BStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(QColor TransparentColor READ TransparentColor WRITE SetTransparentColor)

public:
    // Longer captions are cut to this many characters.
    static constexpr int kMaxCaption = 43;

    explicit TOutlookBtn(QWidget* parent = nullptr);

    const QImage& Bitmap() const { return m_bitmap; }
    const QString& Caption() const { return m_caption; }
    BStyle Style() const { return m_style; }
    bool Checked() const { return m_checked; }
    const QFont& Font() const { return m_font; }
    QColor FontColor() const { return m_fontColor; }
    // The colour left out of the picture: the one set, or else the picture's
    // bottom-left pixel.
    QColor TransparentColor() const;

    // Copies the picture; a null image removes it.
    void SetBitmap(const QImage& value);
    void SetCaption(const QString& value);
    void SetStyle(BStyle value);
    void SetChecked(bool value);
    void SetFont(const QFont& value);
    void SetFontColor(const QColor& value);
    // An invalid colour returns to the bottom-left pixel rule.
    void SetTransparentColor(const QColor& value);

    bool Hot() const { return m_hot; }
    bool Pressed() const { return m_pressed; }
    // Where the picture was last drawn.
    QRect PictureRect() const { return m_pictureRect; }

    QSize sizeHint() const override { return {30, 30}; }

signals:
    void Click();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    void MouseMove(Qt::KeyboardModifiers shift, QPoint pos);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FollowsPointer() const { return m_style == bsMSOffice || m_style == bsOutlook; }
    void PaintFrame(QPainter& painter) const;

    QImage m_bitmap;
    QString m_caption;
    BStyle m_style = bsNormal;
    bool m_checked = false;
    QFont m_font;
    QColor m_fontColor = Qt::black;
    QColor m_transparentColor; // invalid: the bottom-left pixel
    bool m_hot = false;
    bool m_pressed = false;
    bool m_leftDown = false;
    QRect m_pictureRect;
};

} // namespace nimbrel
