#include "forecast_window/forecast_window.h"

#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "window_kit/message_box.h"
#include "window_kit/named_widget.h"
#include "window_kit/screen_facts.h"
#include "base/clock.h"
#include "controls/window_drag.h"
#include "forecast/date_rules.h"
#include "forecast/forecast_readers.h"
#include "forecast_window/window_texts.h"
#include "lang/program_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace nimbrel {

namespace {

constexpr int kDesignClientWidth = 695;
constexpr int kClientHeight = 233;
constexpr int kFrame = 1;
// The warning strip's height, with the one-pixel gap under it.
constexpr int kStripHeight = 18;
constexpr int kDayColumns = 9;
constexpr int kHourRows = 8;
// pnHourlyV keeps the default back colour whatever the look says.
constexpr TColor kHourlyPanelColor = kHintBackColor; // the look's default, not the user's
constexpr TColor kStripeColor = 11660284;

// The window's sizes for 3, 6 and 9 visible columns; the window width counts the frame.
struct ColumnSizes
{
    int days;
    int windowWidth;
    int topWidth;
    int lineWidth;
    int buttonLeft;
    int shadowLeft;
    int cityWidth;
};
constexpr ColumnSizes kColumnSizes[] = {
    {3, 226, 225, 227, 201, 206, 209},
    {6, 442, 441, 443, 417, 422, 425},
    {9, 658, 657, 659, 633, 638, 641},
};
// Any other number of columns keeps the design sizes, which are those of three columns in a
// window of the design width.
constexpr ColumnSizes kDesignSizes = {0, kDesignClientWidth + 2 * kFrame, 225, 227, 201, 206, 209};

QString ColumnPanelName(int n)
{
    return n <= 3 ? QStringLiteral("pn%1").arg(n) : QStringLiteral("Panel%1").arg(n - 3);
}

QString FromModel(const std::string& text)
{
    return QString::fromStdString(text);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& geometry,
                  Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop)
{
    auto* label = MakeNamed<QLabel>(parent, name, geometry);
    label->setAlignment(alignment);
    return label;
}

QLabel* MakeImage(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* image = MakeNamed<QLabel>(parent, name, geometry);
    image->setScaledContents(true);
    return image;
}

QWidget* MakePanel(QWidget* parent, const QString& name, const QRect& geometry)
{
    return MakeNamed<QWidget>(parent, name, geometry);
}

QImage ButtonPicture(const char* file)
{
    return QImage(App().DataPath + QStringLiteral("Buttons/") + QString::fromLatin1(file));
}

// The hourglass from here to the end of the scope, also when an error leaves it.
struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

TfmHint::TfmHint(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmHint"));
    // Never shown (no title bar), but it names the window for other instances.
    setWindowTitle(QStringLiteral("fmHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_drag = new TWindowDrag(this);
    connect(m_drag, &TWindowDrag::Grabbed, this, &TfmHint::LockBtnClick);
    connect(m_drag, &TWindowDrag::Clicked, this, &TfmHint::ControlClicked);

    // Hidden and first of the flat buttons: language files made for this window list its
    // hint first, and keep matching.
    auto* outlookBtn1 = new TOutlookBtn(this);
    outlookBtn1->setObjectName(QStringLiteral("OutlookBtn1"));
    outlookBtn1->setToolTip(QStringLiteral("Lock the tooltip"));
    outlookBtn1->hide();

    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("fmHintClient"));
    Client->setAutoFillBackground(true);
    resize(kDesignSizes.windowWidth, kClientHeight + 2 * kFrame);
    Client->setGeometry(kFrame, kFrame, kDesignClientWidth, kClientHeight);

    CreateDayColumns();
    CreateHourlyPanel();
    CreateHeader();
    CreateNotice();

    btRight = MakeFlatButton(Client, QStringLiteral("btRight"), QStringLiteral(">"),
                             [this] { btRightClick(); });
    btRight->setGeometry(216, 24, 8, 206);
    btRight2 = MakeFlatButton(Client, QStringLiteral("btRight2"), QStringLiteral(">"),
                              [this] { btRightClick(); });
    btRight2->setGeometry(432, 24, 8, 206);
    btLeft = MakeFlatButton(Client, QStringLiteral("btLeft"), QStringLiteral("<"),
                            [this] { btLeftClick(); });
    btLeft->setGeometry(648, 24, 8, 206);

    // Opening the list locks the window.
    class CityList : public QComboBox
    {
    public:
        CityList(QWidget* parent, TfmHint* hint) : QComboBox(parent), m_hint(hint) {}
        void showPopup() override
        {
            m_hint->LockBtnClick();
            QComboBox::showPopup();
        }

    private:
        TfmHint* m_hint;
    };
    cbCity = new CityList(Client, this);
    cbCity->setObjectName(QStringLiteral("cbCity"));
    cbCity->setGeometry(7, 205, 209, 21);
    connect(cbCity, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            cbCityChange(index);
    });

    lbWarning = MakeLabel(Client, QStringLiteral("lbWarning"), QRect(0, 24, 225, kStripHeight - 1),
                          Qt::AlignLeft | Qt::AlignVCenter);
    lbWarning->setAutoFillBackground(true);
    lbWarning->setIndent(5);
    lbWarning->setCursor(Qt::PointingHandCursor);
    lbWarning->hide();
    WatchPresses(lbWarning);

    TimerShow = new QTimer(this);
    TimerShow->setObjectName(QStringLiteral("TimerShow"));
    TimerShow->setInterval(500);
    connect(TimerShow, &QTimer::timeout, this, &TfmHint::TimerShowTimer);
    TimerHide = new QTimer(this);
    TimerHide->setObjectName(QStringLiteral("TimerHide"));
    TimerHide->setInterval(1000);
    connect(TimerHide, &QTimer::timeout, this, &TfmHint::TimerHideTimer);

    WatchPresses(this);
    WatchPresses(Client);
    FormCreate();
}

void TfmHint::CreateHeader()
{
    pnTop = MakePanel(Client, QStringLiteral("pnTop"), QRect(0, 0, 225, 23));
    TopLine = MakeGradientBand(pnTop, QStringLiteral("TopLine"));
    TopLine->setGeometry(-1, -1, 227, 24);
    WatchPresses(TopLine);

    // Language files list the hourly header's hint before the day header's.
    lbDayHTop = MakeLabel(pnTop, QStringLiteral("lbDayHTop"), QRect(5, 4, 196, 18));
    lbDayHTop->setCursor(Qt::PointingHandCursor);
    lbDayHTop->setToolTip(QStringLiteral("Перейти к дням"));
    lbDayTop = MakeLabel(pnTop, QStringLiteral("lbDayTop"), QRect(5, 4, 196, 18),
                         Qt::AlignLeft | Qt::AlignTop);
    lbDayTop->setCursor(Qt::PointingHandCursor);
    lbDayTop->setToolTip(QStringLiteral("К прогнозу почасово"));
    for (QLabel* header : {lbDayTop, lbDayHTop})
        header->installEventFilter(this);

    // The shadow lies under the close button; both show while the window is locked.
    Shadow = MakeImage(pnTop, QStringLiteral("Shadow"), QRect(206, 9, 17, 12));
    Shadow->setScaledContents(false);
    Shadow->setPixmap(QPixmap::fromImage(ButtonPicture("shadow.png")));
    Shadow->installEventFilter(this);
    CloseBtn =
        MakeFlatButton(pnTop, QStringLiteral("CloseBtn"), QString(), [this] { CloseBtnClick(); });
    CloseBtn->setGeometry(201, 2, 22, 19);
    SetFlatButtonPicture(CloseBtn, ButtonPicture("close.png"));
    LockBtn =
        MakeFlatButton(pnTop, QStringLiteral("LockBtn"), QString(), [this] { LockBtnClick(); });
    LockBtn->setGeometry(178, 2, 22, 19);
    SetFlatButtonPicture(LockBtn, ButtonPicture("lock.png"));
}

void TfmHint::CreateDayColumns()
{
    for (int n = 1; n <= kDayColumns; ++n) {
        QWidget* column =
            MakePanel(Client, ColumnPanelName(n), QRect(8 + 72 * (n - 1), 24, 65, 177));
        const QString N = QString::number(n);
        MakeLabel(column, QStringLiteral("lbDay") + N, QRect(0, 4, 64, 16));
        MakeImage(column, QStringLiteral("im") + N, QRect(0, 20, 64, 40));
        MakeImage(column, QStringLiteral("im") + N + QStringLiteral("n"), QRect(0, 68, 64, 40));
        MakeLabel(column, QStringLiteral("lbT") + N, QRect(0, 116, 64, 16));
        MakeLabel(column, QStringLiteral("lbW") + N, QRect(0, 132, 64, 16));
        MakeLabel(column, QStringLiteral("lbP") + N, QRect(0, 148, 64, 16));
        MakeLabel(column, QStringLiteral("lbPA") + N, QRect(0, 164, 64, 16));
        WatchPresses(column);
        for (QWidget* child : column->findChildren<QWidget*>())
            WatchPresses(child);
    }
}

void TfmHint::CreateHourlyPanel()
{
    pnHourlyV = MakePanel(Client, QStringLiteral("pnHourlyV"), QRect(0, 24, 224, 177));
    pnHourlyV->setAutoFillBackground(true);
    QPalette palette = pnHourlyV->palette();
    palette.setColor(QPalette::Window, ToQColor(kHourlyPanelColor));
    pnHourlyV->setPalette(palette);
    // Behind every second row (2, 4, 6, 8), one pixel above and below it.
    for (int i = 1; i <= 4; ++i) {
        TGradientBand* stripe =
            MakeStripe(pnHourlyV, QStringLiteral("ManyShape%1").arg(i), ToQColor(kStripeColor));
        stripe->setGeometry(0, 2 + 22 * (2 * i - 1), 224, 22);
    }
    const Qt::Alignment middle = Qt::AlignHCenter | Qt::AlignVCenter;
    for (int n = 1; n <= kHourRows; ++n) {
        const QString N = QString::number(n);
        const int y = 3 + 22 * (n - 1);
        QLabel* hour = MakeLabel(pnHourlyV, QStringLiteral("lbH") + N, QRect(4, y, 18, 20),
                                 Qt::AlignRight | Qt::AlignVCenter);
        hour->setCursor(Qt::PointingHandCursor);
        MakeImage(pnHourlyV, QStringLiteral("imH") + N, QRect(28, y, 32, 20));
        MakeLabel(pnHourlyV, QStringLiteral("lbH") + N + QStringLiteral("t"), QRect(60, y, 48, 20),
                  middle);
        MakeLabel(pnHourlyV, QStringLiteral("lbH") + N + QStringLiteral("w"), QRect(108, y, 68, 20),
                  middle);
        MakeLabel(pnHourlyV, QStringLiteral("lbH") + N + QStringLiteral("p"), QRect(176, y, 44, 20),
                  middle);
    }
    WatchPresses(pnHourlyV);
    for (QWidget* child : pnHourlyV->findChildren<QWidget*>())
        WatchPresses(child);
}

void TfmHint::CreateNotice()
{
    // Across the first three columns, which every width of the window shows.
    lbNoCity = MakeLabel(Client, QStringLiteral("lbNoCity"), QRect(8, 74, 209, 40),
                         Qt::AlignHCenter | Qt::AlignBottom);
    lbNoCity->setWordWrap(true);
    lbAddCity = MakeLabel(Client, QStringLiteral("lbAddCity"), QRect(8, 118, 209, 18));
    lbAddCity->setCursor(Qt::PointingHandCursor);
    QFont link = lbAddCity->font();
    link.setUnderline(true);
    lbAddCity->setFont(link);
    QPalette palette = lbAddCity->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 204));
    lbAddCity->setPalette(palette);
    WatchPresses(lbNoCity);
    WatchPresses(lbAddCity);
    lbNoCity->hide();
    lbAddCity->hide();
}

void TfmHint::SetAwaitedPlace(const QString& place)
{
    m_awaitedPlace = place;
    ShowNotice();
}

void TfmHint::ShowNotice()
{
    const auto withName = [](const std::string& text, const QString& name) {
        return FromModel(text).replace(QStringLiteral("%s"), name);
    };
    const TCityInfo* city = SelectedCity();
    QString text;
    if (!city && !m_awaitedPlace.isEmpty())
        text = withName(Lang("sTLookingForCity", "Ищем город %s по часовому поясу компьютера…"),
                        m_awaitedPlace);
    else if (!city)
        text = FromModel(Lang("sTNoCity", "Город для прогноза не выбран."));
    else if (!HoldsForecast(*city))
        text = withName(Lang("sTWaitingForecast", "Ждём прогноз для города %s…"),
                        QString::fromLocal8Bit(city->City.c_str()));
    lbNoCity->setText(text);
    lbNoCity->setVisible(!text.isEmpty());
    lbNoCity->raise();
    lbAddCity->setText(FromModel(Lang("sTAddCity", "Добавить город…")));
    lbAddCity->setVisible(!city && m_awaitedPlace.isEmpty());
    lbAddCity->raise();
}

void TfmHint::FormCreate()
{
    LockBtn->move(CloseBtn->x(), LockBtn->y());
    ApplyColumns(App().Values.ShowDays);
    lbDayHTop->hide();
    pnHourlyV->hide();
    for (int i = 1; i <= 4; ++i)
        Control(QStringLiteral("ManyShape%1").arg(i))->hide();
    CloseBtn->hide();
    Shadow->hide();
}

QLabel* TfmHint::Label(const QString& name) const
{
    return Control<QLabel>(name);
}

TCityInfo* TfmHint::SelectedCity() const
{
    const int index = cbCity->currentIndex();
    if (index < 0)
        return nullptr;
    // Items carry the record's serial: a deleted record is never dereferenced.
    return App().CityInfos.FindBySerial(cbCity->itemData(index).toULongLong());
}

void TfmHint::ApplyPicture(QLabel* image, const TPictureOrder& order,
                           const std::optional<std::string>& hint)
{
    if (order.Kind == TPictureOrder::TKind::Clear) {
        image->clear();
        image->setToolTip(QString());
        return;
    }
    const std::string relative = PictureRelativePath(order);
    if (!relative.empty()) {
        const AppState& app = App();
        const QString path =
            app.PicturePackPath(QString::fromLocal8Bit(app.Values.PicturePack.c_str())) +
            QStringLiteral("/") + QString::fromStdString(relative);
        // On a screen of more than one device pixel a point, a pack's "NN@2x.png" beside the
        // picture is drawn for it; the pixmap's ratio keeps the layout size of the plain one.
        QPixmap picture;
        if (image->devicePixelRatioF() > 1.0) {
            const QString sharp = path.chopped(4) + QStringLiteral("@2x.png"); // before ".png"
            if (QFileInfo::exists(sharp) && picture.load(sharp))
                picture.setDevicePixelRatio(2.0);
        }
        // A pack that lacks the picture leaves the one shown before.
        if (!picture.isNull() || (QFileInfo::exists(path) && picture.load(path)))
            image->setPixmap(picture);
    }
    if (hint)
        image->setToolTip(FromModel(*hint));
}

void TfmHint::ShowDaily(TCityInfo& city, const std::string& document)
{
    const TDateNames locale = UserLocaleDateNames();
    const std::optional<TDailyReading> reading =
        ReadDaily(document, city, TReadContext{CurrentLang(), locale, Now()});
    if (!reading)
        return;
    if (!reading->Ok()) {
        const QString caption = FromModel(Texts().sTError);
        const QString text = reading->Failure == TReadFailure::DateUnreadable
                                 ? FromModel(Texts().sEFailedTimeZoneInfo) + QStringLiteral("\n")
                                 : caption + QStringLiteral("\n") + FromModel(reading->Message);
        ShowMessage(QMessageBox::Critical, caption, text);
        ClearDays();
        return;
    }
    const TDailyForecast& forecast = reading->Forecast;
    SetHeader(lbDayTop, FromModel(forecast.Header));
    for (int n = 1; n <= kDayColumns; ++n) {
        const TDayForecast& day = forecast.Days[std::size_t(n - 1)];
        const QString N = QString::number(n);
        Label(QStringLiteral("lbDay") + N)->setText(FromModel(day.Caption));
        ApplyPicture(Label(QStringLiteral("im") + N), day.DayPicture, day.DayHint);
        ApplyPicture(Label(QStringLiteral("im") + N + QStringLiteral("n")), day.NightPicture,
                     day.NightHint);
        Label(QStringLiteral("lbT") + N)->setText(FromModel(day.TempText));
        Label(QStringLiteral("lbW") + N)->setText(FromModel(day.WindText));
        Label(QStringLiteral("lbP") + N)->setText(FromModel(day.PrecipText));
        Label(QStringLiteral("lbPA") + N)->setText(FromModel(day.ExtraText));
    }
    ShowNotice();
}

bool TfmHint::HoldsForecast(const TCityInfo& city)
{
    return city.XML.find_first_not_of(" \r\n") != std::string::npos;
}

bool TfmHint::TakeTemperature(TCityInfo& city, const std::string& document)
{
    const auto temperature = ReadTemperature(document, city);
    if (!temperature)
        return false;
    if (*temperature)
        App().CurrentTemp = FromModel(**temperature);
    return true;
}

void TfmHint::ShowCurrentTemperature(TCityInfo& city, const std::string& document)
{
    if (TakeTemperature(city, document))
        emit CurrentTempChanged();
}

void TfmHint::ShowHourly(TCityInfo& city, const std::string& document)
{
    const TDateNames locale = UserLocaleDateNames();
    const std::optional<THourlyReading> reading =
        ReadHourly(document, city, TReadContext{CurrentLang(), locale, Now()});
    if (!reading)
        return;
    // The reader stopped at an error: what it produced is shown, the rest stays as it was.
    const THourlyForecast& forecast = reading->Forecast;
    if (forecast.Header)
        SetHeader(lbDayHTop, FromModel(*forecast.Header));
    for (int n = 1; n <= kHourRows; ++n) {
        const THourForecast& row = forecast.Hours[std::size_t(n - 1)];
        const QString name = QStringLiteral("lbH") + QString::number(n);
        QLabel* hour = Label(name);
        if (row.HourText)
            hour->setText(FromModel(*row.HourText));
        if (row.HourHint)
            hour->setToolTip(FromModel(*row.HourHint));
        QLabel* image = Label(QStringLiteral("imH") + QString::number(n));
        if (row.Picture)
            ApplyPicture(image, *row.Picture, row.PictureHint);
        else if (row.PictureHint)
            image->setToolTip(FromModel(*row.PictureHint));
        if (row.TempText)
            Label(name + QStringLiteral("t"))->setText(FromModel(*row.TempText));
        if (row.WindText)
            Label(name + QStringLiteral("w"))->setText(FromModel(*row.WindText));
        if (row.PrecipText)
            Label(name + QStringLiteral("p"))->setText(FromModel(*row.PrecipText));
    }
    if (reading->Error)
        ShowMessage(QMessageBox::Critical, App().AppTitle, FromModel(*reading->Error));
}

void TfmHint::SetHeader(QLabel* header, const QString& text)
{
    header->setText(text);
    // The day view's header grows with its text; the hourly one keeps its size, and a date
    // too long for it (long day and month names) takes a smaller size of the header's font
    // instead of being cut at both ends.
    if (header == lbDayTop) {
        header->resize(header->sizeHint().width(), header->height());
        return;
    }
    QFont font = App().HintFont;
    font.setBold(true);
    const bool points = font.pointSizeF() > 0;
    for (int size = points ? font.pointSize() : font.pixelSize();
         size > 6 && QFontMetrics(font).horizontalAdvance(text) > header->contentsRect().width();) {
        --size;
        if (points)
            font.setPointSize(size);
        else
            font.setPixelSize(size);
    }
    header->setFont(font);
}

void TfmHint::ClearDays()
{
    const TDateNames names = WindowDateNames();
    const double now = Now();
    SetHeader(lbDayTop, FromModel(Texts().sTOn) + QStringLiteral(" ") +
                            FromModel(FormatForecastDate("h:nn, DDDD, dd MMMM", now, names)));
    for (int n = 1; n <= kDayColumns; ++n) {
        const QString N = QString::number(n);
        Label(QStringLiteral("lbDay") + N)
            ->setText(FromModel(FormatForecastDate("DDD dd MMM", now + (n - 1), names)));
        for (const QString& image : {QStringLiteral("im") + N, QStringLiteral("im") + N + "n"})
            ApplyPicture(Label(image), TPictureOrder::MakeClear(), std::nullopt);
        for (const char* text : {"lbT", "lbW", "lbP", "lbPA"})
            Label(QString::fromLatin1(text) + N)->clear();
    }
}

void TfmHint::ClearHours()
{
    const TDateNames names = WindowDateNames();
    const double now = Now();
    SetHeader(lbDayHTop, FromModel(Texts().sTOn) + QStringLiteral(" ") +
                             FromModel(FormatForecastDate("h:nn, DDDD, dd MMMM", now, names)));
    const int hourNow = HourOf(now);
    for (int n = 1; n <= kHourRows; ++n) {
        const QString name = QStringLiteral("lbH") + QString::number(n);
        Label(name)->setText(QString::number((hourNow + n - 1) % 24));
        ApplyPicture(Label(QStringLiteral("imH") + QString::number(n)), TPictureOrder::MakeClear(),
                     std::nullopt);
        for (const char* part : {"t", "w", "p"})
            Label(name + QString::fromLatin1(part))->setText(QStringLiteral("-"));
    }
}

void TfmHint::FillCityCombo()
{
    m_filling = true;
    cbCity->clear();
    for (const auto& city : App().CityInfos) {
        const QString text =
            QString::fromLocal8Bit(city->Site + ". " + city->City + " - " + city->Boundary);
        cbCity->addItem(text, QVariant::fromValue<qulonglong>(city->Serial));
    }
    m_filling = false;
    const int last = App().Values.LastCity;
    if (last < 0 || last >= cbCity->count()) {
        cbCity->setCurrentIndex(-1);
        ClearDays();
        emit ChosenCityChanged();
    } else {
        m_filling = true;
        cbCity->setCurrentIndex(last);
        m_filling = false;
        cbCityChange(last);
    }
    ShowNotice();
    SaveProgramSettings();
}

void TfmHint::ShowChosenCity()
{
    cbCityChange(cbCity->currentIndex());
}

void TfmHint::cbCityChange(int index)
{
    App().Values.LastCity = index;
    SaveProgramSettings();
    if (TCityInfo* city = SelectedCity())
        ShowCachedForecast(*city);
    ShowNotice();
    emit ChosenCityChanged();
}

void TfmHint::ShowCachedForecast(TCityInfo& city)
{
    BusyCursor busy;
    if (HoldsForecast(city)) {
        ShowCurrentTemperature(city, city.XML);
        ShowDaily(city, city.XML);
        if (city.HourlyNow != 0)
            ShowHourly(city, city.HourlyRaw);
        else
            ClearHours();
    } else {
        ClearDays();
    }
}

void TfmHint::ApplyLook()
{
    const AppState& app = App();
    const QColor text = ToQColor(app.Values.HintTextColor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(app.Values.HintBackColor));
    palette.setColor(QPalette::WindowText, text);
    setPalette(palette);
    setFont(app.HintFont);
    SetBandColors(TopLine, ToQColor(app.Values.HintTopColor1), ToQColor(app.Values.HintTopColor2));

    QFont bold = app.HintFont;
    bold.setBold(true);
    QList<QLabel*> boldLabels = {lbDayTop, lbDayHTop};
    for (int n = 1; n <= kDayColumns; ++n) {
        const QString N = QString::number(n);
        for (const QString& name :
             {QStringLiteral("lbH") + N, QStringLiteral("lbT") + N, QStringLiteral("lbDay") + N,
              QStringLiteral("lbH") + N + "t", QStringLiteral("lbH") + N + "p"})
            if (QLabel* label = Label(name))
                boldLabels.append(label);
    }
    for (QLabel* label : boldLabels)
        label->setFont(bold);
    SetHeader(lbDayTop, lbDayTop->text());
    SetHeader(lbDayHTop, lbDayHTop->text());
}

bool TfmHint::Locked() const
{
    return !CloseBtn->isHidden();
}

void TfmHint::LockBtnClick()
{
    LockBtn->hide();
    Shadow->show();
    CloseBtn->show();
    TimerHide->stop();
}

void TfmHint::CloseBtnClick()
{
    CloseBtn->hide();
    Shadow->hide();
    LockBtn->show();
    TimerHide->start();
}

void TfmHint::MoveToAnchor()
{
    const QRect area = WorkArea();
    move(area.right() + 1 - width() - 2, area.bottom() + 1 - height() - 2);
}

void TfmHint::WmUser()
{
    if (isVisible())
        return;
    MoveToAnchor();
    LockBtnClick();
    TimerShow->stop();
    TimerHide->stop();
    show();
    LockBtnClick();
}

void TfmHint::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CloseBtnClick();
    raise();
}

void TfmHint::TimerShowTimer()
{
    MoveToAnchor();
    TimerShow->stop();
    show();
}

void TfmHint::TimerHideTimer()
{
    const QRect r = frameGeometry();
    const QPoint p = CursorPos();
    // Edges count as inside.
    if (p.x() >= r.left() && p.x() <= r.right() + 1 && p.y() >= r.top() && p.y() <= r.bottom() + 1)
        return;
    if (App().OverTrayIcon || Locked())
        return;
    TimerHide->stop();
    hide();
}

void TfmHint::ApplyColumns(int days)
{
    const ColumnSizes* sizes = &kDesignSizes;
    for (const ColumnSizes& s : kColumnSizes)
        if (s.days == days)
            sizes = &s;
    resize(sizes->windowWidth, height());
    Client->resize(sizes->windowWidth - 2 * kFrame, Client->height());
    pnTop->resize(sizes->topWidth, pnTop->height());
    TopLine->resize(sizes->lineWidth, TopLine->height());
    CloseBtn->move(sizes->buttonLeft, CloseBtn->y());
    LockBtn->move(sizes->buttonLeft, LockBtn->y());
    Shadow->move(sizes->shadowLeft, Shadow->y());
    cbCity->resize(sizes->cityWidth, cbCity->height());
    ElideWarningText();
    const bool design = sizes == &kDesignSizes;
    btRight->setVisible(design || days == 3);
    btRight2->setVisible(design || days == 6);
    btLeft->setVisible(design || days == 9);
}

void TfmHint::ShowLockedAgain()
{
    show();
    LockBtnClick();
}

void TfmHint::btRightClick()
{
    hide();
    Settings& s = App().Values;
    if (s.ShowDays == 6) {
        ApplyColumns(9);
        MoveToAnchor();
        s.ShowDays = 9;
    } else if (s.ShowDays == 3) {
        ApplyColumns(6);
        MoveToAnchor();
        s.ShowDays = 6;
    }
    ShowLockedAgain();
}

void TfmHint::btLeftClick()
{
    hide();
    ToThreeColumns();
    ShowLockedAgain();
}

void TfmHint::ToThreeColumns()
{
    Settings& s = App().Values;
    // With three columns already only the paging buttons need putting right.
    if (s.ShowDays == 3) {
        ApplyColumns(3);
        return;
    }
    ApplyColumns(3);
    MoveToAnchor();
    s.ShowDays = 3;
}

bool TfmHint::HourlyViewShown() const
{
    return !pnHourlyV->isHidden();
}

void TfmHint::lbDayClick()
{
    LockBtnClick();
    TCityInfo* city = SelectedCity();
    if (!city)
        return;
    if (city->HourlyNow == 0)
        emit HourlyWanted(*city, QStringLiteral("0"), QString::number((HourOf(Now()) + 1) % 24));
    lbDayTop->hide();
    ToThreeColumns();
    btRight->hide();
    pnHourlyV->raise();
    pnHourlyV->show();
    lbDayHTop->show();
}

void TfmHint::lbDayHTopClick()
{
    LockBtnClick();
    pnHourlyV->hide();
    lbDayHTop->hide();
    lbDayTop->show();
    btRight->show();
}

void TfmHint::lbH1Click(QLabel* hourLabel)
{
    LockBtnClick();
    if (!SelectedCity())
        return;
    const QString text = hourLabel->text().trimmed();
    if (text.isEmpty())
        return;
    bool isNumber = false;
    const int hourShown = text.toInt(&isNumber);
    if (!isNumber) {
        ShowMessage(QMessageBox::Critical, App().AppTitle,
                    QStringLiteral("\"%1\" is not a valid integer value").arg(text));
        return;
    }
    // The choice is modal: its answer comes back while the signal is still being sent.
    m_pickRow = hourLabel->objectName().mid(3, 1).toInt();
    emit HourChoiceWanted(hourShown,
                          QRect(hourLabel->mapToGlobal(QPoint(0, 0)), hourLabel->size()));
    m_pickRow = 0;
}

void TfmHint::RequestHoursFrom(int day, int hour)
{
    if (m_pickRow == 0)
        return;
    QCoreApplication::processEvents();
    // The city may have gone while the choice was open.
    TCityInfo* city = SelectedCity();
    if (!city)
        return;
    // The service gives 66 hours from now on; the clicked row is where the chosen hour goes.
    const int b = std::clamp(day * 24 + hour - (m_pickRow - 2), 0, 65);
    emit HourlyWanted(*city, QString::number(b / 24), QString::number(b % 24));
}

void TfmHint::WatchPresses(QWidget* widget)
{
    widget->setProperty("nimbrelPressLocks", true);
    // This window's filter first, then the drag's, which sees the events before it.
    widget->installEventFilter(this);
    m_drag->Bind(widget);
}

bool TfmHint::IsHourLabel(const QWidget* widget)
{
    const QString name = widget->objectName();
    return qobject_cast<const QLabel*>(widget) && name.size() == 4 &&
           name.startsWith(QStringLiteral("lbH"));
}

void TfmHint::ControlClicked(QWidget* control)
{
    if (control == lbAddCity)
        emit AddCityWanted();
    else if (IsHourLabel(control))
        lbH1Click(static_cast<QLabel*>(control));
    else if (control == lbWarning)
        emit WarningDetailsWanted();
}

void TfmHint::ShowWarnings(const std::vector<Warning>& warnings)
{
    const int shift = warnings.empty() ? 0 : kStripHeight;
    if (!warnings.empty()) {
        const Warning& worst = warnings.front();
        m_warningText = QString::fromStdString(worst.Headline);
        if (warnings.size() > 1)
            m_warningText += QStringLiteral("  (+%1)").arg(warnings.size() - 1);
        const std::uint32_t rgb = WarningRgb(worst.Level);
        QPalette palette = lbWarning->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(rgb));
        palette.setColor(QPalette::WindowText, worst.Level >= 4 ? Qt::white : Qt::black);
        lbWarning->setPalette(palette);
        QFont bold = font();
        bold.setBold(true);
        lbWarning->setFont(bold);
        lbWarning->setToolTip(m_warningText);
        ElideWarningText();
    }
    if (shift != m_stripShift) {
        // Everything under the header moves down by the strip and the window grows by it,
        // keeping its bottom edge where it was (the anchor is the bottom of the screen).
        const int delta = shift - m_stripShift;
        for (QWidget* child : Client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child != pnTop && child != lbWarning)
                child->move(child->x(), child->y() + delta);
        const int bottom = y() + height();
        Client->resize(Client->width(), Client->height() + delta);
        resize(width(), height() + delta);
        if (isVisible())
            move(x(), bottom - height());
        m_stripShift = shift;
    }
    lbWarning->setVisible(shift != 0);
}

void TfmHint::ElideWarningText()
{
    lbWarning->resize(pnTop->width(), lbWarning->height());
    const int room = lbWarning->width() - 2 * lbWarning->indent();
    lbWarning->setText(lbWarning->fontMetrics().elidedText(m_warningText, Qt::ElideRight, room));
}

void TfmHint::SetUnderline(QLabel* label, bool on)
{
    QFont font = label->font();
    font.setUnderline(on);
    label->setFont(font);
}

bool TfmHint::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QWidget::eventFilter(watched, event);
    const bool header = widget == lbDayTop || widget == lbDayHTop;
    const bool hourLabel = IsHourLabel(widget);
    // Left presses on these are the drag's: it locks the window and reports clicks.
    const bool dragged = widget->property("nimbrelPressLocks").toBool();

    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
        if (header || hourLabel)
            SetUnderline(static_cast<QLabel*>(widget), event->type() == QEvent::Enter);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (dragged && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            LockBtnClick();
            return true;
        }
        // The header labels and the shadow take their presses: they move nothing.
        if (header || widget == Shadow)
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (header) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                widget->rect().contains(mouse->position().toPoint())) {
                if (widget == lbDayTop)
                    lbDayClick();
                else
                    lbDayHTopClick();
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfmHint::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_popupMenu)
        m_popupMenu->popup(event->globalPos());
}

void TfmHint::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1)
        emit HelpWanted(QStringLiteral("Forecast"));
    else
        QWidget::keyPressEvent(event);
}

void TfmHint::paintEvent(QPaintEvent*)
{
    // A one-pixel flat frame; the client area paints itself inside it.
    QPainter p(this);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace nimbrel
