#include "tests/window/window_test_support.h"

#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "window_kit/screen_facts.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "base/clock.h"
#include "base/value_escaping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <fstream>
#include <sstream>

namespace nimbrel::test {

std::string ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(NIMBREL_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double At(int hour, int minute)
{
    return DateTimeFromLocal(2007, 1, 15, hour, minute);
}

void WindowTest::Start(const std::string& settingsLines, const std::vector<CityRecord>& cities)
{
    SetNowForTests(At(10));
    SetWorkAreaForTests(QRect(0, 0, 1024, 744));
    SetCursorPosForTests(QPoint(10, 10));
    SetMessageBoxAnswerForTests([this](const ShownMessage& m) {
        ++m_messageCount;
        m_messages += m.title + QStringLiteral("|") + m.text + QStringLiteral("\n");
        return QMessageBox::Ok;
    });

    std::string ini = "[Settings]\r\nFirstRun=0\r\n" + settingsLines + "\r\n";
    ini += "[CityInfos]\r\nCount=" + std::to_string(cities.size()) + "\r\n";
    for (std::size_t i = 0; i < cities.size(); ++i) {
        const CityRecord& c = cities[i];
        std::ostringstream hourlyNow;
        hourlyNow.precision(15);
        hourlyNow << c.hourlyNow;
        ini += "[CityInfo" + std::to_string(i) + "]\r\nCity=" + c.city +
               "\r\nBoundary=Russia\r\nLink=L" + std::to_string(i) + "\r\nSite=" + c.site +
               "\r\nXML=" + EscapeValue(c.xml) + "\r\nHourlyDay=" + c.hourlyDay +
               "\r\nHourlyFromHour=" + c.hourlyFromHour + "\r\nHourlyNow=" + hourlyNow.str() +
               "\r\n";
    }
    ASSERT_TRUE(m_program.WriteFile(QStringLiteral("data.ini"), ini));
    QDir(Folder()).mkpath(QStringLiteral("Pictures/Stardock Icon/large"));
    QDir(Folder()).mkpath(QStringLiteral("Pictures/Stardock Icon/small"));
    m_program.Start();
}

QString WindowTest::PicturePath(const std::string& size, const std::string& code) const
{
    return Folder() + QStringLiteral("/Pictures/Stardock Icon/") + QString::fromStdString(size) +
           QStringLiteral("/") + QString::fromStdString(code) + QStringLiteral(".png");
}

void WindowTest::WritePicture(const std::string& size, const std::string& code, const QColor& color)
{
    QDir().mkpath(QFileInfo(PicturePath(size, code)).path());
    QImage image(size == "large" ? QSize(64, 40) : QSize(32, 20), QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(PicturePath(size, code), "PNG"));
}

TfmHint* WindowTest::Hint() const
{
    return Windows().fmHint;
}

QColor WindowTest::PictureColor(const QWidget* image)
{
    const auto* label = qobject_cast<const QLabel*>(image);
    if (!label || label->pixmap().isNull())
        return {};
    return label->pixmap().toImage().pixelColor(1, 1);
}

} // namespace nimbrel::test
