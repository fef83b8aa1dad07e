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

constexpr char NotRespondingNotice[] = "USB OK; Temp controller not responding";
constexpr char NoReadingFiller[] = "+++.+";
constexpr char AboutText[] = "      Version 1.7.0 \n\nCopyright 2018 Kelvora";
// A lower limit at or below this turns the second set-point parameter off.
constexpr double LowestUsableLowerLimit = -199.9;

} // namespace

template <typename Exchange> auto TForm1::WhileBusy(Exchange&& exchange) {
    ++m_busy;
    struct Leave {
        TForm1& form;
        ~Leave() {
            if (--form.m_busy == 0)
                form.RunDeferredRequests();
        }
    } leave{*this};
    return exchange();
}

void TForm1::RunDeferredRequests() {
    if (m_closeRequested) {
        m_closeRequested = false;
        close();
        return;
    }
    if (m_setRequested) {
        m_setRequested = false;
        if (!m_closed && Button1->isEnabled())
            Button1Click();
    }
}

void TForm1::ShowBox(BoxKind kind, const QString& text) {
    // A box keeps window messages flowing too; nothing may start under it.
    WhileBusy([&] { m_boxes.Show(kind, text); });
}

void TForm1::FormCreate() {
    SetClientWidth(OneChannelClientWidth);
    CentreOnScreen();
    // No Set until the limits are known.
    Button1->setEnabled(false);
    WhileBusy([&] { m_controller.ConnectModule(); });
    if (m_closed)
        return;
    if (State().DemoMode) {
        show();
        return;
    }

    WhileBusy([&] { m_controller.ProbeSecondChannel(); });
    if (m_closed)
        return;
    State().LastReadingText = "-100.0";
    const double first = WhileBusy([&] { return m_controller.ReadTemperatures(); });
    if (m_closed)
        return;
    show();
    if (first == Controller::SilentReading) {
        EnterNotResponding();
        return;
    }
    if (!TakeLimits())
        return;
    m_wait.WaitWithMessages(250);
    if (m_closed)
        return;
    SendFirstSetPoint();
    if (m_closed)
        return;
    Timer2.SetEnabled(true);
    Button1->setEnabled(true);
}

bool TForm1::TakeLimits() {
    // Returns false when a limit could not be read: no set point may go out then.
    auto read = [&](bool lower) {
        m_wait.WaitWithMessages(250);
        if (m_closed)
            return LimitReply{};
        return WhileBusy(
            [&] { return lower ? m_controller.ReadLowerLimit() : m_controller.ReadUpperLimit(); });
    };
    auto usable = [&](const LimitReply& reply) {
        if (m_closed)
            return false;
        if (reply.Result == LimitReply::Outcome::BadHex) {
            ShowExceptionBox(reply.Error + ".");
            Button1->setEnabled(false);
            return false;
        }
        if (reply.Result == LimitReply::Outcome::NoReply) {
            EnterNotResponding();
            return false;
        }
        return true;
    };

    const LimitReply lower = read(true);
    if (!usable(lower))
        return false;
    State().SetPointMin = lower.Tenths / 10.0;
    if (State().SetPointMin <= LowestUsableLowerLimit) {
        State().SecondSetPointEnabled = 0;
        State().SetPointMin = 0.0;
    } else {
        State().SecondSetPointEnabled = 1;
    }

    const LimitReply upper = read(false);
    if (!usable(upper))
        return false;
    State().SetPointMax = upper.Tenths / 10.0;
    return true;
}

void TForm1::EnterNotResponding() {
    ShowInformationBox(NotRespondingNotice);
    ShowChannel1Text(NoReadingFiller);
    Edit1->setText(QString::fromLatin1(NoReadingFiller));
    Button1->setEnabled(false);
}

void TForm1::SendFirstSetPoint() {
    // The first set point goes out as the field holds it, not clamped to the minimum.
    const std::optional<double> value =
        ParseSetPointText(Edit1->text().toStdString(), m_decimalSymbol);
    if (!value) {
        ReportInvalidSetPoint();
        return;
    }
    WhileBusy([&] { m_controller.SendSetPoint(*value); });
}

void TForm1::ReportInvalidSetPoint() {
    ShowInformationBox("'" + Edit1->text().toStdString() + "' is not a valid set point");
    Edit1->setFocus();
    Edit1->selectAll();
}

void TForm1::Timer2Timer() {
    if (m_busy > 0 || m_closed)
        return; // an exchange or a box is in progress: skip this tick
    WhileBusy([&] { m_controller.ReadTemperatures(); });
}

void TForm1::Button1Click() {
    if (m_closed)
        return;
    if (m_busy > 0) {
        m_setRequested = true; // runs as soon as the current exchange ends
        return;
    }
    const std::optional<double> typed =
        ParseSetPointText(Edit1->text().toStdString(), m_decimalSymbol);
    if (!typed) {
        ReportInvalidSetPoint();
        return;
    }

    WhileBusy([&] {
        Timer2.SetEnabled(false);
        Button1->setEnabled(false);
        m_wait.WaitWithMessages(2000);
        double value = *typed;
        // The minimum wins when the limits cross.
        if (value > State().SetPointMax)
            value = State().SetPointMax;
        if (value < State().SetPointMin)
            value = State().SetPointMin;
        Edit1->setText(QString::fromStdString(FormatFixed1(value, m_decimalSymbol)));
        Edit1->selectAll();
        m_controller.SendSetPoint(value);
        m_controller.ReadTemperatures();
        Button1->setEnabled(true);
        Timer2.SetEnabled(true);
    });
}

void TForm1::Edit1KeyPress(char& key) {
    if (key != 13)
        return;
    key = 0;
    if (Button1->isEnabled())
        Button1Click();
}

void TForm1::FormClose() {
    if (m_closed)
        return;
    m_closed = true;
    WhileBusy([&] { m_controller.SendCloseDown(); });
    Timer2.SetEnabled(false);
    hide();
    // Queued: this may run inside the application's own quit handling.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!m_closed && m_busy > 0) {
        // Closing now would cut an exchange short; close right after it.
        m_closeRequested = true;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TForm1::Label4Click() {
    ShowInformationBox(AboutText);
}

void TForm1::Label7Click() {
    Label7->setEnabled(false);
    QApplication::beep();
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(MakerWebAddress)));
    Label7->setEnabled(true);
}

} // namespace kelvora
