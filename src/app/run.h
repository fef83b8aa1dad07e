#pragma once

class QApplication;

namespace kelvora {

class TForm1;

// Runs the start-up inside the message loop, then the loop until the window
// closes. A quit that got past the window still sends the close-down.
int RunApplication(QApplication& app, TForm1& form);

} // namespace kelvora
