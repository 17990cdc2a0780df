#pragma once
// What the device protocol tells the window that shows the devices, and what
// it asks of it. Tervane's AP list view implements it; tervanectl's session
// and the tests too. The protocol never asks for grid rows: the owner hands
// it the records to push.

#include <string>

namespace tervane {

class DeviceOwner {
 public:
  virtual ~DeviceOwner() = default;

  // A reply was merged: insert a row for the record just merged if it has none.
  virtual void ShowNewDevices() = 0;
  // The device of the record given this row when it was inserted confirmed an update.
  virtual void MarkUpdated(int row) = 0;

  // An application message box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;

  // The current key text of the first password; its first 8 bytes are the cipher key.
  virtual std::string KeyText() const = 0;
};

}  // namespace tervane
