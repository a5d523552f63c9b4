#include "window_kit/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace nimbrel {

void InstallFontSubstitutes()
{
    const QStringList sans = {QStringLiteral("Tahoma"), QStringLiteral("Verdana"),
                              QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                              QStringLiteral("Noto Sans")};
    // Small Fonts is a tiny bitmap face made for 6-7 pixel text; a condensed face keeps
    // "-20" inside a 16-pixel icon.
    const QStringList small = {QStringLiteral("DejaVu Sans Condensed"),
                               QStringLiteral("Liberation Sans Narrow"),
                               QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Small Fonts"), small);
    // Tahoma is narrow: the forecast window's 64-pixel columns fit with Arial's widths,
    // not with Verdana's or DejaVu Sans's.
    const QStringList narrow = {
        QStringLiteral("Liberation Sans"),       QStringLiteral("Arimo"),
        QStringLiteral("Nimbus Sans"),           QStringLiteral("Arial"),
        QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), narrow);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
}

QFont FontFromSpec(const FontSpec& spec)
{
    QFont font(QString::fromLocal8Bit(spec.Name.c_str()));
    if (spec.Size > 0)
        font.setPointSize(spec.Size);
    else if (spec.Height < 0)
        font.setPixelSize(-spec.Height);
    font.setBold(spec.Style & fsBold);
    font.setItalic(spec.Style & fsItalic);
    font.setUnderline(spec.Style & fsUnderline);
    font.setStrikeOut(spec.Style & fsStrikeOut);
    return font;
}

void UpdateSpecFromFont(const QFont& font, FontSpec& spec, bool keepStyle)
{
    spec.Name = font.family().toLocal8Bit().toStdString();
    if (font.pointSize() > 0) {
        spec.Size = font.pointSize();
        // Keep the stored height consistent with the size at 96 dpi, as written by others.
        spec.Height = -((spec.Size * 96 + 36) / 72);
    }
    if (!keepStyle)
        return;
    unsigned style = 0;
    if (font.bold())
        style |= fsBold;
    if (font.italic())
        style |= fsItalic;
    if (font.underline())
        style |= fsUnderline;
    if (font.strikeOut())
        style |= fsStrikeOut;
    spec.Style = style;
}

QColor ToQColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor FromQColor(const QColor& c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

} // namespace nimbrel
