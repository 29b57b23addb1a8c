// What the guided tour needs of the main window besides the widgets it walks over (TourHost):
// to hold the tour that runs over it, and to quit at its next close when the tour restarts
// the program (no question, no hiding to the tray).
#pragma once

class QWidget;

namespace vorlix::host {

class GuiTourWindow {
 public:
  virtual ~GuiTourWindow() = default;

  virtual void hold_gui_tour(QWidget* overlay) = 0;
  virtual void quit_on_next_close() = 0;
  // Points the user at the engine switch once (the end of the first run).
  virtual void show_engine_start_hint() {}
  // Whether the sound server has the cables that the routing notes name (those of the
  // capture method in use): notes that name a missing device would lead nowhere.
  virtual bool routing_devices_there() const { return true; }
};

}  // namespace vorlix::host
