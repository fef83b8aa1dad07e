#pragma once

#include "run/interval_timer.h"
#include "run/module_run.h"
#include "run/subscription.h"
#include "window/message_boxes.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace kelvora {

// The address the "Upgrade" link opens.
inline constexpr char MakerWebAddress[] = "https://www.kelvora.example/";

// The main window: two temperature displays, the set-point field and its Set
// button, the About and Upgrade links. Its handlers hand the start-up,
// polling, Set and close-down to the run, and it shows what the run reports.
class TForm1 final : public QWidget, public RunObserver {
public:
    // Added to the caption while the module is away.
    static constexpr char DisconnectedCaption[] = " - disconnected, waiting for the module";

    TForm1(ModuleRun& run, MessageBoxes& boxes, QWidget* parent = nullptr);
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
    // The run's polling timer.
    IntervalTimer& Timer2;

    // Asked first when the start-up's set point is due: a value it gives
    // goes out and the field shows it (a program taken up after a restart);
    // none, and the field goes out as it stands.
    void SetStartSetPointAhead(ModuleRun::SetPointQuery ahead) { m_startAhead = std::move(ahead); }
    // The field shows this set point, as the operator would have typed it.
    void ShowSetPoint(std::int64_t tenths);
    // The field shows a running program's set points, grey.
    bool FieldShowsProgram() const { return m_fieldShowsProgram; }

    void FormCreate();
    void Timer2Timer();
    void Button1Click();
    // Enter (13) in the field or on the button performs Set; the key is then
    // swallowed (set to 0). Other keys pass unchanged.
    void Edit1KeyPress(char& key);
    // Asks the run for the close-down; the window then closes and the
    // program ends.
    void FormClose();
    void Label4Click();
    void Label7Click();

    bool Closed() const { return m_closed; }

    // The context menu (right button, the Menu key, Shift+F10) holds what
    // goes beyond the window's own controls: the program adds its entries
    // here. An entry's shortcut works in the window with the menu closed too.
    void AddMenuAction(QAction* action);
    void AddMenuSeparator();
    // A note after the caption (a running program's progress), so that the
    // window's layout stays as it is; empty for none.
    void SetCaptionNote(const std::string& note);
    // The run's name before the caption ("1-2 - Kelvora    Heater"), so that
    // two windows of the same model tell their runs apart; empty for the
    // run without a name, whose caption stays as it is.
    void SetRunName(const std::string& name);
    // Opens the context menu over `widget` (the set-point field's own edit
    // entries come first there) and returns at once.
    void PopUpContextMenu(QWidget* widget, const QPoint& position);

    // RunObserver
    void OnSnapshot(const RunSnapshot& now) override;
    void OnLinkState(LinkState state) override;
    void OnCaption(const std::string& caption) override;
    void OnChannels(int count) override;
    void OnReading(const Reading& reading) override;
    void OnSetPointPause(std::uint64_t ticket, std::int64_t requestedTenths) override;
    void OnSetPointSending(const SetPoint& point) override;
    void OnSetPointSent(const SetPoint& point) override;
    void OnSetFinished() override;
    void OnNotice(const Notice& notice) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildContextMenu();
    void SetClientWidth(int width);
    void CentreOnScreen();
    void ReadDecimalSymbol();
    void SwitchToTwoChannelLayout();
    void SwitchToOneChannelLayout();
    void ShowDisplayText(QLabel* display, const std::string& text);
    // Greyed displays show what was last read, not what is there now.
    void SetDisplaysLive(bool live);
    // Each display's colours and tooltip from the link and the alarms: a
    // channel in alarm shows its reading reversed out of the alarm colour.
    void ShowDisplayLooks();
    // The alarms of `channel` (1 or 2) active now.
    std::vector<const ActiveAlarm*> AlarmsOf(int channel) const;
    // " - HIGH alarm, channel 1" while an alarm is active; empty otherwise.
    std::string AlarmCaption() const;
    // The displays' and the field's tooltips name the menu's entries with
    // their keys: "Right-click ... for the menu: Trend (Ctrl+T), ...".
    void UpdateMenuHint();
    void UpdateCaption();
    void SetSetEnabled(bool enabled);
    // The field's text in grey while it shows the program's set point, in
    // the operator's red otherwise.
    void ShowFieldAsProgram(bool program);

    // The set-point field in tenths; a box says why when it holds none.
    std::optional<std::int64_t> ReadField();
    void ReportRejectedSetPoint(const std::string& text);

    ModuleRun& m_run;
    Subscription m_subscription;
    MessageBoxes& m_boxes;
    QMenu* m_menu = nullptr;
    std::string m_decimalSymbol = ".";
    LinkState m_state = LinkState::Starting;
    std::string m_caption;
    std::string m_captionNote;
    std::string m_runName;
    bool m_displaysLive = true;
    // The alarms active now, as the run's snapshot has them.
    std::vector<ActiveAlarm> m_alarms;
    QString m_menuHint;
    // The run's notices still up that need no answer; a newer one, or the
    // module back at work, takes them down.
    std::vector<BoxToken> m_runNotices;
    bool m_closed = false;
    ModuleRun::SetPointQuery m_startAhead;
    // The operator has typed in the field since it last showed a set point
    // going out: a program's set points leave their text alone.
    bool m_fieldEdited = false;
    bool m_fieldShowsProgram = false;
    // Its Sets' refusals are shown only while it lives.
    RequesterLife m_life;
};

} // namespace kelvora
