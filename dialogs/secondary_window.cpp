#include "dialogs/secondary_window.h"

#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "window_kit/screen_facts.h"
#include "dialogs/shape.h"
#include "controls/window_drag.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace nimbrel {

namespace {
constexpr TColor kBackColor = 14937589;
constexpr TColor kTextColor = 3158064;
constexpr TColor kFrameColor = kDialogFrameColor;
} // namespace

TSecondaryWindow::TSecondaryWindow(const char* name, const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setFixedSize(415, 342);
    QPalette look = palette();
    look.setColor(QPalette::Window, ToQColor(kBackColor));
    look.setColor(QPalette::WindowText, ToQColor(kTextColor));
    setPalette(look);
    setAutoFillBackground(true);
    setFont(Face(11));

    m_drag = new TWindowDrag(this);
    shBackground = new TShape(this, "shBackground", QRect(0, 0, 415, 342), ToQColor(kFrameColor));
    m_drag->Bind(shBackground);
    imHeader = AddPicture("imHeader", QRect(3, 3, 409, 85), QStringLiteral("header.png"), true);
}

QString TSecondaryWindow::PicturePath(const QString& file)
{
    return App().DataPath + QStringLiteral("Dialogs/") + file;
}

QFont TSecondaryWindow::Face(int pixelHeight, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

void TSecondaryWindow::SetTextColor(QWidget* widget, unsigned color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, ToQColor(color));
    widget->setPalette(p);
}

QLabel* TSecondaryWindow::AddLabel(const char* name, const QRect& geometry, const QString& text,
                                   bool drags, Sizing sizing)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    if (drags)
        m_drag->Bind(label);
    if (sizing == Sizing::Auto)
        m_autoLabels.push_back({label, geometry.size()});
    return label;
}

void TSecondaryWindow::FitLabels()
{
    for (const AutoLabel& a : m_autoLabels)
        a.label->resize(a.designSize.expandedTo(a.label->sizeHint()));
}

QLabel* TSecondaryWindow::AddPicture(const char* name, const QRect& geometry, const QString& file,
                                     bool drags)
{
    auto* picture = new QLabel(this);
    picture->setObjectName(QString::fromLatin1(name));
    // The pictures are drawn at these sizes; a missing file leaves an empty place.
    picture->setPixmap(QPixmap(PicturePath(file)));
    picture->setGeometry(geometry);
    if (drags)
        m_drag->Bind(picture);
    return picture;
}

void TSecondaryWindow::AddCloseButton(const QRect& geometry)
{
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setGeometry(geometry);
    // The cancel button: Escape closes like a click (QDialog's reject).
    btClose->setAutoDefault(false);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TSecondaryWindow::showEvent(QShowEvent* event)
{
    // Sized when shown, not when made: the language is loaded after creation, and measuring
    // the texts loads their fonts, which a window that is never shown need not keep.
    FitLabels();
    if (!m_placed) {
        m_placed = true;
        const QRect area = WorkArea();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

} // namespace nimbrel
