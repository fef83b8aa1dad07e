#pragma once

#include "controller/controller.h"
#include "link/usb_link.h"
#include "window/interval_timer.h"
#include "window/message_boxes.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvora {

// The address the "Upgrade" link opens.
inline constexpr char MakerWebAddress[] = "https://www.kelvora.example/";

// The main window: two temperature displays, the set-point field and its Set
// button, the About and Upgrade links, and the handlers that run the module:
// start-up, polling, Set and close-down.
//
// Every exchange with the module and every message box runs inside a busy
// section. While one is in progress (its waits keep window messages flowing)
// a polling tick is skipped, a Set waits until it ends, and a close takes
// effect right after it, so no exchange ever runs inside another.
class TForm1 final : public QWidget, public ControllerView {
public:
    TForm1(FtDriver& driver, Waiter& wait, IntervalTimer& timer2, MessageBoxes& boxes,
           QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLineEdit* Edit1;
    QPushButton* Button1;
    IntervalTimer& Timer2;

    ControllerState& State() { return m_controller.State; }

    void FormCreate();
    void Timer2Timer();
    void Button1Click();
    // Enter (13) in the field or on the button performs Set; the key is then
    // swallowed (set to 0). Other keys pass unchanged.
    void Edit1KeyPress(char& key);
    // Sends the close-down once; the window then closes and the program ends.
    void FormClose();
    void Label4Click();
    void Label7Click();

    bool Closed() const { return m_closed; }

    // ControllerView
    void ShowChannel1Text(const std::string& text) override;
    void ShowChannel2Text(const std::string& text) override;
    void SwitchToTwoChannelLayout() override;
    void SetCaption(const std::string& text) override;
    void ShowErrorBox(const std::string& text) override;
    void ShowInformationBox(const std::string& text) override;
    void ShowPlainBox(const std::string& text) override;
    void ShowExceptionBox(const std::string& text) override;
    std::string DecimalSymbol() const override { return m_decimalSymbol; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void SetClientWidth(int width);
    void CentreOnScreen();
    void ReadDecimalSymbol();
    void ShowBox(BoxKind kind, const QString& text);

    // Runs `exchange` as a busy section; when the outermost one ends, a
    // deferred close or Set runs.
    template <typename Exchange> auto WhileBusy(Exchange&& exchange);
    void RunDeferredRequests();

    // Start-up steps after the connection; each returns false when the
    // start-up must stop there.
    bool TakeLimits();
    void EnterNotResponding();
    void SendFirstSetPoint();
    void ReportInvalidSetPoint();

    MessageBoxes& m_boxes;
    UsbLink m_link;
    Controller m_controller;
    Waiter& m_wait;
    std::string m_decimalSymbol = ".";
    int m_busy = 0;
    bool m_closeRequested = false;
    bool m_setRequested = false;
    bool m_closed = false;
};

} // namespace kelvora
