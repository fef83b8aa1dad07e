#pragma once

class QApplication;

namespace kelvora {

class TForm1;

// Queues the window's start-up on the message loop, to run once it turns.
void QueueStartUp(TForm1& form);

// Runs the start-up inside the message loop, then the loop until the window
// closes. A quit that got past the window still sends the close-down.
int RunApplication(QApplication& app, TForm1& form);

} // namespace kelvora
