#pragma once

// What a screen reader reads of the window's own controls: the list of
// contacts as a list whose rows are the names shown (the current contact
// selected, and focused while the list has the focus), and the about link
// as a link that can be pressed.
namespace accessibility {

// Installs the interfaces with Qt's accessibility (once; later calls do
// nothing). The controls call it as they are made.
void installInterfaces();

} // namespace accessibility
