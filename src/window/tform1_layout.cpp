// TForm1's controls, layouts and displays.
#include "window/tform1.h"

#include "controller/product.h"
#include "window/control_layout.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>

namespace kelvora {

// The caption as it changes: "kelvora.window.debug=true".
Q_LOGGING_CATEGORY(WindowLog, "kelvora.window", QtInfoMsg)

namespace {

// Stand-ins for the window's classic faces, in order of likeness.
QFont SansFont(int pixelSize, bool bold = false) {
    QFont font;
    // Qt takes the first family that is installed; the style hint guides its choice when none is.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points, since the controls sit at fixed pixel positions and the text must
    // fit them whatever the screen's resolution.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont SerifFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman"),
                      QStringLiteral("DejaVu Serif")});
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixelSize);
    return font;
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    // Changes one role in a copy of the widget's palette, so its other colours stay as they are.
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// A label that grows with its text, as the displays do; its height stays.
void FitWidthToText(QLabel* label) {
    // The left edge stays too, so the label grows or shrinks at its right.
    label->resize(label->sizeHint().width(), label->height());
}

const QColor Green(0x00, 0x80, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
// A display that shows the last reading of a module that has gone.
const QColor Stale(0xA0, 0xA0, 0xA0);
// A display whose channel is in alarm: white on a deep red (contrast 7.3:1),
// a reversed box that stands out from the green digits and the red set
// point without telling the colours apart; the caption names the alarm.
const QColor AlarmFill(0xB0, 0x00, 0x20);
const QColor AlarmText(0xFF, 0xFF, 0xFF);
// The set-point field while it shows a running program's set point: a mid
// grey (4.9:1 on white), so the value reads as the program's, not the
// operator's red.
const QColor ProgramSetPointText(0x70, 0x70, 0x70);

} // namespace

// The flags give a title bar with a system menu and a close button, but none to minimise or
// maximise. The controls must exist before SetClientWidth, which looks them up by name. The width
// set here is the design's; FormCreate narrows it to one channel.
TForm1::TForm1(ModuleRun& run, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Timer2(run.PollTimer()), m_run(run), m_subscription(run, *this), m_boxes(boxes),
      m_caption(ApplicationTitle) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(ApplicationTitle));
    setFont(SansFont(11));
    setAutoFillBackground(true);
    QPalette face = palette();
    // The window's background takes the colour of button faces.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    BuildControls();
    BuildContextMenu();
    SetClientWidth(DesignClientWidth);
    ReadDecimalSymbol();
    // The boxes that hold the run are the window's to show and close.
    m_run.ExpectAcknowledgements(true);
}

TForm1::~TForm1() {
    // Takes back what the constructor announced, as this window can no longer show or close a box
    // for the run.
    m_run.ExpectAcknowledgements(false);
}

void TForm1::BuildControls() {
    auto label = [this](const char* name, const char* text) {
        auto* created = new QLabel(QString::fromUtf8(text), this);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    Label2 = label("Label2", "Temperature");
    Label2->setFont(SansFont(11, true));
    Label1 = label("Label1", "+++.+ ");
    Label1->setFont(SansFont(32));
    SetTextColour(Label1, QPalette::WindowText, Green);
    Label5 = label("Label5", "Temperature 2");
    Label5->setFont(SansFont(11, true));
    Label5->hide();
    Label6 = label("Label6", "+++.+");
    Label6->setFont(SansFont(32));
    SetTextColour(Label6, QPalette::WindowText, Green);
    Label6->hide();
    Label3 = label("Label3", "Set Point (Deg C)");
    Label3->setFont(SansFont(11, true));
    Label4 = label("Label4", "About");
    Label4->setFont(SerifFont(9));
    Label7 = label("Label7", "Upgrade");
    Label7->setFont(SerifFont(9));
    for (QLabel* link : {Label4, Label7}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    // Its font before its text: a field made with its text lays it out at
    // once in the window's font, whose faces nothing else in the first frame
    // shows.
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(SansFont(32));
    Edit1->setText(QStringLiteral("20.0"));
    SetTextColour(Edit1, QPalette::Text, Red);
    Edit1->installEventFilter(this);
    // The operator's own typing makes the field theirs again.
    connect(Edit1, &QLineEdit::textEdited, this, [this] {
        m_fieldEdited = true;
        ShowFieldAsProgram(false);
    });

    Button1 = new QPushButton(QStringLiteral("Set"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter is handled once, by the key handler; the button must not click on it too.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    Button1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    setTabOrder(Edit1, Button1);
    for (QWidget* passive : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                             static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4),
                             static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label6),
                             static_cast<QWidget*>(Label7)})
        passive->setFocusPolicy(Qt::NoFocus);
    Edit1->setFocus();

    for (const ControlPlacement& placement : ControlPlacements) {
        auto* control = findChild<QWidget*>(QString::fromLatin1(placement.Name));
        control->setGeometry(placement.Left, placement.Top, placement.Width, placement.Height);
    }
}

// Fixes the window's size, so the user cannot resize it, and moves the controls anchored right;
// their sizes stay. Edit1, designed at 248, goes to 317 - (413 - 248) = 152 with one channel and
// to 420 - 165 = 255 with two.
void TForm1::SetClientWidth(int width) {
    setFixedSize(width, ClientHeight);
    for (const ControlPlacement& placement : ControlPlacements) {
        if (!placement.AnchoredRight)
            continue;
        auto* control = findChild<QWidget*>(QString::fromLatin1(placement.Name));
        control->move(LeftAt(placement, width), placement.Top);
    }
}

void TForm1::CentreOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    // The screen's own origin is added because a second screen need not start at 0. On a 1920 x
    // 1080 screen at 0, 0 a window of 317 x 94 goes to 801, 493.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TForm1::ReadDecimalSymbol() {
    const QString point = QLocale().decimalPoint();
    // One character, though it may take several bytes in UTF-8. FirstSetPoint and Button1Click
    // pass it on with the typed text.
    m_decimalSymbol = point.isEmpty() ? std::string(".") : point.left(1).toStdString();
}

void TForm1::changeEvent(QEvent* event) {
    // A Set after the change is then read with the new symbol.
    if (event->type() == QEvent::LocaleChange)
        ReadDecimalSymbol();
    QWidget::changeEvent(event);
}

// Sees the events of Edit1, Button1 and the two links before they do; returning true keeps an
// event from its widget.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Button1)) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key, Key_Enter the one on the keypad.
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            char key = 13;
            Edit1KeyPress(key);
            // Edit1KeyPress sets 13 to 0 even while the button is disabled, so Enter is swallowed
            // then too, without a Set.
            return key == 0;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && watched == Label4) {
            Label4Click();
            return true;
        }
        // Label7Click disables the link while it opens the address; a release in that time opens
        // nothing more.
        if (mouse->button() == Qt::LeftButton && watched == Label7 && Label7->isEnabled()) {
            Label7Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ShowDisplayText(QLabel* display, const std::string& text) {
    display->setText(QString::fromStdString(text));
    FitWidthToText(display);
}

void TForm1::SetDisplaysLive(bool live) {
    m_displaysLive = live;
    ShowDisplayLooks();
}

void TForm1::ShowDisplayLooks() {
    const std::pair<QLabel*, int> displays[] = {{Label1, 1}, {Label6, 2}};
    for (const auto& [display, channel] : displays) {
        const std::vector<const ActiveAlarm*> alarms = AlarmsOf(channel);
        const bool alarm = !alarms.empty();
        // Only the roles set here are the display's own, the rest is the
        // window's: a display whose alarm has cleared is the one it was before.
        QPalette look;
        look.setColor(QPalette::WindowText, alarm ? AlarmText : (m_displaysLive ? Green : Stale));
        if (alarm)
            look.setColor(QPalette::Window, AlarmFill);
        display->setPalette(look);
        display->setAutoFillBackground(alarm);

        QStringList tip;
        for (const ActiveAlarm* active : alarms)
            tip << QString::fromStdString(active->Text);
        if (!m_displaysLive)
            tip << QStringLiteral("The last reading before the module was disconnected");
        if (!m_menuHint.isEmpty())
            tip << m_menuHint;
        display->setToolTip(tip.join(QLatin1Char('\n')));
    }
}

// Showing and widening belong together: at 317 px Edit1 starts at 152, on top of Label6 (128 to
// 213), while at 420 px it starts at 255. Calling this again in the two-channel layout changes
// nothing.
void TForm1::SwitchToTwoChannelLayout() {
    Label5->show();
    Label6->show();
    Label2->setText(QStringLiteral("Temperature 1"));
    // The longer heading may not fit the 72 px it was placed with.
    FitWidthToText(Label2);
    // The window widens to the right; it is not centred again.
    SetClientWidth(TwoChannelClientWidth);
}

// Label6 tells which layout is in use. isHidden asks about the label's own state, so the answer is
// right even while the whole window is not on screen.
void TForm1::SwitchToOneChannelLayout() {
    // A module that came back with one channel where it had two.
    if (Label6->isHidden())
        return;
    Label5->hide();
    Label6->hide();
    Label2->setText(QStringLiteral("Temperature"));
    // Relies on Label2 being the first entry of the table.
    const ControlPlacement& heading = ControlPlacements[0]; // Label2
    // Undoes the widening by FitWidthToText, back to 72 x 13.
    Label2->resize(heading.Width, heading.Height);
    SetClientWidth(OneChannelClientWidth);
}

void TForm1::ShowFieldAsProgram(bool program) {
    if (m_fieldShowsProgram == program)
        return;
    m_fieldShowsProgram = program;
    SetTextColour(Edit1, QPalette::Text, program ? ProgramSetPointText : Red);
}

} // namespace kelvora
