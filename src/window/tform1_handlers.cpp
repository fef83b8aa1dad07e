// TForm1's handlers: start-up, polling, Set, close-down, About and Upgrade.
#include "window/tform1.h"

#include "controller/text_conversion.h"
#include "window/control_layout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace kelvora {

namespace {
constexpr char AboutText[] = "      Version 1.7.0 \n\nCopyright 2018 Kelvora";
} // namespace

void TForm1::FormCreate() {
    SetClientWidth(OneChannelClientWidth);
    CentreOnScreen();
    // No Set until the limits are known.
    SetSetEnabled(false);
    // Read when it is due: the operator may type during the start-up's pauses.
    m_run.Start([this]() -> std::optional<std::int64_t> {
        if (m_startAhead)
            if (const std::optional<std::int64_t> ahead = m_startAhead()) {
                ShowSetPoint(*ahead);
                return ahead;
            }
        return ReadField();
    });
}

void TForm1::ShowSetPoint(std::int64_t tenths) {
    Edit1->setText(QString::fromStdString(FormatTenths(tenths, m_decimalSymbol)));
}

std::optional<std::int64_t> TForm1::ReadField() {
    const std::string text = Edit1->text().toStdString();
    const SetPointInput input = ReadSetPoint(text, m_decimalSymbol);
    if (!input.Tenths)
        ReportRejectedSetPoint(input.Refusal("'" + text + "'"));
    return input.Tenths;
}

void TForm1::ReportRejectedSetPoint(const std::string& text) {
    // The run goes on while the operator reads it.
    m_boxes.Post(BoxKind::Information, QString::fromStdString(text), true);
    Edit1->setFocus();
    Edit1->selectAll();
}

void TForm1::Timer2Timer() {
    m_run.PollTick();
}

void TForm1::Button1Click() {
    if (m_closed)
        return;
    // A refusal (not a number, out of range, the module not running) is
    // shown in a box.
    const std::optional<std::int64_t> tenths = ReadField();
    if (!tenths)
        return;
    // Set: the field follows what goes out from here on, a program's too.
    m_fieldEdited = false;
    m_run.RequestSetPoint(*tenths, m_life.Guard([this](const RequestOutcome& outcome) {
        if (outcome.Result == RequestResult::Refused)
            ReportRejectedSetPoint(outcome.Text);
    }));
}

void TForm1::Edit1KeyPress(char& key) {
    if (key != 13)
        return;
    key = 0;
    if (Button1->isEnabled())
        Button1Click();
}

void TForm1::FormClose() {
    m_run.RequestClose();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The run closes now, or right after the exchange in progress; the
    // window goes when it has.
    if (!m_closed)
        FormClose();
    if (m_closed)
        event->accept();
    else
        event->ignore();
}

void TForm1::Label4Click() {
    m_boxes.Post(BoxKind::Information, QString::fromLatin1(AboutText), true);
}

void TForm1::Label7Click() {
    Label7->setEnabled(false);
    QApplication::beep();
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(MakerWebAddress)));
    Label7->setEnabled(true);
}

} // namespace kelvora
